/*
 * Shows a stored table as a sorted window of rows that grows page by page, optionally narrowed to
 * the rows of one master record. prepareOpen builds the SQL and the list of order columns, so it
 * has to run before rows are fetched, read or written. fetchRows then extends rows_, starting each
 * page after the last row held. linkValue_ is the link the loaded rows belong to: it is refreshed
 * on open, on a master move and before an insert, and both fetching and placing a posted row rely
 * on it. The SQL order and compareKeys must agree, or posted rows would land where a fetch would
 * not put them.
 */
#include "Table.h"
#include "DataSource.h"

namespace varnok {

static QString quoted(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }
static int compareValues(const FieldDef &def, const QVariant &a, const QVariant &b);

Table::Table(Database &db, const QString &name, const QString &tableName, QObject *parent)
    : Dataset(db, name, parent), tableName_(tableName)
{
}

void Table::setMasterSource(DataSource *master, const QString &detailField, const QString &masterField)
{
    // Dropping the old connections also covers setting the same master twice, which would
    // otherwise run masterMoved twice for each move.
    if (master_)
        disconnect(master_, nullptr, this, nullptr);
    master_ = master;
    detailField_ = detailField;
    masterField_ = masterField.isEmpty() ? detailField : masterField;
    if (!master)
        return;
    if (master->dataset())
        master->dataset()->addDependent(this);
    connect(master, &DataSource::currentChanged, this, &Table::masterMoved);
    connect(master, &DataSource::rowsReset, this, &Table::masterMoved);
    connect(master, &DataSource::rowUpdated, this, &Table::masterUpdated);
}

// A table without a master has depth 0, its detail 1, and a detail of that detail 2.
int Table::linkDepth() const
{
    if (master_ && master_->dataset())
        return master_->dataset()->linkDepth() + 1;
    return 0;
}

QVariant Table::masterValue() const
{
    Dataset *m = master_ ? master_->dataset() : nullptr;
    if (!m || !m->active())
        return {};
    // A real column is looked up first, so the rowid fallback applies only when the master has no
    // field of that name.
    int col = m->fieldIndex(masterField_);
    // A master without a key of its own (the firm book) links its details by its rowid.
    if (col < 0 && masterField_.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0) {
        const qint64 id = m->currentRowId(); // 0 while the master row is new
        return id ? QVariant(id) : QVariant();
    }
    return col < 0 ? QVariant() : m->currentValue(col);
}

// An unlinked table passes, since it needs no value; a linked one with a null link holds no rows
// and accepts no new ones.
bool Table::linkHasValue() const { return !master_ || (linkValue_.isValid() && !linkValue_.isNull()); }

void Table::masterMoved()
{
    if (db_.restoring() || !active())
        return;
    // This runs while rows_ and linkValue_ still describe the old master row, because a pending
    // edit belongs to that row.
    checkBrowseMode();
    // The master re-sorted or re-read its rows but stays on the same row (a header whose new
    // date was stored by a line's rule): the detail holds the same rows and keeps its row.
    const QVariant link = masterValue();
    const int col = fieldIndex(detailField_);
    const bool sameMaster = linkHasValue() && !link.isNull() && link.isValid() &&
                            compareValues(defs_[size_t(col)], link, linkValue_) == 0;
    // The rowid is taken before resetRows discards the rows; 0 means there is no row to return to,
    // and the cursor goes to the first one.
    const qint64 keep = sameMaster ? currentRowId() : 0;
    linkValue_ = link;
    resetRows();
    fetchMore(64);
    if (!keep || !locate(keep))
        cur_ = rows_.empty() ? -1 : 0;
    bof_ = cur_ <= 0;
    eof_ = rows_.empty();
    emit rowsReset();
    AfterScroll(*this);
}

void Table::masterUpdated(int)
{
    if (db_.restoring() || !active())
        return;
    // Most edits of the master leave the link alone, and then the detail needs no new read.
    if (masterValue() != linkValue_)
        masterMoved();
}

QString Table::sortKey(int col) const
{
    const FieldDef &f = defs_[size_t(col)];
    return quoted(f.name) + (f.russianCollation ? QLatin1String(" COLLATE RU") : QLatin1String(""));
}

QString Table::columnList() const
{
    QStringList cols;
    // A hidden column still takes its place in the list as NULL, because rows are read by
    // position: field c is result column c + 1, after the rowid.
    for (const auto &f : defs_)
        cols << (hidden_.contains(f.name.toUpper()) ? QStringLiteral("NULL AS ") + quoted(f.name) : quoted(f.name));
    return cols.join(QLatin1String(", "));
}

void Table::prepareOpen()
{
    const TableDef &def = db_.tableDef(tableName_);
    quotedTable_ = quoted(def.name);
    storedName_ = def.name;
    unreadable_ = !db_.mayRead(def.name);
    hidden_ = db_.unreadableColumns(def.name);
    if (defs_.empty() || defs_.size() != def.fields.size())
        setDefs(def.fields);
    storedColumns_.clear();
    for (const auto &f : defs_)
        storedColumns_.push_back(f.name);
    orderCols_.clear();
    for (const QString &f : indexFields_) {
        int col = fieldIndex(f);
        if (col < 0)
            throw DataError(QStringLiteral("%1: поле индекса «%2» не найдено").arg(objectName(), f));
        if (master_ && f.compare(detailField_, Qt::CaseInsensitive) == 0)
            continue; // equal on every row of the detail
        orderCols_.push_back(col);
    }
    if (master_ && fieldIndex(detailField_) < 0)
        throw DataError(QStringLiteral("%1: поле связи «%2» не найдено").arg(objectName(), detailField_));
    linkValue_ = masterValue();

    // The closing rowid makes the order total, so rows with equal keys cannot be skipped or
    // repeated between pages. Parameter numbers are fixed: ?1 link, ?2 page size, ?3 last rowid,
    // ?10 onwards the order keys.
    QString order = QStringLiteral(" ORDER BY ");
    for (int col : orderCols_)
        order += sortKey(col) + QLatin1String(", ");
    order += QLatin1String("rowid LIMIT ?2");
    QString select = QStringLiteral("SELECT rowid, ") + columnList() + QLatin1String(" FROM ") + quotedTable_;
    QString link = master_ ? quoted(detailField_) + QLatin1String(" = ?1") : QString();
    firstSql_ = select + (master_ ? QLatin1String(" WHERE ") + link : QString()) + order;
    nextSql_ = select + QLatin1String(" WHERE ") + (master_ ? link + QLatin1String(" AND ") : QString()) +
               QLatin1String("%1") + order;
}

bool Table::fetchRows(int n)
{
    // Returning false reports that nothing more is to come, without running a query.
    if (!linkHasValue() || unreadable_)
        return false;
    QString sql = firstSql_;
    const Row *last = rows_.empty() ? nullptr : &rows_.back();
    if (last) {
        // Keyset continuation after the last fetched row: (keys, rowid) > (last keys, last rowid).
        QString cont = QStringLiteral("rowid > ?3");
        // Built from the last key inwards, so each earlier key wraps the condition on the later
        // ones. With keys A, B and a last row of A = 5, B = NULL, rowid 7, the result is: A >= 5
        // AND (A > 5 OR (B IS NOT NULL OR (B IS NULL AND rowid > 7))).
        for (int i = int(orderCols_.size()) - 1; i >= 0; --i) {
            const int col = orderCols_[size_t(i)];
            const QString c = sortKey(col);
            const QString p = QStringLiteral("?%1").arg(10 + i);
            const QVariant &v = last->values[col];
            // SQLite sorts NULL before every value, so all non-null keys follow a null one. This
            // branch uses no parameter, which is why the binding loop below skips null keys too.
            if (v.isNull() || !v.isValid())
                cont = QStringLiteral("(%1 IS NOT NULL OR (%1 IS NULL AND %2))").arg(c, cont);
            else
                cont = QStringLiteral("(%1 >= %2 AND (%1 > %2 OR %3))").arg(c, p, cont);
        }
        sql = nextSql_.arg(cont);
    }
    auto st = db_.prepare(sql);
    if (master_)
        st.bind(1, toStorage(defs_[size_t(fieldIndex(detailField_))].type, linkValue_));
    st.bind(2, n);
    if (last) {
        st.bind(3, last->rowid);
        for (int i = 0; i < int(orderCols_.size()); ++i) {
            const int col = orderCols_[size_t(i)];
            const QVariant &v = last->values[col];
            if (v.isValid() && !v.isNull())
                st.bind(10 + i, toStorage(defs_[size_t(col)].type, v));
        }
    }
    int got = 0;
    const int ncols = int(defs_.size());
    while (st.step()) {
        Row r;
        r.rowid = st.int64(0);
        r.values.resize(ncols);
        for (int c = 0; c < ncols; ++c)
            r.values[c] = fromStorage(defs_[size_t(c)].type, st.value(c + 1));
        rows_.push_back(std::move(r));
        ++got;
    }
    // A full page means there may be more. If the rows end exactly on a page boundary, the next
    // call gets none and returns false.
    return got == n;
}

void Table::initNewRow(Row &row)
{
    if (!master_)
        return;
    int col = fieldIndex(detailField_);
    row.values[col] = masterValue();
    changed_[size_t(col)] = true;
}

// The order matters: an untouched new master is refused, an edited one is stored, and only then is
// the link read, since a new master row has no rowid until it is stored.
void Table::beforeInsertCheck()
{
    if (!master_)
        return;
    Dataset *m = master_->dataset();
    if (m && m->state() == State::Insert && !m->modified())
        throw DataError(QStringLiteral("Сначала заполните и сохраните основную запись, к которой относится "
                                       "новая строка."));
    if (m && m->editing())
        m->checkBrowseMode(); // store the new master row before its first detail row
    linkValue_ = masterValue();
    if (!linkHasValue())
        throw DataError(QStringLiteral("Нет сохранённой основной записи, к которой относится новая строка."));
}

qint64 Table::writeInsert(const Row &row, const std::vector<bool> &changed)
{
    return insertStored(storedName_, storedColumns_, row, changed);
}

void Table::writeUpdate(const Row &row, const std::vector<bool> &changed)
{
    updateStored(storedName_, storedColumns_, row, changed);
}

void Table::writeDelete(const Row &row) { deleteStored(storedName_, storedColumns_, row); }

QString Table::rowColumns() const { return QStringLiteral("rowid, ") + columnList(); }

// Expects the column order of rowColumns: the rowid first, then the fields in the order of defs_.
void Table::takeRow(SqlStatement &st, qint64, Row &out)
{
    out.rowid = st.int64(0);
    out.values.resize(int(defs_.size()));
    for (int c = 0; c < int(defs_.size()); ++c)
        out.values[c] = fromStorage(defs_[size_t(c)].type, st.value(c + 1));
}

bool Table::readRow(qint64 rowid, Row &out, bool lock)
{
    if (unreadable_)
        return false;
    const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE rowid = ?1").arg(rowColumns(), quotedTable_);
    auto st = db_.prepare(lock ? db_.lockingSelect(sql) : sql);
    st.bind(1, rowid);
    if (!st.step())
        return false;
    takeRow(st, rowid, out);
    return true;
}

// Mirrors the SQL ordering in memory: nulls first and equal to each other, then by field type.
// Only the sign of the result counts.
static int compareValues(const FieldDef &def, const QVariant &a, const QVariant &b)
{
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (def.isNumeric()) {
        double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (def.type == FieldType::Date) {
        QDate x = a.toDate(), y = b.toDate();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const QString x = a.toString(), y = b.toString();
    if (def.russianCollation)
        return russianCollate(x, y);
    // Plain text is compared as UTF-8 bytes, as SQLite's default collation does for UTF-8 text.
    // When the shared length is equal the shorter comes first: "ab" precedes "abc".
    QByteArray ux = x.toUtf8(), uy = y.toUtf8();
    int r = std::memcmp(ux.constData(), uy.constData(), size_t(std::min(ux.size(), uy.size())));
    if (r == 0)
        r = ux.size() < uy.size() ? -1 : (ux.size() > uy.size() ? 1 : 0);
    return r;
}

int Table::compareKeys(const Row &a, const Row &b) const
{
    for (int col : orderCols_) {
        int r = compareValues(defs_[size_t(col)], a.values[col], b.values[col]);
        if (r != 0)
            return r;
    }
    return a.rowid < b.rowid ? -1 : (a.rowid > b.rowid ? 1 : 0);
}

// Returns the row's new index in rows_, or -1 when it is no longer among the loaded rows. An
// oldIndex below 0 means the row was not in the list before.
int Table::placeAfterPost(int oldIndex, const Row &row)
{
    if (master_) {
        const int col = fieldIndex(detailField_);
        if (compareValues(defs_[size_t(col)], row.values[col], linkValue_) != 0) {
            if (oldIndex >= 0)
                rows_.erase(rows_.begin() + oldIndex);
            return -1; // the row left this detail
        }
    }
    if (oldIndex >= 0 && compareKeys(rows_[size_t(oldIndex)], row) == 0) {
        rows_[size_t(oldIndex)] = row; // order fields unchanged: the row keeps its place
        return oldIndex;
    }
    if (oldIndex >= 0) {
        const bool afterPrev = oldIndex == 0 || compareKeys(rows_[size_t(oldIndex - 1)], row) < 0;
        const bool beforeNext =
            oldIndex + 1 >= int(rows_.size()) || compareKeys(row, rows_[size_t(oldIndex + 1)]) < 0;
        // A row that still fits between its neighbours stays put: with keys 10, 20, 30, changing
        // 20 to 25 keeps index 1. The last loaded row may stay only when everything is fetched,
        // since unread rows might belong before its new key.
        if (afterPrev && beforeNext && (oldIndex + 1 < int(rows_.size()) || allFetched_)) {
            rows_[size_t(oldIndex)] = row;
            return oldIndex;
        }
        rows_.erase(rows_.begin() + oldIndex);
    }
    auto it = std::lower_bound(rows_.begin(), rows_.end(), row,
                               [this](const Row &x, const Row &y) { return compareKeys(x, y) < 0; });
    // Inserting here would make this row the starting point of the next page, and unread rows with
    // smaller keys would be skipped.
    if (it == rows_.end() && !allFetched_)
        return -1; // belongs somewhere among the rows not read yet
    int pos = int(it - rows_.begin());
    rows_.insert(it, row);
    return pos;
}

} // namespace varnok
