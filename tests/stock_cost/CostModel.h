#pragma once
// The cost rule written apart, for the tests to set the program's pass against: quantities and
// kopecks as whole numbers, every share an exact fraction rounded once, half away from zero, in
// integer arithmetic; the rows held per product, in the order the model sorts them itself.
#include "CostRule.h"

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace varnok::testing::costmodel {

using varnok::stock::CostKind;
using i128 = __int128;

inline long long roundedShare(long long value, long long num, long long den)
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

// The cost of each row in ledger order, up to `until` (a day number); the goods' states at the
// end in `end` when asked.
inline std::vector<ModelOut> model(std::vector<ModelRow> rows, const std::map<long long, long long> &cardKop,
                                   std::map<long long, ModelProduct> *end = nullptr, int until = 1 << 30)
{
    std::stable_sort(rows.begin(), rows.end(), [](const ModelRow &a, const ModelRow &b) {
        return a.date != b.date ? a.date < b.date : a.created < b.created;
    });
    std::map<long long, ModelProduct> goods;
    std::map<long long, std::pair<long long, long long>> saleLeft; // line -> value, quantity
    std::map<long long, long long> transfer;
    std::vector<ModelOut> outv;
    for (const ModelRow &r : rows) {
        if (r.date > until)
            break;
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
    if (end)
        *end = goods;
    return outv;
}

// Random documents of every kind over two warehouses of three goods each (product p in the
// first, p + 3 its twin in the second), dated over two months, each created after the last:
// a fifth of them backdated up to three weeks.
inline std::vector<ModelRow> randomLedger(std::mt19937 &rnd, int documents)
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

} // namespace varnok::testing::costmodel
