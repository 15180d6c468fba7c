// The cost pass over a real ledger, on both engines: receipt and sales lines written to their
// tables (their ledger rows come from the triggers, whoever writes), the other kinds' rows as
// their postings write them; the table of cases and random books with backdated documents set
// against the model; the reports' figures, totals and marks.
#include "CostCases.h"
#include "CostModel.h"
#include "CostReports.h"
#include "LedgerCost.h"
#include "Returns.h"
#include "ReportRender.h"
#include "StockDocuments.h"
#include "TempDatabase.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <map>
#include <random>

using namespace varnok;
using namespace varnok::stock;
using namespace varnok::testing;

namespace {

const QDate dayZero(2026, 1, 1);

// Writes ledger rows the way the program comes by them.
struct Books {
    TempDatabase t;
    qint64 group1 = 0, group2 = 0;
    int docNo = 0;

    Books()
    {
        t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Центральный')"));
        t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Северный')"));
        t.exec(QStringLiteral("INSERT INTO \"GROUP\" (NAME_KATEG, ID_SKLAD) VALUES ('Бакалея', 1)"));
        t.exec(QStringLiteral("INSERT INTO \"GROUP\" (NAME_KATEG, ID_SKLAD) VALUES ('Бакалея', 2)"));
        t.exec(QStringLiteral("INSERT INTO CLIENT (CLIENT, INN) VALUES ('ООО «Ромашка»', '7701234567')"));
        t.exec(QStringLiteral("INSERT INTO CLIENT (CLIENT, INN) VALUES ('ИП Васильев Пётр Андреевич', '7702234567')"));
        group1 = 1;
        group2 = 2;
    }
    Database &db() { return *t.db; }

    qint64 insert(const QString &sql, const QVariantList &values)
    {
        auto st = db().prepare(sql);
        for (int i = 0; i < values.size(); ++i)
            st.bind(i + 1, values[i]);
        st.run();
        return db().lastInsertRowId();
    }
    qint64 good(const QString &name, double cardPrice, qint64 group, bool marked = true)
    {
        return insert(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, SHIFR, PRICE_PRIH, PRICE_RASH, OSTATOK, "
                                     "\"SELECT\") VALUES (?1, ?2, ?3, ?4, ?5, 0, ?6)"),
                      {name, group, QStringLiteral("А-%1").arg(name.size() * 7 + qint64(cardPrice)), cardPrice,
                       cardPrice * 1.3, marked ? QStringLiteral("Y") : QStringLiteral("N")});
    }
    void receipt(const QDate &date, qint64 product, double qty, double price)
    {
        const qint64 doc = insert(QStringLiteral("INSERT INTO DOC_PRIH (DATE_PRIHOD, N_NAKLAD_PRIHOD) VALUES (?1, ?2)"),
                                  {date, QStringLiteral("П-%1").arg(++docNo)});
        insert(QStringLiteral("INSERT INTO TOV_PRIH (NAME_TOVAR, ID_TOVAR, PRICE_TOVAR, ID_PRIHOD_DOC, SUMMA, KOLVO_TOVAR) "
                              "VALUES ('т', ?1, ?2, ?3, ?4, ?5)"),
               {product, price, doc, qty * price, qty});
    }
    // A sale whose net amount (without both taxes) is given; returns the sales line.
    qint64 sale(const QDate &date, qint64 product, double qty, double net, qint64 client = 1)
    {
        const qint64 doc = insert(QStringLiteral("INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD, ID_CLIENT) VALUES (?1, ?2, ?3)"),
                                  {date, QString::number(++docNo), client});
        return insert(QStringLiteral("INSERT INTO TOV_SALE (NAME_TOVAR, ID_TOVAR, PRICE, ID_SALE, SUMMA, ALL_SUMMA, "
                                     "KOLVO_TOVAR, NDS, NALOG) VALUES ('т', ?1, ?2, ?3, ?4, ?5, ?6, 20, 0)"),
                      {product, net * 1.2 / qty, doc, net * 1.2, net, qty});
    }
    // A row of a posted document of the other kinds, as its posting writes it.
    void move(const QDate &date, qint64 product, double qty, const char *kind, qint64 doc, qint64 line, double price = 0)
    {
        insert(QStringLiteral("INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, PRICE, VID, ID_DOC, ID_LINE, STAMP) "
                              "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, '2026-01-01 09:00:00')"),
               {date, product, qty, price > 0 ? QVariant(price) : QVariant(), QString::fromLatin1(kind), doc, line});
    }
};

