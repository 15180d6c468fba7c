#pragma once
#include "ReportTypes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

namespace varnok::report {

// One positioned primitive of a laid-out page, in hundredths of a millimetre from the
// page's top-left corner.
struct PageItem {
    enum class Kind : quint8 { Text = 0, Line = 1, Rect = 2 };
    Kind kind = Kind::Text;
    HAlign align = HAlign::Left;         // text
    PenStyle penStyle = PenStyle::Solid; // line, rectangle
    quint16 font = 0;                    // text: index into the document's fonts
    Coord x = 0, y = 0;                  // text, rectangle: top-left; line: first end
    Coord w = 0, h = 0;                  // text, rectangle: size; line: second end minus first
    Coord lineHeight = 0;                // text: distance between its lines
    Coord penWidth = 0;                  // line, rectangle
    QString text;                        // text: already broken lines joined by '\n'

    QStringList lines() const { return text.split(u'\n'); }
    bool operator==(const PageItem &) const = default;
};

// A page keeps its primitives packed (a few bytes each), so 10 000 pages stay small;
// items() unpacks them for painting and tests.
class ReportPage {
public:
    Coord width = 0, height = 0;

    void append(const PageItem &item);
    int itemCount() const { return count_; }
    std::vector<PageItem> items() const;
    const QByteArray &packed() const { return data_; }
    // A finished page gives back the room its growth reserved.
    void squeeze() { data_.squeeze(); }
    // Accepts packed data only if it decodes to exactly `count` valid items whose font
    // indexes are below fontCount; used when a saved report is opened.
    bool setPacked(const QByteArray &data, int count, int fontCount);
    bool operator==(const ReportPage &o) const
    {
        return width == o.width && height == o.height && count_ == o.count_ && data_ == o.data_;
    }

private:
    QByteArray data_;
    int count_ = 0;
};

struct ReportDocument {
    QString title;
    std::vector<FontSpec> fonts;
    std::vector<ReportPage> pages;

    int fontIndex(const FontSpec &f); // adds the font when new
    int pageCount() const { return int(pages.size()); }
    bool operator==(const ReportDocument &) const = default;
};

// Bounds-checked reading of the packed forms (pages and the report file).
class ByteReader {
public:
    ByteReader(const char *data, qsizetype size)
        : p_(data)
        , end_(data + size)
    {
    }
    bool ok() const { return ok_; }
    bool atEnd() const { return p_ == end_; }
    qsizetype remaining() const { return end_ - p_; }
    quint8 byte();
    quint64 varint();
    qint64 zigzag();
    QByteArray bytes(qsizetype n);
    QString string(qsizetype maxBytes);
    bool fail() { return ok_ = false; }

private:
    const char *p_;
    const char *end_;
    bool ok_ = true;
};

void writeVarint(QByteArray &out, quint64 v);
void writeZigzag(QByteArray &out, qint64 v);
void writeString(QByteArray &out, const QString &s);

} // namespace varnok::report
