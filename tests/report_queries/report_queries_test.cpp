/*
 * Runs the queries and statements of the report data modules against a temporary database and
 * compares what they return, row by row and in order. A test seeds tables, sets the period, opens
 * a query and lets rows() turn the result into strings. SVOD and FINANCE are work tables, which
 * have to be emptied and refilled by a series of statements before their queries are opened. The
 * seed data is chosen so that a wrong filter, bound or sort key changes the expected list. The
 * database is declared before the module that uses its connection, so it is destroyed after it.
 */
#include "Dat_mod1.h"
#include "Graf_mod.h"
#include "PrintMod.h"
#include "Res_mod.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

using namespace varnok;
using varnok::testing::TempDatabase;

namespace {

// The usual period of these tests. Both days belong to it, and the seed data has documents on each
// and on the days just outside.
const QDate march1(2024, 3, 1), march10(2024, 3, 10);

// Cell as text. NULL becomes "-", which keeps it apart from an empty string and from 0, and dates
// take the form 2024-03-01.
QString text(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QStringLiteral("-");
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().toString(Qt::ISODate);
    return v.toString();
}

// Every row of an open dataset as "a|b|c" over the given columns.
QStringList rows(Dataset &ds, std::initializer_list<const char *> cols)
{
    // Everything has to be fetched before rowCount() can be used as the limit of the loop.
    ds.fetchAll();
    QStringList out;
    for (int r = 0; r < ds.rowCount(); ++r) {
        QStringList cells;
        for (const char *c : cols) {
            // A column that does not exist gives "?" and its name in the cell, so the failed
            // comparison says which one is missing.
            const int i = ds.fieldIndex(QString::fromLatin1(c));
            cells << (i < 0 ? QStringLiteral("?%1").arg(QLatin1String(c)) : text(ds.cell(r, i)));
        }
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Column names in result order, which works for a result without rows as well.
QStringList columns(Dataset &ds)
{
    QStringList out;
    for (const auto &d : ds.fieldDefs())
        out << d.name;
    return out;
}

// Closes the query first, so that one query can be run for several periods in turn. The dates are
// set before open(), which runs it.
void reopenWithPeriod(Query *q, const QDate &from, const QDate &to)
{
    q->close();
    q->setParam(QStringLiteral("START_PERIOD"), from);
    q->setParam(QStringLiteral("END_PERIOD"), to);
    q->open();
}

// Same two parameters for a statement that returns no rows and therefore needs no closing.
void execWithPeriod(Statement *st, const QDate &from, const QDate &to)
{
    st->setParam(QStringLiteral("START_PERIOD"), from);
    st->setParam(QStringLiteral("END_PERIOD"), to);
    st->exec();
}

// Two warehouses with goods of every mark, three partners and eight documents of each kind.
// Documents and lines are the same for sales and receipts, so one table of cases covers both;
// a line is told by its quantity.
void seedMovements(TempDatabase &t)
{
    // Names run against the keys: warehouse 1 is "Склад Б" and 2 is "Склад А", so sorting by name
    // and by key differ. Neither warehouse nor group is marked 'Y', yet the movement reports have
    // to show their goods.
    t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD, \"SELECT\") VALUES (1, 'Склад Б', 'N'), "
                          "(2, 'Склад А', NULL)"));
    t.exec(QStringLiteral("INSERT INTO \"GROUP\" (ID_KATEG, NAME_KATEG, ID_SKLAD, SEL) VALUES (1, 'Крупы', 1, 'N'), "
                          "(2, 'Мучное', 2, 'N')"));
    // The marks cover 'Y', 'N', a small 'y' and NULL. Only a capital 'Y' counts, so products 3, 4
    // and 5 must stay out of the reports.
    t.exec(QStringLiteral(
        "INSERT INTO TOVAR (ID_TOVAR, NAME_TOVAR, \"SELECT\", ID_KATEG, SHIFR, ED_IZM, OSTATOK) VALUES "
        "(1, 'Сахар', 'Y', 1, 'S-1', 'кг', 10), (2, 'Мука', 'Y', 2, 'M-2', 'кг', 20), "
        "(3, 'Соль', 'N', 2, 'C-3', 'кг', 0), (4, 'Перец', 'y', 2, 'P-4', 'г', 0), "
        "(5, 'Рис', NULL, 1, 'R-5', 'кг', 0)"));
    // Client and supplier 1 was renamed after its documents were written.
    for (const char *table : {"CLIENT (ID_CLIENT, CLIENT, SEL)", "POSTAVS (ID_POSTAVSHIK, POSTAVSHIK, SEL)"})
        t.exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'Яков Петров', 'Y'), (2, 'Борис', 'Y'), (3, 'Анна', 'N')")
                   .arg(QLatin1String(table)));
    // The name is the one written into the document, which may differ from the partner's present
    // name: document 1 says "Яков" while partner 1 is now "Яков Петров".
    struct Doc { int id; const char *date; int partner; const char *name; };
    // Documents 6 and 7 lie one day before and one day after the usual period, 5 belongs to an
    // unmarked partner, and 8 to partner 99, who has no row.
    const Doc docs[] = {{1, "2024-03-05", 1, "Яков"},  {2, "2024-03-01", 2, "Борис"}, {3, "2024-03-10", 1, "Яков"},
                        {4, "2024-03-01", 1, "Яков"},  {5, "2024-03-05", 3, "Анна"},  {6, "2024-02-29", 2, "Борис"},
                        {7, "2024-03-11", 2, "Борис"}, {8, "2024-03-05", 99, "Призрак"}};
    for (const auto &d : docs) {
        const QString n = QString::fromUtf8(d.name);
        // arg() fills every place with the lowest number at once, so the document's key also ends
        // up in the note number: document 3 becomes "Р3" here and "П3" in the receipts.
        t.exec(QStringLiteral("INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, ID_CLIENT, CLIENT, N_NAKLAD) "
                              "VALUES (%1, '%2', %3, '%4', 'Р%1')")
                   .arg(d.id).arg(QLatin1String(d.date)).arg(d.partner).arg(n));
        t.exec(QStringLiteral("INSERT INTO DOC_PRIH (ID_PRIHOD_DOC, DATE_PRIHOD, ID_POSTAVSHIK, POSTAVSHIK, "
                              "N_NAKLAD_PRIHOD) VALUES (%1, '%2', %3, '%4', 'П%1')")
                   .arg(d.id).arg(QLatin1String(d.date)).arg(d.partner).arg(n));
    }
    struct Line { int doc, tovar; double kolvo, price; };
    // Quantities 1 to 5 are the lines that should pass. From 100 up, a quantity marks a line that
    // some filter has to remove, so a wrong result names the filter at fault.
    const Line lines[] = {{1, 1, 1, 10},   {1, 2, 2, 20},   {2, 1, 3, 30},   {3, 2, 4, 40},
                          {4, 2, 5, 50},   {5, 1, 200, 1},  {6, 1, 300, 1},  {7, 1, 400, 1},
                          {8, 1, 500, 1},  {3, 3, 100, 1},  {3, 4, 101, 1},  {3, 5, 102, 1}};
    for (const auto &l : lines) {
        // The line carries a product name of its own, "строка", which must not turn up in place of
        // the name in TOVAR.
        t.exec(QStringLiteral("INSERT INTO TOV_SALE (ID_SALE, ID_TOVAR, NAME_TOVAR, KOLVO_TOVAR, PRICE) "
                              "VALUES (%1, %2, 'строка', %3, %4)")
                   .arg(l.doc).arg(l.tovar).arg(l.kolvo).arg(l.price));
        t.exec(QStringLiteral("INSERT INTO TOV_PRIH (ID_PRIHOD_DOC, ID_TOVAR, NAME_TOVAR, KOLVO_TOVAR, PRICE_TOVAR) "
                              "VALUES (%1, %2, 'строка', %3, %4)")
                   .arg(l.doc).arg(l.tovar).arg(l.kolvo).arg(l.price));
    }
}

