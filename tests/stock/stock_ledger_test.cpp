/*
 * Checks that the stock ledger and the quantity stored for a product move together, whether the
 * change comes from a sale, a receipt, a typed correction or the upgrade of an older database. The
 * fixture seeds a temporary database with matching openings, opens the modules on it and installs
 * the stock rules. Documents are then posted through the modules' tables and the outcome is read
 * back by SQL, so the figures compared are the stored ones. An empty list from stockLedgerProblems
 * means that both sides agree. The upgrade test uses no modules: it strips the ledger, writes
 * documents by plain SQL and has the ledger rebuilt from them.
 */
#include "Modules.h"

#include "StockLedger.h"
#include "StockSchema.h"

#include <gtest/gtest.h>

using namespace varnok;
using namespace varnok::testing;

namespace {

// Goods with quantities on hand that the ledger knows as openings, as an upgrade leaves them.
void seedWithOpenings(TempDatabase &t, const std::vector<std::optional<double>> &stock)
{
    seedCatalogue(t, stock);
    // A NULL quantity fails the "<> 0" test just as zero does, so such a product gets no opening
    // and its ledger sum is 0. Without these rows a seeded 100 would stand against an empty ledger
    // and be reported as a difference.
    t.exec(QStringLiteral("INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, PRICE, VID, STAMP) SELECT '2026-01-01', "
                          "ID_TOVAR, OSTATOK, PRICE_PRIH, 'OPEN', '2026-01-01 08:00:00' FROM TOVAR WHERE OSTATOK <> 0"));
}

struct LedgerTest : ::testing::Test {
    // Declared before the modules because members are destroyed in reverse order: the modules must
    // go while their database still exists.
    TempDatabase t;
    std::unique_ptr<Modules> m;
    void SetUp() override
    {
        // Products 1, 2 and 3 start at 100, 50 and NULL, and the expected figures below are
        // counted from these. The seed comes before the modules and rules, so it is not itself
        // recorded as a correction.
        seedWithOpenings(t, {100.0, 50.0, std::nullopt});
        m = std::make_unique<Modules>(t);
        installStockRules(*m->dm2);
    }
    TDataModule2 &dm() { return *m->dm2; }
    TDataModule1 &dm1() { return *m->dm1; }
    double stock(int id) { return t.value(QStringLiteral("SELECT OSTATOK FROM TOVAR WHERE ID_TOVAR = %1").arg(id)).toDouble(); }
    // SUM over no rows is NULL; COALESCE makes it 0, so a product without moves can be compared
    // with its stock like the others.
    double ledger(int id)
    {
        return t.value(QStringLiteral("SELECT COALESCE(SUM(KOLVO), 0) FROM STOCK_MOVES WHERE ID_TOVAR = %1").arg(id)).toDouble();
    }
    QStringList problems() { return stockLedgerProblems(*t.db); }
    void saleHeader(const char *date)
    {
        dm().DocTable->append();
        dm().DocTable->fieldByName(u"DATA_SALE").setAsString(QString::fromLatin1(date));
        dm().DocTable->fieldByName(u"ID_CLIENT").setAsInteger(1);
        dm().DocTable->post();
    }
    // The line does not name its sale, so saleHeader must have posted one first and left it
    // current. The quantity is a QVariant so that a test can pass an empty one, which a double
    // could not express.
    void saleLine(int product, const QVariant &qty)
    {
        Table *s = dm().SaleTable;
        s->append();
        s->fieldByName(u"ID_TOVAR").setAsInteger(product);
        s->fieldByName(u"PRICE").setAsFloat(125.40);
        s->fieldByName(u"KOLVO_TOVAR").setValue(qty);
        s->post();
    }
    // Posts the header before appending the line, since the line is given no document key here.
    // The price 98.15 is looked for later in the ledger row.
    void receipt(const char *date, int product, double qty)
    {
        Table *d = dm1().DocPrihodTable;
        d->append();
        d->fieldByName(u"DATE_PRIHOD").setAsString(QString::fromLatin1(date));
        d->fieldByName(u"N_NAKLAD_PRIHOD").setAsString(QStringLiteral("П-17"));
        d->post();
        Table *l = dm1().TovarPrihodTable;
        l->append();
        l->fieldByName(u"ID_TOVAR").setAsInteger(product);
        l->fieldByName(u"PRICE_TOVAR").setAsFloat(98.15);
        l->fieldByName(u"KOLVO_TOVAR").setAsFloat(qty);
        l->post();
    }
};

TEST_F(LedgerTest, EveryLineAndEveryChangeOfItKeepsOneLedgerRowThatAddsUpToTheStock)
{
    EXPECT_EQ(problems(), QStringList());
    saleHeader("15.03.26");
    saleLine(1, 2.5);  // moves 2
    saleLine(2, 3.5);  // moves 4
    receipt("16.03.26", 1, 40.5); // moves 40
    // 2.5 sold takes 2 and 40.5 received adds 40, giving 138. Adding the raw quantities would also
    // give 138, so product 2 is the one that shows the rounding: 50 less 3.5 leaves 46.
    EXPECT_EQ(stock(1), 100 - 2 + 40);
    EXPECT_EQ(ledger(1), stock(1));
    EXPECT_EQ(ledger(2), 46);
    EXPECT_EQ(problems(), QStringList());
    EXPECT_EQ(t.value(QStringLiteral("SELECT DATA_DVIG FROM STOCK_MOVES WHERE VID = 'SALE' AND ID_TOVAR = 2")).toString(),
              QStringLiteral("2026-03-15"));
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("SELECT PRICE FROM STOCK_MOVES WHERE VID = 'PRIH'")).toDouble(), 98.15);

    // The line edited to another quantity and another product, the header to another date.
    Table *s = dm().SaleTable;
    // The cursor stands on the line added last, so it goes back to the sale of product 1. The edit
    // must return 2 units to product 1, making 140, and take 7 from product 2, making 39.
    s->first();
    s->edit();
    s->fieldByName(u"ID_TOVAR").setAsInteger(2);
    s->fieldByName(u"KOLVO_TOVAR").setAsFloat(7);
    s->post();
    dm().DocTable->edit();
    dm().DocTable->fieldByName(u"DATA_SALE").setAsString(QStringLiteral("17.03.26"));
    dm().DocTable->post();
    EXPECT_EQ(stock(1), 140);
    EXPECT_EQ(stock(2), 50 - 4 - 7);
    EXPECT_EQ(problems(), QStringList());
    // Only the header was edited, yet the ledger rows of both its lines must carry the new date.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM STOCK_MOVES WHERE VID = 'SALE' AND DATA_DVIG = '2026-03-17'")), 2);

    // Deleted lines and a deleted header take their rows with them.
    dm().DocTable->remove();
    // Removing the header alone must clear the rows of its lines and give product 2 back its 4 and
    // 7 units.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM STOCK_MOVES WHERE VID = 'SALE'")), 0);
    EXPECT_EQ(stock(2), 50);
    EXPECT_EQ(problems(), QStringList());
}

