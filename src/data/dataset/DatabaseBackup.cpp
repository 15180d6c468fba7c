#include "DatabaseBackup.h"
#include "DataError.h"
#include "Database.h"
#include "Engine.h"
#include "SafeFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>
#include <vector>

namespace varnok::backup {

QString folderOf(const QString &databaseFile)
{
    return QFileInfo(databaseFile).absolutePath() + QStringLiteral("/backup");
}

QString datedName(const QString &folder, const QString &prefix, const QDateTime &when)
{
    // The prefix and the second make the stem. If the plain name and "-2" exist for that second,
    // the result ends in "-3"; if only "-3" is left, it ends in "-4".
    const QString stem = folder + QLatin1Char('/') + prefix + QLatin1Char('-') +
                         when.toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    // Within one second the counter only grows, so the names keep their order even after the
    // oldest of that second was pruned.
    const QString base = QFileInfo(stem).fileName();
    // The plain name counts as number 1, so the first numbered copy of a second is "-2".
    int last = QFileInfo::exists(stem + QStringLiteral(".sqlite")) ? 1 : 0;
    for (const QString &n : QDir(folder).entryList({base + QStringLiteral("-*.sqlite")}, QDir::Files)) {
        bool ok = false;
        // Skips the base and its dash, then cuts the 7 characters of ".sqlite"; a remainder that
        // is not a number leaves ok false and is passed over.
        const int k = QStringView(n).mid(base.size() + 1).chopped(7).toInt(&ok);
        if (ok)
            last = std::max(last, k);
    }
    return last == 0 ? stem + QStringLiteral(".sqlite") : stem + QStringLiteral("-%1.sqlite").arg(last + 1);
}

namespace {

// The system's reason when SQLite failed to write the copy (errno), 0 when the failure was
// another one (the source unreadable, not a database).
int writeFailureOf(sqlite3 *dest, int rc)
{
    switch (rc & 0xff) {
    case SQLITE_FULL:
        return ENOSPC;
    case SQLITE_IOERR: {
        const int err = dest ? sqlite3_system_errno(dest) : 0;
        return err != 0 ? err : EIO;
    }
    default:
        return 0;
    }
}

// The online backup from one open connection into a new file.
void run(sqlite3 *source, const QString &target)
{
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    QFile::remove(part + QStringLiteral("-journal"));
    sqlite3 *dest = nullptr;
    int rc = sqlite3_open_v2(part.toUtf8().constData(), &dest, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    QString why;
    int diskError = 0;
    if (rc == SQLITE_OK) {
        if (sqlite3_backup *b = sqlite3_backup_init(dest, "main", source, "main")) {
            // Steps of a few hundred pages let a writer in between; the copy restarts by itself
            // when one changes the database under it.
            // A copy restarted again and again by a busy writer finishes in one step instead.
            int restarts = 0, left = -1;
            do {
                rc = sqlite3_backup_step(b, restarts >= 3 ? -1 : 256);
                const int now = sqlite3_backup_remaining(b);
                if (left >= 0 && now > left)
                    ++restarts;
                left = now;
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    sqlite3_sleep(20);
            } while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED);
            sqlite3_backup_finish(b);
            if (rc != SQLITE_DONE) {
                why = sqliteFailureText(rc);
                diskError = writeFailureOf(dest, rc);
            }
        } else {
            why = sqliteFailureText(sqlite3_extended_errcode(dest), sqlite3_errmsg(dest));
        }
    } else {
        why = dest ? sqliteFailureText(sqlite3_extended_errcode(dest), sqlite3_errmsg(dest)) : sqliteFailureText(rc);
    }
    if (why.isEmpty() && sqlite3_close(dest) != SQLITE_OK)
        why = QStringLiteral("файл не закрывается");
    else if (!why.isEmpty())
        sqlite3_close(dest);
    if (why.isEmpty()) {
        // SQLite syncs its pages as it commits; the copy is whole on the disk before its name.
        const int fd = ::open(QFile::encodeName(part).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)) {
            diskError = errno != 0 ? errno : EIO;
            why = fileFailureReason(diskError);
        }
        if (fd >= 0)
            ::close(fd);
    }
    if (why.isEmpty() && QFileInfo::exists(target))
        why = QStringLiteral("такой файл уже есть");
    if (why.isEmpty() && ::rename(QFile::encodeName(part).constData(), QFile::encodeName(target).constData()) != 0) {
        diskError = errno;
        why = QStringLiteral("файл не переименовывается");
    }
    if (!why.isEmpty()) {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
        if (diskError != 0)
            throw DataError(QStringLiteral("Не удалось сделать резервную копию %1. %2.").arg(target, fileFailureReason(diskError)),
                            DataErrorKind::Disk);
        throw DataError(QStringLiteral("Не удалось сделать резервную копию %1: %2").arg(target, why));
    }
}

} // namespace