// Quantities in result order, which identify the lines and show their sorting at the same time.
QStringList quantities(Query *q)
{
    QStringList out;
    for (const auto &r : rows(*q, {"KOLVO_TOVAR"}))
        out << r;
    return out;
}

// ------------------------------------------------------------------ movement reports

TEST(MovementReports, EachQueryKeepsMarkedLinesOfThePeriodInItsOwnOrder)
{
    TempDatabase t;
    seedMovements(t);
    TDataModule4 dm(*t.db);
    // Kept: marked product, marked partner, 1st..10th inclusive. Left out: 200 (partner not
    // marked), 300 and 400 (outside), 500 (partner row gone), 100-102 (product not marked 'Y').
    struct Case { Query *q; QStringList order; };
    // Sales and receipts share the expected orders. In the first pair partner 1 comes before 2 and
    // dates rise within a partner: 5 on March 1, 1 and 2 on March 5, 4 on March 10, then 3. By
    // name "Борис" would have put 3 first, as in the third pair. The second pair goes by date
    // first, the last by product 1 and then 2, with dates rising.
    const Case cases[] = {
        {dm.ClientRashodQry, {"5", "1", "2", "4", "3"}}, {dm.ClientPrihodQry, {"5", "1", "2", "4", "3"}},
        {dm.DataClientQry, {"5", "3", "1", "2", "4"}},   {dm.DataPostQry, {"5", "3", "1", "2", "4"}},
        {dm.ClientTovQry, {"3", "5", "2", "4", "1"}},    {dm.PostavTovQry, {"3", "5", "2", "4", "1"}},
        {dm.TovarRashodQry, {"3", "1", "5", "2", "4"}},  {dm.TovarPrihodQry, {"3", "1", "5", "2", "4"}},
    };
    for (const auto &c : cases) {
        reopenWithPeriod(c.q, march1, march10);
        EXPECT_EQ(quantities(c.q), c.order) << c.q->objectName().toStdString();
    }
}