const char *vidOf(CostKind k, double qty)
{
    switch (k) {
    case CostKind::Opening: return "OPEN";
    case CostKind::Receipt: return "PRIH";
    case CostKind::Sale: return "SALE";
    case CostKind::Stocktaking: return "INV";
    case CostKind::Correction: return "KORR";
    case CostKind::WriteOff: return "SPIS";
    case CostKind::TransferOut: return "PER_OUT";
    case CostKind::TransferIn: return "PER_IN";
    case CostKind::ReturnIn: return "VOZ_IN";
    case CostKind::ReturnOut: return "VOZ_OUT";
    }
    return qty < 0 ? "SPIS" : "INV";
}

// Each row written on a day of its own, in the order given.
void write(Books &b, const CostRow &r, qint64 product, const QDate &date)
{
    if (r.kind == CostKind::Receipt && r.quantity > 0)
        b.receipt(date, product, r.quantity, r.price);
    else if (r.kind == CostKind::Sale && r.quantity < 0)
        b.sale(date, product, -r.quantity, -r.quantity * 10);
    else
        b.move(date, product, r.quantity, vidOf(r.kind, r.quantity), 900, r.pairLine ? r.pairLine : r.line, r.price);
}

std::vector<RowCost> passAll(Database &db, std::optional<std::vector<qint64>> goods, const QDate &until,
                             int pageRows = 0)
{
    std::vector<RowCost> out;
    LedgerCostPass pass(db);
    pass.setGoods(std::move(goods));
    pass.setPageRows(pageRows);
    pass.run(until, [&](const LedgerCostRow &, const RowCost &c) { out.push_back(c); });
    return out;
}

TEST(LedgerCost, TableOfCasesThroughTheLedger)
{
    Books b;
    for (const costcases::Case &c : costcases::cases()) {
        bool returns = false;
        for (const costcases::Step &s : c.steps)
            returns = returns || s.row.kind == CostKind::ReturnIn;
        if (returns)
            continue; // a return's row does not yet name its sales line: the rule's own test has these
        SCOPED_TRACE(c.name);
        b.t.exec(QStringLiteral("DELETE FROM DVIG_TOV"));
        std::map<qint64, qint64> ids;
        std::vector<qint64> goods;
        for (const costcases::Step &s : c.steps)
            if (!ids.count(s.row.product)) {
                auto card = c.cards.find(s.row.product);
                ids[s.row.product] = b.good(QStringLiteral("Товар %1").arg(s.row.product),
                                            card == c.cards.end() ? 0.0 : card->second, b.group1);
                goods.push_back(ids[s.row.product]);
            }
        for (size_t i = 0; i < c.steps.size(); ++i)
            write(b, c.steps[i].row, ids[c.steps[i].row.product], dayZero.addDays(qint64(i)));
        const std::vector<RowCost> got = passAll(b.db(), goods, dayZero.addYears(1));
        ASSERT_EQ(got.size(), c.steps.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].value, c.steps[i].value) << "step " << i;
            EXPECT_EQ(got[i].estimate, c.steps[i].estimate) << "step " << i;
        }
    }
}

// The model's random books written to the database: receipts and sales as documents (a fifth
// of them backdated, so their rows come late in creation but early in the ledger), the other
// kinds as posted rows. Returns from customers are left out: their rows do not yet name the
// sales line they take back.
struct RandomBooks {
    Books b;
    std::map<long long, long long> cardKop;
    std::map<long long, qint64> ids; // model product -> TOVAR
    std::vector<costmodel::ModelRow> rows;
    std::map<qint64, qint64> clientOfLine; // model line -> client