void copyTo(Database &db, const QString &target)
{
    if (!db.isOpen())
        throw DataError(QStringLiteral("База данных не открыта"));
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        throw DataError(QStringLiteral("Не удалось создать папку резервных копий %1").arg(folder));
    // A null handle marks a database that is not an SQLite file, and the online backup has nothing
    // to read from.
    if (!db.handle())
        throw DataError(QStringLiteral("Копия базы данных %1 этим способом не делается: это не файл SQLite")
                            .arg(db.displayName()));
    run(db.handle(), target);
}

void copyFile(const QString &source, const QString &target)
{
    if (!QFileInfo(source).isFile())
        throw DataError(QStringLiteral("Файл базы данных не найден: %1").arg(source));
    sqlite3 *src = nullptr;
    if (sqlite3_open_v2(source.toUtf8().constData(), &src, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        const QString why = src ? sqliteFailureText(sqlite3_extended_errcode(src), sqlite3_errmsg(src)) : QString();
        sqlite3_close(src);
        throw DataError(QStringLiteral("Не удалось открыть базу данных %1: %2").arg(source, why));
    }
    // A lock held by another process is waited for up to 5 seconds before SQLite reports busy.
    sqlite3_busy_timeout(src, 5000);
    try {
        const QString folder = QFileInfo(target).absolutePath();
        if (!QDir().mkpath(folder))
            throw DataError(QStringLiteral("Не удалось создать папку %1").arg(folder));
        run(src, target);
    } catch (...) {
        // The raw handle has no owner, so it is closed on the failure path as well as after a
        // successful run.
        sqlite3_close(src);
        throw;
    }
    sqlite3_close(src);
}

QStringList copies(const QString &folder, const QString &prefix)
{
    // Only names this program gives: the prefix, then the date.
    static const QRegularExpression dated(QStringLiteral("^-\\d{4}-\\d\\d-\\d\\d-\\d{6}(-\\d+)?\\.sqlite$"));
    // stamp is the 17 characters of yyyy-MM-dd-HHmmss, which sort as text in time order. counter
    // is 1 for a name without a suffix, as in datedName.
    struct Dated {
        QString stamp;
        int counter;
        QString path;
    };
    std::vector<Dated> found;
    // The wildcard is too wide alone: "varnok-*.sqlite" also finds "varnok-exit-..." files. The
    // expression below wants the date right after the prefix, so manual copies and exit copies are
    // not mixed.
    const QStringList names = QDir(folder).entryList({prefix + QStringLiteral("-*.sqlite")}, QDir::Files);
    for (const QString &n : names) {
        const auto m = dated.match(QStringView(n).mid(prefix.size()));
        if (m.hasMatch())
            found.push_back({n.mid(prefix.size() + 1, 17), m.captured(1).isEmpty() ? 1 : m.captured(1).mid(1).toInt(),
                             folder + QLatin1Char('/') + n});
    }
    std::sort(found.begin(), found.end(), [](const Dated &a, const Dated &b) {
        // Counters compare as numbers: as text "-10" would come before "-2" and prune would take
        // the wrong file.
        return a.stamp != b.stamp ? a.stamp < b.stamp : a.counter < b.counter;
    });
    QStringList out;
    for (const Dated &d : found)
        out << d.path;
    return out;
}

QStringList prune(const QString &folder, const QString &prefix, int keep)
{
    QStringList all = copies(folder, prefix);
    QStringList removed;
    // A negative keep acts as 0. Each pass drops one name whether or not the file could be
    // deleted, so the loop ends; a file that resists is missing from the result.
    while (all.size() > qMax(0, keep)) {
        const QString oldest = all.takeFirst();
        if (QFile::remove(oldest))
            removed << oldest;
    }
    return removed;
}

QString restoreCheckFileOf(const QString &databaseFile)
{
    return QFileInfo(databaseFile).absolutePath() + QStringLiteral("/restore-check.sqlite");
}

QString restoreIncomingOf(const QString &databaseFile) { return databaseFile + QStringLiteral(".restore"); }

namespace {

// Whether another process holds a lock on the file: SQLite locks a copy while it writes it.
// (Only asked of files this process has not opened: closing our descriptor would drop our
// own locks on it.)
bool lockedElsewhere(const QString &file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    const bool locked = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    ::close(fd);
    return locked;
}

void removeInto(const QString &file, QStringList *removed)
{
    if (QFileInfo(file).isFile() && QFile::remove(file))
        *removed << file;
}

} // namespace

QStringList removeLeftovers(const QString &databaseFile, bool holdingTheDatabase)
{
    QStringList removed;
    const QString dbFolder = QFileInfo(databaseFile).absolutePath();
    for (const QString &folder : {dbFolder, folderOf(databaseFile)}) {
        const QDir dir(folder);
        for (const QString &n : dir.entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden)) {
            const QString part = dir.filePath(n);
            if (lockedElsewhere(part))
                continue;
            removeInto(part, &removed);
            removeInto(part + QStringLiteral("-journal"), &removed);
        }
        for (const QString &n : dir.entryList({QStringLiteral("*.part-journal")}, QDir::Files | QDir::Hidden))
            if (!QFileInfo::exists(dir.filePath(n.chopped(8))))
                removeInto(dir.filePath(n), &removed);
    }
    if (!holdingTheDatabase)
        return removed;
    const QString check = restoreCheckFileOf(databaseFile), incoming = restoreIncomingOf(databaseFile);
    for (const QString &f : {check, check + QStringLiteral("-journal")})
        removeInto(f, &removed);
    // The replaced database is kept as pending only after the incoming copy is whole, and the
    // incoming copy goes only by taking the database's place: a pending copy with no incoming
    // one beside it belongs to a restore that was done.
    const bool restoreUndone = QFileInfo::exists(incoming);
    const QDir backups(folderOf(databaseFile));
    const QString pendingPattern = QLatin1String(replacedPrefix()) + QStringLiteral("-*.sqlite") + QLatin1String(pendingSuffix());
    for (const QString &n : backups.entryList({pendingPattern}, QDir::Files)) {
        const QString pending = backups.filePath(n);
        if (restoreUndone)
            removeInto(pending, &removed);
        else
            QFile::rename(pending, pending.chopped(qsizetype(qstrlen(pendingSuffix()))));
    }
    for (const QString &f : {incoming, incoming + QStringLiteral("-journal")})
        removeInto(f, &removed);
    return removed;
}

