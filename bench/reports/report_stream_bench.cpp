// A one-year movement report on ten years of books, as the selection window runs it: the
// query closed, given its period and opened, the preview window made and shown. Measured: the
// time until the preview has painted its first page, the time until every page is laid out,
// and the peak memory of the whole run, beside bare SQLite stepping the same statement, and
// beside bare SQLite stepping the first page of rows of the report's lead.
// Run with QT_QPA_PLATFORM=offscreen. Set VARNOK_BENCH_DB to a folder made by
// `varnok-cli init && varnok-cli demo --big`; otherwise one is made in a temporary folder.
// With VARNOK_BENCH_PG naming a server database (a connection string) the preview also runs
// there, its peak memory beside the file's: an empty database first gets the big data set
// through `varnok-cli copy`.
#include "BenchSupport.h"
#include "Graf_mod.h"
#include "MovementReports.h"
#include "ReportPreview.h"
#include "Schema.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>

using namespace varnok;
using varnok::bench::bigDemoFolder;
using varnok::bench::median;

namespace {

QString tenYears;
const QString yearStart = QStringLiteral("2005-01-01"), yearEnd = QStringLiteral("2005-12-31");

struct Figures {
    std::vector<double> firstPage, allPages, peakMb, grownMb; // grown: peak above the resident size at the start
    int pages = 0, rows = 0;
};
std::map<std::string, Figures> figures;

// Peak resident memory of this process, from the kernel's high-water mark.
double peakMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Which goods are ticked: every tenth product (the best-seller among them), or all of them.
void mark(Database &db, bool all)
{
    db.exec(all ? QStringLiteral("UPDATE TOVAR SET \"SELECT\" = 'Y'")
                : QStringLiteral("UPDATE TOVAR SET \"SELECT\" = CASE WHEN ID_TOVAR % 10 = 1 THEN 'Y' ELSE '' END"));
    db.exec(QStringLiteral("UPDATE SKLAD SET \"SELECT\" = 'Y'"));
    db.exec(QStringLiteral("UPDATE CLIENT SET SEL = 'Y'"));
    db.exec(QStringLiteral("UPDATE POSTAVS SET SEL = 'Y'"));
}

// Paints once: the preview's first page has reached the screen.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

struct Case {
    const char *name;
    Movement movement;
    bool allGoods;
};
const Case cases[] = {
    {"by product, every tenth", Movement::TovarRashod, false},
    {"by product, all goods", Movement::TovarRashod, true},
    {"by client and date, all goods", Movement::ClientDate, true},
};

// A statement of the report's stepped bare, its period bound and every value read: up to
// `limit` rows (all when negative). `first`, when given, takes the time of the first row.
int stepReport(Database &db, const QString &sql, int limit, const QElapsedTimer &t, double *first)
{
    auto st = db.prepare(sql);
    st.bind(QStringLiteral("START_PERIOD"), yearStart);
    st.bind(QStringLiteral("END_PERIOD"), yearEnd);
    qint64 sum = 0;
    int rows = 0;
    while ((limit < 0 || rows < limit) && st.step()) {
        if (rows++ == 0 && first)
            *first = t.nsecsElapsed() / 1e6;
        for (int col = 0; col < st.columnCount(); ++col)
            sum += st.value(col).toString().size();
    }
    benchmark::DoNotOptimize(sum);
    return rows;
}

// One run in a process of its own, so its peak memory is the report's alone. Prints
// "first-page-ms all-pages-ms peak-mb pages rows".
int runOne(int index, const std::string &mode)
{
    const bool bare = mode == "bare", lead = mode == "lead";
    const Case &c = cases[index];
    Database db;
    db.setSchema(&schema());
    if (mode == "server")
        db.openAlias(qEnvironmentVariable("VARNOK_BENCH_PG"));
    else
        db.openFile(tenYears);
    mark(db, c.allGoods);
    TDataModule4 dm(db);
    Query *q = movementQuery(dm, c.movement);
    const double atStart = peakMb();
    QElapsedTimer t;
    double first = 0, all = 0;
    int pages = 0, rows = 0;
    if (lead) {
        // The floor under the first page: bare SQLite stepping the report's lead to the end of
        // the page it reads, every value read (the report's statement, when it has no lead).
        t.start();
        rows = stepReport(db, q->lead().isEmpty() ? q->sql() : q->lead(), 512, t, nullptr);
        first = all = t.nsecsElapsed() / 1e6;
    } else if (bare) {
        // The report's statement stepped to its end, every value read.
        t.start();
        rows = stepReport(db, q->sql(), -1, t, &first);
        all = t.nsecsElapsed() / 1e6;
    } else {
        // As the selection window runs it: close, period, open, the window's job, preview.
        t.start();
        q->close();
        q->setParam(QStringLiteral("START_PERIOD"), yearStart);
        q->setParam(QStringLiteral("END_PERIOD"), yearEnd);
        q->open();
        if (qEnvironmentVariableIsSet("VARNOK_BENCH_STAGES"))
            std::fprintf(stderr, "open %.1f ms, peak %.1f MB\n", t.nsecsElapsed() / 1e6, peakMb());
        MovementReportForm form(c.movement, QStringLiteral("Отчет"));
        form.setPeriodText(yearStart + QStringLiteral("  ") + yearEnd);
        DataModule4 = &dm;
        report::ReportJob job = form.job();
        report::PreviewWindow preview(job);
        if (qEnvironmentVariableIsSet("VARNOK_BENCH_STAGES"))
            std::fprintf(stderr, "first page laid out %.1f ms\n", t.nsecsElapsed() / 1e6);
        PaintWatch watch;
        preview.view()->viewport()->installEventFilter(&watch);
        preview.show();
        while (!watch.painted)
            QApplication::processEvents();
        first = t.nsecsElapsed() / 1e6;
        while (!preview.layoutFinished())
            QApplication::processEvents();
        all = t.nsecsElapsed() / 1e6;
        pages = preview.pageCount();
        if (qEnvironmentVariableIsSet("VARNOK_BENCH_STAGES")) {
            qint64 bytes = 0;
            for (const report::ReportPage &page : preview.document().pages)
                bytes += page.packed().size();
            std::fprintf(stderr, "pages hold %.1f MB packed, peak %.1f MB\n", bytes / 1048576.0, peakMb());
        }
        DataModule4 = nullptr;
    }
    std::printf("%f %f %f %f %d %d\n", first, all, peakMb(), atStart, pages, rows);
    return 0;
}

void measure(benchmark::State &state, int index, const std::string &mode)
{
    if (mode == "server" && !qEnvironmentVariableIsSet("VARNOK_BENCH_PG")) {
        state.SkipWithError("VARNOK_BENCH_PG names no server database");
        return;
    }
    const std::string name = std::string(cases[index].name) + (mode == "ours" ? "" : " " + mode);
    Figures &f = figures[name];
    for (auto _ : state) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--run"), QString::number(index), QString::fromStdString(mode), tenYears});
        p.waitForFinished(-1);
        const QStringList v = QString::fromLatin1(p.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
        if (p.exitCode() != 0 || v.size() < 6)
            qFatal("the run of %s failed", name.c_str());
        f.firstPage.push_back(v[0].toDouble());
        f.allPages.push_back(v[1].toDouble());
        f.peakMb.push_back(v[2].toDouble());
        f.grownMb.push_back(v[2].toDouble() - v[3].toDouble());
        f.pages = v[4].toInt();
        f.rows = v[5].trimmed().toInt();
    }
    state.counters["first_page_ms"] = median(f.firstPage);
    state.counters["peak_mb"] = median(f.peakMb);
}

void BM_ByProductTenth(benchmark::State &s) { measure(s, 0, "ours"); }
void BM_ByProductTenthBare(benchmark::State &s) { measure(s, 0, "bare"); }
void BM_ByProductTenthLead(benchmark::State &s) { measure(s, 0, "lead"); }
void BM_ByProductAll(benchmark::State &s) { measure(s, 1, "ours"); }
void BM_ByProductAllBare(benchmark::State &s) { measure(s, 1, "bare"); }
void BM_ByProductAllLead(benchmark::State &s) { measure(s, 1, "lead"); }
void BM_ByClientDateAll(benchmark::State &s) { measure(s, 2, "ours"); }
void BM_ByClientDateAllBare(benchmark::State &s) { measure(s, 2, "bare"); }
void BM_ByClientDateAllLead(benchmark::State &s) { measure(s, 2, "lead"); }

void BM_ByProductAllServer(benchmark::State &s) { measure(s, 1, "server"); }
void BM_ByClientDateAllServer(benchmark::State &s) { measure(s, 2, "server"); }

BENCHMARK(BM_ByProductTenth)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ByProductTenthBare)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ByProductTenthLead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ByProductAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ByProductAllBare)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ByProductAllLead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ByClientDateAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ByClientDateAllBare)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ByClientDateAllLead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ByProductAllServer)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ByClientDateAllServer)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc == 5 && std::string(argv[1]) == "--run") {
        tenYears = QString::fromLocal8Bit(argv[4]);
        return runOne(std::atoi(argv[2]), argv[3]);
    }
    QTemporaryDir big;
    const QString folder = bigDemoFolder(big);
    tenYears = folder + QStringLiteral("/varnok.sqlite");
    const QString server = qEnvironmentVariable("VARNOK_BENCH_PG");
    if (!server.isEmpty()) {
        Database db;
        db.setSchema(&schema());
        db.openAlias(server);
        if (db.tableNames().isEmpty()) {
            db.close();
            QProcess p;
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p.start(QStringLiteral(VARNOK_CLI), {QStringLiteral("copy"), folder, server});
            p.waitForFinished(-1);
            if (p.exitCode() != 0)
                qFatal("varnok-cli copy failed");
        }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nMedians, one year (%s .. %s) of the ten-year database, each run a process of its own. "
                "Bare: the report's statement stepped to its end in the same kind of process; the lead's "
                "first 512 rows are what the first page is read from.\n",
                qPrintable(yearStart), qPrintable(yearEnd));
    for (const Case &c : cases) {
        const Figures &ours = figures[c.name];
        const Figures &b = figures[std::string(c.name) + " bare"];
        const Figures &l = figures[std::string(c.name) + " lead"];
        const double first = median(ours.firstPage), all = median(ours.allPages), bFirst = median(b.firstPage),
                     bAll = median(b.allPages), lFirst = median(l.firstPage);
        std::printf("%-30s rows %6d pages %5d\n"
                    "    first page shown %7.1f ms | bare first 512 rows of the lead %7.1f ms | ratio %5.2f\n"
                    "    first page shown %7.1f ms | bare first row %7.1f ms | ratio %5.2f\n"
                    "    all pages laid out %7.1f ms | bare all rows %7.1f ms | ratio %5.2f\n"
                    "    peak memory %6.1f MB (%5.1f MB above the process at the start) | bare %6.1f MB (%5.1f above)\n",
                    c.name, b.rows, ours.pages, first, lFirst, lFirst > 0 ? first / lFirst : 0.0, first, bFirst, bFirst > 0 ? first / bFirst : 0.0, all, bAll,
                    bAll > 0 ? all / bAll : 0.0, median(ours.peakMb), median(ours.grownMb), median(b.peakMb),
                    median(b.grownMb));
        const Figures &srv = figures[std::string(c.name) + " server"];
        if (!srv.peakMb.empty())
            std::printf("    on the server: first page shown %7.1f ms (%4.1f times the file's), all pages laid out %7.1f ms, "
                        "peak memory %6.1f MB (%5.1f MB above the process at the start); pages %d (the file's %d)\n",
                        median(srv.firstPage), first > 0 ? median(srv.firstPage) / first : 0.0, median(srv.allPages),
                        median(srv.peakMb), median(srv.grownMb), srv.pages, ours.pages);
    }
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) > 0)
        std::printf("Load average at the end: %.1f %.1f %.1f\n", load[0], load[1], load[2]);
    return 0;
}