TEST_F(LedgerTest, TheLedgerRoundsAsTheRulesMoveStock)
{
    saleHeader("15.03.26");
    // Nearest whole unit, ties to even, both signs; an empty quantity moves nothing.
    const std::vector<std::pair<QVariant, qint64>> cases = {
        {2.5, 2}, {3.5, 4}, {0.5, 0}, {1.4999, 1}, {1.5001, 2}, {-2.5, -2}, {-3.5, -4}, {-0.7, -1}, {QVariant(), 0}, {12, 12}};
    // The lines pile up in one sale, so each case measures the stock just before and after its own
    // line. A negative quantity raises the stock: -2.5 puts 2 units back.
    for (const auto &[q, units] : cases) {
        const double before = stock(1);
        saleLine(1, q);
        EXPECT_EQ(before - stock(1), double(units)) << q.toDouble();
        // Sales are stored with a minus, hence the negation, and the newest row comes first. The
        // empty quantity needs a row of its own with zero: if none were written, this would read
        // the row of the -0.7 case and get -1.
        EXPECT_EQ(-t.value(QStringLiteral("SELECT KOLVO FROM STOCK_MOVES WHERE VID = 'SALE' ORDER BY ID_DVIG DESC")).toDouble(),
                  double(units))
            << q.toDouble();
    }
    EXPECT_EQ(problems(), QStringList());
}