TEST(MovementReports, RowsCarryWarehouseGroupProductAndTheDocumentsPartnerName)
{
    TempDatabase t;
    seedMovements(t);
    TDataModule4 dm(*t.db);
    reopenWithPeriod(dm.ClientRashodQry, march1, march10);
    // First row of the order checked above, the line with quantity 5. It belongs to document 4, so
    // the client reads "Яков", as written there, and the price is 50.
    EXPECT_EQ(rows(*dm.ClientRashodQry, {"KOLVO_TOVAR", "NAME_SKALD", "NAME_KATEG", "NAME_TOVAR", "SHIFR", "OSTATOK",
                                         "SELECT", "PRICE", "DATA_SALE", "ID_CLIENT", "CLIENT"})
                  .first(),
              QStringLiteral("5|Склад А|Мучное|Мука|M-2|20|Y|50|2024-03-01|1|Яков"));
    reopenWithPeriod(dm.TovarPrihodQry, march1, march10);
    // The receipt side names its columns differently, PRICE_TOVAR and DATE_PRIHOD, and its first
    // row is quantity 3 of document 2.
    EXPECT_EQ(rows(*dm.TovarPrihodQry, {"KOLVO_TOVAR", "NAME_SKALD", "NAME_TOVAR", "PRICE_TOVAR", "DATE_PRIHOD",
                                        "ID_POSTAVSHIK", "POSTAVSHIK"})
                  .first(),
              QStringLiteral("3|Склад Б|Сахар|30|2024-03-01|2|Борис"));
}

TEST(MovementReports, ShortPeriodsAndReversedPeriods)
{
    TempDatabase t;
    seedMovements(t);
    TDataModule4 dm(*t.db);
    const QDate march5(2024, 3, 5);
    struct Case { QDate from, to; QStringList kept; };
    // A period of one day keeps that day, which shows both bounds are inclusive. With the dates
    // reversed nothing can match, and the result is empty instead of an error.
    const Case cases[] = {{march1, march1, {"3", "5"}}, {march10, march10, {"4"}}, {march5, march5, {"1", "2"}},
                          {march10, march1, {}}};
    for (const auto &c : cases)
        for (Query *q : {dm.TovarRashodQry, dm.TovarPrihodQry}) {
            reopenWithPeriod(q, c.from, c.to);
            EXPECT_EQ(quantities(q), c.kept) << q->objectName().toStdString() << " " << c.from.toString().toStdString();
        }
}

// ------------------------------------------------------------------ SVOD

void rebuildSvod(TDataModule4 &dm, const QDate &from, const QDate &to)
{
    // InsPrih and InsRash add to the table, so the old rows must go first; the period can then be
    // changed freely between runs.
    dm.ClearSvod->exec();
    execWithPeriod(dm.InsPrih, from, to);
    execWithPeriod(dm.InsRash, from, to);
    // The query is opened again after the inserts, since its rows from an earlier run are out of
    // date.
    dm.SvodQry->close();
    dm.SvodQry->open();
}

