#pragma once
#include "DataError.h"
#include "FieldDef.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

struct sqlite3;

namespace varnok {

class Dataset;
class Engine;
class EngineStatement;

// Told each time a statement begins to wait for another program's lock, so that the window can
// show that it is busy.
using LockWaitObserver = std::function<void()>;

// One prepared statement borrowed from the connection's cache; reset when it goes out of scope.
class SqlStatement {
public:
    SqlStatement(class Database &db, EngineStatement *stmt);
    SqlStatement(SqlStatement &&other) noexcept;
    SqlStatement(const SqlStatement &) = delete;
    SqlStatement &operator=(const SqlStatement &) = delete;
    ~SqlStatement();

    void bind(int index, const QVariant &value);
    // Binds ":NAME"; returns false when the statement has no such parameter.
    bool bind(const QString &name, const QVariant &value);
    int parameterCount() const;
    QString parameterName(int index) const; // without the leading ':'

    bool step(); // true while a row is available
    void run();  // steps to the end (statements without rows)
    void reset(); // ready to bind and run again
    int columnCount() const;
    QString columnName(int col) const;
    QString columnTable(int col) const;
    QString columnOrigin(int col) const;
    QVariant value(int col) const; // the stored value as integer, double, text or null
    qint64 int64(int col) const;

private:
    Database *db_;
    EngineStatement *stmt_;
};

// The connection to the database that the alias VARNOK_DB names: a folder holding the SQLite
// file, or a database server.
class Database {
public:
    static constexpr const char *aliasName = "VARNOK_DB";
    static constexpr const char *fileName = "varnok.sqlite";

    // The alias: the environment variable VARNOK_DB, else the user's data folder of the program.
    static QString alias();
    // Whether an alias names a server rather than a folder: a connection URI
    // (postgresql://..., postgres://...), "service=NAME" or any other key=value connection string.
    static bool isServerAlias(const QString &alias);
    // The alias as it may be shown: a server alias as libpq reads it, without any password or
    // other secret option in it.
    static QString withoutPassword(const QString &alias);
    // The folder a folder alias names, and its database file.
    static QString aliasFolder();
    static QString aliasFile() { return aliasFolder() + QLatin1Char('/') + fileName; }

    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens the alias' database. Nothing is created unless asked: a missing folder or file, or
    // a file that is not a database, is a DataError naming it. With `create` a folder alias gets
    // its folder and an empty file.
    void open() { openAlias(alias()); }
    void openAlias(const QString &alias, bool create = false);
    void openFile(const QString &path, bool create = false);
    void close();
    bool isOpen() const { return engine_ != nullptr; }
    // The SQLite file; empty for a server.
    QString path() const { return path_; }
    // What the user is shown as the database: the file, or the server alias without a password.
    QString displayName() const { return displayName_; }
    bool isServer() const;
    // SQLite's own connection, for the users of its native API (the online backup, tests that
    // watch the file); null when the database is on a server.
    sqlite3 *handle() const;
    Engine *engine() const { return engine_.get(); }
    // A second connection to the same server database, logged in as this one, with the same
    // schema: for a long read that must not keep this connection in a transaction. Null on a
    // file; a DataError when the server refuses it (too many connections).
    std::unique_ptr<Database> openAnother();

    void setSchema(const SchemaProvider *schema) { schema_ = schema; }
    const SchemaProvider *schema() const { return schema_; }
    // Field metadata of a stored table, checked against the file once per connection:
    // a missing table or column is a DataError naming it.
    const TableDef &tableDef(const QString &name);
    bool tableExists(const QString &name);
    // The stored tables, canonical (upper-case) names in order.
    QStringList tableNames();
    // The statements creating a table with its indexes on this engine, and the engine's own
    // objects the program's SQL needs, created before the tables.
    QStringList createStatements(const TableDef &table) const;
    QStringList supportStatements() const;
    // Problems the engine itself finds in the stored objects; empty when all is well.
    QStringList integrityProblems();
    // Whether the plan of a SELECT sorts its whole result (rather than reading in key order).
    bool planSorts(const QString &select);
    // Gathers the planner's statistics for the whole database now.
    void analyze();
    // Around a load of many rows in one action: the engine keeps more in memory meanwhile.
    void setBulkLoad(bool on);
    // Within an action: holds the row against other workstations' changes until the action
    // ends. Where the engine's write lock already serialises every writer it does nothing.
    void lockRow(const QString &table, qint64 rowid);
    // A SELECT of one table's rows by key that also holds them as lockRow does (within an action).
    QString lockingSelect(const QString &select) const;
    // Within an action: no other workstation writes the table until the action ends (for
    // figures computed over the whole table). Nothing where one writer at a time is the rule.
    void lockTable(const QString &table);
    // After rows were written with rowids of their own: new rows of the table get keys past them.
    void keysPastStoredRows(const QString &table);
    // What the login may read of a table, as the server grants it (asked once a table per
    // connection; a file is its one user's whole). A dataset over what it may not read shows no
    // rows instead of failing, so that a window of the role opens; a write is the server's to refuse.
    bool mayRead(const QString &canonicalName);
    QStringList unreadableColumns(const QString &canonicalName); // upper case
    // Whether the login may insert, update and delete the table's rows (its grids are read-only
    // otherwise).
    bool mayWrite(const QString &canonicalName);

