#pragma once
#include "DataError.h"
#include "FieldDef.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace varnok {

class Dataset;

// One prepared statement borrowed from the connection's cache; reset when it goes out of scope.
class SqlStatement {
public:
    SqlStatement(class Database &db, sqlite3_stmt *stmt);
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
    sqlite3_stmt *handle() const { return stmt_; }

private:
    Database *db_;
    sqlite3_stmt *stmt_;
};

// The connection to the database that the alias VARNOK_DB names.
class Database {
public:
    static constexpr const char *aliasName = "VARNOK_DB";
    static constexpr const char *fileName = "varnok.sqlite";

    // The folder the alias names: the environment variable VARNOK_DB, else the user's
    // data folder of the program.
    static QString aliasFolder();
    static QString aliasFile() { return aliasFolder() + QLatin1Char('/') + fileName; }

    Database();
    ~Database();
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    // Opens the alias' database. Nothing is created: a missing folder or file, or a file
    // that is not a database, is a DataError naming it.
    void open();
    void openFile(const QString &path, bool create = false);
    void close();
    bool isOpen() const { return db_ != nullptr; }
    QString path() const { return path_; }
    sqlite3 *handle() const { return db_; }

    void setSchema(const SchemaProvider *schema) { schema_ = schema; }
    const SchemaProvider *schema() const { return schema_; }
    // Field metadata of a stored table, checked against the file once per connection:
    // a missing table or column is a DataError naming it.
    const TableDef &tableDef(const QString &name);
    bool tableExists(const QString &name);

    // How long a statement waits for another program's lock before it fails with the message
    // that the database is in use.
    void setLockWait(int milliseconds);

    SqlStatement prepare(const QString &sql);
    void exec(const QString &sql); // no parameters, no rows
    qint64 lastInsertRowId() const;
    int changes() const;
    QString errorMessage() const;
    [[noreturn]] void fail(const QString &context = {}) const;

    // Test hook: a predicate over the SQL about to run; true makes it fail as the engine would.
    void setFaultInjector(std::function<bool(const QString &sql)> f) { fault_ = std::move(f); }
    void checkFault(const QString &sql) const;

    // One user action: a post or delete with every rule it sets off commits together or
    // not at all. Nested actions are savepoints. When the outermost action rolls back, every
    // open dataset is put back to where it stood when the action began.
    class Action {
    public:
        explicit Action(Database &db);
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
    bool restoring() const { return restoring_; }

    void registerDataset(Dataset *ds);
    void unregisterDataset(Dataset *ds);

private:
    void registerCollation();
    void useRollbackJournal();
    void keepStatistics();
    void beginAction();
    void commitAction();
    void rollbackAction() noexcept;

    sqlite3 *db_ = nullptr;
    QString path_;
    const SchemaProvider *schema_ = nullptr;
    QHash<QString, sqlite3_stmt *> cache_;
    QHash<QString, TableDef> checked_;
    std::function<bool(const QString &)> fault_;
    std::vector<Dataset *> datasets_;
    int depth_ = 0;
    QString failureMessage() const;
    long long changesAtBegin_ = 0;
    bool restoring_ = false;
    std::unique_ptr<struct CollationState> collation_;
};

// The RU collation: Russian alphabetical order without regard to case; rows whose names
// differ only in case follow one another in order of creation.
int russianCollate(QStringView a, QStringView b);

// Text to and from the stored forms used by every dataset.
QVariant toStorage(FieldType type, const QVariant &value);
QVariant fromStorage(FieldType type, const QVariant &stored);

} // namespace varnok
