// The moving average as a rule: a table of small cases worked out by hand, and random
// sequences of every kind set against a model written apart in whole-number arithmetic.
#include "CostRule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

using namespace varnok::stock;

namespace {

struct Step {
    CostRow row;
    qint64 value;  // expected, kopecks, signed as the quantity
    bool estimate; // expected
};

CostRow in(qint64 product, double q, double price, CostKind kind = CostKind::Receipt, qint64 pair = 0)
{
    CostRow r;
    r.product = product;
    r.quantity = q;
    r.price = price;
    r.kind = kind;
    r.pairLine = pair;
    return r;
}

CostRow out(qint64 product, double q, CostKind kind = CostKind::Sale, qint64 line = 0, qint64 pair = 0)
{
    CostRow r;
    r.product = product;
    r.quantity = -q;
    r.kind = kind;
    r.line = line;
    r.pairLine = pair;
    return r;
}

struct Case {
    const char *name;
    std::map<qint64, double> cards; // purchase prices of the goods cards
    std::vector<Step> steps;
    qint64 product;                  // whose state is checked at the end
    double quantity;
    qint64 value;
};

const std::vector<Case> &cases()
{
    static const std::vector<Case> list = {
        {"two receipts then a sale at the average",
         {},
         {{in(1, 10, 5.00), 5000, false}, {in(1, 10, 7.00), 7000, false}, {out(1, 5), -3000, false}},
         1, 15, 9000},
        {"thirds: the last unit takes what is left",
         {},
         {{in(1, 3, 1.00), 300, false}, {out(1, 1), -100, false}, {in(1, 0, 9.99), 0, false},
          {out(1, 1), -100, false}, {out(1, 1), -100, false}},
         1, 0, 0},
        {"a third of a rouble rounds, the rest follows",
         {},
         {{in(1, 3, 0.3333), 100, false}, {out(1, 1), -33, false}, {out(1, 1), -34, false}, {out(1, 1), -33, false}},
         1, 0, 0},
        {"half a kopeck goes up, also where the double holds it short",
         {},
         {{in(1, 1, 0.285), 29, false}, {in(1, 1, 0.005), 1, false}, {out(1, 1), -15, false}},
         1, 1, 15},
        {"transfer carries its average into the receiving product",
         {{2, 99.00}},
         {{in(1, 10, 5.00), 5000, false}, {in(1, 10, 7.00), 7000, false},
          {out(1, 5, CostKind::TransferOut, 0, 77), -3000, false}, {in(2, 5, 99.00, CostKind::TransferIn, 77), 3000, false},
          {out(2, 5), -3000, false}},
         1, 15, 9000},
        {"customer return comes back at what its line left with, not at today's average",
         {},
         {{in(1, 10, 5.00), 5000, false}, {out(1, 4, CostKind::Sale, 501), -2000, false},
          {in(1, 10, 8.00), 8000, false}, {in(1, 2, 0, CostKind::ReturnIn, 501), 1000, false}, {out(1, 18), -12000, false}},
         1, 0, 0},
        {"returns in parts add up to the line's cost",
         {},
         {{in(1, 3, 3.3333), 1000, false}, {out(1, 3, CostKind::Sale, 9), -1000, false},
          {in(1, 1, 0, CostKind::ReturnIn, 9), 333, false}, {in(1, 1, 0, CostKind::ReturnIn, 9), 334, false},
          {in(1, 1, 0, CostKind::ReturnIn, 9), 333, false}},
         1, 3, 1000},
        {"return to the supplier leaves at the average",
         {},
         {{in(1, 10, 5.00), 5000, false}, {in(1, 10, 7.00), 7000, false}, {out(1, 4, CostKind::ReturnOut), -2400, false}},
         1, 16, 9600},
        {"stocktaking: surplus in and shortage out at the average",
         {{1, 1.00}},
         {{in(1, 10, 5.00), 5000, false}, {in(1, 10, 7.00), 7000, false}, {in(1, 2, 0, CostKind::Stocktaking), 1200, false},
          {out(1, 4, CostKind::Stocktaking), -2400, false}},
         1, 18, 10800},
        {"surplus before any receipt comes in at the card's price",
         {{1, 3.50}},
         {{in(1, 4, 0, CostKind::Stocktaking), 1400, false}},
         1, 4, 1400},
        {"typed correction counts as surplus or shortage",
         {},
         {{in(1, 10, 5.00), 5000, false}, {out(1, 3, CostKind::Correction), -1500, false},
          {in(1, 1, 0, CostKind::Correction), 500, false}, {out(1, 2, CostKind::WriteOff), -1000, false}},
         1, 6, 3000},
        {"opening row at the card's purchase price it took down, not at today's card",
         {{1, 9.99}},
         {{in(1, 8, 2.50, CostKind::Opening), 2000, false}, {in(1, 8, 4.00), 3200, false}, {out(1, 4), -1300, false}},
         1, 12, 3900},
        {"opening row without a price takes the card's",
         {{1, 2.50}},
         {{in(1, 8, 0, CostKind::Opening), 2000, false}},
         1, 8, 2000},
        {"sold before any receipt: the card's price, marked",
         {{1, 4.00}},
         {{out(1, 3), -1200, true}, {in(1, 10, 5.00), 5000, false}, {out(1, 7), -3500, false}},
         1, 0, 0},
        {"sold past what is there: the rest at the last average, marked",
         {{1, 1.00}},
         {{in(1, 2, 5.00), 1000, false}, {out(1, 5), -2500, true}, {out(1, 1), -500, true},
          {in(1, 2, 9.00), 1800, false}, {in(1, 6, 6.00), 3600, false}, {out(1, 2), -1200, false}},
         1, 2, 1200},
        {"surplus while short comes in at the last average",
         {},
         {{in(1, 2, 5.00), 1000, false}, {out(1, 4), -2000, true}, {in(1, 3, 0, CostKind::Stocktaking), 1500, false}},
         1, 1, 500},
        {"six-digit amounts keep every kopeck",
         {},
         {{in(1, 37, 4899.99), 18129963, false}, {in(1, 13, 5125.07), 6662591, false},
          {out(1, 7), -3470958, false}},
         1, 43, 21321596},
    };
    return list;
}

std::map<qint64, double> cardsOf(const Case &c) { return c.cards; }

TEST(CostRule, TableOfCases)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        const std::map<qint64, double> cards = cardsOf(c);
        CostPass pass([&](qint64 id) {
            auto it = cards.find(id);
            return it == cards.end() ? 0.0 : it->second;
        });
        std::unordered_set<qint64> watched;
        for (const Step &s : c.steps)
            if (s.row.kind == CostKind::ReturnIn)
                watched.insert(s.row.pairLine);
        pass.watchSalesLines(watched);
        int n = 0;
        for (const Step &s : c.steps) {
            SCOPED_TRACE(n++);
            const RowCost r = pass.apply(s.row);
            EXPECT_EQ(r.value, s.value);
            EXPECT_EQ(r.estimate, s.estimate);
        }
        const ProductCost end = pass.product(c.product);
        EXPECT_EQ(end.quantity, c.quantity);
        EXPECT_EQ(end.value, c.value);
    }
}