    explicit RandomBooks(std::mt19937 &rnd, int documents)
    {
        for (long long p = 1; p <= 6; ++p) {
            cardKop[p] = std::uniform_int_distribution<int>(100, 500000)(rnd);
            ids[p] = b.good(QStringLiteral("Товар «%1» высшего сорта").arg(p), cardKop[p] / 100.0, p <= 3 ? b.group1 : b.group2,
                            p % 2 == 1);
        }
        for (const costmodel::ModelRow &r : costmodel::randomLedger(rnd, documents))
            if (r.kind != CostKind::ReturnIn)
                rows.push_back(r);
        Database::Action act(b.db());
        for (const costmodel::ModelRow &r : rows) {
            const QDate date = dayZero.addDays(r.date);
            const qint64 product = ids[r.product];
            if (r.kind == CostKind::Receipt)
                b.receipt(date, product, double(r.qty), r.priceKop / 100.0);
            else if (r.kind == CostKind::Sale) {
                const qint64 client = 1 + r.line % 2;
                clientOfLine[r.line] = client;
                // A net amount of whole kopecks: 7,77 р. a unit.
                b.sale(date, product, double(-r.qty), double(-r.qty) * 7.77, client);
            } else
                b.move(date, product, double(r.qty), vidOf(r.kind, double(r.qty)), 500 + r.line, r.pair ? r.pair : r.line,
                       r.priceKop / 100.0);
        }
        act.commit();
    }
};

TEST(LedgerCost, RandomBooksAgreeWithTheModel)
{
    std::mt19937 rnd(280002);
    const int rounds = onServer() ? 12 : 40;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        RandomBooks books(rnd, 30 + round * 5);
        const std::vector<costmodel::ModelOut> want = costmodel::model(books.rows, books.cardKop);
        // Read at once, and in pages by key as a server reads it (a page boundary within a day).
        for (int page : {0, 7}) {
            SCOPED_TRACE(page);
            const std::vector<RowCost> got = passAll(books.b.db(), std::nullopt, dayZero.addYears(2), page);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < got.size(); ++i) {
                ASSERT_EQ(got[i].value, want[i].value) << "ledger row " << i;
                ASSERT_EQ(got[i].estimate, want[i].estimate) << "ledger row " << i;
            }
        }
    }
}

// The reports' figures for a period and a date against the model's.
TEST(LedgerCost, MarginAndStockValueOfTheMarkedGoodsAgreeWithTheModel)
{
    std::mt19937 rnd(280003);
    const int rounds = onServer() ? 6 : 20;
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        RandomBooks books(rnd, 120);
        const int from = 10 + round % 15, to = from + 20;
        // The model's cost of each sale of the period, by product and by client.
        std::vector<costmodel::ModelRow> ordered = books.rows;
        std::stable_sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) {
            return std::pair(a.date, a.created) < std::pair(b.date, b.created);
        });
        const std::vector<costmodel::ModelOut> costs = costmodel::model(books.rows, books.cardKop);
        std::map<qint64, CostFigures> byProduct, byClient;
        for (size_t i = 0; i < ordered.size(); ++i) {
            const costmodel::ModelRow &r = ordered[i];
            if (r.kind != CostKind::Sale || r.date < from || r.date > to || r.product % 2 == 0)
                continue;
            for (CostFigures *f : {&byProduct[books.ids[r.product]], &byClient[books.clientOfLine[r.line]]}) {
                f->quantity += double(-r.qty);
                f->revenue += -r.qty * 777;
                f->cost += -costs[i].value;
                f->estimate = f->estimate || costs[i].estimate;
            }
        }
        // Only the odd goods are marked: the others' rows come in only as transfers bring them.
        const std::vector<qint64> goods = markedGoods(books.b.db());
        ASSERT_EQ(goods.size(), 3u);
        for (bool clients : {false, true}) {
            const CostFigureSet got = marginFigures(books.b.db(), goods, dayZero.addDays(from), dayZero.addDays(to), clients);
            const std::map<qint64, CostFigures> &want = clients ? byClient : byProduct;
            EXPECT_EQ(got.lines.size(), want.size());
            for (const auto &[key, w] : want) {
                SCOPED_TRACE(key);
                ASSERT_TRUE(got.lines.count(key));
                const CostFigures &g = got.lines.at(key);
                EXPECT_EQ(g.quantity, w.quantity);
                EXPECT_EQ(g.revenue, w.revenue);
                EXPECT_EQ(g.cost, w.cost);
                EXPECT_EQ(g.estimate, w.estimate);
            }
        }
        std::map<long long, costmodel::ModelProduct> end;
        costmodel::model(books.rows, books.cardKop, &end, to);
        const CostFigureSet value = stockValueFigures(books.b.db(), goods, dayZero.addDays(to));
        for (long long p = 1; p <= 6; p += 2) {
            const costmodel::ModelProduct m = end.count(p) ? end[p] : costmodel::ModelProduct{};
            const qint64 id = books.ids[p];
            if (m.qty == 0 && m.val == 0) {
                EXPECT_FALSE(value.lines.count(id)) << p;
                continue;
            }
            ASSERT_TRUE(value.lines.count(id)) << p;
            EXPECT_EQ(value.lines.at(id).quantity, double(m.qty)) << p;
            EXPECT_EQ(value.lines.at(id).value, m.val) << p;
            EXPECT_EQ(value.lines.at(id).estimate, m.qty < 0) << p;
        }
    }
}

