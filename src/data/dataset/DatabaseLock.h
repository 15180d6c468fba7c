#pragma once
#include <QString>

namespace varnok {

// Claims a database file for one running copy of the program: a lock file next to it
// ("varnok.sqlite.lock"), held open and locked (flock) for as long as the object lives. The
// kernel drops the lock when its process ends however it ends, so a file left by a copy that
// was killed is no claim and is simply taken over. The file names the holder in the lines
// QLockFile writes (pid, program, host, ...), so that older copies of the program, which claim
// with QLockFile, and this one refuse each other.
class DatabaseLock {
public:
    // Throws DataError naming the database when another copy holds it, or when the folder
    // cannot be written to.
    explicit DatabaseLock(const QString &databaseFile);
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock &) = delete;
    DatabaseLock &operator=(const DatabaseLock &) = delete;

    static QString lockFileOf(const QString &databaseFile);
    // Whether a running copy of the program holds the database now.
    static bool heldElsewhere(const QString &databaseFile);

private:
    QString file_;
    int fd_ = -1;
};

} // namespace varnok
