#pragma once

#include <QString>
#include <QtGlobal>

namespace varnok {

// An amount of roubles rounded once to the kopeck. Every printed figure of an amount and its
// words come from this one rounding, so the two can never differ by a kopeck.
struct Kopecks {
    qint64 total = 0; // the whole amount in kopecks
    bool exact = false; // false: not a finite amount below the range it is exact in

    qint64 roubles() const { return total / 100; }
    int kopecks() const { return int(total % 100); }
    // "-1234,56": roubles without grouping, the point given, two kopeck digits.
    QString text(const QString &decimalPoint) const;
};

// Amounts below this many roubles (in size) are rounded; a double tells every kopeck apart up
// to 2^46 roubles (about 7 * 10^13), and above that the kopecks are those of its decimal form.
inline constexpr double kopecksLimit = 1e15;

// The amount in its shortest decimal form, rounded to the kopeck half away from zero, in
// exact integer arithmetic. Amounts outside (-1e15, 1e15), infinities and NaN are not exact.
Kopecks roundToKopecks(double amount);

// A document line's sum: the quantity to the gram times the price to the kopeck, multiplied in
// integers and rounded once to the kopeck half away from zero, as a bookkeeper works it out:
// 85,5 x 158 039,77 is 13 512 400,34, where the product of the two doubles falls just below the
// half. A quantity with more places than three is multiplied as it is and the product rounded to
// the kopeck. Not exact for a sum of 10^15 roubles and more, a quantity of 10^12 or a price of
// 10^13 and more. The warehouse documents store their lines' sums by this rule and their printed
// forms print by it, so a printed sum is the stored one to the kopeck.
Kopecks lineAmount(double quantity, double price);
// The same in roubles, as a stored sum holds it; the plain product where the rule is not exact.
double lineSum(double quantity, double price);
// The same arithmetic as an SQL expression over two SQL expressions, for statements that store
// many lines at once (server: PostgreSQL's dialect, else SQLite's); NULL when either is NULL.
// It gives the very double lineSum gives.
QString lineSumSql(const QString &quantity, const QString &price, bool server);

} // namespace varnok