// A receipt entered after the sale but dated before it costs the sale; moving a sales
// document's date moves its row in the ledger and its cost with it.
TEST(LedgerCost, BackdatedReceiptAndAMovedSaleAreCostedByDate)
{
    Books b;
    const qint64 g = b.good(QStringLiteral("Гречка ядрица, 900 г"), 40.00, b.group1);
    b.receipt(QDate(2026, 3, 2), g, 10, 50.00);
    b.sale(QDate(2026, 3, 20), g, 10, 900);
    b.receipt(QDate(2026, 3, 10), g, 10, 70.00); // entered late, dated before the sale
    const CostFigureSet first = marginFigures(b.db(), {g}, QDate(2026, 3, 1), QDate(2026, 3, 31), false);
    EXPECT_EQ(first.lines.at(g).cost, 60000); // 10 of 20 at an average of 60,00
    EXPECT_FALSE(first.lines.at(g).estimate);
    // The sale moved before both receipts: below zero, at the card's price, marked.
    b.t.exec(QStringLiteral("UPDATE DOC_SALE SET DATA_SALE = '2026-03-01'"));
    const CostFigureSet moved = marginFigures(b.db(), {g}, QDate(2026, 3, 1), QDate(2026, 3, 31), false);
    EXPECT_EQ(moved.lines.at(g).cost, 40000);
    EXPECT_TRUE(moved.lines.at(g).estimate);
    EXPECT_EQ(moved.lines.at(g).revenue, 90000);
    // Stock on the last day: the receipts cover the ten sold short, ten remain at 70,00.
    const CostFigureSet value = stockValueFigures(b.db(), {g}, QDate(2026, 3, 31));
    EXPECT_EQ(value.lines.at(g).quantity, 10);
    EXPECT_EQ(value.lines.at(g).value, 70000);
}

// A product marked alone whose goods came in by transfer: the sending product's rows are read
// too, and the transfer brings their average.
TEST(LedgerCost, TransferIntoAMarkedProductBringsTheSendersAverage)
{
    Books b;
    const qint64 from = b.good(QStringLiteral("Сахар-песок, 1 кг"), 55.00, b.group1, false);
    const qint64 to = b.good(QStringLiteral("Сахар-песок, 1 кг"), 99.00, b.group2, true);
    b.receipt(QDate(2026, 4, 1), from, 100, 60.00);
    b.receipt(QDate(2026, 4, 2), from, 100, 64.00);
    b.move(QDate(2026, 4, 5), from, -50, "PER_OUT", 1, 1);
    b.move(QDate(2026, 4, 5), to, 50, "PER_IN", 1, 1);
    b.sale(QDate(2026, 4, 6), to, 20, 2000);
    EXPECT_EQ(withTransferSources(b.db(), {to}), (std::vector<qint64>{from, to}));
    const CostFigureSet m = marginFigures(b.db(), markedGoods(b.db()), QDate(2026, 4, 1), QDate(2026, 4, 30), false);
    ASSERT_EQ(m.lines.size(), 1u);
    EXPECT_EQ(m.lines.at(to).cost, 124000); // 20 at 62,00, not at the card's 99,00
    EXPECT_EQ(m.lines.at(to).revenue, 200000);
}

