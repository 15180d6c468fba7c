// The server engine: PostgreSQL through libpq.
#include "Database.h"
#include "Engine.h"
#include "PgSql.h"

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QThread>
#include <libpq-fe.h>
#include <cerrno>
#include <deque>
#include <poll.h>

namespace varnok {

namespace {

// Type OIDs of the built-in types the program's values travel as.
constexpr Oid boolOid = 16, textOid = 25, int8Oid = 20, int2Oid = 21, int4Oid = 23, oidOid = 26, float4Oid = 700,
              float8Oid = 701, numericOid = 1700;

DataErrorKind kindOfState(const char *state)
{
    if (!state)
        return DataErrorKind::Other;
    const QByteArray s(state);
    if (s.startsWith("23"))
        return DataErrorKind::Constraint;
    if (s == "40001" || s == "40P01")
        return DataErrorKind::Serialization;
    if (s == "55P03" || s == "57014")
        return DataErrorKind::Busy; // a lock not had within the wait
    if (s.startsWith("08") || s == "57P01" || s == "57P02" || s == "57P03")
        return DataErrorKind::ConnectionLost;
    return DataErrorKind::Other;
}

QString quotedLower(const QString &name) { return QLatin1Char('"') + name.toLower() + QLatin1Char('"'); }

// ---------------------------------------------------------------- the alias as shown

// Options whose values are secrets: libpq marks its password-like ones to be hidden in dialogs
// ('*': password, sslpassword); a password file's path says where the passwords lie.
bool secretOption(const PQconninfoOption &o)
{
    return (o.dispchar && o.dispchar[0] == '*') || std::strcmp(o.keyword, "password") == 0 ||
           std::strcmp(o.keyword, "passfile") == 0 || std::strcmp(o.keyword, "sslpassword") == 0;
}

// Each character of `special` (and '%') as %XX; the rest, Cyrillic names too, as it is.
QString percentEncoded(const QString &value, QStringView special)
{
    QString out;
    for (const QChar c : value) {
        if (c == u'%' || special.contains(c))
            out += QStringLiteral("%%1").arg(int(c.unicode()), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

// A value of a keyword string, quoted where the string's syntax needs it.
QString keywordValue(const QString &value)
{
    if (!value.isEmpty() && !value.contains(u' ') && !value.contains(u'\'') && !value.contains(u'\\') &&
        !value.contains(u'\t') && !value.contains(u'\n'))
        return value;
    QString q = value;
    q.replace(QLatin1String("\\"), QLatin1String("\\\\")).replace(QLatin1String("'"), QLatin1String("\\'"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

struct ParsedAlias {
    bool parsed = false;
    QString shown;
    QStringList secrets; // the secret values, to be kept out of the server's words as well
};

// The alias read as libpq reads it, whatever its spelling (percent-encoded keys and values,
// repeated keys, quoting), and written again without its secret options: a URI as a URI, a
// keyword string as one, the server and the user first.
// The alias as libpq is given it: its scheme, which the program takes in any case, in lower case
// as libpq wants it.
QString libpqAlias(const QString &alias)
{
    QString a = alias.trimmed();
    const qsizetype scheme = a.indexOf(QLatin1String("://"));
    if (a.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
        a.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        a.replace(0, scheme, a.left(scheme).toLower());
    return a;
}

ParsedAlias parseAlias(const QString &alias)
{
    ParsedAlias out;
    const QString a = libpqAlias(alias);
    char *why = nullptr;
    PQconninfoOption *options = PQconninfoParse(a.toUtf8().constData(), &why);
    // libpq's complaint quotes the alias, secrets and all: it is not passed on.
    PQfreemem(why);
    if (!options)
        return out;
    out.parsed = true;
    QList<std::pair<QString, QString>> given;
    for (PQconninfoOption *o = options; o->keyword; ++o) {
        if (!o->val)
            continue;
        const QString value = QString::fromUtf8(o->val);
        if (secretOption(*o)) {
            if (!value.isEmpty())
                out.secrets << value;
            continue;
        }
        given.append({QString::fromUtf8(o->keyword), value});
    }
    PQconninfoFree(options);

    // Where, who, what, then the rest in libpq's order.
    const QStringList first{QStringLiteral("service"), QStringLiteral("host"), QStringLiteral("hostaddr"),
                            QStringLiteral("port"), QStringLiteral("user"), QStringLiteral("dbname")};
    std::stable_sort(given.begin(), given.end(), [&](const auto &x, const auto &y) {
        const auto rank = [&](const QString &k) {
            const qsizetype i = first.indexOf(k);
            return i < 0 ? first.size() : i;
        };
        return rank(x.first) < rank(y.first);
    });
    const auto take = [&](const char *key) {
        for (qsizetype i = 0; i < given.size(); ++i)
            if (given[i].first == QLatin1String(key))
                return given.takeAt(i).second;
        return QString();
    };

    const bool isUri = a.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive) ||
                       a.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
    if (!isUri) {
        QStringList pairs;
        for (const auto &[key, value] : given)
            pairs << key + QLatin1Char('=') + keywordValue(value);
        out.shown = pairs.join(QLatin1Char(' '));
        return out;
    }
    // scheme://[user@][host][:port][/dbname][?key=value&...]; a socket folder or a list of
    // servers goes among the parameters.
    QString uri = a.left(a.indexOf(QLatin1String("://")) + 3);
    const QString user = take("user");
    if (!user.isEmpty())
        uri += percentEncoded(user, u":@/?#[]") + QLatin1Char('@');
    QString host;
    for (const auto &[key, value] : std::as_const(given))
        if (key == QLatin1String("host"))
            host = value;
    if (!host.isEmpty() && !host.contains(u',') && !host.startsWith(u'/') && !host.startsWith(u'@')) {
        take("host");
        uri += host.contains(u':') ? QLatin1Char('[') + host + QLatin1Char(']') : percentEncoded(host, u"@/?#[]");
        QString port;
        for (const auto &[key, value] : std::as_const(given))
            if (key == QLatin1String("port"))
                port = value;
        if (!port.isEmpty() && !port.contains(u','))
            uri += QLatin1Char(':') + take("port");
    }
    const QString dbname = take("dbname");
    if (!dbname.isEmpty())
        uri += QLatin1Char('/') + percentEncoded(dbname, u"/?#");
    QStringList query;
    for (const auto &[key, value] : std::as_const(given))
        query << key + QLatin1Char('=') + percentEncoded(value, u"&=#+ ");
    if (!query.isEmpty())
        uri += QLatin1Char('?') + query.join(QLatin1Char('&'));
    out.shown = uri;
    return out;
}

// The server's words with every secret of the alias, and the alias itself, taken out.
QString withoutSecrets(QString text, const QString &alias, const ParsedAlias &parsed)
{
    const QString a = alias.trimmed();
    if (!a.isEmpty())
        text.replace(a, parsed.shown);
    for (const QString &secret : parsed.secrets)
        text.replace(secret, QStringLiteral("***"));
    return text;
}

// Waits until the next result of what was sent can be read; an answer the server has not given
// within a moment is told as a wait beginning (once), most often for another workstation's lock,
// so that the window shows the wait.
void awaitTellingWaits(PGconn *conn, bool &told)
{
    constexpr int moment = 20; // ms
    while (PQisBusy(conn)) {
        pollfd fd{PQsocket(conn), POLLIN, 0};
        const int ready = poll(&fd, 1, told ? -1 : moment);
        if (ready == 0) {
            Database::lockWaitBegins();
            told = true;
            continue;
        }
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || !PQconsumeInput(conn))
            break; // PQgetResult reports the broken connection
    }
}

// The answer to what was just sent (PQexec's result, as PQexec gives it: the last one), telling
// a long wait; `each` sees every result on the way.
template <typename Each> PGresult *answerTellingWaits(PGconn *conn, bool sent, Each each)
{
    if (!sent)
        return nullptr; // told from the connection's message
    bool told = false;
    PGresult *last = nullptr;
    for (;;) {
        awaitTellingWaits(conn, told);
        PGresult *r = PQgetResult(conn);
        if (!r)
            break;
        each(r);
        PQclear(last);
        last = r;
    }
    return last;
}
PGresult *answerTellingWaits(PGconn *conn, bool sent)
{
    return answerTellingWaits(conn, sent, [](const PGresult *) {});
}

class PgEngine;

class PgStatement final : public EngineStatement {
public:
    PgStatement(PgEngine &engine, pg::Statement sql) : e_(engine), sql_(std::move(sql))
    {
        const size_t n = size_t(sql_.parameterCount);
        values_.resize(n);
        null_.assign(n, true);
        types_.assign(n, 0);
    }
    ~PgStatement() override;

    bool bind(int index, const QVariant &v) override
    {
        if (index < 1 || index > sql_.parameterCount)
            return fail("номер параметра вне списка параметров");
        const size_t i = size_t(index - 1);
        if (!v.isValid() || v.isNull()) {
            null_[i] = true;
            types_[i] = 0;
            return true;
        }
        null_[i] = false;
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::Bool:
            values_[i] = QByteArray::number(v.toLongLong());
            types_[i] = int8Oid;
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            values_[i] = QByteArray::number(v.toDouble(), 'g', 17);
            types_[i] = float8Oid;
            break;
        case QMetaType::QDate:
            values_[i] = v.toDate().toString(Qt::ISODate).toUtf8();
            types_[i] = 0;
            break;
        default:
            // Text goes untyped: the server reads it as the column or expression it meets wants.
            values_[i] = v.toString().toUtf8();
            types_[i] = 0;
        }
        return true;
    }
    int parameterIndex(const QString &name) const override
    {
        const qsizetype i = sql_.parameterNames.indexOf(name);
        return i < 0 ? 0 : int(i) + 1;
    }
    int parameterCount() const override { return sql_.parameterCount; }
    QString parameterName(int index) const override { return sql_.parameterNames.value(index - 1); }
    Step step() override;
    void reset() override
    {
        clearResult();
        null_.assign(null_.size(), true);
        types_.assign(types_.size(), 0);
    }
    int columnCount() const override
    {
        describe();
        return int(visible_.size());
    }
    QString columnName(int col) const override
    {
        describe();
        return col < int(visible_.size()) ? pg::resultColumnName(sql_, PQfname(shape(), visible_[size_t(col)])) : QString();
    }
    QString columnTable(int col) const override;
    QString columnOrigin(int col) const override;
    QVariant value(int col) const override
    {
        if (col < 0 || col >= int(visible_.size()))
            return {}; // as SQLite answers a column past the result's
        const int c = visible_[size_t(col)];
        if (!res_ || row_ < 0 || PQgetisnull(res_, row_, c))
            return {};
        const char *text = PQgetvalue(res_, row_, c);
        switch (PQftype(res_, c)) {
        case int8Oid:
        case int4Oid:
        case int2Oid:
        case oidOid:
            return QVariant(qint64(std::strtoll(text, nullptr, 10)));
        case float8Oid:
        case float4Oid:
            return QVariant(QByteArray(text).toDouble());
        case numericOid:
            // sum() and friends of integers: integral stays an integer, as SQLite gives it.
            if (!std::strchr(text, '.') && !std::strchr(text, 'e') && !std::strchr(text, 'N'))
                return QVariant(qint64(std::strtoll(text, nullptr, 10)));
            return QVariant(QByteArray(text).toDouble());
        case boolOid:
            return QVariant(qint64(text[0] == 't' ? 1 : 0));
        default:
            return QVariant(QString::fromUtf8(text, PQgetlength(res_, row_, c)));
        }
    }
    qint64 int64(int col) const override
    {
        const QVariant v = value(col);
        return v.typeId() == QMetaType::QString ? v.toString().toLongLong() : v.toLongLong();
    }

private:
    struct Prepared {
        std::vector<Oid> types;
        QByteArray name;
        PGresult *description = nullptr;
    };
    bool fail(const char *why);
    void clearResult()
    {
        if (res_)
            PQclear(res_);
        res_ = nullptr;
        row_ = -1;
        ran_ = false;
    }
    // The server statement for the types bound now; prepared on first use.
    const Prepared *preparedForBindings();
    const PGresult *shape() const { return res_ ? res_ : current_ ? current_->description : nullptr; }
    // The result's columns before the first step: the statement is prepared for what is bound.
    void describe() const
    {
        if (!res_ && !current_) {
            const_cast<PgStatement *>(this)->preparedForBindings();
        }
    }
    void defineVisible(const PGresult *r);

    PgEngine &e_;
    pg::Statement sql_;
    std::vector<QByteArray> values_;
    std::vector<bool> null_;
    std::vector<Oid> types_;
    std::deque<Prepared> prepared_; // grows without moving what current_ points at
    const Prepared *current_ = nullptr;
    int generation_ = -1;
    PGresult *res_ = nullptr;
    int row_ = -1;
    bool ran_ = false;
    std::vector<int> visible_;
};

class PgEngine final : public Engine {
public:
    PgEngine(PGconn *conn, ParsedAlias alias) : conn_(conn), shown_(alias.shown), secrets_(std::move(alias.secrets)) {}
    ~PgEngine() override { PQfinish(conn_); }

    void setUp();

    bool isServer() const override { return true; }
    QString displayName() const override { return shown_; }

    std::unique_ptr<EngineStatement> prepare(const QString &sql) override
    {
        if (!usable())
            return nullptr;
        return std::make_unique<PgStatement>(*this, pg::rewrite(sql));
    }
    bool exec(const QString &sql) override
    {
        if (!usable())
            return false;
        const pg::Statement st = pg::rewrite(sql);
        beforeWrite(st.text);
        PGresult *r = execText(st.text);
        const bool ok = check(r);
        if (ok) {
            noteChanges(r);
            if (st.returnsRowid && PQntuples(r) > 0)
                noteInsert(std::strtoll(PQgetvalue(r, PQntuples(r) - 1, 0), nullptr, 10));
        }
        PQclear(r);
        if (ok && !st.insertColumns.isEmpty())
            followExplicitKey(st);
        return ok;
    }
    qint64 lastInsertRowId() const override { return lastInsert_; }
    int changes() const override { return changes_; }
    qint64 totalChanges() const override { return total_; }
    QString errorMessage() const override { return error_; }
    QString errorDetail() const override { return detail_; }
    DataErrorKind errorKind() const override { return kind_; }

    // BEGIN, SAVEPOINT and RELEASE wait and go to the server with the next statement, in the
    // same round trip; an action or a nested one that ran no statement costs none.
    bool begin() override
    {
        if (!usable())
            return false;
        deferred_ = {QByteArrayLiteral("BEGIN ISOLATION LEVEL READ COMMITTED")};
        xact_.clear();
        numberAsked_ = false;
        begun_ = false;
        return inTransaction_ = true;
    }
    bool commit() override
    {
        deferred_.clear(); // COMMIT releases every savepoint
        if (!std::exchange(begun_, false)) {
            inTransaction_ = false;
            return true; // nothing reached the server
        }
        // Not usable here means the connection went during the action: it is not made again
        // for the COMMIT, which would then end no transaction and report success. A connection
        // the server has ended already is found first: the COMMIT cannot have reached it.
        noteEndedByServer();
        const bool connected = usable();
        inTransaction_ = false;
        if (!connected)
            return false;
        inDoubt_ = false;
        // A commit may wait too (a standby that must confirm it).
        PGresult *r = answerTellingWaits(conn_, PQsendQuery(conn_, "COMMIT"));
        bool ok = check(r);
        if (!ok && kind_ == DataErrorKind::ConnectionLost)
            ok = committedWithoutAnswer();
        // A transaction a failed statement aborted answers COMMIT with ROLLBACK.
        if (ok && r && std::strcmp(PQcmdStatus(r), "ROLLBACK") == 0) {
            ok = false;
            setError(QStringLiteral("Действие отменено сервером базы данных %1: одна из его команд не выполнилась, "
                                    "ничего не сохранено.")
                         .arg(shown_),
                     DataErrorKind::Other, QString::fromUtf8(PQcmdStatus(r)));
        }
        PQclear(r);
        return ok;
    }
    bool commitInDoubt() const override { return inDoubt_; }
    void rollback() noexcept override
    {
        inTransaction_ = false;
        deferred_.clear();
        if (std::exchange(begun_, false))
            quiet("ROLLBACK");
    }
    bool beginSnapshot() override
    {
        deferred_.clear();
        begun_ = inTransaction_ = command("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        return inTransaction_;
    }
    bool savepoint(const QString &name) override
    {
        deferred_.push_back("SAVEPOINT " + name.toUtf8());
        return true;
    }
    bool release(const QString &name) override
    {
        const QByteArray sp = "SAVEPOINT " + name.toUtf8();
        if (!deferred_.empty() && deferred_.back() == sp)
            deferred_.pop_back(); // nothing ran inside it
        else
            deferred_.push_back("RELEASE " + sp);
        return true;
    }
    void rollbackTo(const QString &name) noexcept override
    {
        const QByteArray sp = "SAVEPOINT " + name.toUtf8();
        // Not sent yet: what follows it in the queue goes with it, and the server never knew.
        for (auto it = deferred_.rbegin(); it != deferred_.rend(); ++it)
            if (*it == sp) {
                deferred_.erase(std::prev(it.base()), deferred_.end());
                return;
            }
        // Sent: everything still queued came after it, inside what is undone now.
        deferred_.clear();
        quiet("ROLLBACK TO " + sp + "; RELEASE " + sp);
    }
    bool lockTable(const QString &table) override
    {
        // EXCLUSIVE: other writers wait for this action, plain reads do not.
        return command("LOCK TABLE " + quotedLower(table).toUtf8() + " IN EXCLUSIVE MODE");
    }
    QString lockingSelect(const QString &select) const override { return select + QStringLiteral(" FOR UPDATE"); }
    bool lockRow(const QString &table, qint64 rowid) override
    {
        const QByteArray sql = "SELECT 1 FROM " + quotedLower(table).toUtf8() + " WHERE rowid = $1 FOR UPDATE";
        const QByteArray id = QByteArray::number(rowid);
        const char *values[] = {id.constData()};
        const Oid types[] = {int8Oid};
        if (!usable())
            return false;
        PGresult *r = withDeferred([&] { return PQsendQueryParams(conn_, sql.constData(), 1, types, values, nullptr, nullptr, 0); },
                                   [&] {
                                       return answerTellingWaits(
                                           conn_, PQsendQueryParams(conn_, sql.constData(), 1, types, values, nullptr, nullptr, 0));
                                   });
        const bool ok = check(r);
        PQclear(r);
        return ok;
    }

    QStringList tableNames() override
    {
        QStringList out;
        for (const auto &r : rows("SELECT upper(c.relname) FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                  "WHERE c.relkind IN ('r', 'p') AND n.nspname = current_schema() "
                                  "ORDER BY upper(c.relname) COLLATE \"C\""))
            out << r.value(0);
        return out;
    }
    bool tableExists(const QString &name) override
    {
        return !rows("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                     "WHERE c.relkind IN ('r', 'p') AND n.nspname = current_schema() AND c.relname = lower($1)",
                     {name})
                    .empty();
    }
    std::vector<StoredColumn> columns(const QString &name) override
    {
        std::vector<StoredColumn> out;
        for (const auto &r : rows("SELECT upper(a.attname), format_type(a.atttypid, a.atttypmod) FROM pg_attribute a "
                                  "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                                  "WHERE n.nspname = current_schema() AND c.relname = lower($1) AND a.attnum > 0 "
                                  "AND NOT a.attisdropped AND a.attname <> 'rowid' ORDER BY a.attnum",
                                  {name}))
            out.push_back({r.value(0), r.value(1)});
        return out;
    }
    QStringList indexNames(const QString &name) override
    {
        QStringList out;
        for (const auto &r : rows("SELECT upper(indexname) FROM pg_indexes WHERE schemaname = current_schema() "
                                  "AND tablename = lower($1) ORDER BY 1",
                                  {name}))
            out << r.value(0);
        return out;
    }
    QStringList createStatements(const TableDef &t) const override;
    QStringList supportStatements() const override;
    QStringList integrityProblems() override;

    // Paged on the server whatever the plan: under LIMIT a sort keeps only the page's rows
    // (top-N), and pages grow with what is held, so reading to the end sorts a few times only.
    bool planSorts(const QString &) override { return false; }
    void analyze() override
    {
        if (!command("ANALYZE"))
            throw DataError(error_, kind_, detail_);
    }
    void optimize() noexcept override
    {
        // The server's autovacuum keeps the statistics; nothing to do at close.
    }
    void setBulkLoad(bool on) override
    {
        // Keys given explicitly (a copied database) leave the identity counters behind: move
        // them past the largest key at the end of a load.
        if (on)
            return;
        if (!command("DO $$DECLARE r record; BEGIN FOR r IN SELECT c.relname, a.attname, "
                     "pg_get_serial_sequence(quote_ident(c.relname), a.attname) AS seq FROM pg_attribute a "
                     "JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n ON n.oid = c.relnamespace "
                     "WHERE n.nspname = current_schema() AND a.attidentity <> '' LOOP "
                     "EXECUTE format('SELECT setval(%L, coalesce((SELECT max(%I) FROM %I), 0) + 1, false)', "
                     "r.seq, r.attname, r.relname); END LOOP; END$$"))
            throw DataError(error_, kind_, detail_);
    }
    void keysPastStoredRows(const QString &canonicalName) override
    {
        pg::Statement st;
        st.insertTable = canonicalName.toLower();
        st.insertColumns << QStringLiteral("rowid");
        followExplicitKey(st);
    }
    QString quotedIdentifier(const QString &name) const override
    {
        const QByteArray utf8 = name.toUtf8();
        char *q = PQescapeIdentifier(conn_, utf8.constData(), size_t(utf8.size()));
        if (!q)
            throw DataError(QStringLiteral("Имя «%1» нельзя передать серверу базы данных %2.").arg(name, shown_));
        const QString out = QString::fromUtf8(q);
        PQfreemem(q);
        return out;
    }
    QString quotedLiteral(const QString &text) const override
    {
        const QByteArray utf8 = text.toUtf8();
        char *q = PQescapeLiteral(conn_, utf8.constData(), size_t(utf8.size()));
        if (!q)
            throw DataError(QStringLiteral("Текст нельзя передать серверу базы данных %1.").arg(shown_));
        const QString out = QString::fromUtf8(q);
        PQfreemem(q);
        return out;
    }
    QString passwordVerifier(const QString &login, const QString &password) const override
    {
        // The server's own method (password_encryption): SCRAM where it is set, as by default.
        QByteArray pw = password.toUtf8();
        char *v = PQencryptPasswordConn(conn_, pw.constData(), login.toUtf8().constData(), nullptr);
        pw.fill('\0');
        if (!v)
            return {};
        const QString out = QString::fromLatin1(v);
        PQfreemem(v);
        return out;
    }
    std::unique_ptr<Engine> openAnother() override;
    void setLockWait(int milliseconds) override
    {
        lockWait_ = std::max(0, milliseconds); // and again on a connection made again
        command("SET lock_timeout = " + QByteArray::number(lockWait_));
    }

    // For the statements.
    PGconn *conn() const { return conn_; }
    int generation() const { return generation_; }
    QByteArray nextName() { return "v" + QByteArray::number(++names_); }
    bool check(PGresult *r)
    {
        const ExecStatusType s = r ? PQresultStatus(r) : PGRES_FATAL_ERROR;
        if (s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK)
            return true;
        const char *state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        // A failure without the server's code is libpq's own: the connection went (the server
        // stopped, the process serving it ended). libpq may mark it bad only at the next call.
        if (PQstatus(conn_) == CONNECTION_BAD || !state) {
            lost_ = true;
            connectionLost();
            return false;
        }
        state_ = QByteArray(state);
        const char *primary = PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY);
        const char *detail = PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL);
        QString server = primary ? QString::fromUtf8(primary) : QString::fromUtf8(PQerrorMessage(conn_)).trimmed();
        if (detail)
            server += QLatin1Char('\n') + QString::fromUtf8(detail);
        setError(russianText(r, state_), kindOfState(state), server + QStringLiteral(" (SQLSTATE %1)").arg(QLatin1String(state_)));
        return false;
    }
    // The server's own words are English and go to the error's details; the message is the
    // program's Russian sentence for what the server's code says, naming the table and fields the
    // server names.
    QString russianText(PGresult *r, const QByteArray &state) const
    {
        const auto field = [r](int code) { return QString::fromUtf8(PQresultErrorField(r, code)).toUpper(); };
        const QString table = field(PG_DIAG_TABLE_NAME);
        const auto named = [&](const QString &what) { return what.isEmpty() ? table : table + u'.' + what; };
        if (state == "23505") {
            // "Key (name_skald)=(…) already exists."
            const QString detail = QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_DETAIL));
            const qsizetype open = detail.indexOf(u'('), close = detail.indexOf(u')');
            return duplicateRefusal(named(open >= 0 && close > open ? detail.mid(open + 1, close - open - 1).toUpper()
                                                                    : QString()));
        }
        if (state == "23502")
            return requiredRefusal(named(field(PG_DIAG_COLUMN_NAME)));
        // The program's own triggers raise codes 23V.. with the Russian words the user is to read.
        if (state.startsWith("23V"))
            return QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY));
        if (state.startsWith("23"))
            return ruleRefusal(named(field(PG_DIAG_CONSTRAINT_NAME)));
        if (state == "53100")
            return diskFullRefusal();
        if (state == "40001" || state == "40P01")
            return QStringLiteral("Сервер базы данных %1 прервал действие, встретив одновременное с ним действие "
                                  "другого рабочего места; ничего не сохранено. Повторите.")
                .arg(shown_);
        if (state == "55P03" || state == "57014")
            return QStringLiteral("Сервер базы данных %1 не дождался записи, занятой другим рабочим местом; ничего не "
                                  "сохранено. Повторите позже.")
                .arg(shown_);
        if (state == "42501")
            return permissionRefusal(r, table);
        if (state.startsWith("08") || state.startsWith("57P"))
            return lostText();
        return QStringLiteral("Сервер базы данных %1 не выполнил команду программы; ничего не сохранено.").arg(shown_);
    }
    // A role of the server that may not do what was asked: the login and, where the server
    // names it, the table (its words are English, or whatever its lc_messages says).
    QString permissionRefusal(PGresult *r, QString table) const
    {
        if (table.isEmpty()) {
            static const QRegularExpression named(QStringLiteral(
                "(?:permission denied for (?:table|view|relation)|row-level security policy for table) \"?([A-Za-z0-9_]+)"));
            const QRegularExpressionMatch m = named.match(QString::fromUtf8(PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY)));
            if (m.hasMatch())
                table = m.captured(1).toUpper();
        }
        const QString login = QString::fromUtf8(PQuser(conn_));
        if (table.isEmpty())
            return QStringLiteral("Недостаточно прав: пользователю «%1» сервера базы данных %2 это действие не разрешено; "
                                  "ничего не изменено.")
                .arg(login, shown_);
        return QStringLiteral("Недостаточно прав: пользователю «%1» сервера базы данных %2 не разрешено это действие с "
                              "таблицей %3; ничего не изменено.")
            .arg(login, shown_, table);
    }
    QString lostText() const { return QStringLiteral("Нет связи с сервером базы данных %1.").arg(shown_); }
    // The connection is gone: libpq's own words are the details.
    void connectionLost() { setError(lostText(), DataErrorKind::ConnectionLost, QString::fromUtf8(PQerrorMessage(conn_))); }
    const QByteArray &errorState() const { return state_; }
    void setError(const QString &message, DataErrorKind kind, const QString &detail = {})
    {
        error_ = message;
        kind_ = kind;
        detail_ = detail.trimmed();
        for (const QString &secret : secrets_)
            detail_.replace(secret, QStringLiteral("***"));
    }
    void noteChanges(PGresult *r)
    {
        // As SQLite counts them: rows an INSERT, UPDATE or DELETE changed, not rows a SELECT read.
        const char *status = PQcmdStatus(r);
        if (!status || !(std::strncmp(status, "INSERT", 6) == 0 || std::strncmp(status, "UPDATE", 6) == 0 ||
                         std::strncmp(status, "DELETE", 6) == 0))
            return;
        const char *n = PQcmdTuples(r);
        changes_ = n && *n ? std::atoi(n) : 0;
        total_ += changes_;
    }
    void noteInsert(qint64 id) { lastInsert_ = id; }
    // A row stored with its key given (a copy, a test's fixture) leaves the table's counter
    // behind: move the counter past it, so the next row without a key gets a new one.
    void followExplicitKey(const pg::Statement &st);
    // Before a statement: a connection lost between actions is made again, once.
    bool usable()
    {
        // Between actions, a server that ended the connection meanwhile (restarted, or the
        // process serving it ended) is found before the statement is sent, so the connection
        // is made again rather than the statement failing.
        if (!inTransaction_ && PQtransactionStatus(conn_) == PQTRANS_IDLE)
            noteEndedByServer();
        if (PQstatus(conn_) == CONNECTION_OK && !lost_)
            return true;
        // A connection lost inside an action is not made again there: what the action wrote
        // went with the server's transaction, and the statements after it would run outside
        // any. The action fails whole; the next one connects again.
        if (inTransaction_) {
            connectionLost();
            return false;
        }
        if (lost_ || PQtransactionStatus(conn_) == PQTRANS_UNKNOWN || PQstatus(conn_) == CONNECTION_BAD) {
            PQreset(conn_);
            if (PQstatus(conn_) == CONNECTION_OK) {
                lost_ = false;
                ++generation_; // the server forgot every prepared statement
                applySettings();
                return true;
            }
        }
        connectionLost();
        return false;
    }
    // A server that ended the connection has left its end-of-file on the socket: reading what
    // is there finds it without a round trip. The first read may take only the server's last
    // words before the end.
    void noteEndedByServer()
    {
        if (PQstatus(conn_) == CONNECTION_OK)
            for (int read = 0; read < 2 && !lost_; ++read)
                lost_ = !PQconsumeInput(conn_);
    }
    // The program's table and column a result column reads, from the catalog once per table.
    QString tableOf(Oid table);
    QString columnOf(Oid table, int column);

