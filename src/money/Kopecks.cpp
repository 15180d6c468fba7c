#include "Kopecks.h"

#include <charconv>
#include <cmath>

namespace varnok {

Kopecks roundToKopecks(double amount)
{
    Kopecks k;
    if (!std::isfinite(amount) || std::fabs(amount) >= kopecksLimit)
        return k;
    // Most amounts are whole kopecks already: the double nearest some n/100. Below 10^12 the
    // doubles lie far closer together than a kopeck, so n/100 is then the shortest decimal that
    // reads back as the amount (or that decimal less its trailing zeros), and the digits below
    // would give the same n.
    if (std::fabs(amount) < 1e12) {
        const double n = std::round(amount * 100.0);
        if (n / 100.0 == amount) {
            k.total = qint64(n);
            k.exact = true;
            return k;
        }
    }
    // The shortest decimal that reads back as this double is the amount as it was typed or
    // stored ("0.995", "123456789732.49496"); it is rounded once, half away from zero.
    // Rounding the binary value instead would show 0,99 for a typed 0,995, and going through
    // fewer digits first would round twice at ten milliard roubles and more.
    char buf[40];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, std::fabs(amount), std::chars_format::scientific);
    if (ec != std::errc())
        return k;
    const char *e = buf;
    while (e < end && *e != 'e')
        ++e;
    int exponent = 0;
    const char *sign = e + 1;
    const bool minus = sign < end && *sign == '-';
    if (sign < end && (*sign == '+' || *sign == '-'))
        ++sign;
    std::from_chars(sign, end, exponent);
    if (minus)
        exponent = -exponent;
    // Digit i of the mantissa weighs 10^(exponent - i); kopecks are the digits down to 10^-2.
    qint64 total = 0;
    int i = 0;
    bool roundUp = false;
    for (const char *p = buf; p < e; ++p) {
        if (*p == '.')
            continue;
        const int weight = exponent - i++;
        if (weight >= -2)
            total = total * 10 + (*p - '0');
        else {
            roundUp = *p >= '5';
            break;
        }
    }
    // Places between the last digit and the kopecks are zeros.
    for (int w = exponent - i; w >= -2; --w)
        total *= 10;
    if (roundUp)
        ++total;
    k.total = amount < 0 ? -total : total;
    k.exact = true;
    return k;
}

namespace {

// Every step below is one IEEE operation or an integer one, and lineSumSql writes the same
// steps in SQL: the two give the same sum, bit for bit, on either engine.

// x >= 0 below 2^62: the nearest whole number, half away from zero.
qint64 nearest(double x)
{
    const double t = std::trunc(x);
    return qint64(t) + (x - t >= 0.5 ? 1 : 0);
}

// v >= 0 below 10^15 to the kopeck as its decimal form reads: a figure written with a half
// kopeck (1,005) goes up, though its double lies just below the half.
qint64 toKopecks(double v)
{
    const qint64 m = nearest(v * 1000);
    if (m % 10 == 5 && double(m) / 1000 == v)
        return (m + 5) / 10;
    return nearest(v * 100);
}

constexpr double quantityLimit = 1e12, priceLimit = 1e13;
// A quantity this close to whole grams (a difference of two counted quantities, say) is taken
// as those grams.
constexpr double gramTolerance = 1e-6;

} // namespace

Kopecks lineAmount(double quantity, double price)
{
    Kopecks k;
    const double a = std::fabs(quantity), b = std::fabs(price);
    if (!(a * b < kopecksLimit && a < quantityLimit && b < priceLimit))
        return k; // NaN and infinities fail these too
    const double g = a * 1000;
    const qint64 grams = nearest(g);
    qint64 kop;
    if (std::fabs(g - double(grams)) <= gramTolerance * (g > 1 ? g : 1)) {
        // grams x kopecks / 1000 in two parts, so that neither leaves 64 bits.
        const qint64 p = toKopecks(b);
        kop = grams / 1000 * p + (grams % 1000 * p + 500) / 1000;
    } else {
        kop = toKopecks(a * b);
    }
    k.total = (quantity < 0) != (price < 0) ? -kop : kop;
    k.exact = true;
    return k;
}

double lineSum(double quantity, double price)
{
    const Kopecks k = lineAmount(quantity, price);
    return k.exact ? double(k.total) / 100 : quantity * price;
}

QString lineSumSql(const QString &quantity, const QString &price, bool server)
{
    const QString real = server ? QStringLiteral("double precision") : QStringLiteral("REAL");
    auto dbl = [&](const QString &x) { return QStringLiteral("CAST(%1 AS %2)").arg(x, real); };
    auto lit = [&](const char *x) { return server ? dbl(QString::fromLatin1(x)) : QString::fromLatin1(x); };
    auto nearestSql = [&](const QString &x) {
        return server ? QStringLiteral("(CAST(trunc(%1) AS bigint) + CASE WHEN %1 - trunc(%1) >= 0.5 THEN 1 ELSE 0 END)").arg(x)
                      : QStringLiteral("(CAST(%1 AS INTEGER) + (%1 - CAST(%1 AS INTEGER) >= 0.5))").arg(x);
    };
    auto toKopecksSql = [&](const QString &v) {
        const QString m = nearestSql(QStringLiteral("(%1 * 1000)").arg(v));
        return QStringLiteral("(CASE WHEN %1 % 10 = 5 AND %2 / %3 = %4 THEN (%1 + 5) / 10 ELSE %5 END)")
            .arg(m, dbl(m), lit("1000"), v, nearestSql(QStringLiteral("(%1 * 100)").arg(v)));
    };
    const QString q = QStringLiteral("(%1)").arg(quantity), p = QStringLiteral("(%1)").arg(price);
    const QString a = QStringLiteral("abs(%1)").arg(dbl(q)), b = QStringLiteral("abs(%1)").arg(dbl(p));
    const QString g = QStringLiteral("(%1 * 1000)").arg(a);
    const QString grams = nearestSql(g);
    const QString kp = toKopecksSql(b);
    const QString kop = QStringLiteral("(CASE WHEN abs(%1 - %2) <= %3 * (CASE WHEN %1 > 1 THEN %1 ELSE 1 END) "
                                       "THEN %2 / 1000 * %4 + (%2 % 1000 * %4 + 500) / 1000 ELSE %5 END)")
                            .arg(g, grams, lit("1e-6"), kp, toKopecksSql(QStringLiteral("(%1 * %2)").arg(a, b)));
    // A line without a quantity (the most of a stocktaking's differences) is worth 0,00, as the
    // whole computation would find; said first, it spares the engine the rest.
    return QStringLiteral("(CASE WHEN %1 IS NULL OR %2 IS NULL THEN NULL "
                          "WHEN %1 = 0 AND %4 < %7 THEN %10 "
                          "WHEN NOT (%3 * %4 < %5 AND %3 < %6 AND %4 < %7) THEN %1 * %2 "
                          "ELSE %8 / %9 END)")
        .arg(q, p, a, b, lit("1e15"), lit("1e12"), lit("1e13"),
             dbl(QStringLiteral("(CASE WHEN (%1 < 0) <> (%2 < 0) THEN -1 ELSE 1 END * %3)").arg(q, p, kop)), lit("100"),
             dbl(QStringLiteral("0")));
}

QString Kopecks::text(const QString &decimalPoint) const
{
    const qint64 size = total < 0 ? -total : total;
    QString out = total < 0 ? QStringLiteral("-") : QString();
    out += QString::number(size / 100);
    out += decimalPoint;
    out += QString::number(size % 100).rightJustified(2, u'0');
    return out;
}

} // namespace varnok
