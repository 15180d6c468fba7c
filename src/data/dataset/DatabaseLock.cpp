#include "DatabaseLock.h"
#include "DataError.h"
#include "SafeFile.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnok {

namespace {

// What QLockFile writes into its file, so that a copy of the program claiming with it reads
// who holds the database and sees that the holder runs.
QByteArray holderLines()
{
    QByteArray program;
    char exe[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe);
    if (n > 0)
        program = QFileInfo(QFile::decodeName(QByteArray(exe, int(n)))).fileName().toUtf8();
    return QByteArray::number(qint64(::getpid())) + '\n' + program + '\n' + QSysInfo::machineHostName().toUtf8() +
           '\n' + QSysInfo::machineUniqueId() + '\n' + QSysInfo::bootUniqueId() + '\n';
}

// « (процесс PID на компьютере HOST)» from the holder's file, empty when it says nothing yet.
QString holderOf(const QString &lockFile)
{
    QFile f(lockFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = f.read(4096).split('\n');
    bool ok = false;
    const qint64 pid = lines.value(0).toLongLong(&ok);
    if (!ok || pid <= 0)
        return {};
    return QStringLiteral(" (процесс %1 на компьютере %2)").arg(pid).arg(QString::fromUtf8(lines.value(2)));
}

bool sameFile(int fd, const QByteArray &path)
{
    struct stat opened {}, named {};
    return ::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

// The lock taken on the file at path: its descriptor, or -1 with the reason in `error`
// (EWOULDBLOCK while another process holds it).
int claim(const QByteArray &path, int &error)
{
    for (;;) {
        bool writable = true;
        int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0 && (errno == EACCES || errno == EROFS)) {
            // Someone else's file (another user's, a read-only folder): it may still be held.
            const int why = errno;
            writable = false;
            fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                error = errno == ENOENT ? why : errno;
                return -1;
            }
        } else if (fd < 0) {
            error = errno;
            return -1;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            error = errno;
            ::close(fd);
            return -1;
        }
        // The holder before may have removed the file between our open and our lock: the
        // lock is then on a file nobody else sees, and the claim starts again.
        if (!sameFile(fd, path)) {
            ::close(fd);
            continue;
        }
        if (writable)
            return fd;
        // A file nobody holds that is not ours to write: it goes, and ours takes its place.
        const bool removed = ::unlink(path.constData()) == 0;
        error = errno;
        ::close(fd);
        if (!removed)
            return -1;
    }
}

} // namespace

QString DatabaseLock::lockFileOf(const QString &databaseFile) { return databaseFile + QStringLiteral(".lock"); }

DatabaseLock::DatabaseLock(const QString &databaseFile) : file_(lockFileOf(databaseFile))
{
    int error = 0;
    fd_ = claim(QFile::encodeName(file_), error);
    if (fd_ >= 0) {
        // Who holds it, for the message another copy shows; not synced to the disk: the lock is
        // the kernel's, the text only names its holder.
        const QByteArray lines = holderLines();
        errno = 0;
        if (::ftruncate(fd_, 0) != 0 || ::pwrite(fd_, lines.constData(), size_t(lines.size()), 0) != lines.size()) {
            // A lock file that cannot be written to sits on a full disk: the database could
            // not be written to either.
            error = errno ? errno : ENOSPC;
            ::unlink(QFile::encodeName(file_).constData());
            ::close(fd_);
            fd_ = -1;
        } else {
            return;
        }
    }
    const QString folder = QFileInfo(databaseFile).absolutePath();
    if (error == EWOULDBLOCK)
        throw DataError(QStringLiteral("База данных %1 уже открыта другой копией программы%2. "
                                       "Одновременная работа двух копий с одной базой портит остатки: "
                                       "закройте другую копию и запустите программу снова.")
                            .arg(databaseFile, holderOf(file_)));
    if (error == EACCES || error == EROFS || error == EPERM)
        throw DataError(QStringLiteral("Папка базы данных %1 доступна только для чтения: программа не может "
                                       "сохранять в ней изменения. Разрешите запись в папку или скопируйте "
                                       "базу данных %2 туда, где запись разрешена.")
                            .arg(folder, databaseFile));
    const int disk = error == ENOSPC || error == EDQUOT ? error : guessWriteError(folder);
    if (disk)
        throw DataError(QStringLiteral("Не удалось занять базу данных %1: не создаётся файл %2. %3.")
                            .arg(databaseFile, file_, fileFailureReason(disk)),
                        DataErrorKind::Disk);
    throw DataError(QStringLiteral("Не удалось занять базу данных %1: не создаётся файл %2. %3.")
                        .arg(databaseFile, file_, fileFailureReason(error)));
}

DatabaseLock::~DatabaseLock()
{
    // The file goes while the lock is still held, so nobody takes over a file about to vanish.
    ::unlink(QFile::encodeName(file_).constData());
    ::close(fd_);
}

bool DatabaseLock::heldElsewhere(const QString &databaseFile)
{
    const int fd = ::open(QFile::encodeName(lockFileOf(databaseFile)).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A shared probe: two copies asking at once do not see each other as holders.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace varnok