    // An action's first write takes the transaction's number with it, in the same round trip:
    // should the answer to COMMIT be lost, the server can still be asked whether it committed.
    // An action that writes nothing has nothing to lose, and costs no number.
    void beforeWrite(const QByteArray &sql)
    {
        if (!inTransaction_ || numberAsked_ || !writes(sql))
            return;
        deferred_.push_back(numberQuery);
        numberAsked_ = true;
    }
    static bool writes(const QByteArray &sql)
    {
        const QByteArray head = sql.trimmed().left(9).toUpper();
        for (const char *reads : {"SELECT", "VALUES", "SHOW", "EXPLAIN", "LOCK", "SET ", "DEALLOCAT", "DECLARE", "FETCH",
                                  "MOVE", "CLOSE"})
            if (head.startsWith(reads))
                return false;
        return true;
    }
    // A prepared statement run with what waits to go ahead of it.
    PGresult *execPrepared(const QByteArray &name, int count, const char *const *values, const QByteArray &sql)
    {
        beforeWrite(sql);
        return withDeferred(
            [&] { return PQsendQueryPrepared(conn_, name.constData(), count, values, nullptr, nullptr, 0); },
            [&] {
                return answerTellingWaits(
                    conn_, PQsendQueryPrepared(conn_, name.constData(), count, values, nullptr, nullptr, 0));
            });
    }

private:
    // Statements without parameters: the waiting ones go in the same text.
    // As PQexec, but every result is seen (the transaction's number may be among them) and a
    // wait for another workstation's lock is told, as for prepared statements.
    PGresult *execText(const QByteArray &sql)
    {
        QByteArray all;
        for (const QByteArray &d : deferred_)
            all += d + "; ";
        deferred_.clear();
        PGresult *last = answerTellingWaits(conn_, PQsendQuery(conn_, (all + sql).constData()),
                                            [this](const PGresult *r) { noteNumber(r); });
        noteBegun();
        return last;
    }
    // `send` queues one statement of the extended protocol; what waits is queued ahead of it
    // and all go in one round trip (libpq's pipeline). The statement's result, or the failure
    // of one ahead of it. `alone` runs the statement when nothing waits.
    template <typename Send, typename Alone> PGresult *withDeferred(Send send, Alone alone)
    {
        if (deferred_.empty())
            return alone();
        const std::vector<QByteArray> ahead = std::exchange(deferred_, {});
        if (!PQenterPipelineMode(conn_))
            return nullptr;
        bool sent = true;
        for (const QByteArray &d : ahead)
            sent = sent && PQsendQueryParams(conn_, d.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0);
        sent = sent && send();
        // Synced even when a send failed, so that the server answers what did go out.
        const size_t count = ahead.size() + 1;
        std::vector<PGresult *> results(count, nullptr);
        if (PQpipelineSync(conn_)) {
            // Each statement's results end with a null; the sync comes last.
            size_t at = 0;
            bool told = false;
            while (PQstatus(conn_) == CONNECTION_OK) {
                awaitTellingWaits(conn_, told);
                PGresult *r = PQgetResult(conn_);
                if (!r) {
                    if (++at > count)
                        break;
                    continue;
                }
                if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
                    PQclear(r);
                    break;
                }
                if (sent && at < count && !results[at])
                    results[at] = r;
                else
                    PQclear(r);
            }
        }
        PQexitPipelineMode(conn_);
        noteBegun();
        // The first failure is the one to report: the statements after it were not run.
        PGresult *out = nullptr;
        bool chosen = false;
        for (size_t i = 0; i < count; ++i) {
            PGresult *r = results[i];
            const bool failed = !r || (PQresultStatus(r) != PGRES_COMMAND_OK && PQresultStatus(r) != PGRES_TUPLES_OK);
            noteNumber(r);
            if (!chosen && (failed || i + 1 == count)) {
                out = r;
                chosen = true;
            } else if (r) {
                PQclear(r);
            }
        }
        return out;
    }
    // Whether the deferred BEGIN has reached the server.
    void noteBegun()
    {
        const PGTransactionStatusType t = PQtransactionStatus(conn_);
        begun_ = begun_ || t == PQTRANS_INTRANS || t == PQTRANS_INERROR;
    }
    bool command(const QByteArray &sql)
    {
        if (!usable())
            return false;
        PGresult *r = execText(sql);
        const bool ok = check(r);
        PQclear(r);
        return ok;
    }
    void quiet(const QByteArray &sql) noexcept
    {
        if (PQstatus(conn_) == CONNECTION_OK)
            PQclear(PQexec(conn_, sql.constData()));
    }
    void applySettings();
    bool committedWithoutAnswer();
    // The answer to the query of the transaction's number that goes with the first write.
    static constexpr const char *numberQuery = "SELECT pg_current_xact_id() AS varnok_xact";
    void noteNumber(const PGresult *r)
    {
        if (r && PQresultStatus(r) == PGRES_TUPLES_OK && PQnfields(r) == 1 && PQntuples(r) == 1 &&
            std::strcmp(PQfname(r, 0), "varnok_xact") == 0)
            xact_ = PQgetvalue(r, 0, 0);
    }
    std::vector<QStringList> rows(const char *sql, const QStringList &args = {});

    PGconn *conn_;
    QString shown_;
    QString error_;
    QString detail_; // the server's or libpq's own words for the last failure
    QStringList secrets_; // of the alias, never shown
    QByteArray state_;
    DataErrorKind kind_ = DataErrorKind::Other;
    qint64 lastInsert_ = 0;
    int changes_ = 0;
    qint64 total_ = 0;
    int names_ = 0;
    int generation_ = 0;
    bool inTransaction_ = false;
    QByteArray xact_;      // the number of the action's transaction on the server
    bool numberAsked_ = false; // the action has written: its number went with the first write
    bool inDoubt_ = false; // the last COMMIT went unanswered and the server could not be asked
    bool lost_ = false; // a failure said the connection went, whatever libpq's status says yet
    bool begun_ = false;                // the action's BEGIN has gone to the server
    std::vector<QByteArray> deferred_;  // BEGIN, SAVEPOINT, RELEASE waiting for the next statement
    int lockWait_ = 5000;
    QHash<Oid, QString> tables_;
    QHash<QString, std::pair<QString, QString>> keys_; // table: its identity column and counter
    QHash<Oid, QHash<int, QString>> columns_;
};

