// A warehouse line's sum: the quantity to the gram times the price to the kopeck, rounded once
// to the kopeck, against the figures worked out from their written digits; the statement's
// form of the rule gives the very same double on the engine the tests run on.
#include "FormsFixture.h"
#include "Kopecks.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace varnok::testing {
namespace {

// "1 234,567" as whole units of 10^-places, from its digits alone.
qint64 scaled(const char *written, int places)
{
    qint64 whole = 0, frac = 0;
    int seen = -1;
    bool negative = false;
    for (const char *c = written; *c; ++c) {
        if (*c == '-')
            negative = true;
        else if (*c == ',')
            seen = 0;
        else if (*c >= '0' && *c <= '9') {
            if (seen < 0)
                whole = whole * 10 + (*c - '0');
            else if (seen++ < places)
                frac = frac * 10 + (*c - '0');
        }
    }
    for (int i = std::max(seen, 0); i < places; ++i)
        frac *= 10;
    const qint64 v = whole * qint64(std::pow(10, places)) + frac;
    return negative ? -v : v;
}
double figure(const char *written) { return double(scaled(written, 6)) / 1e6; }

// Grams times kopecks, to the kopeck half away from zero, in 128 bits.
qint64 bookkeepers(const char *quantity, const char *price)
{
    __int128 n = static_cast<__int128>(scaled(quantity, 3)) * scaled(price, 2);
    const bool negative = n < 0;
    if (negative)
        n = -n;
    const auto k = static_cast<qint64>((n + 500) / 1000);
    return negative ? -k : k;
}

struct Case {
    const char *quantity, *price;
};
const Case awkward[] = {
    {"0,333", "0,01"},         {"0,333", "19,99"},        {"0,333", "123 456,78"},  {"2,675", "0,01"},
    {"2,675", "19,99"},        {"2,675", "123 456,78"},   {"1 234,567", "0,01"},    {"1 234,567", "19,99"},
    {"1 234,567", "123 456,78"}, {"85,5", "158 039,77"},  {"0,5", "0,01"},          {"0,1", "0,05"},
    {"1,5", "0,03"},           {"0,007", "0,07"},         {"999 999,999", "99 999,99"}, {"-2,675", "19,99"},
    {"-0,333", "123 456,78"},  {"0", "19,99"},            {"12", "0"},              {"1 000 000 000", "999 999,99"},
};

TEST(LineSums, AreTheWrittenFiguresProductToTheKopeck)
{
    for (const Case &c : awkward) {
        SCOPED_TRACE(std::string(c.quantity) + " x " + c.price);
        const Kopecks k = lineAmount(figure(c.quantity), figure(c.price));
        ASSERT_TRUE(k.exact);
        EXPECT_EQ(k.total, bookkeepers(c.quantity, c.price));
        EXPECT_EQ(lineSum(figure(c.quantity), figure(c.price)), double(k.total) / 100);
    }
    // Where the product of the doubles falls on the wrong side of the half.
    EXPECT_EQ(lineAmount(85.5, 158039.77).total, 1351240034);
    EXPECT_EQ(roundToKopecks(85.5 * 158039.77).total, 1351240033);
    EXPECT_EQ(lineAmount(2.675, 1).total, 268); // 2.675 is 2.67499999... as a double
}

TEST(LineSums, TakeADifferenceOfCountsAsItsGramsAndAHalfKopeckPriceUp)
{
    // A stocktaking's difference is a difference of doubles, a hair off its grams.
    const double d = 10.333 - 10;
    ASSERT_NE(d, 0.333);
    EXPECT_EQ(lineAmount(d, 19.99).total, bookkeepers("0,333", "19,99"));
    EXPECT_EQ(lineAmount(1234.567 - 2000, 123456.78).total, -bookkeepers("765,433", "123 456,78"));
    // A price written with a half kopeck is the kopeck above, as roundToKopecks reads it.
    EXPECT_EQ(lineAmount(1, 1.005).total, 101);
    EXPECT_EQ(lineAmount(3, 33.335).total, 10002);
    // A quantity with more places than three: its product rounded to the kopeck.
    EXPECT_EQ(lineAmount(0.3333, 100).total, 3333);
    EXPECT_EQ(lineAmount(0.0005, 10).total, 1); // 0,005 goes up
    // Beyond the rule's range the plain product.
    EXPECT_FALSE(lineAmount(1e9, 1e7).exact);
    EXPECT_EQ(lineSum(1e9, 1e7), 1e16);
    EXPECT_FALSE(lineAmount(std::nan(""), 1).exact);
    EXPECT_FALSE(lineAmount(1, INFINITY).exact);
}

// The price's kopecks as the rule takes them are the kopecks every printed price shows.
TEST(LineSums, APricesKopecksAreThoseItsPrintedFigureShows)
{
    QRandomGenerator rng(20270315);
    for (int i = 0; i < 200000; ++i) {
        // Typed prices with up to three places, up to the largest a line takes.
        const qint64 thousandths = qint64(rng.bounded(1000000)) * (i % 3 == 0 ? 1 : qint64(rng.bounded(1000000)) + 1);
        const double price = double(thousandths) / 1000;
        ASSERT_EQ(lineAmount(1, price).total, roundToKopecks(price).total) << price;
    }
}

// The statement gives the very double the routine gives, for every case and many random ones.
TEST(LineSums, TheStatementsRuleIsTheRoutinesBitForBit)
{
    TempDatabase t;
    auto st = t.db->prepare(QStringLiteral("SELECT %1").arg(lineSumSql(QStringLiteral("?1"), QStringLiteral("?2"), t.isServer())));
    auto check = [&](const QVariant &q, const QVariant &p) {
        st.reset();
        st.bind(1, q);
        st.bind(2, p);
        ASSERT_TRUE(st.step());
        const QVariant got = st.value(0);
        if (q.isNull() || p.isNull()) {
            EXPECT_TRUE(got.isNull()) << got.toString().toStdString();
            return;
        }
        const double want = lineSum(q.toDouble(), p.toDouble());
        EXPECT_EQ(got.toDouble(), want) << q.toDouble() << " x " << p.toDouble();
    };
    for (const Case &c : awkward)
        check(figure(c.quantity), figure(c.price));
    for (const auto &[q, p] : std::vector<std::pair<double, double>>{
             {10.333 - 10, 19.99}, {1234.567 - 2000, 123456.78}, {1, 1.005}, {3, 33.335}, {0.3333, 100},
             {0.0005, 10}, {1e9, 1e7}, {999999999, 999999999999.0}, {-0.5, -0.01}, {0, -19.99}, {-0.0, 5},
             {10.333 - 10.333, 123456.78}})
        check(q, p);
    check(QVariant(), 19.99);
    check(2.675, QVariant());
    QRandomGenerator rng(20270316);
    for (int i = 0; i < 3000; ++i) {
        const double q = double(rng.bounded(100000000)) / (i % 4 == 0 ? 10000 : 1000) - (i % 5 == 0 ? 50000 : 0);
        const double p = double(qint64(rng.bounded(1000000)) * (rng.bounded(1000) + 1)) / (i % 7 == 0 ? 1000 : 100);
        check(q, p);
    }
}

} // namespace
} // namespace varnok::testing
