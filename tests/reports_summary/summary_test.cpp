/*
 * Checks the summary sheet of goods as laid-out pages: its rows and totals, the place and
 * alignment of its cells, an empty period, and the window that prints it. The fixture seeds the
 * same movements for each test. A test then calls rebuildSvod for its period, which has to happen
 * before pages are built, since the layout reads the query that this leaves open.
 */
#include "Pages.h"
#include "SumRep.h"

namespace varnok::testing {
namespace {

// The movements are seeded before the data module is created on the same connection, and the
// database, declared first, outlives the module.
struct Summary : ::testing::Test {
    TempDatabase t;
    std::unique_ptr<TDataModule4> dm;
    void SetUp() override
    {
        seedMovements(t);
        dm = std::make_unique<TDataModule4>(*t.db);
    }
};

// The two pairs of quantity and sum belong to the receipts and issues named in the band printed
// just above this line.
const QStringList heading = L({"Наименование", "Шифр", "Ед. изм.", "Остаток", "Кол-во", "Сумма", "Кол-во", "Сумма"});

TEST_F(Summary, ProductLinesWithGroupAndWarehouseTotalsThatRestart)
{
    rebuildSvod(*dm, march1, march10);
    const auto doc = sumRepPages(*dm, periodText(march1, march10));
    renderForLooking(doc, "summary");
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_FALSE(doc.pages[0].width > doc.pages[0].height) << "portrait";
    // Group totals add up the sums: 69 + 40 = 109 received and 42 + 0 = 42 issued. The warehouse
    // total is 109 + 60 = 169 and 42 + 25 = 67. The second warehouse starts again from zero, so it
    // ends at 12 and 15, not at 181 and 82.
    const std::vector<QStringList> expected = {
        L({"Сводная ведомость"}),
        {periodText(march1, march10)},
        L({"Склад:", "Центральный"}),
        L({"Группа товаров:", "Крупы"}),
        L({"Приход", "Расход"}),
        heading,
        // Receipts on both ends of the period count; the one after it and unmarked goods do not.
        L({"Гречка", "G-1", "кг", "40.00", "13.00", "69.00", "5.00", "42.00"}),
        L({"Рис", "R-2", "кг", "15.00", "4.00", "40.00", "0.00", "0.00"}),
        L({"Итого по группе", "109.00", "42.00"}),
        L({"Группа товаров:", "Сладости"}),
        L({"Приход", "Расход"}),
        heading,
        L({"Сахар", "S-3", "кг", "7.50", "3.00", "60.00", "1.00", "25.00"}),
        L({"Итого по группе", "60.00", "25.00"}),
        L({"Итого по складу", "169.00", "67.00"}),
        L({"Склад:", "Южный"}),
        L({"Группа товаров:", "Напитки"}),
        L({"Приход", "Расход"}),
        heading,
        L({"Сок", "J-4", "л", "12.00", "6.00", "12.00", "5.00", "15.00"}),
        L({"Итого по группе", "12.00", "15.00"}),
        L({"Итого по складу", "12.00", "15.00"}),
    };
    EXPECT_EQ(lines(doc), expected) << show(lines(doc));
}

TEST_F(Summary, CellsAreFramedAndFiguresRightAlignedWithTheirMask)
{
    rebuildSvod(*dm, march1, march10);
    const auto doc = sumRepPages(*dm, QString());
    const auto items = textItems(doc);
    // The row is looked up by the product's name, so the test does not depend on how many lines
    // stand above it.
    const auto ris = std::find_if(items.begin(), items.end(), [](const PageItem &i) { return flat(i) == QStringLiteral("Рис"); });
    ASSERT_NE(ris, items.end());
    std::vector<PageItem> row;
    // Texts whose height differs by less than half a millimetre are taken as one printed row.
    for (const PageItem &it : items)
        if (std::abs(it.y - ris->y) < mm(0.5))
            row.push_back(it);
    // Sorted from left to right, so that an index below means a column whatever the order in which
    // the page stores its items.
    std::sort(row.begin(), row.end(), [](const PageItem &a, const PageItem &b) { return a.x < b.x; });
    ASSERT_EQ(row.size(), 8u);
    // 5 mm margin, then 20 % of the 200 mm line for the name.
    EXPECT_LT(std::abs(row[0].x - mm(5)), mm(1));
    // The second cell starts where the first ends, at 5 + 40 = 45 mm.
    EXPECT_LT(std::abs(row[1].x - mm(5 + 40)), mm(1));
    // Column 6 is the issued quantity, zero for this product. The two trailing blanks are part of
    // the printed text and hold the right-aligned figure off the frame.
    EXPECT_EQ(row[6].text, num("0.00") + QStringLiteral("  "));
    EXPECT_EQ(row[6].align, report::HAlign::Right);
    EXPECT_EQ(row[0].align, report::HAlign::Left);
    // The eight cells are boxed: frame lines drawn on that line.
    int lineCount = 0;
    // Counts the items other than text from 1 mm above the row to 6 mm below its top. The test
    // asks for a minimum, because frames of neighbouring rows can fall into that band too.
    for (const PageItem &it : doc.pages[0].items())
        if (it.kind != PageItem::Kind::Text && it.y >= ris->y - mm(1) && it.y <= ris->y + mm(6))
            ++lineCount;
    EXPECT_GE(lineCount, 8);
}

TEST_F(Summary, AnEmptyPeriodShowsOnlyTheTitleAndPeriod)
{
    // The period runs from 15 to 19 March, where the seeded goods have no movements. They must
    // then give no rows at all, not rows of zeros.
    rebuildSvod(*dm, march10.addDays(5), march10.addDays(9));
    ASSERT_TRUE(dm->SvodQry->isEmpty());
    const auto doc = sumRepPages(*dm, periodText(march10.addDays(5), march10.addDays(9)));
    renderForLooking(doc, "summary_empty");
    EXPECT_EQ(lines(doc), (std::vector<QStringList>{L({"Сводная ведомость"}),
                                                    {periodText(march10.addDays(5), march10.addDays(9))}}));
}

TEST_F(Summary, TheWindowLaysOutTheOpenQueryWithItsPeriodCaption)
{
    rebuildSvod(*dm, march1, march10);
    TSumRep window;
    window.setPeriodText(QStringLiteral("c 01.03.2024 по 10.03.2024"));
    EXPECT_EQ(window.periodText(), QStringLiteral("c 01.03.2024 по 10.03.2024"));
    // The window reads its rows through this global, so it is set just for the layout and cleared
    // before the module goes.
    DataModule4 = dm.get();
    const auto fromWindow = layoutJob(window.job());
    DataModule4 = nullptr;
    EXPECT_EQ(flatTexts(fromWindow), flatTexts(sumRepPages(*dm, QStringLiteral("c 01.03.2024 по 10.03.2024"))));
    EXPECT_EQ(lines(fromWindow)[1], QStringList{QStringLiteral("c 01.03.2024 по 10.03.2024")});
    // Without the data module the window prints its empty report.
    EXPECT_EQ(lines(layoutJob(window.job())).size(), 2u);
}

} // namespace
} // namespace varnok::testing