// ---------------------------------------------------------------- statements

PgStatement::~PgStatement()
{
    clearResult();
    for (auto &p : prepared_) {
        if (p.description)
            PQclear(p.description);
        if (generation_ == e_.generation() && PQstatus(e_.conn()) == CONNECTION_OK &&
            PQtransactionStatus(e_.conn()) != PQTRANS_INERROR)
            PQclear(PQexec(e_.conn(), ("DEALLOCATE " + p.name).constData()));
    }
}

bool PgStatement::fail(const char *why)
{
    e_.setError(QStringLiteral("Команда программы не выполнена: %1.").arg(QString::fromUtf8(why)), DataErrorKind::Other);
    return false;
}

const PgStatement::Prepared *PgStatement::preparedForBindings()
{
    if (generation_ != e_.generation()) {
        for (auto &p : prepared_)
            if (p.description)
                PQclear(p.description);
        prepared_.clear();
        current_ = nullptr;
        generation_ = e_.generation();
    }
    // A NULL fits any statement; a typed value only one prepared for its type.
    auto fits = [this](const Prepared &p) {
        for (size_t i = 0; i < types_.size(); ++i)
            if (!null_[i] && p.types[i] != types_[i])
                return false;
        return true;
    };
    if (current_ && fits(*current_))
        return current_;
    for (const auto &p : prepared_)
        if (fits(p))
            return current_ = &p;
    if (!e_.usable())
        return nullptr;
    Prepared p;
    p.types = types_;
    // A number the text skips, and then any value the server cannot place, is taken as text.
    for (size_t i = 0; i < p.types.size(); ++i)
        if (i >= sql_.used.size() || !sql_.used[i])
            p.types[i] = textOid;
    p.name = e_.nextName();
    // Inside an action a failed prepare would abort the transaction: try under a savepoint.
    const bool inAction = PQtransactionStatus(e_.conn()) == PQTRANS_INTRANS;
    if (inAction)
        PQclear(PQexec(e_.conn(), "SAVEPOINT varnok_prepare"));
    bool ok = false;
    for (int attempt = 0; attempt < 3 && !ok; ++attempt) {
        if (attempt > 0) {
            const QByteArray state = e_.errorState();
            if (state == "42P18") {
                // A value the server cannot place (a NULL compared with NULL, a bare parameter): text.
                for (auto &t : p.types)
                    if (t == 0)
                        t = textOid;
            } else if (state == "42883" || state == "42804" || state == "42725") {
                // A number where the server wants another numeric type (a function's int4
                // argument): let the server read it as that type.
                for (auto &t : p.types)
                    if (t == int8Oid || t == float8Oid)
                        t = 0;
            } else {
                break;
            }
            if (inAction)
                PQclear(PQexec(e_.conn(), "ROLLBACK TO SAVEPOINT varnok_prepare"));
        }
        // Preparing a write takes the table's lock already: another action's may make it wait.
        PGresult *r = answerTellingWaits(e_.conn(), PQsendPrepare(e_.conn(), p.name.constData(), sql_.text.constData(),
                                                                  int(p.types.size()),
                                                                  p.types.empty() ? nullptr : p.types.data()));
        ok = e_.check(r);
        PQclear(r);
    }
    if (inAction) {
        if (!ok)
            PQclear(PQexec(e_.conn(), "ROLLBACK TO SAVEPOINT varnok_prepare"));
        PQclear(PQexec(e_.conn(), "RELEASE SAVEPOINT varnok_prepare"));
    }
    if (!ok)
        return nullptr;
    p.description = PQdescribePrepared(e_.conn(), p.name.constData());
    if (!e_.check(p.description)) {
        PQclear(p.description);
        return nullptr;
    }
    prepared_.push_back(std::move(p));
    current_ = &prepared_.back();
    defineVisible(current_->description);
    return current_;
}

