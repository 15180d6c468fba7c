// The embedded engine: one SQLite file.
#include "Database.h"
#include "Engine.h"
#include "TextSearch.h"

#include <QCollator>
#include <QDate>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>
#include <sqlite3.h>

namespace varnok {

namespace {

struct RussianOrder {
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    RussianOrder() { collator.setCaseSensitivity(Qt::CaseInsensitive); }
    // The two sides of a comparison as UTF-16, kept from one comparison to the next: a sort
    // compares millions of times, and the engine calls a connection's comparisons one at a time.
    std::vector<char16_t> left, right;
};

bool startsWithMark(QStringView s)
{
    if (s.isEmpty())
        return false;
    const char32_t c = s.size() > 1 && QChar::isHighSurrogate(s[0].unicode()) ? QChar::surrogateToUcs4(s[0], s[1])
                                                                               : s[0].unicode();
    const QChar::Category k = QChar::category(c);
    return k == QChar::Mark_NonSpacing || k == QChar::Mark_SpacingCombining || k == QChar::Mark_Enclosing;
}

bool continuationByte(unsigned char b) { return (b & 0xC0) == 0x80; }

bool digitsOnly(const unsigned char *s, int n)
{
    for (int i = 0; i < n; ++i)
        if (s[i] < '0' || s[i] > '9')
            return false;
    return true;
}

// Well-formed UTF-8 as UTF-16 into `out`; false for anything else (a byte order mark among
// it), which Qt then decodes its own way.
bool decodeUtf8(const unsigned char *s, int n, std::vector<char16_t> &out)
{
    out.resize(size_t(n)); // never more UTF-16 units than bytes
    size_t k = 0;
    for (int i = 0; i < n;) {
        const unsigned c = s[i];
        if (c < 0x80) {
            out[k++] = char16_t(c);
            ++i;
        } else if (c >= 0xC2 && c < 0xE0 && i + 1 < n && continuationByte(s[i + 1])) {
            out[k++] = char16_t(((c & 0x1F) << 6) | (s[i + 1] & 0x3F));
            i += 2;
        } else if ((c & 0xF0) == 0xE0 && i + 2 < n && continuationByte(s[i + 1]) && continuationByte(s[i + 2])) {
            const unsigned u = ((c & 0x0F) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu);
            if (u < 0x800 || (u >= 0xD800 && u <= 0xDFFF) || u == 0xFEFF)
                return false;
            out[k++] = char16_t(u);
            i += 3;
        } else if ((c & 0xF8) == 0xF0 && i + 3 < n && continuationByte(s[i + 1]) && continuationByte(s[i + 2])
                   && continuationByte(s[i + 3])) {
            const unsigned u = ((c & 0x07) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu);
            if (u < 0x10000 || u > 0x10FFFF)
                return false;
            out[k++] = char16_t(0xD800 + ((u - 0x10000) >> 10));
            out[k++] = char16_t(0xDC00 + ((u - 0x10000) & 0x3FF));
            i += 4;
        } else {
            return false;
        }
    }
    out.resize(k);
    return true;
}

// Sorting compares names that share most of their text ("Товар 000123", "Товар 000124"): the
// characters both begin with weigh the same on both sides at every level, so only what follows
// them is turned into UTF-16 and given to the collator. The cut never splits a character, nor
// a letter from a mark that follows it (и and a breve are й).
int russianCompare(void *arg, int len1, const void *s1, int len2, const void *s2)
{
    if (len1 == len2 && std::memcmp(s1, s2, size_t(len1)) == 0)
        return 0;
    auto *order = static_cast<RussianOrder *>(arg);
    const auto *a = static_cast<const unsigned char *>(s1), *b = static_cast<const unsigned char *>(s2);
    int same = 0;
    const int shorter = std::min(len1, len2);
    while (same < shorter && a[same] == b[same])
        ++same;
    for (;;) {
        while (same > 0 && ((same < len1 && continuationByte(a[same])) || (same < len2 && continuationByte(b[same]))))
            --same;
        // Tails of digits alone (numbered names: "Товар 000123", "Склад №02") order as their
        // digits do, the shorter first, as the collator orders them.
        if (digitsOnly(a + same, len1 - same) && digitsOnly(b + same, len2 - same)) {
            const int c = std::memcmp(a + same, b + same, size_t(std::min(len1, len2) - same));
            return c != 0 ? (c < 0 ? -1 : 1) : (len1 < len2 ? -1 : 1);
        }
        QString ownX, ownY;
        QStringView x, y;
        if (decodeUtf8(a + same, len1 - same, order->left) && decodeUtf8(b + same, len2 - same, order->right)) {
            x = QStringView(order->left.data(), qsizetype(order->left.size()));
            y = QStringView(order->right.data(), qsizetype(order->right.size()));
        } else {
            ownX = QString::fromUtf8(reinterpret_cast<const char *>(a + same), len1 - same);
            ownY = QString::fromUtf8(reinterpret_cast<const char *>(b + same), len2 - same);
            x = ownX;
            y = ownY;
        }
        if (same > 0 && (startsWithMark(x) || startsWithMark(y))) {
            --same;
            continue;
        }
        return order->collator.compare(x, y); // rows equal but for case follow in creation order
    }
}

// Sorts an SQLite result code into the kinds that callers of DataError can tell apart. The low
// byte of an extended code is its primary code: SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xff
// is 19, SQLITE_CONSTRAINT.
DataErrorKind kindOf(int code)
{
    switch (code & 0xff) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return DataErrorKind::Busy;
    case SQLITE_CONSTRAINT:
        return DataErrorKind::Constraint;
    default:
        return DataErrorKind::Other;
    }
}

// The engine speaks English; the failures a user can meet are told in Russian. Of the engine's
// words only the names of the table and fields a constraint names are kept.
QString failureText(sqlite3 *db) { return sqliteFailureText(sqlite3_extended_errcode(db), sqlite3_errmsg(db)); }

} // namespace

