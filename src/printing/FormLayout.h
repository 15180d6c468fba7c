#pragma once
#include "ReportDefinition.h"
#include "TextMeasurer.h"

#include <span>

namespace varnok::forms {

using report::Coord;
using report::mm;

inline const QString arial = QStringLiteral("Arial");
inline const QString times = QStringLiteral("Times New Roman");

using report::textWidth;

// A column of a form's lines table: its head, width in mm, the field it prints (none: an empty
// cell), the mask and the alignment.
struct LineColumn {
    const char *title;
    double width;
    const char *field;
    const char *mask;
    report::HAlign align;
};

// The heads of the lines table and its detail row of framed cells; a long name wraps and the
// row grows with it.
inline void lineTable(report::Band &header, report::Band &detail, std::span<const LineColumn> columns)
{
    header.height = mm(6);
    detail.height = mm(5);
    double x = 0;
    for (const LineColumn &c : columns) {
        header.addLabel(mm(x), 0, mm(c.width), mm(6), QString::fromUtf8(c.title))
            .setAlign(report::HAlign::Center)
            .setFrame(report::FrameAll)
            .setAutoStretch();
        const QString field = QString::fromLatin1(c.field);
        report::Element &cell = field.isEmpty() ? detail.addLabel(mm(x), 0, mm(c.width), mm(5), QString())
                                                : detail.addField(mm(x), 0, mm(c.width), mm(5), field);
        cell.setAlign(c.align).setFrame(report::FrameAll).setMask(QString::fromLatin1(c.mask));
        if (field == QLatin1String("NAME_TOVAR"))
            cell.setAutoStretch();
        x += c.width;
    }
}

} // namespace varnok::forms
