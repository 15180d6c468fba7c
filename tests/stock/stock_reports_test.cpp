// «Движение товара» and «Остатки на дату» against figures the test keeps itself while it writes
// the books: every kind of row (openings, a receipt, a sale, a stocktaking, a write-off, a
// transfer out and in, returns both ways, a quantity typed over), periods and dates that fall
// between movements, on both engines.
#include "StockFixture.h"

#include "LedgerKinds.h"
#include "LedgerReports.h"
#include "ReportRender.h"
#include "ReportTable.h"

#include <QApplication>
#include <QFile>

#include <algorithm>
#include <map>

namespace varnok::testing {
namespace {

// One movement as the test made it.
struct Event {
    qint64 product;
    QDate date;
    // Signed: what comes in is positive, what goes out negative.
    double quantity;
    QString title, number;
    int seq; // the order it was written in
};

// `SetUp` writes the books once through the program's own tables and postings and notes every
// movement in `events` by hand. The tests work out their expected figures from `events` and
// compare them with what the report readers and pages give, so a change to the books needs a
// matching `note`.
struct ReportsTest : StockFixture {
    std::vector<Event> events;
    int seq = 0;
    qint64 received = 0; // the product the transfer made in the other warehouse
    // Purchase price by product, as it stands on the goods' cards after all the postings.
    std::map<qint64, double> cardPrice;

    // Only records the expectation and writes nothing to the database. The growing `seq` keeps the
    // order of movements that share a day.
    void note(qint64 product, const QDate &date, double qty, const char *title, const QString &number = {})
    {
        events.push_back({product, date, qty, QString::fromUtf8(title), number, ++seq});
    }

