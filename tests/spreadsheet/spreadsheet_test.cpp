/*
 * Writes reports and hand-made tables as XLSX and CSV, then checks the files by reading them back.
 * Workbooks go through an external Python script whose JSON becomes a Sheet keyed by row and
 * column; CSV is compared as text or bytes. Tests on the Spreadsheet fixture feed in-memory rows
 * through a reader and touch no database, while those on ReportSpreadsheets run whole report and
 * print commands on sample data and compare the outputs with each other. A report job holds the
 * address of its reader, so the reader is built first and must live as long as the job is used.
 */
#include "CsvWriter.h"
#include "ReportCommandFixture.h"
#include "ReportDataReader.h"
#include "ReportLayout.h"
#include "ReportPreview.h"
#include "ReportRender.h"
#include "ReportTable.h"
#include "SheetReader.h"
#include "XlsxWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <cmath>
#include <map>
#include <tuple>

namespace varnok::testing {
namespace {

using report::HAlign;
using report::mm;

// A workbook as openpyxl reads it.
struct Sheet {
    // Holds the names of all sheets in the workbook, even though the cells below come from the one
    // sheet asked for.
    QStringList names;
    // A cell absent from the dump has no entry at all, so an empty cell is told from a zero or an
    // empty text by looking it up with at(). The map is ordered by row and then column, so loops
    // over it go through the sheet line by line.
    std::map<std::pair<int, int>, QJsonObject> cells; // (row, column), both from 1
    // Keyed by column letter, such as "A", unlike the cells, which are keyed by column number.
    std::map<QString, double> widths;
    // The highest row number that has a cell, not a count of filled rows: blank rows in between
    // are included, blank rows at the end are not.
    int rows = 0;

