// The summary statement as a user asks for it: the program started on a copy of the big books
// with 10 000 goods marked (every tenth, the best-seller among them), the report window opened
// from the menu, one year chosen, the report button clicked. Measured: the time from the click
// until the preview has painted its first page, and until every page is laid out. Beside it,
// bare SQL doing the same work: the statement's table emptied and refilled for the year, then
// its sorted rows read as far as a first page of them.
// Run with QT_QPA_PLATFORM=offscreen. Set VARNOK_BENCH_DB to a folder made by
// `varnok-cli init && varnok-cli demo --big`; otherwise one is made in a temporary folder. The
// bench works on a copy of its file.
#include "Application.h"
#include "BenchSupport.h"
#include "Forms.h"
#include "Graf_mod.h"
#include "ReportPreview.h"
#include "Schema.h"
#include "SelPrintForm.h"

#include <QApplication>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace varnok;
using varnok::bench::bigDemoFolder;
using varnok::bench::median;

namespace {

const QDate yearStart(2005, 1, 1), yearEnd(2005, 12, 31);
constexpr int firstPageRows = 60; // more product lines than one page of the statement holds
QString books;                    // the bench's copy of the database file
std::map<std::string, std::vector<double>> samples; // milliseconds per run
int pagesLaidOut = 0, svodRows = 0;

void record(const std::string &name, double ms) { samples[name].push_back(ms); }

// Watches for the preview window: notes the first paint of its page view, then closes the
// window once every page is laid out, which ends the click.
class PreviewWatch : public QObject {
public:
    QElapsedTimer *clock = nullptr;
    double firstPage = 0, allPages = 0;
    int pages = 0;

    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Show && !window_) {
            if (auto *w = qobject_cast<report::PreviewWindow *>(o)) {
                window_ = w;
                w->view()->viewport()->installEventFilter(this);
            }
        }
        if (e->type() == QEvent::Paint && window_ && o == window_->view()->viewport() && firstPage == 0) {
            firstPage = clock->nsecsElapsed() / 1e6;
            QTimer::singleShot(0, this, [this] { waitForLayout(); });
        }
        return false;
    }

private:
    void waitForLayout()
    {
        if (!window_->layoutFinished()) {
            QTimer::singleShot(1, this, [this] { waitForLayout(); });
            return;
        }
        allPages = clock->nsecsElapsed() / 1e6;
        pages = window_->pageCount();
        window_->close();
    }
    report::PreviewWindow *window_ = nullptr;
};

void BM_SummaryThroughWindow(benchmark::State &state)
{
    Application program;
    program.start();
    ReportKind = QStringLiteral("Сводная ведомость");
    showForm(SelPrintForm);
    QApplication::processEvents();
    // The pickers start on the current month when the window shows; the user sets the year.
    SelPrintForm->StartPeriod->setDate(yearStart);
    SelPrintForm->EndPeriod->setDate(yearEnd);
    for (auto _ : state) {
        QElapsedTimer clock;
        PreviewWatch watch;
        watch.clock = &clock;
        qApp->installEventFilter(&watch);
        clock.start();
        SelPrintForm->Button2->click(); // returns when the preview window is closed
        qApp->removeEventFilter(&watch);
        if (watch.firstPage == 0) {
            state.SkipWithError("no preview was shown");
            return;
        }
        record("first page", watch.firstPage);
        record("all pages", watch.allPages);
        pagesLaidOut = watch.pages;
    }
    auto n = program.database().prepare(QStringLiteral("SELECT count(*) FROM SVOD"));
    if (n.step())
        svodRows = int(n.int64(0));
    SelPrintForm->close();
    ReportKind.clear();
}

void BM_SummaryBare(benchmark::State &state)
{
    Database db;
    db.setSchema(&schema());
    db.openFile(books);
    TDataModule4 dm(db); // only for the statements' text
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        db.exec(QStringLiteral("DELETE FROM SVOD"));
        for (Statement *st : {dm.InsPrih, dm.InsRash}) {
            auto s = db.prepare(st->sql());
            s.bind(QStringLiteral("START_PERIOD"), yearStart.toString(Qt::ISODate));
            s.bind(QStringLiteral("END_PERIOD"), yearEnd.toString(Qt::ISODate));
            s.run();
        }
        auto q = db.prepare(dm.SvodQry->sql());
        qint64 sum = 0;
        for (int row = 0; row < firstPageRows && q.step(); ++row)
            for (int col = 0; col < q.columnCount(); ++col)
                sum += q.value(col).toString().size();
        benchmark::DoNotOptimize(sum);
        record("bare first page", t.nsecsElapsed() / 1e6);
    }
}

BENCHMARK(BM_SummaryThroughWindow)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SummaryBare)->Unit(benchmark::kMillisecond)->Iterations(5);

// The bench's own copy of the books, with the goods a user would tick for the statement.
void prepareBooks(const QString &from, const QTemporaryDir &tmp)
{
    books = tmp.path() + QStringLiteral("/varnok.sqlite");
    if (!QFile::copy(from + QStringLiteral("/varnok.sqlite"), books))
        qFatal("cannot copy the books");
    Database db;
    db.setSchema(&schema());
    db.openFile(books);
    db.exec(QStringLiteral("UPDATE TOVAR SET \"SELECT\" = CASE WHEN ID_TOVAR % 10 = 1 THEN 'Y' ELSE '' END"));
    auto n = db.prepare(QStringLiteral("SELECT count(*) FROM TOVAR WHERE \"SELECT\" = 'Y'"));
    if (!n.step() || n.int64(0) < 10000)
        qFatal("fewer than 10 000 goods marked");
    qputenv("VARNOK_DB", tmp.path().toLocal8Bit());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    applyProgramLook();
    QTemporaryDir big, copy;
    prepareBooks(bigDemoFolder(big), copy);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double first = median(samples["first page"]), all = median(samples["all pages"]),
                 bare = median(samples["bare first page"]);
    std::printf("\nSummary statement, %s .. %s, 10 000 goods marked: %d statement rows, %d pages. Medians:\n",
                qPrintable(yearStart.toString(Qt::ISODate)), qPrintable(yearEnd.toString(Qt::ISODate)), svodRows,
                pagesLaidOut);
    std::printf("click to first page shown   ours %8.1f ms   bare fill + first %d rows %8.1f ms   ratio %5.2f\n", first,
                firstPageRows, bare, bare > 0 ? first / bare : 0.0);
    std::printf("click to all pages laid out ours %8.1f ms\n", all);
    return 0;
}