QString sqliteFailureText(int code, const char *engineText)
{
    const QString engine = QString::fromUtf8(engineText ? engineText : sqlite3_errstr(code));
    // "UNIQUE constraint failed: SKLAD.NAME_SKALD": what comes after the colon.
    const qsizetype colon = engine.indexOf(QLatin1String(": "));
    const QString named = colon >= 0 ? engine.mid(colon + 2) : QString();
    switch (code & 0xff) {
    case SQLITE_FULL:
        return diskFullRefusal();
    case SQLITE_READONLY:
        return QStringLiteral("База данных доступна только для чтения, ничего не сохранено.");
    case SQLITE_IOERR:
        return QStringLiteral("Ошибка чтения или записи файла базы данных на диске, ничего не сохранено.");
    case SQLITE_CORRUPT:
        return QStringLiteral("Файл базы данных повреждён. Проверьте его командой varnok-cli check и "
                              "восстановите базу из резервной копии.");
    case SQLITE_NOTADB:
        return QStringLiteral("файл не в формате базы данных SQLite");
    case SQLITE_CANTOPEN:
        return QStringLiteral("файл базы данных не открывается");
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return QStringLiteral("нет прав на доступ к базе данных");
    case SQLITE_NOMEM:
        return QStringLiteral("Не хватает памяти.");
    case SQLITE_CONSTRAINT:
        switch (code) {
        case SQLITE_CONSTRAINT_UNIQUE:
        case SQLITE_CONSTRAINT_PRIMARYKEY:
            return duplicateRefusal(named);
        case SQLITE_CONSTRAINT_NOTNULL:
            return requiredRefusal(named);
        case SQLITE_CONSTRAINT_TRIGGER:
            return engine; // a trigger of the program's own says why in its own words
        default:
            return ruleRefusal(named);
        }
    default:
        return engine;
    }
}

namespace {

// SQLite derives a column's affinity from words inside the declared type, and the rest stays
// readable in the schema. "MONEY REAL" stores as REAL and "DATE TEXT" as TEXT, yet columns() still
// returns the full declaration, so money and dates can be told from plain numbers and text.
// AUTOINCREMENT makes the field an alias of rowid and keeps the numbers of deleted rows from being
// given out again. The size in VARCHAR(n) is not enforced by SQLite.
QString declType(const FieldDef &f)
{
    switch (f.type) {
    case FieldType::AutoInc:
        return QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT");
    case FieldType::Integer:
        return QStringLiteral("INTEGER");
    case FieldType::String:
        // No collation in the file: any SQLite tool must read, check and sort it. The program
        // sorts names in Russian order through the collation it registers, named in its queries.
        return QStringLiteral("VARCHAR(%1)").arg(f.size);
    case FieldType::Float:
        return QStringLiteral("FLOAT");
    case FieldType::Money:
        return QStringLiteral("MONEY REAL");
    case FieldType::Date:
        return QStringLiteral("DATE TEXT");
    case FieldType::Memo:
        return QStringLiteral("TEXT");
    }
    // Reached only with a value outside the cases above.
    return {};
}

// Owns one prepared statement and finalizes it on destruction. Following SQLite, parameters are
// numbered from 1 and columns from 0. Failures are reported by return values; the reason has to be
// read from the engine, since SQLite keeps it on the connection.
class SqliteStatement final : public EngineStatement {
public:
    explicit SqliteStatement(sqlite3_stmt *stmt) : stmt_(stmt) {}
    ~SqliteStatement() override { sqlite3_finalize(stmt_); }