TEST(CostRule, RoundingIsHalfAwayFromZero)
{
    const std::pair<double, qint64> table[] = {
        {0.5, 1}, {1.5, 2}, {2.5, 3}, {-0.5, -1}, {-2.5, -3}, {0.49, 0}, {-0.49, 0},
        {28.499999999999996, 29}, {123456789.5, 123456790}, {0.285 * 100, 29}, {3 * 0.285 * 100, 86}, {1.005 * 100, 101}, {0, 0}};
    for (auto [x, want] : table)
        EXPECT_EQ(roundKopecks(x), want) << x;
}

// ---------------------------------------------------------------- the model

// The same rule written apart: quantities and kopecks as whole numbers, every share an exact
// fraction rounded once, half away from zero, in integer arithmetic; the rows are held per
// product and in the order the model sorts them itself.
using i128 = __int128;

long long roundedShare(long long value, long long num, long long den)
{
    // value * num / den, half away from zero
    const i128 p = i128(value) * num;
    const bool negative = (p < 0) != (den < 0);
    i128 a = p < 0 ? -p : p, d = den < 0 ? -den : den;
    const i128 q = (2 * a + d) / (2 * d);
    return negative ? -(long long)q : (long long)q;
}

struct ModelRow {
    int date;      // day number
    int created;   // order of creation
    long long product, qty, priceKop;
    CostKind kind;
    long long line, pair;
};