void PgStatement::defineVisible(const PGresult *r)
{
    visible_.clear();
    const int n = r ? PQnfields(r) : 0;
    for (int c = 0; c < n; ++c)
        if (!(sql_.hidesRowid && std::strcmp(PQfname(r, c), "rowid") == 0))
            visible_.push_back(c);
}

EngineStatement::Step PgStatement::step()
{
    if (!ran_) {
        // First: a connection made again has forgotten what was prepared on it.
        if (!e_.usable())
            return Step::Error;
        const Prepared *p = preparedForBindings();
        if (!p)
            return Step::Error;
        std::vector<const char *> values(values_.size());
        for (size_t i = 0; i < values_.size(); ++i)
            values[i] = null_[i] ? nullptr : values_[i].constData();
        res_ = e_.execPrepared(p->name, int(values.size()), values.data(), sql_.text);
        ran_ = true;
        if (!e_.check(res_)) {
            PQclear(res_);
            res_ = nullptr;
            return Step::Error;
        }
        e_.noteChanges(res_);
        if (!sql_.insertColumns.isEmpty())
            e_.followExplicitKey(sql_);
        if (sql_.returnsRowid || sql_.returnsRowidFirst) {
            const int n = PQntuples(res_);
            if (n > 0)
                e_.noteInsert(std::strtoll(PQgetvalue(res_, n - 1, 0), nullptr, 10));
        }
        if (sql_.returnsRowid) {
            PQclear(res_);
            res_ = nullptr;
            return Step::Done;
        }
        defineVisible(res_);
        row_ = -1;
    }
    if (!res_)
        return Step::Done;
    if (row_ + 1 >= PQntuples(res_)) {
        row_ = PQntuples(res_);
        return Step::Done;
    }
    ++row_;
    return Step::Row;
}

