#pragma once
#include "DataError.h"
#include "FieldDef.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

struct sqlite3;

namespace varnok {

// The database engines under the dataset layer. Everything that differs between SQLite and a
// server lives behind these two interfaces; Database and SqlStatement add the cache, actions,
// messages and datasets on top, the same for both.

// One compiled statement. Failures are reported by the return value; the engine keeps the
// error's text and kind for Database to turn into a DataError.
class EngineStatement {
public:
    enum class Step { Row, Done, Error };

    virtual ~EngineStatement() = default;
    virtual bool bind(int index, const QVariant &value) = 0; // 1-based, as the SQL numbers them
    virtual int parameterIndex(const QString &name) const = 0; // ":NAME" without the ':'; 0 if none
    virtual int parameterCount() const = 0;
    virtual QString parameterName(int index) const = 0; // without the leading ':'
    virtual Step step() = 0;
    virtual void reset() = 0; // ready to bind and run again, bindings cleared
    virtual int columnCount() const = 0;
    virtual QString columnName(int col) const = 0;
    virtual QString columnTable(int col) const = 0;  // the stored table a column reads, if any
    virtual QString columnOrigin(int col) const = 0; // the stored column it reads, if any
    virtual QVariant value(int col) const = 0;       // integer, double, text or null
    virtual qint64 int64(int col) const = 0;
};

struct StoredColumn {
    QString name; // as the program spells it (upper case for the program's own tables)
    QString type; // the declared type, as the engine reports it
};

class Engine {
public:
    virtual ~Engine() = default;

    virtual bool isServer() const = 0;
    // What the user is shown: the file for SQLite, the server alias without any password.
    virtual QString displayName() const = 0;
    // The file for SQLite; empty for a server.
    virtual QString path() const { return {}; }
    // SQLite's own connection for the few users of its native API (online backup); null on
    // any other engine.
    virtual sqlite3 *sqliteHandle() const { return nullptr; }

    // Null on failure; errorMessage()/errorKind() say why.
    virtual std::unique_ptr<EngineStatement> prepare(const QString &sql) = 0;
    virtual bool exec(const QString &sql) = 0; // one or more statements without parameters or rows
    virtual qint64 lastInsertRowId() const = 0;
    virtual int changes() const = 0;          // rows the last statement changed
    virtual qint64 totalChanges() const = 0;  // rows changed on this connection since it opened
    virtual QString errorMessage() const = 0; // of the last failure, the program's own words
    virtual QString errorDetail() const { return {}; } // and the server's own words for it, if any
    virtual DataErrorKind errorKind() const = 0;

    // The outermost transaction of an action, and savepoints within it.
    virtual bool begin() = 0;
    virtual bool commit() = 0;
    virtual void rollback() noexcept = 0;
    // After a failed commit: whether it may have been stored all the same (a server whose answer
    // never came, and that could not be asked since).
    virtual bool commitInDoubt() const { return false; }
    virtual bool savepoint(const QString &name) { return exec(QStringLiteral("SAVEPOINT ") + name); }
    virtual bool release(const QString &name) { return exec(QStringLiteral("RELEASE ") + name); }
    virtual void rollbackTo(const QString &name) noexcept = 0;
    // A read-only transaction that sees the database as it stood at its start.
    virtual bool beginSnapshot() { return exec(QStringLiteral("BEGIN")); }
    // A connection of its own to the same database, logged in as this one is: for a read that
    // must not keep this connection in a transaction. Null where the engine has none, or when
    // it could not connect (errorMessage() says why).
    virtual std::unique_ptr<Engine> openAnother() { return nullptr; }
    // Takes the row's lock for the rest of the action where the engine has row locks.
    virtual bool lockRow(const QString &table, qint64 rowid) = 0;
    // A SELECT of one table's rows that also takes their locks, as lockRow does, in the same
    // statement.
    virtual QString lockingSelect(const QString &select) const { return select; }
    // Keeps other writers out of the whole table for the rest of the action; readers go on.
    virtual bool lockTable(const QString &) { return true; }
    // After rows were written with rowids of their own (a copy of another database): the keys
    // handed out next come after the largest stored one. SQLite's rowids and AUTOINCREMENT
    // follow the stored rows by themselves; a server's sequences do not.
    virtual void keysPastStoredRows(const QString &canonicalName) { (void)canonicalName; }

    // The catalog: the program's tables (their canonical upper-case names), a table's columns.
    virtual QStringList tableNames() = 0;
    virtual bool tableExists(const QString &canonicalName) = 0;
    virtual std::vector<StoredColumn> columns(const QString &canonicalName) = 0;
    virtual QStringList indexNames(const QString &canonicalName) = 0; // upper case
    // The statements creating a table and its indexes, and before any table the engine's own
    // objects the program's SQL relies on (collation, functions).
    virtual QStringList createStatements(const TableDef &table) const = 0;
    virtual QStringList supportStatements() const { return {}; }
    // What is wrong with the stored objects at the engine's level (pages, indexes, the
    // program's collation and functions); empty when all is well.
    virtual QStringList integrityProblems() = 0;

    // Whether the plan of a SELECT sorts its whole result rather than reading it in key order.
    virtual bool planSorts(const QString &select) = 0;
    // Planner statistics: gathered now for the whole database, or kept up at close.
    virtual void analyze() = 0;
    virtual void optimize() noexcept = 0;
    virtual void setBulkLoad(bool on) = 0;
    // How long a statement waits for another program's lock.
    virtual void setLockWait(int milliseconds) = 0;

    // For the statements that take no parameters (a server's roles): a name and a text made
    // safe to put in SQL as the engine's own quoting does it.
    virtual QString quotedIdentifier(const QString &name) const;
    virtual QString quotedLiteral(const QString &text) const;
    // A server's stored form of a login's password, made here so that the password itself
    // never travels in a statement (or a server's log). Empty where the engine has none.
    virtual QString passwordVerifier(const QString &login, const QString &password) const
    {
        (void)login;
        (void)password;
        return {};
    }
};

// The Russian words of the storing failures a user can meet, the same from every engine. `named`
// is what the engine names: the table and field, or the rule, in the form "TABLE.FIELD".
QString duplicateRefusal(const QString &named);
QString requiredRefusal(const QString &named);
QString ruleRefusal(const QString &named);
QString diskFullRefusal();
// SQLite's result code told in those words; the engine's own text where it has none of its own.
QString sqliteFailureText(int extendedCode, const char *engineText = nullptr);

// SQLite on the file `path`; throws DataError naming it.
std::unique_ptr<Engine> openSqliteEngine(const QString &path, bool create);
// The server a connection alias names; throws DataError naming it without its password.
std::unique_ptr<Engine> openServerEngine(const QString &alias);
// A server alias as libpq reads it, written again without any secret option (password,
// sslpassword, passfile): what messages may name.
QString shownServerAlias(const QString &alias);

// The stored form of every program table's DDL on SQLite: what older builds and other tools
// read from the file.
QStringList sqliteCreateStatements(const TableDef &table);

} // namespace varnok
