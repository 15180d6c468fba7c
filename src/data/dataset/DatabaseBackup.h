#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace varnok {

class Database;

namespace backup {

// The folder of the copies: "backup" inside the database's folder.
QString folderOf(const QString &databaseFile);
// A dated file name in `folder`: <prefix>-YYYY-MM-DD-HHMMSS.sqlite, with a counter added when
// that name is taken.
QString datedName(const QString &folder, const QString &prefix, const QDateTime &when = QDateTime::currentDateTime());

// Copies the open database page by page through SQLite's online backup, so the copy is
// consistent even while another connection writes; the target is written beside itself and
// renamed into place only when complete. Throws DataError naming the target.
void copyTo(Database &db, const QString &target);
// The same from a file not open in this process.
void copyFile(const QString &source, const QString &target);

// The copies with this prefix in `folder`, oldest first.
QStringList copies(const QString &folder, const QString &prefix);
// Removes all but the newest `keep` copies with this prefix; returns what it removed.
QStringList prune(const QString &folder, const QString &prefix, int keep);

// What the program keeps of its own exit copies when nothing else is said.
constexpr int defaultKeep = 10;
// The database's settings file, "varnok.ini" beside it; "[backup] keep=N" sets how many exit
// copies are kept (0: none made).
QString settingsFileOf(const QString &databaseFile);
int exitCopiesToKeep(const QString &databaseFile);
// The program's copy at a normal exit: made, then the older ones beyond the setting removed.
// Returns the copy's name, empty when the setting asks for none or the books are on a server.
QString makeExitCopy(Database &db);
inline const char *exitPrefix() { return "varnok-exit"; }
inline const char *manualPrefix() { return "varnok"; }
inline const char *replacedPrefix() { return "varnok-replaced"; }
inline const char *upgradePrefix() { return "varnok-before-upgrade"; }

// The files of a restore beside the database: the scratch copy it checks, and the copy that
// takes the database's place. The replaced database is first kept as <copy>.pending and gets
// its own name only once the restore is done.
QString restoreCheckFileOf(const QString &databaseFile);
QString restoreIncomingOf(const QString &databaseFile);
inline const char *pendingSuffix() { return ".pending"; }
// What a backup or restore killed half way left behind: unfinished copies (*.part and their
// journals) in the database's folder and its backup folder that no running copy is writing,
// and, when `holdingTheDatabase` (the caller holds the database's lock, so no restore runs), the
// restore's scratch copy, its incoming file and the replaced database of a restore never
// completed. A restore that did complete gets its replaced copy's name. Returns what went.
QStringList removeLeftovers(const QString &databaseFile, bool holdingTheDatabase);

} // namespace backup
} // namespace varnok