QString PgStatement::columnTable(int col) const
{
    describe();
    const PGresult *r = shape();
    const Oid t = r ? PQftable(r, visible_[size_t(col)]) : 0;
    return t ? e_.tableOf(t) : QString();
}

QString PgStatement::columnOrigin(int col) const
{
    describe();
    const PGresult *r = shape();
    const Oid t = r ? PQftable(r, visible_[size_t(col)]) : 0;
    return t ? e_.columnOf(t, PQftablecol(r, visible_[size_t(col)])) : QString();
}

// ---------------------------------------------------------------- the engine

std::vector<QStringList> PgEngine::rows(const char *sql, const QStringList &args)
{
    if (!usable())
        throw DataError(error_, kind_);
    std::vector<QByteArray> bytes;
    std::vector<const char *> values;
    for (const QString &a : args)
        bytes.push_back(a.toUtf8());
    for (const auto &b : bytes)
        values.push_back(b.constData());
    PGresult *r = answerTellingWaits(
        conn_, PQsendQueryParams(conn_, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
    if (!check(r)) {
        PQclear(r);
        throw DataError(error_, kind_);
    }
    std::vector<QStringList> out;
    for (int i = 0; i < PQntuples(r); ++i) {
        QStringList row;
        for (int c = 0; c < PQnfields(r); ++c)
            row << QString::fromUtf8(PQgetvalue(r, i, c));
        out.push_back(row);
    }
    PQclear(r);
    return out;
}

void PgEngine::followExplicitKey(const pg::Statement &st)
{
    auto it = keys_.find(st.insertTable);
    if (it == keys_.end()) {
        std::pair<QString, QString> key;
        try {
            for (const auto &r : rows("SELECT a.attname, pg_get_serial_sequence(quote_ident(c.relname), a.attname) "
                                      "FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid JOIN pg_namespace n "
                                      "ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND c.relname = $1 "
                                      "AND a.attidentity <> ''",
                                      {st.insertTable}))
                key = {r.value(0), r.value(1)};
        } catch (const DataError &) {
            return;
        }
        it = keys_.insert(st.insertTable, key);
    }
    const auto &[column, counter] = it.value();
    if (column.isEmpty() || !(st.insertColumns.contains(column) || st.insertColumns.contains(QLatin1String("rowid"))))
        return;
    const QByteArray sql = QStringLiteral("SELECT setval('%1', m) FROM (SELECT max(\"%2\") AS m FROM \"%3\") s, %1 q "
                                          "WHERE m >= q.last_value")
                               .arg(counter, column, st.insertTable)
                               .toUtf8();
    PGresult *r = PQexec(conn_, sql.constData());
    check(r);
    PQclear(r);
}

QString PgEngine::tableOf(Oid table)
{
    auto it = tables_.find(table);
    if (it != tables_.end())
        return it.value();
    QString name;
    QHash<int, QString> cols;
    try {
        const QString oid = QString::number(table);
        for (const auto &r : rows("SELECT upper(relname) FROM pg_class WHERE oid = $1::oid", {oid}))
            name = r.value(0);
        for (const auto &r : rows("SELECT attnum, upper(attname) FROM pg_attribute WHERE attrelid = $1::oid AND attnum > 0",
                                  {oid}))
            cols.insert(r.value(0).toInt(), r.value(1));
    } catch (const DataError &) {
        return {}; // an aborted transaction: the column stays untyped
    }
    columns_.insert(table, cols);
    return tables_.insert(table, name).value();
}

QString PgEngine::columnOf(Oid table, int column)
{
    if (tableOf(table).isEmpty())
        return {};
    return columns_.value(table).value(column);
}

// The connection went with the COMMIT sent and unanswered: the server may have committed before
// it went (stopped, or the process serving this connection ended while the commit waited).
// Asked on a new connection; true when it did. When it cannot be asked the outcome stays open.
bool PgEngine::committedWithoutAnswer()
{
    const QString lostWords = error_, lostDetail = detail_;
    if (!numberAsked_)
        return true; // nothing was written: committed or not, nothing is lost
    if (xact_.isEmpty()) {
        // The number never came back: the COMMIT may have gone out all the same.
        inDoubt_ = true;
        return false;
    }
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (!usable()) {
            inDoubt_ = true;
            setError(lostWords, DataErrorKind::ConnectionLost, lostDetail);
            return false;
        }
        const char *values[] = {xact_.constData()};
        PGresult *r = PQexecParams(conn_, "SELECT pg_xact_status($1::xid8)", 1, nullptr, values, nullptr, nullptr, 0);
        const bool asked = check(r);
        const QByteArray status = asked && PQntuples(r) == 1 && !PQgetisnull(r, 0, 0) ? PQgetvalue(r, 0, 0) : "";
        PQclear(r);
        if (status == "committed")
            return true;
        if (status == "aborted" || (asked && status.isEmpty())) {
            setError(lostWords, DataErrorKind::ConnectionLost, lostDetail);
            return false;
        }
        // Still in progress: the process that served it is ending.
        QThread::msleep(20);
    }
    inDoubt_ = true;
    setError(lostWords, DataErrorKind::ConnectionLost, lostDetail);
    return false;
}

void PgEngine::applySettings()
{
    // Text compares and sorts as bytes, as in SQLite; dates and numbers travel as text the
    // program parses itself.
    PQclear(PQexec(conn_, "SET client_encoding = 'UTF8'"));
    PQclear(PQexec(conn_, "SET client_min_messages = warning"));
    PQclear(PQexec(conn_, ("SET lock_timeout = " + QByteArray::number(lockWait_)).constData()));
    // Plan every run with its values. After a few runs the server would otherwise switch a
    // prepared page read to a generic plan, which cannot see the LIMIT and reads a best-seller's
    // whole history for a screenful of rows (20-30 ms instead of under 1 ms per post).
    PQclear(PQexec(conn_, "SET plan_cache_mode = force_custom_plan"));
}

// The options this connection was made with, as libpq used them (the password too, wherever it
// came from), make the other one: the same server, database and login.
std::unique_ptr<Engine> PgEngine::openAnother()
{
    PQconninfoOption *options = PQconninfo(conn_);
    if (!options) {
        setError(QStringLiteral("Не удалось подключиться к серверу базы данных %1: нет памяти").arg(shown_),
                 DataErrorKind::ConnectionLost);
        return nullptr;
    }
    std::vector<const char *> keys, values;
    for (PQconninfoOption *o = options; o->keyword; ++o)
        if (o->val && *o->val) {
            keys.push_back(o->keyword);
            values.push_back(o->val);
        }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    PGconn *conn = PQconnectdbParams(keys.data(), values.data(), 0);
    PQconninfoFree(options);
    if (!conn || PQstatus(conn) != CONNECTION_OK) {
        // Most often the server's limit of connections (its words are the details).
        setError(QStringLiteral("Сервер базы данных %1 не дал программе ещё одного подключения.").arg(shown_),
                 DataErrorKind::ConnectionLost, conn ? QString::fromUtf8(PQerrorMessage(conn)) : QString());
        PQfinish(conn);
        return nullptr;
    }
    ParsedAlias same;
    same.parsed = true;
    same.shown = shown_;
    same.secrets = secrets_;
    auto other = std::make_unique<PgEngine>(conn, std::move(same));
    other->lockWait_ = lockWait_;
    other->applySettings();
    return other;
}

void PgEngine::setUp()
{
    applySettings();
    // The server's own objects the program's SQL names must be there once the tables are.
    if (tableNames().isEmpty())
        return;
    const QStringList missing = integrityProblems();
    if (!missing.isEmpty())
        throw DataError(QStringLiteral("База данных %1 на сервере неполна: %2. Создайте её заново командой "
                                       "varnok-cli init или перенесите в неё данные командой varnok-cli copy.")
                            .arg(shown_, missing.join(QStringLiteral("; "))));
}

QString columnType(const FieldDef &f)
{
    switch (f.type) {
    case FieldType::AutoInc:
        return QStringLiteral("bigint GENERATED BY DEFAULT AS IDENTITY NOT NULL");
    case FieldType::Integer:
        return QStringLiteral("bigint");
    case FieldType::Float:
    case FieldType::Money:
        return QStringLiteral("double precision");
    case FieldType::String:
    case FieldType::Date:
    case FieldType::Memo:
        // Bytewise like SQLite: = and ORDER BY without COLLATE give the same rows on both.
        // Widths are cut by the program, in characters.
        return QStringLiteral("text COLLATE \"C\"");
    }
    return {};
}

QStringList PgEngine::createStatements(const TableDef &t) const
{
    // Every table has a rowid the program's SQL can name. Where the table has its own counter
    // key the rowid is that key, as in SQLite.
    QString key;
    for (const auto &f : t.fields)
        if (f.type == FieldType::AutoInc)
            key = f.name;
    QStringList cols;
    cols << (key.isEmpty() ? QStringLiteral("rowid bigint GENERATED BY DEFAULT AS IDENTITY NOT NULL")
                           : QStringLiteral("rowid bigint GENERATED ALWAYS AS (%1) STORED NOT NULL").arg(quotedLower(key)));
    for (const auto &f : t.fields)
        cols << quotedLower(f.name) + QLatin1Char(' ') + columnType(f);
    QStringList out;
    out << QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedLower(t.name), cols.join(QStringLiteral(", ")));
    // Indexes keep NULLs first, as SQLite sorts them and as the program's ORDER BY asks, so
    // that they can hand rows out in order.
    auto index = [&](const QString &name, const QStringList &fields, bool unique) {
        QStringList fs;
        for (const auto &f : fields)
            fs << (f == QLatin1String("rowid") ? f : quotedLower(f)) + QStringLiteral(" NULLS FIRST");
        out << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                   .arg(unique ? QStringLiteral("UNIQUE ") : QString(), quotedLower(name), quotedLower(t.name),
                        fs.join(QStringLiteral(", ")));
    };
    index(t.name + QStringLiteral("_ROWID"), {QStringLiteral("rowid")}, true);
    if (!key.isEmpty())
        index(t.name + QStringLiteral("_KEY"), {key}, true);
    for (const auto &i : t.indexes)
        index(i.name, i.fields, false);
    return out;
}