    // Returns false when SQLite refuses the value, for example for an index outside the
    // statement's parameters or a statement that was stepped and not yet reset. An invalid or null
    // variant is stored as NULL.
    bool bind(int index, const QVariant &v) override
    {
        int rc;
        if (!v.isValid() || v.isNull()) {
            rc = sqlite3_bind_null(stmt_, index);
        } else {
            // The variant's own type decides the storage class, not the column's declaration.
            // Booleans become 0 or 1. A date becomes ISO text such as 2024-03-05, whose plain text
            // order is also the order of the dates.
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::LongLong:
            case QMetaType::UInt:
            case QMetaType::Bool:
                rc = sqlite3_bind_int64(stmt_, index, v.toLongLong());
                break;
            case QMetaType::Double:
            case QMetaType::Float:
                rc = sqlite3_bind_double(stmt_, index, v.toDouble());
                break;
            case QMetaType::QDate: {
                QByteArray iso = v.toDate().toString(Qt::ISODate).toUtf8();
                // SQLITE_TRANSIENT makes SQLite copy the bytes at once; iso is destroyed at the
                // end of this case, long before the statement is stepped.
                rc = sqlite3_bind_text(stmt_, index, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
                break;
            }
            // Strings arrive here, and so does any type without a case of its own, which is stored
            // as its text form.
            default: {
                QByteArray text = v.toString().toUtf8();
                rc = sqlite3_bind_text(stmt_, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
            }
            }
        }
        return rc == SQLITE_OK;
    }
    // Takes the name without its colon. An unknown name gives 0, which is not a valid index, so
    // binding to it makes bind() return false.
    int parameterIndex(const QString &name) const override
    {
        QByteArray key = ":" + name.toUtf8();
        return sqlite3_bind_parameter_index(stmt_, key.constData());
    }
    int parameterCount() const override { return sqlite3_bind_parameter_count(stmt_); }
    QString parameterName(int index) const override
    {
        const char *n = sqlite3_bind_parameter_name(stmt_, index);
        // A plain "?" parameter has no name in SQLite and gives an empty string. A numbered one
        // such as "?5" does have a name and is returned with its question mark, as only a colon is
        // cut off.
        if (!n)
            return {};
        QString s = QString::fromUtf8(n);
        return s.startsWith(QLatin1Char(':')) ? s.mid(1) : s;
    }
    // Any code other than a row or the end counts as an error, including a lock that outlasted
    // waitForLock().
    Step step() override
    {
        const int rc = sqlite3_step(stmt_);
        return rc == SQLITE_ROW ? Step::Row : rc == SQLITE_DONE ? Step::Done : Step::Error;
    }
    // sqlite3_reset keeps the bound values, so they are cleared separately. Otherwise a parameter
    // left unbound in the next run would quietly reuse the previous run's value; now it is NULL.
    void reset() override
    {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
    int columnCount() const override { return sqlite3_column_count(stmt_); }
    QString columnName(int col) const override { return QString::fromUtf8(sqlite3_column_name(stmt_, col)); }
    // Empty for a column computed by an expression, as it comes from no table. The call exists
    // only in an SQLite built with SQLITE_ENABLE_COLUMN_METADATA.
    QString columnTable(int col) const override
    {
        const char *t = sqlite3_column_table_name(stmt_, col);
        return t ? QString::fromUtf8(t) : QString();
    }
    // Gives the field behind an alias: for SELECT NAME_SKALD AS N this returns NAME_SKALD, while
    // columnName() returns N.
    QString columnOrigin(int col) const override
    {
        const char *t = sqlite3_column_origin_name(stmt_, col);
        return t ? QString::fromUtf8(t) : QString();
    }
    // Goes by the type of the stored value in this row, so one column can yield different variant
    // types in different rows. Dates come back as ISO strings, and turning them into dates is left
    // to the caller.
    QVariant value(int col) const override
    {
        switch (sqlite3_column_type(stmt_, col)) {
        case SQLITE_INTEGER:
            return QVariant(qint64(sqlite3_column_int64(stmt_, col)));
        case SQLITE_FLOAT:
            return QVariant(sqlite3_column_double(stmt_, col));
        case SQLITE_NULL:
            return QVariant();
        default: {
            // The text has to be asked for before its length: sqlite3_column_text may convert the
            // value to UTF-8, and sqlite3_column_bytes then counts the bytes of that converted
            // form.
            auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, col));
            return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(stmt_, col)));
        }
        }
    }
    // SQLite converts where needed, so a NULL reads as 0 and can't be told from a stored 0 here.
    qint64 int64(int col) const override { return sqlite3_column_int64(stmt_, col); }

