/*
 * Checks the purchase, sale and combined price lists built from ticked goods in a temporary
 * database. The fixture seeds the tables and opens a data module on them; run() reopens the price
 * query and lays out one kind of list as a document. The tests then examine that document as a
 * sequence of texts, as boxes and fonts, or as an exported PDF. A shared table of cases supplies
 * the expected title, prices and column widths for each kind.
 */
#include "AllListForm.h"
#include "PrintMod.h"
#include "PriceLists.h"
#include "ProdPriceListForm.h"
#include "ReportFixture.h"
#include "ReportRender.h"
#include "ZakPriceListForm.h"

#include <QFileInfo>

namespace varnok::testing {
namespace {

// Two ticked warehouses of the same name, one more ticked and one not; groups of the same
// name in the first two; a group with only an unticked product; a product without prices.
struct PriceLists : ::testing::Test {
    // Declared before dm and so destroyed after it, because dm works on the database held here.
    TempDatabase t;
    std::unique_ptr<TDataModule3> dm;

    void SetUp() override
    {
        // Warehouse А has id 2, between the two named Б, so printing in id order would split Б
        // into two blocks.
        t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD, \"SELECT\") VALUES (1, 'Склад Б', 'Y'), "
                              "(2, 'Склад А', 'Y'), (3, 'Склад Б', 'Y'), (4, 'Закрытый', 'N')"));
        // Group 5 is called Крупы too but belongs to the unticked warehouse, so its ticked product
        // Овёс must stay out of the list.
        t.exec(QStringLiteral("INSERT INTO \"GROUP\" (ID_KATEG, NAME_KATEG, ID_SKLAD) VALUES (1, 'Крупы', 1), "
                              "(2, 'Крупы', 3), (3, 'Мука', 2), (4, 'Пустая', 2), (5, 'Крупы', 4)"));
        t.exec(QStringLiteral(
            "INSERT INTO TOVAR (ID_TOVAR, NAME_TOVAR, \"SELECT\", ID_KATEG, SHIFR, PRICE_PRIH, PRICE_RASH) VALUES "
            "(1, 'Рис', 'Y', 1, 'R-1', 10, 12.5), (2, 'Гречка', 'Y', 2, 'G-2', 20, 25), "
            "(3, 'Пшеничная', 'Y', 3, 'P-3', NULL, NULL), (4, 'Ржаная', 'N', 3, 'Z-4', 1, 1), "
            "(5, 'Овёс', 'Y', 5, 'O-5', 1, 1), (6, 'Нет', 'N', 4, 'N-6', 1, 1)"));
        dm = std::make_unique<TDataModule3>(*t.db);
    }
    // As the selection window prepares a price list: PriceListQry reopened, no parameters.
    report::ReportDocument run(PriceList kind, const QString &period = periodText())
    {
        // Closing first makes the query read the tables again, so an UPDATE made by a test shows
        // in the next list.
        dm->PriceListQry->close();
        dm->PriceListQry->open();
        return priceListPages(kind, *dm, period);
    }
    static QString periodText()
    {
        return QStringLiteral("c ") + shortDate(QDate(2024, 3, 1)) + QStringLiteral(" по ") + shortDate(QDate(2024, 3, 31));
    }
};

// Given to outline() to keep the column heads out of the compared texts, since they come again
// with each group block.
const QStringList heads = {QStringLiteral("Шифр"), QStringLiteral("Наименование товара"), QStringLiteral("Цена"),
                           QStringLiteral("Цена закуп."), QStringLiteral("Цена продаж.")};

// One kind of list and what it must print. For Both, a prices entry holds two figures joined by
// the separator at which the expected text is later split.
struct Case {
    PriceList kind;
    const char *title;
    const char *prices[3]; // of Пшеничная, Гречка, Рис
    std::vector<double> shares; // of the columns, after the 10 % indent
};

// The order matters: tests take cases[0] as the purchase list and cases[2] as the combined one,
// and the window test pairs the entries with its forms by index.
const Case cases[] = {
    {PriceList::Purchase, "Прайс  - лист по закупочным ценам за период", {"0.00", "20.00", "10.00"}, {0.37, 0.35, 0.11}},
    {PriceList::Sale, "Прайс  - лист по продажным ценам за период", {"0.00", "25.00", "12.50"}, {0.37, 0.35, 0.11}},
    {PriceList::Both, "Прайс  - лист по закупочным и продажным ценам за период",
     {"0.00 | 0.00", "20.00 | 25.00", "10.00 | 12.50"}, {0.34, 0.28, 0.14, 0.14}},
};

TEST_F(PriceLists, TickedGoodsOfTickedWarehousesGroupedByNames)
{
    for (const auto &c : cases) {
        // For the purchase list %1 to %3 become 0.00 (from a NULL price), 20.00 and 10.00. Гречка
        // comes from warehouse 3 and Рис from warehouse 1, yet both stand under a single Склад Б
        // and a single Крупы.
        const QString body =
            QStringLiteral("Склад | Склад А | Группа товаров | Мука | P-3 | Пшеничная | %1 | Склад | Склад Б | "
                           "Группа товаров | Крупы | G-2 | Гречка | %2 | R-1 | Рис | %3")
                .arg(QLatin1String(c.prices[0]), QLatin1String(c.prices[1]), QLatin1String(c.prices[2]));
        const QStringList expected =
            QStringList{QString::fromUtf8(c.title), periodText()} + localNumbers(body).split(QStringLiteral(" | "));
        EXPECT_EQ(outline(run(c.kind), heads).join(u'|'), expected.join(u'|')) << c.title;
    }
}

