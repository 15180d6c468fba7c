/*
 * Runs SQL on a SQLite file or a PostgreSQL server through one Engine, and turns its failures into
 * DataError. prepare() hands out statements from a cache; SqlStatement passes a failed bind or
 * step to fail(), which words the error and throws. Action guards drive beginAction, commitAction
 * and rollbackAction, which share depth_ and levels_: the outermost is a transaction, an inner one
 * a savepoint or a mere part of the enclosing one. Registered datasets save their state when the
 * outermost action begins and are put back when it is undone.
 */
#include "Database.h"
#include "Dataset.h"
#include "Engine.h"

#include <QCollator>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <utility>

namespace varnok {

// The key under which tables are looked up. The quotes come off before the suffix, which may stand
// inside them: "Tovar.db" in quotes becomes Tovar.db, then TOVAR.
QString canonicalTableName(const QString &name)
{
    QString n = name.trimmed();
    if (n.size() >= 2 && (n.front() == QLatin1Char('"') || n.front() == QLatin1Char('[')))
        n = n.mid(1, n.size() - 2);
    if (n.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        n.chop(3);
    return n.toUpper();
}

int russianCollate(QStringView a, QStringView b)
{
    // Built once and kept, since making a collator costs far more than one comparison. Words
    // differing only in case compare as equal.
    static const QCollator collator = [] {
        QCollator c{QLocale(QLocale::Russian, QLocale::Russia)};
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b);
}

// ---------------------------------------------------------------- SqlStatement

SqlStatement::SqlStatement(Database &db, EngineStatement *stmt) : db_(&db), stmt_(stmt) {}

SqlStatement::SqlStatement(SqlStatement &&other) noexcept : db_(other.db_), stmt_(other.stmt_)
{
    // Without this the moved-from object's destructor would reset the statement the new object is
    // still stepping through.
    other.stmt_ = nullptr;
}

// Only rewinds the statement; the database's cache owns it and hands it out again for the same
// SQL.
SqlStatement::~SqlStatement()
{
    if (stmt_)
        stmt_->reset();
}

void SqlStatement::bind(int index, const QVariant &v)
{
    if (!stmt_->bind(index, v))
        db_->fail();
}

bool SqlStatement::bind(const QString &name, const QVariant &value)
{
    const int idx = stmt_->parameterIndex(name);
    // Parameter numbers start at 1, and 0 means the SQL has no parameter of that name. That is
    // reported as false, not thrown, so a caller can offer values the statement may not use.
    if (idx == 0)
        return false;
    bind(idx, value);
    return true;
}

int SqlStatement::parameterCount() const { return stmt_->parameterCount(); }
QString SqlStatement::parameterName(int index) const { return stmt_->parameterName(index); }

bool SqlStatement::step()
{
    switch (stmt_->step()) {
    case EngineStatement::Step::Row:
        return true;
    case EngineStatement::Step::Done:
        return false;
    case EngineStatement::Step::Error:
        break;
    }
    // fail() throws in every case, so no value is returned after it.
    db_->fail();
}

void SqlStatement::run()
{
    while (step()) {
    }
}

void SqlStatement::reset() { stmt_->reset(); }
int SqlStatement::columnCount() const { return stmt_->columnCount(); }
QString SqlStatement::columnName(int col) const { return stmt_->columnName(col); }
QString SqlStatement::columnTable(int col) const { return stmt_->columnTable(col); }
QString SqlStatement::columnOrigin(int col) const { return stmt_->columnOrigin(col); }
QVariant SqlStatement::value(int col) const { return stmt_->value(col); }
qint64 SqlStatement::int64(int col) const { return stmt_->int64(col); }

// ---------------------------------------------------------------- Database

QString Database::alias()
{
    QByteArray env = qgetenv(aliasName);
    if (!env.isEmpty()) {
        const QString a = QString::fromLocal8Bit(env);
        return isServerAlias(a) ? a.trimmed() : QDir::cleanPath(a);
    }
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/varnok/db");
}

bool Database::isServerAlias(const QString &alias)
{
    const QString a = alias.trimmed();
    if (a.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        a.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return true;
    // A connection string starts with a keyword and '=' ("service=firm", "host=... dbname=...");
    // a folder name practically never does.
    static const QRegularExpression keyword(QStringLiteral("^[A-Za-z_]+\\s*="));
    // "host=db dbname=firm" matches, while "C:/data" and "/srv/db" do not, since a run of letters
    // or underscores must be followed by '='.
    return keyword.match(a).hasMatch();
}

QString Database::withoutPassword(const QString &alias)
{
    // Never by matching text: libpq decodes percent-encoded keys and takes the last of repeated
    // ones, so only its own reading knows what the secrets are.
    return isServerAlias(alias) ? shownServerAlias(alias) : alias;
}

QString Database::aliasFolder()
{
    return QDir::cleanPath(alias());
}

Database::Database() = default;

Database::~Database()
{
    // The datasets are told while the engine is still open; close() comes after them.
    for (auto *ds : datasets_)
        ds->databaseGone();
    close();
}

bool Database::isServer() const { return engine_ && engine_->isServer(); }
sqlite3 *Database::handle() const { return engine_ ? engine_->sqliteHandle() : nullptr; }

Engine &Database::engineOrThrow() const
{
    if (!engine_)
        throw DataError(QStringLiteral("База данных не открыта"));
    return *engine_;
}

void Database::openAlias(const QString &alias, bool create)
{
    if (isServerAlias(alias)) {
        close();
        // This name goes into error messages, so the password is taken out before it is stored.
        displayName_ = withoutPassword(alias);
        path_.clear();
        attach(openServerEngine(alias));
        return;
    }
    const QString folder = QDir::cleanPath(alias);
    // A missing folder is made, parents included, only when create is set; otherwise, or when
    // making it fails, the error names the folder.
    if (!QFileInfo(folder).isDir() && !(create && QDir().mkpath(folder)))
        throw DataError(QStringLiteral("Папка базы данных %1 не найдена: %2").arg(aliasName, folder));
    openFile(folder + QLatin1Char('/') + fileName, create);
}

void Database::openFile(const QString &path, bool create)
{
    close();
    path_ = path;
    displayName_ = path;
    attach(openSqliteEngine(path, create));
}

namespace {
std::vector<Database::ConnectionStep> &openSteps()
{
    // A static inside the function exists from the first call on, so steps can be added during the
    // start-up of other source files, whatever order those are initialised in.
    static std::vector<Database::ConnectionStep> steps;
    return steps;
}
std::vector<Database::ConnectionStep> &commitSteps()
{
    static std::vector<Database::ConnectionStep> steps;
    return steps;
}
void addStep(std::vector<Database::ConnectionStep> &all, Database::ConnectionStep step)
{
    // A step added twice still runs once; the rest run in the order they were added.
    if (std::find(all.begin(), all.end(), step) == all.end())
        all.push_back(step);
}
} // namespace

void Database::addOpenStep(ConnectionStep step) { addStep(openSteps(), step); }
void Database::addCommitStep(ConnectionStep step) { addStep(commitSteps(), step); }

// The engine is put in place before the steps run, because they work through this database. If one
// throws, the connection is closed again, so a connection that is only partly set up is not left
// in use.
void Database::attach(std::unique_ptr<Engine> engine)
{
    engine_ = std::move(engine);
    try {
        for (ConnectionStep step : openSteps())
            step(*this);
    } catch (...) {
        close();
        throw;
    }
}

// A second connection to the same server, or null for a file database, which callers must check
// for. The schema is copied before attach(), so that the open steps already find it.
std::unique_ptr<Database> Database::openAnother()
{
    Engine &e = engineOrThrow();
    if (!e.isServer())
        return nullptr;
    std::unique_ptr<Engine> other = e.openAnother();
    if (!other)
        throw DataError(e.errorMessage(), e.errorKind(), e.errorDetail());
    auto db = std::make_unique<Database>();
    db->schema_ = schema_;
    db->displayName_ = displayName_;
    db->attach(std::move(other));
    return db;
}

void Database::close()
{
    // Skipped inside an action or snapshot, where the connection still has a transaction open.
    if (engine_ && depth_ == 0)
        engine_->optimize(); // statistics of tables that grew; failures wait for the next close
    // The cached statements belong to the engine and must go before it. The table checks and
    // access rights describe this one connection and would be wrong for the next.
    cache_.clear();
    checked_.clear();
    readAccess_.clear();
    engine_.reset();
}

QString Database::errorMessage() const
{
    return engine_ ? engine_->errorMessage() : QStringLiteral("база данных не открыта");
}

QString Database::errorDetail() const { return engine_ ? engine_->errorDetail() : QString(); }

DataErrorKind Database::errorKind() const { return engine_ ? engine_->errorKind() : DataErrorKind::Other; }

// Does nothing while no engine is open, so it has to be called after opening.
void Database::setLockWait(int milliseconds)
{
    if (engine_)
        engine_->setLockWait(milliseconds);
}

namespace {
LockWaitObserver &lockWaitObserver()
{
    static LockWaitObserver o;
    return o;
}
} // namespace

LockWaitObserver Database::setLockWaitObserver(LockWaitObserver observer)
{
    // Returns the observer that was set before, so a caller can put it back when done.
    return std::exchange(lockWaitObserver(), std::move(observer));
}

void Database::lockWaitBegins()
{
    if (lockWaitObserver())
        lockWaitObserver()();
}

// Asks the server once per table and keeps the answer until close() clears it. The query gives one
// row per column: the table's rights repeat in each, and columns the user may not select are
// gathered in hidden. For a file database nothing is asked and the defaults of ReadAccess stand.
const Database::ReadAccess &Database::readAccess(const QString &canonicalName)
{
    const QString key = canonicalName.toUpper();
    if (auto it = readAccess_.constFind(key); it != readAccess_.constEnd())
        return *it;
    ReadAccess access;
    if (isServer()) {
        auto st = prepare(QStringLiteral("SELECT a.attname, has_any_column_privilege(c.oid, 'SELECT'), "
                                         "has_column_privilege(c.oid, a.attnum, 'SELECT'), has_table_privilege(c.oid, "
                                         "'INSERT') AND has_table_privilege(c.oid, 'UPDATE') AND "
                                         "has_table_privilege(c.oid, 'DELETE') FROM pg_class c JOIN pg_attribute a "
                                         "ON a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped WHERE c.relnamespace = "
                                         "current_schema()::regnamespace AND c.relname = ?1"));
        // PostgreSQL folds unquoted names to lower case, while the program's canonical names are
        // upper case; hence the change here and the way back for the hidden columns.
        st.bind(1, key.toLower());
        while (st.step()) {
            access.table = st.value(1).toBool();
            access.write = st.value(3).toBool();
            if (!st.value(2).toBool())
                access.hidden << st.value(0).toString().toUpper();
        }
    }
    return *readAccess_.insert(key, access);
}

bool Database::mayRead(const QString &canonicalName) { return readAccess(canonicalName).table; }
bool Database::mayWrite(const QString &canonicalName) { return readAccess(canonicalName).write; }

QStringList Database::unreadableColumns(const QString &canonicalName)
{
    const ReadAccess &a = readAccess(canonicalName);
    // Empty also when the table as a whole cannot be read, so an empty list alone does not mean
    // that every column is readable; mayRead() tells the two apart.
    return a.table ? a.hidden : QStringList();
}

QString Engine::quotedIdentifier(const QString &name) const
{
    // A quote inside the name is doubled so that it does not end the identifier: a"b becomes
    // "a""b".
    return QLatin1Char('"') + QString(name).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QString Engine::quotedLiteral(const QString &text) const
{
    // The same doubling for text: it's becomes 'it''s'.
    return QLatin1Char('\'') + QString(text).replace(QStringLiteral("'"), QStringLiteral("''")) + QLatin1Char('\'');
}

QString duplicateRefusal(const QString &named)
{
    return QStringLiteral("Запись не сохранена: запись с тем же значением %1 уже есть.").arg(named);
}

QString requiredRefusal(const QString &named)
{
    return QStringLiteral("Запись не сохранена: поле %1 должно быть заполнено.").arg(named);
}

QString ruleRefusal(const QString &named)
{
    return named.isEmpty() ? QStringLiteral("Запись не сохранена: она нарушает правило таблицы.")
                           : QStringLiteral("Запись не сохранена: она нарушает правило таблицы (%1).").arg(named);
}

QString diskFullRefusal()
{
    return QStringLiteral("На диске нет места для базы данных, ничего не сохранено. Освободите место и повторите.");
}

// A lock held by another program and a lost server are the failures the user can do something
// about; they get words of their own.
QString Database::failureMessage() const
{
    switch (errorKind()) {
    case DataErrorKind::Busy:
        return QStringLiteral("База данных занята другой программой, ничего не сохранено. Закройте ту "
                              "программу или дождитесь конца её работы и повторите.");
    case DataErrorKind::ConnectionLost:
        // When the connection broke during the commit, the server may or may not have finished it.
        // The message must then not claim that nothing was saved, as the one below does.
        if (engine_ && engine_->commitInDoubt())
            return QStringLiteral("Связь с сервером базы данных %1 прервалась в момент записи, и неизвестно, "
                                  "сохранено ли изменение. Когда сервер снова будет доступен, обновите данные "
                                  "(F5) и проверьте их, прежде чем повторять.")
                .arg(displayName_);
        return QStringLiteral("Нет связи с сервером базы данных %1, ничего не сохранено. Проверьте, что "
                              "сервер работает и сеть доступна, и повторите.")
            .arg(displayName_);
    default:
        return errorMessage();
    }
}

namespace {
std::vector<Database::RefusalDetail> &refusalDetails()
{
    static std::vector<Database::RefusalDetail> details;
    return details;
}
} // namespace

void Database::addRefusalDetail(RefusalDetail detail)
{
    auto &all = refusalDetails();
    if (std::find(all.begin(), all.end(), detail) == all.end())
        all.push_back(detail);
}

// Throws the engine's current failure as a DataError, keeping its kind so that the caller can
// wait, retry or reconnect. For a refused constraint each registered function gets the wording the
// one before it returned, so their order matters.
void Database::fail(const QString &context) const
{
    // Taken first: wording the refusal may read the database, which sets the engine's state anew.
    const DataErrorKind kind = errorKind();
    QString msg = failureMessage();
    const QString detail = errorDetail();
    if (kind == DataErrorKind::Constraint)
        for (RefusalDetail worded : refusalDetails())
            msg = worded(const_cast<Database &>(*this), msg);
    throw DataError(context.isEmpty() ? msg : context + QStringLiteral(": ") + msg, kind, detail);
}

void Database::checkFault(const QString &sql) const
{
    // fault_, when set, can make a chosen statement fail before it reaches the engine, which lets
    // the error paths be exercised. The names passed for BEGIN, COMMIT and savepoints let it pick
    // those too.
    if (fault_ && fault_(sql))
        throw DataError(QStringLiteral("Сбой при выполнении запроса (проверка): %1").arg(sql.left(60)));
}

// The cache is keyed by the exact SQL text. Two SqlStatement objects of the same text therefore
// share one engine statement, with its position and bound values: finish with the first before
// preparing that text again.
SqlStatement Database::prepare(const QString &sql)
{
    Engine &e = engineOrThrow();
    checkFault(sql);
    auto it = cache_.find(sql);
    if (it != cache_.end())
        return SqlStatement(*this, it->second.get());
    std::unique_ptr<EngineStatement> stmt = e.prepare(sql);
    if (!stmt)
        fail();
    // Taken before the move into the cache, which leaves stmt empty.
    EngineStatement *raw = stmt.get();
    cache_.emplace(sql, std::move(stmt));
    return SqlStatement(*this, raw);
}

void Database::exec(const QString &sql)
{
    Engine &e = engineOrThrow();
    checkFault(sql);
    if (!e.exec(sql))
        fail();
}

qint64 Database::lastInsertRowId() const { return engineOrThrow().lastInsertRowId(); }
int Database::changes() const { return engineOrThrow().changes(); }
qint64 Database::totalChanges() const { return engineOrThrow().totalChanges(); }

bool Database::tableExists(const QString &name) { return engineOrThrow().tableExists(canonicalTableName(name)); }

QStringList Database::tableNames() { return engineOrThrow().tableNames(); }
QStringList Database::createStatements(const TableDef &table) const { return engineOrThrow().createStatements(table); }
QStringList Database::supportStatements() const { return engineOrThrow().supportStatements(); }
QStringList Database::integrityProblems() { return engineOrThrow().integrityProblems(); }

bool Database::planSorts(const QString &select)
{
    Engine &e = engineOrThrow();
    checkFault(select);
    return e.planSorts(select);
}

void Database::analyze()
{
    Engine &e = engineOrThrow();
    checkFault(QStringLiteral("ANALYZE"));
    e.analyze();
}

void Database::setBulkLoad(bool on) { engineOrThrow().setBulkLoad(on); }

void Database::lockRow(const QString &table, qint64 rowid)
{
    Engine &e = engineOrThrow();
    // A row lock lasts as long as the transaction around it; outside an action there is none to
    // hold it, so the call is refused.
    if (depth_ == 0)
        throw DataError(QStringLiteral("Запись таблицы %1 блокируется только внутри действия").arg(table));
    if (!e.lockRow(canonicalTableName(table), rowid))
        fail();
}

QString Database::lockingSelect(const QString &select) const { return engineOrThrow().lockingSelect(select); }

void Database::lockTable(const QString &table)
{
    Engine &e = engineOrThrow();
    if (depth_ == 0)
        throw DataError(QStringLiteral("Таблица %1 блокируется только внутри действия").arg(table));
    if (!e.lockTable(canonicalTableName(table)))
        fail();
}

void Database::keysPastStoredRows(const QString &table)
{
    engineOrThrow().keysPastStoredRows(canonicalTableName(table));
}

// Checks a table once and keeps the result in checked_ until close(). For a table the schema
// knows, each described field must be stored, compared without case, and extra stored columns are
// ignored. For others the definition is built from the stored column types.
const TableDef &Database::tableDef(const QString &name)
{
    const QString canon = canonicalTableName(name);
    auto it = checked_.find(canon);
    if (it != checked_.end())
        return it.value();
    const TableDef *known = schema_ ? schema_->table(canon) : nullptr;
    const QString shown = known ? known->displayName : name;
    if (!tableExists(canon))
        throw DataError(QStringLiteral("Таблица %1 не найдена в базе данных %2").arg(shown, displayName_));

    // Columns actually stored, in order.
    const std::vector<StoredColumn> stored = engineOrThrow().columns(canon);
    TableDef def;
    if (known) {
        def = *known;
        for (const auto &f : def.fields) {
            bool found = std::any_of(stored.begin(), stored.end(), [&](const StoredColumn &c) {
                return c.name.compare(f.name, Qt::CaseInsensitive) == 0;
            });
            if (!found)
                throw DataError(QStringLiteral("В таблице %1 нет поля %2").arg(shown, f.name));
        }
    } else {
        // A table the program has no description of: take what the file says.
        def.name = canon;
        def.displayName = name;
        static const QRegularExpression sized(QStringLiteral("\\((\\d+)\\)"));
        for (const auto &[col, type] : stored) {
            FieldDef f;
            f.name = col;
            const QString t = type.toUpper();
            // VARCHAR(40) gives a String of size 40, and VARCHAR without a number one of 255. A
            // type that passes none of these tests, such as TEXT, becomes Memo.
            if (t.contains(QLatin1String("CHAR"))) {
                f.type = FieldType::String;
                auto m = sized.match(t);
                f.size = m.hasMatch() ? m.captured(1).toInt() : 255;
            } else if (t == QLatin1String("INTEGER") || t == QLatin1String("INT") || t == QLatin1String("BIGINT"))
                f.type = FieldType::Integer;
            else if (t.startsWith(QLatin1String("MONEY")))
                f.type = FieldType::Money;
            else if (t.startsWith(QLatin1String("DATE")))
                f.type = FieldType::Date;
            else if (t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("REAL")) ||
                     t.contains(QLatin1String("DOUBLE")))
                f.type = FieldType::Float;
            else
                f.type = FieldType::Memo;
            def.fields.push_back(f);
        }
    }
    return checked_.insert(canon, def).value();
}

// ---------------------------------------------------------------- actions

Database::Action::Action(Database &db, Undo undo) : db_(db), level_(db.depth_)
{
    // If this throws, the object was never built and its destructor does not run, so an action
    // that did not begin is not rolled back.
    db_.beginAction(undo);
}

Database::Action::~Action()
{
    if (!done_)
        db_.rollbackAction();
}

void Database::Action::commit()
{
    db_.commitAction();
    // Reached only when the commit went through; after a throw the destructor still undoes the
    // action.
    done_ = true;
}

Database::Snapshot::Snapshot(Database &db) : db_(db)
{
    Engine &e = db_.engineOrThrow();
    if (db_.depth_ > 0)
        throw DataError(QStringLiteral("Снимок базы данных не берётся внутри действия"));
    if (!e.beginSnapshot())
        db_.fail();
    // Counts as a level but adds nothing to levels_. An action begun inside sees depth 1 and
    // becomes a savepoint or a part, not a second transaction.
    ++db_.depth_;
}

Database::Snapshot::~Snapshot()
{
    // keep() may have ended the snapshot already; the flag stops it from being ended twice and
    // depth_ from being lowered twice.
    if (std::exchange(ended_, true))
        return;
    --db_.depth_;
    if (db_.engine_)
        db_.engine_->rollback();
}

void Database::Snapshot::keep()
{
    if (std::exchange(ended_, true))
        return;
    --db_.depth_;
    if (!db_.engineOrThrow().commit())
        db_.fail();
}

namespace {
// The savepoint that stands for the action nested at this depth.
QString savepointName(int depth) { return QStringLiteral("a%1").arg(depth); }
} // namespace

// Begins one level in one of three ways. The outermost starts a transaction; a nested one gets a
// savepoint named after the depth, a1 inside the outermost and a2 inside that; a nested one with
// Undo::WithOuter gets only an entry in levels_. The entry and depth_ change after the engine has
// agreed, so a failure leaves both as they were.
void Database::beginAction(Undo undo)
{
    Engine &e = engineOrThrow();
    if (depth_ > 0 && undo == Undo::WithOuter) {
        levels_.push_back({false, false});
        ++depth_;
        return;
    }
    if (depth_ == 0) {
        for (auto *ds : datasets_)
            ds->saveSnapshot();
        // Compared at commit and rollback to tell whether this action wrote anything.
        changesAtBegin_ = e.totalChanges();
        ++actions_;
        checkFault(QStringLiteral("BEGIN"));
        if (!e.begin())
            fail();
    } else {
        const QString sp = savepointName(depth_);
        checkFault(QStringLiteral("SAVEPOINT ") + sp);
        if (!e.savepoint(sp))
            fail();
    }
    levels_.push_back({true, false});
    ++depth_;
}

// Commit steps run only for the outermost action, and only if it changed rows and is not broken. A
// step that throws does so before depth_ is touched, so the guard can roll back as usual.
void Database::commitAction()
{
    // Still inside the action: what a step writes commits or is undone with it.
    if (depth_ == 1 && levels_.back().savepoint && !levels_.back().broken && engine_ &&
        engine_->totalChanges() != changesAtBegin_)
        for (ConnectionStep step : commitSteps())
            step(*this);
    // Lowered first so that savepointName() gives the name used at the start: begun at depth 1 as
    // a1, the action runs at depth 2 and releases a1 at depth 1 again. The catch below raises it
    // again because rollbackAction() lowers it itself.
    --depth_;
    try {
        Engine &e = engineOrThrow();
        // A nested part without its own savepoint failed, and its writes are still in the
        // transaction. Committing would keep half a change, so this level has to be undone as
        // well.
        if (levels_.back().broken)
            throw DataError(QStringLiteral("Изменение не сохранено: одна из его частей не выполнилась, и действие "
                                           "отменено целиком. Ничего не записано; повторите действие."));
        if (!levels_.back().savepoint) {
            levels_.pop_back();
            return; // its statements are the enclosing action's now
        }
        if (depth_ == 0) {
            checkFault(QStringLiteral("COMMIT"));
            if (!e.commit())
                fail();
        } else {
            const QString sp = savepointName(depth_);
            checkFault(QStringLiteral("RELEASE ") + sp);
            if (!e.release(sp))
                fail();
        }
        // Removed only after success, since rollbackAction() still needs the entry when the commit
        // fails.
        levels_.pop_back();
    } catch (...) {
        ++depth_;
        throw; // the guard's destructor rolls back
    }
}

void Database::rollbackAction() noexcept
{
    --depth_;
    const Level level = levels_.back();
    levels_.pop_back();
    if (!engine_)
        return;
    if (depth_ > 0) {
        if (level.savepoint)
            engine_->rollbackTo(savepointName(depth_));
        else if (!levels_.empty())
            levels_.back().broken = true; // its part stays written until the enclosing one is undone
        return;
    }
    // Decides which datasets must be restored: when rows were written, all of them may show values
    // that are now undone.
    const bool written = engine_->totalChanges() != changesAtBegin_;
    engine_->rollback();
    // Put every dataset back, masters before their details. When nothing was written only
    // those that moved or changed state need it; the others still show what is stored.
    restoring_ = true;
    std::vector<Dataset *> order;
    for (auto *ds : datasets_)
        if (written || ds->differsFromSnapshot())
            order.push_back(ds);
    // A smaller linkDepth() goes first, and datasets of equal depth keep the order in which they
    // registered.
    std::stable_sort(order.begin(), order.end(),
                     [](Dataset *a, Dataset *b) { return a->linkDepth() < b->linkDepth(); });
    for (auto *ds : order) {
        // One dataset that cannot be restored is closed and the others are still put back. An
        // exception leaving this noexcept function would end the program.
        try {
            ds->restoreSnapshot();
        } catch (...) {
            ds->closeQuietly();
        }
    }
    // Grids hear of it; details and queries, already put back, ignore it.
    for (auto *ds : order)
        ds->announceReset();
    // Cleared only after the announcements, so that code reacting to them still finds the restore
    // under way.
    restoring_ = false;
}

void Database::registerDataset(Dataset *ds) { datasets_.push_back(ds); }

void Database::unregisterDataset(Dataset *ds)
{
    datasets_.erase(std::remove(datasets_.begin(), datasets_.end(), ds), datasets_.end());
}

// ---------------------------------------------------------------- storage forms

QVariant toStorage(FieldType type, const QVariant &v)
{
    // An empty value stays empty and does not become 0 or an empty text.
    if (!v.isValid() || v.isNull())
        return {};
    switch (type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        return QVariant(v.toLongLong());
    case FieldType::Float:
    case FieldType::Money:
        return QVariant(v.toDouble());
    case FieldType::Date:
        // Stored as yyyy-MM-dd text, which sorts in date order.
        return QVariant(v.toDate().toString(Qt::ISODate));
    default:
        return QVariant(v.toString());
    }
}

QVariant fromStorage(FieldType type, const QVariant &s)
{
    if (!s.isValid() || s.isNull())
        return {};
    switch (type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        return QVariant(s.toLongLong());
    case FieldType::Float:
    case FieldType::Money:
        return QVariant(s.toDouble());
    case FieldType::Date: {
        // The first ten characters are the date, so "yyyy-MM-dd HH:mm:ss" is read too, without its
        // time. Text that is no date comes back as an empty value.
        QDate d = QDate::fromString(s.toString().left(10), Qt::ISODate);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    default:
        return QVariant(s.toString());
    }
}

} // namespace varnok