private:
    sqlite3_stmt *stmt_;
};

// Owns one SQLite connection. Prepared statements, transactions and catalog queries all run on
// that handle, so errorMessage() and errorKind() describe its latest failure and must be read
// before another call replaces it. Transaction calls report by return value or not at all, while
// catalog queries throw DataError.
class SqliteEngine final : public Engine {
public:
    SqliteEngine(sqlite3 *db, QString path) : db_(db), path_(std::move(path)) {}
    // With sqlite3_close_v2 a statement that is still alive does not block closing: SQLite frees
    // the connection when the last one is finalized.
    ~SqliteEngine() override { sqlite3_close_v2(db_); }

    // Has to run before the engine is used: it installs the lock handler, the RU collation and the
    // search functions on the connection. openSqliteEngine() calls it right after construction.
    void setUp();

    bool isServer() const override { return false; }
    QString displayName() const override { return path_; }
    QString path() const override { return path_; }
    sqlite3 *sqliteHandle() const override { return db_; }

    // Returns null both on an error and for text without a statement. Only the first statement of
    // the text is compiled, as the position of the rest is not asked for. The PERSISTENT flag
    // tells SQLite that the statement may be kept and reused for long.
    std::unique_ptr<EngineStatement> prepare(const QString &sql) override
    {
        sqlite3_stmt *stmt = nullptr;
        QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v3(db_, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                               nullptr) != SQLITE_OK)
            return nullptr;
        // Blank text or a lone comment compiles successfully to no statement. SQLite then has no
        // error to report, so empty_ lets errorMessage() and errorKind() give an answer of their
        // own.
        if (!stmt) {
            empty_ = true;
            return nullptr;
        }
        empty_ = false;
        return std::make_unique<SqliteStatement>(stmt);
    }
    // Unlike prepare(), this runs each statement in the text in turn until one fails. Rows they
    // produce are discarded.
    bool exec(const QString &sql) override
    {
        empty_ = false;
        return sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    qint64 lastInsertRowId() const override { return sqlite3_last_insert_rowid(db_); }
    // Counts the rows of the latest INSERT, UPDATE or DELETE, whereas totalChanges() keeps adding
    // up from the opening of the connection.
    int changes() const override { return sqlite3_changes(db_); }
    qint64 totalChanges() const override { return sqlite3_total_changes64(db_); }
    QString errorMessage() const override
    {
        return empty_ ? QStringLiteral("Пустой текст запроса") : failureText(db_);
    }
    DataErrorKind errorKind() const override { return empty_ ? DataErrorKind::Other : kindOf(sqlite3_errcode(db_)); }

    // IMMEDIATE: the write lock is taken at the start, so an action never fails half-way for
    // want of it.
    bool begin() override { return exec(QStringLiteral("BEGIN IMMEDIATE")); }
    bool commit() override { return exec(QStringLiteral("COMMIT")); }
    // The result is ignored on purpose: after some failures, such as a full disk, SQLite may have
    // rolled the transaction back by itself, and this ROLLBACK then fails with nothing left to
    // undo.
    void rollback() noexcept override { sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr); }
    // ROLLBACK TO undoes the changes but leaves the savepoint open, and RELEASE then removes it.
    // In the opposite order RELEASE would keep the changes as part of the enclosing transaction.
    // The name goes into the SQL unquoted, so it has to be a plain identifier.
    void rollbackTo(const QString &name) noexcept override
    {
        const QByteArray sp = name.toUtf8();
        sqlite3_exec(db_, ("ROLLBACK TO " + sp).constData(), nullptr, nullptr, nullptr);
        sqlite3_exec(db_, ("RELEASE " + sp).constData(), nullptr, nullptr, nullptr);
    }
    // The file's write lock, taken at the action's start, already serialises every writer.
    bool lockRow(const QString &, qint64) override { return true; }

    // Leaves out SQLite's own tables, such as sqlite_sequence and sqlite_stat1. In LIKE an
    // underscore matches any character, so it is escaped; otherwise a table named SQLITEXDATA
    // would be hidden too.
    QStringList tableNames() override
    {
        QStringList out;
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_,
                               "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                               "ESCAPE '\\' ORDER BY name",
                               -1, &st, nullptr) != SQLITE_OK)
            throw DataError(errorMessage(), errorKind());
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            throw DataError(errorMessage(), errorKind());
        return out;
    }
    // NOCASE ignores case for Latin letters only. Views are not counted as tables.
    bool tableExists(const QString &name) override
    {
        return !rows("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1 COLLATE NOCASE", name).empty();
    }
    // Pairs each column's name with its type as declared, for example "VARCHAR(40)". A table that
    // does not exist gives an empty list, not an error.
    std::vector<StoredColumn> columns(const QString &name) override
    {
        std::vector<StoredColumn> out;
        for (const auto &r : rows("SELECT name, type FROM pragma_table_info(?1)", name))
            out.push_back({r.value(0), r.value(1)});
        return out;
    }
    // Names are returned in upper case, so look them up in upper case whatever the spelling in the
    // file.
    QStringList indexNames(const QString &name) override
    {
        QStringList out;
        for (const auto &r : rows("SELECT name FROM pragma_index_list(?1)", name))
            out << r.value(0).toUpper();
        return out;
    }
    QStringList createStatements(const TableDef &t) const override { return sqliteCreateStatements(t); }
    // A sound file makes SQLite answer with the single row "ok", which becomes an empty list.
    // Otherwise each row describes one problem, and SQLite stops after 100 by default.
    QStringList integrityProblems() override
    {
        QStringList lines;
        for (const auto &r : rows("PRAGMA integrity_check", QString()))
            lines << r.value(0);
        if (lines == QStringList{QStringLiteral("ok")})
            return {};
        return lines;
    }

    // Tells whether SQLite would have to sort the whole result instead of reading it in index
    // order. The select is planned but not run. Plan rows are id, parent, an unused column and the
    // description, hence value(3). The match is exact, so a partial sort, "USE TEMP B-TREE FOR
    // RIGHT PART OF ORDER BY", does not count.
    bool planSorts(const QString &select) override
    {
        for (const auto &r : rows(QByteArray("EXPLAIN QUERY PLAN ") + select.toUtf8(), QString()))
            if (r.value(3) == QLatin1String("USE TEMP B-TREE FOR ORDER BY"))
                return true;
        return false;
    }
    void analyze() override
    {
        if (!exec(QStringLiteral("ANALYZE")))
            throw DataError(errorMessage(), errorKind());
    }
    // Lets SQLite refresh statistics it finds outdated. A failure is ignored, since it costs query
    // speed and no data.
    void optimize() noexcept override { sqlite3_exec(db_, "PRAGMA optimize", nullptr, nullptr, nullptr); }
    // A negative wait becomes 0, with which waitForLock() gives up at its first call. The handler
    // reads the field each time, so a change takes effect without registering it again.
    void setLockWait(int milliseconds) override { lockWait_ = std::max(0, milliseconds); }
    // A big page cache keeps the indexes in memory while a load grows them.
    void setBulkLoad(bool on) override
    {
        // A negative cache_size is in KiB: 524288 KiB is 512 MiB, and -2000, about 2 MB, is
        // SQLite's usual default.
        exec(on ? QStringLiteral("PRAGMA cache_size = -524288") : QStringLiteral("PRAGMA cache_size = -2000"));
    }

