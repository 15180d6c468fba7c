/*
 * Drives the sales, receipts and cash datasets against a temporary database and checks the sums,
 * stock and day balances that result. The fixtures build the database first and the modules on top
 * of it, then act as a user would: append or edit a row, set fields, post, cancel or remove.
 * Expected stock and stored rows are mostly read back with plain SQL, so a dataset cannot vouch
 * for itself. A header must be current before its lines are added, because the lines attach to it.
 * Posting a line moves stock and rewrites the header; a refused post must leave both as they were.
 */
#include "Modules.h"

#include "AmountInWords.h"

#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <functional>
#include <map>

using namespace varnok;
using namespace varnok::testing;

namespace {

QVariant v(double d) { return QVariant(d); }
// Distinct from v(0): a rate of E gives an empty tax sum, while a rate of 0 gives a tax sum of 0.
const QVariant E; // empty

// The order of the steps matters. Both taxes are contained in the amount: sales tax comes out
// first, then VAT from what remains. For 2 × 123 at 20 and 5: 246 / 105 * 5 = 11.714, then (246 -
// 11.714) / 120 * 20 = 39.048, which leaves 195.238. Taking VAT out first would give 41 instead.
// An empty quantity or price empties the four results, whatever the rates are.
TEST(SaleLineArithmetic, StepsInOrderWithEmptyOperands)
{
    struct Case {
        QVariant k, p, nds, nalog;
        QVariant summa, nalogSum, ndsSum, all;
    } cases[] = {
        {v(2), v(123), v(20), v(5), v(246), v(11.714285714285715), v(39.047619047619044), v(195.23809523809524)},
        {v(1.5), v(10), v(20), v(0), v(15), v(0), v(2.5), v(12.5)},
        // An empty rate is a tax the line does not bear: no sales tax today, «без НДС».
        {v(2), v(123), v(20), E, v(246), E, v(41), v(205)},
        {v(2), v(123), E, v(5), v(246), v(11.714285714285715), E, v(234.28571428571428)},
        {v(3), v(1000), v(22), E, v(3000), E, v(540.983606557377), v(2459.0163934426228)},
        {v(3), v(1000), v(7), E, v(3000), E, v(196.26168224299064), v(2803.7383177570096)},
        {v(3), v(1000), v(5), E, v(3000), E, v(142.85714285714286), v(2857.1428571428573)},
        {v(3), v(1000), E, E, v(3000), E, E, v(3000)},
        {v(3), v(1000), v(0), E, v(3000), E, v(0), v(3000)},
        {E, v(123), v(20), v(5), E, E, E, E},
        {v(3), E, v(20), v(5), E, E, E, E},
        {v(-1), v(100), v(0), v(0), v(-100), v(0), v(0), v(-100)},
    };
    for (const auto &c : cases) {
        SaleLineSums s = computeSaleLine(c.k, c.p, c.nds, c.nalog);
        auto same = [](const QVariant &a, const QVariant &b) {
            return a.isNull() == b.isNull() && (a.isNull() || a.toDouble() == b.toDouble());
        };
        EXPECT_TRUE(same(s.summa, c.summa)) << s.summa.toDouble();
        EXPECT_TRUE(same(s.summaNalog, c.nalogSum)) << s.summaNalog.toDouble();
        EXPECT_TRUE(same(s.summaNds, c.ndsSum)) << s.summaNds.toDouble();
        EXPECT_TRUE(same(s.allSumma, c.all)) << s.allSumma.toDouble();
    }
    // A rate of -100 divides by zero, and 1e300 squared overflows: refused, never stored.
    EXPECT_THROW(computeSaleLine(v(1), v(10), v(20), v(-100)), DataError);
    // With VAT at -100 the divisor 100 + rate is again 0, this time in the second step, after a
    // valid sales tax.
    EXPECT_THROW(computeSaleLine(v(1), v(10), v(-100), v(5)), DataError);
    EXPECT_THROW(computeSaleLine(v(1e300), v(1e300), E, E), DataError);
}

// The database is declared before the modules, so it is destroyed after them; keep that order,
// since the modules are built on it.
struct SalesTest : ::testing::Test {
    TempDatabase t;
    std::unique_ptr<Modules> m;
    void SetUp() override
    {
        // The third product starts with no quantity at all, which lets the tests see how an empty
        // stock is counted. Stock is seeded before the modules are created.
        seedCatalogue(t, {100.0, 50.0, std::nullopt});
        m = std::make_unique<Modules>(t);
    }
    TDataModule2 &dm() { return *m->dm2; }
    // Reads the table directly, not the goods dataset, so it shows what was really stored. A null
    // quantity reads as 0.
    double stock(int id) { return t.value(QStringLiteral("SELECT OSTATOK FROM TOVAR WHERE ID_TOVAR = %1").arg(id)).toDouble(); }
    void newHeader()
    {
        dm().DocTable->append();
        dm().DocTable->fieldByName(u"DATA_SALE").setAsString(QStringLiteral("15.03.26"));
        dm().DocTable->fieldByName(u"ID_CLIENT").setAsInteger(1);
        dm().DocTable->post();
    }
    // What the goods picker and the grid do: a line for a product, then its quantity.
    void addLine(int product, const QVariant &qty, double price = 100, QVariant nds = 20, QVariant nalog = 5)
    {
        // Posts twice on purpose. The first post stores a line without a quantity, which moves no
        // stock; the second goes through the edit path and moves the full quantity. Passing E for
        // a rate clears whatever default the new line received.
        Table *s = dm().SaleTable;
        s->append();
        s->fieldByName(u"ID_TOVAR").setAsInteger(product);
        s->fieldByName(u"PRICE").setAsFloat(price);
        s->post();
        s->edit();
        s->fieldByName(u"KOLVO_TOVAR").setValue(qty);
        s->fieldByName(u"NDS").setValue(nds);
        s->fieldByName(u"NALOG").setValue(nalog);
        s->post();
    }
};

TEST_F(SalesTest, PostingLinesMovesWholeUnitsAndRewritesTheHeader)
{
    newHeader();
    // Stock moves by the quantity rounded to a whole number with halves going to the even
    // neighbour, hence 2.5 to 2 but 3.5 to 4 further down. Money keeps the fraction: the line
    // still costs 2.5 × 100 = 250.
    addLine(1, 2.5);
    EXPECT_EQ(stock(1), 98); // 2.5 moves 2
    addLine(2, 3.5, 10, E, E);
    EXPECT_EQ(stock(2), 46); // 3.5 moves 4
    Table *doc = dm().DocTable;
    EXPECT_DOUBLE_EQ(doc->fieldByName(u"DOC_SUMMA").asFloat(), 250 + 35);
    EXPECT_DOUBLE_EQ(doc->fieldByName(u"DOC_NALOG").asFloat(), (250.0 / 105) * 5); // only the first line has one
    EXPECT_EQ(doc->fieldByName(u"SUMMA_STRING").asString(), AmountInWords(285));
    // The goods grid shows the new quantity: the goods dataset was reopened.
    EXPECT_EQ(dm().TovarTable->fieldByName(u"OSTATOK").asFloat(), 98);

    // Editing 2.5 -> 5 takes 3 more in all; a cancelled edit changes nothing.
    Table *s = dm().SaleTable;
    s->first();
    s->edit();
    s->fieldByName(u"KOLVO_TOVAR").setAsFloat(5);
    s->post();
    // Old and new quantities are rounded separately: 98 + 2 - 5 = 95. Rounding the difference of
    // 2.5 instead would take 2 and leave 96.
    EXPECT_EQ(stock(1), 95);
    s->edit();
    s->fieldByName(u"KOLVO_TOVAR").setAsFloat(1);
    s->cancel();
    EXPECT_EQ(stock(1), 95);
    // Another product for a posted line: the old one gets its quantity back.
    s->edit();
    s->fieldByName(u"ID_TOVAR").setAsInteger(3);
    s->post();
    // The line held 5 of product 1, so 95 + 5 = 100, and the same 5 is now taken from product 3.
    EXPECT_EQ(stock(1), 100);
    EXPECT_EQ(stock(3), -5); // an empty quantity on hand counts as 0

    // Deleting every line gives the stock back and clears the totals.
    s->last();
    s->remove();
    s->first();
    s->remove();
    EXPECT_EQ(stock(2), 50);
    EXPECT_EQ(stock(3), 0);
    // With no lines left the sums are empty, not 0, while the words are those for a zero amount.
    EXPECT_TRUE(doc->fieldByName(u"DOC_SUMMA").isNull());
    EXPECT_TRUE(doc->fieldByName(u"DOC_NALOG").isNull());
    EXPECT_EQ(doc->fieldByName(u"SUMMA_STRING").asString(), QStringLiteral(" рублей "));
}

TEST_F(SalesTest, NewLineTakesTheFirmsRatesAndATypedRateWins)
{
    newHeader();
    Table *s = dm().SaleTable;
    // Appends a line of 3 × 1220 = 3660 and returns its rates and sums as they stand after the
    // post. The callback runs between append and post, so whatever it sets or clears has to win
    // over the firm's defaults.
    auto line = [&](const std::function<void()> &typed) {
        s->append();
        s->fieldByName(u"ID_TOVAR").setAsInteger(1);
        s->fieldByName(u"PRICE").setAsFloat(1220);
        s->fieldByName(u"KOLVO_TOVAR").setAsFloat(3);
        typed();
        s->post();
        return std::array<QVariant, 4>{s->fieldByName(u"NDS").value(), s->fieldByName(u"NALOG").value(),
                                       s->fieldByName(u"SUMMA_NDS").value(), s->fieldByName(u"ALL_SUMMA").value()};
    };
    // A firm without details of its own: 22 %, no sales tax.
    auto l = line([] {});
    EXPECT_EQ(l[0].toDouble(), 22);
    EXPECT_TRUE(l[1].isNull());
    // 3660 / 122 * 22 = 660, leaving 3000.
    EXPECT_DOUBLE_EQ(l[2].toDouble(), 660);
    EXPECT_DOUBLE_EQ(l[3].toDouble(), 3000);
    // A new line the user leaves untouched is dropped, defaults or not.
    s->append();
    // Filling in default rates must not count as a change by the user, otherwise an untouched new
    // line would look like one worth storing.
    EXPECT_FALSE(s->modified());
    s->cancel();

    // The marked firm says «без НДС»: no VAT at all, which is not 0 %.
    t.exec(QStringLiteral("INSERT INTO FIRMA_DOP (ID_FIRMA, STAVKA_NDS, STAVKA_NP) "
                          "SELECT rowid, 'без НДС', '' FROM FIRMA WHERE SEL = '+'"));
    // The firm's details were changed by SQL behind the modules' back, and the next line already
    // follows them: rates are looked up anew for a new line, not kept from the start.
    l = line([] {});
    EXPECT_TRUE(l[0].isNull());
    EXPECT_TRUE(l[2].isNull());
    EXPECT_DOUBLE_EQ(l[3].toDouble(), 3660);
    l = line([&] { s->fieldByName(u"NDS").setAsFloat(0); });
    EXPECT_EQ(l[0].toDouble(), 0);
    EXPECT_EQ(l[2].toDouble(), 0);
    // Needed besides the comparison with 0, because a null would also read as 0. A typed 0 % is a
    // real rate with a tax of 0.
    EXPECT_FALSE(l[2].isNull());
    // Typed over the defaults: the old books' rates.
    t.exec(QStringLiteral("UPDATE FIRMA_DOP SET STAVKA_NDS = '10', STAVKA_NP = '5'"));
    l = line([&] {
        s->fieldByName(u"NDS").setAsFloat(20);
        s->fieldByName(u"NALOG").setValue(QVariant());
    });
    EXPECT_EQ(l[0].toDouble(), 20);
    EXPECT_TRUE(l[1].isNull());
    // The default sales tax of 5 was cleared, so VAT is taken from the whole amount: 3660 / 120 *
    // 20 = 610.
    EXPECT_DOUBLE_EQ(l[2].toDouble(), 610);
    l = line([] {});
    EXPECT_EQ(l[0].toDouble(), 10);
    EXPECT_EQ(l[1].toDouble(), 5);
    // Both defaults apply: the sales tax is about 174.29, and VAT at 10 comes from the remaining
    // 3485.71, about 316.88.
    EXPECT_DOUBLE_EQ(l[2].toDouble(), ((3660 - (3660.0 / 105) * 5) / 110) * 10);
    // The header adds them up; only one line had a sales tax.
    EXPECT_DOUBLE_EQ(dm().DocTable->fieldByName(u"DOC_NALOG").asFloat(), (3660.0 / 105) * 5);
}

TEST_F(SalesTest, LineWithoutQuantityMovesNothingAndBadInputIsRefused)
{
    newHeader();
    Table *s = dm().SaleTable;
    s->append();
    s->fieldByName(u"ID_TOVAR").setAsInteger(1);
    s->fieldByName(u"PRICE").setAsFloat(10);
    s->post();
    EXPECT_TRUE(s->fieldByName(u"SUMMA").isNull());
    EXPECT_EQ(stock(1), 100);
    // One value far above and one far below what the stock statements take, so the check must
    // cover both signs.
    for (double bad : {1e300, -1e12}) {
        s->edit();
        s->fieldByName(u"KOLVO_TOVAR").setAsFloat(bad);
        EXPECT_THROW(s->post(), DataError);
        // A refused post keeps the row in edit with the typed values, so the user can correct it.
        // The test has to cancel before it can start over from the stored row.
        EXPECT_EQ(s->state(), Dataset::State::Edit);
        s->cancel();
    }
    s->edit();
    s->fieldByName(u"KOLVO_TOVAR").setAsFloat(1);
    // The quantity is valid here; the post fails because the divisor 100 + rate becomes 0.
    s->fieldByName(u"NALOG").setAsFloat(-100);
    EXPECT_THROW(s->post(), DataError);
    s->cancel();
    EXPECT_EQ(stock(1), 100);
    EXPECT_TRUE(t.value(QStringLiteral("SELECT SUMMA FROM TOV_SALE")).isNull());
}

// The bounds are where they say: the largest quantity the stock statements take is stored and
// moves the stock, one more is refused and moves nothing; an integer field takes its own
// largest and smallest value typed in, and refuses one beyond either.
TEST_F(SalesTest, TheLargestQuantityIsTakenAndOneMoreIsRefused)
{
    constexpr qint64 largest = 2147483647;
    newHeader();
    // The tiny price keeps the sum easy to check: 2147483647 × 0.01 = 21474836.47. A double holds
    // integers of this size exactly, so adding 1 really gives the next one.
    addLine(1, QVariant(double(largest)), 0.01, 0, 0);
    Table *s = dm().SaleTable;
    EXPECT_EQ(t.value(QStringLiteral("SELECT KOLVO_TOVAR FROM TOV_SALE")).toLongLong(), largest);
    EXPECT_EQ(stock(1), 100.0 - double(largest));
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("SELECT SUMMA FROM TOV_SALE")).toDouble(), 21474836.47);
    // The lower value is -2147483648. It is refused as a quantity although the integer field below
    // accepts the same number, so the two limits are not interchangeable.
    for (double beyond : {double(largest) + 1, -double(largest) - 1}) {
        SCOPED_TRACE(beyond);
        s->edit();
        s->fieldByName(u"KOLVO_TOVAR").setAsFloat(beyond);
        EXPECT_THROW(s->post(), DataError);
        EXPECT_EQ(s->state(), Dataset::State::Edit);
        s->cancel();
        EXPECT_EQ(t.value(QStringLiteral("SELECT KOLVO_TOVAR FROM TOV_SALE")).toLongLong(), largest);
        EXPECT_EQ(stock(1), 100.0 - double(largest));
    }

    s->edit();
    Field &whole = s->fieldByName(u"OSTATOK"); // an integer field
    // The order matters: the smallest value comes last and is therefore what the field must still
    // hold after the refusals in the next loop.
    for (const char *fits : {"2147483647", "-2147483648"}) {
        whole.setAsString(QString::fromLatin1(fits));
        EXPECT_EQ(whole.value().toLongLong(), QByteArray(fits).toLongLong()) << fits;
    }
    for (const char *beyond : {"2147483648", "-2147483649"}) {
        EXPECT_THROW(whole.setAsString(QString::fromLatin1(beyond)), DataError) << beyond;
        EXPECT_EQ(whole.value().toLongLong(), -2147483648LL) << "the value before stays";
    }
    s->cancel();
}

