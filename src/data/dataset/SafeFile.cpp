/*
 * Replaces a file as a whole: the bytes go to a sibling named with .part, which is synced and then
 * renamed over the target. The calls run open(), write() through QIODevice into writeData(), then
 * commit() or cancel(), and the destructor discards what is left. They share error_, which holds
 * the first errno met: once it is set, writes are refused and commit() removes the temporary.
 */
#include "SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace varnok {

QString fileFailureReason(int systemError)
{
    switch (systemError) {
    case ENOSPC:
        return QStringLiteral("На диске нет места");
    case EDQUOT:
        return QStringLiteral("Исчерпана квота на диске");
    case EFBIG:
        return QStringLiteral("Файл больше, чем допускает диск");
    case EACCES:
    case EPERM:
        return QStringLiteral("Нет прав на запись в эту папку");
    case EROFS:
        return QStringLiteral("Диск доступен только для чтения");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("Нет такой папки");
    case EISDIR:
        return QStringLiteral("Под этим именем уже есть папка");
    case ENAMETOOLONG:
        return QStringLiteral("Слишком длинное имя файла");
    case EIO:
        return QStringLiteral("Ошибка ввода-вывода на диске");
    // guessWriteError() returns 0 when the disk still has room; strerror would word that as
    // success.
    case 0:
        return QStringLiteral("Причина неизвестна");
    default:
        return QString::fromLocal8Bit(std::strerror(systemError));
    }
}

QString fileWriteFailure(const QString &fileName, int systemError)
{
    return QStringLiteral("Не удалось записать файл «%1». %2.").arg(fileName, fileFailureReason(systemError));
}

int guessWriteError(const QString &folder)
{
    struct statvfs st {};
    if (::statvfs(QFile::encodeName(folder).constData(), &st) == 0 && st.f_bavail == 0)
        return ENOSPC;
    return 0;
}

namespace {

// A link names the file to replace; the link itself stays.
QString resolvedTarget(const QString &target)
{
    const QFileInfo info(target);
    if (info.isSymLink()) {
        const QString to = info.symLinkTarget();
        if (!to.isEmpty())
            return to;
    }
    return target;
}

} // namespace

// part_ is built from target_, which is declared and so initialised first. For a link the
// temporary lies beside the linked file, as rename cannot cross file systems.
SafeFile::SafeFile(const QString &target)
    : target_(resolvedTarget(target)), part_(target_ + QStringLiteral(".part"))
{
}

SafeFile::~SafeFile() { discard(); }

bool SafeFile::open()
{
    if (isOpen())
        return true;
    error_ = 0;
    const QByteArray part = QFile::encodeName(part_);
    ::unlink(part.constData()); // what a killed save left
    // O_EXCL refuses a name that reappeared after the unlink, so another writer's file is not
    // written into.
    fd_ = ::open(part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        error_ = errno;
        setErrorString(errorText());
        return false;
    }
    // A file written anew keeps the permissions the one it replaces had.
    struct stat st {};
    if (::stat(QFile::encodeName(target_).constData(), &st) == 0 && S_ISREG(st.st_mode))
        ::fchmod(fd_, st.st_mode & 07777);
    // Unbuffered, so a disk error shows in the result of write() itself.
    return QIODevice::open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

qint64 SafeFile::writeData(const char *data, qint64 len)
{
    if (error_ != 0 || fd_ < 0)
        return -1;
    qint64 done = 0;
    // The system may take fewer bytes than asked: if 4096 of 10000 go first, the next round writes
    // 5904 from data + 4096.
    while (done < len) {
        const ssize_t n = ::write(fd_, data + done, size_t(len - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error_ = errno;
            setErrorString(errorText());
            return -1;
        }
        if (n == 0) {
            error_ = EIO;
            setErrorString(errorText());
            return -1;
        }
        done += n;
    }
    return done;
}

void SafeFile::fail(int systemError)
{
    // Zero in error_ means no failure, so an unknown reason is stored as EIO; otherwise commit()
    // would accept the file.
    if (error_ == 0)
        error_ = systemError != 0 ? systemError : EIO;
    setErrorString(errorText());
}

bool SafeFile::commit()
{
    if (fd_ < 0) {
        if (error_ == 0)
            error_ = EBADF;
        discard();
        return false;
    }
    // EINVAL and ENOTSUP mean the file system cannot sync this file, which does not fail the save.
    if (error_ == 0 && ::fsync(fd_) != 0 && errno != EINVAL && errno != ENOTSUP)
        error_ = errno;
    if (::close(fd_) != 0 && error_ == 0)
        error_ = errno;
    fd_ = -1;
    QIODevice::close();
    // The rename waits for a successful sync and close, since from here on the old content is
    // gone.
    if (error_ == 0 && ::rename(QFile::encodeName(part_).constData(), QFile::encodeName(target_).constData()) != 0)
        error_ = errno;
    if (error_ != 0) {
        setErrorString(errorText());
        discard();
        return false;
    }
    // The new name is on the disk too, not only the bytes.
    const int dir = ::open(QFile::encodeName(QFileInfo(target_).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

void SafeFile::cancel() { discard(); }

// After a successful commit fd_ is -1 and error_ is 0, so nothing is unlinked; repeated calls are
// harmless.
void SafeFile::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(QFile::encodeName(part_).constData());
    } else if (error_ != 0) {
        ::unlink(QFile::encodeName(part_).constData());
    }
    if (isOpen())
        QIODevice::close();
}

QString SafeFile::errorText() const { return fileWriteFailure(target_, error_); }

bool writeFileSafely(const QString &fileName, const QByteArray &bytes, QString *error)
{
    SafeFile f(fileName);
    if (f.open() && f.write(bytes) == bytes.size() && f.commit())
        return true;
    // Discarding leaves error_ alone, so the reason can still be read below.
    f.cancel();
    if (error)
        *error = f.errorText();
    return false;
}

} // namespace varnok
