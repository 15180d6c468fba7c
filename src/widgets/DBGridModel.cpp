/*
 * Presents the dataset behind a data source as a Qt table model, reading cell values from the
 * dataset on request. Two cached members must stay in step with it: shown_, the row count last
 * announced to the views, and fieldIdx_, which maps each grid column to a dataset field, or -1.
 * Signals from the source either rebuild both inside a model reset or bring the row count up to
 * date through insert and remove notices. Typed text goes the other way, normalised first and then
 * written to the dataset's current row.
 */
#include "DBGridModel.h"
#include "ErrorBox.h"
#include "Field.h"
#include "FieldInput.h"
#include "Table.h"

namespace varnok {

DBGridModel::DBGridModel(QObject *parent) : QAbstractTableModel(parent) {}

void DBGridModel::setDataSource(DataSource *src)
{
    // A replaced source would otherwise keep driving this model, and setting the same source twice
    // would run each handler twice.
    if (src_)
        disconnect(src_, nullptr, this, nullptr);
    src_ = src;
    if (src_) {
        connect(src_, &DataSource::rowsReset, this, &DBGridModel::resetFromDataset);
        connect(src_, &DataSource::datasetChanged, this, &DBGridModel::resetFromDataset);
        // The row count is synced before datasetMoved goes out, so a listener that selects the new
        // current row finds it already in the model.
        connect(src_, &DataSource::currentChanged, this, [this] {
            syncRowCount();
            emit datasetMoved();
        });
        connect(src_, &DataSource::rowUpdated, this, &DBGridModel::rowUpdated);
        connect(src_, &DataSource::fieldChanged, this, &DBGridModel::fieldChanged);
        connect(src_, &DataSource::stateChanged, this, &DBGridModel::stateChanged);
    }
    resetFromDataset();
}

Dataset *DBGridModel::dataset() const { return src_ ? src_->dataset() : nullptr; }

void DBGridModel::setColumns(QVector<GridColumn> columns)
{
    beginResetModel();
    cols_ = std::move(columns);
    // Until resetFromDataset() looks the names up, each column maps to -1 and reads as empty, so
    // no view can pair a new column with an old field index.
    fieldIdx_.fill(-1, cols_.size());
    endResetModel();
    resetFromDataset();
}

// The first matching rule wins. Refused writes and missing table rights come before the window's
// own setting, so setReadOnly(false) opens a query result but not a table the login may not write.
bool DBGridModel::isReadOnly() const
{
    if (writesRefused_)
        return true;
    // A table the login may not write, in any window: the server would refuse the post.
    if (auto *t = qobject_cast<Table *>(dataset()); t && t->active() && !t->database().mayWrite(t->storedName()))
        return true;
    if (readOnly_)
        return *readOnly_; // a live query result may be edited when the window says so
    return !qobject_cast<Table *>(dataset());
}

void DBGridModel::resetFromDataset()
{
    beginResetModel();
    Dataset *ds = dataset();
    fieldIdx_.fill(-1, cols_.size());
    if (ds && ds->active())
        for (int c = 0; c < cols_.size(); ++c)
            fieldIdx_[c] = ds->fieldIndex(cols_[c].field);
    // The count changes between the begin and end calls, as Qt requires, and a closed or absent
    // dataset counts as zero rows.
    shown_ = ds && ds->active() ? ds->rowCount() : 0;
    endResetModel();
    emit datasetReset();
}

// Compares only counts, so a difference is announced at the end of the table. Growing from 5 rows
// to 8 inserts rows 5 to 7, and shrinking from 8 to 5 removes the same inclusive range. Equal
// counts do nothing, so repeated calls are harmless.
void DBGridModel::syncRowCount()
{
    Dataset *ds = dataset();
    const int n = ds && ds->active() ? ds->rowCount() : 0;
    if (n > shown_) {
        beginInsertRows({}, shown_, n - 1);
        shown_ = n;
        endInsertRows();
    } else if (n < shown_) {
        beginRemoveRows({}, n, shown_ - 1);
        shown_ = n;
        endRemoveRows();
    }
}

void DBGridModel::rowUpdated(int row)
{
    // With no columns the last column would be -1 and the index invalid, and a row past shown_ has
    // not been announced to the views yet.
    if (row >= 0 && row < shown_ && !cols_.isEmpty())
        emit dataChanged(index(row, 0), index(row, int(cols_.size()) - 1));
}

void DBGridModel::fieldChanged(int)
{
    if (Dataset *ds = dataset())
        rowUpdated(ds->recNo());
}

void DBGridModel::stateChanged()
{
    syncRowCount();
    // The indicator mark depends on the dataset's state, and the row that last carried it is not
    // remembered, so the whole vertical header is refreshed.
    if (shown_ > 0)
        emit headerDataChanged(Qt::Vertical, 0, shown_ - 1);
}

int DBGridModel::fieldIndex(int column) const
{
    return column >= 0 && column < fieldIdx_.size() ? fieldIdx_[column] : -1;
}

const FieldDef *DBGridModel::fieldDef(int column) const
{
    const int fi = fieldIndex(column);
    return fi < 0 ? nullptr : &dataset()->fieldDef(fi);
}

bool DBGridModel::hasButton(int column) const
{
    return column >= 0 && column < cols_.size() && bool(cols_[column].button);
}

// Leaves row locks out, as it judges the column alone; flags() adds the lock of the particular
// row.
bool DBGridModel::cellEditable(int column) const
{
    const FieldDef *def = fieldDef(column);
    return def && !isReadOnly() && !cols_[column].readOnly && !def->readOnly;
}

void DBGridModel::writeCell(int column, const QString &text)
{
    Dataset *ds = dataset();
    const FieldDef *def = fieldDef(column);
    if (!ds || !def)
        return;
    // The lock is checked only in Browse state, which lets a new row be filled in even where a
    // lock would give a reason.
    if (const QString closed = rowLock(ds->recNo()); !closed.isEmpty() && ds->state() == Dataset::State::Browse)
        throw DataError(closed);
    // Normalising comes before edit(), so refused text throws without putting the row into edit.
    // The column title lets the error name the field as the user sees it.
    const QString value = fieldinput::normalise(*def, text, cols_[column].title);
    if (!ds->editing())
        ds->edit();
    ds->field(fieldIndex(column)).setAsString(value);
}

int DBGridModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : shown_; }

int DBGridModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(cols_.size()); }

QVariant DBGridModel::data(const QModelIndex &index, int role) const
{
    Dataset *ds = dataset();
    const int fi = fieldIndex(index.column());
    // Checks against the dataset's own count, since shown_ may lag behind until the next sync.
    if (!ds || fi < 0 || index.row() >= ds->rowCount())
        return {};
    const FieldDef &def = ds->fieldDef(fi);
    switch (role) {
    case Qt::DisplayRole:
        return fieldtext::display(def, ds->cell(index.row(), fi));
    case Qt::EditRole:
        return fieldinput::editText(def, ds->cell(index.row(), fi));
    case Qt::ToolTipRole:
        // The whole text of a cell the column may cut.
        if (def.type == FieldType::String || def.type == FieldType::Memo)
            return fieldtext::display(def, ds->cell(index.row(), fi));
        return {};
    case Qt::TextAlignmentRole:
        // A zero alignment means the column set none, and the field's type decides.
        if (const int a = cols_[index.column()].alignment.toInt())
            return a;
        return def.isNumeric() ? int(Qt::AlignRight | Qt::AlignVCenter) : int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant DBGridModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (o == Qt::Horizontal)
        return section < cols_.size() ? cols_[section].title : QString();
    // The row indicator: the current row, the row being edited, the new row.
    Dataset *ds = dataset();
    if (!ds || section != ds->recNo())
        return QString();
    switch (ds->state()) {
    case Dataset::State::Insert:
        return QStringLiteral("*");
    case Dataset::State::Edit:
        return QStringLiteral("I");
    default:
        return QStringLiteral("▶");
    }
}

Qt::ItemFlags DBGridModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (cellEditable(index.column()) && rowLock(index.row()).isEmpty())
        f |= Qt::ItemIsEditable;
    return f;
}

bool DBGridModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid())
        return false;
    // The index's row is not passed on: the text lands in the dataset's current row, so the cursor
    // must already stand on the edited one.
    return guarded([&] { writeCell(index.column(), value.toString()); });
}

bool DBGridModel::canFetchMore(const QModelIndex &parent) const
{
    Dataset *ds = dataset();
    return !parent.isValid() && ds && ds->canFetchMore();
}

void DBGridModel::fetchMore(const QModelIndex &parent)
{
    Dataset *ds = dataset();
    if (parent.isValid() || !ds)
        return;
    guarded([&] { ds->fetchMore(256); });
    // Runs even after a failed fetch, so rows that did arrive are still announced.
    syncRowCount();
}

} // namespace varnok