private:
    // The rows of a catalog query with at most one text parameter, as text; throws on failure.
    std::vector<QStringList> rows(const QByteArray &sql, const QString &arg)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db_, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            throw DataError(errorMessage(), errorKind());
        // A query without parameters ignores arg, which is why such callers pass an empty string.
        if (sqlite3_bind_parameter_count(st) > 0) {
            const QByteArray a = arg.toUtf8();
            sqlite3_bind_text(st, 1, a.constData(), int(a.size()), SQLITE_TRANSIENT);
        }
        std::vector<QStringList> out;
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QStringList r;
            for (int c = 0; c < sqlite3_column_count(st); ++c) {
                const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                // A NULL becomes a null QString, so the positions in the row still match the
                // columns.
                r << (p ? QString::fromUtf8(p) : QString());
            }
            out.push_back(r);
        }
        if (rc != SQLITE_DONE) {
            // The error is copied while the connection still holds it, before the statement is
            // finalized.
            const DataError e(errorMessage(), errorKind());
            sqlite3_finalize(st);
            throw e;
        }
        sqlite3_finalize(st);
        return out;
    }
    std::vector<QStringList> rows(const char *sql, const QString &arg) { return rows(QByteArray(sql), arg); }

    void useRollbackJournal();
    void keepStatistics();
    static int waitForLock(void *engine, int attempt);

    sqlite3 *db_;
    // Total wait for one lock; changed by setLockWait() and read by waitForLock().
    int lockWait_ = 5000; // milliseconds
    QString path_;
    // SQLite holds the address of this member as the collation's argument, so the engine must not
    // be moved or copied once set up. The destructor closes the connection in its body, before
    // members are destroyed.
    RussianOrder order_;
    // Set when the last text given to prepare() held no statement; it overrides the connection's
    // own error.
    bool empty_ = false;
};

