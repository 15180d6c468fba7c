#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>

namespace varnok::sheet {

// A zip archive held in memory, read only as far as a workbook needs: its directory, and
// one entry at a time unpacked (stored or deflated) up to a limit and checked against its
// checksum. Encrypted entries and ZIP64 archives are refused.
class ZipArchive {
public:
    enum class Result { Ok, Missing, Damaged, TooLarge, Unsupported };

    // False when the data holds no readable zip directory.
    bool open(const QByteArray &data);
    bool contains(const QString &name) const { return entries_.contains(name.toLower()); }
    // The entry of that name (compared without case) unpacked; the sizes the archive claims
    // are not trusted, the bytes actually unpacked are counted against the limit.
    Result read(const QString &name, qint64 limit, QByteArray *out) const;

private:
    struct Entry {
        quint16 flags = 0, method = 0;
        quint32 crc = 0;
        quint64 packed = 0, size = 0, offset = 0;
    };
    QByteArray data_;
    QHash<QString, Entry> entries_;
};

} // namespace varnok::sheet
