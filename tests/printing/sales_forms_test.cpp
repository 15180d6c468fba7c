/*
 * Checks the printed invoice, waybill and cash order by laying out their pages from a small
 * database and looking up texts by wording and position. Most tests point the data module's
 * ReportQry at one document, build the pages from it and compare cells with figures worked out
 * from the stored rows. ReportQry has to be reopened after a change of document or data, because
 * the page functions print what it holds. The last test instead goes through the windows, which
 * reach the data module by a global pointer that must be set before and cleared afterwards.
 */
#include "CheckFaktForm.h"
#include "Dat_mod1.h"
#include "FormsFixture.h"
#include "NakladForm.h"
#include "OrderForm.h"

#include <tuple>

namespace varnok::testing {
namespace {

// Documents: 1 with three lines (one of quantity 0, one with a long name) entered out of name
// order; 2 without lines; 3 and 4 whose totals test the receipt's figures.
struct SalesForms : ::testing::Test {
    TempDatabase t;
    // Declared after t because it is built on that database: members are destroyed in reverse
    // order, so the data module goes before the database it uses.
    std::unique_ptr<TDataModule2> dm;
    // Serves both as the stored name and as the text searched for, so the two can't drift apart.
    // It must stay long enough to wrap in the invoice as well as in the waybill.
    const QString longName = QStringLiteral("Очень длинное наименование товара, которое не помещается в одну строку "
                                            "своей ячейки накладной и счета");

    void SetUp() override
    {
        t.exec(QStringLiteral("INSERT INTO CLIENT (ID_CLIENT, CLIENT, ADRESS, INN) VALUES "
                              "(1, 'ООО «Покупатель»', 'г. Тверь, ул. Лесная, 1', '6901000001')"));
        // The firm marked "+" is entered second, so taking the first row would put "ИП Другой" on
        // the forms.
        t.exec(QStringLiteral("INSERT INTO FIRMA (FIRMA, ADRESS, INN, SEL) VALUES "
                              "('ИП Другой', 'нигде', '1', ''), ('ЗАО «Продавец»', 'г. Тверь, пр. Мира, 7', '6950000002', '+')"));
        // The header totals of document 1 match its sugar line alone, not the sum of the three
        // lines (246 + 25 would be 271). A form that added up the lines instead of printing the
        // header would therefore show other figures. The NULL taxes are there to be printed as
        // 0.00.
        t.exec(QStringLiteral(
            "INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, N_FAKTURA, N_NAKLAD, N_ORDER, CLIENT, ID_CLIENT, DOC_SUMMA, "
            "DOC_NDS, DOC_ALL_SUMMA, DOC_NALOG, SUMMA_STRING) VALUES "
            "(1, '2003-02-18', 'Ф-17', 'Н-18', 'О-19', 'ООО «Покупатель»', 1, 246, 39.047619, 195.238095, NULL, "
            "'двести сорок шесть рублей'), "
            "(2, '2003-02-19', 'Ф-20', 'Н-21', 'О-22', 'ООО «Покупатель»', 1, 0, 0, 0, 0, ''), "
            "(3, '2003-02-20', '1', '2', '3', 'ООО «Покупатель»', 1, 1234.5, NULL, 0, NULL, ''), "
            "(4, '2003-02-21', '1', '2', '', 'ООО «Покупатель»', 1, 12.34, 0, 0, 0, '')"));
        // Quantity 2, price 123, VAT 20 %, sales tax 5 %, as the sales rules store it.
        t.exec(QStringLiteral(
            "INSERT INTO TOV_SALE (ID_SALE, NAME_TOVAR, KOLVO_TOVAR, PRICE, SUMMA, NDS, SUMMA_NDS, ALL_SUMMA, NALOG, "
            "SUMMA_NALOG, COUNTRY, N_DECLAR) VALUES "
            "(1, 'Сахар', 2, 123, 246, 20, 39.047619, 195.238095, 5, 11.714286, 'Россия', '10216100/140103/0000417'), "
            "(1, 'Ведро', 0, 50, NULL, 20, NULL, 80, NULL, NULL, '', ''), "
            "(1, '%1', 2.5, 10, 25, 20, 4, 20, NULL, NULL, '', ''), "
            "(3, 'Мука', 1, 1234.5, 1234.5, NULL, NULL, NULL, NULL, NULL, '', ''), "
            "(4, 'Соль', 1, 12.34, 12.34, NULL, NULL, NULL, NULL, NULL, '', '')")
                   .arg(longName));
        dm = std::make_unique<TDataModule2>(*t.db);
    }

