// The stocktaking window with 100 000 lines beside the goods grid with the same 100 000 goods,
// in one run: the window opened to its first painted page, and a hundred pages down, each
// painted. Both grids read their rows a page at a time; the figures show whether the document
// window keeps to that.
// Set VARNOK_BENCH_DB to a folder made by `varnok-cli init && varnok-cli demo --big`; otherwise
// one is made in a temporary folder. The books are copied first and every group put in the first
// warehouse, so that its stocktaking counts all 100 000 goods.
#include "BenchSupport.h"
#include "DBGrid.h"
#include "DataSource.h"
#include "Database.h"
#include "Schema.h"
#include "StockDocuments.h"
#include "StockJournal.h"
#include "Table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

using namespace varnok;
using varnok::bench::bigDemoFolder;
using varnok::bench::median;

namespace {

QString books;
std::unique_ptr<Database> db;
qint64 doc = 0;
std::map<std::string, std::vector<double>> samples;

double ms(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e6; }

// Opens a window and paints its first page, then pages down a hundred times.
void measure(const char *name, const std::function<QWidget *()> &open, const std::function<DBGrid *(QWidget *)> &grid)
{
    QElapsedTimer t;
    t.start();
    std::unique_ptr<QWidget> w(open());
    w->show();
    QCoreApplication::processEvents();
    DBGrid *g = grid(w.get());
    benchmark::DoNotOptimize(g->viewport()->grab());
    samples[std::string(name) + " open"].push_back(ms(t));
    t.restart();
    g->setFocus();
    g->setCurrentIndex(g->model()->index(0, 0));
    // A hundred pages down, as a user holding Page Down: each page painted before the next key.
    for (int i = 0; i < 100; ++i) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(g, &press);
        QCoreApplication::processEvents();
        benchmark::DoNotOptimize(g->viewport()->grab());
    }
    samples[std::string(name) + " pages"].push_back(ms(t));
    if (g->currentIndex().row() < 1000)
        qFatal("%s: a hundred pages down reached line %d only", name, g->currentIndex().row() + 1);
}

struct GoodsWindow : QWidget {
    Table table;
    DataSource source;
    DBGrid grid;
    GoodsWindow()
        : table(*db, QStringLiteral("GoodsTable"), QStringLiteral("TOVAR")), source(QStringLiteral("GoodsSr"), &table)
    {
        grid.setParent(this);
        grid.setDataSource(&source);
        // The goods grid's own columns.
        grid.setColumns({{QStringLiteral("NAME_TOVAR"), QStringLiteral("Наименование")},
                         {QStringLiteral("SHIFR"), QStringLiteral("Шифр")},
                         {QStringLiteral("ED_IZM"), QStringLiteral("Ед.")},
                         {QStringLiteral("PRICE_PRIH"), QStringLiteral("Цена зак.")},
                         {QStringLiteral("PRICE_RASH"), QStringLiteral("Цена прод.")},
                         {QStringLiteral("OSTATOK"), QStringLiteral("Остаток")}});
        table.open();
        resize(860, 560);
        grid.resize(860, 560);
    }
};

void BM_StocktakingWindow(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        measure(
            "stocktaking", [] { return new StockDocumentForm(*db, stocktakingKind(), doc); },
            [](QWidget *w) { return static_cast<StockDocumentForm *>(w)->grid(); });
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    state.counters["open_ms"] = median(samples["stocktaking open"]);
    state.counters["pages_ms"] = median(samples["stocktaking pages"]);
}

void BM_GoodsGrid(benchmark::State &state)
{
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        measure(
            "goods", [] { return new GoodsWindow; }, [](QWidget *w) { return &static_cast<GoodsWindow *>(w)->grid; });
        state.SetIterationTime(t.nsecsElapsed() / 1e9);
    }
    state.counters["open_ms"] = median(samples["goods open"]);
    state.counters["pages_ms"] = median(samples["goods pages"]);
}

BENCHMARK(BM_StocktakingWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GoodsGrid)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    QTemporaryDir tmp;
    QTemporaryDir copy;
    const QString from = bigDemoFolder(tmp);
    if (!QFile::copy(from + QStringLiteral("/varnok.sqlite"), copy.path() + QStringLiteral("/varnok.sqlite")))
        qFatal("cannot copy the books");
    books = copy.path();
    db = std::make_unique<Database>();
    db->setSchema(&schema());
    db->openAlias(books);
    db->exec(QStringLiteral("UPDATE \"GROUP\" SET ID_SKLAD = 1"));
    db->exec(QStringLiteral("INSERT INTO DOC_INV (DATA_INV, TIME_INV, N_INV, ID_SKLAD, VSE_GROUP) VALUES "
                            "('2008-06-30', '18:00', 'Б-1', 1, '+')"));
    doc = db->lastInsertRowId();
    const int lines = fillStocktaking(*db, doc);
    if (lines != 100000)
        qFatal("filled %d lines, not 100 000", lines);
    db->analyze();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double load = varnok::bench::loadAverage();
    std::printf("lines: %d; load average at the end: %.1f\n", lines, load);
    db.reset();
    return 0;
}
