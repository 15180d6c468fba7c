#include "Kopecks.h"

#include <charconv>
#include <cmath>

namespace varnok {

Kopecks roundToKopecks(double amount)
{
    Kopecks k;
    if (!std::isfinite(amount) || std::fabs(amount) >= kopecksLimit)
        return k;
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