// The report as printed: rows, totals per group and warehouse, margin in percent weighted by
// revenue, the mark of a figure that is an estimate.
TEST(LedgerCost, MarginReportPrintsTotalsWeightedPercentAndTheNegativeMark)
{
    Books b;
    const qint64 a = b.good(QStringLiteral("Рис круглозёрный, 800 г"), 70.00, b.group1);
    const qint64 c = b.good(QStringLiteral("Пшено шлифованное, 800 г"), 30.00, b.group1);
    const qint64 n = b.good(QStringLiteral("Мука пшеничная, 2 кг"), 80.00, b.group2);
    b.receipt(QDate(2026, 5, 4), a, 100, 70.00);
    b.receipt(QDate(2026, 5, 4), c, 100, 30.00);
    b.sale(QDate(2026, 5, 5), a, 10, 1000.00); // margin 300,00 of 1 000,00: 30 %
    b.sale(QDate(2026, 5, 5), c, 90, 3000.00); // margin 300,00 of 3 000,00: 10 %
    b.sale(QDate(2026, 5, 6), n, 5, 500.00);   // none received: 5 at the card's 80,00, marked
    const QString text =
        report::toPlainText(costReportPages(b.db(), CostReport::MarginByGoods, QDate(2026, 5, 1), QDate(2026, 5, 31)));
    auto has = [&](const QString &s) { return text.contains(s); };
    EXPECT_TRUE(has(QStringLiteral("Валовая прибыль"))) << text.toStdString();
    EXPECT_TRUE(has(QStringLiteral("Рис круглозёрный, 800 г")));
    EXPECT_TRUE(has(QStringLiteral("Итого по группе:")));
    EXPECT_TRUE(has(QStringLiteral("Итого по складу:")));
    // The group's 600,00 of 4 000,00 is 15 %, not the 20 % the rows' percentages average to.
    EXPECT_TRUE(has(QStringLiteral("15,00"))) << text.toStdString();
    EXPECT_TRUE(has(QStringLiteral("4000,00")));
    EXPECT_TRUE(has(QStringLiteral("600,00")));
    EXPECT_TRUE(has(QStringLiteral("отрицательный остаток")));
    // All: 4 500,00 revenue, 3 800,00 cost, 700,00 margin, 15,56 %.
    EXPECT_TRUE(has(QStringLiteral("4500,00")));
    EXPECT_TRUE(has(QStringLiteral("3800,00")));
    EXPECT_TRUE(has(QStringLiteral("15,56")));
    const int marks = int(text.count(QStringLiteral("отрицательный остаток")));
    EXPECT_EQ(marks, 1);

    const QString byClient =
        report::toPlainText(costReportPages(b.db(), CostReport::MarginByClients, QDate(2026, 5, 1), QDate(2026, 5, 31)));
    EXPECT_TRUE(byClient.contains(QStringLiteral("ООО «Ромашка»")));
    EXPECT_TRUE(byClient.contains(QStringLiteral("15,56")));

    const QString value =
        report::toPlainText(costReportPages(b.db(), CostReport::StockValue, QDate(2026, 5, 31), QDate(2026, 5, 31)));
    EXPECT_TRUE(value.contains(QStringLiteral("Остатки с оценкой")));
    EXPECT_TRUE(value.contains(QStringLiteral("6300,00"))); // 90 of the rice at 70,00
    EXPECT_TRUE(value.contains(QStringLiteral("300,00")));  // 10 of the millet at 30,00
    EXPECT_TRUE(value.contains(QStringLiteral("-400,00"))); // 5 short of the flour at 80,00
    EXPECT_TRUE(value.contains(QStringLiteral("отрицательный остаток")));
}