TEST(Svod, RebuildTakesMarkedGoodsWhateverThePartnersMarkAndOrdersByProductThenDate)
{
    TempDatabase t;
    seedMovements(t);
    // A row left by an earlier run, which the rebuild has to remove.
    t.exec(QStringLiteral("INSERT INTO SVOD (ID_SKLAD, NAME_TOVAR) VALUES (7, 'старый прогон')"));
    TDataModule4 dm(*t.db);
    rebuildSvod(dm, march1, march10);
    QStringList got;
    for (const auto &r : rows(*dm.SvodQry, {"ID_SKLAD", "ID_TOVAR", "ALL_DATA", "KOLVO_PRIHOD", "KOLVO_RASHOD"}))
        got << r;
    // 200 is in (supplier and client unmarked); a day's receipts come before its sales.
    EXPECT_EQ(got, (QStringList{"1|1|2024-03-01|3|-", "1|1|2024-03-01|-|3", "1|1|2024-03-05|1|-",
                                "1|1|2024-03-05|200|-", "1|1|2024-03-05|-|1", "1|1|2024-03-05|-|200",
                                "2|2|2024-03-01|5|-", "2|2|2024-03-01|-|5", "2|2|2024-03-05|2|-",
                                "2|2|2024-03-05|-|2", "2|2|2024-03-10|4|-", "2|2|2024-03-10|-|4"}));
}

TEST(Svod, ReceiptAndSaleRowsFillOnlyTheirOwnSide)
{
    TempDatabase t;
    seedMovements(t);
    TDataModule4 dm(*t.db);
    // On March 10 there is one line, quantity 4, so the result is one receipt row and one sale
    // row.
    rebuildSvod(dm, march10, march10);
    const std::initializer_list<const char *> cols{
        "NAME_SKLAD", "NAME_KATEG", "NAME_TOVAR", "SHIFR", "ED_IZM", "OSTATOK", "DATA_PRIHOD", "KOLVO_PRIHOD",
        "PRICE_PRIHOD", "POSTAV", "NAKLAD_PRIHOD", "DATA_RASHOD", "KOLVO_RASHOD", "PRICE_RASHOD", "CLIENT",
        "NAKLAD_RASHOD", "ALL_DATA"};
    // A receipt leaves the sale columns NULL and the other way round, while ALL_DATA holds the
    // date of whichever side is filled. The notes "П3" and "Р3" tell the two sides apart.
    EXPECT_EQ(rows(*dm.SvodQry, cols),
              (QStringList{"Склад А|Мучное|Мука|M-2|кг|20|2024-03-10|4|40|Яков|П3|-|-|-|-|-|2024-03-10",
                           "Склад А|Мучное|Мука|M-2|кг|20|-|-|-|-|-|2024-03-10|4|40|Яков|Р3|2024-03-10"}));
}

TEST(Svod, EveryRunEmptiesTheTableFirst)
{
    TempDatabase t;
    seedMovements(t);
    TDataModule4 dm(*t.db);
    struct Case { QDate from, to; qint64 count; };
    // Running the same period twice has to give 12 again and not 24. The reversed period ends with
    // an empty table, so nothing of the run before it survives.
    const Case cases[] = {{march1, march10, 12}, {march1, march10, 12}, {march10, march10, 2}, {march10, march1, 0}};
    for (const auto &c : cases) {
        rebuildSvod(dm, c.from, c.to);
        // Counts in the table itself, so that rows the query might not show are noticed too.
        EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SVOD")), c.count);
        EXPECT_EQ(dm.SvodQry->rowCount(), c.count);
    }
}

// ------------------------------------------------------------------ price list

