// Random sequences of every kind of stock change against an independent model of the ledger:
// after each step `check` finds nothing and every «Остаток» is what the model says.
#include "Returns.h"
#include "StockFixture.h"
#include "StockSchema.h"

#include <QDateTime>
#include <cmath>
#include <map>
#include <random>

using namespace varnok;
using namespace varnok::testing;

namespace {

// The model: the ledger's rows as plain values, and which of them each document wrote.
struct Row {
    // Both are ISO text, so plain string comparison puts them in time order; the date is the day a
    // row counts for, the stamp the moment it was written.
    QString date, stamp;
    qint64 product;
    double qty;
};

// It keeps no running totals: every quantity is summed afresh from the rows, so un-posting a
// document needs nothing more than removing its rows. The order of the rows does not matter.
struct Model {
    std::vector<std::pair<QString, Row>> rows; // owner ("" for lines and corrections), row
    double onHand(qint64 p) const
    {
        double s = 0;
        for (const auto &[o, r] : rows)
            if (r.product == p)
                s += r.qty;
        return s;
    }
    // The whole of the given day counts, whatever the stamps.
    double at(qint64 p, const QString &date) const
    {
        double s = 0;
        for (const auto &[o, r] : rows)
            if (r.product == p && r.date <= date)
                s += r.qty;
        return s;
    }
    // Rows of earlier days count whatever their stamp; on the day itself only those written by the
    // moment do. With the moment 2026-03-05 14:07:59, a row dated 2026-03-05 and stamped later is
    // left out, though `at` for that day would include it.
    double asOf(qint64 p, const QString &date, const QString &moment) const
    {
        double s = 0;
        for (const auto &[o, r] : rows)
            if (r.product == p && (r.date < date || (r.date == date && r.stamp <= moment)))
                s += r.qty;
        return s;
    }
    void drop(const QString &owner)
    {
        std::erase_if(rows, [&](const auto &e) { return e.first == owner; });
    }
};

// Under the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
qint64 wholeUnits(double q) { return qint64(std::nearbyint(q)); }

struct StockModel : StockFixture {
    Model model;
    // The fixed seed makes a failing step repeatable with the same standard library; the
    // distribution in `pick` may draw other numbers with another one.
    std::mt19937 rnd{20260311};
    // Starts with the fixture's four products and grows as transfers bring products into the other
    // warehouse. Un-posting a transfer leaves its product here, so it goes on being checked and
    // sold.
    std::vector<qint64> goods{1, 2, 3, 4};
    std::vector<std::pair<const StockDocKind *, qint64>> posted;
    // What each posted return took back: owner -> the original line ("S" sales, "P" receipt, key).
    std::map<QString, std::pair<QString, double>> returnedBy;
    // Index 0 counts customer returns, 1 supplier returns; un-posting does not lower them.
    int returnsPosted[2] = {0, 0};
    int step = 0;

