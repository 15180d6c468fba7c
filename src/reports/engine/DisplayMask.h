#pragma once
#include <QDate>
#include <QString>

namespace varnok::report {

// Number display masks: '0' a digit always shown, '#' a digit shown only when significant,
// the first '.' the decimal separator, every other character printed as it stands.
// Rounds half away from zero on the number's 15-digit decimal form, so 2.675 with "0.00"
// gives 2.68 and 0.34 * 100 with "00" gives 34, as a bookkeeper expects.
QString formatMasked(double value, const QString &mask, const QString &decimalPoint);
QString formatMasked(double value, const QString &mask); // system decimal separator

// A number with no mask: general format, up to 15 significant digits, no grouping.
QString formatGeneral(double value);

// Dates print as the system locale's short date.
QString formatShortDate(const QDate &date);

} // namespace varnok::report