TEST(PriceList, MarkedGoodsOfTickedWarehousesByNames)
{
    TempDatabase t;
    // Warehouses 1 and 4 share a name and are both ticked. 2 has 'N' and 5 a small 'y', and
    // neither may appear.
    t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD, \"SELECT\") VALUES (1, 'Север', 'Y'), "
                          "(2, 'Юг', 'N'), (3, 'Восток', 'Y'), (4, 'Север', 'Y'), (5, 'Запад', 'y')"));
    // Group marks are mixed on purpose of the check: groups with 'N' and NULL still have to
    // appear, since the price list goes by the marks of product and warehouse.
    t.exec(QStringLiteral("INSERT INTO \"GROUP\" (ID_KATEG, NAME_KATEG, ID_SKLAD, SEL) VALUES (1, 'Чай', 1, 'N'), "
                          "(2, 'Кофе', 1, NULL), (3, 'Чай', 2, 'Y'), (4, 'Сахар', 3, 'Y'), (5, 'Чай', 4, 'N'), "
                          "(6, 'Пусто', 3, 'Y'), (7, 'Чай', 5, 'Y')"));
    // Of eight products four remain. "Чёрный" and "Ничто" are not marked 'Y', "Улун" and "Пуэр"
    // lie in warehouses that are not ticked. "Рафинад" has no prices and is listed all the same.
    t.exec(QStringLiteral(
        "INSERT INTO TOVAR (NAME_TOVAR, \"SELECT\", ID_KATEG, SHIFR, PRICE_PRIH, PRICE_RASH) VALUES "
        "('Зелёный', 'Y', 1, 'Z', 1, 2), ('Чёрный', 'N', 1, 'CH', 3, 4), ('Арабика', 'Y', 2, 'A', 5, 6), "
        "('Улун', 'Y', 3, 'U', 7, 8), ('Рафинад', 'Y', 4, 'R', NULL, NULL), ('Белый', 'Y', 5, 'B', 9, 10), "
        "('Ничто', 'y', 6, 'N', 0, 0), ('Пуэр', 'Y', 7, 'P', 0, 0)"));
    TDataModule3 dm(*t.db);
    dm.PriceListQry->open();
    // The two warehouses named "Север" and their groups "Чай" come out as one run.
    EXPECT_EQ(rows(*dm.PriceListQry, {"NAME_SKALD", "NAME_KATEG", "NAME_TOVAR", "SHIFR", "PRICE_PRIH", "PRICE_RASH"}),
              (QStringList{"Восток|Сахар|Рафинад|R|-|-", "Север|Кофе|Арабика|A|5|6", "Север|Чай|Белый|B|9|10",
                           "Север|Чай|Зелёный|Z|1|2"}));
}

// ------------------------------------------------------------------ bulk goods marks

TEST(SelectQry, MarksEveryProductOfMarkedGroupsInAllWarehouses)
{
    TempDatabase t;
    t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD) VALUES (1, 'А'), (2, 'Б')"));
    // Marked groups lie in both warehouses, one in each, next to one with 'N' and one with NULL.
    t.exec(QStringLiteral("INSERT INTO \"GROUP\" (ID_KATEG, NAME_KATEG, ID_SKLAD, SEL) VALUES (1, 'x', 1, 'Y'), "
                          "(2, 'y', 2, 'Y'), (3, 'z', 1, 'N'), (4, 'w', 2, NULL)"));
    // One product for each group, so the position in the result string tells the group. The
    // starting marks read "-NY-".
    t.exec(QStringLiteral("INSERT INTO TOVAR (ID_TOVAR, NAME_TOVAR, ID_KATEG, \"SELECT\") VALUES (1, 'a', 1, NULL), "
                          "(2, 'b', 2, 'N'), (3, 'c', 3, 'Y'), (4, 'd', 4, NULL)"));
    TDataModule2 dm(*t.db);
    // One character for each product in key order, "-" for NULL. The statement is prepared anew on
    // each call and so reads the present state.
    auto marks = [&] {
        QStringList out;
        auto st = t.db->prepare(QStringLiteral("SELECT coalesce(\"SELECT\", '-') FROM TOVAR ORDER BY ID_TOVAR"));
        while (st.step())
            out << st.value(0).toString();
        return out.join(QString());
    };
    struct Case { const char *param, *after; };
    // The second case works on what the first left. Product 3 keeps its 'Y' and product 4 its NULL
    // through both, since their groups are not marked.
    for (const Case &c : {Case{"Y", "YYY-"}, Case{"N", "NNY-"}}) {
        dm.SelectQry->setParam(QStringLiteral("PARAM"), QString::fromLatin1(c.param));
        dm.SelectQry->exec();
        EXPECT_EQ(marks(), QString::fromLatin1(c.after)) << c.param;
    }
}

// ------------------------------------------------------------------ finance summary

struct Finance {
    // Members are built in this order and destroyed in reverse, so the module has a database for
    // its whole life.
    TempDatabase t;
    TDataModule1 dm{*t.db};