// The Russian order (ICU, case ignored, «ё» after «е» as a secondary difference, as QCollator
// orders for the SQLite engine), and the search's folding: lower case in every alphabet, «ё» as «е».
const char *const supportSql[] = {
    "CREATE COLLATION IF NOT EXISTS ru (provider = icu, locale = 'ru-RU-u-ks-level2', deterministic = false)",
    "CREATE OR REPLACE FUNCTION ru_lower(text) RETURNS text LANGUAGE sql IMMUTABLE PARALLEL SAFE "
    "AS $$SELECT lower(translate($1, 'Ёё', 'ее') COLLATE \"und-x-icu\") COLLATE \"C\"$$",
    "CREATE OR REPLACE FUNCTION ru_contains(text, text) RETURNS integer LANGUAGE sql IMMUTABLE PARALLEL SAFE "
    "AS $$SELECT CASE WHEN $1 IS NULL OR $2 IS NULL THEN 0 "
    "WHEN strpos(ru_lower($1) COLLATE \"C\", ru_lower($2) COLLATE \"C\") > 0 THEN 1 ELSE 0 END$$",
    // SQLite's total(): the sum as a double, 0.0 over no rows.
    "CREATE OR REPLACE FUNCTION varnok_total_step(double precision, double precision) RETURNS double precision "
    "LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$SELECT $1 + $2$$",
    "CREATE OR REPLACE AGGREGATE total(double precision) (SFUNC = varnok_total_step, STYPE = double precision, "
    "INITCOND = '0', PARALLEL = SAFE)",
    // SQLite's % takes the integer parts of doubles, and is NULL for a zero divisor.
    "CREATE OR REPLACE FUNCTION varnok_mod(double precision, double precision) RETURNS bigint LANGUAGE sql "
    "IMMUTABLE PARALLEL SAFE AS $$SELECT trunc($1)::bigint % NULLIF(trunc($2)::bigint, 0)$$",
    "DO $$BEGIN IF NOT EXISTS (SELECT 1 FROM pg_operator WHERE oprname = '%' AND oprleft = 'float8'::regtype "
    "AND oprnamespace = current_schema()::regnamespace) THEN CREATE OPERATOR % (LEFTARG = double precision, "
    "RIGHTARG = double precision, FUNCTION = varnok_mod); END IF; END$$",
    // SQLite rounds a double to n places; the server only rounds numerics.
    "CREATE OR REPLACE FUNCTION round(double precision, integer) RETURNS double precision LANGUAGE sql IMMUTABLE "
    "PARALLEL SAFE AS $$SELECT round($1::numeric, $2)::double precision$$",
};