    void SetUp() override
    {
        StockFixture::SetUp();
        const QDate open(2026, 1, 1);
        // The base fixture has already put these quantities in the books; here they are only
        // mirrored.
        for (auto [id, qty] : {std::pair{1, 120.0}, {2, 80.0}, {3, 14.0}, {4, 300.0}})
            note(id, open, qty, "Начальный остаток");

        // A receipt and a sale through their windows' tables, with their numbers.
        TDataModule1 &d1 = *m->dm1;
        d1.DocPrihodTable->append();
        d1.DocPrihodTable->fieldByName(u"DATE_PRIHOD").setAsString(QStringLiteral("03.02.2026"));
        d1.DocPrihodTable->fieldByName(u"N_NAKLAD_PRIHOD").setAsString(QStringLiteral("ПН-0417"));
        d1.DocPrihodTable->fieldByName(u"POSTAVSHIK").setAsString(QStringLiteral("ООО «Агроторг-Поволжье»"));
        d1.DocPrihodTable->post();
        // No document number is set on the line here, so its document has to be posted first and
        // stay the current row.
        d1.TovarPrihodTable->append();
        d1.TovarPrihodTable->fieldByName(u"ID_TOVAR").setAsInteger(1);
        d1.TovarPrihodTable->fieldByName(u"PRICE_TOVAR").setAsFloat(58.20);
        d1.TovarPrihodTable->fieldByName(u"KOLVO_TOVAR").setAsFloat(40);
        d1.TovarPrihodTable->post();
        note(1, QDate(2026, 2, 3), 40, "Приход", QStringLiteral("ПН-0417"));

        TDataModule2 &d2 = *m->dm2;
        d2.DocTable->append();
        d2.DocTable->fieldByName(u"DATA_SALE").setAsString(QStringLiteral("05.02.2026"));
        d2.DocTable->fieldByName(u"N_NAKLAD").setAsString(QStringLiteral("1186"));
        d2.DocTable->fieldByName(u"ID_CLIENT").setAsInteger(1);
        d2.DocTable->post();
        d2.SaleTable->append();
        d2.SaleTable->fieldByName(u"ID_TOVAR").setAsInteger(1);
        d2.SaleTable->fieldByName(u"PRICE").setAsFloat(76.75);
        d2.SaleTable->fieldByName(u"KOLVO_TOVAR").setAsFloat(15);
        d2.SaleTable->post();
        // The first product now stands at 120 + 40 - 15 = 145.
        note(1, QDate(2026, 2, 5), -15, "Расход", QStringLiteral("1186"));

        // A stocktaking of the first warehouse: the sugar two short, the salt five over.
        const qint64 inv = count(QStringLiteral("2026-02-10"), QStringLiteral("18:00"));
        t.exec(QStringLiteral("UPDATE DOC_INV SET N_INV = 'И-3' WHERE ID_INV = %1").arg(inv));
        fillStocktaking(*t.db, inv);
        // The book holds 145, 80, 14 and 300, so only products 3 and 4 differ, by -2 and +5. The
        // first two match and must get no row, which is why no event is noted for them.
        for (auto [id, qty] : {std::pair{1, 145.0}, {2, 80.0}, {3, 12.0}, {4, 305.0}})
            counted(inv, id, qty);
        EXPECT_TRUE(postStockDocument(*t.db, stocktakingKind(), inv, MovedGoods::KeepCounted).posted);
        note(3, QDate(2026, 2, 10), -2, "Инвентаризация", QStringLiteral("И-3"));
        note(4, QDate(2026, 2, 10), 5, "Инвентаризация", QStringLiteral("И-3"));

        const qint64 spis = writeOff(QStringLiteral("2026-02-12"));
        t.exec(QStringLiteral("UPDATE DOC_SPIS SET N_SPIS = 'С-12' WHERE ID_SPIS = %1").arg(spis));
        line(writeOffKind(), spis, 1, 3, QStringLiteral("порча"));
        EXPECT_TRUE(postStockDocument(*t.db, writeOffKind(), spis).posted);
        // 145 - 3 leaves 142.
        note(1, QDate(2026, 2, 12), -3, "Списание", QStringLiteral("С-12"));

        // Ten of the rice to the other warehouse: the posting makes the product there.
        const qint64 per = transfer(QStringLiteral("2026-02-14"));
        t.exec(QStringLiteral("UPDATE DOC_PEREM SET N_PEREM = 'П-5' WHERE ID_PEREM = %1").arg(per));
        line(transferKind(), per, 2, 10);
        EXPECT_TRUE(postStockDocument(*t.db, transferKind(), per).posted);
        // The receiving product's number is known only after the posting. Being above 4 shows that
        // a new product was made and none of the opening four reused.
        received = t.scalar(QStringLiteral("SELECT ID_TOVAR_TO FROM TOV_PEREM WHERE ID_PEREM = %1").arg(per));
        EXPECT_GT(received, 4);
        // One document line gives two movements, one for each warehouse's product, and both carry
        // the document's number.
        note(2, QDate(2026, 2, 14), -10, "Перемещение (отгрузка)", QStringLiteral("П-5"));
        note(received, QDate(2026, 2, 14), 10, "Перемещение (поступление)", QStringLiteral("П-5"));

        // Returns as their postings write them: a row of their kind and «Остаток» moved by it;
        // a defective one back in and written off at once.
        t.exec(QStringLiteral("INSERT INTO DOC_VOZP (ID_VOZP, DATA_VOZP, N_VOZP, CLIENT, PROVEDEN) VALUES "
                              "(1, '2026-02-16', 'ВП-2', 'ИП Сорокина Анна Викторовна', '+')"));
        t.exec(QStringLiteral("INSERT INTO DOC_VOZV (ID_VOZV, DATA_VOZV, N_VOZV, POSTAVSHIK, PROVEDEN) VALUES "
                              "(1, '2026-02-17', 'ВП-7', 'ООО «Мельница»', '+')"));
        // Each entry holds the product, date, signed quantity, ledger code, the title the report
        // should show and the document number. After them the first product stands at 142 + 2 =
        // 144, the second at 70 + 1 - 1 = 70 and the third at 12 - 1 = 11.
        const std::tuple<qint64, const char *, double, const char *, const char *, const char *> returns[] = {
            {1, "2026-02-16", 2.0, "VOZ_IN", "Возврат от покупателя", "ВП-2"},
            {2, "2026-02-16", 1.0, "VOZ_IN", "Возврат от покупателя", "ВП-2"},
            {2, "2026-02-16", -1.0, "VOZ_BRAK", "Списание брака при возврате", "ВП-2"},
            {3, "2026-02-17", -1.0, "VOZ_OUT", "Возврат поставщику", "ВП-7"},
        };
        for (auto [id, date, qty, kind, title, number] : returns) {
            insert(QStringLiteral("INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, PRICE, VID, ID_DOC, ID_LINE, STAMP) "
                                  "VALUES (?1, ?2, ?3, 10, ?4, 1, 1, '2026-02-17 10:00:00')"),
                   {QString::fromLatin1(date), id, qty, QString::fromLatin1(kind)});
            // The card moves by the same quantity as the ledger row above, which keeps the two in
            // step for the `problems` check at the end.
            t.exec(QStringLiteral("UPDATE TOVAR SET OSTATOK = OSTATOK + %1 WHERE ID_TOVAR = %2").arg(qty).arg(id));
            note(id, QDate::fromString(QString::fromLatin1(date), Qt::ISODate), qty, title, QString::fromUtf8(number));
        }

        // The buckwheat typed over in the goods grid today: 144 on hand, 150 typed.
        Table *goods = m->dm2->TovarTable;
        goods->first();
        // The edit goes to the current row, so make sure that it is the buckwheat.
        EXPECT_EQ(goods->fieldByName(u"ID_TOVAR").asInteger(), 1);
        goods->edit();
        goods->fieldByName(u"OSTATOK").setAsFloat(150);
        goods->post();
        // The row carries the difference, 150 - 144 = 6, and today's date, so only periods that
        // reach the current day include it.
        note(1, QDate::currentDate(), 6, "Изменение остатка");

        // The column is named after an SQL keyword and has to stay in quotes, as does the "GROUP"
        // table below.
        t.exec(QStringLiteral("UPDATE TOVAR SET \"SELECT\" = 'Y'"));
        // Read after the transfer, so that the product it made has its price here too.
        auto st = t.db->prepare(QStringLiteral("SELECT ID_TOVAR, PRICE_PRIH FROM TOVAR"));
        while (st.step())
            cardPrice[st.int64(0)] = st.value(1).toDouble();
        EXPECT_EQ(problems(), QStringList());
    }