TEST_F(SalesTest, DeletingAHeaderGivesItsLinesStockBack)
{
    newHeader();
    addLine(1, 7);
    addLine(2, 3);
    EXPECT_EQ(stock(1), 93);
    // Removes the header while its lines still exist; they must go with it, and their 7 and 3
    // units must return to stock.
    dm().DocTable->remove();
    EXPECT_EQ(stock(1), 100);
    EXPECT_EQ(stock(2), 50);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM TOV_SALE")), 0);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM DOC_SALE")), 0);
}

TEST_F(SalesTest, AFailingStatementMidCascadeLeavesEverythingAsStored)
{
    newHeader();
    addLine(1, 2);
    const QVariant before = t.value(QStringLiteral("SELECT DOC_SUMMA FROM DOC_SALE"));
    // Makes the statement that subtracts from stock fail, recognised by its text. If that SQL is
    // reworded, this text must follow, or the post will succeed and the test will fail.
    t.db->setFaultInjector([](const QString &sql) { return sql.contains(QLatin1String("OSTATOK = COALESCE(OSTATOK, 0) - ")); });
    Table *s = dm().SaleTable;
    s->edit();
    s->fieldByName(u"KOLVO_TOVAR").setAsFloat(9);
    EXPECT_THROW(s->post(), DataError);
    // An empty function switches the failure off again; without this the retry at the end would
    // fail too.
    t.db->setFaultInjector({});
    EXPECT_EQ(stock(1), 98);
    EXPECT_EQ(t.value(QStringLiteral("SELECT KOLVO_TOVAR FROM TOV_SALE")).toDouble(), 2);
    EXPECT_EQ(t.value(QStringLiteral("SELECT DOC_SUMMA FROM DOC_SALE")), before);
    // The header must not be left half edited by the failed cascade; it is back in browse and
    // shows the stored sum.
    EXPECT_EQ(dm().DocTable->state(), Dataset::State::Browse);
    EXPECT_DOUBLE_EQ(dm().DocTable->fieldByName(u"DOC_SUMMA").asFloat(), before.toDouble());
    // The line itself stays in edit and still holds the typed 9, which the next post stores: 98 +
    // 2 - 9 = 91.
    EXPECT_EQ(s->state(), Dataset::State::Edit);
    s->post(); // corrected nothing, but the statement works again
    EXPECT_EQ(stock(1), 91);
}

