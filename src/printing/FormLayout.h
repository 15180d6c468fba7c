/*
 * Gives the printed forms short names for units, font names and text measuring.
 */
#pragma once
#include "ReportDefinition.h"
#include "TextMeasurer.h"

namespace varnok::forms {

using report::Coord;
using report::mm;

inline const QString arial = QStringLiteral("Arial");
inline const QString times = QStringLiteral("Times New Roman");

using report::textWidth;

} // namespace varnok::forms
