// The find bar on the scale data set (varnok-cli demo --big: 100 000 goods, 10 000 a
// warehouse):
//  1. the narrowing alone: the rows containing a text read for one screen of the list, in the
//     warehouse (as the goods grid and the picker search) and in the whole goods table;
//  2. a keystroke into the find bar over a real grid, to the narrowed list painted, with the
//     warehouse's groups and goods moved to the first product found;
//  3. the exact code a scanner sends, looked up as the goods picker does.
// Every run also counts the rows read, which must not pass the screenful the list shows.
//
// The data set is made once in a temporary folder, or taken from the folder that the
// environment variable VARNOK_BENCH_DB names (made there when that folder has no database).
#include "DBGrid.h"
#include "Dat_mod1.h"
#include "DataSource.h"
#include "Database.h"
#include "DemoData.h"
#include "FindScopes.h"
#include "Schema.h"
#include <QLineEdit> // before DBGrid.h, which keeps a pointer to its editor

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHeaderView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

using namespace varnok;

namespace {

Database *db = nullptr;
constexpr int screen = 20; // rows of a goods list on screen

// What the user types, and what it finds among 10 000 goods named "Товар 000123", coded
// "А-000123": every row, a tenth of them, a handful, one, none.
struct Typed {
    const char *name, *text;
};
const Typed typed[] = {
    {"all", "товар"}, {"tenth", "5"}, {"few", "01234"}, {"one_code", "а-012345"}, {"none", "сахар"},
};

void narrow(benchmark::State &state, const QString &text, bool warehouse) {
    FindScope scope =
        warehouse ? books::goodsScope()
                  : books::bookScope(QStringLiteral("TOVAR.db"), QStringLiteral("NAME_TOVAR"));
    if (warehouse)
        scope.scopeValue = [] {
            return QVariant(qint64(2));
        }; // the second warehouse, not the first pages
    else
        scope.codeField = QStringLiteral("SHIFR");
    FoundRows found(*db, scope);
    found.setPageSize(screen + 2);
    int rows = 0;
    for (auto _ : state) {
        found.search(text);
        rows = found.rowsRead();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows_read"] = rows;
}

// A keystroke into the find bar of a goods grid over the data modules: the field's text
// changes, the rows are read, the groups and goods move to the first found, the grid paints.
void keystroke(benchmark::State &state, const QString &text) {
    TDataModule2 dm(*db);
    DataModule2 = &dm;
    dm.SkaldTable->moveToRowId(2);
    DBGrid grid;
    grid.setColumns(
        {GridColumn(QStringLiteral("SHIFR"), QStringLiteral("Шифр")),
         GridColumn(QStringLiteral("NAME_TOVAR"), QStringLiteral("Наименование товара")),
         GridColumn(QStringLiteral("OSTATOK"), QStringLiteral("Остаток"))});
    grid.setDataSource(dm.TovarSr);
    FindBar bar(&grid, books::goodsScope());
    grid.resize(500, grid.verticalHeader()->defaultSectionSize() * screen);
    grid.show();
    // Typed one letter at a time; each run takes the last letter off and types it again.
    const QString stem = text.left(text.size() - 1);
    bar.field()->setText(stem.isEmpty() ? QStringLiteral("0") : stem);
    int rows = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bar.field()->setText(stem.isEmpty() ? QStringLiteral("0") : stem);
        QApplication::processEvents();
        state.ResumeTiming();
        bar.field()->setText(text);
        grid.viewport()->repaint();
        rows = bar.found() ? bar.found()->rowsRead() : 0;
    }
    state.counters["rows_read"] = rows;
    DataModule2 = nullptr;
}

void byCode(benchmark::State &state) {
    TDataModule2 dm(*db);
    DataModule2 = &dm;
    dm.SkaldTable->moveToRowId(2);
    qint64 id = 0;
    for (auto _ : state) {
        id = books::productByCode(QStringLiteral("А-012345")).id;
        benchmark::DoNotOptimize(id);
    }
    if (id != 12345)
        state.SkipWithError("the code did not find its product");
    DataModule2 = nullptr;
}

QString prepareDataSet(std::unique_ptr<QTemporaryDir> &tmp) {
    QString folder = qEnvironmentVariable("VARNOK_BENCH_DB");
    if (folder.isEmpty()) {
        tmp = std::make_unique<QTemporaryDir>();
        folder = tmp->path();
    }
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/varnok.sqlite");
    if (!QFileInfo::exists(file)) {
        std::fprintf(stderr, "Создаю большой набор данных в %s ...\n", qPrintable(folder));
        Database make;
        make.setSchema(&schema());
        make.openFile(file, true);
        createTables(make);
        cli::loadDemo(make, true);
    }
    return file;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    std::unique_ptr<QTemporaryDir> tmp;
    Database connection;
    connection.setSchema(&schema());
    try {
        connection.openFile(prepareDataSet(tmp));
    } catch (const DataError &e) {
        std::fprintf(stderr, "Ошибка: %s\n", qPrintable(e.message()));
        return 1;
    }
    db = &connection;
    for (const Typed &t : typed) {
        const QString text = QString::fromUtf8(t.text);
        benchmark::RegisterBenchmark((std::string("Narrow_Warehouse/") + t.name).c_str(),
                                     [text](benchmark::State &s) { narrow(s, text, true); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Narrow_AllGoods/") + t.name).c_str(),
                                     [text](benchmark::State &s) { narrow(s, text, false); })
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("Keystroke_GoodsGrid/") + t.name).c_str(),
                                     [text](benchmark::State &s) { keystroke(s, text); })
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::RegisterBenchmark("ScannedCode_Exact", byCode)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