    // How long a statement waits for another program's lock before it fails with the message
    // that the database is in use.
    void setLockWait(int milliseconds);
    // One for the whole program; returns the observer that was in place.
    static LockWaitObserver setLockWaitObserver(LockWaitObserver observer);
    // The engines say when a statement begins to wait.
    static void lockWaitBegins();

    SqlStatement prepare(const QString &sql);
    void exec(const QString &sql); // no parameters, no rows
    qint64 lastInsertRowId() const;
    int changes() const;
    qint64 totalChanges() const; // rows changed on this connection since it opened
    QString errorMessage() const;
    QString errorDetail() const; // the server's own words for the last failure, if any
    [[noreturn]] void fail(const QString &context = {}) const;
    // Words a layer above adds to a refusal the engine gave in general terms: a trigger on
    // SQLite can raise a fixed text only, so a value it refers to (a date the database holds)
    // is read and put in here. Called with the refused statement's message; returns it, worded.
    using RefusalDetail = QString (*)(Database &db, const QString &message);
    static void addRefusalDetail(RefusalDetail detail);
    DataErrorKind errorKind() const;
    // Steps a layer above runs on every connection: when it opens (telling the connection what
    // its triggers read, such as who works on it), and inside each outermost action that wrote
    // something, just before it commits (sealing what the action's triggers recorded).
    using ConnectionStep = void (*)(Database &db);
    static void addOpenStep(ConnectionStep step);
    static void addCommitStep(ConnectionStep step);

    // Test hook: a predicate over the SQL about to run; true makes it fail as the engine would.
    void setFaultInjector(std::function<bool(const QString &sql)> f) { fault_ = std::move(f); }
    void checkFault(const QString &sql) const;

    // One user action: a post or delete with every rule it sets off commits together or
    // not at all. When the outermost action rolls back, every open dataset is put back to where
    // it stood when the action began.
    // A nested action is undone alone (a savepoint) when it fails and its caller goes on; one
    // that fails only with the action around it (a rule's post within a post) costs the server
    // no savepoint, and should its failure be caught all the same, the action around it cannot
    // commit: it is undone whole.
    enum class Undo { Alone, WithOuter };
    class Action {
    public:
        explicit Action(Database &db, Undo undo = Undo::Alone);
        ~Action();
        Action(const Action &) = delete;
        Action &operator=(const Action &) = delete;
        void commit();

    private:
        Database &db_;
        int level_;
        bool done_ = false;
    };
    int actionDepth() const { return depth_; }
    // Counts the outermost actions begun on this connection: tells one action from the next.
    quint64 actionSerial() const { return actions_; }

    // Reads that see one consistent state of the whole database, whatever others write
    // meanwhile (a backup); nothing can be written through it.
    class Snapshot {
    public:
        explicit Snapshot(Database &db);
        ~Snapshot();
        Snapshot(const Snapshot &) = delete;
        Snapshot &operator=(const Snapshot &) = delete;
        // Ends it keeping what was made in it (a server's held cursor, filled now); otherwise it
        // ends undone.
        void keep();

    private:
        Database &db_;
        bool ended_ = false;
    };
    bool restoring() const { return restoring_; }

    void registerDataset(Dataset *ds);
    void unregisterDataset(Dataset *ds);

private:
    void attach(std::unique_ptr<Engine> engine);
    void beginAction(Undo undo);
    void commitAction();
    void rollbackAction() noexcept;
    Engine &engineOrThrow() const;

    std::unique_ptr<Engine> engine_;
    QString path_;
    QString displayName_;
    const SchemaProvider *schema_ = nullptr;
    std::unordered_map<QString, std::unique_ptr<EngineStatement>> cache_;
    QHash<QString, TableDef> checked_;
    struct ReadAccess {
        bool table = true;
        bool write = true;
        QStringList hidden;
    };
    QHash<QString, ReadAccess> readAccess_;
    const ReadAccess &readAccess(const QString &canonicalName);
    std::function<bool(const QString &)> fault_;
    std::vector<Dataset *> datasets_;
    int depth_ = 0;
    // By depth: whether the action there has a savepoint, and whether a part of it that cannot
    // be undone alone failed (it can then only be undone whole).
    struct Level {
        bool savepoint = false;
        bool broken = false;
    };
    std::vector<Level> levels_;
    QString failureMessage() const;
    long long changesAtBegin_ = 0;
    quint64 actions_ = 0;
    bool restoring_ = false;
};

// The RU collation: Russian alphabetical order without regard to case; rows whose names
// differ only in case follow one another in order of creation.
int russianCollate(QStringView a, QStringView b);

// Text to and from the stored forms used by every dataset.
QVariant toStorage(FieldType type, const QVariant &value);
QVariant fromStorage(FieldType type, const QVariant &stored);

} // namespace varnok
