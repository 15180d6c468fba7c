#pragma once
#include "ReportDefinition.h"

namespace varnok::forms {

using report::Coord;
using report::mm;

inline const QString arial = QStringLiteral("Arial");
inline const QString times = QStringLiteral("Times New Roman");

// Width of a caption in the report's own units, so a field can follow its label directly.
Coord textWidth(const report::FontSpec &font, const QString &text);

} // namespace varnok::forms
