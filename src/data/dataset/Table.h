#pragma once
#include "Dataset.h"

#include <QPointer>
#include <QStringList>

namespace varnok {

// A table dataset: one stored table, rows in the order of its index fields (ties in order of
// creation), optionally a detail of a master data source on one linking field. Rows are read
// page by page as the cursor or a grid reaches them.
class Table : public Dataset {
    Q_OBJECT
public:
    Table(Database &db, const QString &name, const QString &tableName, QObject *parent = nullptr);

    QString tableName() const { return tableName_; }
    // The stored table's canonical name, once opened.
    const QString &storedName() const { return storedName_; }
    void setIndexFields(const QStringList &fields) { indexFields_ = fields; }
    QStringList indexFields() const { return indexFields_; }
    // The detail holds the rows whose detailField equals masterField of the master's current row
    // (masterField "rowid": the master row's rowid).
    void setMasterSource(DataSource *master, const QString &detailField,
                         const QString &masterField = {});
    DataSource *masterSource() const { return master_; }
    int linkDepth() const override;
    bool canModify() const override { return true; }

protected:
    void prepareOpen() override;
    bool fetchRows(int n) override;
    void initNewRow(Row &row) override;
    qint64 writeInsert(const Row &row, const std::vector<bool> &changed) override;
    void writeUpdate(const Row &row, const std::vector<bool> &changed) override;
    void writeDelete(const Row &row) override;
    bool readRow(qint64 rowid, Row &out, bool lock) override;
    QString rowColumns() const override;
    void takeRow(SqlStatement &st, qint64 rowid, Row &out) override;
    bool rowsReadable() const override { return true; }
    QString storedTable() const override { return tableName_; }
    int placeAfterPost(int oldIndex, const Row &row) override;
    void beforeInsertCheck() override;

private:
    void masterMoved();
    void masterUpdated(int row);
    QVariant masterValue() const;
    bool linkHasValue() const;
    QString columnList() const;
    QString sortKey(int col) const; // the column as ORDER BY and the keyset compare it
    int compareKeys(const Row &a, const Row &b) const;

    QString tableName_;
    QString quotedTable_;
    QString storedName_;
    std::vector<QString> storedColumns_;
    QStringList indexFields_;
    QPointer<DataSource> master_;
    QString detailField_, masterField_;
    QVariant linkValue_;
    std::vector<int> orderCols_; // index fields other than the link, then rowid
    QString firstSql_, nextSql_;
    bool unreadable_ = false;  // the login may not read the table: it shows no rows
    QStringList hidden_;       // columns the login may not read: they read as empty
};

} // namespace varnok