    // The finance dialog's print steps, up to opening the queries the report reads.
    void run(const QDate &from, const QDate &to)
    {
        // Closed before the table behind it is emptied and filled again.
        dm.FinanceQry->close();
        dm.ClrFinQry->exec();
        // Movements go in first, then the totals by day, then those for the period. All six take
        // the same two dates.
        for (Statement *st : {dm.InsPrihMoney, dm.InsRashMoney, dm.InsPrihSumDay, dm.InsRashSumDay,
                              dm.InsSumPrihPeriod, dm.InsSumRashPeriod})
            execWithPeriod(st, from, to);
        // Changes rows that are already in the table, so it has to follow the inserts. It needs
        // just the end of the period, the date it gives them.
        dm.UpFinance->setParam(QStringLiteral("END_PERIOD"), to);
        dm.UpFinance->exec();
        // Opened last, when the work table is complete. Closing first lets run() be called again
        // with another period.
        for (Query *q : {dm.SumRashQry, dm.SumPrihQry, dm.FinanceQry}) {
            q->close();
            q->open();
        }
    }
    // Books money received in one warehouse. The rate is 28.5 here and 29 in rash(), so a row that
    // took its rate from the wrong side would show.
    void prih(int sklad, const char *date, double rub, double usd = 0)
    {
        t.exec(QStringLiteral("INSERT INTO PRIH_MON (ID_SKLAD, DATA_MONEY_PRIH, PRIH_MONEY_RUB, PRIH_MONEY_USD, "
                              "PRIH_KURS, ZA_CHTO_MONEY_PRIH, COMMENT_MONEY_PRIH) VALUES (%1, '%2', %3, %4, 28.5, "
                              "'за товар', 'прим.')")
                   .arg(sklad).arg(QLatin1String(date)).arg(rub).arg(usd));
    }
    void rash(int sklad, const char *date, double rub, double usd = 0)
    {
        t.exec(QStringLiteral("INSERT INTO RASH_MON (ID_SKLAD, DATA_RASH_MONEY, RASH_MONEY_RUB, RASH_MONEY_USD, "
                              "RASH_KURS, ZA_CHTO_MONEY_RASH, COMMENT_MONEY_RASH) VALUES (%1, '%2', %3, %4, 29, "
                              "'аренда', 'март')")
                   .arg(sklad).arg(QLatin1String(date)).arg(rub).arg(usd));
    }
    // The columns that identify a row of the summary: warehouse, date, kind of row and roubles.
    QStringList lines() { return rows(*dm.FinanceQry, {"ID_SKLAD", "FIN_DATE", "PRIZN", "MONEY_RUB"}); }
    // Receipts, then expenses, as "roubles|dollars;roubles|dollars". A side without rows to add up
    // gives NULL sums and reads "-|-".
    QString grand()
    {
        return rows(*dm.SumPrihQry, {"PrihRub", "PrihUSD"}).join(QLatin1Char(';')) + QLatin1Char(';') +
               rows(*dm.SumRashQry, {"RashRub", "RashUSD"}).join(QLatin1Char(';'));
    }
};

TEST(FinanceSummary, DayAndPeriodTotalsOfTickedWarehousesInReportOrder)
{
    Finance f;
    // Warehouse 5 sorts first by name but comes after 1 by key; 2, 3, 4 are not ticked.
    f.t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD, \"SELECT\") VALUES (1, 'Центр', 'Y'), "
                            "(2, 'Юг', 'N'), (3, 'Запад', 'y'), (4, 'Север', NULL), (5, 'Восток', 'Y')"));
    // Entered out of date order, so the sorting in the result has to come from the query. Two
    // receipts fall on March 3 to give a day total of more than one row.
    f.prih(1, "2024-03-03", 100, 1);
    f.prih(1, "2024-03-10", 3);
    f.prih(1, "2024-03-03", 50, 2);
    f.prih(1, "2024-03-05", 20);
    f.prih(1, "2024-03-01", 7);
    // One day before and one day after the period. Both must stay out of the day and period
    // totals.
    f.prih(1, "2024-02-29", 1000);
    f.prih(1, "2024-03-11", 1000);
    f.rash(1, "2024-03-05", 30, 4);
    f.rash(5, "2024-03-02", 5);
    // An amount of 9999 would stand out in any total that took in a warehouse with 'N', a small
    // 'y' or NULL.
    for (int unticked : {2, 3, 4}) {
        f.prih(unticked, "2024-03-03", 9999);
        f.rash(unticked, "2024-03-03", 9999);
    }
    f.run(march1, march10);
    // March 3 adds up to 100 + 50 = 150 and the period to 7 + 100 + 50 + 20 + 3 = 180. Movement
    // kinds begin with a space, which puts them before the totals of the same day in text order.
    // Period totals carry the last day of the period and so close the warehouse. Warehouse 5
    // received nothing and gets no receipt totals, not even zeros.
    EXPECT_EQ(f.lines(), (QStringList{
                             "1|2024-03-01| ПРИХОД|7",
                             "1|2024-03-01|ИТОГО ПРИХОД ЗА ДЕНЬ|7",
                             "1|2024-03-03| ПРИХОД|100",
                             "1|2024-03-03| ПРИХОД|50",
                             "1|2024-03-03|ИТОГО ПРИХОД ЗА ДЕНЬ|150",
                             "1|2024-03-05| ПРИХОД|20",
                             "1|2024-03-05| РАСХОД|30",
                             "1|2024-03-05|ИТОГО ПРИХОД ЗА ДЕНЬ|20",
                             "1|2024-03-05|ИТОГО РАСХОД ЗА ДЕНЬ|30",
                             "1|2024-03-10| ПРИХОД|3",
                             "1|2024-03-10|ИТОГО ПРИХОД ЗА ДЕНЬ|3",
                             "1|2024-03-10|ПРИХОД ЗА ПЕРИОД|180",
                             "1|2024-03-10|РАСХОД ЗА ПЕРИОД|30",
                             "5|2024-03-02| РАСХОД|5",
                             "5|2024-03-02|ИТОГО РАСХОД ЗА ДЕНЬ|5",
                             "5|2024-03-10|РАСХОД ЗА ПЕРИОД|5",
                         }));
    // Grand totals ignore the period.
    EXPECT_EQ(f.grand(), QStringLiteral("2180|3;35|4"));
}

