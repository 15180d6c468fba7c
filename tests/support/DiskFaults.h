#pragma once
// Folders that refuse writes, and disks that fill up: a small tmpfs where the tests may mount
// one (as root), else a folder without write permission.
#include <QDir>
#include <QFile>
#include <QString>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnok::testing {

// A folder of its own under `parent` holding a copy of `file` (when given). Its `ok` is false
// where this machine offers no way to make it so (say, root in a container without mounts).
class SmallDisk {
public:
    SmallDisk(const QString &parent, qint64 bytes) : path_(parent + QStringLiteral("/disk"))
    {
        QDir().mkpath(path_);
        if (geteuid() == 0) {
            const QByteArray opts = "size=" + QByteArray::number(bytes);
            mounted_ = ::mount("tmpfs", path_.toLocal8Bit().constData(), "tmpfs", 0, opts.constData()) == 0;
        }
    }
    ~SmallDisk()
    {
        makeWritable();
        if (mounted_)
            ::umount2(path_.toLocal8Bit().constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return mounted_; }
    QString path() const { return path_; }

    // No writes at all below the folder; false when that cannot be arranged here.
    bool makeReadOnly()
    {
        if (mounted_)
            return ::mount(nullptr, path_.toLocal8Bit().constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        if (geteuid() == 0)
            return false; // root writes through permissions
        return ::chmod(path_.toLocal8Bit().constData(), 0555) == 0;
    }
    void makeWritable()
    {
        if (mounted_)
            ::mount(nullptr, path_.toLocal8Bit().constData(), nullptr, MS_REMOUNT, nullptr);
        else
            ::chmod(path_.toLocal8Bit().constData(), 0755);
    }

private:
    QString path_;
    bool mounted_ = false;
};

} // namespace varnok::testing
