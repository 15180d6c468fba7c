#pragma once
#include "Dataset.h"

#include <QMap>
#include <QPointer>

namespace varnok {

// A query dataset: one SQL statement with named parameters :NAME. A parameter that code has not
// set takes the same-named field of the data source's current row, and the query reruns when
// that row changes. With an update table the result is live: its rows can be edited.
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
    int linkDepth() const override;
    bool canModify() const override { return !updateTable_.isEmpty(); }

protected:
    void prepareOpen() override;
    bool fetchRows(int n) override;
    qint64 writeInsert(const Row &row, const std::vector<bool> &changed) override;
    void writeUpdate(const Row &row, const std::vector<bool> &changed) override;
    void writeDelete(qint64 rowid) override;
    bool readRow(qint64 rowid, Row &out) override;

private:
    void sourceMoved();
    void sourceUpdated(int row);
    QString effectiveSql() const;
    QVariantMap boundValues(SqlStatement &st) const;

    QString sql_;
    QPointer<DataSource> source_;
    QMap<QString, QVariant> params_; // set by code, keys upper-case
    QVariantMap lastBound_;
    QString updateTable_;
    std::vector<QString> origins_; // stored column behind each field, for live results
    std::vector<Row> pending_;
    bool hasRowid_ = false;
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
