#include "DisplayMask.h"

#include "Kopecks.h"

#include <QLocale>
#include <cmath>

namespace varnok::report {
namespace {

// The system locale does not change while the program runs; asking for it is not free.
const QLocale &systemLocale()
{
    static const QLocale loc = [] {
        QLocale l; // the program's locale: the system's, or Russian where none is set
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    return loc;
}

bool isPlaceholder(QChar c) { return c == u'0' || c == u'#'; }

// Decimal digits of |value| rounded to `decimals` places: integer digits without leading
// zeros (empty for zero) and exactly `decimals` fraction digits.
struct Digits {
    QString integer;
    QString fraction;
};

Digits roundedDigits(double value, int decimals)
{
    // Two decimals are kopecks: the one rounding an amount's words use too.
    if (decimals == 2) {
        const Kopecks k = roundToKopecks(value);
        if (k.exact) {
            const qint64 total = k.total < 0 ? -k.total : k.total;
            Digits d;
            if (total >= 100)
                d.integer = QString::number(total / 100);
            d.fraction = QString::number(total % 100).rightJustified(2, u'0');
            return d;
        }
    }
    // "d.dddddddddddddde±x": 15 significant digits, the precision a double really holds.
    const QString sci = QString::number(std::fabs(value), 'e', 14);
    const qsizetype ePos = sci.indexOf(u'e');
    QString mantissa = sci.left(ePos);
    mantissa.remove(u'.');
    const int exponent = sci.mid(ePos + 1).toInt();

    // digits[i] has weight 10^(exponent - i); keep those down to 10^-decimals.
    const int keep = exponent + 1 + decimals;
    QString kept;
    bool carry = false;
    if (keep >= 0) {
        kept = mantissa.left(keep);
        while (kept.size() < keep)
            kept.append(u'0');
        carry = keep < mantissa.size() && mantissa.at(keep) >= u'5';
    }
    if (carry) {
        int i = int(kept.size()) - 1;
        for (; i >= 0; --i) {
            if (kept[i] == u'9') {
                kept[i] = u'0';
            } else {
                kept[i] = QChar(kept[i].unicode() + 1);
                break;
            }
        }
        if (i < 0)
            kept.prepend(u'1');
    }
    // Now kept holds the value times 10^decimals as an integer.
    while (kept.size() < decimals)
        kept.prepend(u'0');
    Digits d;
    d.fraction = kept.right(decimals);
    d.integer = kept.left(kept.size() - decimals);
    qsizetype lead = 0;
    while (lead < d.integer.size() && d.integer[lead] == u'0')
        ++lead;
    d.integer.remove(0, lead);
    return d;
}

} // namespace

QString formatMasked(double value, const QString &mask, const QString &decimalPoint)
{
    if (!std::isfinite(value))
        return {};
    const qsizetype pointPos = mask.indexOf(u'.');
    int intSlots = 0, fracSlots = 0, firstIntZero = -1, lastFracZero = -1;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        if (!isPlaceholder(mask[i]))
            continue;
        if (pointPos < 0 || i < pointPos) {
            if (mask[i] == u'0' && firstIntZero < 0)
                firstIntZero = intSlots;
            ++intSlots;
        } else {
            if (mask[i] == u'0')
                lastFracZero = fracSlots;
            ++fracSlots;
        }
    }
    if (intSlots == 0 && fracSlots == 0)
        return mask;

    Digits d = roundedDigits(value, fracSlots);
    bool nonZero = !d.integer.isEmpty();
    for (QChar c : std::as_const(d.fraction))
        nonZero = nonZero || c != u'0';
    // A figure that rounds to zero prints without a minus.
    const bool negative = value < 0 && nonZero;
    // Optional fraction digits are dropped from the right while they are zero.
    while (d.fraction.size() > lastFracZero + 1 && d.fraction.endsWith(u'0'))
        d.fraction.chop(1);
    const int minInt = firstIntZero < 0 ? 0 : intSlots - firstIntZero;
    while (d.integer.size() < minInt)
        d.integer.prepend(u'0');

    const QString sign = negative ? QStringLiteral("-") : QString();
    QString out;
    out.reserve(mask.size() + d.integer.size() + 4);
    bool signDone = false;
    auto emitDigits = [&](QStringView digits) {
        if (digits.isEmpty())
            return;
        if (!signDone) {
            out += sign;
            signDone = true;
        }
        out += digits;
    };
    // Integer digits beyond the slots all go out at the first slot.
    const int overflow = int(d.integer.size()) - intSlots;
    int intSlot = 0, fracSlot = 0;
    for (qsizetype i = 0; i < mask.size(); ++i) {
        const QChar c = mask[i];
        if (i == pointPos) {
            if (intSlots == 0)
                emitDigits(d.integer);
            if (!d.fraction.isEmpty()) {
                if (!signDone) {
                    out += sign;
                    signDone = true;
                }
                out += decimalPoint;
            }
            continue;
        }
        if (!isPlaceholder(c)) {
            out += c;
            continue;
        }
        if (pointPos < 0 || i < pointPos) {
            if (intSlot == 0 && overflow > 0)
                emitDigits(QStringView(d.integer).left(overflow + 1));
            else {
                const int idx = intSlot + overflow;
                if (idx >= 0)
                    emitDigits(QStringView(d.integer).mid(idx, 1));
            }
            ++intSlot;
        } else {
            if (fracSlot < d.fraction.size())
                out += d.fraction[fracSlot];
            ++fracSlot;
        }
    }
    if (!signDone && intSlots == 0 && pointPos < 0)
        emitDigits(d.integer);
    return out;
}

QString formatMasked(double value, const QString &mask)
{
    static const QString point = systemLocale().decimalPoint();
    return formatMasked(value, mask, point);
}

QString formatGeneral(double value)
{
    if (!std::isfinite(value))
        return {};
    return systemLocale().toString(value, 'g', 15);
}

QString formatShortDate(const QDate &date)
{
    if (!date.isValid())
        return {};
    return systemLocale().toString(date, QLocale::ShortFormat);
}

} // namespace varnok::report