    // The opening quantities are read from the fixture's goods, so model and ledger start equal.
    // Their owner is empty, which keeps `drop` from ever removing them.
    void SetUp() override
    {
        StockFixture::SetUp();
        for (qint64 p : goods)
            model.rows.push_back({QString(), {QStringLiteral("2026-01-01"), QStringLiteral("2026-01-01 08:00:00"), p, stock(p)}});
    }
    // Gives 0 to n - 1, so n must be at least 1.
    int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rnd); }
    qint64 anyGood() { return goods[size_t(pick(int(goods.size())))]; }
    qint64 goodOfFirstWarehouse() { return 1 + pick(4); }
    // From 1 to 12 March 2026, so changes are often written out of date order and several share a
    // day.
    QDate day() { return QDate(2026, 3, 1).addDays(pick(12)); }
    QString now() { return ledgerStampNow(); }
    // The kind's name is part of the key because documents of two kinds may have the same number.
    QString owner(const StockDocKind &k, qint64 doc) { return k.name + QString::number(doc); }

    // A failed ASSERT leaves only this method, so the test's loop has to look for fatal failures
    // itself.
    void verify(const char *what)
    {
        ASSERT_EQ(problems(), QStringList()) << "step " << step << " (" << what << ")";
        for (qint64 p : goods)
            ASSERT_NEAR(stock(p), model.onHand(p), 1e-6) << "step " << step << " (" << what << "), product " << p;
    }

    void aSale()
    {
        const qint64 p = anyGood();
        // One sale in four gets an extra half, to exercise the rounding: 3.5 sold must take 4 off
        // the stock. Nothing limits the quantity to what is on hand, so stock may go below zero.
        const double q = 1 + pick(12) + (pick(4) == 0 ? 0.5 : 0);
        const QDate d = day();
        sell(d.toString(QStringLiteral("dd.MM.yy")).toLatin1().constData(), p, q);
        model.rows.push_back({QString(), {d.toString(Qt::ISODate), now(), p, -double(wholeUnits(q))}});
    }
    void aReceipt()
    {
        const qint64 p = anyGood();
        const double q = 5 + pick(40);
        const QDate d = day();
        receive(d.toString(QStringLiteral("dd.MM.yy")).toLatin1().constData(), p, q);
        model.rows.push_back({QString(), {d.toString(Qt::ISODate), now(), p, q}});
    }
    void aCorrection()
    {
        Table *goodsTable = m->dm2->TovarTable;
        goodsTable->first();
        for (int i = pick(2); i > 0; --i)
            goodsTable->next();
        const qint64 p = goodsTable->fieldByName(u"ID_TOVAR").asInteger();
        // The old quantity has to be read before the edit, since the ledger row is the difference:
        // 120 on hand and 75 typed give -45. It is dated today, not on a random March day.
        const double before = stock(p), after = double(pick(200));
        goodsTable->edit();
        goodsTable->fieldByName(u"OSTATOK").setAsFloat(after);
        goodsTable->post();
        model.rows.push_back({QString(), {QDate::currentDate().toString(Qt::ISODate), now(), p, after - before}});
    }
    void aWriteOffOrTransfer(const StockDocKind &k)
    {
        const QDate d = day();
        const qint64 doc = k.id == StockDocKind::Id::WriteOff ? writeOff(d.toString(Qt::ISODate)) : transfer(d.toString(Qt::ISODate));
        std::map<qint64, double> wanted;
        for (int i = 1 + pick(2); i > 0; --i) {
            const qint64 p = k.id == StockDocKind::Id::Transfer ? 1 + pick(3) : goodOfFirstWarehouse(); // 4 has no code
            const double q = 1 + pick(30);
            line(k, doc, p, q, QStringLiteral("порча"));
            // Two lines may name the same product, so the stock is compared with their sum: lines
            // of 10 and 8 against 14 are refused, though each alone would fit.
            wanted[p] += q;
        }
        bool fits = true;
        // The limit is the stock at the end of the document's own day, not today's.
        for (const auto &[p, q] : wanted)
            fits &= q <= model.at(p, d.toString(Qt::ISODate)) + 1e-9;
        if (!fits) {
            // The model is left alone here, so the `verify` that follows also proves that the
            // refusal changed nothing.
            EXPECT_FALSE(refused([&] { postStockDocument(*t.db, k, doc); }).isEmpty()) << "step " << step;
            return;
        }
        ASSERT_TRUE(postStockDocument(*t.db, k, doc).posted) << "step " << step;
        const QString o = owner(k, doc), stamp = now();
        // Read after the posting, which fills in the receiving product. A write-off has none and
        // selects 0, so both kinds are read by the same columns.
        auto st = t.db->prepare(QStringLiteral("SELECT ID_TOVAR, KOLVO, %1 FROM %2 WHERE %3 = ?1")
                                    .arg(k.id == StockDocKind::Id::Transfer ? QStringLiteral("ID_TOVAR_TO") : QStringLiteral("0"),
                                         k.lineTable, k.docKey));
        st.bind(1, doc);
        while (st.step()) {
            model.rows.push_back({o, {d.toString(Qt::ISODate), stamp, st.int64(0), -st.value(1).toDouble()}});
            if (k.id == StockDocKind::Id::Transfer) {
                const qint64 to = st.int64(2);
                if (std::find(goods.begin(), goods.end(), to) == goods.end())
                    goods.push_back(to);
                model.rows.push_back({o, {d.toString(Qt::ISODate), stamp, to, st.value(1).toDouble()}});
            }
        }
        posted.push_back({&k, doc});
    }
    void aCount()
    {
        const QDate d = day();
        const QString time = QStringLiteral("%1:%2").arg(8 + pick(12), 2, 10, QLatin1Char('0')).arg(pick(60), 2, 10, QLatin1Char('0'));
        // The seconds :59 take in the whole of the chosen minute.
        const QString date = d.toString(Qt::ISODate), moment = date + QLatin1Char(' ') + time + QStringLiteral(":59");
        const qint64 doc = count(date, time);
        fillStocktaking(*t.db, doc);
        std::map<qint64, double> counted;
        auto st = t.db->prepare(QStringLiteral("SELECT ID_TOVAR, KOLVO_UCH FROM TOV_INV WHERE ID_INV = ?1"));
        st.bind(1, doc);
        while (st.step()) {
            EXPECT_NEAR(st.value(1).toDouble(), model.asOf(st.int64(0), date, moment), 1e-6) << "step " << step;
            counted[st.int64(0)] = double(pick(150));
        }
        // The local map hides the fixture's method of the same name, hence the qualification.
        for (const auto &[p, q] : counted)
            StockFixture::counted(doc, p, q);
        const MovedGoods choice = pick(2) ? MovedGoods::KeepCounted : MovedGoods::TakeNewBook;
        ASSERT_TRUE(postStockDocument(*t.db, stocktakingKind(), doc, choice).posted) << "step " << step;
        const QString o = owner(stocktakingKind(), doc), stamp = now();
        for (const auto &[p, q] : counted) {
            // Say the book was 20 at the moment of counting, 26 are on hand now and 23 were
            // counted. KeepCounted writes 23 - 20 = +3 and stock becomes 29; TakeNewBook writes 23
            // - 26 = -3 and stock becomes 23.
            const double bookQty = choice == MovedGoods::KeepCounted ? model.asOf(p, date, moment) : model.onHand(p);
            if (q != bookQty)
                model.rows.push_back({o, {date, stamp, p, q - bookQty}});
        }
        posted.push_back({&stocktakingKind(), doc});
    }
    double returnedOf(const QString &line) const
    {
        double s = 0;
        for (const auto &[o, r] : returnedBy)
            if (r.first == line)
                s += r.second;
        return s;
    }
    // A return of one original line, the quantity now within what is left, now beyond it (the
    // posting must refuse it and change nothing).
    void aReturn(const StockDocKind &k)
    {
        const bool customer = k.id == StockDocKind::Id::ReturnIn;
        auto st = t.db->prepare(customer ? QStringLiteral("SELECT L.ID_TOVAR_SALE, L.ID_SALE, L.ID_TOVAR, L.KOLVO_TOVAR, D.DATA_SALE "
                                                          "FROM TOV_SALE L JOIN DOC_SALE D ON D.ID_SALE = L.ID_SALE ORDER BY 1")
                                         : QStringLiteral("SELECT L.ID_TOVAR_PRIHOD, L.ID_PRIHOD_DOC, L.ID_TOVAR, L.KOLVO_TOVAR, "
                                                          "D.DATE_PRIHOD FROM TOV_PRIH L JOIN DOC_PRIH D ON "
                                                          "D.ID_PRIHOD_DOC = L.ID_PRIHOD_DOC ORDER BY 1"));
        struct Line {
            qint64 line, doc, product;
            double quantity;
            QDate date;
        };
        std::vector<Line> lines;
        while (st.step())
            lines.push_back({st.int64(0), st.int64(1), st.int64(2), st.value(3).toDouble(),
                             QDate::fromString(st.value(4).toString().left(10), Qt::ISODate)});
        if (lines.empty())
            return;
        const Line l = lines[size_t(pick(int(lines.size())))];
        // The prefix keeps a sale line and a receipt line with the same number apart.
        const QString key = (customer ? QStringLiteral("S") : QStringLiteral("P")) + QString::number(l.line);
        const QDate d = l.date.addDays(pick(3));
        const QString date = d.toString(Qt::ISODate);
        // Up to two more than the original line: a line of 5 gives 1 to 7, so some returns must be
        // refused.
        const double q = 1 + pick(int(l.quantity) + 2);
        const bool defect = customer && pick(3) == 0;
        const qint64 doc = createReturn(*t.db, k, l.doc, d);
        const qint64 line = addReturnLine(*t.db, k, doc, l.line);
        t.exec(QStringLiteral("UPDATE %1 SET KOLVO = %2%3 WHERE %4 = %5")
                   .arg(k.lineTable)
                   .arg(q)
                   .arg(defect ? QStringLiteral(", KUDA = 'брак'") : QString(), k.lineKey)
                   .arg(line));
        // Earlier posted returns of the same line use up its quantity. A supplier return takes
        // goods out, so it also needs the stock of its day; a customer return does not.
        const bool fits = q <= l.quantity - returnedOf(key) + 1e-9 && (customer || q <= model.at(l.product, date) + 1e-9);
        if (!fits) {
            EXPECT_FALSE(refused([&] { postStockDocument(*t.db, k, doc); }).isEmpty()) << "step " << step;
            return;
        }
        ASSERT_TRUE(postStockDocument(*t.db, k, doc).posted) << "step " << step;
        const QString o = owner(k, doc), stamp = now();
        model.rows.push_back({o, {date, stamp, l.product, customer ? q : -q}});
        // A defective return comes in and is written off at once: stock does not change, yet the
        // quantity still counts as returned.
        if (defect)
            model.rows.push_back({o, {date, stamp, l.product, -q}});
        returnedBy[o] = {key, q};
        ++returnsPosted[customer ? 0 : 1];
        posted.push_back({&k, doc});
    }
    void anUnpost()
    {
        if (posted.empty())
            return;
        const size_t i = size_t(pick(int(posted.size())));
        // Taken as a copy, because the element is erased on the next line.
        const auto [k, doc] = posted[i];
        posted.erase(posted.begin() + qsizetype(i));
        unpostStockDocument(*t.db, *k, doc);
        model.drop(owner(*k, doc));
        // Frees the returned quantity for a later return; for the other kinds there is no entry
        // and nothing happens.
        returnedBy.erase(owner(*k, doc));
    }
};