// Retries a locked statement in short, then longer, sleeps until the wait is used up, as the
// engine's own timeout does, and says when a wait begins so that the window can show it.
int SqliteEngine::waitForLock(void *engine, int attempt)
{
    // The twelve delays add up to 328 ms, and after them each retry sleeps 100 ms. With a wait of
    // 5000, attempt 58 has 328 + 46 * 100 = 4928 ms behind it and sleeps the remaining 72; attempt
    // 59 counts 5028 and gives up.
    static constexpr int delays[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    constexpr int steps = int(std::size(delays));
    const int wait = static_cast<SqliteEngine *>(engine)->lockWait_;
    // SQLite passes how often it has already called the handler for this lock, so the time spent
    // is worked out from the attempt number and no state is kept between calls.
    int waited = 0;
    for (int i = 0; i < std::min(attempt, steps); ++i)
        waited += delays[i];
    if (attempt > steps)
        waited += (attempt - steps) * delays[steps - 1];
    const int delay = std::min(attempt < steps ? delays[attempt] : delays[steps - 1], wait - waited);
    // Returning 0 ends the wait, and the blocked statement fails with SQLITE_BUSY. A nonzero
    // result makes SQLite try the lock again.
    if (delay <= 0)
        return 0;
    // Announced at the first attempt only, so one wait is reported once however many sleeps it
    // takes.
    if (attempt == 0)
        Database::lockWaitBegins();
    sqlite3_sleep(delay);
    return 1;
}

void SqliteEngine::setUp()
{
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_handler(db_, waitForLock, this);
    sqlite3_create_collation_v2(db_, "RU", SQLITE_UTF8, &order_, russianCompare, nullptr);
    registerSearchFunctions(db_);
    try {
        // Reading the schema is the first real access: a file that is not a database fails here.
        rows("SELECT count(*) FROM sqlite_master", QString());
        exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
        if (sqlite3_db_readonly(db_, "main") == 1)
            throw DataError(QStringLiteral("Файл базы данных %1 доступен только для чтения: программа не может "
                                           "сохранять в нём изменения. Разрешите запись в файл.")
                                .arg(path_));
        useRollbackJournal();
    } catch (const DataError &e) {
        const int code = sqlite3_errcode(db_) & 0xff;
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            throw DataError(QStringLiteral("База данных %1 занята другой программой, которая сейчас записывает "
                                           "в неё; ничего не изменено. Закройте ту программу и повторите.")
                                .arg(path_),
                            DataErrorKind::Busy);
        if (code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_PERM)
            throw DataError(QStringLiteral("База данных %1 недоступна для записи: %2")
                                .arg(path_, code == SQLITE_READONLY
                                                ? QStringLiteral("файл или его папка доступны только для чтения")
                                                : e.message()));
        if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW)
            throw; // refused by our own checks above, with their own message
        throw DataError(QStringLiteral("Файл %1 не является базой данных: %2").arg(path_, e.message()));
    }
    keepStatistics();
}