struct ModelProduct {
    long long qty = 0, val = 0, avgVal = 0, avgQty = 1;
};

struct ModelOut {
    long long value;
    bool estimate;
};

std::vector<ModelOut> model(std::vector<ModelRow> rows, const std::map<long long, long long> &cardKop)
{
    std::stable_sort(rows.begin(), rows.end(), [](const ModelRow &a, const ModelRow &b) {
        return a.date != b.date ? a.date < b.date : a.created < b.created;
    });
    std::map<long long, ModelProduct> goods;
    std::map<long long, std::pair<long long, long long>> saleLeft; // line -> value, quantity
    std::map<long long, long long> transfer;
    std::vector<ModelOut> outv;
    for (const ModelRow &r : rows) {
        if (!goods.count(r.product))
            goods[r.product] = {0, 0, cardKop.at(r.product), 1};
        ModelProduct &g = goods[r.product];
        if (r.qty < 0) {
            const long long n = -r.qty;
            long long cost;
            bool est = false;
            if (g.qty >= n && g.qty > 0) {
                cost = g.qty == n ? g.val : roundedShare(g.val, n, g.qty);
                g.qty -= n;
                g.val -= cost;
                if (g.qty > 0)
                    g.avgVal = g.val, g.avgQty = g.qty;
            } else {
                const long long have = g.qty > 0 ? g.qty : 0;
                cost = (have > 0 ? g.val : 0) + roundedShare(g.avgVal, n - have, g.avgQty);
                g.qty -= n;
                g.val = roundedShare(g.avgVal, g.qty, g.avgQty);
                est = true;
            }
            if (r.kind == CostKind::TransferOut)
                transfer[r.pair] = cost;
            if (r.kind == CostKind::Sale)
                saleLeft[r.line] = {cost, n};
            outv.push_back({-cost, est});
            continue;
        }
        long long v = roundedShare(g.avgVal, r.qty, g.avgQty);
        if (r.kind == CostKind::Receipt)
            v = r.qty * r.priceKop;
        else if (r.kind == CostKind::Opening)
            v = r.qty * (r.priceKop > 0 ? r.priceKop : cardKop.at(r.product));
        else if (r.kind == CostKind::TransferIn && transfer.count(r.pair)) {
            v = transfer[r.pair];
            transfer.erase(r.pair);
        } else if (r.kind == CostKind::ReturnIn && saleLeft.count(r.pair) && saleLeft[r.pair].second > 0) {
            auto &left = saleLeft[r.pair];
            v = r.qty >= left.second ? left.first : roundedShare(left.first, r.qty, left.second);
            left.first -= v;
            left.second -= std::min(r.qty, left.second);
        }
        if (g.qty >= 0) {
            g.qty += r.qty;
            g.val += v;
        } else {
            g.qty += r.qty;
            g.val = g.qty <= 0 ? roundedShare(g.avgVal, g.qty, g.avgQty) : roundedShare(v, g.qty, r.qty);
        }
        if (g.qty > 0)
            g.avgVal = g.val, g.avgQty = g.qty;
        outv.push_back({v, false});
    }
    return outv;
}