    // The goods in the reports' order: warehouse, group, name.
    std::vector<qint64> goodsInOrder()
    {
        // The database does the sorting, so names follow its own collation on either engine and
        // not Qt's string comparison.
        std::vector<qint64> ids;
        auto st = t.db->prepare(QStringLiteral("SELECT T.ID_TOVAR FROM TOVAR T JOIN \"GROUP\" G ON G.ID_KATEG = T.ID_KATEG "
                                               "ORDER BY G.ID_SKLAD, G.ID_KATEG, T.NAME_TOVAR"));
        while (st.step())
            ids.push_back(st.int64(0));
        return ids;
    }
    // The end date itself is included.
    double onHand(qint64 product, const QDate &end)
    {
        double q = 0;
        for (const Event &e : events)
            if (e.product == product && e.date <= end)
                q += e.quantity;
        return q;
    }
};

// A line of the moves report: `in` and `out` are both non-negative, and `after` is the product's
// quantity once the line is applied.
struct Row {
    qint64 product;
    QDate date;
    QString title, number;
    double in, out, after;
};

// Turns the rows into text so that a failed comparison prints them readably; the receipt shows as
// "1 2026-02-03 Приход №ПН-0417 +40 -0 =160". Numbers keep six significant digits, which hides
// tiny floating-point differences.
QString show(const std::vector<Row> &rows)
{
    QString s;
    for (const Row &r : rows)
        s += QStringLiteral("%1 %2 %3 №%4 +%5 -%6 =%7\n")
                 .arg(r.product)
                 .arg(r.date.toString(Qt::ISODate), r.title, r.number)
                 .arg(r.in)
                 .arg(r.out)
                 .arg(r.after);
    return s;
}

// The report's rows as its reader hands them to the layout.
std::vector<Row> readMoves(report::ReportDataReader &r)
{
    std::vector<Row> out;
    // Starts from `first()` each time, so the same reader can be passed in again.
    for (bool on = r.first(); on; on = r.next()) {
        auto v = [&](const char *f) { return r.value({}, QString::fromLatin1(f)); };
        out.push_back({v("ID_TOVAR").toLongLong(), v("DATA").toDate(), v("VID_NAME").toString(), v("N_DOC").toString(),
                       v("PRIHOD").toDouble(), v("RASHOD").toDouble(), v("OSTATOK").toDouble()});
    }
    return out;
}

struct PeriodCase {
    const char *what;
    QDate from, to;
};

// Both ends of a period are included. On the day without movements each product with stock gives
// just its opening line, the period before the books gives no rows at all, and the last one runs
// past today.
const PeriodCase periods[] = {
    {"all of it", QDate(2026, 1, 1), QDate::currentDate()},
    {"from between the receipt and the sale to between the write-off and the transfer", QDate(2026, 2, 4),
     QDate(2026, 2, 13)},
    {"a day on which nothing moved", QDate(2026, 2, 15), QDate(2026, 2, 15)},
    {"before the books", QDate(2025, 6, 1), QDate(2025, 12, 31)},
    {"the returns and after", QDate(2026, 2, 16), QDate(2030, 12, 31)},
};

TEST_F(ReportsTest, MovesGiveEveryRowWithTheQuantityBeforeAfterEachAndAtTheEnd)
{
    for (const PeriodCase &c : periods) {
        std::vector<Row> expected;
        for (qint64 id : goodsInOrder()) {
            double q = 0;
            std::vector<const Event *> in;
            for (const Event &e : events) {
                if (e.product != id)
                    continue;
                // Earlier movements fold into the opening quantity, those within the period are
                // listed, and later ones are ignored. For the first product from 4 to 13 February
                // the opening is 120 + 40 = 160, then the sale leaves 145 and the write-off 142.
                if (e.date < c.from)
                    q += e.quantity;
                else if (e.date <= c.to)
                    in.push_back(&e);
            }
            // A product is left out only when it has neither an opening quantity nor a movement.
            // The one made by the transfer opens at 0 in the full period and must still appear.
            if (q == 0 && in.empty())
                continue;
            // Within a day the order of writing decides: the defective return of 16 February must
            // come in before it is written off, or the running quantities would differ.
            std::sort(in.begin(), in.end(), [](const Event *a, const Event *b) {
                return a->date != b->date ? a->date < b->date : a->seq < b->seq;
            });
            expected.push_back({id, c.from, QStringLiteral("Остаток на начало периода"), {}, 0, 0, q});
            for (const Event *e : in) {
                q += e->quantity;
                // The signed quantity is split into two columns: -15 becomes 0 in and 15 out.
                expected.push_back({id, e->date, e->title, e->number, std::max(e->quantity, 0.0),
                                    std::max(-e->quantity, 0.0), q});
            }
        }
        MovesReader reader(*t.db, c.from, c.to);
        const std::vector<Row> got = readMoves(reader);
        EXPECT_EQ(show(got), show(expected)) << c.what;
        // Read again, as a second export of the same run does: the same rows.
        EXPECT_EQ(show(readMoves(reader)), show(got)) << c.what;
    }
}

// The page: the documents with their parties, the sums of the period and the quantity at its end.
TEST_F(ReportsTest, MovesPagesShowDocumentsSumsAndTheClosingQuantity)
{
    // The period ends in February, so the quantity typed over today stays out of the sums as long
    // as today is later.
    const QString text =
        report::toPlainText(ledgerReportPages(*t.db, LedgerReport::Moves, QDate(2026, 2, 1), QDate(2026, 2, 28)));
    for (const char *s : {"Движение товара", "ПН-0417", "ООО «Агроторг-Поволжье»", "ООО «Вега»", "порча",
                          "на склад Северный", "со склада Центральный", "Возврат от покупателя", "Возврат поставщику",
                          "ИП Сорокина Анна Викторовна", "ООО «Мельница»", "Списание брака при возврате", "брак",
                          "Остаток на конец периода:", "Итого за период:", "Гречка ядрица, 800 г"})
        EXPECT_TRUE(text.contains(QString::fromUtf8(s))) << s << '\n' << text.toStdString();
    // The buckwheat in February: 120 before, 40 + 2 in, 15 + 3 out, 144 after; its footer lines
    // come first, the spreadsheet's rows as the pages show them.
    MovesReader reader(*t.db, QDate(2026, 2, 1), QDate(2026, 2, 28));
    const report::Report rep = movesReport();
    const report::ReportTable table = report::tabulate(report::ReportJob(rep, &reader));
    QStringList sums, closing;
    for (const report::TableRow &r : table.rows) {
        QStringList cells;
        // Blank cells are dropped, so the comparison does not depend on which columns the figures
        // stand in.
        for (const report::TableCell &c : r.cells)
            if (!c.text.isEmpty())
                cells << c.text;
        // Only the first match is kept, which belongs to the first product in the report's order.
        if (sums.isEmpty() && cells.value(0) == u"Итого за период:")
            sums = cells;
        if (closing.isEmpty() && cells.value(0) == u"Остаток на конец периода:")
            closing = cells;
    }
    EXPECT_EQ(sums, (QStringList{QStringLiteral("Итого за период:"), QStringLiteral("42"), QStringLiteral("18")}));
    EXPECT_EQ(closing, (QStringList{QStringLiteral("Остаток на конец периода:"), QStringLiteral("144")}));
}

// A file made before the return documents and not upgraded yet: their rows show by their names,
// without numbers, and the other kinds keep theirs.
TEST_F(ReportsTest, MovesOfABookWithoutTheReturnsTablesShowTheirRowsWithoutNumbers)
{
    if (t.isServer())
        GTEST_SKIP() << "an older file";
    // Only the documents go; their rows in the ledger stay and must still be listed.
    t.exec(QStringLiteral("DROP TABLE DOC_VOZP"));
    t.exec(QStringLiteral("DROP TABLE DOC_VOZV"));
    MovesReader reader(*t.db, QDate(2026, 2, 16), QDate(2026, 2, 17));
    QStringList seen;
    for (const Row &r : readMoves(reader))
        if (!r.number.isEmpty() || r.title.startsWith(u'В') || r.title.contains(QStringLiteral("брак")))
            seen << r.title + u'|' + r.number;
    EXPECT_EQ(seen, (QStringList{QStringLiteral("Возврат от покупателя|"), QStringLiteral("Возврат от покупателя|"),
                                 QStringLiteral("Списание брака при возврате|"), QStringLiteral("Возврат поставщику|")}));
    // A second reader over the whole of February shows that the receipt still finds its number
    // with the return tables gone.
    MovesReader all(*t.db, QDate(2026, 2, 1), QDate(2026, 2, 28));
    bool receipt = false;
    for (const Row &r : readMoves(all))
        receipt = receipt || (r.title == u"Приход" && r.number == u"ПН-0417");
    EXPECT_TRUE(receipt);
}

TEST(LedgerKinds, EveryKindHasItsRussianName)
{
    const std::pair<const char *, const char *> names[] = {
        {"OPEN", "Начальный остаток"},      {"PRIH", "Приход"},
        {"SALE", "Расход"},                 {"KORR", "Изменение остатка"},
        {"INV", "Инвентаризация"},          {"SPIS", "Списание"},
        {"PER_OUT", "Перемещение (отгрузка)"}, {"PER_IN", "Перемещение (поступление)"},
        {"VOZ_IN", "Возврат от покупателя"}, {"VOZ_OUT", "Возврат поставщику"},
        {"VOZ_BRAK", "Списание брака при возврате"},
    };
    for (auto [kind, title] : names)
        EXPECT_EQ(ledgerKindTitle(QString::fromLatin1(kind)), QString::fromUtf8(title)) << kind;
    // A code without a title comes back unchanged.
    EXPECT_EQ(ledgerKindTitle(QStringLiteral("NEW_KIND")), QStringLiteral("NEW_KIND"));
}

struct StockCase {
    const char *what;
    QDate date;
};

// The first date lies before any movement, so its report must have no lines; the others fall on or
// between the movements noted in `SetUp`.
const StockCase stockDates[] = {
    {"before the books", QDate(2025, 12, 31)},
    {"the opening day", QDate(2026, 1, 1)},
    {"between the sale and the stocktaking", QDate(2026, 2, 7)},
    {"the day of the transfer", QDate(2026, 2, 14)},
    {"between the returns", QDate(2026, 2, 16)},
    {"today", QDate::currentDate()},
};

TEST_F(ReportsTest, StockAtADateIsTheSumOfTheRowsUpToItsEndValuedAtThePurchasePrice)
{
    // The first warehouse has its groups marked: «Крупы» alone; unmarked, both; the second whole.
    EXPECT_EQ(stockAtGroups(*t.db, {1}), (std::vector<qint64>{1}));
    EXPECT_EQ(stockAtGroups(*t.db, {2}), (std::vector<qint64>{3}));
    // This has to follow the two checks above, which rely on the marks. The readers below are
    // given their groups directly.
    t.exec(QStringLiteral("UPDATE \"GROUP\" SET SEL = 'N'"));
    EXPECT_EQ(stockAtGroups(*t.db, {1, 2}), (std::vector<qint64>{1, 2, 3}));

    for (const StockCase &c : stockDates) {
        for (const std::vector<qint64> &groups : {std::vector<qint64>{1, 2, 3}, std::vector<qint64>{2}}) {
            QString expected;
            double total = 0;
            for (qint64 id : goodsInOrder()) {
                const qint64 group = t.scalar(QStringLiteral("SELECT ID_KATEG FROM TOVAR WHERE ID_TOVAR = %1").arg(id));
                const double q = onHand(id, c.date);
                // Products whose quantity at the date is zero are not listed, for example the
                // transferred one before 14 February.
                if (std::find(groups.begin(), groups.end(), group) == groups.end() || q == 0)
                    continue;
                // Each line is rounded to two decimals before it is added, so the total equals the
                // sum of the printed lines. Two lines of 10.004 give 20.00, whereas rounding their
                // sum would give 20.01.
                const double sum = std::round(q * cardPrice[id] * 100) / 100;
                total += sum;
                expected += QStringLiteral("%1 %2 %3\n").arg(id).arg(q).arg(sum, 0, 'f', 2);
            }
            StockAtReader reader(*t.db, groups, c.date);
            QString got;
            double gotTotal = 0;
            for (bool on = reader.first(); on; on = reader.next()) {
                got += QStringLiteral("%1 %2 %3\n")
                           .arg(reader.value({}, QStringLiteral("ID_TOVAR")).toLongLong())
                           .arg(reader.value({}, QStringLiteral("KOLVO")).toDouble())
                           .arg(reader.value({}, QStringLiteral("SUMMA")).toDouble(), 0, 'f', 2);
                gotTotal += reader.value({}, QStringLiteral("SUMMA")).toDouble();
                // Compared exactly, since both sides should be the same stored price with no
                // arithmetic in between.
                EXPECT_EQ(reader.value({}, QStringLiteral("PRICE")).toDouble(),
                          cardPrice[reader.value({}, QStringLiteral("ID_TOVAR")).toLongLong()]);
            }
            EXPECT_EQ(got, expected) << c.what;
            // The page's grand total is the lines' sum.
            const QString text = report::toPlainText(ledgerReportPages(*t.db, LedgerReport::StockAt, c.date, c.date, groups));
            EXPECT_TRUE(text.contains(QStringLiteral("Остатки на дату")));
            // With no lines there is no total to look for, and only the title is required.
            if (!expected.isEmpty()) {
                // The page prints the total without thousands separators, so they are removed
                // here, while the decimal sign stays that of the locale.
                EXPECT_TRUE(text.contains(QLocale().toString(total, 'f', 2).remove(QLocale().groupSeparator())))
                    << c.what << ' ' << total << '\n'
                    << text.toStdString();
            }
            EXPECT_NEAR(gotTotal, total, 0.001);
        }
    }
}

// With today's quantities every product's stock is its «Остаток».
TEST_F(ReportsTest, StockTodayIsWhatTheGoodsHold)
{
    StockAtReader reader(*t.db, {1, 2, 3}, QDate::currentDate());
    int n = 0;
    for (bool on = reader.first(); on; on = reader.next(), ++n)
        EXPECT_EQ(reader.value({}, QStringLiteral("KOLVO")).toDouble(),
                  stock(reader.value({}, QStringLiteral("ID_TOVAR")).toLongLong()));
    // The four opening products and the one made by the transfer, all with stock left. Without
    // this count an empty report would pass the loop.
    EXPECT_EQ(n, 5);
}

// Both reports as pages for a look: PNG files when VARNOK_REPORT_PNG names a folder.
TEST_F(ReportsTest, PagesRenderToPictures)
{
    const QString folder = qEnvironmentVariable("VARNOK_REPORT_PNG");
    const report::ReportDocument moves =
        ledgerReportPages(*t.db, LedgerReport::Moves, QDate(2026, 2, 1), QDate::currentDate());
    const report::ReportDocument stock =
        ledgerReportPages(*t.db, LedgerReport::StockAt, QDate(2026, 2, 16), QDate(2026, 2, 16), {1, 2, 3});
    // The page counts are checked on every run, with or without a folder.
    ASSERT_GE(moves.pageCount(), 1);
    ASSERT_EQ(stock.pageCount(), 1);
    // With a folder given, the two reports are also written there as moves.pdf and stock-at.pdf.
    if (folder.isEmpty())
        return;
    EXPECT_TRUE(report::exportPdf(moves, folder + QStringLiteral("/moves.pdf")));
    EXPECT_TRUE(report::exportPdf(stock, folder + QStringLiteral("/stock-at.pdf")));
}

} // namespace
} // namespace varnok::testing

int main(int argc, char **argv)
{
    // The locale has to be in place before Qt first reads it from the environment, so this comes
    // ahead of QApplication. The number formats compared in the tests depend on it.
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LC_ALL", "");
    // The reports are laid out with fonts, which need a living application object, so it is
    // created before any test runs and lasts until they have finished.
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