QStringList PgEngine::supportStatements() const
{
    QStringList out;
    for (const char *s : supportSql)
        out << QString::fromUtf8(s);
    return out;
}

QStringList PgEngine::integrityProblems()
{
    QStringList out;
    if (rows("SELECT 1 FROM pg_collation WHERE collname = 'ru' AND collnamespace = ANY (current_schemas(false)::regnamespace[])")
            .empty())
        out << QStringLiteral("нет сортировки ru (русский алфавитный порядок)");
    for (const char *f : {"ru_lower", "ru_contains"})
        if (rows("SELECT 1 FROM pg_proc WHERE proname = $1 AND pronamespace = ANY (current_schemas(false)::regnamespace[])",
                 {QString::fromLatin1(f)})
                .empty())
            out << QStringLiteral("нет функции %1").arg(QString::fromLatin1(f).toUpper());
    // Indexes the server itself has marked unusable.
    for (const auto &r : rows("SELECT upper(ic.relname) FROM pg_index i JOIN pg_class ic ON ic.oid = i.indexrelid "
                              "JOIN pg_namespace n ON n.oid = ic.relnamespace WHERE n.nspname = current_schema() "
                              "AND NOT (i.indisvalid AND i.indisready) ORDER BY 1"))
        out << QStringLiteral("индекс %1 не годен к работе").arg(r.value(0));
    return out;
}

} // namespace