QString settingsFileOf(const QString &databaseFile)
{
    return QFileInfo(databaseFile).absolutePath() + QStringLiteral("/varnok.ini");
}

int exitCopiesToKeep(const QString &databaseFile)
{
    const QSettings ini(settingsFileOf(databaseFile), QSettings::IniFormat);
    bool ok = false;
    const int keep = ini.value(QStringLiteral("backup/keep"), defaultKeep).toInt(&ok);
    // Text that is no number and negative numbers fall back to defaultKeep, so "-3" gives 10,
    // while 0 passes through and means no copies.
    return ok && keep >= 0 ? keep : defaultKeep;
}

QString makeExitCopy(Database &db)
{
    // Books on a server are shared by every workstation; their copies are made there
    // (varnok-cli backup), not by each program that closes.
    if (db.isServer())
        return {};
    const int keep = exitCopiesToKeep(db.path());
    if (keep == 0)
        return {};
    const QString folder = folderOf(db.path());
    // The folder may not exist yet, since copyTo creates it; a missing folder lists no files and
    // yields the plain name.
    const QString target = datedName(folder, QLatin1String(exitPrefix()));
    // Copy first, prune after: copyTo throws on failure, so the older copies are not touched
    // unless a new one is in place.
    copyTo(db, target);
    prune(folder, QLatin1String(exitPrefix()), keep);
    return target;
}

} // namespace varnok::backup
