/*
 * Gives the zip library read access to an archive held in a byte array, through callbacks that
 * treat the array as a seekable file. open() keeps the bytes, walks the directory once and notes
 * where each entry lies under its lower-cased name. read() jumps to such a place and unpacks the
 * entry piece by piece, within the caller's limit. The library's handle holds a single current
 * entry, so a read moves state shared by the whole archive, though the method is const.
 */
#include "ZipArchive.h"

#include <algorithm>
#include <cstring>
#include <minizip/unzip.h>

namespace varnok::sheet {

// The archive's bytes as the zip library's file: it reads them where they are.
struct ZipMemory {
    // Not owned: points at the archive's data_, which must stay unchanged while the library's
    // handle is open.
    const QByteArray *data = nullptr;
    qint64 pos = 0;
};

namespace {

// A workbook has a few dozen parts; an archive of more is no workbook of ours.
constexpr qint64 entryLimit = 10000;
// Longer entry names are no part of a workbook.
constexpr uInt nameLimit = 1024;

voidpf ZCALLBACK openMemory(voidpf opaque, const void *, int) { return opaque; }

uLong ZCALLBACK readMemory(voidpf, voidpf stream, void *buf, uLong size)
{
    auto *m = static_cast<ZipMemory *>(stream);
    // Cut to what is left: with 100 bytes, position 90 and 20 wanted, 10 are copied. The short
    // count tells the library that the data ended.
    const qint64 n = std::clamp<qint64>(m->data->size() - m->pos, 0, qint64(size));
    if (n > 0)
        std::memcpy(buf, m->data->constData() + m->pos, size_t(n));
    m->pos += n;
    return uLong(n);
}

uLong ZCALLBACK writeMemory(voidpf, voidpf, const void *, uLong) { return 0; }

ZPOS64_T ZCALLBACK tellMemory(voidpf, voidpf stream) { return ZPOS64_T(static_cast<ZipMemory *>(stream)->pos); }

long ZCALLBACK seekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin)
{
    auto *m = static_cast<ZipMemory *>(stream);
    qint64 base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = m->pos;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = m->data->size();
        break;
    default:
        return -1;
    }
    // Checked while still unsigned, so that a huge offset cannot turn negative in the cast below.
    if (offset > ZPOS64_T(m->data->size()))
        return -1;
    const qint64 to = base + qint64(offset);
    // The position just past the last byte is allowed: of 100 bytes, 40 plus 60 is accepted and 40
    // plus 61 refused.
    if (to < 0 || to > m->data->size())
        return -1;
    m->pos = to;
    return 0;
}

int ZCALLBACK closeMemory(voidpf, voidpf) { return 0; }
int ZCALLBACK errorMemory(voidpf, voidpf) { return 0; }

} // namespace

// The destructor body runs before the members go, so unzClose still finds the memory its callbacks
// were given.
struct ZipArchive::Handle {
    ZipMemory memory;
    unzFile zip = nullptr;
    ~Handle()
    {
        if (zip)
            unzClose(zip);
    }
};

ZipArchive::ZipArchive() = default;
ZipArchive::~ZipArchive() = default;

bool ZipArchive::open(const QByteArray &data)
{
    entries_.clear();
    // The former handle is closed here, before data_ is replaced, because its library handle still
    // points at the old bytes.
    handle_ = std::make_unique<Handle>();
    data_ = data;
    handle_->memory.data = &data_;
    zlib_filefunc64_def io{};
    io.zopen64_file = openMemory;
    io.zread_file = readMemory;
    io.zwrite_file = writeMemory;
    io.ztell64_file = tellMemory;
    io.zseek64_file = seekMemory;
    io.zclose_file = closeMemory;
    io.zerror_file = errorMemory;
    io.opaque = &handle_->memory;
    handle_->zip = unzOpen2_64("workbook", &io);
    if (!handle_->zip) {
        handle_.reset();
        return false;
    }
    unz_global_info64 global{};
    if (unzGetGlobalInfo64(handle_->zip, &global) != UNZ_OK || global.number_entry > ZPOS64_T(entryLimit)) {
        handle_.reset();
        return false;
    }
    // The directory, read once: each name with the place of its entry.
    for (int rc = unzGoToFirstFile(handle_->zip); rc == UNZ_OK; rc = unzGoToNextFile(handle_->zip)) {
        char name[nameLimit + 1];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(handle_->zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK) {
            handle_.reset();
            return false;
        }
        // The library has cut such a name to fit the buffer, so the entry is passed over and the
        // rest of the archive stays usable.
        if (info.size_filename > nameLimit)
            continue;
        unz64_file_pos pos{};
        if (unzGetFilePos64(handle_->zip, &pos) != UNZ_OK) {
            handle_.reset();
            return false;
        }
        const QString key = QString::fromUtf8(name, qsizetype(info.size_filename)).toLower();
        // Names differing only in case share a key; the first one in the directory wins.
        if (!entries_.contains(key))
            entries_.insert(key, Entry{pos.pos_in_zip_directory, pos.num_of_file});
    }
    return true;
}

ZipArchive::Result ZipArchive::read(const QString &name, qint64 limit, QByteArray *out) const
{
    out->clear();
    const auto it = entries_.constFind(name.toLower());
    if (it == entries_.cend() || !handle_)
        return Result::Missing;
    unz64_file_pos pos{it->directory, it->number};
    if (unzGoToFilePos64(handle_->zip, &pos) != UNZ_OK)
        return Result::Damaged;
    unz_file_info64 info{};
    if (unzGetCurrentFileInfo64(handle_->zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
        return Result::Damaged;
    if (info.flag & 1)
        return Result::Unsupported; // encrypted
    if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
        return Result::Unsupported;
    if (unzOpenCurrentFile(handle_->zip) != UNZ_OK)
        return Result::Damaged;
    // The sizes the archive claims are not trusted: the bytes actually unpacked count.
    char buf[65536];
    Result result = Result::Ok;
    for (;;) {
        const int n = unzReadCurrentFile(handle_->zip, buf, sizeof buf);
        if (n < 0) {
            result = Result::Damaged;
            break;
        }
        if (n == 0)
            break;
        // Tested before appending, so out does not grow past the limit. With a limit of 100000 and
        // 65536 bytes held, 34464 more still fit.
        if (out->size() + n > limit) {
            result = Result::TooLarge;
            break;
        }
        out->append(buf, n);
    }
    // The checksum is compared when the whole entry has been read.
    const int closed = unzCloseCurrentFile(handle_->zip);
    // A wrong checksum shows up as a failed close. It counts only after a full read, so that
    // TooLarge is not turned into Damaged.
    if (result == Result::Ok && (closed != UNZ_OK || quint64(out->size()) != info.uncompressed_size))
        result = Result::Damaged;
    if (result != Result::Ok)
        out->clear();
    return result;
}

} // namespace varnok::sheet
