#pragma once
#include "DataSource.h"
#include "Dataset.h"

#include <QMap>
#include <QPointer>
#include <memory>

namespace varnok {

class QueryWalk;

// A query dataset: one SQL statement with named parameters :NAME. A parameter that code has not
// set takes the same-named field of the data source's current row, and the query reruns when
// that row changes. With an update table the result is live: its rows can be edited.
// A plain SELECT whose order an index can deliver is read a page at a time by key, as a grid or
// a report reaches its rows; aggregates, groupings and sorted results are read at once.
class Query : public Dataset {
    Q_OBJECT
public:
    Query(Database &db, const QString &name, QObject *parent = nullptr);

    void setSql(const QString &sql);
    QString sql() const { return sql_; }
    void setDataSource(DataSource *src);
    DataSource *dataSource() const { return source_; }
    void setParam(const QString &name, const QVariant &value);
    void clearParam(const QString &name);
    void clearParams();
    QVariant paramValue(const QString &name) const; // as it will be bound
    void setUpdateTable(const QString &table);
    // A result walked once from first to last (a report's) is spooled: run once at open into
    // the connection's temporary store, sorted, and read from there a page at a time, rather
    // than held whole or sorted again for every page. Not for live results, nor on a database
    // server.
    void setSpooled(bool on);
    bool spooled() const { return spooled_; }
    // Only walks read the spooled result from the next open on (a run that writes its reports
    // to spreadsheets and shows nothing): the open reads no row, neither its lead nor its spool,
    // so that a walk made once sorts and reads the rows straight from the statement. The
    // dataset's own rows stay empty.
    void setWalksOnly(bool on) { walksOnly_ = on; }
    // A spooled result may be led: `lead` gives the same rows in the same order by a plan that
    // hands out its first rows at once (the order read along an index), where the result sorts
    // all its rows before the first. The first page is read from the lead and the rest spooled
    // in the same read of the books. `worth`, when given, is one value, true when the lead
    // pays for the parameters of the open (a short period is sooner sorted whole).
    void setLead(const QString &lead, const QString &worth = {});
    // The tables the result reads, where a login may be refused one (a history under the
    // goods): while it may not read any of them the result has no rows, and nothing is asked.
    void setReadsTables(const QStringList &tables) { readsTables_ = tables; }
    bool unreadable() const { return unreadable_; }
    QString lead() const { return lead_; }
    // A walk over the rows of the last open, holding one page at a time and leaving the
    // dataset's own rows and cursor alone; it keeps to that open's rows even if the query is
    // opened again meanwhile. Null unless the open result is spooled.
    // `once`: the walk goes from the first row to the last with nothing done between its steps
    // (a spreadsheet written): on SQLite it reads the rows straight from the statement as it
    // sorts and steps them, and no spool is made; it holds the file's read lock until it ends.
    std::unique_ptr<QueryWalk> walk(bool once = false);
    int linkDepth() const override;
    bool canModify() const override { return !updateTable_.isEmpty(); }

protected:
    void prepareOpen() override;
    bool fetchRows(int n) override;
    qint64 writeInsert(const Row &row, const std::vector<bool> &changed) override;
    void writeUpdate(const Row &row, const std::vector<bool> &changed) override;
    void writeDelete(const Row &row) override;
    bool readRow(qint64 rowid, Row &out, bool lock) override;
    QString rowColumns() const override;
    void takeRow(SqlStatement &st, qint64 rowid, Row &out) override;
    bool rowsReadable() const override;
    QString storedTable() const override { return updateTable_; }
    int placeAfterPost(int oldIndex, const Row &row) override;

private:
    void sourceMoved();
    void sourceUpdated(int row);
    QString effectiveSql() const;
    QVariantMap boundValues(SqlStatement &st) const;
    bool choosePaging();
    QString pageSql(bool continued) const;
    void bindPage(SqlStatement &st, int n) const;
    void defineFields(SqlStatement &st, int first);
    void readInto(std::vector<Row> &out, SqlStatement &st, int limit, qint64 numbered);
    void spool();
    friend struct Spool;
    bool connectionAlive() const { return !dbGone_ && db_.isOpen(); }

    QString sql_;
    QPointer<DataSource> source_;
    QMap<QString, QVariant> params_; // set by code, keys upper-case
    QVariantMap lastBound_;
    QString updateTable_;
    std::vector<QString> origins_; // stored column behind each field, for live results
    std::vector<Row> pending_; // rows of a query read at once, until the first fetch takes them
    bool hasRowid_ = false;
    std::vector<bool> typed_; // whether a field's type is known yet

    // Paging by key: rows come ordered by keys_, a page continues after lastKey_.
    bool paged_ = false;
    QString pagingFor_; // the text the paging decision was made for
    QString columns_, from_, where_;
    QStringList keys_;
    QVector<QVariant> lastKey_;

    bool spooled_ = false;
    bool walksOnly_ = false;
    QStringList readsTables_;
    bool unreadable_ = false;
    QString lead_, leadWorth_;
    int serial_ = 0;                       // names this query's spool tables
    std::shared_ptr<struct Spool> spool_;  // of the last open, shared with its walks
};

// The forward walk of a spooled result (Query::walk()).
class QueryWalk {
public:
    ~QueryWalk();
    QueryWalk(const QueryWalk &) = delete;
    QueryWalk &operator=(const QueryWalk &) = delete;

    bool next(); // to the first row on the first call; false once past the last
    int fieldIndex(QStringView name) const;
    QVariant value(int col) const; // of the current row, as the query's field would give it

private:
    friend class Query;
    QueryWalk() = default;

    std::shared_ptr<Spool> spool_;
    std::unique_ptr<SqlStatement> stream_; // a walk made once: its own statement, till its end
    bool streaming_ = false;
    qint64 streamed_ = 0; // rows stepped
    // Streaming: the current row's columns read so far, each with the row it was read on.
    mutable std::vector<QVariant> current_;
    mutable std::vector<qint64> readAt_;
    mutable std::vector<FieldDef> defs_;
    mutable std::vector<bool> typed_;
    std::vector<Row> page_;
    size_t pos_ = 0;
    bool started_ = false, done_ = false;
};

// A statement without result rows (UPDATE, INSERT ... SELECT, DELETE) with named parameters.
class Statement : public QObject {
    Q_OBJECT
public:
    Statement(Database &db, const QString &name, QObject *parent = nullptr);
    void setSql(const QString &sql) { sql_ = sql; }
    QString sql() const { return sql_; }
    void setParam(const QString &name, const QVariant &value);
    void clearParams() { params_.clear(); }
    // Runs as one action of its own, or inside the action already under way.
    void exec();
    int rowsAffected() const { return affected_; }

private:
    Database &db_;
    QString sql_;
    QMap<QString, QVariant> params_;
    int affected_ = 0;
};

} // namespace varnok