    // The pointer goes into the map of this Sheet, so it is good only while the Sheet lives; a
    // cell that was not dumped gives nullptr.
    const QJsonObject *at(int row, int col) const
    {
        auto it = cells.find({row, col});
        return it == cells.end() ? nullptr : &it->second;
    }
    // A missing cell and an empty text both come out as an empty string here. A check that a cell
    // does not exist has to use at() instead.
    QString text(int row, int col) const { return at(row, col) ? at(row, col)->value("value").toVariant().toString() : QString(); }
    // The row whose first cell holds the text; 0 when none.
    std::vector<int> rowsStartingWith(const QString &first) const
    {
        // Collects every match in ascending order, since the map is sorted by row. With no match
        // the vector is empty, so comparing it with one expected row checks both the position and
        // that the text does not repeat.
        std::vector<int> out;
        for (const auto &[key, c] : cells)
            if (key.second == 1 && c.value("value").toString() == first)
                out.push_back(key.first);
        return out;
    }
};

// Runs the dump script on one sheet, counted from 0, and turns its JSON into a Sheet. Each call
// starts a new Python process, so a test that needs many cells of one workbook should keep the
// result.
Sheet readBack(const QString &file, int sheet = 0)
{
    QProcess p;
    p.start(QStringLiteral(VARNOK_PYTHON3), {QStringLiteral(VARNOK_XLSX_DUMP), file, QString::number(sheet)});
    p.waitForFinished(-1);
    const QByteArray json = p.readAllStandardOutput();
    // EXPECT and not ASSERT, because a fatal gtest assertion can only stand in a function that
    // returns void. After a failed dump the JSON does not parse, the object is empty, and the
    // caller gets a Sheet without names or cells.
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    const QJsonObject root = QJsonDocument::fromJson(json).object();
    Sheet s;
    for (const QJsonValue &n : root.value("sheets").toArray())
        s.names << n.toString();
    for (const QJsonValue &v : root.value("cells").toArray()) {
        const QJsonObject c = v.toObject();
        s.cells[{c.value("row").toInt(), c.value("col").toInt()}] = c;
        // Takes the maximum, so the result does not depend on the order in which the script lists
        // the cells.
        s.rows = std::max(s.rows, c.value("row").toInt());
    }
    const QJsonObject w = root.value("widths").toObject();
    for (auto it = w.begin(); it != w.end(); ++it)
        s.widths[it.key()] = it.value().toDouble();
    return s;
}

// Sales of one year by warehouse: dates, names that a spreadsheet could take for formulas,
// figures of seven digits, a footer total per warehouse and a grand total.
report::Report salesReport()
{
    report::Report r;
    r.name = QStringLiteral("Продажи за год");
    r.dataset = QStringLiteral("Q");
    const report::FontSpec bold = report::font(QStringLiteral("Arial"), 10, true);
    r.title.height = mm(8);
    // The title is centred over 180 mm, the full width of the five columns below: 25 + 70 + 25 +
    // 25 + 35.
    r.title.addLabel(0, 0, mm(180), mm(6), QStringLiteral("Продажи за год")).setFont(bold).setAlign(HAlign::Center);
    // Each column begins where the one before it ends, for example 25 + 70 = 95 for the third.
    // Captions and fields share these edges, which is what lets them fall into the same sheet
    // column. The width check at the end of the workbook test repeats these millimetres, so change
    // both together.
    struct Col {
        const char *title, *field;
        double x, w;
        const char *mask;
    } cols[] = {{"Дата", "DATA", 0, 25, ""},
                {"Наименование", "NAME", 25, 70, ""},
                {"Шифр", "SHIFR", 95, 25, ""},
                {"Кол-во", "QTY", 120, 25, "0.00"},
                {"Сумма", "SUMMA", 145, 35, "0.00  "}};
    r.columnHeader.height = mm(6);
    r.detail.height = mm(5);
    for (const Col &c : cols) {
        r.columnHeader.addLabel(mm(c.x), 0, mm(c.w), mm(5), QString::fromUtf8(c.title)).setFont(bold);
        r.detail.addField(mm(c.x), 0, mm(c.w), mm(5), QString::fromLatin1(c.field)).setMask(QString::fromLatin1(c.mask));
    }
    // A new group starts when SKLAD changes from one row to the next, so the rows must arrive
    // sorted by warehouse or a warehouse would get several headers and totals.
    report::Group &g = r.addGroup(QStringLiteral("Q.SKLAD"));
    g.header.height = mm(6);
    g.header.addLabel(0, 0, mm(18), mm(5), QStringLiteral("Склад:")).setFont(bold);
    // Caption and value both lie to the left of or over the second column's edge, the caption
    // ending at 18 mm and the value starting at 20. The tests expect the two joined in the first
    // cell, as in "Склад: Центральный".
    g.header.addField(mm(20), 0, mm(60), mm(5), QStringLiteral("SKLAD"));
    g.footer.height = mm(6);
    g.footer.addLabel(0, 0, mm(60), mm(5), QStringLiteral("Итого по складу")).setFont(bold);
    // The reset after printing makes each footer the total of its own warehouse. Without it the
    // second footer would carry on from the first one's sum.
    g.footer.addExpression(mm(145), 0, mm(35), mm(5), QStringLiteral("SUM(Q.SUMMA)")).setMask(QStringLiteral("0.00  ")).setResetAfterPrint();
    r.summary.height = mm(6);
    r.summary.addLabel(0, 0, mm(60), mm(5), QStringLiteral("Всего")).setFont(bold);
    // The same expression as in the footer but with no reset, so it runs over all rows and gives
    // the grand total.
    r.summary.addExpression(mm(145), 0, mm(35), mm(5), QStringLiteral("SUM(Q.SUMMA)")).setMask(QStringLiteral("0.00  "));
    return r;
}

// One input row. The name and the quantity are variants so that they can be null, which a plain
// string or number could not tell from an empty text or a zero.
struct Sale {
    QString sklad;
    QDate date;
    QVariant name;
    QString shifr;
    QVariant qty;
    // Price of one unit; readerOf multiplies it by the quantity to get the SUMMA column.
    double price;
};

// Product 1 sells on most days, the others now and then; prices of six digits and more.
std::vector<Sale> skewedSales(int count)
{
    // Beyond the first, the names are awkward on purpose for a spreadsheet: a leading equals sign,
    // a leading minus, the CSV separator, and double quotes.
    const QString names[] = {QStringLiteral("Цемент М500"), QStringLiteral("=СУММ(A1:A2)"), QStringLiteral("-скидка 5%"),
                             QStringLiteral("Гвозди; 100 мм"), QStringLiteral("Клей \"Момент\"")};
    std::vector<Sale> out;
    for (int i = 0; i < count; ++i) {
        // Every seventh row takes one of products 1 to 4 in turn and the rest take 0: row 0 gives
        // 1, row 7 gives 2, row 21 gives 4 and row 28 gives 1 again. With 22 rows or more, each
        // name occurs.
        const int product = (i % 7 == 0) ? 1 + (i / 7) % 4 : 0;
        Sale s;
        // The first two thirds go to one warehouse and the rest to the other, which keeps the rows
        // sorted for the report's group. With 400 rows, 0 to 265 are the first warehouse.
        s.sklad = i < count * 2 / 3 ? QStringLiteral("Центральный") : QStringLiteral("Северный");
        // The remainder keeps all dates inside 2024: the latest is 359 days after 1 January, which
        // is 25 December, and row 360 starts again at 1 January.
        s.date = QDate(2024, 1, 1).addDays(i % 360);
        s.name = names[product];
        s.shifr = QStringLiteral("Ш-%1").arg(product + 1);
        // Gives quantities from 1 to 19.75 in quarter steps. Row 5, for instance, has 185 % 19 =
        // 14, so 1 + 14 + 0.25 = 15.25.
        s.qty = 1 + (i * 37) % 19 + 0.25 * (i % 4);
        // Three decimals in the price make most amounts need rounding to cents, so the tests can
        // see whether rounding happens on the line or on the total.
        s.price = 123456.789 + 1000.0 * product + i;
        out.push_back(s);
    }
    // Both rows must exist before they are changed: with 6 rows or fewer, out[6] would be past the
    // end, so short lists keep all their values.
    if (count > 6) {
        out[5].name = QVariant(); // an empty name prints nothing
        out[6].qty = QVariant();  // an empty quantity prints as 0 under its mask
    }
    return out;
}

// Turns the sales into reader rows in the given order. The values in addRow must follow the order
// of the field names, since nothing else ties a value to its field.
report::MemoryDataReader readerOf(const std::vector<Sale> &sales)
{
    report::MemoryDataReader reader({QStringLiteral("SKLAD"), QStringLiteral("DATA"), QStringLiteral("NAME"),
                                     QStringLiteral("SHIFR"), QStringLiteral("QTY"), QStringLiteral("SUMMA")},
                                    {});
    // A null quantity gives a null sum and not a zero, so that the report's handling of an empty
    // figure under a mask is exercised in both columns.
    for (const Sale &s : sales)
        reader.addRow({s.sklad, s.date, s.name, s.shifr, s.qty, s.qty.isNull() ? QVariant() : QVariant(s.qty.toDouble() * s.price)});
    return reader;
}

// Half away from zero to cents, as the report prints.
double cents(double v) { return std::round(v * 100.0) / 100.0; }

// Overriding both methods keeps the base fixture's own preparation and cleanup from running. Tests
// here may use the temporary folder and file(), but not the commands that ReportSpreadsheets runs.
struct Spreadsheet : ReportCommandFixture {
    void SetUp() override { ASSERT_TRUE(tmp.isValid()); } // no database needed
    void TearDown() override {}
};

// The workbook of a report of several pages holds its rows once each, as typed cells in the
// report's order with its formats, read back by an independent reader.
TEST_F(Spreadsheet, WorkbookHoldsTheReportsRowsAsTypedCells)
{
    const report::Report r = salesReport();
    const std::vector<Sale> sales = skewedSales(400);
    // The page layout gets a reader of its own, so the export below starts with one that nothing
    // has read from.
    report::MemoryDataReader pagesReader = readerOf(sales);
    // Makes the later check on the column header mean something: in a one-page report the header
    // would appear once in any case.
    ASSERT_GT(report::layoutReport(r, &pagesReader).pageCount(), 3) << "the header repeats on every page";

    report::MemoryDataReader reader = readerOf(sales);
    const QString xlsx = file(QStringLiteral("sales.xlsx"));
    QString error;
    ASSERT_TRUE(report::saveSpreadsheet(report::ReportJob(r, &reader), xlsx, report::SpreadsheetKind::Xlsx, &error))
        << error.toStdString();
    // A finished export must leave no ".part" file beside the workbook.
    EXPECT_FALSE(QFile::exists(xlsx + QStringLiteral(".part")));
    const Sheet s = readBack(xlsx);
    ASSERT_EQ(s.names, QStringList{QStringLiteral("Продажи за год")});

    EXPECT_EQ(s.text(1, 1), QStringLiteral("Продажи за год"));
    EXPECT_TRUE(s.at(1, 1)->value("bold").toBool());
    ASSERT_EQ(s.rowsStartingWith(QStringLiteral("Дата")), std::vector<int>{2}) << "the column header once, not per page";
    for (int col = 1; col <= 5; ++col)
        EXPECT_TRUE(s.at(2, col) && s.at(2, col)->value("bold").toBool()) << col;
    EXPECT_EQ(s.text(3, 1), QStringLiteral("Склад: Центральный")) << "a caption and its value share their cell";

    // Rows 1 to 3 are the title, the column header and the first warehouse's header, so the sales
    // begin in row 4. From here on row is the next line expected in the sheet, and each check
    // moves it forward.
    int row = 4;
    // Both sums add unrounded amounts and are rounded once, in checkTotal. Adding amounts already
    // rounded to cents could drift from the report's total by some kopecks.
    double warehouse = 0, all = 0;
    QString sklad = sales.front().sklad;
    // Checks one total row and steps over it itself, so the caller must not advance row again. The
    // amount is looked for in column 5, where the SUMMA lines stand.
    auto checkTotal = [&](const char *caption, double expected) {
        EXPECT_EQ(s.text(row, 1), QString::fromUtf8(caption)) << row;
        const QJsonObject *c = s.at(row, 5);
        ASSERT_NE(c, nullptr) << row;
        EXPECT_EQ(c->value("type").toString(), QStringLiteral("n"));
        EXPECT_DOUBLE_EQ(c->value("value").toDouble(), cents(expected));
        EXPECT_EQ(c->value("format").toString(), QStringLiteral("#,##0.00"));
        EXPECT_TRUE(c->value("bold").toBool() && s.at(row, 1)->value("bold").toBool()) << "totals are bold";
        ++row;
    };
    for (size_t i = 0; i < sales.size(); ++i) {
        const Sale &sale = sales[i];
        // At a change of warehouse the sheet first closes the old group with its total and then
        // opens the new one with its header. The first sale does not come here, because sklad
        // starts as its warehouse.
        if (sale.sklad != sklad) {
            checkTotal("Итого по складу", warehouse);
            EXPECT_EQ(s.text(row, 1), QStringLiteral("Склад: ") + sale.sklad);
            ++row;
            sklad = sale.sklad;
            warehouse = 0;
        }
        const QJsonObject *date = s.at(row, 1);
        ASSERT_NE(date, nullptr) << row;
        EXPECT_TRUE(date->value("date").toBool()) << row;
        EXPECT_EQ(date->value("value").toString(), sale.date.toString(Qt::ISODate));
        EXPECT_EQ(date->value("format").toString(), QStringLiteral("dd.mm.yyyy"));
        // A null name leaves no cell at all, while a null quantity below still gives a numeric
        // cell with 0.
        if (sale.name.isNull()) {
            EXPECT_EQ(s.at(row, 2), nullptr) << row;
        } else {
            ASSERT_NE(s.at(row, 2), nullptr) << row;
            EXPECT_EQ(s.at(row, 2)->value("type").toString(), QStringLiteral("s")) << "never a formula";
            EXPECT_EQ(s.text(row, 2), sale.name.toString());
        }
        EXPECT_EQ(s.text(row, 3), sale.shifr);
        const double qty = sale.qty.isNull() ? 0.0 : sale.qty.toDouble();
        const QJsonObject *q = s.at(row, 4);
        const QJsonObject *sum = s.at(row, 5);
        ASSERT_TRUE(q && sum) << row;
        EXPECT_EQ(q->value("type").toString(), QStringLiteral("n"));
        EXPECT_DOUBLE_EQ(q->value("value").toDouble(), qty);
        EXPECT_FALSE(q->value("bold").toBool());
        const double amount = qty * sale.price;
        // An empty sum prints as 0 under its mask, and so is 0 in the sheet.
        EXPECT_DOUBLE_EQ(sum->value("value").toDouble(), cents(amount)) << row;
        // Unrounded on purpose, see the sums above; a row with a null quantity adds 0.
        warehouse += amount;
        all += amount;
        ++row;
    }
    checkTotal("Итого по складу", warehouse);
    checkTotal("Всего", all);
    // The last checkTotal left row one past the grand total, so the sheet's last used row is row -
    // 1.
    EXPECT_EQ(s.rows, row - 1) << "nothing after the grand total";

    // The widths keep the report's proportions: 25, 70, 25, 25 and 35 mm. A stored width
    // holds its padding, so it is seven pixels a unit.
    const double pxA = s.widths.at(QStringLiteral("A")) * 7, pxB = s.widths.at(QStringLiteral("B")) * 7,
                 pxE = s.widths.at(QStringLiteral("E")) * 7;
    // The expected ratio is 2.8 here and 1.4 below. The tolerance of 0.05 leaves room for widths
    // that were rounded when stored.
    EXPECT_NEAR(pxB / pxA, 70.0 / 25.0, 0.05);
    EXPECT_NEAR(pxE / pxA, 35.0 / 25.0, 0.05);
}

// The CSV of a short report, byte for byte: figures rounded as printed, with the decimal
// comma and no grouping; text that holds the separator or quotes is quoted, text that a
// spreadsheet would run as a formula gets an apostrophe.
TEST_F(Spreadsheet, CsvIsWhatARussianSpreadsheetReads)
{
    // The figures try the rounding: 2 × 123456.789 = 246913.578 prints as 246913,58, and 0.5 ×
    // 10.01 = 5.005 goes up to 5,01. The grand total is 1481418.583 and prints as 1481418,58,
    // although the printed lines would add up to ,59, so totals must come from unrounded values.
    // The article "-7" begins with a minus and so gets an apostrophe.
    std::vector<Sale> sales = {
        {QStringLiteral("Центральный"), QDate(2024, 1, 5), QStringLiteral("=СУММ(A1:A2)"), QStringLiteral("Ш-1"), 2.0, 123456.789},
        {QStringLiteral("Центральный"), QDate(2024, 1, 6), QStringLiteral("Гвозди; 100 мм"), QStringLiteral("Ш-2"), 1000.0, 1234.5},
        {QStringLiteral("Северный"), QDate(2024, 2, 29), QStringLiteral("Клей \"Момент\""), QStringLiteral("-7"), 0.5, 10.01},
    };
    const report::Report r = salesReport();
    report::MemoryDataReader reader = readerOf(sales);
    // The table goes straight from tabulate to toCsv in memory, so no file is involved and the
    // bytes can be compared as they are.
    const QByteArray csv = report::toCsv(report::tabulate(report::ReportJob(r, &reader)));
    // The text begins with the UTF-8 byte order mark. Every row has four separators, even one with
    // a single filled cell, and every row including the last ends with CRLF.
    const QByteArray expected = "\xEF\xBB\xBF"
                                "Продажи за год;;;;\r\n"
                                "Дата;Наименование;Шифр;Кол-во;Сумма\r\n"
                                "Склад: Центральный;;;;\r\n"
                                "05.01.2024;'=СУММ(A1:A2);Ш-1;2,00;246913,58\r\n"
                                "06.01.2024;\"Гвозди; 100 мм\";Ш-2;1000,00;1234500,00\r\n"
                                "Итого по складу;;;;1481413,58\r\n"
                                "Склад: Северный;;;;\r\n"
                                "29.02.2024;\"Клей \"\"Момент\"\"\";'-7;0,50;5,01\r\n"
                                "Итого по складу;;;;5,01\r\n"
                                "Всего;;;;1481418,58\r\n";
    EXPECT_EQ(QString::fromUtf8(csv), QString::fromUtf8(expected));
}

// Forbidden characters are removed and not replaced, so "1/2" becomes "12". The long title is cut
// to Excel's limit of 31 characters, here in the middle of a word. Apostrophes at the ends go, and
// a blank or null title falls back to a default name.
TEST_F(Spreadsheet, SheetNamesExcelAccepts)
{
    const struct {
        QString title, name;
    } cases[] = {
        {QStringLiteral("Сводная ведомость"), QStringLiteral("Сводная ведомость")},
        {QStringLiteral("Прайс-лист [опт]: 1/2"), QStringLiteral("Прайс-лист опт 12")},
        {QStringLiteral("Итоговый отчет по расходу в разрезе по клиенту и дате"), QStringLiteral("Итоговый отчет по расходу в раз")},
        {QStringLiteral("'цитата'"), QStringLiteral("цитата")},
        {QStringLiteral("  "), QStringLiteral("Отчёт")},
        {QString(), QStringLiteral("Отчёт")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(report::sheetName(c.title), c.name) << c.title.toStdString();
}

TEST_F(Spreadsheet, UnwritableFilesFailWithAMessageAndLeaveNothing)
{
    const report::Report r = salesReport();
    for (auto kind : {report::SpreadsheetKind::Xlsx, report::SpreadsheetKind::Csv}) {
        // Built anew in each pass, so the second format does not depend on what the first one did
        // with the reader.
        report::MemoryDataReader reader = readerOf(skewedSales(3));
        // The folders in this path do not exist, so the file cannot be created. The same target
        // for both kinds shows that the failure does not hang on the extension.
        const QString target = file(QStringLiteral("missing/folder/out.x"));
        QString error;
        EXPECT_FALSE(report::saveSpreadsheet(report::ReportJob(r, &reader), target, kind, &error));
        // The message must name the path, so that the user can tell which file was not written.
        EXPECT_TRUE(error.contains(target)) << error.toStdString();
        EXPECT_FALSE(QFile::exists(target + QStringLiteral(".part")));
    }
}

// The preview's save offers both spreadsheets, and the extension typed picks them.
TEST_F(Spreadsheet, PreviewSavesTheSpreadsheetTheNameAsksFor)
{
    QStringList messages;
    // Messages are collected in a list in place of the usual way of showing them. The lambda
    // refers to the local list, so the function is reset at the end of the test, before the list
    // goes away.
    report::setMessageFunction([&](QWidget *, const QString &, const QString &text) { messages << text; });
    QStringList offered;
    for (const report::SaveType &t : report::saveTypes())
        offered << t.filter;
    EXPECT_TRUE(offered.contains(QStringLiteral("Книга Excel (*.xlsx)"))) << offered.join(u';').toStdString();
    EXPECT_TRUE(offered.contains(QStringLiteral("CSV (*.csv)")));

    const report::Report r = salesReport();
    report::MemoryDataReader reader = readerOf(skewedSales(120));
    // The window's job points at the reader, so the reader is declared first and is destroyed
    // after the window.
    report::PreviewWindow w{report::ReportJob(r, &reader)};
    // In the first case a known extension beats the PDF filter, whatever its letter case, and the
    // name stays as typed. In the second there is no extension, so the chosen filter decides and
    // its extension is added.
    struct Case {
        const char *typed, *filter, *written;
        report::SaveFormat format;
    } cases[] = {
        {"продажи.XLSX", "Документ PDF (*.pdf)", "продажи.XLSX", report::SaveFormat::Xlsx},
        {"продажи", "CSV (*.csv)", "продажи.csv", report::SaveFormat::Csv},
    };
    for (const Case &c : cases) {
        QString name = file(QString::fromUtf8(c.typed));
        // The name is passed by pointer because the call may complete it; the checks and the save
        // below use the changed name.
        const auto type = report::saveTypeFor(&name, QString::fromUtf8(c.filter));
        ASSERT_TRUE(type) << c.typed;
        EXPECT_EQ(type->format, c.format) << c.typed;
        EXPECT_EQ(name, file(QString::fromUtf8(c.written)));
        ASSERT_TRUE(w.saveTo(name, type->format)) << messages.join(u'\n').toStdString();
    }
    const Sheet s = readBack(file(QStringLiteral("продажи.XLSX")));
    EXPECT_EQ(s.text(1, 1), QStringLiteral("Продажи за год"));
    EXPECT_EQ(s.rowsStartingWith(QStringLiteral("Всего")).size(), 1u);
    EXPECT_TRUE(readAll(file(QStringLiteral("продажи.csv"))).startsWith("\xEF\xBB\xBFПродажи за год;"));

    // An opened report file holds pages only: no rows to write, and it says so.
    report::PreviewWindow opened{w.document()};
    // This window is made from the finished document of the first one and not from a job, so it
    // has pages but no report rows. Saving must return false and create no file.
    EXPECT_FALSE(opened.saveTo(file(QStringLiteral("открытый.xlsx")), report::SaveFormat::Xlsx));
    EXPECT_FALSE(QFile::exists(file(QStringLiteral("открытый.xlsx"))));
    // One message in the whole test: it belongs to the refused save, which also shows that the two
    // successful saves reported nothing.
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.front().contains(QStringLiteral("только страницы")));
    // Takes out the lambda that refers to this test's local list.
    report::setMessageFunction({});
}

// Unlike Spreadsheet, this keeps the base fixture's SetUp and TearDown, which the tests below need
// for running commands on the sample data.
struct ReportSpreadsheets : ReportCommandFixture {};

// The summary statement of the sample: every figure of the workbook is the one its text page
// prints, and each group total is the sum of its lines.
TEST_F(ReportSpreadsheets, SummaryWorkbookCarriesThePagesFigures)
{
    const QString xlsx = file(QStringLiteral("svod.xlsx")), txt = file(QStringLiteral("svod.txt")),
                  csv = file(QStringLiteral("svod.csv"));
    // One run writes all three files, so the text page, the workbook and the CSV come from the
    // same data and can be compared figure by figure.
    ASSERT_EQ(run({QStringLiteral("report"), QStringLiteral("summary"), QStringLiteral("--from"), QStringLiteral("01.02.2003"),
                   QStringLiteral("--to"), QStringLiteral("31.03.2003"), QStringLiteral("--goods"),
                   QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"), QStringLiteral("--txt"), txt,
                   QStringLiteral("--xlsx"), xlsx, QStringLiteral("--csv"), csv}),
              0)
        << err.toStdString();
    const Sheet s = readBack(xlsx);
    const QString page = QString::fromUtf8(readAll(txt));
    ASSERT_EQ(s.names, QStringList{QStringLiteral("Сводная ведомость")});
    // Both counters guard against an empty pass: without them a workbook with no numbers or no
    // totals would go through the loop without a single failed check.
    int numbers = 0, totals = 0;
    double groupSum = 0;
    for (int row = 1; row <= s.rows; ++row) {
        const QString first = s.text(row, 1);
        const bool total = first == u"Итого по группе";
        for (int col = 1; col <= 8; ++col) {
            const QJsonObject *c = s.at(row, col);
            if (!c || c->value("type").toString() != u"n")
                continue;
            ++numbers;
            EXPECT_EQ(c->value("format").toString(), QStringLiteral("#,##0.00"));
            const QString printed = num(QString::number(c->value("value").toDouble(), 'f', 2).toUtf8().constData());
            // Looks for the figure anywhere on the page, not in a matching line, because rows of
            // the sheet and lines of the text are not numbered alike.
            EXPECT_TRUE(page.contains(printed)) << printed.toStdString() << " at row " << row;
            // Adds up the last column of the detail lines. The total's own figure is left out, or
            // it would be compared with a sum that includes itself, and numbers in the first six
            // rows do not count as lines.
            if (col == 8 && !total && row > 6)
                groupSum += c->value("value").toDouble();
        }
        if (total) {
            ++totals;
            ASSERT_NE(s.at(row, 8), nullptr);
            // Half a kopeck of tolerance covers the binary error of adding many decimals, but not
            // a difference of one whole kopeck.
            EXPECT_NEAR(s.at(row, 8)->value("value").toDouble(), groupSum, 0.005) << row;
            EXPECT_TRUE(s.at(row, 8)->value("bold").toBool());
            groupSum = 0;
        } else if (first == u"Итого по складу") {
            // The warehouse total is not a group total, so its column 8 was just added to groupSum
            // like a line. Clearing the sum here keeps it out of the first group of the next
            // warehouse.
            groupSum = 0;
        }
    }
    // Low bounds and not exact counts: enough to prove that the loop above checked something.
    EXPECT_GT(numbers, 40);
    EXPECT_GE(totals, 2);
    const QByteArray csvBytes = readAll(csv);
    EXPECT_TRUE(csvBytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(QString::fromUtf8(csvBytes).contains(QStringLiteral(";БХ-0101;шт;")));
}

// Every kind writes both spreadsheets; the workbook opens with one sheet and holds numbers.
TEST_F(ReportSpreadsheets, EveryKindWritesBothSpreadsheets)
{
    const QStringList kinds = {QStringLiteral("summary"), QStringLiteral("card"), QStringLiteral("prices-purchase"),
                               QStringLiteral("prices-sale"), QStringLiteral("prices-both"), QStringLiteral("finance"),
                               QStringLiteral("in-goods"), QStringLiteral("in-supplier-goods"),
                               QStringLiteral("in-supplier-date"), QStringLiteral("in-date-supplier"),
                               QStringLiteral("out-goods"), QStringLiteral("out-client-goods"),
                               QStringLiteral("out-client-date"), QStringLiteral("out-date-client")};
    // The same selection is passed to every kind, so the loop needs no table of which options go
    // with which report.
    const QStringList all = {QStringLiteral("--goods"), QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"),
                             QStringLiteral("--clients"), QStringLiteral("1,2,3,4,5"), QStringLiteral("--suppliers"),
                             QStringLiteral("1,2,3,4"), QStringLiteral("--warehouses"), QStringLiteral("1,2")};
    for (const QString &k : kinds) {
        const QString xlsx = file(k + QStringLiteral(".xlsx")), csv = file(k + QStringLiteral(".csv"));
        ASSERT_EQ(run(QStringList{QStringLiteral("report"), k, QStringLiteral("--from"), QStringLiteral("01.02.2003"),
                                  QStringLiteral("--to"), QStringLiteral("31.03.2003"), QStringLiteral("--xlsx"), xlsx,
                                  QStringLiteral("--csv"), csv} +
                      all),
                  0)
            << k.toStdString() << err.toStdString();
        const Sheet s = readBack(xlsx);
        EXPECT_EQ(s.names.size(), 1) << k.toStdString();
        int numbers = 0;
        // A date cell is left out even when its type reads as a number, so the three figures
        // required below are real ones.
        for (const auto &[key, c] : s.cells)
            numbers += c.value("type").toString() == u"n" && !c.value("date").toBool() ? 1 : 0;
        EXPECT_GE(numbers, 3) << k.toStdString();
        EXPECT_TRUE(readAll(csv).startsWith("\xEF\xBB\xBF")) << k.toStdString();
        // Spreadsheets alone lay out no page: the run counts the rows it wrote, one a line.
        EXPECT_FALSE(out.contains(QStringLiteral("Страниц"))) << k.toStdString() << out.toStdString();
        // Each CSV row ends with CRLF, the last one too, so counting the line ends gives the
        // number of rows that the program should report.
        EXPECT_TRUE(out.contains(QStringLiteral("Строк таблицы: %1\n").arg(readAll(csv).count("\r\n"))))
            << k.toStdString() << out.toStdString();
    }
}

// The printed forms go to spreadsheets as well: the invoice's lines as figures, the cash
// page's entries.
TEST_F(ReportSpreadsheets, PrintedFormsToSpreadsheets)
{
    const QString xlsx = file(QStringLiteral("invoice.xlsx")), csv = file(QStringLiteral("cash.csv"));
    ASSERT_EQ(run({QStringLiteral("print"), QStringLiteral("invoice"), QStringLiteral("--doc"), QStringLiteral("1"),
                   QStringLiteral("--xlsx"), xlsx}),
              0)
        << err.toStdString();
    const Sheet s = readBack(xlsx);
    const std::vector<int> total = s.rowsStartingWith(QStringLiteral("Итого"));
    // Exactly one total row, since its number is then used to part the lines above it from the
    // total itself.
    ASSERT_EQ(total.size(), 1u);
    // Starts at a value that cannot pass the check below, so a total row without any number fails.
    double sum = -1;
    int figures = 0;
    for (const auto &[key, c] : s.cells)
        if (c.value("type").toString() == u"n" && key.first < total.front()) {
            ++figures;
            EXPECT_FALSE(c.value("bold").toBool()) << "a line, not a total";
        }
    // The last figure of the total row: all with VAT, bold as a total.
    for (int col = 2; col <= 30; ++col)
        if (const QJsonObject *c = s.at(total.front(), col); c && c->value("type").toString() == u"n") {
            // Each number found further to the right overwrites the one before, so after the loop
            // sum is the rightmost figure of the row. Searching up to column 30 avoids relying on
            // the exact column.
            sum = c->value("value").toDouble();
            EXPECT_TRUE(c->value("bold").toBool()) << col;
        }
    EXPECT_GT(figures, 20);
    EXPECT_DOUBLE_EQ(sum, 1925.60) << "the sample's first invoice";

    ASSERT_EQ(run({QStringLiteral("print"), QStringLiteral("cash"), QStringLiteral("--date"), QStringLiteral("03.02.2003"),
                   QStringLiteral("--csv"), csv}),
              0)
        << err.toStdString();
    const QString text = QString::fromUtf8(readAll(csv));
    EXPECT_TRUE(readAll(csv).startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(text.contains(QStringLiteral("Кассовая книга;"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("ООО «Вега»;;;Оплата по счёту № 101;;2180,40\r\n"))) << text.toStdString();

    // The folder in this path does not exist; the command must end with exit code 1 and say why in
    // its error output.
    EXPECT_EQ(run({QStringLiteral("print"), QStringLiteral("invoice"), QStringLiteral("--doc"), QStringLiteral("1"),
                   QStringLiteral("--xlsx"), file(QStringLiteral("нет/папки.xlsx"))}),
              1);
    EXPECT_TRUE(err.contains(QStringLiteral("нет папки")));
}

// A row of text cells, one a column.
report::TableRow textRow(const QStringList &texts)
{
    // Columns are numbered from 0 here, while the sheet read back counts from 1. The type is left
    // at its default, which the tests below read back as text, and callers may push further cells
    // with the columns that follow.
    report::TableRow row;
    for (int i = 0; i < texts.size(); ++i) {
        report::TableCell c;
        c.column = i;
        c.text = texts[i];
        row.cells.push_back(c);
    }
    return row;
}

// Text longer than a cell holds is cut to the limit, not a character more, and never in the
// middle of a character; the rest of the export is written all the same.
TEST_F(Spreadsheet, TextLongerThanACellHoldsIsCutToTheLimit)
{
    const QString emoji = QStringLiteral("\U0001F4E6"); // two UTF-16 units, as Excel counts them
    struct Case {
        const char *what;
        QString text;
        qsizetype kept; // characters as Python counts them
    };
    // The limit is 32767 UTF-16 units, and the emoji takes two. After 32766 letters it would reach
    // 32768, so it is dropped whole and 32766 characters stay. After 32765 letters it ends exactly
    // at 32767 and is kept, which makes 32766 characters again, the last being the emoji.
    const Case cases[] = {
        {"a long Russian description", QString(40000, u'ж'), 32767},
        {"exactly the limit", QString(32767, u'я'), 32767},
        {"one under the limit", QString(32766, u'я'), 32766},
        {"a character across the limit", QString(32766, u'я') + emoji + QStringLiteral("хвост"), 32766},
        {"a character just inside", QString(32765, u'я') + emoji + QStringLiteral("хвост"), 32766},
    };
    report::ReportTable t;
    t.title = QStringLiteral("Описания");
    t.columnWidths = {mm(30), mm(100)};
    for (const Case &c : cases)
        t.rows.push_back(textRow({QString::fromUtf8(c.what), c.text}));
    // An ordinary row after the long ones shows that cutting a text does not stop or spoil what
    // follows.
    t.rows.push_back(textRow({QStringLiteral("после"), QStringLiteral("строка после длинных")}));
    const QString xlsx = file(QStringLiteral("long.xlsx"));
    QString error;
    ASSERT_TRUE(report::writeXlsx(t, xlsx, &error)) << error.toStdString();
    const Sheet s = readBack(xlsx);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.what);
        const QString got = s.text(int(i) + 1, 2);
        // The size in UCS-4 counts whole characters, as the expected numbers do, while the plain
        // size in the next check counts UTF-16 units, as the limit does. A text with the emoji
        // gives different results for the two.
        EXPECT_EQ(got.toUcs4().size(), c.kept);
        EXPECT_LE(got.size(), 32767);
        EXPECT_TRUE(c.text.startsWith(got)) << "the beginning kept as it was";
    }
    EXPECT_EQ(s.text(int(std::size(cases)) + 1, 2), QStringLiteral("строка после длинных"));
}

// Each kind of cell comes back as it went in, read by the program's own reader and by
// openpyxl: texts of one to four bytes a character in UTF-8 (and a broken surrogate, as Qt
// writes it), figures to the kopeck, whole and beyond a milliard, and dates.
TEST_F(Spreadsheet, CellsOfEveryKindComeBackAsWritten)
{
    // The second text holds characters that have to be escaped in XML, the fourth must stay text
    // and not turn into a formula, and the last must keep its outer spaces, which XML readers may
    // drop unless told to preserve them.
    const QString texts[] = {
        QStringLiteral("ООО «Вега», 125009, г. Москва, ул. Тверская, д. 7, стр. 2"),
        QStringLiteral("Kabel VVGng-LS 3x2,5 <100 m> & \"Co\""),
        QStringLiteral("Crème brûlée, № 12, 25 €, 10 ℃"),
        QStringLiteral("=SUM(A1:A3)"),
        QStringLiteral("Коробка \U0001F4E6 и ещё одна \U0001F4E6"),
        QStringLiteral("обрыв ") + QChar(0xD83D) + QStringLiteral(" пары"),
        QStringLiteral("  с пробелами по краям  "),
    };
    // Compared exactly further down, so the writer must put out enough digits for each double to
    // be read back to the same value.
    const double numbers[] = {1347215.65, -0.01, 250, 123456789732.49, 7036874417766.39, -98765.4321};
    // Starts at 1 March 1900 because Excel counts a 29 February 1900 that did not exist; from this
    // date on, day numbers agree with a plain count from 30 December 1899. The last date is the
    // latest one that Excel knows.
    const QDate dates[] = {QDate(1900, 3, 1), QDate(2024, 2, 29), QDate(2026, 12, 31), QDate(9999, 12, 31)};
    report::ReportTable t;
    t.title = QStringLiteral("Ячейки");
    t.columnWidths = {mm(20), mm(80), mm(30)};
    for (const QString &text : texts)
        t.rows.push_back(textRow({QStringLiteral("текст"), text}));
    for (const double v : numbers) {
        report::TableRow row = textRow({QStringLiteral("число")});
        report::TableCell c;
        c.column = 1;
        c.type = report::TableCell::Type::Number;
        c.number = v;
        // Asks for two decimals in the cell's display. The stored value must not be rounded by it:
        // -98765.4321 is expected back with all four.
        c.masked = true;
        c.fraction = QStringLiteral("00");
        row.cells.push_back(c);
        t.rows.push_back(row);
    }
    for (const QDate &d : dates) {
        report::TableRow row = textRow({QStringLiteral("дата")});
        report::TableCell c;
        c.column = 1;
        c.type = report::TableCell::Type::Date;
        c.date = d;
        row.cells.push_back(c);
        t.rows.push_back(row);
    }
    const QString xlsx = file(QStringLiteral("cells.xlsx"));
    QString error;
    ASSERT_TRUE(report::writeXlsx(t, xlsx, &error)) << error.toStdString();

    std::vector<sheet::Row> rows;
    ASSERT_TRUE(sheet::readSheetFile(xlsx, &rows, &error)) << error.toStdString();
    // One row per value and none skipped: 7 texts, 6 numbers and 4 dates make 17. The checks rely
    // on this, as r walks through the rows in the same order in which they were added.
    ASSERT_EQ(rows.size(), std::size(texts) + std::size(numbers) + std::size(dates));
    const Sheet s = readBack(xlsx);
    size_t r = 0;
    for (const QString &text : texts) {
        // The trip through UTF-8 gives each text the form it has in the file. It changes only the
        // broken surrogate, which cannot be encoded and comes back as a replacement character.
        const QString expected = QString::fromUtf8(text.toUtf8());
        SCOPED_TRACE(expected.toStdString());
        ASSERT_GE(rows[r].cells.size(), 2u);
        EXPECT_EQ(rows[r].cells[1].kind, sheet::Cell::Kind::Text);
        EXPECT_EQ(rows[r].cells[1].text, expected);
        // The program's own reader gives rows and cells from 0, the dump from 1, hence int(r) + 1
        // and column 2 for cells[1].
        EXPECT_EQ(s.text(int(r) + 1, 2), expected);
        ++r;
    }
    for (const double v : numbers) {
        SCOPED_TRACE(v);
        ASSERT_GE(rows[r].cells.size(), 2u);
        EXPECT_EQ(rows[r].cells[1].kind, sheet::Cell::Kind::Number);
        EXPECT_EQ(rows[r].cells[1].number, v);
        ASSERT_TRUE(s.at(int(r) + 1, 2));
        EXPECT_EQ(s.at(int(r) + 1, 2)->value("value").toDouble(), v);
        ++r;
    }
    for (const QDate &d : dates) {
        SCOPED_TRACE(d.toString(Qt::ISODate).toStdString());
        ASSERT_GE(rows[r].cells.size(), 2u);
        EXPECT_EQ(rows[r].cells[1].kind, sheet::Cell::Kind::Number) << "a date is a day's number";
        // The day number is the count from 30 December 1899: 1 March 1900 is 2 + 31 + 28 = 61.
        EXPECT_EQ(rows[r].cells[1].number, double(QDate(1899, 12, 30).daysTo(d)));
        // Only the beginning is compared, so a time of day after the date does not matter.
        EXPECT_TRUE(s.text(int(r) + 1, 2).startsWith(d.toString(Qt::ISODate))) << s.text(int(r) + 1, 2).toStdString();
        ++r;
    }
}

// Rows past what one sheet holds go on in «Лист 2», «Лист 3»: decided as the rows come, each
// sheet with the report's columns, no row lost or doubled.
TEST_F(Spreadsheet, RowsPastAFullSheetGoOnInTheNextSheet)
{
    const QString xlsx = file(QStringLiteral("long.xlsx"));
    {
        // The last argument sets four rows to a sheet, so ten rows must split into 4, 4 and 2. The
        // block ends the stream's life before the file is opened for reading.
        report::XlsxStream out(xlsx, QStringLiteral("Товары на складе"), {mm(20), mm(60), mm(25)}, 4);
        for (int i = 1; i <= 10; ++i) {
            report::TableRow row = textRow({QStringLiteral("Ш-%1").arg(i), QStringLiteral("Товар № %1").arg(i)});
            report::TableCell price;
            price.column = 2;
            price.type = report::TableCell::Type::Number;
            price.number = 100000.25 * i;
            price.masked = true;
            price.fraction = QStringLiteral("00");
            row.cells.push_back(price);
            ASSERT_TRUE(out.add(row)) << i;
        }
        // Known before finish(), because the change of sheet is made while rows are being added.
        EXPECT_EQ(out.sheets(), 3);
        QString error;
        ASSERT_TRUE(out.finish(&error)) << error.toStdString();
    }
    // Runs on across all three sheets without starting again, so a row lost or repeated at a
    // border shifts every number after it.
    int next = 1;
    for (int sheet = 0; sheet < 3; ++sheet) {
        const Sheet s = readBack(xlsx, sheet);
        EXPECT_EQ(s.names, QStringList({QStringLiteral("Товары на складе"), QStringLiteral("Лист 2"), QStringLiteral("Лист 3")}));
        EXPECT_EQ(s.rows, sheet < 2 ? 4 : 2) << sheet;
        for (int row = 1; row <= s.rows; ++row, ++next) {
            EXPECT_EQ(s.text(row, 1), QStringLiteral("Ш-%1").arg(next));
            ASSERT_NE(s.at(row, 3), nullptr);
            EXPECT_DOUBLE_EQ(s.at(row, 3)->value("value").toDouble(), 100000.25 * next);
        }
        // 60 mm against 20 mm is a ratio of 3, and it is checked on every sheet because each one
        // carries its own column widths.
        EXPECT_NEAR(s.widths.at(QStringLiteral("B")) / s.widths.at(QStringLiteral("A")), 3.0, 0.1) << sheet;
    }
    // Rows 1 to 10 were each met once, and the loop stops one past the last.
    EXPECT_EQ(next, 11);

    // At Excel's own limit: 1 048 576 rows in the first sheet, the next one in «Лист 2».
    {
        // With no fourth argument the stream uses its own limit, and one row more than sheetRows
        // must open a second sheet.
        report::XlsxStream out(xlsx, QStringLiteral("Движение"), {mm(20)});
        report::TableRow row;
        row.cells.resize(1);
        row.cells[0].type = report::TableCell::Type::Number;
        for (int i = 1; i <= report::XlsxStream::sheetRows + 1; ++i) {
            // The same row object is refilled for every add, with its own number as the value, so
            // the first cell of each sheet tells which row landed there.
            row.cells[0].number = i;
            ASSERT_TRUE(out.add(row));
        }
        QString error;
        ASSERT_TRUE(out.finish(&error)) << error.toStdString();
    }
    // Read in openpyxl's read-only mode, which does not load the million rows into memory. For
    // each sheet the script prints the title, the number of rows and the first value.
    QProcess p;
    p.start(QStringLiteral(VARNOK_PYTHON3),
            {QStringLiteral("-c"),
             QStringLiteral("import openpyxl, sys\n"
                            "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                            "for ws in wb.worksheets:\n"
                            "    first = next(ws.iter_rows(max_row=1, values_only=True))[0]\n"
                            "    print(ws.title, ws.max_row, first)\n"),
             xlsx});
    ASSERT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    // The second sheet must begin with 1048577, the very next number after the last row of the
    // first.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()),
              QStringLiteral("Движение 1048576 1\nЛист 2 1 1048577\n"));
}

// A quantity printed whole (47,35 as 47) keeps its real value in the workbook, shown whole: the sheet's sums
// agree with the lines'. The CSV, like the page, has it as printed.
TEST_F(ReportSpreadsheets, QuantitiesPrintedWholeKeepTheirValue)
{
    {
        // The block lets go of the database handle before the print command runs.
        auto db = openDb();
        // No line may have this quantity beforehand; otherwise the single cell looked for at the
        // end might not be the changed one.
        ASSERT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM TOV_SALE WHERE KOLVO_TOVAR = 47.35")), 0);
        // Taking the smallest id changes exactly one line of the sale with id 1, which the count
        // after it confirms.
        db->exec(QStringLiteral("UPDATE TOV_SALE SET KOLVO_TOVAR = 47.35 WHERE ID_TOVAR_SALE = "
                                "(SELECT min(ID_TOVAR_SALE) FROM TOV_SALE WHERE ID_SALE = 1)"));
        ASSERT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM TOV_SALE WHERE KOLVO_TOVAR = 47.35")), 1);
    }
    const QString xlsx = file(QStringLiteral("invoice.xlsx")), txt = file(QStringLiteral("invoice.txt")),
                  csv = file(QStringLiteral("invoice.csv"));
    ASSERT_EQ(run({QStringLiteral("print"), QStringLiteral("invoice"), QStringLiteral("--doc"), QStringLiteral("1"),
                   QStringLiteral("--xlsx"), xlsx, QStringLiteral("--txt"), txt, QStringLiteral("--csv"), csv}),
              0)
        << err.toStdString();
    const Sheet s = readBack(xlsx);
    int found = 0;
    for (const auto &[key, c] : s.cells)
        if (c.value("type").toString() == u"n" && c.value("value").toDouble() == 47.35) {
            ++found;
            // A format without decimals shows 47 while the cell keeps 47.35, so a sum made in the
            // sheet uses the real quantity.
            EXPECT_EQ(c.value("format").toString(), QStringLiteral("#,##0"));
        }
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(QString::fromUtf8(readAll(txt)).contains(QStringLiteral(" 47 "))) << "printed whole";
    EXPECT_FALSE(QString::fromUtf8(readAll(csv)).contains(QStringLiteral("47,35")));
    // Between separators, so the 47 is a cell of its own and not part of a longer figure.
    EXPECT_TRUE(QString::fromUtf8(readAll(csv)).contains(QStringLiteral(";47;")));
}

// The turnovers of the cash book page and the finance report's grand totals are numbers, each
// in a cell beside its caption.
TEST_F(ReportSpreadsheets, TotalsAndTurnoversAreNumberCells)
{
    const QString cash = file(QStringLiteral("cash.xlsx")), finance = file(QStringLiteral("finance.xlsx"));
    ASSERT_EQ(run({QStringLiteral("print"), QStringLiteral("cash"), QStringLiteral("--date"), QStringLiteral("03.02.2003"),
                   QStringLiteral("--xlsx"), cash}),
              0)
        << err.toStdString();
    ASSERT_EQ(run({QStringLiteral("report"), QStringLiteral("finance"), QStringLiteral("--from"), QStringLiteral("01.01.2003"),
                   QStringLiteral("--to"), QStringLiteral("31.12.2003"), QStringLiteral("--warehouses"), QStringLiteral("1,2"),
                   QStringLiteral("--xlsx"), finance}),
              0)
        << err.toStdString();
    struct Case {
        QString workbook, caption;
        double value;
    };
    for (const Case &c : {Case{cash, QStringLiteral("Оборот по приходу"), 2330.40}, Case{cash, QStringLiteral("Оборот по расходу"), 500.0},
                          Case{finance, QStringLiteral("ИТОГО ПРИХОД"), 30200.5}, Case{finance, QStringLiteral("ИТОГО РАСХОД"), 18520.3}}) {
        SCOPED_TRACE(c.caption.toStdString());
        const Sheet s = readBack(c.workbook);
        // Zero means not found, since rows and columns of the dump start at 1.
        int row = 0, col = 0;
        for (const auto &[key, cell] : s.cells)
            if (cell.value("value").toString() == c.caption)
                std::tie(row, col) = key;
        ASSERT_GT(row, 0) << "the caption has a cell of its own";
        const QJsonObject *figure = nullptr;
        // Looks at up to three columns to the right of the caption, as blank ones may lie between,
        // and stops at the first number.
        for (int k = col + 1; k <= col + 3 && !figure; ++k)
            if (const QJsonObject *x = s.at(row, k); x && x->value("type").toString() == u"n")
                figure = x;
        ASSERT_NE(figure, nullptr);
        EXPECT_DOUBLE_EQ(figure->value("value").toDouble(), c.value);
    }
}

// The program itself, run under a Russian and an English desktop's locale: every workbook it
// writes opens whole in openpyxl, and every figure in it is the one the CSV of the same run
// prints (the CSV is always written with the decimal comma, whatever the locale).
TEST_F(ReportSpreadsheets, WorkbooksOpenWholeUnderEveryLocale)
{
    struct Run {
        const char *name;
        QStringList args;
    };
    // The period and the selection go only to the reports; the printed forms name a document or a
    // date of their own.
    const QStringList period = {QStringLiteral("--from"), QStringLiteral("01.01.2003"), QStringLiteral("--to"),
                                QStringLiteral("31.12.2003")};
    const QStringList all = {QStringLiteral("--goods"), QStringLiteral("1,2,3,4,5,6,7,8,9,10,11,12,13,14,15"),
                             QStringLiteral("--clients"), QStringLiteral("1,2,3,4,5"), QStringLiteral("--suppliers"),
                             QStringLiteral("1,2,3,4"), QStringLiteral("--warehouses"), QStringLiteral("1,2")};
    std::vector<Run> runs = {
        {"invoice", {QStringLiteral("print"), QStringLiteral("invoice"), QStringLiteral("--doc"), QStringLiteral("1")}},
        {"waybill", {QStringLiteral("print"), QStringLiteral("waybill"), QStringLiteral("--doc"), QStringLiteral("1")}},
        {"order", {QStringLiteral("print"), QStringLiteral("order"), QStringLiteral("--doc"), QStringLiteral("1")}},
        {"cash", {QStringLiteral("print"), QStringLiteral("cash"), QStringLiteral("--date"), QStringLiteral("03.02.2003")}},
    };
    for (const char *kind : {"summary", "card", "prices-both", "finance", "in-supplier-goods", "out-client-date"})
        runs.push_back({kind, QStringList{QStringLiteral("report"), QString::fromLatin1(kind)} + period + all});
    for (const char *locale : {"ru_RU.UTF-8", "en_US.UTF-8"}) {
        for (const Run &r : runs) {
            SCOPED_TRACE(std::string(locale) + " " + r.name);
            // The name holds both the run and the locale, so no run can be checked against a file
            // left by another.
            const QString xlsx = file(QStringLiteral("%1-%2.xlsx").arg(QString::fromLatin1(r.name), QString::fromLatin1(locale)));
            const QString csv = file(QStringLiteral("%1-%2.csv").arg(QString::fromLatin1(r.name), QString::fromLatin1(locale)));
            QProcess p;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("LANG"), QString::fromLatin1(locale));
            // LC_ALL overrides LANG, and LC_NUMERIC overrides it for figures. If either stayed
            // from the surrounding environment, the locale set above would have no effect on how
            // numbers are written.
            env.remove(QStringLiteral("LC_ALL"));
            env.remove(QStringLiteral("LC_NUMERIC"));
            // The program runs as a separate process and shares nothing with the test, so the
            // fixture's database alias has to reach it through the environment.
            env.insert(QString::fromLatin1(Database::aliasName), alias());
            p.setProcessEnvironment(env);
            p.start(QStringLiteral(VARNOK_CLI_BINARY),
                    r.args + QStringList{QStringLiteral("--xlsx"), xlsx, QStringLiteral("--csv"), csv});
            ASSERT_TRUE(p.waitForFinished(120000));
            ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
            const Sheet s = readBack(xlsx);
            ASSERT_FALSE(s.cells.empty());
            // Line n of the CSV, counted from 0, is row n + 1 of the sheet, which is why both
            // indexes below are lowered by one.
            const QStringList lines = QString::fromUtf8(readAll(csv)).mid(1).split(QStringLiteral("\r\n"));
            int figures = 0;
            for (const auto &[key, c] : s.cells) {
                if (c.value("type").toString() != u"n" || c.value("date").toBool())
                    continue;
                ++figures;
                // value() gives an empty string for a line or field that does not exist, so a cell
                // with no counterpart in the CSV fails the conversion below and is reported with
                // its row and column.
                const QString printed = lines.value(key.first - 1).split(u';').value(key.second - 1);
                bool ok = false;
                const double shown = QString(printed).replace(u',', u'.').toDouble(&ok);
                ASSERT_TRUE(ok) << "row " << key.first << " col " << key.second << ": " << printed.toStdString();
                // The cell's value shown in its format is the printed figure.
                const QString format = c.value("format").toString();
                // The digits after the point in the format give the decimals shown: "#,##0.00" has
                // 8 characters with the point at index 5, so 8 - 5 - 1 = 2, and "#,##0" has none.
                // A General cell shows no fixed number, so six are compared.
                const qsizetype point = format.indexOf(u'.');
                const int decimals = point < 0 ? (format == u"General" ? 6 : 0) : int(format.size() - point - 1);
                const double scale = std::pow(10.0, decimals);
                // The value is rounded as its format would show it before the comparison: 47.35
                // under "#,##0" becomes 47, the figure that the CSV prints.
                EXPECT_NEAR(std::round(c.value("value").toDouble() * scale) / scale, shown, 1e-9)
                    << "row " << key.first << " col " << key.second;
            }
            EXPECT_GE(figures, 3);
        }
    }
}

} // namespace
} // namespace varnok::testing