TEST_F(StockModel, EveryKindInRandomOrderAgreesWithTheModelAndTheCheckAfterEachStep)
{
    const int steps = onServer() ? 90 : 160;
    for (step = 0; step < steps; ++step) {
        // Values 8 and 9 both fall to the default, so un-posting comes up twice as often as any
        // other change.
        switch (pick(10)) {
        case 0: aSale(); verify("sale"); break;
        case 1: aReceipt(); verify("receipt"); break;
        case 2: aCorrection(); verify("correction"); break;
        case 3: aWriteOffOrTransfer(writeOffKind()); verify("write-off"); break;
        case 4: aWriteOffOrTransfer(transferKind()); verify("transfer"); break;
        case 5: aCount(); verify("stocktaking"); break;
        case 6: aReturn(returnInKind()); verify("customer return"); break;
        case 7: aReturn(returnOutKind()); verify("supplier return"); break;
        default: anUnpost(); verify("un-post"); break;
        }
        if (HasFatalFailure())
            return;
    }
    // These guard against a run that proves little: at least eight kinds of row must remain in the
    // ledger, and at least four returns each way must have been accepted rather than refused.
    EXPECT_GT(t.scalar(QStringLiteral("SELECT count(DISTINCT VID) FROM STOCK_MOVES")), 7);
    EXPECT_GT(returnsPosted[0], 3);
    EXPECT_GT(returnsPosted[1], 3);
}

} // namespace