// Reuses the seeded stock and helpers of the sales fixture under a test suite name of its own.
struct ReceiptsTest : SalesTest {};

TEST_F(ReceiptsTest, ReceivingRaisesStockByWholeUnits)
{
    Table *doc = m->dm1->DocPrihodTable;
    Table *line = m->dm1->TovarPrihodTable;
    doc->append();
    doc->fieldByName(u"DATE_PRIHOD").setAsString(QStringLiteral("01.03.26"));
    doc->post();
    line->append();
    line->fieldByName(u"ID_TOVAR").setAsInteger(1);
    line->fieldByName(u"PRICE_TOVAR").setAsFloat(10.5);
    line->post();
    // Without a quantity there is no sum, the same rule as for a sale line.
    EXPECT_TRUE(line->fieldByName(u"SUMMA").isNull());
    line->edit();
    line->fieldByName(u"KOLVO_TOVAR").setAsFloat(10);
    line->post();
    EXPECT_EQ(stock(1), 110);
    EXPECT_DOUBLE_EQ(line->fieldByName(u"SUMMA").asFloat(), 105);
    line->edit();
    line->fieldByName(u"KOLVO_TOVAR").setAsFloat(4);
    line->post();
    EXPECT_EQ(stock(1), 104);
    line->edit();
    line->fieldByName(u"KOLVO_TOVAR").setAsFloat(2.5);
    line->post();
    // 2.5 counts as 2 here as well: 104 - 4 + 2 = 102.
    EXPECT_EQ(stock(1), 102);
    line->edit();
    line->fieldByName(u"KOLVO_TOVAR").setAsFloat(40);
    line->cancel();
    EXPECT_EQ(stock(1), 102);
    // The history of the product follows its receipts while their header exists.
    dm().TovarTable->first();
    // Stops the test if another product is current, since the receipt history counted next belongs
    // to the current product.
    ASSERT_EQ(dm().TovarTable->fieldByName(u"ID_TOVAR").asInteger(), 1);
    EXPECT_EQ(dm().PrihodQry->rowCount(), 1);
    doc->remove();
    EXPECT_EQ(stock(1), 100);
    EXPECT_EQ(dm().PrihodQry->rowCount(), 0);
}

