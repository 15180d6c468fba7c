/*
 * Measures and breaks text in hundredths of a millimetre. qfont() makes a font whose pixel size is
 * its height in those units, so Qt's metrics come out in page units without conversion. entry()
 * finds or creates the metrics of a font, advance() remembers the widths of whole strings, and the
 * fitting and wrapping methods build on both. Even a plain width query can update these caches.
 */
#include "TextMeasurer.h"

#include <cmath>

namespace varnok::report {

// 10 pt is 10 * 2540 / 72 = 352.8, so a pixel size of 353. Hinting is off because it would fit
// glyphs to the pixel grid, while pages are painted at different scales.
QFont TextMeasurer::qfont(const FontSpec &fontSpec)
{
    QFont f(fontSpec.family);
    // One point is 2540/72 hundredths of a millimetre.
    f.setPixelSize(qMax(1, int(std::lround(fontSpec.tenthsPt / 10.0 * 2540.0 / 72.0))));
    f.setBold(fontSpec.bold);
    f.setItalic(fontSpec.italic);
    f.setUnderline(fontSpec.underline);
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

// Tries the font used last, then the known ones in turn, then adds it. Callers here fetch the
// entry once and pass it on, so no font is added while they hold the reference.
TextMeasurer::Entry &TextMeasurer::entry(const FontSpec &f)
{
    if (last_ < entries_.size() && entries_[last_].fontSpec == f)
        return entries_[last_];
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].fontSpec == f) {
            last_ = i;
            return entries_[i];
        }
    Entry e;
    e.fontSpec = f;
    e.metrics = std::make_unique<QFontMetricsF>(qfont(f));
    e.lineHeight = Coord(std::ceil(e.metrics->height()));
    entries_.push_back(std::move(e));
    last_ = entries_.size() - 1;
    return entries_.back();
}

qreal TextMeasurer::advance(Entry &e, const QString &text)
{
    if (text.isEmpty())
        return 0;
    auto it = e.widths.constFind(text);
    if (it != e.widths.constEnd())
        return *it;
    // Drops all widths of this font at once to bound memory; they are measured again when asked
    // for.
    if (e.widths.size() > 50000)
        e.widths.clear();
    const qreal w = e.metrics->horizontalAdvance(text);
    e.widths.insert(text, w);
    return w;
}

Coord TextMeasurer::width(const FontSpec &f, const QString &text)
{
    return Coord(std::ceil(advance(entry(f), text)));
}

qsizetype TextMeasurer::fittingPrefix(Entry &e, QStringView text, Coord width)
{
    qsizetype lo = 0, hi = text.size(); // lo fits, hi is the candidate upper bound
    while (lo < hi) {
        // Rounding up makes lo = mid advance: with lo 3 and hi 4, mid must be 4, or the loop would
        // never end.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (e.metrics->horizontalAdvance(text.left(mid).toString()) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // Never split a surrogate pair.
    if (lo > 0 && lo < text.size() && text[lo].isLowSurrogate())
        --lo;
    return lo;
}

QString TextMeasurer::fit(const FontSpec &f, const QString &text, Coord width)
{
    Entry &e = entry(f);
    if (text.isEmpty() || advance(e, text) <= width)
        return text;
    return text.left(fittingPrefix(e, text, width));
}

Coord TextMeasurer::widestWord(const FontSpec &f, const QString &text)
{
    Entry &e = entry(f);
    qreal widest = 0;
    qsizetype start = 0;
    const qsizetype n = text.size();
    while (start < n) {
        while (start < n && (text[start] == u' ' || text[start] == u'\n'))
            ++start;
        qsizetype end = start;
        while (end < n && text[end] != u' ' && text[end] != u'\n')
            ++end;
        if (end > start)
            widest = qMax(widest, advance(e, text.mid(start, end - start)));
        start = end;
    }
    return Coord(std::ceil(widest));
}

QStringList TextMeasurer::wrap(const FontSpec &f, const QString &text, Coord width)
{
    Entry &e = entry(f);
    QStringList out;
    const QStringList paragraphs = text.split(u'\n');
    for (const QString &para : paragraphs) {
        // For a width of zero or more an empty paragraph passes here, so blank lines in the text
        // survive.
        if (advance(e, para) <= width) {
            out.append(para);
            continue;
        }
        qsizetype start = 0; // start of the line being built
        const qsizetype n = para.size();
        while (start < n) {
            // Grow the line word by word; blanks at a break are dropped.
            qsizetype end = start; // end of the last word that fits
            qsizetype pos = start;
            while (pos < n) {
                qsizetype wordEnd = pos;
                while (wordEnd < n && para[wordEnd] == u' ')
                    ++wordEnd;
                while (wordEnd < n && para[wordEnd] != u' ')
                    ++wordEnd;
                // Measured from the line's start, so the blanks between its words count too.
                if (e.metrics->horizontalAdvance(para.mid(start, wordEnd - start)) > width)
                    break;
                end = pos = wordEnd;
            }
            if (end == start) {
                // Not even one word fits: cut the word where the box ends.
                qsizetype cut = fittingPrefix(e, QStringView(para).mid(start), width);
                // At least one character is taken, or a whole surrogate pair, even if it is wider
                // than the box; otherwise start would stand still and the loop never end.
                if (cut == 0)
                    cut = para[start].isHighSurrogate() && start + 1 < n ? 2 : 1;
                end = start + cut;
            }
            if (end >= n) {
                out.append(para.mid(start));
                break;
            }
            out.append(para.mid(start, end - start));
            start = end;
            while (start < n && para[start] == u' ')
                ++start;
        }
    }
    return out;
}

Coord textWidth(const FontSpec &font, const QString &text)
{
    // One measurer serves all calls, so its cached widths last between them.
    static TextMeasurer measure;
    return measure.width(font, text);
}

Coord labelWidth(const FontSpec &font, const QString &text) { return textWidth(font, text) + mm(1); }

} // namespace varnok::report
