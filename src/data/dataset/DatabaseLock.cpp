#include "DatabaseLock.h"
#include "DataError.h"
#include "SafeFile.h"

#include <QFileInfo>
#include <QLockFile>

namespace varnok {

namespace {

std::unique_ptr<QLockFile> makeLock(const QString &databaseFile)
{
    auto lock = std::make_unique<QLockFile>(DatabaseLock::lockFileOf(databaseFile));
    // A session lasts all day: only a dead holder makes the lock stale, never its age.
    lock->setStaleLockTime(0);
    return lock;
}

QString holderOf(QLockFile &lock)
{
    qint64 pid = 0;
    QString host, app;
    if (!lock.getLockInfo(&pid, &host, &app))
        return {};
    return QStringLiteral(" (процесс %1 на компьютере %2)").arg(pid).arg(host);
}

} // namespace

QString DatabaseLock::lockFileOf(const QString &databaseFile) { return databaseFile + QStringLiteral(".lock"); }

DatabaseLock::DatabaseLock(const QString &databaseFile) : lock_(makeLock(databaseFile))
{
    if (lock_->tryLock(0))
        return;
    const QString folder = QFileInfo(databaseFile).absolutePath();
    switch (lock_->error()) {
    case QLockFile::LockFailedError:
        throw DataError(QStringLiteral("База данных %1 уже открыта другой копией программы%2. "
                                       "Одновременная работа двух копий с одной базой портит остатки: "
                                       "закройте другую копию и запустите программу снова.")
                            .arg(databaseFile, holderOf(*lock_)));
    case QLockFile::PermissionError:
        throw DataError(QStringLiteral("Папка базы данных %1 доступна только для чтения: программа не может "
                                       "сохранять в ней изменения. Разрешите запись в папку или скопируйте "
                                       "базу данных %2 туда, где запись разрешена.")
                            .arg(folder, databaseFile));
    default:
        if (const int why = guessWriteError(folder))
            throw DataError(QStringLiteral("Не удалось занять базу данных %1: не создаётся файл %2. %3.")
                                .arg(databaseFile, lockFileOf(databaseFile), fileFailureReason(why)),
                            DataErrorKind::Disk);
        throw DataError(QStringLiteral("Не удалось занять базу данных %1: не создаётся файл %2")
                            .arg(databaseFile, lockFileOf(databaseFile)));
    }
}

DatabaseLock::~DatabaseLock() = default; // QLockFile removes its file when it goes

bool DatabaseLock::heldElsewhere(const QString &databaseFile)
{
    auto probe = makeLock(databaseFile);
    if (probe->tryLock(0)) {
        probe->unlock();
        return false;
    }
    return probe->error() == QLockFile::LockFailedError;
}

} // namespace varnok
