// backup, restore and upgrade: the commands that copy or replace the database file.
#include "CheckDatabase.h"
#include "Cli.h"
#include "CopyCommand.h"

#include "Database.h"
#include "DatabaseBackup.h"
#include "DatabaseLock.h"
#include "Schema.h"
#include "SafeFile.h"
#include "SchemaUpgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>

namespace varnok::cli {

namespace {

QString aliasFileOrThrow()
{
    const QString folder = Database::aliasFolder();
    if (!QFileInfo(folder).isDir())
        throw DataError(QStringLiteral("Папка базы данных %1 не найдена: %2").arg(QLatin1String(Database::aliasName), folder));
    const QString file = Database::aliasFile();
    if (!QFileInfo(file).isFile())
        throw DataError(QStringLiteral("Файл базы данных не найден: %1").arg(file));
    return file;
}

// The whole of a server's database as a new SQLite file, made as a copy to another place is:
// every table read in one snapshot, so the copy is consistent while workstations post, each row
// with its rowid and keys, and the file kept only when its tallies agree with the server's.
void copyServerToFile(Database &source, const QString &target)
{
    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    try {
        Database copy;
        copy.setSchema(&schema());
        copy.openFile(part, true);
        copyDatabase(source, copy);
    } catch (...) {
        QFile::remove(part);
        QFile::remove(part + QStringLiteral("-journal"));
        throw;
    }
    if (QFileInfo::exists(target) || !QFile::rename(part, target)) {
        QFile::remove(part);
        throw DataError(QStringLiteral("Не удалось сделать резервную копию %1: файл не записывается").arg(target));
    }
}

// Copies of a server's database go where the user's own data is kept.
QString serverBackupFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/varnok/backup");
}

} // namespace

int backupCommand(const QStringList &args, Output &io)
{
    if (args.size() > 1) {
        io.err << "Команда backup принимает не больше одного параметра — имя файла копии\n";
        return 2;
    }
    Database db;
    db.setSchema(&schema());
    db.open();
    if (!db.isServer()) {
        // What a killed backup or restore left goes first; a restore's files only while no
        // copy of the program (and so no restore) holds the database.
        bool cleaned = false;
        try {
            const DatabaseLock brief(db.path());
            backup::removeLeftovers(db.path(), true);
            cleaned = true;
        } catch (const DataError &) {
        }
        if (!cleaned)
            backup::removeLeftovers(db.path(), false);
    }
    const QString folder = db.isServer() ? serverBackupFolder() : backup::folderOf(db.path());
    const QString target = args.isEmpty() ? backup::datedName(folder, QLatin1String(backup::manualPrefix()))
                                          : QFileInfo(args.front()).absoluteFilePath();
    if (QFileInfo::exists(target)) {
        io.err << "Файл " << target << " уже есть; копия не сделана\n";
        return 1;
    }
    if (db.isServer()) {
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw DataError(QStringLiteral("Не удалось создать папку резервных копий %1").arg(QFileInfo(target).absolutePath()));
        copyServerToFile(db, target);
    } else {
        backup::copyTo(db, target);
    }
    io.out << "Резервная копия базы данных " << db.displayName() << " записана в " << target << '\n';
    return 0;
}