// A header whose date was typed but not stored sorts elsewhere once a line's rule stores it.
// Whatever the user then does to a line must move stock on that line only, and the line
// stays current.
struct UnstoredHeaderTest : ::testing::Test {
    TempDatabase t;
    std::unique_ptr<Modules> m;
    // The modules are not created here because each case builds its own set after resetting the
    // tables.
    void SetUp() override { seedCatalogue(t, {960.0, 480.0, 300.0}); }
    double stock(int id) { return t.value(QStringLiteral("SELECT OSTATOK FROM TOVAR WHERE ID_TOVAR = %1").arg(id)).toDouble(); }
};

TEST_F(UnstoredHeaderTest, ALineActionAfterATypedHeaderDateMovesOnlyThatLinesStock)
{
    // DeleteEdited removes a line whose typed quantity was never posted, so the stock given back
    // must be the stored 48, not the typed 40.
    enum Act { Quantity, Product, DeleteEdited, DeleteUntouched };
    struct Case {
        const char *name;
        bool receipt;
        Act act;
        int line;                                 // the line acted on, 0-based in the document
        std::vector<std::pair<int, double>> left; // the document's stored lines afterwards
    } cases[] = {
        {"sale: quantity", false, Quantity, 2, {{1, 24}, {2, 48}, {3, 13}}},
        {"sale: another product", false, Product, 1, {{1, 24}, {3, 48}, {3, 12}}},
        {"sale: delete an edited line", false, DeleteEdited, 1, {{1, 24}, {3, 12}}},
        {"sale: delete", false, DeleteUntouched, 2, {{1, 24}, {2, 48}}},
        {"receipt: quantity", true, Quantity, 2, {{1, 24}, {2, 48}, {3, 13}}},
        {"receipt: another product", true, Product, 1, {{1, 24}, {3, 48}, {3, 12}}},
        {"receipt: delete an edited line", true, DeleteEdited, 1, {{1, 24}, {3, 12}}},
        {"receipt: delete", true, DeleteUntouched, 0, {{2, 48}, {3, 12}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The modules are dropped before the tables are emptied by SQL and rebuilt afterwards, so
        // no dataset carries rows over from the previous case.
        m.reset();
        t.exec(QStringLiteral("DELETE FROM TOV_SALE; DELETE FROM DOC_SALE; DELETE FROM TOV_PRIH; DELETE FROM DOC_PRIH"));
        // Widely spaced stocks make it obvious from a wrong figure which product it belongs to.
        t.exec(QStringLiteral("UPDATE TOVAR SET OSTATOK = 100000 * ID_TOVAR"));
        m = std::make_unique<Modules>(t);
        Table *head = c.receipt ? m->dm1->DocPrihodTable : m->dm2->DocTable;
        Table *lines = c.receipt ? m->dm1->TovarPrihodTable : m->dm2->SaleTable;
        const char16_t *date = c.receipt ? u"DATE_PRIHOD" : u"DATA_SALE";
        const char16_t *price = c.receipt ? u"PRICE_TOVAR" : u"PRICE";
        const int sign = c.receipt ? 1 : -1;
        auto document = [&](const char *day, std::vector<std::pair<int, double>> ls) {
            head->append();
            head->fieldByName(date).setAsString(QString::fromLatin1(day));
            head->post();
            for (auto [product, qty] : ls) {
                lines->append();
                lines->fieldByName(u"ID_TOVAR").setAsInteger(product);
                lines->fieldByName(price).setAsFloat(125400.5 * product);
                lines->fieldByName(u"KOLVO_TOVAR").setAsFloat(qty);
                lines->post();
            }
        };
        document("03.02.03", {{1, 24}, {2, 48}, {3, 12}});
        // This is the neighbour that the first document will jump over. Its single line shows up
        // in the stock of product 1 if an action lands on the wrong document.
        document("10.02.03", {{1, 5}});
        head->first(); // 03.02.03, the first by date
        const qint64 docId = head->currentRowId();
        head->edit();
        // The header is deliberately left in edit. The line action below has to store it, which
        // moves it behind the other document in date order.
        head->fieldByName(date).setAsString(QStringLiteral("01.01.04")); // would sort after 10.02.03
        lines->moveTo(c.line);
        // The row is remembered by its id, because a position could point to another line once the
        // datasets are reread.
        const qint64 chosen = lines->currentRowId();
        switch (c.act) {
        case Quantity:
            lines->edit();
            lines->fieldByName(u"KOLVO_TOVAR").setAsFloat(13);
            lines->post();
            break;
        case Product: // what the goods picker does to a posted line
            lines->edit();
            lines->fieldByName(u"ID_TOVAR").setAsInteger(3);
            lines->post();
            break;
        case DeleteEdited:
            lines->edit();
            lines->fieldByName(u"KOLVO_TOVAR").setAsFloat(40);
            lines->remove();
            break;
        case DeleteUntouched:
            lines->remove();
            break;
        }
        // After the two deletions the chosen line no longer exists, so there is nothing to
        // compare.
        if (c.act == Quantity || c.act == Product) {
            EXPECT_EQ(lines->currentRowId(), chosen) << "the line acted on stays current";
        }
        EXPECT_EQ(head->currentRowId(), docId);
        EXPECT_EQ(head->fieldByName(date).asDate(), QDate(2004, 1, 1));

        std::vector<std::pair<int, double>> left;
        // Reads the stored lines in the order they were added, which a change of product or
        // quantity does not alter.
        auto st = t.db->prepare(QStringLiteral("SELECT ID_TOVAR, KOLVO_TOVAR FROM %1 WHERE %2 = ?1 ORDER BY rowid")
                                    .arg(c.receipt ? QStringLiteral("TOV_PRIH") : QStringLiteral("TOV_SALE"),
                                         c.receipt ? QStringLiteral("ID_PRIHOD_DOC") : QStringLiteral("ID_SALE")));
        st.bind(1, docId);
        while (st.step())
            left.emplace_back(int(st.int64(0)), st.value(1).toDouble());
        EXPECT_EQ(left, c.left);
        // Starts from the other document's 5 units and then adds the lines that should remain. For
        // "sale: another product", product 3 gets both lines: 300000 - 48 - 12 = 299940.
        std::map<int, double> expect{{1, 100000 + sign * 5}, {2, 200000}, {3, 300000}};
        for (auto [product, qty] : c.left)
            expect[product] += sign * qty;
        for (auto [product, want] : expect) {
            EXPECT_EQ(stock(product), want) << "product " << product;
        }
    }
}

struct CashTest : ::testing::Test {
    TempDatabase t;
    std::unique_ptr<Modules> m;
    void SetUp() override { m = std::make_unique<Modules>(t); }
    TDataModule3 &dm() { return *m->dm3; }
    void newDay(const char *date)
    {
        dm().KassaTable->append();
        dm().KassaTable->fieldByName(u"DATE_KASSA").setAsString(QString::fromLatin1(date));
        dm().KassaTable->post();
    }
    // The parameter t is the entry table and hides the fixture's database of the same name. The
    // entry goes to whichever day is current.
    void entry(Table *t, const char16_t *field, double sum)
    {
        t->append();
        t->fieldByName(field).setAsFloat(sum);
        t->post();
    }
    // Returns opening balance, closing balance, receipts and payments, in that order. Empty
    // columns read as 0, so a test for emptiness has to ask the dataset.
    std::vector<double> day(int id)
    {
        auto st = t.db->prepare(QStringLiteral("SELECT VHOD_OSTATOK, ISHOD_OSTATOK, PRIHOD_OBOROT, RASHOD_OBOROT "
                                               "FROM KASSA WHERE ID_KASSA = %1").arg(id));
        EXPECT_TRUE(st.step());
        return {st.value(0).toDouble(), st.value(1).toDouble(), st.value(2).toDouble(), st.value(3).toDouble()};
    }
};

TEST_F(CashTest, DayBalancesFollowTheBookNet)
{
    newDay("01.03.26");
    EXPECT_TRUE(dm().KassaTable->fieldByName(u"VHOD_OSTATOK").isNull());
    entry(dm().VhodKassaTable, u"VHOD_SUMMA", 100);
    EXPECT_EQ(day(1), (std::vector<double>{0, 100, 100, 0}));
    newDay("02.03.26");
    entry(dm().VhodKassaTable, u"VHOD_SUMMA", 50);
    entry(dm().IshodKassaTable, u"ISHOD_SUMMA", 30);
    // The closing balance is the net of the entire book, 100 + 50 - 30 = 120. The opening one is
    // that less the day's own turnover: 120 - (50 - 30) = 100.
    EXPECT_EQ(day(2), (std::vector<double>{100, 120, 50, 30}));
    EXPECT_EQ(day(1), (std::vector<double>{0, 100, 100, 0}));
    // Changing day 1's entry afterwards writes the book's current net into day 1 only.
    dm().KassaTable->first();
    dm().VhodKassaTable->edit();
    dm().VhodKassaTable->fieldByName(u"VHOD_SUMMA").setAsFloat(110);
    dm().VhodKassaTable->post();
    // The net is now 110 + 50 - 30 = 130, and 130 - 110 gives an opening of 20, although no
    // earlier day exists. Day 2 is not recalculated.
    EXPECT_EQ(day(1), (std::vector<double>{20, 130, 110, 0}));
    EXPECT_EQ(day(2), (std::vector<double>{100, 120, 50, 30}));
    dm().VhodKassaTable->remove();
    // Without the entry the net is 50 - 30 = 20, and with no turnover on the day both balances
    // equal it.
    EXPECT_EQ(day(1), (std::vector<double>{20, 20, 0, 0}));
}

TEST_F(CashTest, AnEntryStoresItsNewDayFirstOrIsRefused)
{
    dm().KassaTable->append();
    EXPECT_THROW(dm().VhodKassaTable->append(), DataError); // nothing typed: no day to belong to
    // The refused entry left the new day open, so its date can still be typed.
    dm().KassaTable->fieldByName(u"DATE_KASSA").setAsString(QStringLiteral("05.03.26"));
    entry(dm().IshodKassaTable, u"ISHOD_SUMMA", 40); // the typed day is stored first
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM KASSA")), 1);
    // A payment with nothing received takes the balance below zero: closing -40, opening -40 + 40
    // = 0.
    EXPECT_EQ(day(1), (std::vector<double>{0, -40, 0, 40}));
}

} // namespace
