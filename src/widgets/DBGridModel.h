#pragma once
#include "DataSource.h"
#include "Dataset.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QVector>
#include <functional>
#include <optional>

namespace varnok {

// One column of a data grid: the field it shows, its title, whether it may be typed into, and
// the handler of its ellipsis button (no button when empty). Cells align by the field's type
// unless the column says otherwise.
struct GridColumn {
    GridColumn() = default;
    GridColumn(QString f, QString t, bool ro = false, std::function<void()> b = {})
        : field(std::move(f)), title(std::move(t)), readOnly(ro), button(std::move(b)) {}
    QString field;
    QString title;
    bool readOnly = false;
    std::function<void()> button;
    Qt::Alignment alignment = {};
};

// The rows of a data source's dataset as a table model. The model holds no rows of its own: it
// asks the dataset for the cells it is shown and lets the view fetch further pages.
class DBGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DBGridModel(QObject *parent = nullptr);

    void setDataSource(DataSource *src);
    DataSource *dataSource() const { return src_; }
    Dataset *dataset() const;
    void setColumns(QVector<GridColumn> columns);
    const QVector<GridColumn> &columns() const { return cols_; }
    // Unless told, tables are edited in the grid and query results are not.
    void setReadOnly(bool on) { readOnly_ = on; }
    // Rows the login may not write at all (the server would refuse them): read-only whatever
    // else the window says.
    void setWritesRefused(bool on) { writesRefused_ = on; }
    bool writesRefused() const { return writesRefused_; }
    bool isReadOnly() const;
    // Rows the window closes to typing and deleting, with why (a period closed by the books'
    // lock date, say): a row given a reason shows read-only, and new rows may still be added.
    using RowLock = std::function<QString(int row)>;
    void setRowLock(RowLock lock) { rowLock_ = std::move(lock); }
    // A further reason beside the one set: a row is read-only when either gives one, and the
    // first set speaks first.
    void addRowLock(RowLock lock)
    {
        if (!rowLock_) {
            rowLock_ = std::move(lock);
            return;
        }
        rowLock_ = [first = std::move(rowLock_), then = std::move(lock)](int row) {
            QString why = first(row);
            return why.isEmpty() ? then(row) : why;
        };
    }
    QString rowLock(int row) const { return rowLock_ && row >= 0 ? rowLock_(row) : QString(); }

    int fieldIndex(int column) const; // -1 when closed or unknown
    const FieldDef *fieldDef(int column) const;
    bool hasButton(int column) const;
    bool cellEditable(int column) const;
    // Writes typed text into the current row's field, starting an edit first. Throws DataError.
    void writeCell(int column, const QString &text);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

signals:
    void datasetMoved(); // the dataset's cursor went to another row
    void datasetReset(); // rows read anew; the view was reset

private:
    void resetFromDataset();
    void syncRowCount();
    void rowUpdated(int row);
    void fieldChanged(int col);
    void stateChanged();

    QPointer<DataSource> src_;
    QVector<GridColumn> cols_;
    QVector<int> fieldIdx_;
    int shown_ = 0;
    std::optional<bool> readOnly_;
    RowLock rowLock_;
    bool writesRefused_ = false;
};

} // namespace varnok
