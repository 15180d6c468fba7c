/*
 * Packs page items into one compact byte string per page and unpacks them again. Appending writes
 * a kind byte and then fields whose order and encoding depend on the kind; the item reader must
 * take them back in exactly that order, so the two change together. Reading goes through a cursor
 * that remembers its first failure, which lets callers check once after several reads. Packed data
 * from elsewhere is decoded in full before a page accepts it.
 */
#include "ReportPages.h"

namespace varnok::report {
namespace {

// Nothing on a page lies farther than ten metres from its corner; a larger figure in a file
// means the file is damaged.
constexpr qint64 maxCoord = 1'000'000;

bool sane(qint64 v) { return v >= -maxCoord && v <= maxCoord; }

bool readItem(ByteReader &r, PageItem &it, int fontCount)
{
    const quint8 kind = r.byte();
    if (kind > 2)
        return r.fail();
    // Callers reuse one item for the whole page, so it is cleared here; otherwise a line could
    // keep the text or font of the item before it.
    it = PageItem{};
    it.kind = PageItem::Kind(kind);
    if (it.kind == PageItem::Kind::Text) {
        const quint64 font = r.varint();
        const quint8 align = r.byte();
        const qint64 x = r.zigzag(), y = r.zigzag();
        const quint64 w = r.varint(), h = r.varint(), lh = r.varint();
        // Checked while still in 64 bits, because narrowing to Coord or quint16 first could turn a
        // huge value into a plausible one.
        if (font >= quint64(fontCount) || align > 2 || !sane(x) || !sane(y) || w > maxCoord
            || h > maxCoord || lh > maxCoord)
            return r.fail();
        it.font = quint16(font);
        it.align = HAlign(align);
        it.x = Coord(x);
        it.y = Coord(y);
        it.w = Coord(w);
        it.h = Coord(h);
        it.lineHeight = Coord(lh);
        it.text = r.string(r.remaining());
    } else {
        const qint64 x = r.zigzag(), y = r.zigzag(), w = r.zigzag(), h = r.zigzag();
        const quint64 pen = r.varint();
        const quint8 style = r.byte();
        if (!sane(x) || !sane(y) || !sane(w) || !sane(h) || pen > maxCoord || style > 2)
            return r.fail();
        it.x = Coord(x);
        it.y = Coord(y);
        it.w = Coord(w);
        it.h = Coord(h);
        it.penWidth = Coord(pen);
        it.penStyle = PenStyle(style);
    }
    return r.ok();
}

} // namespace

// Seven bits per byte, lowest first, with the high bit set while more follow: 300 becomes 0xAC
// 0x02.
void writeVarint(QByteArray &out, quint64 v)
{
    while (v >= 0x80) {
        out.append(char((v & 0x7f) | 0x80));
        v >>= 7;
    }
    out.append(char(v));
}

void writeZigzag(QByteArray &out, qint64 v)
{
    // Folds the sign into the lowest bit so small negatives stay short: 3 is written as 6, -3 as
    // 5.
    writeVarint(out, (quint64(v) << 1) ^ quint64(v >> 63));
}

void writeString(QByteArray &out, const QString &s)
{
    const QByteArray utf8 = s.toUtf8();
    writeVarint(out, quint64(utf8.size()));
    out.append(utf8);
}

quint8 ByteReader::byte()
{
    if (!ok_ || p_ >= end_) {
        ok_ = false;
        return 0;
    }
    return quint8(*p_++);
}

quint64 ByteReader::varint()
{
    quint64 v = 0;
    // Ten bytes hold 64 bits; if the tenth still announces another, the read fails.
    for (int shift = 0; shift < 64; shift += 7) {
        const quint8 b = byte();
        if (!ok_)
            return 0;
        v |= quint64(b & 0x7f) << shift;
        if (!(b & 0x80))
            return v;
    }
    ok_ = false;
    return 0;
}

qint64 ByteReader::zigzag()
{
    const quint64 v = varint();
    return qint64(v >> 1) ^ -qint64(v & 1);
}

QByteArray ByteReader::bytes(qsizetype n)
{
    if (!ok_ || n < 0 || n > remaining()) {
        ok_ = false;
        return {};
    }
    QByteArray b(p_, n);
    p_ += n;
    return b;
}

QString ByteReader::string(qsizetype maxBytes)
{
    const quint64 n = varint();
    if (!ok_ || n > quint64(maxBytes) || n > quint64(remaining())) {
        ok_ = false;
        return {};
    }
    const QString s = QString::fromUtf8(p_, qsizetype(n));
    p_ += n;
    return s;
}

void ReportPage::append(const PageItem &it)
{
    data_.append(char(it.kind));
    if (it.kind == PageItem::Kind::Text) {
        writeVarint(data_, it.font);
        data_.append(char(it.align));
        writeZigzag(data_, it.x);
        writeZigzag(data_, it.y);
        // Negative sizes become 0, since as unsigned values they would turn enormous and be
        // refused on reading.
        writeVarint(data_, quint64(qMax(0, it.w)));
        writeVarint(data_, quint64(qMax(0, it.h)));
        writeVarint(data_, quint64(qMax(0, it.lineHeight)));
        writeString(data_, it.text);
    } else {
        writeZigzag(data_, it.x);
        writeZigzag(data_, it.y);
        writeZigzag(data_, it.w);
        writeZigzag(data_, it.h);
        writeVarint(data_, quint64(qMax(0, it.penWidth)));
        data_.append(char(it.penStyle));
    }
    ++count_;
}

std::vector<PageItem> ReportPage::items() const
{
    std::vector<PageItem> out;
    out.reserve(size_t(count_));
    ByteReader r(data_.constData(), data_.size());
    PageItem it;
    // Fonts are stored as 16-bit indexes, so this limit admits each of them; the page has no font
    // table to check against.
    for (int i = 0; i < count_ && readItem(r, it, 0x10000); ++i)
        out.push_back(std::move(it));
    return out;
}

bool ReportPage::setPacked(const QByteArray &data, int count, int fontCount)
{
    // An item takes at least its kind byte, so a count above the byte size cannot be true.
    if (count < 0 || count > data.size())
        return false;
    ByteReader r(data.constData(), data.size());
    PageItem it;
    for (int i = 0; i < count; ++i)
        if (!readItem(r, it, fontCount))
            return false;
    // Leftover bytes mean the count and the data disagree.
    if (!r.atEnd())
        return false;
    // Assigned only after the full check, so a refused call leaves the page as it was.
    data_ = data;
    count_ = count;
    return true;
}

int ReportDocument::fontIndex(const FontSpec &f)
{
    for (size_t i = 0; i < fonts.size(); ++i)
        if (fonts[i] == f)
            return int(i);
    // New fonts go at the end, which keeps indexes already stored in items valid.
    fonts.push_back(f);
    return int(fonts.size() - 1);
}

} // namespace varnok::report
