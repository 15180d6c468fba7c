#include "Database.h"
#include "Dataset.h"
#include "TextSearch.h"

#include <QCollator>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <sqlite3.h>

namespace varnok {

QString canonicalTableName(const QString &name)
{
    QString n = name.trimmed();
    if (n.size() >= 2 && (n.front() == QLatin1Char('"') || n.front() == QLatin1Char('[')))
        n = n.mid(1, n.size() - 2);
    if (n.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        n.chop(3);
    return n.toUpper();
}

struct CollationState {
    QCollator collator{QLocale(QLocale::Russian, QLocale::Russia)};
    CollationState() { collator.setCaseSensitivity(Qt::CaseInsensitive); }
};

int russianCollate(QStringView a, QStringView b)
{
    static CollationState state;
    return state.collator.compare(a, b);
}

static int russianCompare(void *arg, int len1, const void *s1, int len2, const void *s2)
{
    if (len1 == len2 && std::memcmp(s1, s2, size_t(len1)) == 0)
        return 0;
    auto *state = static_cast<CollationState *>(arg);
    QStringView a(static_cast<const char16_t *>(s1), len1 / 2);
    QStringView b(static_cast<const char16_t *>(s2), len2 / 2);
    return state->collator.compare(a, b); // rows equal but for case follow in creation order
}

// ---------------------------------------------------------------- SqlStatement

SqlStatement::SqlStatement(Database &db, sqlite3_stmt *stmt) : db_(&db), stmt_(stmt) {}

SqlStatement::SqlStatement(SqlStatement &&other) noexcept : db_(other.db_), stmt_(other.stmt_)
{
    other.stmt_ = nullptr;
}

SqlStatement::~SqlStatement()
{
    if (stmt_) {
        sqlite3_reset(stmt_);
        sqlite3_clear_bindings(stmt_);
    }
}

void SqlStatement::bind(int index, const QVariant &v)
{
    int rc;
    if (!v.isValid() || v.isNull()) {
        rc = sqlite3_bind_null(stmt_, index);
    } else {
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
            rc = sqlite3_bind_text(stmt_, index, iso.constData(), int(iso.size()), SQLITE_TRANSIENT);
            break;
        }
        default: {
            QByteArray text = v.toString().toUtf8();
            rc = sqlite3_bind_text(stmt_, index, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        }
    }
    if (rc != SQLITE_OK)
        db_->fail();
}

bool SqlStatement::bind(const QString &name, const QVariant &value)
{
    QByteArray key = ":" + name.toUtf8();
    int idx = sqlite3_bind_parameter_index(stmt_, key.constData());
    if (idx == 0)
        return false;
    bind(idx, value);
    return true;
}

int SqlStatement::parameterCount() const { return sqlite3_bind_parameter_count(stmt_); }

QString SqlStatement::parameterName(int index) const
{
    const char *n = sqlite3_bind_parameter_name(stmt_, index);
    if (!n)
        return {};
    QString s = QString::fromUtf8(n);
    return s.startsWith(QLatin1Char(':')) ? s.mid(1) : s;
}

bool SqlStatement::step()
{
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    db_->fail();
}

void SqlStatement::run()
{
    while (step()) {
    }
}

void SqlStatement::reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int SqlStatement::columnCount() const { return sqlite3_column_count(stmt_); }
QString SqlStatement::columnName(int col) const
{
    return QString::fromUtf8(sqlite3_column_name(stmt_, col));
}
QString SqlStatement::columnTable(int col) const
{
    const char *t = sqlite3_column_table_name(stmt_, col);
    return t ? QString::fromUtf8(t) : QString();
}
QString SqlStatement::columnOrigin(int col) const
{
    const char *t = sqlite3_column_origin_name(stmt_, col);
    return t ? QString::fromUtf8(t) : QString();
}

QVariant SqlStatement::value(int col) const
{
    switch (sqlite3_column_type(stmt_, col)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(stmt_, col)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(stmt_, col));
    case SQLITE_NULL:
        return QVariant();
    default: {
        auto *p = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, col));
        return QVariant(QString::fromUtf8(p, sqlite3_column_bytes(stmt_, col)));
    }
    }
}

