#pragma once
#include <QString>
#include <memory>

class QLockFile;

namespace varnok {

// Claims a database file for one running copy of the program: a lock file next to it
// ("varnok.sqlite.lock") for as long as the object lives. A lock left by a copy that crashed
// is recognised by its dead process and taken over.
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
    std::unique_ptr<QLockFile> lock_;
};

} // namespace varnok
