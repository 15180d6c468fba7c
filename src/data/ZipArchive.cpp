/*
 * Gives access to the files inside a zip archive held wholly in memory. open() finds the end
 * record, walks the central directory and fills entries_, keyed by lower-case name; read() looks a
 * name up there, locates its data through the local header, unpacks it under a size limit and
 * checks the result. read() therefore relies on an earlier open() that returned true.
 */
#include "ZipArchive.h"

#include <zlib.h>

namespace varnok::sheet {
namespace {

constexpr quint32 endSignature = 0x06054b50, dirSignature = 0x02014b50, localSignature = 0x04034b50;
// A workbook has a few dozen parts; an archive of more is no workbook of ours.
constexpr int entryLimit = 10000;

// Zip numbers are stored low byte first, so the loop goes from the last byte down: 50 4b 05 06
// gives 0x06054b50. It does not check bounds; callers must have made sure that the bytes exist.
quint32 le(const QByteArray &d, qint64 at, int bytes)
{
    quint32 v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | quint8(d[at + i]);
    return v;
}

// Offsets and lengths come from fields of at most 32 bits, so their sum cannot overflow a qint64.
bool fits(const QByteArray &d, qint64 at, qint64 len) { return at >= 0 && len >= 0 && at + len <= d.size(); }

} // namespace

bool ZipArchive::open(const QByteArray &data)
{
    data_ = data;
    entries_.clear();
    // The end record is the last thing in the file, followed only by a comment of at most
    // 65535 bytes.
    qint64 end = -1;
    // 22 bytes is the end record without its comment, hence the last place where it can start.
    for (qint64 at = data_.size() - 22; at >= 0 && at >= data_.size() - 22 - 65535; --at)
        if (le(data_, at, 4) == endSignature) {
            end = at;
            break;
        }
    if (end < 0)
        return false;
    // All bits set in the count or offset means that the real value is in a ZIP64 record, which is
    // not read here.
    const quint32 count = le(data_, end + 10, 2), dirSize = le(data_, end + 12, 4), dirOffset = le(data_, end + 16, 4);
    if (count == 0xffff || dirOffset == 0xffffffff || int(count) > entryLimit || !fits(data_, dirOffset, dirSize))
        return false;
    qint64 at = dirOffset;
    for (quint32 i = 0; i < count; ++i) {
        if (!fits(data_, at, 46) || le(data_, at, 4) != dirSignature)
            return false;
        Entry e;
        e.flags = quint16(le(data_, at + 8, 2));
        e.method = quint16(le(data_, at + 10, 2));
        e.crc = le(data_, at + 16, 4);
        e.packed = le(data_, at + 20, 4);
        e.size = le(data_, at + 24, 4);
        const quint32 nameLen = le(data_, at + 28, 2), extraLen = le(data_, at + 30, 2),
                      commentLen = le(data_, at + 32, 2);
        e.offset = le(data_, at + 42, 4);
        if (!fits(data_, at + 46, qint64(nameLen) + extraLen + commentLen))
            return false;
        const QString name = QString::fromUtf8(data_.mid(at + 46, nameLen)).toLower();
        // The first of several entries with one name is kept, and names differing only in case
        // count as one.
        if (!entries_.contains(name))
            entries_.insert(name, e);
        at += 46 + qint64(nameLen) + extraLen + commentLen;
    }
    return true;
}

ZipArchive::Result ZipArchive::read(const QString &name, qint64 limit, QByteArray *out) const
{
    out->clear();
    const auto it = entries_.constFind(name.toLower());
    if (it == entries_.cend())
        return Result::Missing;
    const Entry &e = it.value();
    if ((e.flags & 1) || e.packed == 0xffffffff || e.size == 0xffffffff)
        return Result::Unsupported; // encrypted, or sizes kept in a ZIP64 record
    if (!fits(data_, qint64(e.offset), 30) || le(data_, qint64(e.offset), 4) != localSignature)
        return Result::Damaged;
    // The name and extra field lengths are taken from the local header, because its extra field
    // may differ in length from the directory's. The packed size comes from the directory.
    const qint64 start = qint64(e.offset) + 30 + le(data_, qint64(e.offset) + 26, 2) + le(data_, qint64(e.offset) + 28, 2);
    if (!fits(data_, start, qint64(e.packed)))
        return Result::Damaged;
    const char *packed = data_.constData() + start;
    if (e.method == 0) {
        if (e.packed != e.size)
            return Result::Damaged;
        if (qint64(e.size) > limit)
            return Result::TooLarge;
        *out = QByteArray(packed, qsizetype(e.size));
    } else if (e.method == 8) {
        z_stream z{};
        // Negative window bits select raw deflate: zip data has no zlib header or trailer.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return Result::Damaged;
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed));
        z.avail_in = uInt(e.packed);
        char buf[65536];
        int rc = Z_OK;
        while (rc != Z_STREAM_END) {
            z.next_out = reinterpret_cast<Bytef *>(buf);
            z.avail_out = sizeof buf;
            rc = inflate(&z, Z_NO_FLUSH);
            const qint64 produced = qint64(sizeof buf - z.avail_out);
            if (rc != Z_OK && rc != Z_STREAM_END) {
                inflateEnd(&z);
                return Result::Damaged; // also a stream that ends before its end
            }
            // Tested on the bytes really produced, before they are appended: with a limit of
            // 100000, a first block of 65536 fits and a second full one would make 131072, so
            // reading stops there.
            if (out->size() + produced > limit) {
                inflateEnd(&z);
                out->clear();
                return Result::TooLarge;
            }
            out->append(buf, produced);
        }
        inflateEnd(&z);
    } else {
        return Result::Unsupported;
    }
    // Applies to both methods. On a mismatch out is emptied, so a caller never gets damaged data.
    if (quint64(out->size()) != e.size ||
        crc32(0L, reinterpret_cast<const Bytef *>(out->constData()), uInt(out->size())) != e.crc) {
        out->clear();
        return Result::Damaged;
    }
    return Result::Ok;
}

} // namespace varnok::sheet