qint64 SqlStatement::int64(int col) const { return sqlite3_column_int64(stmt_, col); }

// ---------------------------------------------------------------- Database

QString Database::aliasFolder()
{
    QByteArray env = qgetenv(aliasName);
    if (!env.isEmpty())
        return QDir::cleanPath(QString::fromLocal8Bit(env));
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/varnok/db");
}

Database::Database() : collation_(std::make_unique<CollationState>()) {}

Database::~Database()
{
    for (auto *ds : datasets_)
        ds->databaseGone();
    close();
}

void Database::open()
{
    const QString folder = aliasFolder();
    if (!QFileInfo(folder).isDir())
        throw DataError(QStringLiteral("Папка базы данных %1 не найдена: %2").arg(aliasName, folder));
    openFile(folder + QLatin1Char('/') + fileName);
}

void Database::openFile(const QString &path, bool create)
{
    close();
    if (!create && !QFileInfo(path).isFile())
        throw DataError(QStringLiteral("Файл базы данных не найден: %1").arg(path));
    int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
    sqlite3 *h = nullptr;
    int rc = sqlite3_open_v2(path.toUtf8().constData(), &h, flags, nullptr);
    if (rc != SQLITE_OK) {
        QString msg = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QStringLiteral("out of memory");
        sqlite3_close(h);
        throw DataError(QStringLiteral("Не удалось открыть базу данных %1: %2").arg(path, msg));
    }
    db_ = h;
    path_ = path;
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_timeout(db_, 5000);
    registerCollation();
    registerSearchFunctions(db_);
    try {
        // Reading the schema is the first real access: a file that is not a database fails here.
        prepare(QStringLiteral("SELECT count(*) FROM sqlite_master")).run();
        exec(QStringLiteral("PRAGMA foreign_keys=OFF"));
        if (sqlite3_db_readonly(db_, "main") == 1)
            throw DataError(QStringLiteral("Файл базы данных %1 доступен только для чтения: программа не может "
                                           "сохранять в нём изменения. Разрешите запись в файл.")
                                .arg(path));
        useRollbackJournal();
    } catch (const DataError &e) {
        const int code = sqlite3_errcode(db_) & 0xff;
        close();
        if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
            throw DataError(QStringLiteral("База данных %1 занята другой программой, которая сейчас записывает "
                                           "в неё; ничего не изменено. Закройте ту программу и повторите.")
                                .arg(path));
        if (code == SQLITE_READONLY || code == SQLITE_CANTOPEN || code == SQLITE_PERM)
            throw DataError(QStringLiteral("База данных %1 недоступна для записи: %2").arg(path, e.message()));
        if (code == SQLITE_OK || code == SQLITE_DONE || code == SQLITE_ROW)
            throw; // refused by our own checks above, with their own message
        throw DataError(QStringLiteral("Файл %1 не является базой данных: %2").arg(path, e.message()));
    }
    keepStatistics();
}

// The planner needs to know how many rows a period holds to start from its documents rather
// than from the goods: a big file without statistics gets them now (sampled, so it stays quick),
// and every close refreshes those of tables that have grown since.
void Database::keepStatistics()
{
    constexpr qint64 smallFilePages = 1024; // small books are planned well without statistics
    try {
        exec(QStringLiteral("PRAGMA analysis_limit = 2000"));
        auto pages = prepare(QStringLiteral("PRAGMA page_count"));
        if (!pages.step() || pages.int64(0) < smallFilePages)
            return;
        pages.reset();
        auto stats = prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1'"));
        if (stats.step() && stats.int64(0) > 0)
            return;
        stats.reset();
        exec(QStringLiteral("ANALYZE"));
    } catch (const DataError &) {
        // A file opened by another program's write or a read-only copy: plans without statistics.
    }
}