    // ReportQry on a document, as the main window's print buttons reopen it.
    void openDocument(int id)
    {
        // The new key takes effect only when the query is opened again, hence close, set, open in
        // that order.
        dm->ReportQry->close();
        dm->ReportQry->setParam(QStringLiteral("ID_SALE"), id);
        dm->ReportQry->open();
    }
};

// Left edge on the page of an invoice column (5 mm margin, then the column widths).
Coord invoiceCol(int i)
{
    // Widths in millimetres; i may run from 0 to 13, where 13 gives the right border of the last
    // column. For example invoiceCol(3) is 5 + 59 + 8 + 9 = 81 mm and invoiceCol(4) is 99 mm.
    static const double w[13] = {59, 8, 9, 18, 10, 22, 10, 11, 17, 21, 11, 43, 32};
    double x = 5;
    for (int c = 0; c < i; ++c)
        x += w[c];
    return mm(x);
}

TEST_F(SalesForms, InvoicePrintsHeadingPartiesAndTheFirmMarkedPlus)
{
    openDocument(1);
    const auto doc = checkFaktPages(*dm);
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(doc.pages[0].width, mm(297)) << "landscape";
    const QStringList texts = flatTexts(doc);
    // The list is searched for the whole text, so the doubled blanks belong to the expected
    // heading and must be kept.
    EXPECT_TRUE(texts.contains(QStringLiteral("Счет  - фактура №  Ф-17  от  ") + shortDate(2003, 2, 18))) << texts;
    EXPECT_TRUE(texts.contains(QStringLiteral("ЗАО «Продавец»")));
    EXPECT_TRUE(texts.contains(QStringLiteral("г. Тверь, пр. Мира, 7")));
    EXPECT_FALSE(texts.contains(QStringLiteral("ИП Другой")));
    EXPECT_EQ(texts.count(QStringLiteral("ООО «Покупатель»")), 2) << "buyer and consignee";
    EXPECT_TRUE(texts.contains(QStringLiteral("Всего к оплате:  двести сорок шесть рублей")));

    // The seller's block at the left, the buyer's from 142 mm.
    EXPECT_EQ(find(doc, QStringLiteral("Поставщик:"))->x, mm(5));
    EXPECT_EQ(find(doc, QStringLiteral("Покупатель:"))->x, mm(5 + 142));
}

TEST_F(SalesForms, InvoiceLineFiguresSitInTheirColumns)
{
    openDocument(1);
    const auto doc = checkFaktPages(*dm);
    const auto name = find(doc, QStringLiteral("Сахар"));
    ASSERT_TRUE(name);
    const Coord y = name->y;
    // Pairs of column index and expected text. The unit price is net of tax: 195.238095 / 2 =
    // 97.62, not the stored PRICE of 123. Column 9 is net plus VAT, 195.238095 + 39.047619 =
    // 234.29, and the sales tax of 11.71 in column 10 brings the line to its 246.
    const std::pair<int, const char *> expected[] = {{2, "2"},      {3, "97.62"},  {5, "195.24"},
                                                      {7, "20 %"},  {8, "39.05"},  {9, "234.29"},
                                                      {10, "11.71"}, {12, "Россия"}};
    for (auto [col, text] : expected) {
        // A cell is looked up between the left edges of its own and the next column, at the height
        // of the name, so a figure that slipped into a neighbouring column is not accepted.
        const auto cell = cellAt(doc, y, invoiceCol(col), invoiceCol(col + 1));
        ASSERT_TRUE(cell) << "column " << col;
        EXPECT_EQ(flat(*cell), num(text)) << "column " << col;
    }
    // The masks keep the figures off the right border with three blanks; in the narrow
    // sales-tax cell the blanks are what gets cut, never the figure.
    EXPECT_EQ(cellAt(doc, y, invoiceCol(3), invoiceCol(4))->text, num("97.62") + QStringLiteral("   "));
    EXPECT_EQ(cellAt(doc, y, invoiceCol(3), invoiceCol(4))->align, report::HAlign::Right);
    EXPECT_TRUE(cellAt(doc, y, invoiceCol(10), invoiceCol(11))->text.startsWith(num("11.71") + u' '));

    // The totals come from the header; "Всего к оплате" prints the document's total.
    const auto total = find(doc, QStringLiteral("Всего к оплате"));
    ASSERT_TRUE(total);
    const auto cell = cellAt(doc, total->y, invoiceCol(9), invoiceCol(10));
    ASSERT_TRUE(cell);
    // The document's total includes sales tax, whereas "Итого" below shows 234.29. As the tax
    // total is empty and prints as 0.00, 246.00 can't come from adding the printed figures.
    EXPECT_EQ(flat(*cell), num("246.00"));
    // An empty sales-tax total prints as 0.00 under its mask.
    const auto tax = find(doc, QStringLiteral("Налог с продаж"));
    EXPECT_EQ(flat(*cellAt(doc, tax->y, invoiceCol(9), invoiceCol(10))), num("0.00"));
    const auto itogo = find(doc, QStringLiteral("Итого"));
    // Net and VAT totals of the header: 195.238095 + 39.047619 = 234.285714, printed as 234.29.
    EXPECT_EQ(flat(*cellAt(doc, itogo->y, invoiceCol(9), invoiceCol(10))), num("234.29"));
}

TEST_F(SalesForms, InvoiceTellsALineWithoutVatFromOneAtZeroPercent)
{
    // Document 4 is given an explicit zero rate while document 3 keeps NULL, which is the
    // difference under test. The update comes before openDocument() so that the query reads the
    // new values.
    t.exec(QStringLiteral("UPDATE TOV_SALE SET NDS = 0, SUMMA_NDS = 0, ALL_SUMMA = 12.34 WHERE NAME_TOVAR = 'Соль'"));
    for (auto [id, name, rate] : {std::tuple{3, "Мука", "без НДС"}, std::tuple{4, "Соль", "0 %"}}) {
        openDocument(id);
        const auto doc = checkFaktPages(*dm);
        const auto line = find(doc, QString::fromUtf8(name));
        ASSERT_TRUE(line) << name;
        // «без НДС» is set smaller to fit the narrow cell, its baseline kept with the row's.
        const auto cell = find(doc, QString::fromUtf8(rate));
        ASSERT_TRUE(cell) << name;
        EXPECT_GE(cell->x, invoiceCol(7)) << name;
        EXPECT_LE(cell->x + cell->w, invoiceCol(8)) << name;
        // The rate is found by its text and not by cellAt() at the line's height, because smaller
        // type on the same baseline starts at a slightly different y. Less than 2 mm apart still
        // counts as the same row.
        EXPECT_LT(std::abs(cell->y - line->y), mm(2)) << name;
    }
}

TEST_F(SalesForms, InvoiceLinesFollowNameOrderAndAZeroQuantityHasNoUnitPrice)
{
    openDocument(1);
    const auto doc = checkFaktPages(*dm);
    // The lines were entered as Сахар, Ведро, Очень длинное..., so the expected order Ведро,
    // Очень, Сахар can't come from the order of entry.
    const auto bucket = find(doc, QStringLiteral("Ведро")), sugar = find(doc, QStringLiteral("Сахар"));
    const auto longOne = find(doc, longName);
    ASSERT_TRUE(bucket && sugar && longOne);
    EXPECT_LT(bucket->y, longOne->y);
    EXPECT_LT(longOne->y, sugar->y);

    // The unit price is the net amount divided by the quantity, here 80 / 0, so the cell must stay
    // empty. The net amount itself is still printed, as the next check shows.
    EXPECT_FALSE(cellAt(doc, bucket->y, invoiceCol(3), invoiceCol(4))) << "unit price of quantity 0";
    EXPECT_EQ(flat(*cellAt(doc, bucket->y, invoiceCol(5), invoiceCol(6))), num("80.00"));
    // Goes over all texts of the invoice, so that a division by zero printed in some other cell is
    // found too.
    for (const QString &s : flatTexts(doc)) {
        EXPECT_FALSE(s.contains(QStringLiteral("inf"), Qt::CaseInsensitive)) << s;
        EXPECT_FALSE(s.contains(QStringLiteral("nan"), Qt::CaseInsensitive)) << s;
    }
}

TEST_F(SalesForms, LongNamesWrapInsideTheirCellAndTheRowGrows)
{
    openDocument(1);
    // Invoice and waybill have different columns, so the checks below rely only on the position
    // and size of the items and not on fixed edges.
    for (const auto &doc : {checkFaktPages(*dm), nakladPages(*dm)}) {
        const auto it = find(doc, longName);
        ASSERT_TRUE(it);
        EXPECT_GE(it->lines().size(), 2);
        // The name's box stays left of the next column's cell on the same row.
        for (const PageItem &p : textItems(doc)) {
            if (p.y == it->y && p.x > it->x) {
                EXPECT_GE(p.x, it->x + it->w) << flat(p);
            }
        }
        // Every framed cell of that row is as tall as the wrapped name.
        int cells = 0;
        // Picks the rectangles that enclose the name's box from top to bottom, wherever they stand
        // horizontally; these are the cells of its row.
        for (const PageItem &p : doc.pages[0].items())
            if (p.kind == PageItem::Kind::Rect && p.y <= it->y && p.y + p.h >= it->y + it->h) {
                ++cells;
                EXPECT_GE(p.h, Coord(it->lines().size()) * it->lineHeight);
            }
        // Keeps the loop above from passing without having matched a frame. Five is the number of
        // columns in the waybill.
        EXPECT_GE(cells, 5);
    }
}

TEST_F(SalesForms, AnEmptyReportQryPrintsNoBands)
{
    openDocument(2); // no lines
    EXPECT_EQ(checkFaktPages(*dm).pageCount(), 0);
    EXPECT_EQ(nakladPages(*dm).pageCount(), 0);
    EXPECT_EQ(orderPages(*dm).pageCount(), 0);

    // Document 1 does have lines, but without a chosen firm the invoice is still expected to have
    // no pages. The query is reopened after the update so that it sees the change.
    t.exec(QStringLiteral("UPDATE FIRMA SET SEL = ''"));
    openDocument(1); // no firm marked "+"
    EXPECT_EQ(checkFaktPages(*dm).pageCount(), 0);
    dm->ReportQry->close(); // a closed dataset counts as empty
    EXPECT_EQ(orderPages(*dm).pageCount(), 0);
}

TEST_F(SalesForms, WaybillPrintsTheTableAndTotals)
{
    openDocument(1);
    const auto doc = nakladPages(*dm);
    ASSERT_EQ(doc.pageCount(), 1);
    EXPECT_EQ(doc.pages[0].width, mm(210));
    const QStringList texts = flatTexts(doc);
    for (const QString &s : {QStringLiteral("НАКЛАДНАЯ №"), QStringLiteral("Н-18"), QStringLiteral("ООО «Покупатель»"),
                             QStringLiteral("ЗАО «Продавец»"), shortDate(2003, 2, 18), QStringLiteral("двести сорок шесть рублей")})
        EXPECT_TRUE(texts.contains(s)) << s;
    // The number follows its label directly.
    const auto head = find(doc, QStringLiteral("НАКЛАДНАЯ №")), number = find(doc, QStringLiteral("Н-18"));
    EXPECT_EQ(head->x, mm(50));
    EXPECT_GT(number->x, head->x);
    // The number has to begin within 2 mm of the label's right edge; a larger gap would mean it
    // was set in a place of its own.
    EXPECT_LT(number->x, head->x + head->w + mm(2));

    // Columns from the margin: №№ 15, name 67, quantity 21, price 16, sum 21 mm.
    const auto line = find(doc, longName);
    ASSERT_TRUE(line);
    // The offsets are running sums of the widths above: 15 + 67 = 82, then 103, 119 and 140, each
    // added to the 10 mm margin. The quantity 2.5 is rounded half up to 3; rounding half to even
    // would give 2.
    EXPECT_EQ(flat(*cellAt(doc, line->y, mm(10 + 82), mm(10 + 103))), QStringLiteral("3")) << "2.5 as a whole number";
    EXPECT_EQ(flat(*cellAt(doc, line->y, mm(10 + 103), mm(10 + 119))), num("10.00"));
    EXPECT_EQ(flat(*cellAt(doc, line->y, mm(10 + 119), mm(10 + 140))), num("25.00"));
    for (const char *name : {"Сахар", "Ведро"})
        EXPECT_FALSE(cellAt(doc, find(doc, QString::fromUtf8(name))->y, mm(10), mm(25))) << "№№ п/п stays empty";

    // Totals: masked header fields, an empty sales tax as 0.00, labels bold.
    const auto itogo = find(doc, QStringLiteral("Итого:"));
    ASSERT_TRUE(itogo);
    EXPECT_TRUE(doc.fonts[itogo->font].bold);
    // The figure is sought from the label's right edge to the right margin at 200 mm, so the check
    // doesn't depend on how wide the label is.
    EXPECT_EQ(flat(*cellAt(doc, itogo->y, itogo->x + itogo->w, mm(200))), num("246.00"));
    const auto tax = find(doc, QStringLiteral("Налог с продаж:"));
    EXPECT_EQ(flat(*cellAt(doc, tax->y, tax->x + tax->w, mm(200))), num("0.00"));
    const auto nds = find(doc, QStringLiteral("НДС:"));
    EXPECT_EQ(flat(*cellAt(doc, nds->y, nds->x + nds->w, mm(200))), num("39.05"));
}

TEST_F(SalesForms, OrderAndReceiptSideBySideWithTheCutLine)
{
    openDocument(1);
    const auto doc = orderPages(*dm);
    ASSERT_EQ(doc.pageCount(), 1);
    const QStringList texts = flatTexts(doc);
    EXPECT_EQ(texts.count(QStringLiteral("О-19")), 2) << "order number in the order and the receipt";
    EXPECT_EQ(texts.count(QStringLiteral("ЗАО «Продавец»")), 2);
    EXPECT_EQ(texts.count(shortDate(2003, 2, 18)), 5);
    EXPECT_TRUE(texts.contains(num("246.00")));

    const auto title = find(doc, QStringLiteral("ПРИХОДНЫЙ КАССОВЫЙ ОРДЕР"));
    const auto receipt = find(doc, QStringLiteral("КВИТАНЦИЯ"));
    ASSERT_TRUE(title && receipt);
    EXPECT_TRUE(doc.fonts[title->font].bold);
    // The size is held in tenths of a point, so 110 means 11 pt.
    EXPECT_EQ(doc.fonts[title->font].tenthsPt, 110);
    // Measured from the 10 mm margin, the order takes up the first 115 mm and the receipt 122 to
    // 176 mm. The cut line at 119 mm runs in the gap between them.
    EXPECT_LT(title->x + title->w, mm(10 + 115));
    EXPECT_GE(receipt->x, mm(10 + 122));
    EXPECT_LE(receipt->x + receipt->w, mm(10 + 176));

    // A dotted vertical line at 119 mm runs the band's full height, the cut line.
    bool cut = false;
    // A zero width makes the line vertical. Position, pen style and height must all fit the same
    // item for it to count as the cut line.
    for (const PageItem &p : doc.pages[0].items())
        if (p.kind == PageItem::Kind::Line && p.penStyle == report::PenStyle::Dot && p.w == 0 && p.x == mm(10 + 119)
            && p.h == mm(119))
            cut = true;
    EXPECT_TRUE(cut);
    // Nothing of the order crosses into the receipt.
    for (const PageItem &p : textItems(doc))
        EXPECT_TRUE(p.x + p.w <= mm(10 + 115) || p.x >= mm(10 + 122)) << flat(p);
}

TEST_F(SalesForms, ReceiptFiguresSplitRoublesAndKopecks)
{
    // The amount 1234.5 is split into "1 234" roubles, with a blank between the thousands, and
    // "50" kopecks, which are written with two digits.
    openDocument(3); // 1234.5
    auto doc = orderPages(*dm);
    auto sum = find(doc, QStringLiteral("Сумма:")); // the order's comes first
    QStringList texts = flatTexts(doc);
    EXPECT_TRUE(texts.contains(QStringLiteral("1 234")));
    EXPECT_TRUE(texts.contains(QStringLiteral("50")));
    EXPECT_EQ(texts.count(num("0.00")), 4) << "empty VAT and sales tax print as 0.00, twice each";
    ASSERT_TRUE(sum);

    openDocument(4); // 12.34 held slightly below 12.34; no order number
    doc = orderPages(*dm);
    texts = flatTexts(doc);
    // In binary 12.34 − 12 is a little under 0.34, so cutting off the fraction after multiplying
    // by 100 would print 33. The kopecks have to be rounded.
    EXPECT_TRUE(texts.contains(QStringLiteral("34"))) << texts;
    EXPECT_TRUE(texts.contains(QStringLiteral("12")));
    EXPECT_EQ(doc.pageCount(), 1);
}

TEST_F(SalesForms, WindowsPrintTheCurrentDocumentOfDocSr)
{
    // The windows below are built without arguments and find their data through this global, so it
    // must be set before they are asked for a job.
    DataModule2 = dm.get();
    dm->DocTable->first();
    // Steps through the documents until the one with key 1 is current; the loop also ends when
    // next() finds no further row.
    while (dm->DocTable->fieldByName(u"ID_SALE").asInteger() != 1 && dm->DocTable->next()) {
    }
    // No key is set here, unlike in openDocument(): reopening makes the query follow the row
    // DocTable now stands on.
    dm->ReportQry->close();
    dm->ReportQry->open();
    TCheckFaktForm invoice;
    TNakladForm waybill;
    TOrderForm order;
    EXPECT_EQ(layoutJob(invoice.job()).pageCount(), 1);
    EXPECT_EQ(flatTexts(layoutJob(invoice.job())), flatTexts(checkFaktPages(*dm)));
    EXPECT_TRUE(flatTexts(layoutJob(waybill.job())).contains(QStringLiteral("Н-18")));
    EXPECT_TRUE(flatTexts(layoutJob(order.job())).contains(QStringLiteral("О-19")));
    EXPECT_TRUE(dynamic_cast<ReportWindow *>(&order));
    // Clears the global before the fixture destroys the data module it points to. The same window
    // now yields no pages, which shows that job() looks at the pointer on each call and doesn't
    // keep it from construction.
    DataModule2 = nullptr;
    EXPECT_EQ(layoutJob(invoice.job()).pageCount(), 0) << "no data module: an empty report";
}

} // namespace
} // namespace varnok::testing
