#include "Query.h"
#include "DataSource.h"
#include "KeyPaging.h"
#include "RunAction.h"

#include <algorithm>
#include <map>

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTimer>

namespace varnok {

static QString quoted(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// A column without a declared type takes the type of its first non-null value.
static FieldType inferredType(const QVariant &raw)
{
    return raw.typeId() == QMetaType::LongLong ? FieldType::Integer
           : raw.typeId() == QMetaType::Double ? FieldType::Float
                                               : FieldType::String;
}

// "SUM(SUMMA)" is reported as "SUM OF SUMMA", the name local SQL gave an aggregate without alias.
static QString resultName(const QString &raw)
{
    static const QRegularExpression agg(
        QStringLiteral("^\\s*(SUM|COUNT|MIN|MAX|AVG)\\s*\\(\\s*(?:\"?\\w+\"?\\s*\\.\\s*)?\"?([^\"()]+?)\"?\\s*\\)\\s*$"),
        QRegularExpression::CaseInsensitiveOption);
    auto m = agg.match(raw);
    if (m.hasMatch())
        return m.captured(1).toUpper() + QStringLiteral(" OF ") + m.captured(2).trimmed();
    return raw;
}

Query::Query(Database &db, const QString &name, QObject *parent) : Dataset(db, name, parent)
{
    static int serials = 0;
    serial_ = ++serials;
    // A closed query lets go of its spool at once, not at its next open.
    connect(this, &Dataset::stateChanged, this, [this] {
        if (!active())
            spool_.reset();
    });
}

// ---------------------------------------------------------------- spooled results

// A result sorted once into a temporary table, its rows numbered 1..n in the result's order.
// A led result reads its first rows from the lead instead, and its table then holds the rows
// after them. The last of the query and its walks to let go drops it.
// On a server the spool is a held cursor: the server keeps the sorted result (on its disk
// past its working memory), and the program reads it a page at a time, as from SQLite's table.
// A held cursor is filled whole before its first row is read; a led result's first page is
// read sooner, through a connection of its own (see readServerLead).
struct Spool : std::enable_shared_from_this<Spool> {
    Database *db = nullptr;
    QPointer<Query> owner; // while the query lives, it knows whether the connection does
    QString table;
    bool server = false;   // a held cursor of that name rather than a table
    qint64 position = 0;   // on a server: the cursor's row, the last one read
    QString sql, lead; // the result, and its lead (empty: none)
    QVariantMap bound; // the parameters of the open
    int columns = 0;
    bool made = false;      // the table is filled
    std::vector<Row> led;   // the lead's rows as the engine gave them, numbered from 1
    bool ledAll = false;    // the lead gave every row: there is nothing to spool
    // The lead's statement stays open until the rest is spooled: while it reads, the books
    // cannot change under it, so the led rows and the spooled ones are one state of them.
    std::unique_ptr<SqlStatement> leading;
    // On a server the lead reads on a connection of its own, in a read-only transaction whose
    // snapshot the held cursor then takes: the led rows and the held ones are one state of the
    // books, and the query's connection is never kept in a transaction. `reader` holds the
    // cursor itself only where the query's connection was inside an action when it was made.
    std::unique_ptr<Database> reader;
    std::unique_ptr<Database::Snapshot> readerSnapshot; // after reader: it ends first
    QString snapshotId;
    Database *cursorDb = nullptr; // where the held cursor is
    QString broken;               // why the rest can no longer be read in the lead's state

    bool connectionAlive() const { return owner && owner->connectionAlive(); }
    bool leadOpen() const { return leading || readerSnapshot; }
    void bindAll(SqlStatement &st) const
    {
        for (int i = 1; i <= st.parameterCount(); ++i)
            st.bind(i, bound.value(st.parameterName(i).toUpper()));
    }
    void releaseLead()
    {
        if (leading && !connectionAlive())
            (void)leading.release(); // its statement went with the connection
        leading.reset();
        readerSnapshot.reset();
        if (reader && cursorDb != reader.get())
            reader.reset();
    }
    void readLead();
    void readServerLead();
    void make();
    void declareHeld(Database &on);
    ~Spool()
    {
        releaseLead();
        if (!connectionAlive())
            return;
        try {
            if (!server)
                db->exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(table));
            else if (made && cursorDb == db)
                db->exec(QStringLiteral("CLOSE %1").arg(table));
        } catch (const DataError &) {
            // A busy connection keeps the table until it closes; nothing reads it again.
        }
        // A cursor the reader holds goes with its connection.
    }
};

namespace {

constexpr int walkPage = 512;
// How long the lead's read may hold the books when nothing reads on: then the rest is spooled.
constexpr int leadHold = 1000; // milliseconds

// Rows of a server's cursor onto out, numbered on from `position`; how many came.
int fetchCursor(Database &db, const QString &cursor, int want, int columns, qint64 &position, std::vector<Row> &out)
{
    // The count in the text: a FETCH takes no parameters. A page is one of a few sizes.
    auto st = db.prepare(QStringLiteral("FETCH FORWARD %1 FROM %2").arg(want).arg(cursor));
    // A "*" of a table brings the server's rowid column, which the query's own statement
    // keeps out of its fields: skip it here too.
    int skipped = -1;
    if (st.columnCount() > columns)
        for (int c = 0; c < st.columnCount() && skipped < 0; ++c)
            if (st.columnName(c).compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0)
                skipped = c;
    int got = 0;
    while (st.step()) {
        Row r;
        r.rowid = ++position;
        r.values.resize(columns);
        for (int c = 0; c < columns; ++c)
            r.values[c] = st.value(skipped >= 0 && c >= skipped ? c + 1 : c);
        out.push_back(std::move(r));
        ++got;
    }
    return got;
}

QString unfinishedReport(const Database &db)
{
    return QStringLiteral("Отчёт не дочитан: прервалась связь с сервером базы данных %1, и сервер больше не держит "
                          "строк, прочитанных для отчёта. Откройте отчёт заново.")
        .arg(db.displayName());
}

} // namespace

void Spool::readLead()
{
    if (server) {
        readServerLead();
    } else {
        // Its own text, so that the statement held open is no other reader's from the cache.
        auto st = std::make_unique<SqlStatement>(db->prepare(lead + QStringLiteral(" /* %1 */").arg(table)));
        bindAll(*st);
        while (led.size() < size_t(walkPage) && st->step()) {
            Row r;
            r.rowid = qint64(led.size()) + 1;
            r.values.resize(columns);
            for (int c = 0; c < std::min(columns, st->columnCount()); ++c)
                r.values[c] = st->value(c);
            led.push_back(std::move(r));
        }
        if (led.size() < size_t(walkPage)) {
            ledAll = true;
            return;
        }
        leading = std::move(st);
    }
    if (ledAll)
        return;
    // Where no event loop will run (a command line run) the next read comes soon anyway.
    if (owner && QCoreApplication::instance())
        QTimer::singleShot(leadHold, owner.data(), [self = weak_from_this()] {
            auto s = self.lock();
            if (!s || !s->leadOpen())
                return;
            try {
                s->make();
            } catch (const DataError &) {
                s->releaseLead(); // the next read tries again and tells its failure
            }
        });
}

// The first page through a cursor of its own, which the server plans to hand out its first
// rows at once (a held cursor is planned and filled whole first). Its transaction stays open
// until the rest is held, no longer than a moment when nothing reads on.
void Spool::readServerLead()
{
    try {
        reader = db->openAnother();
    } catch (const DataError &) {
        // No connection to spare (the server's limit): the result is held whole at once.
        lead.clear();
        return;
    }
    try {
        readerSnapshot = std::make_unique<Database::Snapshot>(*reader);
        {
            auto st = reader->prepare(QStringLiteral("SELECT pg_export_snapshot()"));
            snapshotId = st.step() ? st.value(0).toString() : QString();
        }
        // Compiling the plan's expressions costs more than the page gains from it. The
        // transaction is ended by the program a moment after the last read (leadHold): a
        // server's limit on idle transactions, meant for sessions left open, would end the
        // report instead.
        reader->exec(QStringLiteral("SET LOCAL jit = off"));
        reader->exec(QStringLiteral("SET LOCAL idle_in_transaction_session_timeout = 0"));
        auto declare = reader->prepare(QStringLiteral("DECLARE %1_lead NO SCROLL CURSOR FOR %2").arg(table, sql));
        bindAll(declare);
        declare.run();
        qint64 numbered = 0;
        fetchCursor(*reader, table + QStringLiteral("_lead"), walkPage, columns, numbered, led);
    } catch (const DataError &) {
        led.clear();
        releaseLead();
        throw;
    }
    if (led.size() < size_t(walkPage)) {
        ledAll = true;
        releaseLead();
    }
}

// A held cursor of the result on `on`, inside the read-only transaction begun there, planned
// to be read whole.
void Spool::declareHeld(Database &on)
{
    on.exec(QStringLiteral("SET LOCAL cursor_tuple_fraction = 1"));
    auto st = on.prepare(QStringLiteral("DECLARE %1 SCROLL CURSOR WITH HOLD FOR %2").arg(table, sql));
    bindAll(st);
    st.run();
}

void Spool::make()
{
    if (!broken.isEmpty())
        throw DataError(broken, DataErrorKind::ConnectionLost);
    if (made || ledAll)
        return;
    struct Release {
        Spool *s;
        ~Release() { s->releaseLead(); }
    } release{this};
    if (server) {
        // Held past the end of the transaction it is made in: the whole result is read now,
        // as SQLite's table is filled.
        // A cursor of this name left by a close that failed is closed first.
        auto left = db->prepare(QStringLiteral("SELECT count(*) FROM pg_cursors WHERE name = ?1"));
        left.bind(1, table);
        if (left.step() && left.int64(0) > 0) {
            left.reset();
            db->exec(QStringLiteral("CLOSE %1").arg(table));
        }
        left.reset();
        position = 0;
        if (!readerSnapshot && !led.empty()) {
            // The lead's transaction went (its connection was ended): the rest of its state is gone.
            broken = unfinishedReport(*db);
            throw DataError(broken, DataErrorKind::ConnectionLost);
        }
        if (readerSnapshot && db->actionDepth() > 0) {
            // The query's connection is inside an action: the reader keeps the cursor.
            reader->exec(QStringLiteral("CLOSE %1_lead").arg(table));
            declareHeld(*reader);
            readerSnapshot->keep();
            cursorDb = reader.get();
        } else if (readerSnapshot) {
            // Held where the query runs, in the lead's snapshot; the reader then goes.
            Database::Snapshot same(*db);
            try {
                db->exec(QStringLiteral("SET TRANSACTION SNAPSHOT '%1'").arg(snapshotId));
            } catch (const DataError &e) {
                broken = unfinishedReport(*db);
                throw DataError(broken, DataErrorKind::ConnectionLost, e.detail());
            }
            declareHeld(*db);
            same.keep();
            cursorDb = db;
        } else if (db->actionDepth() == 0) {
            Database::Snapshot once(*db);
            declareHeld(*db);
            once.keep();
            cursorDb = db;
        } else {
            // Within an action: held at its commit, readable before.
            auto st = db->prepare(QStringLiteral("DECLARE %1 SCROLL CURSOR WITH HOLD FOR %2").arg(table, sql));
            bindAll(st);
            st.run();
            cursorDb = db;
        }
        made = true;
        return;
    }
    const QString text = led.empty()
                             ? QStringLiteral("CREATE TEMP TABLE %1 AS %2").arg(table, sql)
                             : QStringLiteral("CREATE TEMP TABLE %1 AS SELECT * FROM (%2) LIMIT -1 OFFSET %3")
                                   .arg(table, sql)
                                   .arg(led.size());
    auto st = db->prepare(text);
    bindAll(st);
    st.run();
    made = true;
}

namespace {

// Up to `limit` rows of a spool after row `after`, appended to out. A computed column takes
// its type from the first value the engine returns for it, as a query read at once does.
// Rows from `from` on as the query's fields give them. A computed column takes its type from
// the first value the engine returns for it, as a query read at once does.
void typeRows(std::vector<FieldDef> &defs, std::vector<bool> &typed, std::vector<Row> &out, size_t from)
{
    const int nf = int(defs.size());
    for (size_t i = from; i < out.size(); ++i)
        for (int c = 0; c < nf; ++c) {
            const QVariant &raw = out[i].values[c];
            if (!typed[size_t(c)] && raw.isValid() && !raw.isNull()) {
                defs[size_t(c)].type = inferredType(raw);
                typed[size_t(c)] = true;
            }
        }
    for (size_t i = from; i < out.size(); ++i)
        for (int c = 0; c < nf; ++c)
            out[i].values[c] = fromStorage(defs[size_t(c)].type, out[i].values[c]);
}

void readSpool(Spool &spool, qint64 after, int limit, std::vector<FieldDef> &defs, std::vector<bool> &typed,
               std::vector<Row> &out)
{
    if (!spool.made && !spool.lead.isEmpty() && spool.led.empty() && !spool.ledAll) {
        try {
            spool.readLead();
        } catch (const DataError &) {
            // A server's lead is the result's own text: its failure is the result's.
            if (spool.server)
                throw;
            // A lead this file cannot run (an index it lacks): the result is sorted whole.
            spool.releaseLead();
            spool.lead.clear();
            spool.led.clear();
            spool.ledAll = false;
        }
    }
    const size_t from = out.size();
    const qint64 leadRows = qint64(spool.led.size());
    for (qint64 i = after; i < leadRows && int(out.size() - from) < limit; ++i)
        out.push_back(spool.led[size_t(i)]);
    const int nf = int(defs.size());
    const int want = limit - int(out.size() - from);
    if (want > 0 && !spool.ledAll && spool.server) {
        spool.make();
        // The cursor holds every row, the led ones too: a row's number is its place in it.
        const qint64 start = std::max(after, leadRows);
        Database &on = *spool.cursorDb;
        try {
            if (spool.position != start)
                on.exec(QStringLiteral("MOVE ABSOLUTE %1 IN %2").arg(start).arg(spool.table));
            spool.position = start;
            if (fetchCursor(on, spool.table, want, nf, spool.position, out) < want)
                spool.position = -1; // past the end: where a cursor stands there is not a row's number
        } catch (const DataError &e) {
            spool.position = -1;
            // A connection made again since knows no cursor: what it held for the report is gone.
            if (e.kind() == DataErrorKind::ConnectionLost || e.detail().contains(QLatin1String("SQLSTATE 34000")))
                throw DataError(unfinishedReport(*spool.db), DataErrorKind::ConnectionLost, e.detail());
            throw;
        }
    } else if (want > 0 && !spool.ledAll) {
        spool.make();
        auto st = spool.db->prepare(
            QStringLiteral("SELECT rowid, * FROM temp.%1 WHERE rowid > ?1 ORDER BY rowid LIMIT ?2").arg(spool.table));
        st.bind(1, std::max<qint64>(0, after - leadRows));
        st.bind(2, want);
        while (st.step()) {
            Row r;
            r.rowid = leadRows + st.int64(0);
            r.values.resize(nf);
            for (int c = 0; c < nf; ++c)
                r.values[c] = st.value(c + 1);
            out.push_back(std::move(r));
        }
    }
    typeRows(defs, typed, out, from);
}

} // namespace

void Query::setSpooled(bool on)
{
    close();
    spooled_ = on;
}

void Query::setLead(const QString &lead, const QString &worth)
{
    close();
    lead_ = lead;
    leadWorth_ = worth;
}

// A spool of its own for each open; a walk still reading an earlier open keeps that open's
// table, so the new one takes a free name. Nothing is read yet: the first read runs the lead
// or the statement.
void Query::spool()
{
    static std::map<QString, std::weak_ptr<Spool>> live;
    int slot = 0;
    QString table;
    for (;; ++slot) {
        table = QStringLiteral("varnok_spool_%1_%2").arg(serial_).arg(slot);
        auto it = live.find(table);
        if (it == live.end() || it->second.expired())
            break;
    }
    const bool server = db_.isServer();
    if (!server)
        db_.exec(QStringLiteral("DROP TABLE IF EXISTS temp.%1").arg(table));
    auto s = std::make_shared<Spool>();
    s->server = server;
    s->db = &db_;
    s->owner = this;
    s->table = table;
    s->sql = effectiveSql();
    s->bound = lastBound_;
    s->columns = int(defs_.size());
    // A server plans the query as written with statistics of its own: its lead is the result's
    // own text, read on a connection of its own with a plan for its first rows (readServerLead).
    // A result read within an action is read where the action's writes are seen.
    if (!lead_.isEmpty() && server && db_.actionDepth() == 0)
        s->lead = s->sql;
    if (!lead_.isEmpty() && !server) {
        bool worth = true;
        if (!leadWorth_.isEmpty()) {
            try {
                auto st = db_.prepare(leadWorth_);
                s->bindAll(st);
                worth = st.step() && st.value(0).toLongLong() != 0;
            } catch (const DataError &) {
                worth = false; // the result read as written is never wrong
            }
        }
        if (worth)
            s->lead = lead_;
    }
    live[table] = s;
    spool_ = std::move(s);
}

std::unique_ptr<QueryWalk> Query::walk(bool once)
{
    if (!spool_ || !active())
        return nullptr;
    std::unique_ptr<QueryWalk> w(new QueryWalk);
    w->spool_ = spool_;
    w->defs_ = defs_;
    w->typed_ = typed_;
    // A spool already filled (a query without a lead fills it at open) is read as it is.
    if (once && !spool_->server && !spool_->made && !spool_->ledAll) {
        // Its own text, so that no other reader takes the statement from the cache meanwhile.
        static quint64 walks = 0;
        w->stream_ = std::make_unique<SqlStatement>(
            db_.prepare(spool_->sql + QStringLiteral(" /* %1 walk %2 */").arg(spool_->table).arg(++walks)));
        spool_->bindAll(*w->stream_);
        w->streaming_ = true;
    }
    return w;
}

QueryWalk::~QueryWalk()
{
    if (stream_ && !spool_->connectionAlive())
        (void)stream_.release(); // its statement went with the connection
}

bool QueryWalk::next()
{
    if (done_)
        return false;
    if (started_ && pos_ + 1 < page_.size()) {
        ++pos_;
        return true;
    }
    if (streaming_) {
        // A row at a time, each column read from the statement only when asked for.
        started_ = true;
        if (!stream_ || !stream_->step()) {
            stream_.reset(); // the end: the read lock goes at once
            done_ = true;
            return false;
        }
        ++streamed_;
        if (current_.size() != defs_.size()) {
            current_.assign(defs_.size(), QVariant());
            readAt_.assign(defs_.size(), 0);
        }
        return true;
    }
    const bool shortPage = started_ && page_.size() < size_t(walkPage);
    const qint64 after = page_.empty() ? 0 : page_.back().rowid;
    page_.clear();
    pos_ = 0;
    if (!shortPage)
        readSpool(*spool_, after, walkPage, defs_, typed_, page_);
    started_ = true;
    done_ = page_.empty();
    return !done_;
}

int QueryWalk::fieldIndex(QStringView name) const
{
    for (int i = 0; i < int(defs_.size()); ++i)
        if (QStringView(defs_[size_t(i)].name).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QVariant QueryWalk::value(int col) const
{
    if (streaming_) {
        if (!started_ || done_ || col < 0 || col >= int(defs_.size()))
            return {};
        const size_t c = size_t(col);
        if (readAt_[c] != streamed_) {
            // As a page read whole would type it: a computed column by its first value that is
            // not null (every column a report reads is read on every row, in order).
            const QVariant raw = col < stream_->columnCount() ? stream_->value(col) : QVariant();
            if (!typed_[c] && raw.isValid() && !raw.isNull()) {
                defs_[c].type = inferredType(raw);
                typed_[c] = true;
            }
            current_[c] = fromStorage(defs_[c].type, raw);
            readAt_[c] = streamed_;
        }
        return current_[c];
    }
    if (!started_ || done_ || pos_ >= page_.size() || col < 0 || col >= int(defs_.size()))
        return {};
    return page_[pos_].values[col];
}

void Query::setSql(const QString &sql)
{
    close();
    sql_ = sql;
}

void Query::setDataSource(DataSource *src)
{
    if (source_)
        disconnect(source_, nullptr, this, nullptr);
    source_ = src;
    if (!src)
        return;
    if (src->dataset())
        src->dataset()->addDependent(this);
    connect(src, &DataSource::currentChanged, this, &Query::sourceMoved);
    connect(src, &DataSource::rowsReset, this, &Query::sourceMoved);
    connect(src, &DataSource::rowUpdated, this, &Query::sourceUpdated);
}

int Query::linkDepth() const
{
    if (source_ && source_->dataset())
        return source_->dataset()->linkDepth() + 1;
    return 0;
}

void Query::setParam(const QString &name, const QVariant &value) { params_[name.toUpper()] = value; }
void Query::clearParam(const QString &name) { params_.remove(name.toUpper()); }
void Query::clearParams() { params_.clear(); }

void Query::setUpdateTable(const QString &table)
{
    close();
    updateTable_ = canonicalTableName(table);
}

QString Query::effectiveSql() const
{
    if (updateTable_.isEmpty())
        return sql_;
    static const QRegularExpression sel(QStringLiteral("^\\s*SELECT\\s"), QRegularExpression::CaseInsensitiveOption);
    QString s = sql_;
    auto m = sel.match(s);
    if (m.hasMatch())
        s.insert(m.capturedEnd(), QStringLiteral("%1.rowid AS \"__ROWID\", ").arg(quoted(updateTable_)));
    return s;
}

QVariant Query::paramValue(const QString &name) const
{
    const QString key = name.toUpper();
    auto it = params_.find(key);
    if (it != params_.end())
        return it.value();
    Dataset *src = source_ ? source_->dataset() : nullptr;
    if (src && src->active()) {
        int col = src->fieldIndex(name);
        if (col >= 0)
            return toStorage(src->fieldDef(col).type, src->currentValue(col));
    }
    return {};
}

QVariantMap Query::boundValues(SqlStatement &st) const
{
    QVariantMap out;
    for (int i = 1; i <= st.parameterCount(); ++i) {
        const QString name = st.parameterName(i);
        out.insert(name.toUpper(), paramValue(name));
    }
    return out;
}

namespace {
constexpr int firstPage = 64;
constexpr int largestPage = 65536;
const QString pageLimit = QStringLiteral("__N");
const QString keyParam = QStringLiteral("__K");
} // namespace

// Paged when the query's shape allows it and the plan hands rows out in key order: a plan that
// sorts the whole result would sort it again for every page.
bool Query::choosePaging()
{
    const QString basis = updateTable_ + QLatin1Char('\n') + sql_;
    if (basis == pagingFor_)
        return paged_;
    pagingFor_ = basis;
    paged_ = false;
    auto shape = keyPagedSelect(sql_, db_.schema());
    if (!shape)
        return false;
    columns_ = shape->columns;
    from_ = shape->from;
    where_ = shape->where;
    keys_ = shape->keys;
    try {
        paged_ = !db_.planSorts(pageSql(false));
    } catch (const DataError &) {
        paged_ = false; // e.g. a view without rowid: read at once, as written
    }
    return paged_;
}

QString Query::pageSql(bool continued) const
{
    QStringList head;
    if (!updateTable_.isEmpty())
        head << QStringLiteral("%1.rowid AS \"__ROWID\"").arg(quoted(updateTable_));
    for (int i = 0; i < keys_.size(); ++i)
        head << QStringLiteral("%1 AS \"%2%3\"").arg(keys_[i], keyParam).arg(i);
    QString cond = where_.isEmpty() ? QString() : QLatin1Char('(') + where_ + QLatin1Char(')');
    if (continued) {
        // After the last key read: (k0, k1, ...) > (last), with nulls first as SQLite sorts them.
        const int m = int(keys_.size());
        auto p = [&](int i) { return QStringLiteral(":%1%2").arg(keyParam).arg(i); };
        auto isNull = [&](int i) { return lastKey_.value(i).isNull() || !lastKey_.value(i).isValid(); };
        QString cont = isNull(m - 1) ? keys_[m - 1] + QLatin1String(" IS NOT NULL")
                                     : QStringLiteral("%1 > %2").arg(keys_[m - 1], p(m - 1));
        for (int i = m - 2; i >= 0; --i)
            cont = isNull(i) ? QStringLiteral("(%1 IS NOT NULL OR (%1 IS NULL AND %2))").arg(keys_[i], cont)
                             : QStringLiteral("(%1 >= %2 AND (%1 > %2 OR %3))").arg(keys_[i], p(i), cont);
        cond = cond.isEmpty() ? cont : cond + QLatin1String(" AND ") + cont;
    }
    return QStringLiteral("SELECT %1, %2 FROM %3%4 ORDER BY %5 LIMIT :%6")
        .arg(head.join(QLatin1String(", ")), columns_, from_,
             cond.isEmpty() ? QString() : QLatin1String(" WHERE ") + cond, keys_.join(QLatin1String(", ")),
             pageLimit);
}

// The query's own parameters take the values bound at open, so every page reads the same rows.
void Query::bindPage(SqlStatement &st, int n) const
{
    for (int i = 1; i <= st.parameterCount(); ++i) {
        const QString name = st.parameterName(i);
        if (name == pageLimit)
            st.bind(i, n);
        else if (name.startsWith(keyParam))
            st.bind(i, lastKey_.value(QStringView(name).mid(keyParam.size()).toInt()));
        else
            st.bind(i, lastBound_.value(name.toUpper()));
    }
}

void Query::defineFields(SqlStatement &st, int first)
{
    const int ncols = st.columnCount();
    std::vector<FieldDef> defs;
    origins_.clear();
    typed_.clear();
    for (int c = first; c < ncols; ++c) {
        FieldDef def;
        def.name = resultName(st.columnName(c));
        const QString table = st.columnTable(c), origin = st.columnOrigin(c);
        const TableDef *td = (!table.isEmpty() && db_.schema()) ? db_.schema()->table(canonicalTableName(table)) : nullptr;
        const FieldDef *known = td ? td->field(origin) : nullptr;
        if (known) {
            QString n = def.name;
            def = *known;
            def.name = n;
        }
        typed_.push_back(known != nullptr);
        defs.push_back(def);
        origins_.push_back(!updateTable_.isEmpty() && canonicalTableName(table) == updateTable_ ? origin : QString());
    }
    setDefs(std::move(defs));
}

// Steps st for up to limit rows (all when negative) into out, numbering rows without a rowid
// after `numbered`, and fixes the type of computed columns by the first value the engine returns for them.
void Query::readInto(std::vector<Row> &out, SqlStatement &st, int limit, qint64 numbered)
{
    const int keys = paged_ ? int(keys_.size()) : 0;
    const int first = (hasRowid_ ? 1 : 0) + keys;
    const int nf = int(defs_.size());
    const size_t from = out.size();
    for (int got = 0; (limit < 0 || got < limit) && st.step(); ++got) {
        Row r;
        r.rowid = hasRowid_ ? st.int64(0) : numbered + qint64(out.size()) + 1;
        r.values.resize(nf);
        for (int c = 0; c < nf; ++c) {
            QVariant raw = st.value(c + first);
            if (!typed_[size_t(c)] && raw.isValid() && !raw.isNull()) {
                defs_[size_t(c)].type = inferredType(raw);
                typed_[size_t(c)] = true;
            }
            r.values[c] = raw;
        }
        if (keys) {
            lastKey_.resize(keys);
            for (int k = 0; k < keys; ++k)
                lastKey_[k] = st.value((hasRowid_ ? 1 : 0) + k);
        }
        out.push_back(std::move(r));
    }
    for (size_t i = from; i < out.size(); ++i)
        for (int c = 0; c < nf; ++c)
            out[i].values[c] = fromStorage(defs_[size_t(c)].type, out[i].values[c]);
}

void Query::prepareOpen()
{
    if (sql_.trimmed().isEmpty())
        throw DataError(QStringLiteral("%1: текст запроса не задан").arg(objectName()));
    pending_.clear();
    lastKey_.clear();
    spool_.reset();
    unreadable_ = false;
    for (const QString &t : readsTables_)
        unreadable_ = unreadable_ || !db_.mayRead(t);
    if (unreadable_) {
        // The fields as the result names them; no row is read.
        auto st = db_.prepare(effectiveSql());
        paged_ = false;
        pagingFor_.clear();
        hasRowid_ = !updateTable_.isEmpty() && st.columnCount() > 0 && st.columnName(0) == QLatin1String("__ROWID");
        defineFields(st, hasRowid_ ? 1 : 0);
        return;
    }
    {
        auto st = db_.prepare(effectiveSql());
        lastBound_ = boundValues(st);
    }
    const bool spools = spooled_ && updateTable_.isEmpty();
    if (!spools && choosePaging()) {
        auto st = db_.prepare(pageSql(false));
        hasRowid_ = !updateTable_.isEmpty() && st.columnName(0) == QLatin1String("__ROWID");
        defineFields(st, (hasRowid_ ? 1 : 0) + int(keys_.size()));
        return;
    }
    auto st = db_.prepare(effectiveSql());
    for (int i = 1; i <= st.parameterCount(); ++i)
        st.bind(i, lastBound_.value(st.parameterName(i).toUpper()));
    hasRowid_ = !updateTable_.isEmpty() && st.columnCount() > 0 && st.columnName(0) == QLatin1String("__ROWID");
    defineFields(st, hasRowid_ ? 1 : 0);
    if (spools) {
        paged_ = false;
        pagingFor_.clear();
        st.reset();
        spool();
        return;
    }
    readInto(pending_, st, -1, 0);
}

bool Query::fetchRows(int n)
{
    if (unreadable_)
        return false;
    if (spool_) {
        if (walksOnly_)
            return false; // a walk reads the result on its own
        const qint64 after = rows_.empty() ? 0 : rows_.back().rowid;
        const size_t before = rows_.size();
        readSpool(*spool_, after, std::max(n, 1), defs_, typed_, rows_);
        return int(rows_.size() - before) >= std::max(n, 1);
    }
    if (!paged_) {
        for (auto &r : pending_)
            rows_.push_back(std::move(r));
        pending_.clear();
        return false;
    }
    // Each page at least as long as what is held, so reading to the end costs a few queries.
    n = std::max({n, 1, std::min(int(rows_.size()), largestPage)});
    const bool continued = !rows_.empty() && !lastKey_.isEmpty();
    auto st = db_.prepare(pageSql(continued));
    bindPage(st, n);
    const size_t before = rows_.size();
    std::vector<Row> page;
    readInto(page, st, n, qint64(rows_.size()));
    for (auto &r : page)
        rows_.push_back(std::move(r));
    return int(rows_.size() - before) == n;
}

int Query::placeAfterPost(int oldIndex, const Row &row)
{
    // With rows still unread the posted row may belong among them: read up to it afresh.
    if (paged_ && !allFetched_)
        return -1;
    return Dataset::placeAfterPost(oldIndex, row);
}

void Query::sourceMoved()
{
    if (db_.restoring() || !active())
        return;
    checkBrowseMode();
    prepareOpen();
    state_ = State::Browse;
    resetRows();
    fetchMore(firstPage);
    cur_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    emit rowsReset();
    AfterScroll(*this);
}

void Query::sourceUpdated(int)
{
    if (db_.restoring() || !active())
        return;
    auto st = db_.prepare(effectiveSql());
    if (boundValues(st) != lastBound_)
        sourceMoved();
}

qint64 Query::writeInsert(const Row &row, const std::vector<bool> &changed)
{
    return insertStored(updateTable_, origins_, row, changed);
}

void Query::writeUpdate(const Row &row, const std::vector<bool> &changed)
{
    updateStored(updateTable_, origins_, row, changed);
}

void Query::writeDelete(const Row &row) { deleteStored(updateTable_, origins_, row); }

bool Query::rowsReadable() const
{
    return hasRowid_ && std::any_of(origins_.begin(), origins_.end(), [](const QString &o) { return !o.isEmpty(); });
}

QString Query::rowColumns() const
{
    QStringList cols;
    for (const QString &o : origins_)
        if (!o.isEmpty())
            cols << quoted(o);
    return cols.join(QLatin1String(", "));
}

void Query::takeRow(SqlStatement &st, qint64 rowid, Row &out)
{
    out.rowid = rowid;
    // Columns of other tables keep what the row showed.
    out.values = QVector<QVariant>(int(defs_.size()));
    if (editing())
        out.values = buffer_.values;
    else if (currentRowId() == rowid)
        out.values = rows_[size_t(cur_)].values;
    int i = 0;
    for (int c = 0; c < int(defs_.size()); ++c)
        if (!origins_[size_t(c)].isEmpty())
            out.values[c] = fromStorage(defs_[size_t(c)].type, st.value(i++));
}

bool Query::readRow(qint64 rowid, Row &out, bool lock)
{
    const QString cols = rowColumns();
    if (cols.isEmpty())
        return false;
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(cols, quoted(updateTable_));
    auto st = db_.prepare(lock ? db_.lockingSelect(sql) : sql);
    st.bind(1, rowid);
    if (!st.step())
        return false;
    takeRow(st, rowid, out);
    return true;
}

// ---------------------------------------------------------------- Statement

Statement::Statement(Database &db, const QString &name, QObject *parent) : QObject(parent), db_(db)
{
    setObjectName(name);
}

void Statement::setParam(const QString &name, const QVariant &value) { params_[name.toUpper()] = value; }

void Statement::exec()
{
    runAction(db_, [this] {
        auto st = db_.prepare(sql_);
        for (int i = 1; i <= st.parameterCount(); ++i)
            st.bind(i, params_.value(st.parameterName(i).toUpper()));
        st.run();
        affected_ = db_.changes();
    });
}

} // namespace varnok
