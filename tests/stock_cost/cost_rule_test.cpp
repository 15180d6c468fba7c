// The moving average as a rule: a table of small cases worked out by hand, and random
// sequences of every kind set against a model written apart in whole-number arithmetic.
#include "CostCases.h"
#include "CostModel.h"
#include "CostRule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

using namespace varnok::stock;
using namespace varnok::testing::costmodel;
using namespace varnok::testing::costcases;

namespace {

std::map<qint64, double> cardsOf(const Case &c) { return c.cards; }

TEST(CostRule, TableOfCases)
{
    for (const Case &c : cases()) {
        SCOPED_TRACE(c.name);
        // Declared before the pass because the pass's price lookup holds a reference to it.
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
            // EXPECT lets the remaining steps and the end state be reported too after a mismatch.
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
    // The products 0.285 * 100 and 1.005 * 100 fall just under the half as doubles, yet must give
    // 29 and 101; 0.49 must still go to 0, so the allowance for such shortfalls has to stay small.
    const std::pair<double, qint64> table[] = {
        {0.5, 1}, {1.5, 2}, {2.5, 3}, {-0.5, -1}, {-2.5, -3}, {0.49, 0}, {-0.49, 0},
        {28.499999999999996, 29}, {123456789.5, 123456790}, {0.285 * 100, 29}, {3 * 0.285 * 100, 86}, {1.005 * 100, 101}, {0, 0}};
    for (auto [x, want] : table)
        EXPECT_EQ(roundKopecks(x), want) << x;
}

TEST(CostRule, AgreesWithTheModelOnRandomLedgers)
{
    // The fixed seed repeats the same ledgers on each run with the same standard library, so a
    // failing round can be run again.
    std::mt19937 rnd(280001);
    for (int round = 0; round < 400; ++round) {
        SCOPED_TRACE(round);
        std::map<long long, long long> cardKop;
        std::map<qint64, double> card;
        // The same card price goes to the model in whole kopecks and to the pass in roubles.
        for (long long p = 1; p <= 6; ++p) {
            cardKop[p] = std::uniform_int_distribution<int>(100, 500000)(rnd);
            card[p] = cardKop[p] / 100.0;
        }
        // Ledgers grow from 20 to 219 documents, then start again at 20 from round 200 with other
        // random rows.
        const std::vector<ModelRow> rows = randomLedger(rnd, 20 + round % 200);
        const std::vector<ModelOut> want = model(rows, cardKop);

        // The pass gets the rows in ledger order, as the ledger's query gives them.
        std::vector<ModelRow> ordered = rows;
        // Must sort as the model does, by date and then creation, or want[i] would belong to
        // another row. A transfer's outgoing row is created just before its incoming one and
        // shares its date, so it stays first.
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
            // ASSERT ends the whole test at the first mismatch, as a wrong cost would carry into
            // the rows after it.
            ASSERT_EQ(got.value, want[i].value) << "row " << i << " product " << m.product << " qty " << m.qty;
            ASSERT_EQ(got.estimate, want[i].estimate) << "row " << i;
        }
    }
}

} // namespace