int restoreCommand(const QStringList &args, Output &io)
{
    if (args.size() != 1) {
        io.err << "Команда restore принимает один параметр — файл резервной копии\n";
        return 2;
    }
    const QString source = QFileInfo(args.front()).absoluteFilePath();
    const QString file = aliasFileOrThrow();
    if (QFileInfo(source) == QFileInfo(file)) {
        io.err << "Файл " << source << " и есть база данных; восстанавливать нечего\n";
        return 2;
    }
    // The program must not have the file open while it is replaced underneath it.
    const DatabaseLock lock(file);
    backup::removeLeftovers(file, true);
    // A copy that could not be written for want of room or rights is no fault of the backup:
    // the user is told what to mend and that the backup itself is sound as far as is known.
    auto diskFault = [&](const DataError &e) {
        io.err << "Копия " << source << " не восстановлена: " << e.message() << '\n'
               << "База данных не изменена; сама копия не тронута.\n";
        return 1;
    };
    {
        // The copy is checked as check does, through a connection of its own on a scratch copy,
        // so the backup file itself is never written to.
        const QString probe = backup::restoreCheckFileOf(file);
        QFile::remove(probe);
        if (!QFileInfo(source).isFile()) {
            io.err << "Файл резервной копии не найден: " << source << '\n';
            return 1;
        }
        QStringList problems;
        try {
            backup::copyFile(source, probe);
            Database check;
            check.setSchema(&schema());
            check.openFile(probe);
            problems = databaseProblems(check);
        } catch (const DataError &e) {
            if (e.kind() == DataErrorKind::Disk) {
                QFile::remove(probe);
                QFile::remove(probe + QStringLiteral("-journal"));
                return diskFault(e);
            }
            problems << QStringLiteral("файл не является базой данных или повреждён: %1").arg(e.message());
        }
        QFile::remove(probe);
        QFile::remove(probe + QStringLiteral("-journal"));
        if (!problems.isEmpty()) {
            io.err << "Копия " << source << " не восстановлена, в ней найдены ошибки (" << problems.size() << "):\n";
            for (const QString &p : problems)
                io.err << "  - " << p << '\n';
            return 1;
        }
    }
    // The incoming copy first, then the database being replaced kept as a dated copy, pending
    // until the restore is done (the order lets a later run tell a finished restore from one
    // that was killed). Opening the database for writing plays back the journal a crashed copy
    // may have left, so the kept copy is whole and that journal never meets the restored file.
    const QString incoming = backup::restoreIncomingOf(file);
    const QString kept = backup::datedName(backup::folderOf(file), QLatin1String(backup::replacedPrefix()));
    const QString pending = kept + QLatin1String(backup::pendingSuffix());
    auto undo = [&] {
        QFile::remove(pending);
        QFile::remove(incoming);
        QFile::remove(incoming + QStringLiteral("-journal"));
    };
    try {
        backup::copyFile(source, incoming);
        Database old;
        old.openFile(file);
        backup::copyTo(old, pending);
    } catch (const DataError &e) {
        undo();
        if (e.kind() == DataErrorKind::Disk)
            return diskFault(e);
        throw;
    }
    QFile::remove(file + QStringLiteral("-journal"));
    // One rename puts the copy in the database's place: at no moment is there no database.
    if (std::rename(QFile::encodeName(incoming).constData(), QFile::encodeName(file).constData()) != 0) {
        const int why = errno;
        undo();
        io.err << "Не удалось заменить файл " << file << ". " << fileFailureReason(why) << ". База данных не изменена.\n";
        return 1;
    }
    const QString keptName = QFile::rename(pending, kept) ? kept : pending;
    io.out << "База данных " << file << " восстановлена из копии " << source << ".\n"
           << "Прежняя база данных сохранена в " << keptName << '\n';
    return 0;
}

namespace {

// The lines of draft documents whose sums were put to the present rule, said only when any were.
QString mendedText(int mended)
{
    return mended ? QStringLiteral(", пересчитано сумм строк в непроведённых документах: %1").arg(mended) : QString();
}

} // namespace

int upgradeCommand(const QStringList &args, Output &io)
{
    if (!args.isEmpty()) {
        io.err << "Команда upgrade не принимает параметров: " << args.join(QLatin1Char(' ')) << '\n';
        return 2;
    }
    if (Database::isServerAlias(Database::alias())) {
        // A server's tables never declared the file's old collation; it can only lack indexes
        // added since. Adding them in one transaction changes no row, so no copy is taken.
        Database db;
        db.setSchema(&schema());
        db.open();
        const bool objectsMissing = missingAddedTables(db).isEmpty() && !missingSchemaObjects(db).isEmpty();
        const int tables = addMissingTables(db);
        const int added = addIndexes(db);
        const int mended = mendRows(db);
        if (added == 0 && tables == 0 && !objectsMissing && mended == 0)
            io.out << "База данных " << db.displayName() << " уже в новом виде; ничего не изменено\n";
        else
            io.out << "База данных " << db.displayName() << " приведена к новому виду (добавлено индексов: " << added
                   << ", таблиц: " << tables << mendedText(mended) << ")\n";
        return 0;
    }
    const QString file = aliasFileOrThrow();
    const DatabaseLock lock(file);
    Database db;
    db.setSchema(&schema());
    db.openFile(file);
    if (objectsWithOwnCollation(db).isEmpty() && indexesToAdd(db).empty() && missingAddedTables(db).isEmpty() &&
        missingSchemaObjects(db).isEmpty() && rowsToMend(db) == 0) {
        io.out << "База данных " << file << " уже в новом виде; ничего не изменено\n";
        return 0;
    }
    const QString kept = backup::datedName(backup::folderOf(file), QLatin1String(backup::upgradePrefix()));
    backup::copyTo(db, kept);
    // The tables first: their rewrite makes their indexes again as the file stored them.
    const int rewritten = dropOwnCollation(db);
    const int added = addIndexes(db);
    const int tables = addMissingTables(db);
    const int mended = mendRows(db);
    const QStringList problems = databaseProblems(db);
    io.out << "База данных " << file << " приведена к новому виду (перестроено таблиц и индексов: " << rewritten
           << ", добавлено индексов: " << added << ", таблиц: " << tables << mendedText(mended)
           << ").\nКопия прежней базы данных: " << kept << '\n';
    if (!problems.isEmpty()) {
        io.err << "После перестройки найдены ошибки (" << problems.size() << "):\n";
        for (const QString &p : problems)
            io.err << "  - " << p << '\n';
        return 1;
    }
    return 0;
}

} // namespace varnok::cli