TEST(FinanceSummary, OnlyMovementRowsCarryNameRateAndTexts)
{
    Finance f;
    f.t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD, \"SELECT\") VALUES (1, 'Центр', 'Y')"));
    f.prih(1, "2024-03-03", 100, 3.5);
    f.rash(1, "2024-03-03", 40, 1.25);
    f.run(march1, march10);
    // Total rows leave name, rate and both texts NULL. The amounts repeat because there is a
    // single movement on each side, so its day and period totals equal it.
    EXPECT_EQ(rows(*f.dm.FinanceQry, {"NAME_SKLAD", "PRIZN", "MONEY_RUB", "MONEY_USD", "KURS", "ZA_CHTO", "COMMENT"}),
              (QStringList{"Центр| ПРИХОД|100|3.5|28.5|за товар|прим.", "Центр| РАСХОД|40|1.25|29|аренда|март",
                           "-|ИТОГО ПРИХОД ЗА ДЕНЬ|100|3.5|-|-|-", "-|ИТОГО РАСХОД ЗА ДЕНЬ|40|1.25|-|-|-",
                           "-|ПРИХОД ЗА ПЕРИОД|100|3.5|-|-|-", "-|РАСХОД ЗА ПЕРИОД|40|1.25|-|-|-"}));
}

TEST(FinanceSummary, EachRunReplacesTheWorkTable)
{
    Finance f;
    f.t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD, \"SELECT\") VALUES (1, 'Центр', 'Y')"));
    // A row from an earlier run for a warehouse that does not exist here. The counts below would
    // be one too high if it stayed.
    f.t.exec(QStringLiteral("INSERT INTO FINANCE (ID_SKLAD, PRIZN) VALUES (9, 'от прошлого раза')"));
    f.prih(1, "2024-03-03", 100);
    struct Case { QDate from, to; qint64 count; };
    // One receipt gives three rows: the movement, its day total and its period total. The reversed
    // period leaves none.
    const Case cases[] = {{march1, march10, 3}, {march1, march10, 3}, {march10, march1, 0}};
    for (const auto &c : cases) {
        f.run(c.from, c.to);
        EXPECT_EQ(f.t.scalar(QStringLiteral("SELECT count(*) FROM FINANCE")), c.count);
        // The sums come out the same for the reversed period, although the work table is then
        // empty, so they are not taken from it.
        EXPECT_EQ(f.grand(), QStringLiteral("100|0;-|-"));
    }
}

TEST(FinanceSummary, NothingTickedLeavesTheTableAndTheGrandTotalsEmpty)
{
    Finance f;
    // The movements lie inside the period, so the missing tick is the sole reason for the empty
    // result.
    f.t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD, \"SELECT\") VALUES (1, 'Центр', 'N')"));
    f.prih(1, "2024-03-03", 100);
    f.rash(1, "2024-03-03", 10);
    f.run(march1, march10);
    EXPECT_EQ(f.dm.FinanceQry->rowCount(), 0);
    // With no ticked warehouse both sums are NULL and not 0.
    EXPECT_EQ(f.grand(), QStringLiteral("-|-;-|-"));
}