TEST_F(LedgerTest, TypingOverTheQuantityRecordsACorrectionWithBothFigures)
{
    Table *goods = dm().TovarTable;
    goods->first();
    ASSERT_EQ(goods->fieldByName(u"ID_TOVAR").asInteger(), 1);
    goods->edit();
    // Posting 93 over 100 must leave one correction holding both figures and a ledger move of
    // their difference, -7.
    goods->fieldByName(u"OSTATOK").setAsFloat(93);
    goods->post();
    EXPECT_EQ(stock(1), 93);
    EXPECT_EQ(problems(), QStringList());
    auto st = t.db->prepare(QStringLiteral("SELECT ID_TOVAR, OST_OLD, OST_NEW, DATA_KORR, USER_NAME FROM TOV_KORR"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.int64(0), 1);
    EXPECT_EQ(st.value(1).toDouble(), 100);
    EXPECT_EQ(st.value(2).toDouble(), 93);
    EXPECT_EQ(st.value(3).toString(), QDate::currentDate().toString(Qt::ISODate));
    EXPECT_EQ(st.value(4).toString(), ledgerUser());
    EXPECT_FALSE(st.step());
    EXPECT_EQ(t.value(QStringLiteral("SELECT KOLVO FROM STOCK_MOVES WHERE VID = 'KORR'")).toDouble(), -7);

    // A change of another column records nothing; a new product with a quantity records it.
    goods->edit();
    goods->fieldByName(u"PRICE_PRIH").setAsFloat(11.2);
    goods->post();
    // The count stays at 1 after the price change. The new product then brings it to 2, and its
    // 240 must reach the ledger too, or the final check would name it.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM TOV_KORR")), 1);
    goods->append();
    goods->fieldByName(u"NAME_TOVAR").setAsString(QStringLiteral("Гречка ядрица, 800 г"));
    goods->fieldByName(u"OSTATOK").setAsFloat(240);
    goods->post();
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM TOV_KORR")), 2);
    EXPECT_EQ(problems(), QStringList());
}

// Another workstation sells from the product while this one has the card open: the typed
// quantity replaces what is stored, and the ledger says so.
TEST_F(LedgerTest, ACorrectionReplacesWhatIsStoredNotWhatWasRead)
{
    Table *goods = dm().TovarTable;
    goods->first();
    ASSERT_EQ(goods->fieldByName(u"ID_TOVAR").asInteger(), 1);
    goods->edit();
    // The edit stays open with 100 as the quantity read, while the sale below brings the stored
    // one down to 95.
    goods->fieldByName(u"OSTATOK").setAsFloat(90);
    {
        TDataModule2 other(*t.db); // a second set of modules stands for the other program's post
        installSalesRules(other);
        other.DocTable->append();
        other.DocTable->fieldByName(u"DATA_SALE").setAsString(QStringLiteral("15.03.26"));
        other.DocTable->post();
        other.SaleTable->append();
        other.SaleTable->fieldByName(u"ID_TOVAR").setAsInteger(1);
        other.SaleTable->fieldByName(u"KOLVO_TOVAR").setAsFloat(5);
        other.SaleTable->post();
    }
    EXPECT_EQ(stock(1), 95);
    goods->post();
    EXPECT_EQ(stock(1), 90);
    // The old figure must be the 95 found at posting. The ledger then adds up as 100 - 5 - 5 = 90;
    // a correction reckoned from the 100 read earlier would be -10 and leave it at 85.
    EXPECT_EQ(t.value(QStringLiteral("SELECT OST_OLD FROM TOV_KORR")).toDouble(), 95);
    EXPECT_EQ(problems(), QStringList());
}

TEST_F(LedgerTest, CheckNamesEachProductThatDiffersWithBothFigures)
{
    // A plain UPDATE goes past the module's table, so no correction is recorded and the ledger
    // stays at 100. Product 3 has no ledger rows at all and must be reported against 0.
    t.exec(QStringLiteral("UPDATE TOVAR SET OSTATOK = 104 WHERE ID_TOVAR = 1"));
    t.exec(QStringLiteral("UPDATE TOVAR SET OSTATOK = 7 WHERE ID_TOVAR = 3"));
    const QStringList p = problems();
    ASSERT_EQ(p.size(), 2) << p.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(p[0], QStringLiteral("Остаток товара «Товар 01» (код 1) равен 104, а по движению товара 100"));
    EXPECT_EQ(p[1], QStringLiteral("Остаток товара «Товар 03» (код 3) равен 7, а по движению товара 0"));
    // A line whose ledger row went is named too.
    saleHeader("15.03.26");
    saleLine(2, 3);
    t.exec(QStringLiteral("DELETE FROM DVIG_TOV WHERE VID = 'SALE'"));
    // Looks for the message among others, because products 1 and 3 still differ and product 2 now
    // lacks the move for its 3 units.
    EXPECT_TRUE(problems().contains(QStringLiteral("У строки продажи № 1 нет записи в движении товара")))
        << problems().join(QLatin1Char('\n')).toStdString();
}

// The stock feature's views, triggers and tables taken away again: a database of the version
// before the ledger.
void makeOlder(TempDatabase &t)
{
    const bool server = t.isServer();
    const std::vector<SchemaObject> objects = schemaObjects(server);
    // Walks the list backwards so that objects go before those they rest on; PostgreSQL, for one,
    // refuses to drop a function that a trigger still uses. The tables go last for the same
    // reason.
    for (auto o = objects.rbegin(); o != objects.rend(); ++o) {
        switch (o->kind) {
        case SchemaObject::Kind::View: t.exec(QStringLiteral("DROP VIEW %1").arg(o->name)); break;
        case SchemaObject::Kind::Trigger:
            // PostgreSQL needs the table named to drop a trigger, while SQLite takes the trigger's
            // name alone.
            t.exec(server ? QStringLiteral("DROP TRIGGER %1 ON \"%2\"").arg(o->name, o->table)
                          : QStringLiteral("DROP TRIGGER %1").arg(o->name));
            break;
        case SchemaObject::Kind::Function:
            if (server)
                t.exec(QStringLiteral("DROP FUNCTION %1").arg(o->name));
            break;
        }
    }
    for (const TableDef &d : addedTables())
        t.exec(QStringLiteral("DROP TABLE %1").arg(d.name));
}

TEST(LedgerUpgrade, AnOlderDatabaseGetsItsLinesInDateOrderAndOpeningsBeforeTheFirstDocument)
{
    TempDatabase t;
    // Must come before the documents are inserted: with the triggers still there, the lines would
    // write their own ledger rows and leave the upgrade nothing to rebuild.
    makeOlder(t);
    seedCatalogue(t, {100.0, 50.0, std::nullopt, 0.0});
    t.exec(QStringLiteral("INSERT INTO DOC_PRIH (ID_PRIHOD_DOC, DATE_PRIHOD) VALUES (1, '2026-02-10'), (2, '2026-02-03')"));
    t.exec(QStringLiteral("INSERT INTO TOV_PRIH (ID_TOVAR_PRIHOD, ID_TOVAR, PRICE_TOVAR, ID_PRIHOD_DOC, KOLVO_TOVAR) "
                          "VALUES (1, 1, 10, 1, 30), (2, 2, 10, 2, 20.5)"));
    t.exec(QStringLiteral("INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, ID_CLIENT) VALUES (1, '2026-02-10', 1), (2, '2026-02-05', 1)"));
    t.exec(QStringLiteral("INSERT INTO TOV_SALE (ID_TOVAR_SALE, ID_TOVAR, PRICE, ID_SALE, KOLVO_TOVAR) "
                          "VALUES (1, 1, 12, 1, 4), (2, 2, 12, 2, 3.5), (3, 4, 12, 2, 6)"));
    // «Остаток» as the rules left it, but for product 3 whose 9 came from nowhere the books know.
    t.exec(QStringLiteral("UPDATE TOVAR SET OSTATOK = CASE ID_TOVAR WHEN 1 THEN 126 WHEN 2 THEN 66 WHEN 3 THEN 9 "
                          "ELSE -6 END"));
    EXPECT_EQ(missingAddedTables(*t.db).size(), addedTables().size());
    // Returns the number of tables added. The views and triggers must come back with them, as the
    // next check shows.
    EXPECT_EQ(addMissingTables(*t.db), int(addedTables().size()));
    EXPECT_EQ(missingSchemaObjects(*t.db), QStringList());
    EXPECT_EQ(stockLedgerProblems(*t.db), QStringList());

    QStringList order;
    auto st = t.db->prepare(QStringLiteral("SELECT DATA_DVIG, VID, ID_TOVAR, KOLVO FROM STOCK_MOVES ORDER BY DATA_DVIG, ID_DVIG"));
    while (st.step())
        order << QStringLiteral("%1 %2 %3 %4").arg(st.value(0).toString(), st.value(1).toString()).arg(st.int64(2)).arg(st.value(3).toDouble());
    // An opening is the stored quantity with the rounded moves undone: 126 - 30 + 4 = 100 for
    // product 1 and 66 - 20 + 4 = 50 for product 2. Product 4 comes to -6 + 6 = 0 and gets no row.
    // Openings are dated the day before the earliest document of all, 3 February, and on 10
    // February the receipt precedes the sale.
    EXPECT_EQ(order, (QStringList{"2026-02-02 OPEN 1 100", "2026-02-02 OPEN 2 50", "2026-02-02 OPEN 3 9",
                                  "2026-02-03 PRIH 2 20", "2026-02-05 SALE 2 -4", "2026-02-05 SALE 4 -6",
                                  "2026-02-10 PRIH 1 30", "2026-02-10 SALE 1 -4"}));
    // And from now on the triggers keep it.
    t.exec(QStringLiteral("INSERT INTO TOV_SALE (ID_TOVAR_SALE, ID_TOVAR, PRICE, ID_SALE, KOLVO_TOVAR) VALUES (4, 1, 12, 2, 1)"));
    // The new line carries no date; its row must take 5 February from the header of sale 2.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM STOCK_MOVES WHERE VID = 'SALE' AND ID_LINE = 4 "
                                      "AND DATA_DVIG = '2026-02-05'")),
              1);
}

} // namespace