QString shownServerAlias(const QString &alias)
{
    const ParsedAlias parsed = parseAlias(alias);
    return parsed.parsed ? parsed.shown : QStringLiteral("(строка подключения с ошибкой)");
}

std::unique_ptr<Engine> openServerEngine(const QString &alias)
{
    ParsedAlias parsed = parseAlias(alias);
    if (!parsed.parsed)
        throw DataError(QStringLiteral("Строка подключения к серверу базы данных не разобрана. Проверьте её "
                                       "написание: пары ключ=значение через пробел или адрес postgresql://…"),
                        DataErrorKind::Other);
    PGconn *conn = PQconnectdb(libpqAlias(alias).toUtf8().constData());
    if (!conn)
        throw DataError(QStringLiteral("Не удалось подключиться к серверу базы данных %1: нет памяти").arg(parsed.shown),
                        DataErrorKind::ConnectionLost);
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString why = withoutSecrets(QString::fromUtf8(PQerrorMessage(conn)).trimmed(), alias, parsed);
        PQfinish(conn);
        throw DataError(QStringLiteral("Не удалось подключиться к серверу базы данных %1. Проверьте, что сервер "
                                       "работает и доступен, а база данных, пользователь и пароль указаны верно.")
                            .arg(parsed.shown),
                        DataErrorKind::ConnectionLost, why);
    }
    auto engine = std::make_unique<PgEngine>(conn, std::move(parsed));
    engine->setUp();
    return engine;
}

} // namespace varnok