// The warehouse documents as their posting writes them: a transfer into the other warehouse
// (the receiving product made by the posting) brings the sender's average, a write-off leaves at
// the average, and un-posting takes both out of the figures again.
TEST(LedgerCost, PostedTransferAndWriteOffAreCostedAsTheirRowsSay)
{
    Books b;
    const qint64 sugar = b.good(QStringLiteral("Сахар-песок, 1 кг"), 55.00, b.group1);
    b.t.exec(QStringLiteral("UPDATE TOVAR SET ED_IZM = 'кг', OSTATOK = 200 WHERE ID_TOVAR = %1").arg(sugar));
    b.receipt(QDate(2026, 4, 1), sugar, 100, 60.00);
    b.receipt(QDate(2026, 4, 2), sugar, 100, 64.00);
    const qint64 doc = b.insert(QStringLiteral("INSERT INTO DOC_PEREM (DATA_PEREM, N_PEREM, ID_SKLAD, ID_SKLAD_TO) "
                                               "VALUES (?1, '7', 1, 2)"),
                                {QDate(2026, 4, 5)});
    b.insert(QStringLiteral("INSERT INTO TOV_PEREM (ID_PEREM, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, PRICE, KOLVO) "
                            "SELECT ?1, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, PRICE_PRIH, 50 FROM TOVAR WHERE ID_TOVAR = ?2"),
             {doc, sugar});
    ASSERT_TRUE(postStockDocument(b.db(), transferKind(), doc).posted);
    const qint64 received = b.t.scalar(QStringLiteral("SELECT T.ID_TOVAR FROM TOVAR T JOIN \"GROUP\" G ON G.ID_KATEG = "
                                                      "T.ID_KATEG WHERE G.ID_SKLAD = 2"));
    ASSERT_GT(received, sugar);
    const qint64 spis = b.insert(QStringLiteral("INSERT INTO DOC_SPIS (DATA_SPIS, N_SPIS, ID_SKLAD) VALUES (?1, '3', 1)"),
                                 {QDate(2026, 4, 6)});
    b.insert(QStringLiteral("INSERT INTO TOV_SPIS (ID_SPIS, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, PRICE, KOLVO, PRICHINA) "
                            "SELECT ?1, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, PRICE_PRIH, 10, 'порча' FROM TOVAR "
                            "WHERE ID_TOVAR = ?2"),
             {spis, sugar});
    ASSERT_TRUE(postStockDocument(b.db(), writeOffKind(), spis).posted);
    b.sale(QDate(2026, 4, 7), received, 20, 2000);

    const std::vector<qint64> both{sugar, received};
    const CostFigureSet m = marginFigures(b.db(), both, QDate(2026, 4, 1), QDate(2026, 4, 30), false);
    EXPECT_EQ(m.lines.at(received).cost, 124000); // 20 at 62,00, not at the card's 55,00
    CostFigureSet v = stockValueFigures(b.db(), both, QDate(2026, 4, 30));
    // 200 at 62,00: 50 moved, 10 written off, 140 stay; 30 of the moved stay at the other warehouse.
    EXPECT_EQ(v.lines.at(sugar).quantity, 140);
    EXPECT_EQ(v.lines.at(sugar).value, 868000);
    EXPECT_EQ(v.lines.at(received).quantity, 30);
    EXPECT_EQ(v.lines.at(received).value, 186000);

    unpostStockDocument(b.db(), writeOffKind(), spis);
    unpostStockDocument(b.db(), transferKind(), doc);
    v = stockValueFigures(b.db(), both, QDate(2026, 4, 30));
    EXPECT_EQ(v.lines.at(sugar).quantity, 200);
    EXPECT_EQ(v.lines.at(sugar).value, 1240000);
    // The sale of the received product now has nothing behind it: its card's price, marked.
    EXPECT_EQ(v.lines.at(received).quantity, -20);
    EXPECT_TRUE(v.lines.at(received).estimate);
}

