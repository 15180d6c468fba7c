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

} // namespace varnok