void Database::useRollbackJournal()
{
    // A rollback journal exists only while an action runs, so between actions the one file
    // holds everything stored: a plain copy of it is a complete backup, and a journal removed
    // behind the program's back loses nothing. Each commit is synced to disk before it returns.
    QString mode;
    {
        auto st = prepare(QStringLiteral("PRAGMA journal_mode=DELETE"));
        if (st.step())
            mode = st.value(0).toString();
    }
    if (mode.compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
        throw DataError(QStringLiteral("База данных %1 открыта другой программой: её журнал (%2) не "
                                       "переключается. Закройте ту программу и повторите.")
                            .arg(path_, mode));
    exec(QStringLiteral("PRAGMA synchronous=FULL"));
}

void Database::close()
{
    if (db_ && depth_ == 0) {
        try {
            exec(QStringLiteral("PRAGMA optimize"));
        } catch (const DataError &) {
            // Statistics wait for the next close.
        }
    }
    for (auto *s : std::as_const(cache_))
        sqlite3_finalize(s);
    cache_.clear();
    checked_.clear();
    if (db_) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
}

void Database::registerCollation()
{
    sqlite3_create_collation_v2(db_, "RU", SQLITE_UTF16_ALIGNED, collation_.get(), russianCompare,
                                nullptr);
}

QString Database::errorMessage() const
{
    return db_ ? QString::fromUtf8(sqlite3_errmsg(db_)) : QStringLiteral("база данных не открыта");
}

void Database::setLockWait(int milliseconds)
{
    if (db_)
        sqlite3_busy_timeout(db_, milliseconds);
}

// A lock held by another program is the one failure the user can do something about.
QString Database::failureMessage() const
{
    const int code = db_ ? sqlite3_errcode(db_) & 0xff : SQLITE_OK;
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return QStringLiteral("База данных занята другой программой, ничего не сохранено. Закройте ту "
                              "программу или дождитесь конца её работы и повторите.");
    return errorMessage();
}

void Database::fail(const QString &context) const
{
    QString msg = failureMessage();
    throw DataError(context.isEmpty() ? msg : context + QStringLiteral(": ") + msg);
}

void Database::checkFault(const QString &sql) const
{
    if (fault_ && fault_(sql))
        throw DataError(QStringLiteral("Сбой при выполнении запроса (проверка): %1").arg(sql.left(60)));
}

SqlStatement Database::prepare(const QString &sql)
{
    if (!db_)
        throw DataError(QStringLiteral("База данных не открыта"));
    checkFault(sql);
    auto it = cache_.find(sql);
    if (it != cache_.end())
        return SqlStatement(*this, it.value());
    sqlite3_stmt *stmt = nullptr;
    QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(db_, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &stmt,
                           nullptr) != SQLITE_OK)
        fail();
    if (!stmt)
        throw DataError(QStringLiteral("Пустой текст запроса"));
    cache_.insert(sql, stmt);
    return SqlStatement(*this, stmt);
}

void Database::exec(const QString &sql)
{
    checkFault(sql);
    char *err = nullptr;
    if (sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err) != SQLITE_OK) {
        const int code = sqlite3_errcode(db_) & 0xff;
        QString msg = code == SQLITE_BUSY || code == SQLITE_LOCKED ? failureMessage()
                      : err                                        ? QString::fromUtf8(err)
                                                                   : errorMessage();
        sqlite3_free(err);
        throw DataError(msg);
    }
}

qint64 Database::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }
int Database::changes() const { return sqlite3_changes(db_); }

bool Database::tableExists(const QString &name)
{
    auto st = prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?1 "
                                     "COLLATE NOCASE"));
    st.bind(1, canonicalTableName(name));
    return st.step();
}