void SqliteEngine::useRollbackJournal()
{
    // A rollback journal exists only while an action runs, so between actions the one file
    // holds everything stored: a plain copy of it is a complete backup, and a journal removed
    // behind the program's back loses nothing. Each commit is synced to disk before it returns.
    const auto mode = rows("PRAGMA journal_mode=DELETE", QString());
    const QString m = mode.empty() ? QString() : mode.front().value(0);
    if (m.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        throw DataError(QStringLiteral("База данных %1 открыта другой программой: её журнал (%2) не "
                                       "переключается. Закройте ту программу и повторите.")
                            .arg(path_, m));
    if (!exec(QStringLiteral("PRAGMA synchronous=FULL")))
        throw DataError(errorMessage(), errorKind());
}

// The planner needs to know how many rows a period holds to start from its documents rather
// than from the goods: a big file without statistics gets them now (sampled, so it stays quick),
// and every close refreshes those of tables that have grown since.
void SqliteEngine::keepStatistics()
{
    // With SQLite's usual 4096-byte pages this is a file of 4 MiB.
    constexpr qint64 smallFilePages = 1024; // small books are planned well without statistics
    try {
        // Has to come before ANALYZE to limit it. The setting stays with the connection, so later
        // analyze() and optimize() calls are sampled as well.
        exec(QStringLiteral("PRAGMA analysis_limit = 2000"));
        const auto pages = rows("PRAGMA page_count", QString());
        if (pages.empty() || pages.front().value(0).toLongLong() < smallFilePages)
            return;
        // ANALYZE creates sqlite_stat1, so its presence means that statistics were gathered before
        // and opening need not repeat the work.
        if (!rows("SELECT 1 FROM sqlite_master WHERE name = 'sqlite_stat1'", QString()).empty())
            return;
        exec(QStringLiteral("ANALYZE"));
    } catch (const DataError &) {
        // A file opened by another program's write or a read-only copy: plans without statistics.
    }
}

} // namespace

// The table's statement comes first and the indexes follow, so run them in this order. A table
// SKLAD with one text field NAME_SKALD of size 40 gives CREATE TABLE "SKLAD" ("NAME_SKALD"
// VARCHAR(40)). The indexes are not unique ones.
QStringList sqliteCreateStatements(const TableDef &t)
{
    QStringList cols;
    for (const auto &f : t.fields)
        cols << QStringLiteral("\"%1\" %2").arg(f.name, declType(f));
    QStringList out;
    out << QStringLiteral("CREATE TABLE \"%1\" (%2)").arg(t.name, cols.join(QStringLiteral(", ")));
    for (const auto &i : t.indexes) {
        QStringList fs;
        for (const auto &f : i.fields)
            fs << QLatin1Char('"') + f + QLatin1Char('"');
        out << QStringLiteral("CREATE INDEX \"%1\" ON \"%2\" (%3)").arg(i.name, t.name, fs.join(QStringLiteral(", ")));
    }
    return out;
}

// With create set, a missing file is made and an existing one is simply opened, its contents kept.
// Without it the path must already be a regular file, so a folder is refused here too.
std::unique_ptr<Engine> openSqliteEngine(const QString &path, bool create)
{
    if (!create && !QFileInfo(path).isFile())
        throw DataError(QStringLiteral("Файл базы данных не найден: %1").arg(path));
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3 *h = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &h, flags, nullptr);
    if (rc != SQLITE_OK) {
        // Even a failed open usually returns a handle, which carries the error text and still has
        // to be closed, in that order. It is null only when memory ran out, and closing null does
        // nothing.
        QString msg = h ? failureText(h) : QStringLiteral("не хватает памяти");
        sqlite3_close(h);
        throw DataError(QStringLiteral("Не удалось открыть базу данных %1: %2").arg(path, msg));
    }
    // From here the engine owns the handle, so an exception from setUp() closes it.
    auto engine = std::make_unique<SqliteEngine>(h, path);
    engine->setUp();
    return engine;
}

} // namespace varnok