// Random documents of every kind over two warehouses of three goods each (product p in the
// first, p + 3 its twin in the second), dated over two months, each created after the last:
// a fifth of them backdated up to three weeks.
std::vector<ModelRow> randomLedger(std::mt19937 &rnd, int documents)
{
    std::vector<ModelRow> rows;
    int created = 0, today = 0;
    long long line = 0;
    struct Sold {
        long long line, product, left;
        int date;
    };
    std::vector<Sold> sold;
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rnd); };
    for (long long p = 1; p <= 6; ++p)
        rows.push_back({0, created++, p, pick(0, 3) == 0 ? 0 : pick(-5, 40), pick(0, 1) ? pick(100, 99999) : 0,
                        CostKind::Opening, ++line, 0});
    for (int d = 0; d < documents; ++d) {
        today += pick(0, 1);
        const int date = pick(0, 4) == 0 ? std::max(1, today - pick(0, 21)) : std::max(1, today);
        const long long p = pick(1, 6);
        const long long q = pick(1, 60);
        const long long l = ++line;
        switch (pick(0, 9)) {
        case 0:
        case 1:
        case 2:
            rows.push_back({date, created++, p, q, pick(100, 599999), CostKind::Receipt, l, 0});
            break;
        case 3:
        case 4:
            rows.push_back({date, created++, p, -q, 0, CostKind::Sale, l, 0});
            sold.push_back({l, p, q, date});
            break;
        case 5: {
            const long long twin = p > 3 ? p - 3 : p + 3;
            rows.push_back({date, created++, p, -q, 0, CostKind::TransferOut, l, l});
            rows.push_back({date, created++, twin, q, 0, CostKind::TransferIn, l, l});
            break;
        }
        case 6:
            rows.push_back({date, created++, p, pick(0, 1) ? q % 7 + 1 : -(q % 7 + 1), 0,
                            pick(0, 1) ? CostKind::Stocktaking : CostKind::Correction, l, 0});
            break;
        case 7:
            rows.push_back({date, created++, p, -(q % 9 + 1), 0, pick(0, 1) ? CostKind::WriteOff : CostKind::ReturnOut, l, 0});
            break;
        default: {
            if (sold.empty())
                break;
            Sold &s = sold[size_t(pick(0, int(sold.size()) - 1))];
            if (s.left == 0)
                break;
            const long long back = pick(1, int(s.left));
            s.left -= back;
            rows.push_back({std::max(date, s.date), created++, s.product, back, 0, CostKind::ReturnIn, l, s.line});
            break;
        }
        }
    }
    return rows;
}

TEST(CostRule, AgreesWithTheModelOnRandomLedgers)
{
    std::mt19937 rnd(280001);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        std::map<long long, long long> cardKop;
        std::map<qint64, double> card;
        for (long long p = 1; p <= 6; ++p) {
            cardKop[p] = std::uniform_int_distribution<int>(100, 500000)(rnd);
            card[p] = cardKop[p] / 100.0;
        }
        const std::vector<ModelRow> rows = randomLedger(rnd, 20 + round % 200);
        const std::vector<ModelOut> want = model(rows, cardKop);

        // The pass gets the rows in ledger order, as the ledger's query gives them.
        std::vector<ModelRow> ordered = rows;
        std::stable_sort(ordered.begin(), ordered.end(), [](const ModelRow &a, const ModelRow &b) {
            return std::pair(a.date, a.created) < std::pair(b.date, b.created);
        });
        CostPass pass([&](qint64 id) { return card.at(id); });
        std::unordered_set<qint64> watched;
        for (const ModelRow &r : rows)
            if (r.kind == CostKind::ReturnIn)
                watched.insert(r.pair);
        pass.watchSalesLines(watched);
        ASSERT_EQ(ordered.size(), want.size());
        for (size_t i = 0; i < ordered.size(); ++i) {
            const ModelRow &m = ordered[i];
            CostRow r;
            r.product = m.product;
            r.quantity = double(m.qty);
            r.price = m.priceKop / 100.0;
            r.kind = m.kind;
            r.line = m.line;
            r.pairLine = m.pair;
            const RowCost got = pass.apply(r);
            ASSERT_EQ(got.value, want[i].value) << "row " << i << " product " << m.product << " qty " << m.qty;
            ASSERT_EQ(got.estimate, want[i].estimate) << "row " << i;
        }
    }
}

} // namespace