TEST(FinanceSummary, RowsOnThePlaceholderDateMoveToThePeriodsEnd)
{
    Finance f;
    f.t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD, \"SELECT\") VALUES (1, 'Центр', 'Y')"));
    f.prih(1, "1970-11-10", 1);
    // November 29, 1970 is the date that UpFinance replaces by the end of the period. This receipt
    // and its day total therefore appear under November 30, while those of November 10 keep their
    // date.
    f.prih(1, "1970-11-29", 5);
    f.run(QDate(1970, 11, 1), QDate(1970, 11, 30));
    EXPECT_EQ(f.lines(), (QStringList{"1|1970-11-10| ПРИХОД|1", "1|1970-11-10|ИТОГО ПРИХОД ЗА ДЕНЬ|1",
                                      "1|1970-11-30| ПРИХОД|5", "1|1970-11-30|ИТОГО ПРИХОД ЗА ДЕНЬ|5",
                                      "1|1970-11-30|ПРИХОД ЗА ПЕРИОД|6"}));
}

// ------------------------------------------------------------------ result columns

TEST(ReportQueries, ResultColumnsAreNamedAsTheReportsReadThem)
{
    // The tables stay empty here, since column names do not depend on rows.
    TempDatabase t;
    TDataModule1 dm1(*t.db);
    TDataModule3 dm3(*t.db);
    TDataModule4 dm4(*t.db);
    // Compared as a whole list, so a renamed, moved or added column fails. The four sales queries
    // share this list.
    const QStringList sale{"ID_SKLAD", "NAME_SKALD", "ID_KATEG", "NAME_KATEG", "SEL", "ID_TOVAR", "NAME_TOVAR",
                           "SHIFR", "OSTATOK", "SELECT", "KOLVO_TOVAR", "PRICE", "ID_TOVAR_SALE", "DATA_SALE",
                           "ID_CLIENT", "CLIENT"};
    // Shorter than the sales list: no SEL, OSTATOK or SELECT and no key of the line, and price,
    // date and partner have names of their own.
    const QStringList receipt{"ID_SKLAD", "NAME_SKALD", "ID_KATEG", "NAME_KATEG", "ID_TOVAR", "NAME_TOVAR", "SHIFR",
                              "KOLVO_TOVAR", "PRICE_TOVAR", "DATE_PRIHOD", "ID_POSTAVSHIK", "POSTAVSHIK"};
    struct Case { Query *q; QStringList cols; };
    // SvodQry and FinanceQry say NAME_SKLAD where the others say NAME_SKALD. Both spellings are
    // what a reader of the result has to ask for, so neither can be changed on one side alone.
    const Case cases[] = {
        {dm4.ClientRashodQry, sale}, {dm4.DataClientQry, sale}, {dm4.ClientTovQry, sale}, {dm4.TovarRashodQry, sale},
        {dm4.ClientPrihodQry, receipt}, {dm4.DataPostQry, receipt}, {dm4.PostavTovQry, receipt},
        {dm4.TovarPrihodQry, receipt},
        {dm4.SvodQry, {"ID_SKLAD", "NAME_SKLAD", "ID_KATEG", "NAME_KATEG", "ID_TOVAR", "NAME_TOVAR", "SHIFR", "ED_IZM",
                       "OSTATOK", "DATA_PRIHOD", "KOLVO_PRIHOD", "PRICE_PRIHOD", "POSTAV", "NAKLAD_PRIHOD",
                       "DATA_RASHOD", "KOLVO_RASHOD", "PRICE_RASHOD", "CLIENT", "NAKLAD_RASHOD", "ALL_DATA"}},
        {dm3.PriceListQry, {"NAME_SKALD", "NAME_KATEG", "NAME_TOVAR", "SHIFR", "PRICE_PRIH", "PRICE_RASH"}},
        {dm1.FinanceQry, {"ID_SKLAD", "NAME_SKLAD", "FIN_DATE", "MONEY_RUB", "MONEY_USD", "KURS", "ZA_CHTO", "COMMENT",
                          "PRIZN"}},
        {dm1.SumPrihQry, {"PrihRub", "PrihUSD"}},
        {dm1.SumRashQry, {"RashRub", "RashUSD"}},
    };
    for (const auto &c : cases) {
        // Building a data module must not run its queries, because the period is not yet known
        // then.
        EXPECT_FALSE(c.q->active()) << c.q->objectName().toStdString() << " is open before it is asked for";
        // The period is set on all of them alike, including PriceListQry, which another test opens
        // without one.
        reopenWithPeriod(c.q, march1, march10);
        EXPECT_EQ(columns(*c.q), c.cols) << c.q->objectName().toStdString();
    }
}

} // namespace