// A customer return comes back at the cost its sales line left with, not at the average of
// the day, and takes its amount, quantity and cost out of the gross profit of the period.
TEST(LedgerCost, ACustomerReturnTakesBackItsSalesLinesCostAndAmount)
{
    Books b;
    const qint64 g = b.good(QStringLiteral("Кофе зерновой «Арабика», 1 кг"), 900.00, b.group1);
    b.receipt(QDate(2026, 6, 1), g, 10, 500.00);
    const qint64 first = b.sale(QDate(2026, 6, 2), g, 10, 10000.00); // leaves at 500,00
    b.receipt(QDate(2026, 6, 3), g, 10, 700.00);
    b.sale(QDate(2026, 6, 4), g, 5, 5000.00, 2); // leaves at 700,00
    const qint64 doc = b.t.scalar(QStringLiteral("SELECT ID_SALE FROM TOV_SALE WHERE ID_TOVAR_SALE = %1").arg(first));
    const qint64 ret = createReturn(b.db(), returnInKind(), doc, QDate(2026, 6, 5));
    addReturnLine(b.db(), returnInKind(), ret, first, 4);
    ASSERT_TRUE(postStockDocument(b.db(), returnInKind(), ret).posted);
    const qint64 returnedNet = roublesInKopecks(
        b.t.value(QStringLiteral("SELECT ALL_SUMMA FROM TOV_VOZP WHERE ID_VOZP = %1").arg(ret)).toDouble());
    EXPECT_EQ(returnedNet, 400000); // four tenths of the line's 10 000,00

    const CostFigureSet goods = marginFigures(b.db(), {g}, QDate(2026, 6, 1), QDate(2026, 6, 30), false);
    EXPECT_EQ(goods.lines.at(g).quantity, 11);
    EXPECT_EQ(goods.lines.at(g).revenue, 1500000 - returnedNet);
    EXPECT_EQ(goods.lines.at(g).cost, 650000); // 10 at 500,00 and 5 at 700,00, less 4 at 500,00, not at 700,00
    // By client: the return is the first buyer's.
    const CostFigureSet clients = marginFigures(b.db(), {g}, QDate(2026, 6, 1), QDate(2026, 6, 30), true);
    EXPECT_EQ(clients.lines.at(1).quantity, 6);
    EXPECT_EQ(clients.lines.at(1).revenue, 1000000 - returnedNet);
    EXPECT_EQ(clients.lines.at(1).cost, 300000);
    EXPECT_EQ(clients.lines.at(2).cost, 350000);
    // A period that holds the return and not the sale: the return alone, as a negative line.
    const CostFigureSet later = marginFigures(b.db(), {g}, QDate(2026, 6, 5), QDate(2026, 6, 30), false);
    EXPECT_EQ(later.lines.at(g).quantity, -4);
    EXPECT_EQ(later.lines.at(g).revenue, -returnedNet);
    EXPECT_EQ(later.lines.at(g).cost, -200000);
    // The stock: 5 left at 700,00 and the 4 back at 500,00.
    const CostFigureSet value = stockValueFigures(b.db(), {g}, QDate(2026, 6, 30));
    EXPECT_EQ(value.lines.at(g).quantity, 9);
    EXPECT_EQ(value.lines.at(g).value, 550000);
    // Un-posted, the return leaves the figures.
    unpostStockDocument(b.db(), returnInKind(), ret);
    const CostFigureSet back = marginFigures(b.db(), {g}, QDate(2026, 6, 1), QDate(2026, 6, 30), false);
    EXPECT_EQ(back.lines.at(g).quantity, 15);
    EXPECT_EQ(back.lines.at(g).revenue, 1500000);
}

// Many goods asked for (more than are read by their keys): the whole ledger is read in order and
// the others' rows passed over, with the same figures as a few goods asked for by key.
TEST(LedgerCost, ManyGoodsGiveTheFiguresOfFewGoods)
{
    Books b;
    std::mt19937 rnd(280004);
    std::vector<qint64> goods;
    {
        Database::Action act(b.db());
        for (int i = 0; i < 2100; ++i)
            goods.push_back(b.good(QStringLiteral("Товар %1").arg(i, 4, 10, QLatin1Char('0')), 10 + i % 90, b.group1));
        for (int i = 0; i < 60; ++i) {
            const qint64 g = goods[size_t(std::uniform_int_distribution<int>(0, 9)(rnd))];
            if (i % 3 == 0)
                b.receipt(QDate(2026, 6, 1).addDays(i), g, 10 + i, 20 + i % 7);
            else
                b.sale(QDate(2026, 6, 1).addDays(i), g, 1 + i % 5, 100.5);
        }
        act.commit();
    }
    // All but the last product: not every product, so the many-goods read.
    const std::vector<qint64> many(goods.begin(), goods.end() - 1);
    const std::vector<qint64> few(goods.begin(), goods.begin() + 10);
    const CostFigureSet a = marginFigures(b.db(), many, QDate(2026, 6, 10), QDate(2026, 7, 31), false);
    const CostFigureSet c = marginFigures(b.db(), few, QDate(2026, 6, 10), QDate(2026, 7, 31), false);
    ASSERT_FALSE(c.lines.empty());
    EXPECT_EQ(a.lines.size(), c.lines.size());
    for (const auto &[id, f] : c.lines) {
        ASSERT_TRUE(a.lines.count(id));
        EXPECT_EQ(a.lines.at(id).cost, f.cost) << id;
        EXPECT_EQ(a.lines.at(id).revenue, f.revenue) << id;
        EXPECT_EQ(a.lines.at(id).estimate, f.estimate) << id;
    }
    const CostFigureSet va = stockValueFigures(b.db(), many, QDate(2026, 7, 31));
    const CostFigureSet vc = stockValueFigures(b.db(), few, QDate(2026, 7, 31));
    EXPECT_EQ(va.lines.size(), vc.lines.size());
    for (const auto &[id, f] : vc.lines)
        EXPECT_EQ(va.lines.at(id).value, f.value) << id;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LC_ALL", "");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
