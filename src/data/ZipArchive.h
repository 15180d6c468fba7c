#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>

namespace varnok::sheet {

// A zip archive held in memory, read through the zip library the workbook writer already
// brings (minizip), as far as a workbook needs: its directory, and one entry at a time
// unpacked (stored or deflated) up to a limit and checked against its checksum. Local headers
// may carry extra fields (timestamps, ZIP64 sizes), as many zip writers add; encrypted entries
// are refused, and so is an archive of more entries than a workbook has.
class ZipArchive {
public:
    enum class Result { Ok, Missing, Damaged, TooLarge, Unsupported };

    ZipArchive();
    ~ZipArchive();
    ZipArchive(const ZipArchive &) = delete;
    ZipArchive &operator=(const ZipArchive &) = delete;

    // False when the data holds no readable zip directory.
    bool open(const QByteArray &data);
    bool contains(const QString &name) const { return entries_.contains(name.toLower()); }
    // The entry of that name (compared without case) unpacked; the sizes the archive claims
    // are not trusted, the bytes actually unpacked are counted against the limit.
    Result read(const QString &name, qint64 limit, QByteArray *out) const;

private:
    struct Handle;
    struct Entry {
        quint64 directory = 0, number = 0; // where the library finds it again
    };
    QByteArray data_;
    std::unique_ptr<Handle> handle_;
    QHash<QString, Entry> entries_;
};

} // namespace varnok::sheet
