/*
 * Turns a report document into a checksummed binary file and back, accepting from disk only what
 * passes a chain of checks. Saving encodes the document into a payload, puts a fixed header before
 * it and hands the bytes to the file writer. Loading reads the file in chunks, then checks header,
 * length and checksum before the payload is parsed, and each stage maps its progress onto a share
 * of its caller's total. The writer and the parser must keep the same field order, since the
 * payload carries no field tags.
 */
#include "ReportFile.h"

#include "SafeFile.h"

#include <QFile>
#include <QStringDecoder>
#include <array>
#include <cstring>

namespace varnok::report::reportfile {
namespace {

constexpr char magic[8] = {'V', 'A', 'R', 'N', 'O', 'K', 'R', 'P'};
// Magic, version, payload length and checksum, 24 bytes in all; serialize() writes them in this
// order and deserialize() reads them at these offsets.
constexpr qsizetype headerSize = 8 + 4 + 8 + 4;
// A report of the books runs to a few thousand pages at most; these bounds are far above any
// honest file and keep a crafted one from taking the preview's memory and time.
constexpr qint64 maxFileSize = qint64(256) << 20;
constexpr quint64 maxPages = 100'000;
constexpr quint64 maxFonts = 4096;
// Counted in UTF-8 bytes, not characters: 256 bytes hold 128 Cyrillic letters.
constexpr qsizetype maxFamilyBytes = 256;
constexpr qsizetype maxTitleBytes = 4096;
constexpr quint64 maxPageSize = 1'000'000; // ten metres

// Lowest byte first whatever the host's byte order: 0x0102 in 4 bytes becomes 02 01 00 00.
void putLE(QByteArray &out, quint64 v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// The caller must have made sure that this many bytes are there. The cast to quint8 matters: where
// char is signed, a byte of 0x80 would otherwise extend its sign over the higher bytes.
quint64 getLE(const char *p, int bytes)
{
    quint64 v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= quint64(quint8(p[i])) << (8 * i);
    return v;
}

// A string the writer gives back byte for byte: well-formed UTF-8 only, so what is read is
// what a save writes again.
bool text(ByteReader &r, qsizetype maxBytes, QString *out)
{
    const quint64 n = r.varint();
    if (!r.ok() || n > quint64(maxBytes) || n > quint64(r.remaining()))
        return r.fail();
    const QByteArray bytes = r.bytes(qsizetype(n));
    // Stateless makes a sequence cut off at the end an error. ConvertInitialBom keeps a leading
    // byte order mark as a character; dropped, it would make the comparison below fail.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString decoded = utf8.decode(bytes);
    if (utf8.hasError() || decoded.toUtf8() != bytes)
        return r.fail();
    *out = decoded;
    return r.ok();
}

// A long read reports every this many bytes (and pages every so many).
constexpr qsizetype progressStep = qsizetype(4) << 20;
constexpr quint64 progressPages = 512;

// The empty error is how a caller tells a read it stopped itself from a refused file.
bool stopped(QString *error)
{
    if (error)
        error->clear();
    return false;
}

bool refuse(QString *error, const QString &why)
{
    if (error)
        *error = QStringLiteral("Файл не является сохранённым отчётом или повреждён (%1).").arg(why);
    return false;
}

} // namespace

// Takes and returns the running value without the final inversion, so a sum can be carried from
// one chunk to the next.
static quint32 crcUpdate(quint32 c, const char *data, qsizetype size)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    for (qsizetype i = 0; i < size; ++i)
        c = table[(c ^ quint8(data[i])) & 0xff] ^ (c >> 8);
    return c;
}

quint32 crc32(const QByteArray &data) { return crcUpdate(0xFFFFFFFFu, data.constData(), data.size()) ^ 0xFFFFFFFFu; }

QByteArray serialize(const ReportDocument &doc)
{
    QByteArray payload;
    writeString(payload, doc.title);
    writeVarint(payload, doc.fonts.size());
    for (const FontSpec &f : doc.fonts) {
        writeString(payload, f.family);
        writeVarint(payload, quint64(qMax(0, f.tenthsPt)));
        // Bold with underline gives 1 + 4 = 5; the parser refuses flags above 7.
        payload.append(char((f.bold ? 1 : 0) | (f.italic ? 2 : 0) | (f.underline ? 4 : 0)));
    }
    writeVarint(payload, doc.pages.size());
    for (const ReportPage &p : doc.pages) {
        // Clamped first, as a negative number cast to unsigned would be written as a huge one.
        writeVarint(payload, quint64(qMax(0, p.width)));
        writeVarint(payload, quint64(qMax(0, p.height)));
        writeVarint(payload, quint64(p.itemCount()));
        writeVarint(payload, quint64(p.packed().size()));
        payload.append(p.packed());
    }
    // The payload is complete by now, because the header holds its length and checksum.
    QByteArray file(magic, sizeof magic);
    putLE(file, version, 4);
    putLE(file, quint64(payload.size()), 8);
    putLE(file, crc32(payload), 4);
    file.append(payload);
    return file;
}

// Whether painting the page stays within what a report's page needs.
bool drawable(const ReportPage &page)
{
    if (page.itemCount() > maxItemsPerPage)
        return false;
    qint64 text = 0;
    const qint64 w = page.width, h = page.height;
    for (const PageItem &it : page.items()) {
        text += it.text.size();
        if (text > maxTextPerPage)
            return false;
        // Position and size are each held to the limit separately: on a page 21000 wide, x may run
        // from -42000 to 42000. Widening before qAbs keeps the most negative value from
        // overflowing.
        if (qAbs(qint64(it.w)) > maxItemExtent * w || qAbs(qint64(it.h)) > maxItemExtent * h ||
            qAbs(qint64(it.x)) > maxItemExtent * w || qAbs(qint64(it.y)) > maxItemExtent * h)
            return false;
    }
    return true;
}

// Builds the document in a local and moves it out at the very end, so a refused or stopped parse
// leaves *out as it was. With a null out the payload is only checked.
bool parsePayload(const QByteArray &payload, ReportDocument *out, QString *error, const Progress &progress)
{
    ByteReader r(payload.constData(), payload.size());
    ReportDocument doc;
    if (!text(r, maxTitleBytes, &doc.title))
        return refuse(error, QStringLiteral("заголовок"));
    const quint64 fontCount = r.varint();
    if (!r.ok() || fontCount > maxFonts)
        return refuse(error, QStringLiteral("шрифты"));
    for (quint64 i = 0; i < fontCount; ++i) {
        FontSpec f;
        if (!text(r, maxFamilyBytes, &f.family))
            return refuse(error, QStringLiteral("шрифт %1").arg(i + 1));
        const quint64 size = r.varint();
        const quint8 flags = r.byte();
        if (!r.ok() || size == 0 || size > maxFontTenths || flags > 7)
            return refuse(error, QStringLiteral("шрифт %1").arg(i + 1));
        f.tenthsPt = int(size);
        f.bold = flags & 1;
        f.italic = flags & 2;
        f.underline = flags & 4;
        doc.fonts.push_back(f);
    }
    const quint64 pageCount = r.varint();
    // Every page takes at least four bytes, so a larger count cannot be honest.
    if (!r.ok() || pageCount > quint64(r.remaining()) / 4 || pageCount > maxPages)
        return refuse(error, QStringLiteral("число страниц"));
    // Reserved after the check above: with 40 bytes left at most 10 pages pass, so a tiny file
    // cannot claim a large allocation.
    doc.pages.reserve(size_t(pageCount));
    for (quint64 i = 0; i < pageCount; ++i) {
        if (progress && i % progressPages == 0 && !progress(payload.size() - r.remaining(), payload.size()))
            return stopped(error);
        ReportPage page;
        // Declarators are evaluated left to right, so these reads follow the order serialize()
        // writes.
        const quint64 w = r.varint(), h = r.varint(), count = r.varint(), bytes = r.varint();
        // A blank page with no items and no bytes passes; otherwise the item count may not exceed
        // the packed bytes.
        if (!r.ok() || w == 0 || h == 0 || w > maxPageSize || h > maxPageSize
            || bytes > quint64(r.remaining()) || count > bytes)
            return refuse(error, QStringLiteral("страница %1").arg(i + 1));
        page.width = Coord(w);
        page.height = Coord(h);
        if (!page.setPacked(r.bytes(qsizetype(bytes)), int(count), int(doc.fonts.size())))
            return refuse(error, QStringLiteral("страница %1").arg(i + 1));
        if (!drawable(page))
            return refuse(error, QStringLiteral("страница %1 рисует больше, чем страница отчёта").arg(i + 1));
        doc.pages.push_back(std::move(page));
    }
    if (!r.ok() || !r.atEnd())
        return refuse(error, QStringLiteral("лишние данные"));
    if (out)
        *out = std::move(doc);
    return true;
}

bool deserialize(const QByteArray &file, ReportDocument *out, QString *error, const Progress &progress)
{
    // The size test comes first, since the reads at fixed offsets below rely on a full header.
    if (file.size() < headerSize || std::memcmp(file.constData(), magic, sizeof magic) != 0)
        return refuse(error, QStringLiteral("нет заголовка"));
    const char *p = file.constData() + sizeof magic;
    if (getLE(p, 4) != version)
        return refuse(error, QStringLiteral("версия %1").arg(getLE(p, 4)));
    const quint64 length = getLE(p + 4, 8);
    // Must match exactly: a file of 100 bytes has to state 76, so both a cut file and one with a
    // tail are refused.
    if (length != quint64(file.size() - headerSize))
        return refuse(error, QStringLiteral("длина"));
    // The payload is read in place: a large file is not held twice.
    const QByteArray payload = QByteArray::fromRawData(file.constData() + headerSize, file.size() - headerSize);
    // The sum and the pages are each half of the work.
    const qint64 total = 2 * qMax<qint64>(1, payload.size());
    quint32 crc = 0xFFFFFFFFu;
    for (qsizetype at = 0; at < payload.size(); at += progressStep) {
        if (progress && !progress(at, total))
            return stopped(error);
        crc = crcUpdate(crc, payload.constData() + at, qMin(progressStep, payload.size() - at));
    }
    if ((crc ^ 0xFFFFFFFFu) != quint32(getLE(p + 12, 4)))
        return refuse(error, QStringLiteral("контрольная сумма"));
    // Page progress starts where the sum ended: for a payload of 10 MiB the total is 20 MiB and
    // parsing reports from 10 MiB on.
    Progress pages;
    if (progress)
        pages = [&](qint64 done, qint64) { return progress(payload.size() + done, total); };
    return parsePayload(payload, out, error, pages);
}

bool save(const ReportDocument &doc, const QString &fileName, QString *error)
{
    return writeFileSafely(fileName, serialize(doc), error);
}

bool load(const QString &fileName, ReportDocument *out, QString *error, const Progress &progress)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Не удалось открыть файл «%1».").arg(fileName);
        return false;
    }
    // Checked before the buffer is reserved and filled.
    if (f.size() > maxFileSize)
        return refuse(error, QStringLiteral("слишком большой"));
    // Reading the file is the first third of the work, checking and parsing it the rest.
    const qint64 size = qMax<qint64>(1, f.size());
    QByteArray bytes;
    bytes.reserve(qsizetype(f.size()));
    while (!f.atEnd()) {
        if (progress && !progress(bytes.size(), 3 * size))
            return stopped(error);
        const QByteArray chunk = f.read(progressStep);
        // A failed read also ends the loop; if bytes are missing, the length check in
        // deserialize() refuses the result.
        if (chunk.isEmpty())
            break;
        bytes.append(chunk);
    }
    Progress rest;
    // Maps the later work onto the last two thirds: half done gives size + size, that is 2 of 3.
    // Multiplying before dividing keeps precision, and under the file size bound the product stays
    // near 2^58, within qint64.
    if (progress)
        rest = [&](qint64 done, qint64 total) { return progress(size + done * 2 * size / qMax<qint64>(1, total), 3 * size); };
    return deserialize(bytes, out, error, rest);
}

} // namespace varnok::report::reportfile
