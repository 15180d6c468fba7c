/*
 * Lays out the card of each product's movements and compares the printed texts row by row, then
 * the page breaks and the rules around the first row. A layout is preceded by rebuildSvod for the
 * period: that call fills the rows, and kartRepPages afterwards gets only the module and the
 * period as text. The fixture works over a small seeded stock with fixed expected rows, while the
 * page-break case makes its own database nine times with more products. The two rows of column
 * heads serve both as expected rows and in the check of what counts as a heading.
 */
#include "KartRepForm.h"
#include "Pages.h"

namespace varnok::testing {
namespace {

// dm is declared after t and so destroyed before it, while the database it was built on still
// exists. The movements are seeded before the module is made.
struct Card : ::testing::Test {
    TempDatabase t;
    std::unique_ptr<TDataModule4> dm;
    void SetUp() override
    {
        seedMovements(t);
        dm = std::make_unique<TDataModule4>(*t.db);
    }
};

const QStringList sides = L({"Дата", "Приход", "Расход"});
const QStringList columnsRow =
    L({"Кол-во", "Цена", "Сумма", "№ накл.", "Поставщик", "Кол-во", "Цена", "Сумма", "№ накл.", "Клиент"});

QString d(int day) { return shortDate(QDate(2024, 3, day)); }

TEST_F(Card, EveryLineOfEachProductThenItsStock)
{
    rebuildSvod(*dm, march1, march10);
    const auto doc = kartRepPages(*dm, periodText(march1, march10));
    renderForLooking(doc, "card");
    ASSERT_GE(doc.pageCount(), 1);
    EXPECT_GT(doc.pages[0].width, doc.pages[0].height) << "landscape";
    const auto got = lines(doc);
    // Blank cells (the other side's number and partner) print nothing; its figures print 0.00.
    const std::vector<QStringList> grechka = {
        L({"Наименование:", "Гречка", "Шифр:", "G-1", "Ед. измерения", "кг"}),
        sides,
        columnsRow,
        QStringList{d(1)} + L({"10.00", "5.00", "50.00", "П-1", "Агроторг", "0.00", "0.00", "0.00"}),
        QStringList{d(5)} + L({"1.00", "7.00", "7.00", "П-4", "Агроторг", "0.00", "0.00", "0.00"}),
        QStringList{d(5)} + L({"0.00", "0.00", "0.00", "3.00", "8.00", "24.00", "Р-1", "Ромашка"}),
        QStringList{d(7)} + L({"0.00", "0.00", "0.00", "2.00", "9.00", "18.00", "Р-2", "Ромашка"}),
        QStringList{d(10)} + L({"2.00", "6.00", "12.00", "П-2", "Агроторг", "0.00", "0.00", "0.00"}),
        L({"Остаток:", "40.00"}),
    };
    const std::vector<QStringList> head = {L({"Движение товаров за период"}), {periodText(march1, march10)},
                                           L({"Склад:", "Центральный"}), L({"Группа товаров:", "Крупы"})};
    // Four heading rows and nine of Гречка: the slices below reach begin() + 13, so a shorter
    // result has to stop here instead of running past the end.
    ASSERT_GE(got.size(), head.size() + grechka.size()) << show(got);
    EXPECT_EQ(std::vector<QStringList>(got.begin(), got.begin() + 4), head) << show(got);
    // One product's rows come in the order of their document dates, receipts first on a day.
    EXPECT_EQ(std::vector<QStringList>(got.begin() + 4, got.begin() + 4 + long(grechka.size())), grechka) << show(got);
    // The next product follows without a new warehouse or group heading; then the others.
    EXPECT_EQ(got[4 + grechka.size()], L({"Наименование:", "Рис", "Шифр:", "R-2", "Ед. измерения", "кг"}));
    const std::vector<QStringList> tail = {
        L({"Группа товаров:", "Сладости"}),
        L({"Наименование:", "Сахар", "Шифр:", "S-3", "Ед. измерения", "кг"}), sides, columnsRow,
        QStringList{d(1)} + L({"3.00", "20.00", "60.00", "П-1", "Агроторг", "0.00", "0.00", "0.00"}),
        QStringList{d(5)} + L({"0.00", "0.00", "0.00", "1.00", "25.00", "25.00", "Р-1", "Ромашка"}),
        L({"Остаток:", "7.50"}),
        L({"Склад:", "Южный"}), L({"Группа товаров:", "Напитки"}),
        L({"Наименование:", "Сок", "Шифр:", "J-4", "Ед. измерения", "л"}), sides, columnsRow,
        QStringList{d(1)} + L({"6.00", "2.00", "12.00", "П-1", "Агроторг", "0.00", "0.00", "0.00"}),
        // The first page ends here: the second goes on with the product's name and heads.
        L({"Наименование:", "Сок (продолжение)", "Шифр:", "J-4", "Ед. измерения", "л"}), sides, columnsRow,
        QStringList{d(5)} + L({"0.00", "0.00", "0.00", "5.00", "3.00", "15.00", "Р-1", "Ромашка"}),
        L({"Остаток:", "12.00"}),
    };
    ASSERT_GE(got.size(), tail.size());
    EXPECT_EQ(std::vector<QStringList>(got.end() - long(tail.size()), got.end()), tail) << show(got);
    ASSERT_EQ(doc.pageCount(), 2);
    QStringList second;
    // The second page is read item by item, in the order of its items, to show that it opens with
    // the product's name and that neither warehouse nor group is put again above it.
    for (const report::PageItem &it : doc.pages[1].items())
        if (it.kind == report::PageItem::Kind::Text)
            second << it.text;
    EXPECT_EQ(second.mid(0, 2), L({"Наименование:", "Сок (продолжение)"}));
    // No sums or totals anywhere.
    EXPECT_FALSE(flatTexts(doc).join(u' ').contains(QStringLiteral("Итого")));
}

TEST_F(Card, AnEmptyPeriodPrintsTheTitleAndOneBlankRow)
{
    const QDate from(2024, 4, 1), to(2024, 4, 30);
    rebuildSvod(*dm, from, to);
    const auto doc = kartRepPages(*dm, periodText(from, to));
    renderForLooking(doc, "card_empty");
    // The one blank row keeps its six figures, quantity, price and sum of both sides, while its
    // date, numbers and partners print nothing. No product heading or stock line comes with it.
    EXPECT_EQ(lines(doc), (std::vector<QStringList>{L({"Движение товаров за период"}), {periodText(from, to)},
                                                    L({"0.00", "0.00", "0.00", "0.00", "0.00", "0.00"})}))
        << show(lines(doc));
}

TEST_F(Card, RerunningReplacesTheRowsAndTheWindowPrintsTheOpenQuery)
{
    rebuildSvod(*dm, march1, march10);
    // The second rebuild covers one day only. Were the first run's rows kept, the card would have
    // more than the nine rows asserted below: four of headings, three above the line, the line and
    // its stock.
    rebuildSvod(*dm, QDate(2024, 3, 11), QDate(2024, 3, 11));
    TKartRepForm window;
    window.setPeriodText(periodText(QDate(2024, 3, 11), QDate(2024, 3, 11)));
    // The window is handed only the period's text; the module reaches it through this global. It
    // stays set until the layout is done and is cleared again, since the module dies with the
    // fixture.
    DataModule4 = dm.get();
    const auto doc = layoutJob(window.job());
    DataModule4 = nullptr;
    const auto got = lines(doc);
    ASSERT_EQ(got.size(), 9u) << show(got);
    EXPECT_EQ(got[1], QStringList{periodText(QDate(2024, 3, 11), QDate(2024, 3, 11))});
    EXPECT_EQ(got[7], QStringList{d(11)} + L({"100.00", "1.00", "100.00", "П-3", "Агроторг", "0.00", "0.00", "0.00"}));
    // The stock is again 40.00, as for 1 to 10 March, though this card's only line receives 100:
    // the figure does not come from adding up the printed lines.
    EXPECT_EQ(got[8], L({"Остаток:", "40.00"}));
}

// Products with from one to nine lines each, the first one's count varied so the page breaks
// fall at every band of the card in turn.
void seedManyProducts(TempDatabase &t, int firstLines)
{
    t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD) VALUES (1, 'Центральный'), (2, 'Южный')"));
    t.exec(QStringLiteral("INSERT INTO \"GROUP\" (ID_KATEG, NAME_KATEG, ID_SKLAD) VALUES (1, 'Крупы', 1), "
                          "(2, 'Канцелярские товары', 1), (3, 'Напитки', 2), (4, 'Посуда', 2)"));
    t.exec(QStringLiteral("INSERT INTO POSTAVS (ID_POSTAVSHIK, POSTAVSHIK) VALUES (1, 'Агроторг')"));
    QStringList tovar, docs, moves;
    int doc = 0;
    for (int i = 1; i <= 24; ++i) {
        // Six products to a group: 1 to 6 go to group 1 and 19 to 24 to group 4. The number is
        // padded to two digits so that names sort as the numbers do.
        tovar << QStringLiteral("(%1, 'Товар %2', 'Y', %3, 'T-%1', 'шт', %4)")
                     .arg(i)
                     .arg(i, 2, 10, QChar(u'0'))
                     .arg(1 + (i - 1) / 6)
                     .arg(i * 1250);
        // Counts run from 1 to 9: product 2 gets 1 + 14 % 9 = 6 lines and product 9 gets 1. The
        // page-break test uses this formula again for its expected total, so the two change
        // together.
        const int n = i == 1 ? firstLines : 1 + (i * 7) % 9;
        for (int l = 0; l < n; ++l) {
            ++doc;
            docs << QStringLiteral("(%1, '2024-03-%2', 1, 'Агроторг', 'П-%1')").arg(doc).arg(1 + l % 10, 2, 10, QChar(u'0'));
            moves << QStringLiteral("(%1, %2, 'x', %3, %4)").arg(doc).arg(i).arg(10 + (doc * 37) % 900).arg(1534.5 + doc);
        }
    }
    t.exec(QStringLiteral("INSERT INTO TOVAR (ID_TOVAR, NAME_TOVAR, \"SELECT\", ID_KATEG, SHIFR, ED_IZM, OSTATOK) VALUES ")
           + tovar.join(u','));
    t.exec(QStringLiteral("INSERT INTO DOC_PRIH (ID_PRIHOD_DOC, DATE_PRIHOD, ID_POSTAVSHIK, POSTAVSHIK, N_NAKLAD_PRIHOD) VALUES ")
           + docs.join(u','));
    t.exec(QStringLiteral("INSERT INTO TOV_PRIH (ID_PRIHOD_DOC, ID_TOVAR, NAME_TOVAR, KOLVO_TOVAR, PRICE_TOVAR) VALUES ")
           + moves.join(u','));
}

std::vector<QStringList> pageLines(const report::ReportDocument &doc, int page)
{
    report::ReportDocument one;
    one.fonts = doc.fonts;
    one.pages = {doc.pages[size_t(page)]};
    return lines(one);
}

// A heading line of the card: warehouse, group, product, and the two rows of column heads.
bool isHeading(const QStringList &line)
{
    // value(0) gives an empty string for an empty row, where an index would be out of range. A
    // continued product counts as a heading as well, for its first cell is the same.
    const QString first = line.value(0);
    return first == QStringLiteral("Склад:") || first == QStringLiteral("Группа товаров:")
        || first == QStringLiteral("Наименование:") || line == sides || line == columnsRow;
}

TEST(CardPages, NoHeadingEndsAPageAndNoStockLineOpensOne)
{
    int breaksAfterHeading = 0; // how often the layout had something to move
    for (int firstLines = 1; firstLines <= 9; ++firstLines) {
        TempDatabase t;
        seedManyProducts(t, firstLines);
        TDataModule4 dm(*t.db);
        rebuildSvod(dm, march1, march10);
        const auto doc = kartRepPages(dm, periodText(march1, march10));
        if (firstLines == 1)
            renderForLooking(doc, "card_pages");
        ASSERT_GE(doc.pageCount(), 3);
        int details = 0;
        for (int p = 0; p < doc.pageCount(); ++p) {
            const auto got = pageLines(doc, p);
            const std::string where = "first product with " + std::to_string(firstLines) + " lines, page "
                + std::to_string(p + 1) + show(got);
            ASSERT_FALSE(got.empty()) << where;
            EXPECT_FALSE(isHeading(got.back())) << where;
            EXPECT_NE(got.front().value(0), QStringLiteral("Остаток:")) << where;
            // A detail row is told by a first cell with dots, the date, and at least six cells.
            // The period's row may have dots too but is a single text.
            for (const QStringList &l : got)
                if (l.value(0).contains(u'.') && l.size() >= 6)
                    ++details;
            // Every product heading on a page is followed by its rows on the same page.
            for (size_t i = 0; i + 1 < got.size(); ++i)
                if (got[i] == columnsRow) {
                    EXPECT_FALSE(isHeading(got[i + 1])) << where;
                }
            // Counts the breaks where the next page opens with a heading; pages of three rows or
            // fewer are passed over. The check after the loop needs this count to be above nought,
            // or the test could pass on layouts where no heading came near a break.
            if (p + 1 < doc.pageCount() && got.size() > 3)
                breaksAfterHeading += isHeading(pageLines(doc, p + 1).front());
        }
        // Products 2 to 24 have 118 lines together, so the total goes from 119 to 127. A line lost
        // or printed twice at a break changes it.
        int expected = firstLines;
        for (int i = 2; i <= 24; ++i)
            expected += 1 + (i * 7) % 9;
        EXPECT_EQ(details, expected) << "every line printed once";
    }
    EXPECT_GT(breaksAfterHeading, 0) << "some page must open with a heading moved over";
}

// The two rows of column heads sit right on the first line: one rule between them, no gap.
TEST_F(Card, TheHeadingClosesOnTheFirstRow)
{
    rebuildSvod(*dm, march1, march10);
    const auto doc = kartRepPages(*dm, periodText(march1, march10));
    const auto items = doc.pages[0].items();
    Coord headingBottom = 0, firstRowTop = -1;
    const auto date = std::find_if(items.begin(), items.end(),
                                   [](const PageItem &it) { return it.kind == PageItem::Kind::Text && it.text == u"Дата"; });
    ASSERT_NE(date, items.end());
    const auto sugar = std::find_if(items.begin(), items.end(), [](const PageItem &it) {
        return it.kind == PageItem::Kind::Text && it.text == shortDate(QDate(2024, 3, 1));
    });
    ASSERT_NE(sugar, items.end());
    // y grows downwards. The heading's bottom is the lowest edge of the rectangles that cover the
    // top of the date caption and start at or left of it; the first row's top is the highest edge
    // of those covering the top of its date. -1 stands for none found yet.
    for (const PageItem &it : items)
        if (it.kind == PageItem::Kind::Rect) {
            if (it.y <= date->y && it.y + it.h > date->y && it.x <= date->x)
                headingBottom = qMax(headingBottom, it.y + it.h);
            if (it.y <= sugar->y && it.y + it.h > sugar->y && (firstRowTop < 0 || it.y < firstRowTop))
                firstRowTop = it.y;
        }
    ASSERT_GT(headingBottom, 0);
    EXPECT_EQ(firstRowTop, headingBottom);
}

} // namespace
} // namespace varnok::testing
