/*
 * Exports a four-column goods grid to an xlsx workbook and to a CSV file, then compares what lands
 * on disk with what was seeded. The fixture fills a temporary database, publishes the data modules
 * through global pointers, builds the grid on them and registers the spreadsheet writer, without
 * which an export is refused. The workbook is read back through a Python script that returns its
 * cells as JSON, the CSV as raw bytes. TearDown clears the writer and the global pointers so they
 * do not reach the next test.
 */
#include "DBGrid.h"
#include "GridExport.h"
#include "GridSpreadsheet.h"
#include "Modules.h"
#include "WidgetTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

using namespace varnok;
using namespace varnok::testing;

namespace {

// The wait has no time limit, so a script that hangs also hangs the test. A nonzero exit is
// reported with the script's error output but does not stop here; unparsable output gives an empty
// array.
QJsonArray cellsOf(const QString &xlsx)
{
    QProcess p;
    p.start(QStringLiteral(VARNOK_PYTHON3), {QStringLiteral(VARNOK_XLSX_DUMP), xlsx});
    p.waitForFinished(-1);
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("cells").toArray();
}

// A goods grid over many more products than one page of the grid reads.
struct GridExport : ::testing::Test {
    // Declared before the modules that use it, so it is destroyed after them.
    TempDatabase t;
    std::unique_ptr<Modules> m;
    Dialogs dialogs;
    std::unique_ptr<QWidget> window;
    DBGrid *grid = nullptr;
    static constexpr int goods = 700;

    void SetUp() override
    {
        t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Центральный')"));
        t.exec(QStringLiteral("INSERT INTO \"GROUP\" (NAME_KATEG, ID_SKLAD) VALUES ('Крупы', 1)"));
        t.exec(QStringLiteral("BEGIN"));
        // The price ends on half a kopeck and is written with three decimals, which makes rounding
        // visible: goods 1 gets 124456.785. Its stock is 1.5, while numbers divisible by three get
        // NULL.
        for (int i = 0; i < goods; ++i)
            t.exec(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, SHIFR, PRICE_PRIH, OSTATOK) "
                                  "VALUES ('Товар %1', 1, 'Т-%2', %3, %4)")
                       .arg(i, 4, 10, QLatin1Char('0'))
                       .arg(i)
                       .arg(123456.785 + i * 1000.0, 0, 'f', 3)
                       .arg(i % 3 == 0 ? QStringLiteral("NULL") : QString::number(i * 1.5)));
        t.exec(QStringLiteral("COMMIT"));
        m = std::make_unique<Modules>(t);
        DataModule2 = m->dm2.get();
        DataModule1 = m->dm1.get();
        window = std::make_unique<QWidget>();
        window->setWindowTitle(QStringLiteral("Товары"));
        grid = new DBGrid(window.get());
        grid->setColumns({GridColumn(QStringLiteral("NAME_TOVAR"), QStringLiteral("Наименование")),
                          GridColumn(QStringLiteral("SHIFR"), QStringLiteral("Шифр")),
                          GridColumn(QStringLiteral("PRICE_PRIH"), QStringLiteral("Цена закупочная")),
                          GridColumn(QStringLiteral("OSTATOK"), QStringLiteral("Остаток"))});
        grid->setDataSource(DataModule2->TovarSr);
        registerGridSpreadsheets();
    }
    void TearDown() override
    {
        setGridWriter({});
        // The grid belongs to the window and shows the modules' data, so the window goes first;
        // the modules die later, with the fixture's members.
        window.reset();
        DataModule2 = nullptr;
        DataModule1 = nullptr;
    }
};

TEST_F(GridExport, EveryRowOfTheGridGoesToTheWorkbookAsTheGridShowsIt)
{
    ASSERT_LT(grid->model()->rowCount(), goods) << "the grid reads its rows a page at a time";
    const QString xlsx = t.dir.filePath(QStringLiteral("goods.xlsx"));
    QString error;
    ASSERT_TRUE(exportGrid(grid, xlsx, GridFile::Xlsx, &error)) << error.toStdString();

    std::map<std::pair<int, int>, QJsonObject> cells;
    // Indexing the map inserts an empty object for a missing cell, so the check for an absent
    // stock cell below uses count() and not this helper.
    auto at = [&](int r, int c) { return cells[std::make_pair(r, c)]; };
    int rows = 0;
    for (const QJsonValue &v : cellsOf(xlsx)) {
        const QJsonObject c = v.toObject();
        cells[std::make_pair(c.value("row").toInt(), c.value("col").toInt())] = c;
        rows = std::max(rows, c.value("row").toInt());
    }
    EXPECT_EQ(rows, goods + 1) << "the titles and every row";
    const char *titles[] = {"Наименование", "Шифр", "Цена закупочная", "Остаток"};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(at(1, c + 1).value("value").toString(), QString::fromUtf8(titles[c]));
        EXPECT_TRUE(at(1, c + 1).value("bold").toBool());
    }
    // Row 1 holds the titles, so goods 0 is on row 2 and goods 699 on row 701. Numbers 0, 255 and
    // 699 divide by three and have no stock cell; 256 has 384.
    for (int i : {0, 1, 255, 256, 257, goods - 1}) {
        const int row = i + 2; // the goods' names sort as their numbers
        EXPECT_EQ(at(row, 1).value("value").toString(), QStringLiteral("Товар %1").arg(i, 4, 10, QLatin1Char('0')));
        EXPECT_EQ(at(row, 2).value("type").toString(), QStringLiteral("s"));
        const QJsonObject price = at(row, 3);
        EXPECT_EQ(price.value("type").toString(), QStringLiteral("n")) << row;
        EXPECT_DOUBLE_EQ(price.value("value").toDouble(), 123456.79 + i * 1000.0) << "kopecks as the grid shows";
        EXPECT_EQ(price.value("format").toString(), QStringLiteral("#,##0.00"));
        if (i % 3 == 0)
            EXPECT_EQ(cells.count(std::make_pair(row, 4)), 0u) << "an empty stock stays empty";
        else
            EXPECT_DOUBLE_EQ(at(row, 4).value("value").toDouble(), i * 1.5);
    }
    EXPECT_EQ(grid->dataset()->fieldByName(u"NAME_TOVAR").asString(), QStringLiteral("Товар 0000"))
        << "the export does not move the grid";
}

TEST_F(GridExport, TheMenuCommandAsksTheNameAndWritesCsv)
{
    const QString csv = t.dir.filePath(QStringLiteral("goods.csv"));
    // Supplies the file name without asking anyone. The setter returns the previous callback,
    // which is put back after the export because this one captures a local by reference.
    const GridSaveName before = setGridSaveName([&](QWidget *, GridFile kind) {
        EXPECT_EQ(kind, GridFile::Csv);
        return csv;
    });
    exportGridAs(grid, GridFile::Csv);
    setGridSaveName(before);
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    // Decoding drops the byte order mark, so the first line compares equal to the bare titles.
    const QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), goods + 1);
    EXPECT_EQ(lines[0], QStringLiteral("Наименование;Шифр;Цена закупочная;Остаток"));
    EXPECT_EQ(lines[2], QStringLiteral("Товар 0001;Т-1;124456,79;1,50")) << "the stock's two decimals, as shown";
    EXPECT_TRUE(dialogs.errors.isEmpty());

    // No writer, no export: the grid says so rather than writing nothing silently.
    setGridWriter({});
    QString error;
    EXPECT_FALSE(exportGrid(grid, t.dir.filePath(QStringLiteral("x.csv")), GridFile::Csv, &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(QFile::exists(t.dir.filePath(QStringLiteral("x.csv"))));
}

} // namespace