TEST_F(PriceLists, ColumnsAreBoxedAndPricesMasked)
{
    for (const auto &c : cases) {
        const auto doc = run(c.kind);
        const auto row = find(doc, QStringLiteral("Рис"));
        ASSERT_TRUE(row);
        // All in millimetres, with 190 as the printed width and 19 as its tenth. For the purchase
        // list the columns start at 29, 99.3 and 165.8, and the last one ends at 186.7.
        double x = 10 + 19; // margin and indent
        for (size_t i = 0; i < c.shares.size(); ++i) {
            const Coord cx = mm(x), cw = mm(190 * c.shares[i]);
            EXPECT_TRUE(hasBox(doc, cx, row->y - mm(0.2), cw)) << c.title << " column " << i;
            x += 190 * c.shares[i];
        }
        // Heads bold and centred over their columns, twice (one per group block).
        const auto head = findAll(doc, QStringLiteral("Шифр"));
        ASSERT_EQ(head.size(), 2u);
        EXPECT_TRUE(doc.fonts[head[0].font].bold);
        EXPECT_EQ(head[0].align, report::HAlign::Center);
        EXPECT_EQ(head[0].x, mm(29));
    }
    const auto doc = run(PriceList::Purchase);
    const auto price = find(doc, localNumbers(QStringLiteral("10.00")));
    ASSERT_TRUE(price);
    // The two trailing blanks are part of the printed text; with right alignment they stand
    // between the last digit and the edge.
    EXPECT_EQ(price->text, localNumbers(QStringLiteral("10.00  ")));
    EXPECT_EQ(price->align, report::HAlign::Right);
    const auto title = find(doc, QString::fromUtf8(cases[0].title));
    const auto period = find(doc, periodText());
    ASSERT_TRUE(title && period);
    // Font sizes are in tenths of a point, so the title is 11 pt and the period 10 pt.
    EXPECT_EQ(doc.fonts[title->font].tenthsPt, 110);
    EXPECT_EQ(doc.fonts[period->font].tenthsPt, 100);
    EXPECT_EQ(period->align, report::HAlign::Center);
    EXPECT_GT(period->y, title->y);
    EXPECT_TRUE(doc.fonts[find(doc, QStringLiteral("Склад"))->font].bold);
    EXPECT_EQ(find(doc, QStringLiteral("Склад"))->x, mm(10));
    EXPECT_GT(find(doc, QStringLiteral("Группа товаров"))->x, mm(10)) << "indented";
}

TEST_F(PriceLists, NoTickedWarehousePrintsAnEmptyList)
{
    // run() reopens the query after this change and finds no rows. The list still prints one zero
    // for each price column: one for Purchase, two for Both.
    t.exec(QStringLiteral("UPDATE SKLAD SET \"SELECT\" = 'N'"));
    const QString zero = localNumbers(QStringLiteral("0.00"));
    EXPECT_EQ(outline(run(PriceList::Purchase)),
              (QStringList{QString::fromUtf8(cases[0].title), periodText(), zero}));
    EXPECT_EQ(outline(run(PriceList::Both)), (QStringList{QString::fromUtf8(cases[2].title), periodText(), zero, zero}));
}

TEST_F(PriceLists, ThePeriodChangesOnlyItsCaption)
{
    const QString other = QStringLiteral("c ") + shortDate(QDate(2020, 1, 1)) + QStringLiteral(" по ") + shortDate(QDate(2020, 1, 2));
    // Entry 1 of the outline is the period caption, right after the title. It is checked alone and
    // then removed from both lists, so that the rest must match exactly.
    auto a = outline(run(PriceList::Sale)), b = outline(run(PriceList::Sale, other));
    EXPECT_EQ(b[1], other);
    a.removeAt(1);
    b.removeAt(1);
    EXPECT_EQ(a, b);
}

TEST_F(PriceLists, WindowsPrintTheirOwnList)
{
    // The forms reach their data through this global, so it has to point at the fixture's module
    // until the last job is laid out.
    DataModule3 = dm.get();
    TZakPriceListForm zak;
    TProdPriceListForm prod;
    TAllListForm all;
    const std::pair<PriceListForm *, const report::Report *> forms[] = {
        {&zak, &zak.ZakPriceRep}, {&prod, &prod.ProdPriceRep}, {&all, &all.AllPriceRep}};
    const QStringList names = {QStringLiteral("ZakPriceRep"), QStringLiteral("ProdPriceRep"), QStringLiteral("AllPriceRep")};
    for (int i = 0; i < 3; ++i) {
        const auto expectedDoc = run(cases[i].kind);
        forms[i].first->setPeriodText(periodText());
        EXPECT_EQ(forms[i].second->name, names[i]);
        EXPECT_EQ(layoutJob(forms[i].first->job()).pages, expectedDoc.pages) << names[i];
    }
    // Cleared before the fixture destroys dm. The loop uses only EXPECT checks, which do not
    // return early, so a mismatch still leads here.
    DataModule3 = nullptr;
}

TEST_F(PriceLists, RendersToPdf)
{
    QTemporaryDir dir;
    // With VARNOK_PDF_DIR set the files go there and stay; otherwise they go to the temporary
    // directory and vanish with it.
    const QString out = qEnvironmentVariable("VARNOK_PDF_DIR", dir.path());
    for (PriceList k : {PriceList::Purchase, PriceList::Both}) {
        const QString file = out + QStringLiteral("/price%1.pdf").arg(int(k));
        ASSERT_TRUE(report::exportPdf(run(k), file));
        EXPECT_GT(QFileInfo(file).size(), 1000);
    }
}

} // namespace
} // namespace varnok::testing
