#pragma once
#include "ReportTypes.h"

#include <QFont>
#include <QFontMetricsF>
#include <QHash>
#include <QStringList>
#include <cmath>
#include <memory>
#include <vector>

namespace varnok::report {

// Text metrics in hundredths of a millimetre. Fonts are sized in those units and unhinted, so
// the metrics do not depend on any device: preview, printer and PDF break lines identically.
// Needs a QGuiApplication.
class TextMeasurer {
public:
    // The one QFont used both to measure and to paint a report font, in page units.
    static QFont qfont(const FontSpec &fontSpec);

    Coord lineHeight(const FontSpec &f) { return entry(f).lineHeight; }
    Coord ascent(const FontSpec &f) { return Coord(std::lround(entry(f).metrics->ascent())); }
    Coord width(const FontSpec &f, const QString &text);
    // Breaks at blanks, and inside a word only when the word alone is wider than the box.
    QStringList wrap(const FontSpec &f, const QString &text, Coord width);
    // The longest start of text that fits the width: a cell clips, it never spills over.
    QString fit(const FontSpec &f, const QString &text, Coord width);
    // The widest of the words (runs between blanks and line breaks) of text.
    Coord widestWord(const FontSpec &f, const QString &text);

private:
    struct Entry {
        FontSpec fontSpec;
        std::unique_ptr<QFontMetricsF> metrics;
        Coord lineHeight = 0;
        QHash<QString, qreal> widths; // reports repeat their texts: shaping is the cost
    };
    qreal advance(Entry &e, const QString &text);
    Entry &entry(const FontSpec &f);
    qsizetype fittingPrefix(Entry &e, QStringView text, Coord width);

    std::vector<Entry> entries_;
    size_t last_ = 0;
};

// Width of a text in report units as the layout measures it, so a field can follow its label.
Coord textWidth(const FontSpec &font, const QString &text);
// The same with a millimetre of air, for a label that a field follows on its line.
Coord labelWidth(const FontSpec &font, const QString &text);

} // namespace varnok::report