const TableDef &Database::tableDef(const QString &name)
{
    const QString canon = canonicalTableName(name);
    auto it = checked_.find(canon);
    if (it != checked_.end())
        return it.value();
    const TableDef *known = schema_ ? schema_->table(canon) : nullptr;
    const QString shown = known ? known->displayName : name;
    if (!tableExists(canon))
        throw DataError(QStringLiteral("Таблица %1 не найдена в базе данных %2").arg(shown, path_));

    // Columns actually stored, in order.
    std::vector<std::pair<QString, QString>> stored;
    {
        auto st = prepare(QStringLiteral("SELECT name, type FROM pragma_table_info(?1)"));
        st.bind(1, canon);
        while (st.step())
            stored.emplace_back(st.value(0).toString(), st.value(1).toString());
    }
    TableDef def;
    if (known) {
        def = *known;
        for (const auto &f : def.fields) {
            bool found = std::any_of(stored.begin(), stored.end(), [&](const auto &c) {
                return c.first.compare(f.name, Qt::CaseInsensitive) == 0;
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
            if (t.contains(QLatin1String("CHAR"))) {
                f.type = FieldType::String;
                auto m = sized.match(t);
                f.size = m.hasMatch() ? m.captured(1).toInt() : 255;
            } else if (t == QLatin1String("INTEGER") || t == QLatin1String("INT"))
                f.type = FieldType::Integer;
            else if (t.startsWith(QLatin1String("MONEY")))
                f.type = FieldType::Money;
            else if (t.startsWith(QLatin1String("DATE")))
                f.type = FieldType::Date;
            else if (t.contains(QLatin1String("FLOA")) || t.contains(QLatin1String("REAL")))
                f.type = FieldType::Float;
            else
                f.type = FieldType::Memo;
            def.fields.push_back(f);
        }
    }
    return checked_.insert(canon, def).value();
}

// ---------------------------------------------------------------- actions

Database::Action::Action(Database &db) : db_(db), level_(db.depth_)
{
    db_.beginAction();
}

Database::Action::~Action()
{
    if (!done_)
        db_.rollbackAction();
}

void Database::Action::commit()
{
    db_.commitAction();
    done_ = true;
}

void Database::beginAction()
{
    if (!db_)
        throw DataError(QStringLiteral("База данных не открыта"));
    if (depth_ == 0) {
        for (auto *ds : datasets_)
            ds->saveSnapshot();
        changesAtBegin_ = sqlite3_total_changes(db_);
        exec(QStringLiteral("BEGIN IMMEDIATE"));
    } else {
        exec(QStringLiteral("SAVEPOINT a%1").arg(depth_));
    }
    ++depth_;
}

void Database::commitAction()
{
    --depth_;
    try {
        if (depth_ == 0)
            exec(QStringLiteral("COMMIT"));
        else
            exec(QStringLiteral("RELEASE a%1").arg(depth_));
    } catch (...) {
        ++depth_;
        throw; // the guard's destructor rolls back
    }
}

void Database::rollbackAction() noexcept
{
    --depth_;
    auto quiet = [this](const char *sql) { sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); };
    if (depth_ > 0) {
        QByteArray sp = QByteArray("a") + QByteArray::number(depth_);
        quiet(("ROLLBACK TO " + sp).constData());
        quiet(("RELEASE " + sp).constData());
        return;
    }
    const bool written = sqlite3_total_changes(db_) != changesAtBegin_;
    quiet("ROLLBACK");
    // Put every dataset back, masters before their details. When nothing was written only
    // those that moved or changed state need it; the others still show what is stored.
    restoring_ = true;
    std::vector<Dataset *> order;
    for (auto *ds : datasets_)
        if (written || ds->differsFromSnapshot())
            order.push_back(ds);
    std::stable_sort(order.begin(), order.end(),
                     [](Dataset *a, Dataset *b) { return a->linkDepth() < b->linkDepth(); });
    for (auto *ds : order) {
        try {
            ds->restoreSnapshot();
        } catch (...) {
            ds->closeQuietly();
        }
    }
    // Grids hear of it; details and queries, already put back, ignore it.
    for (auto *ds : order)
        ds->announceReset();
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
        QDate d = QDate::fromString(s.toString().left(10), Qt::ISODate);
        return d.isValid() ? QVariant(d) : QVariant();
    }
    default:
        return QVariant(s.toString());
    }
}

} // namespace varnok
