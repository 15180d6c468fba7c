#pragma once
#include <QString>
#include <QtGlobal>
#include <cmath>

namespace varnok::report {

// All report geometry is in integer hundredths of a millimetre, so every device breaks the
// same way and tests can compare positions exactly.
using Coord = qint32;
constexpr Coord mm(double v) { return Coord(v >= 0 ? v * 100.0 + 0.5 : v * 100.0 - 0.5); }

enum class HAlign : quint8 { Left = 0, Center = 1, Right = 2 };
enum class PenStyle : quint8 { Solid = 0, Dot = 1, Dash = 2 };

// Sides of an element's box that are drawn; all four make a table cell.
enum FrameSide : quint8 {
    FrameNone = 0,
    FrameLeft = 1,
    FrameTop = 2,
    FrameRight = 4,
    FrameBottom = 8,
    FrameAll = 15
};

struct FontSpec {
    QString family = QStringLiteral("Arial");
    int tenthsPt = 100; // 10 pt unless a report says otherwise
    bool bold = false;
    bool italic = false;
    bool underline = false;

    double pointSize() const { return tenthsPt / 10.0; }
    bool operator==(const FontSpec &) const = default;
};

inline FontSpec font(const QString &family, double pt, bool bold = false)
{
    FontSpec f;
    f.family = family;
    f.tenthsPt = int(std::lround(pt * 10));
    f.bold = bold;
    return f;
}

} // namespace varnok::report
