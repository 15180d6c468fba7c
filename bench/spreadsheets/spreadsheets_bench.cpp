// A 1000-page report to PDF, to an Excel workbook and to CSV, each from the job (layout
// included), and the import of 100 000 goods from a workbook and from CSV into a fresh
// database. Run with QT_QPA_PLATFORM=offscreen.
#include "Database.h"
#include "GoodsImport.h"
#include "ReportDataReader.h"
#include "ReportLayout.h"
#include "ReportRender.h"
#include "ReportTable.h"
#include "Schema.h"
#include "SheetReader.h"

#include <QDate>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <clocale>

using namespace varnok;
using namespace varnok::report;

namespace {

// Sale lines computed from their number; a best-selling product takes every fifth line.
class SalesReader : public ReportDataReader {
public:
    explicit SalesReader(int rows) : rows_(rows) {}
    bool isOpen() const override { return true; }
    bool first() override
    {
        i_ = 0;
        return rows_ > 0;
    }
    // Steps before it compares: with 3 rows, the calls after first() give true, true, false.
    bool next() override { return ++i_ < rows_; }
    QVariant value(const QString &, const QString &field) const override
    {
        const int client = i_ / 60;
        if (field == u"CLIENT")
            return QStringLiteral("ООО «Покупатель %1»").arg(client);
        if (field == u"DATA")
            return QDate(2024, 1, 1).addDays(i_ % 365);
        if (field == u"SHIFR")
            return QStringLiteral("Т-%1").arg(i_ % 5 == 0 ? 1 : i_ % 997);
        if (field == u"TOVAR")
            return QStringLiteral("Товар %1, упаковка").arg(i_ % 5 == 0 ? 1 : i_ % 997);
        if (field == u"KOLVO")
            return double(i_ % 17 + 1);
        if (field == u"PRICE")
            return 1000.0 + (i_ % 100000) * 3.17;
        return {};
    }

private:
    int rows_;
    int i_ = 0;
};

Report salesReport()
{
    Report r;
    r.name = QStringLiteral("Расход по клиенту");
    r.dataset = QStringLiteral("Q");
    r.title.height = mm(12);
    r.title.addLabel(0, 0, mm(190), mm(8), QStringLiteral("Расход по клиенту и товару")).setSize(14).setBold().setAlign(HAlign::Center);
    r.columnHeader.height = mm(8);
    // The widths add up to 190 mm, the width of the title and of the client header. The second
    // member may be a plain field or an expression, as in the last column.
    const struct {
        const char *title, *field;
        double width;
        const char *mask;
    } cols[] = {{"Дата", "DATA", 22, ""},       {"Шифр", "SHIFR", 22, ""},          {"Наименование", "TOVAR", 56, ""},
                {"Кол-во", "KOLVO", 20, "0.00"}, {"Цена", "PRICE", 30, "0.00  "}, {"Сумма", "KOLVO * PRICE", 40, "0.00  "}};
    // Left edge of the next column in millimetres: 0, 22, 44, 100, 120, 150. The client total
    // below is placed at 150 by hand to stand under Сумма, so a changed width has to be carried
    // over there.
    double x = 0;
    for (const auto &c : cols) {
        r.columnHeader.addLabel(mm(x), 0, mm(c.width), mm(8), QString::fromUtf8(c.title)).setFrame().setBold();
        r.detail.addExpression(mm(x), 0, mm(c.width), mm(5), QString::fromUtf8(c.field)).setFrame().setMask(QString::fromUtf8(c.mask));
        x += c.width;
    }
    r.detail.height = mm(5);
    Group &g = r.addGroup(QStringLiteral("Q.CLIENT"));
    g.header.height = mm(7);
    g.header.addField(0, mm(1), mm(190), mm(6), QStringLiteral("CLIENT")).setBold();
    g.footer.height = mm(7);
    g.footer.addLabel(0, 0, mm(150), mm(6), QStringLiteral("Итого по клиенту")).setBold();
    // The reset is what keeps each client's total to its own lines instead of running on into the
    // next client.
    g.footer.addExpression(mm(150), 0, mm(40), mm(6), QStringLiteral("SUM(KOLVO * PRICE)")).setMask(QStringLiteral("0.00  ")).setResetAfterPrint();
    return r;
}

// A little over 1000 pages (measured: 51 lines a page with the client bands).
constexpr int rows1000Pages = 1000 * 52;

// Layout and PDF writing are both inside the timed loop, while the report's definition is built
// once outside it.
void BM_Pdf1000Pages(benchmark::State &state)
{
    const Report r = salesReport();
    QTemporaryDir dir;
    int pages = 0;
    for (auto _ : state) {
        SalesReader reader(rows1000Pages);
        const ReportDocument doc = layoutReport(r, &reader);
        pages = doc.pageCount();
        exportPdf(doc, dir.filePath(QStringLiteral("r.pdf")));
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_Pdf1000Pages)->Unit(benchmark::kMillisecond)->Iterations(2);

// Hands saveSpreadsheet a job made of the definition and the reader, not a finished document as
// the PDF run does, so all work on the rows falls inside that one timed call.
void BM_Xlsx1000Pages(benchmark::State &state)
{
    const Report r = salesReport();
    QTemporaryDir dir;
    for (auto _ : state) {
        SalesReader reader(rows1000Pages);
        saveSpreadsheet(ReportJob(r, &reader), dir.filePath(QStringLiteral("r.xlsx")), SpreadsheetKind::Xlsx);
    }
    // Read after the loop, so this is the size of the last file written, in units of 1048576
    // bytes, and before dir goes out of scope and removes it.
    state.counters["file_mb"] = QFile(dir.filePath(QStringLiteral("r.xlsx"))).size() / 1048576.0;
}
BENCHMARK(BM_Xlsx1000Pages)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_Csv1000Pages(benchmark::State &state)
{
    const Report r = salesReport();
    QTemporaryDir dir;
    for (auto _ : state) {
        SalesReader reader(rows1000Pages);
        saveSpreadsheet(ReportJob(r, &reader), dir.filePath(QStringLiteral("r.csv")), SpreadsheetKind::Csv);
    }
}
BENCHMARK(BM_Csv1000Pages)->Unit(benchmark::kMillisecond)->Iterations(2);

// 100 000 goods with their header, as a table our own writers take.
ReportTable goodsTable()
{
    ReportTable t;
    t.title = QStringLiteral("Товары");
    t.columnWidths = {mm(20), mm(60), mm(15), mm(25), mm(25)};
    TableRow head;
    const char *titles[] = {"Шифр", "Наименование товара", "Ед. изм.", "Цена закупочная", "Цена продажная"};
    for (int c = 0; c < 5; ++c)
        head.cells.push_back(TableCell{c, TableCell::Type::Text, 0, {}, QString::fromUtf8(titles[c]), {}, false, true, HAlign::Left});
    t.rows.push_back(head);
    for (int i = 0; i < 100000; ++i) {
        TableRow row;
        // Padded to six digits, so 42 becomes ИМ-000042 and every product has its own code.
        row.cells.push_back(TableCell{0, TableCell::Type::Text, 0, {}, QStringLiteral("ИМ-%1").arg(i, 6, 10, QLatin1Char('0')), {}, false, false, HAlign::Left});
        row.cells.push_back(TableCell{1, TableCell::Type::Text, 0, {}, QStringLiteral("Товар импортный № %1, упаковка 12 шт.").arg(i), {}, false, false, HAlign::Left});
        row.cells.push_back(TableCell{2, TableCell::Type::Text, 0, {}, QStringLiteral("шт"), {}, false, false, HAlign::Left});
        // 37 shares no factor with 100000, so all the prices differ, from 100.00 to 1234087.66; i
        // = 3 gives 111 steps and 1469.74. The product i * 37 stays under 3.7 million, well inside
        // an int.
        const double price = 100.0 + (i * 37 % 100000) * 12.34;
        row.cells.push_back(TableCell{3, TableCell::Type::Number, price, {}, {}, QStringLiteral("00"), true, false, HAlign::Left});
        row.cells.push_back(TableCell{4, TableCell::Type::Number, price * 1.25, {}, {}, QStringLiteral("00"), true, false, HAlign::Left});
        t.rows.push_back(std::move(row));
    }
    return t;
}

// Writes both files on the first call and hands back the same folder afterwards, so the two import
// benchmarks share them. The folder lives until the program exits.
const QTemporaryDir &goodsFiles()
{
    static QTemporaryDir dir;
    static const bool made = [] {
        const ReportTable t = goodsTable();
        return saveSpreadsheet(t, dir.filePath(QStringLiteral("goods.xlsx")), SpreadsheetKind::Xlsx) &&
               saveSpreadsheet(t, dir.filePath(QStringLiteral("goods.csv")), SpreadsheetKind::Csv);
    }();
    (void)made;
    return dir;
}

void importGoodsFrom(benchmark::State &state, const char *name)
{
    // Fetched before the loop, so that making the files on first use is not counted as import
    // time.
    const QString file = goodsFiles().filePath(QString::fromLatin1(name));
    int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Declared before db so that it is destroyed after it: the database closes before its
        // folder is removed. Both happen at the end of the iteration, with the clock running
        // again.
        QTemporaryDir dir;
        Database db;
        db.setSchema(&schema());
        db.openFile(dir.filePath(QStringLiteral("varnok.sqlite")), true);
        createTables(db);
        // The group row below refers to warehouse 1, so the warehouse goes in first. GROUP is an
        // SQL keyword and needs its quotes.
        db.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD) VALUES (1, 'Центральный')"));
        db.exec(QStringLiteral("INSERT INTO \"GROUP\" (ID_KATEG, NAME_KATEG, ID_SKLAD) VALUES (1, 'Импорт', 1)"));
        state.ResumeTiming();
        std::vector<sheet::Row> rows;
        QString error;
        // A failure marks the benchmark as skipped with its message and leaves at once, so no time
        // is reported for an import that did not happen.
        if (!sheet::readSheetFile(file, &rows, &error)) {
            state.SkipWithError(error.toUtf8().constData());
            return;
        }
        const GoodsImportResult r = importGoods(db, rows, 1, 1, false);
        if (!r.stored) {
            state.SkipWithError(r.problems.value(0).toUtf8().constData());
            return;
        }
        added = r.added;
    }
    state.counters["goods"] = added;
}

void BM_ImportGoods100kXlsx(benchmark::State &state) { importGoodsFrom(state, "goods.xlsx"); }
BENCHMARK(BM_ImportGoods100kXlsx)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ImportGoods100kCsv(benchmark::State &state) { importGoodsFrom(state, "goods.csv"); }
BENCHMARK(BM_ImportGoods100kCsv)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char **argv)
{
    // Set before the application object, which takes its locale from the environment when it is
    // made.
    qputenv("LANG", "ru_RU.UTF-8");
    QGuiApplication app(argc, argv);
    // Has to follow the QGuiApplication constructor, which on Unix applies the environment's
    // locale and would undo an earlier call; a Russian one puts a comma in decimals.
    std::setlocale(LC_NUMERIC, "C"); // as the programs: the workbook writer's printf writes 0.5
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
