#include "Dataset.h"
#include "RunAction.h"

#include <QHash>

namespace varnok {

namespace {
constexpr int firstChunk = 64;
// The least that ensureFetched reads at a time, so scrolling row by row does not cause a read for
// each row.
constexpr int nextChunk = 256;

// Takes the row a post's write returned, when it returned this one; the slot is empty after.
bool takeReturned(Row &returned, qint64 rowid, Row &fresh)
{
    // A rowid of 0 stands for no row and is not accepted as a match.
    const bool got = rowid != 0 && returned.rowid == rowid;
    if (got)
        fresh = std::move(returned);
    returned = {};
    return got;
}
} // namespace

Dataset::Dataset(Database &db, const QString &name, QObject *parent) : QObject(parent), db_(db)
{
    setObjectName(name);
    db_.registerDataset(this);
}

Dataset::~Dataset()
{
    if (!dbGone_)
        db_.unregisterDataset(this);
}

void Dataset::setDefs(std::vector<FieldDef> defs)
{
    defs_ = std::move(defs);
    // Each Field knows its definition by index, so the set is rebuilt whole. Pointers got from
    // findField before this call are no longer valid.
    fields_.clear();
    for (int i = 0; i < int(defs_.size()); ++i)
        fields_.push_back(std::make_unique<Field>(*this, i));
}

Field *Dataset::findField(QStringView name)
{
    int i = fieldIndex(name);
    return i < 0 ? nullptr : fields_[size_t(i)].get();
}

int Dataset::fieldIndex(QStringView name) const
{
    // Case does not matter, and of two equal names the first wins.
    for (int i = 0; i < int(defs_.size()); ++i)
        if (QStringView(defs_[size_t(i)].name).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

Field &Dataset::fieldByName(QStringView name)
{
    if (Field *f = findField(name))
        return *f;
    throw DataError(QStringLiteral("%1: поле «%2» не найдено").arg(objectName(), name.toString()));
}

// ---------------------------------------------------------------- open and close

void Dataset::open()
{
    if (active())
        return;
    // Runs before anything else changes, so if it throws the dataset is still closed.
    prepareOpen();
    resetRows();
    // Must come before the fetch: fetchMore does nothing while the state is Inactive.
    state_ = State::Browse;
    fetchMore(firstChunk);
    cur_ = rows_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = rows_.empty();
    emit stateChanged();
    emit rowsReset();
    AfterOpen(*this);
    AfterScroll(*this);
}

void Dataset::close()
{
    if (!active())
        return;
    // Noted before closeQuietly wipes the state. An edit in progress is dropped here, not posted.
    const bool discarded = editing();
    closeQuietly();
    emit stateChanged();
    emit rowsReset();
    if (discarded)
        AfterCancel(*this);
}

// Clears the rows and the edit without a signal; callers announce it themselves when the outside
// should know.
void Dataset::closeQuietly()
{
    state_ = State::Inactive;
    rows_.clear();
    buffer_ = {};
    changed_.clear();
    modified_ = false;
    cur_ = -1;
    allFetched_ = true;
    bof_ = eof_ = true;
}

// Closed and opened again as one change: details, queries and grids follow once, to the new
// rows, not first to no rows at all (a query on the closed rows would run for nothing).
void Dataset::reopen()
{
    if (!active()) {
        open();
        return;
    }
    const bool discarded = editing();
    closeQuietly();
    if (discarded)
        AfterCancel(*this);
    try {
        open();
    } catch (...) {
        // The silent close has not been announced yet, so a failed open must do it, or the views
        // would go on showing rows that are gone.
        emit stateChanged();
        emit rowsReset();
        throw;
    }
}

void Dataset::resetRows()
{
    rows_.clear();
    allFetched_ = false;
}

void Dataset::fetchMore(int n)
{
    if (state_ == State::Inactive || allFetched_)
        return;
    // fetchRows returning false means that there is nothing left to read.
    if (!fetchRows(n))
        allFetched_ = true;
}

void Dataset::fetchAll()
{
    while (canFetchMore())
        fetchMore(4096);
}

void Dataset::ensureFetched(int index)
{
    while (index >= int(rows_.size()) && canFetchMore())
        fetchMore(std::max(nextChunk, index + 1 - int(rows_.size())));
}

bool Dataset::locate(qint64 rowid)
{
    // scanned carries on across batches, so no row is compared twice. A hit moves cur_ without any
    // signal; a miss has read all the remaining rows and leaves cur_ alone.
    for (size_t scanned = 0;;) {
        for (; scanned < rows_.size(); ++scanned)
            if (rows_[scanned].rowid == rowid) {
                cur_ = int(scanned);
                return true;
            }
        if (!canFetchMore())
            return false;
        fetchMore(4096);
    }
}

// ---------------------------------------------------------------- moves

void Dataset::setCurrent(int index, bool scrollEvent)
{
    // Staying on the same row is silent. Otherwise cur_ is set before the signal, so that
    // listeners already read the new row.
    if (index == cur_)
        return;
    cur_ = index;
    emit currentChanged();
    if (scrollEvent)
        AfterScroll(*this);
}

void Dataset::first()
{
    checkBrowseMode();
    setCurrent(rows_.empty() ? -1 : 0);
    bof_ = true;
    eof_ = rows_.empty();
}

void Dataset::last()
{
    checkBrowseMode();
    fetchAll();
    setCurrent(int(rows_.size()) - 1);
    eof_ = true;
    bof_ = rows_.empty();
}

bool Dataset::next()
{
    if (!active())
        return false;
    checkBrowseMode();
    // Reads ahead just enough to learn whether another row exists. At the end the cursor stays on
    // the last row and only eof_ tells the caller to stop.
    ensureFetched(cur_ + 1);
    if (cur_ + 1 < int(rows_.size())) {
        setCurrent(cur_ + 1);
        bof_ = eof_ = false;
        return true;
    }
    eof_ = true;
    return false;
}

bool Dataset::prior()
{
    if (!active())
        return false;
    checkBrowseMode();
    if (cur_ > 0) {
        setCurrent(cur_ - 1);
        bof_ = eof_ = false;
        return true;
    }
    bof_ = true;
    return false;
}

void Dataset::moveTo(int row)
{
    if (!active())
        return;
    checkBrowseMode();
    ensureFetched(row);
    // Past the end means the last row: 50 in a set of 10 gives 9. With no rows both bounds are -1.
    int target = std::clamp(row, rows_.empty() ? -1 : 0, int(rows_.size()) - 1);
    setCurrent(target);
    bof_ = target <= 0;
    eof_ = rows_.empty();
}

bool Dataset::moveToRowId(qint64 rowid)
{
    if (!active())
        return false;
    checkBrowseMode();
    // 0 is also what currentRowId gives when there is no row, so it does not count as already
    // found.
    if (currentRowId() == rowid && rowid != 0)
        return true;
    const int was = cur_;
    if (!locate(rowid))
        return false;
    const int found = cur_;
    // locate has moved cur_ silently. It is put back so that setCurrent sees a change and sends
    // the signals.
    cur_ = was;
    setCurrent(found);
    bof_ = found <= 0;
    eof_ = false;
    return true;
}

bool Dataset::isEmpty() const { return rows_.empty(); }

int Dataset::recNo() const { return state_ == State::Insert ? insertPos_ : cur_; }

// The row being inserted lives in buffer_, not in rows_, so it is added to the count.
int Dataset::rowCount() const { return int(rows_.size()) + (state_ == State::Insert ? 1 : 0); }

qint64 Dataset::currentRowId() const
{
    if (state_ == State::Insert)
        return 0;
    return cur_ >= 0 && cur_ < int(rows_.size()) ? rows_[size_t(cur_)].rowid : 0;
}

qint64 Dataset::rowIdAt(int row)
{
    // Views see the new row at insertPos_ and the later ones shifted down by one. With insertPos_
    // 2, row 2 is the buffer and has no rowid yet, and row 5 is rows_[4].
    if (state_ == State::Insert) {
        if (row == insertPos_)
            return 0;
        if (row > insertPos_)
            --row;
    }
    ensureFetched(row);
    return row >= 0 && row < int(rows_.size()) ? rows_[size_t(row)].rowid : 0;
}

QVariant Dataset::cell(int row, int col)
{
    if (state_ == State::Insert) {
        if (row == insertPos_)
            return buffer_.values.value(col);
        if (row > insertPos_)
            --row;
    }
    ensureFetched(row);
    if (row < 0 || row >= int(rows_.size()))
        return {};
    // The row being edited shows its typed values; rows_ keeps the stored ones until the post.
    if (state_ == State::Edit && row == cur_)
        return buffer_.values.value(col);
    return rows_[size_t(row)].values.value(col);
}

QVariant Dataset::originalValue(int col) const
{
    return state_ == State::Edit ? original_.values.value(col) : QVariant();
}

QVariant Dataset::currentValue(int col) const
{
    if (editing())
        return buffer_.values.value(col);
    if (cur_ >= 0 && cur_ < int(rows_.size()))
        return rows_[size_t(cur_)].values.value(col);
    return {};
}

void Dataset::writeField(int col, const QVariant &value)
{
    if (!editing())
        throw DataError(QStringLiteral("%1: набор данных не находится в режиме редактирования")
                            .arg(objectName()));
    const FieldDef &def = defs_.at(size_t(col));
    if (def.type == FieldType::AutoInc)
        throw DataError(QStringLiteral("Поле «%1» нельзя изменить").arg(def.name));
    QVariant v = value;
    // Null goes in as it is. Text for a field that is not textual is parsed, strings are cut to
    // the field's width, and the rest goes to storage form and back, so the buffer holds the value
    // in the form storage gives it.
    if (v.isValid() && !v.isNull()) {
        if (v.typeId() == QMetaType::QString && def.type != FieldType::String &&
            def.type != FieldType::Memo)
            v = fieldtext::parse(def, v.toString());
        else if (def.type == FieldType::String)
            v = fieldtext::cutToWidth(v.toString(), def.size);
        else
            v = fromStorage(def.type, toStorage(def.type, v));
    }
    buffer_.values[col] = v;
    changed_[size_t(col)] = true;
    // Set even when the value equals the old one, so checkBrowseMode will post this row, not
    // cancel it.
    modified_ = true;
    emit fieldChanged(col);
}

// ---------------------------------------------------------------- editing

void Dataset::readOnlyError() const
{
    throw DataError(QStringLiteral("%1: набор данных нельзя изменять").arg(objectName()));
}

void Dataset::insert() { beginInsert(false); }

// After the rows read so far: a grid appends only from its last row.
void Dataset::append() { beginInsert(true); }

void Dataset::beginInsert(bool atEnd)
{
    if (!active())
        throw DataError(QStringLiteral("%1: набор данных закрыт").arg(objectName()));
    checkBrowseMode();
    if (!canModify())
        readOnlyError();
    beforeInsertCheck();
    BeforeInsert(*this);
    // A plain insert goes above the current row, or to position 0 when there is none.
    startInsert(atEnd ? int(rows_.size()) : std::max(cur_, 0));
}

void Dataset::startInsert(int pos)
{
    buffer_ = Row{0, QVector<QVariant>(int(defs_.size()))};
    changed_.assign(defs_.size(), false);
    initNewRow(buffer_);
    insertPos_ = pos;
    state_ = State::Insert;
    OnNewRecord(*this);
    modified_ = false;
    emit stateChanged();
    emit rowsReset();
}

void Dataset::edit()
{
    if (editing())
        return;
    if (!active())
        throw DataError(QStringLiteral("%1: набор данных закрыт").arg(objectName()));
    if (isEmpty()) {
        insert();
        return;
    }
    if (!canModify())
        readOnlyError();
    // The edit starts from what is stored now, and its post expects to find exactly that.
    const qint64 chosen = currentRowId();
    // Inside an action, a row already read by lockCurrent with nothing written since needs no
    // second read.
    if (!readUnderLock(chosen))
        refreshCurrent();
    // When the row is gone, refreshCurrent removes it and the cursor falls on a neighbour;
    // comparing keys keeps the edit from opening on the wrong row.
    if (currentRowId() != chosen)
        throw DataError(QStringLiteral("%1: запись не найдена, она была удалена").arg(objectName()));
    if (BeforeEdit)
        runAction(db_, [this] { BeforeEdit(*this); });
    buffer_ = rows_[size_t(cur_)];
    // The buffer starts equal to the original. updateStored later compares the table with
    // original_, while buffer_ takes the typing.
    original_ = buffer_;
    changed_.assign(defs_.size(), false);
    modified_ = false;
    state_ = State::Edit;
    emit stateChanged();
}

void Dataset::cancel()
{
    if (state_ == State::Insert) {
        state_ = State::Browse;
        buffer_ = {};
        modified_ = false;
        // rows_ never held the new row, so dropping the buffer is enough; the cursor is only kept
        // within the rows.
        if (cur_ >= int(rows_.size()))
            cur_ = int(rows_.size()) - 1;
        emit stateChanged();
        emit rowsReset();
        AfterCancel(*this);
    } else if (state_ == State::Edit) {
        state_ = State::Browse;
        buffer_ = {};
        modified_ = false;
        emit stateChanged();
        emit rowUpdated(cur_);
        AfterCancel(*this);
    }
}

void Dataset::addDependent(Dataset *ds)
{
    if (ds && std::find(dependents_.begin(), dependents_.end(), ds) == dependents_.end())
        dependents_.push_back(ds);
}

void Dataset::checkBrowseMode()
{
    // Dependents settle first, so their pending rows are posted before this dataset's own. The
    // call recurses through their dependents, which therefore must not form a ring.
    for (const auto &d : dependents_)
        if (d && d->active())
            d->checkBrowseMode();
    if (!editing())
        return;
    // Changed rows are posted, which may throw and so stop the move that asked for it; untouched
    // ones are cancelled.
    if (modified_)
        post();
    else
        cancel();
}

void Dataset::post()
{
    if (!editing())
        return;
    runAction(db_, [this] {
        if (!editing()) // put back by a retried action's rollback, and not found again
            throw DataError(QStringLiteral("%1: запись не найдена, она была удалена").arg(objectName()));
        doPost();
    });
}

void Dataset::refresh()
{
    if (!active())
        return;
    checkBrowseMode();
    const qint64 keep = currentRowId();
    const int at = cur_;
    const int had = int(rows_.size());
    std::vector<Row> shown = std::move(rows_);
    try {
        prepareOpen();
        resetRows();
        fetchMore(std::max(had, firstChunk));
    } catch (const DataError &) {
        // Not read (the server out of reach): the rows stay as they were shown, and the next
        // refresh reads them again.
        rows_ = std::move(shown);
        allFetched_ = true;
        throw;
    }
    if (keep == 0)
        cur_ = rows_.empty() ? -1 : std::clamp(at, 0, int(rows_.size()) - 1);
    else if (!locate(keep))
        cur_ = rows_.empty() ? -1 : nearestTo(shown, at);
    bof_ = cur_ <= 0;
    eof_ = rows_.empty();
    emit rowsReset();
    emit currentChanged();
    AfterScroll(*this);
}

void Dataset::lockCurrent()
{
    const qint64 rowid = currentRowId();
    if (rowid == 0 || storedTable().isEmpty())
        return;
    // Outside an action, during an edit or where rows cannot be read singly, the lock is a call of
    // its own, and the refresh then does what it can.
    if (db_.actionDepth() == 0 || editing() || !rowsReadable()) {
        db_.lockRow(storedTable(), rowid);
        refreshCurrent();
        return;
    }
    // One statement holds the row and reads it again.
    rereadCurrent(true);
    if (currentRowId() == rowid)
        held_ = {db_.actionSerial(), db_.totalChanges(), rowid};
}

// The row lockCurrent holds in this action, with nothing written since it was read: it is what
// is stored, and no other workstation can change it before the action ends.
bool Dataset::readUnderLock(qint64 rowid) const
{
    return rowid != 0 && db_.actionDepth() > 0 && held_.rowid == rowid && held_.action == db_.actionSerial() &&
           held_.changes == db_.totalChanges();
}

void Dataset::refreshCurrent() { rereadCurrent(false); }

void Dataset::rereadCurrent(bool lock)
{
    // Rows that cannot be read singly must stop here, because a false from readRow is taken below
    // as a deleted row.
    if (!active() || editing() || !rowsReadable() || cur_ < 0 || cur_ >= int(rows_.size()))
        return;
    Row fresh;
    if (readRow(rows_[size_t(cur_)].rowid, fresh, lock)) {
        // An unchanged row sends no signal.
        if (fresh.values != rows_[size_t(cur_)].values) {
            rows_[size_t(cur_)] = std::move(fresh);
            emit rowUpdated(cur_);
        }
        return;
    }
    rows_.erase(rows_.begin() + cur_);
    if (cur_ >= int(rows_.size()))
        cur_ = int(rows_.size()) - 1;
    bof_ = cur_ <= 0;
    eof_ = rows_.empty();
    emit rowsReset();
    AfterScroll(*this);
}

void Dataset::doPost()
{
    BeforePost(*this);
    Row fresh;
    if (state_ == State::Insert) {
        // Emptied before the write, so that a row left from an earlier one is not taken for this
        // result.
        returned_ = {};
        qint64 rowid = writeInsert(buffer_, changed_);
        // The stored row comes from the write itself, failing that from a read by key, and as a
        // last resort from the buffer.
        if (!takeReturned(returned_, rowid, fresh) && !readRow(rowid, fresh))
            fresh = Row{rowid, buffer_.values};
        state_ = State::Browse;
        buffer_ = {};
        modified_ = false;
        int pos = placeAfterPost(-1, fresh);
        // A negative place means that the position is unknown: the rows are read again and the new
        // one is looked up by key.
        if (pos < 0) {
            resetRows();
            fetchMore(firstChunk);
            if (!locate(rowid))
                cur_ = rows_.empty() ? -1 : 0;
        } else {
            cur_ = pos;
        }
        emit stateChanged();
        emit rowsReset();
    } else {
        returned_ = {};
        writeUpdate(buffer_, changed_);
        // Taken now, because buffer_ is emptied before the rowid is needed for the lookup.
        const qint64 rowid = buffer_.rowid;
        if (!takeReturned(returned_, rowid, fresh) && !readRow(rowid, fresh))
            fresh = buffer_;
        state_ = State::Browse;
        buffer_ = {};
        original_ = {};
        modified_ = false;
        const int old = cur_;
        int pos = placeAfterPost(old, fresh);
        emit stateChanged();
        // A row that kept its place needs only its own update; one that moved needs the whole view
        // reset.
        if (pos == old) {
            emit rowUpdated(old);
        } else {
            if (pos < 0) {
                resetRows();
                fetchMore(firstChunk);
                if (!locate(rowid))
                    cur_ = rows_.empty() ? -1 : 0;
            } else {
                cur_ = pos;
            }
            emit rowsReset();
        }
    }
    AfterPost(*this);
}

int Dataset::placeAfterPost(int oldIndex, const Row &row)
{
    // Default: the row keeps its place (queries), a new row goes where it was inserted.
    if (oldIndex >= 0) {
        rows_[size_t(oldIndex)] = row;
        return oldIndex;
    }
    // A negative oldIndex marks a new row. The clamp is for rows_ having become shorter than when
    // the insert began.
    int pos = std::clamp(insertPos_, 0, int(rows_.size()));
    rows_.insert(rows_.begin() + pos, row);
    return pos;
}

void Dataset::remove()
{
    // A row not yet stored has nothing to delete.
    if (state_ == State::Insert) {
        cancel();
        return;
    }
    if (!active())
        throw DataError(QStringLiteral("%1: набор данных закрыт").arg(objectName()));
    if (isEmpty())
        throw DataError(QStringLiteral("Операция невозможна: набор данных пуст"));
    // The implicit post may re-sort or re-read the rows (its rules post other datasets): what
    // goes is the row the user chose, found again by its key.
    const qint64 chosen = currentRowId();
    checkBrowseMode();
    if (!canModify())
        readOnlyError();
    if (currentRowId() != chosen && !moveToRowId(chosen))
        throw DataError(QStringLiteral("%1: запись не найдена, она была удалена").arg(objectName()));
    // The row as the user saw it: a retried action reads the rows again, but what goes must
    // still be what was chosen.
    const Row asRead = rows_[size_t(cur_)];
    runAction(db_, [this, &asRead] { doRemove(asRead); });
}

void Dataset::doRemove(const Row &asRead)
{
    // A retry may have read the rows again, so the cursor is first brought back to the chosen key.
    if (currentRowId() != asRead.rowid && !moveToRowId(asRead.rowid))
        throw DataError(QStringLiteral("%1: запись не найдена, она была удалена").arg(objectName()));
    BeforeDelete(*this);
    // Gets the row as the user saw it, not as it was just read again, so a change made in between
    // is refused, not deleted unseen.
    writeDelete(asRead);
    rows_.erase(rows_.begin() + cur_);
    if (cur_ >= int(rows_.size()))
        cur_ = int(rows_.size()) - 1;
    eof_ = rows_.empty();
    emit rowsReset();
    AfterDelete(*this);
}

static QString quotedName(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

qint64 Dataset::insertStored(const QString &table, const std::vector<QString> &columns, const Row &row,
                             const std::vector<bool> &changed)
{
    QStringList cols, marks;
    QVector<QVariant> vals;
    for (int c = 0; c < int(defs_.size()); ++c) {
        // columns and changed run parallel to defs_. Untouched fields are left to the table's
        // defaults, and fields without a column or numbered by the database are not written.
        if (!changed[size_t(c)] || columns[size_t(c)].isEmpty() || defs_[size_t(c)].type == FieldType::AutoInc)
            continue;
        cols << quotedName(columns[size_t(c)]);
        marks << QStringLiteral("?%1").arg(vals.size() + 1);
        vals << toStorage(defs_[size_t(c)].type, row.values[c]);
    }
    const QString t = quotedName(table);
    // Where the row read back starts with its key, the insert returns it.
    const QString back = rowColumns();
    const bool keyed = back.startsWith(QLatin1String("rowid,"));
    // With no column set, an empty column list would not be valid SQL, hence DEFAULT VALUES.
    auto st = db_.prepare((cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t)
                                          : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                .arg(t, cols.join(QLatin1String(", ")), marks.join(QLatin1String(", ")))) +
                          (keyed ? QStringLiteral(" RETURNING ") + back : QString()));
    for (int i = 0; i < vals.size(); ++i)
        st.bind(i + 1, vals[i]);
    if (keyed && st.step()) {
        takeRow(st, 0, returned_);
        st.run();
    } else {
        st.run();
    }
    return db_.lastInsertRowId();
}

void Dataset::updateStored(const QString &table, const std::vector<QString> &columns, const Row &row,
                           const std::vector<bool> &changed)
{
    QStringList sets;
    QVector<QVariant> vals;
    for (int c = 0; c < int(defs_.size()); ++c) {
        if (!changed[size_t(c)] || columns[size_t(c)].isEmpty() || defs_[size_t(c)].type == FieldType::AutoInc)
            continue;
        sets << QStringLiteral("%1 = ?%2").arg(quotedName(columns[size_t(c)])).arg(vals.size() + 1);
        vals << toStorage(defs_[size_t(c)].type, row.values[c]);
    }
    // Nothing storable changed, so there is no statement; returned_ stays empty and doPost reads
    // the row by key.
    if (sets.isEmpty())
        return;
    vals << row.rowid;
    // Parameters are numbered in the order they enter vals. Two changed columns take ?1 and ?2,
    // the rowid ?3, and the old values from original_ follow from ?4.
    QString where = QStringLiteral("rowid = ?%1").arg(vals.size());
    where += unchangedSince(columns, original_, vals);
    const QString back = rowColumns();
    auto st = db_.prepare(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                              .arg(quotedName(table), sets.join(QLatin1String(", ")), where) +
                          (back.isEmpty() ? QString() : QStringLiteral(" RETURNING ") + back));
    for (int i = 0; i < vals.size(); ++i)
        st.bind(i + 1, vals[i]);
    if (st.step()) {
        takeRow(st, row.rowid, returned_);
        st.run();
    }
    // No row matched both the key and the old values; refuseStale finds out which of the two
    // failed.
    if (db_.changes() == 0)
        refuseStale(table, row.rowid);
}

void Dataset::deleteStored(const QString &table, const std::vector<QString> &columns, const Row &row)
{
    // The rowid is ?1, so the old values added by unchangedSince start at ?2.
    QVector<QVariant> vals{row.rowid};
    auto st = db_.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid = ?1").arg(quotedName(table)) +
                          unchangedSince(columns, row, vals));
    for (int i = 0; i < vals.size(); ++i)
        st.bind(i + 1, vals[i]);
    st.run();
    if (db_.changes() == 0)
        refuseStale(table, row.rowid);
}

// " AND column IS NOT DISTINCT FROM value" for every stored column of the row as it was read
// (null-safe), so a write goes through only while nobody has changed the row since. Columns
// the rules keep are recomputed by them inside the action and are left out.
QString Dataset::unchangedSince(const std::vector<QString> &columns, const Row &asRead, QVector<QVariant> &vals) const
{
    QString cond;
    for (int c = 0; c < int(defs_.size()); ++c) {
        const FieldDef &def = defs_[size_t(c)];
        if (columns[size_t(c)].isEmpty() || def.type == FieldType::AutoInc || def.keptByRules)
            continue;
        // Numbers follow the size of vals, so the caller must have put its own parameters in
        // before this call.
        vals << toStorage(def.type, asRead.values.value(c));
        cond += QStringLiteral(" AND %1 IS NOT DISTINCT FROM ?%2").arg(quotedName(columns[size_t(c)])).arg(vals.size());
    }
    return cond;
}

// Nothing was written: the row is gone, or another program changed it after this one read it.
// The rollback that follows reads it again (restoreSnapshot).
void Dataset::refuseStale(const QString &table, qint64 rowid)
{
    auto st = db_.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE rowid = ?1").arg(quotedName(table)));
    st.bind(1, rowid);
    const bool gone = !st.step();
    // Either way the rows are read again; a row that is gone then leaves edit and the rows.
    conflict_ = true;
    if (gone)
        throw DataError(QStringLiteral("%1: запись не найдена, она была удалена").arg(objectName()));
    throw DataError(QStringLiteral("Запись изменена другим пользователем"));
}

// Unless a derived class overrides these, a write is refused as read-only and a read by key
// reports no row.
qint64 Dataset::writeInsert(const Row &, const std::vector<bool> &) { readOnlyError(); }
void Dataset::writeUpdate(const Row &, const std::vector<bool> &) { readOnlyError(); }
void Dataset::writeDelete(const Row &) { readOnlyError(); }
bool Dataset::readRow(qint64, Row &, bool) { return false; }

// ---------------------------------------------------------------- rollback support

void Dataset::saveSnapshot()
{
    conflict_ = false;
    snap_.active = active();
    snap_.state = state_;
    snap_.index = cur_;
    // The rows are not saved, only the key and index of the current one; restoreSnapshot reads the
    // rows again and finds the place by them.
    snap_.rowid = (cur_ >= 0 && cur_ < int(rows_.size())) ? rows_[size_t(cur_)].rowid : 0;
    snap_.buffer = editing() ? buffer_ : Row{};
    snap_.original = original_;
    snap_.changed = changed_;
    snap_.modified = modified_;
    snap_.insertPos = insertPos_;
}

bool Dataset::differsFromSnapshot() const
{
    // After a conflict the cursor and buffer may look untouched, yet the stored row has changed
    // and must be read again.
    if (conflict_)
        return true;
    if (snap_.active != active() || snap_.state != state_)
        return true;
    if (!active())
        return false;
    const qint64 rowid = (cur_ >= 0 && cur_ < int(rows_.size())) ? rows_[size_t(cur_)].rowid : 0;
    if (rowid != snap_.rowid || cur_ != snap_.index)
        return true;
    return editing() && (buffer_.values != snap_.buffer.values || modified_ != snap_.modified ||
                         insertPos_ != snap_.insertPos);
}

void Dataset::restoreSnapshot()
{
    if (!snap_.active) {
        if (active())
            closeQuietly();
        return;
    }
    if (!active())
        state_ = State::Browse;
    std::vector<Row> shown = rows_;
    try {
        prepareOpen();
        state_ = State::Browse;
        resetRows();
        fetchMore(firstChunk);
    } catch (const DataError &e) {
        if (e.kind() != DataErrorKind::ConnectionLost)
            throw;
        // The server is out of reach: the rows stay as they were shown, the row being edited
        // stays in edit, and the next refresh reads them again once the server is back.
        rows_ = std::move(shown);
        allFetched_ = true;
        state_ = State::Browse;
    }
    if (snap_.index >= 0) {
        if (!locate(snap_.rowid))
            cur_ = nearestTo(shown, snap_.index);
    } else {
        cur_ = rows_.empty() ? -1 : 0;
    }
    state_ = snap_.state;
    buffer_ = snap_.buffer;
    changed_ = snap_.changed;
    modified_ = snap_.modified;
    if (state_ == State::Insert)
        ensureFetched(snap_.insertPos);
    insertPos_ = std::clamp(snap_.insertPos, 0, int(rows_.size()));
    original_ = snap_.original;
    if (state_ == State::Edit && (cur_ < 0 || rows_[size_t(cur_)].rowid != buffer_.rowid)) {
        // The row being edited is gone from the file: nothing is left to post.
        state_ = State::Browse;
        buffer_ = {};
        original_ = {};
        changed_.clear();
        modified_ = false;
    } else if (state_ == State::Edit && conflict_)
        takeStoredUnderTyped();
    conflict_ = false;
    eof_ = rows_.empty();
}

// The row that stood at `index` of the rows shown is gone: the one now nearest to it is the
// first of its followers still stored, else the last of those before it; a few on either side
// are looked at, so that a large table is not read whole for it.
int Dataset::nearestTo(const std::vector<Row> &shown, int index)
{
    constexpr int reach = 16;
    ensureFetched(index + reach);
    QHash<qint64, int> at;
    for (int i = 0; i < int(rows_.size()); ++i)
        at.insert(rows_[size_t(i)].rowid, i);
    for (int i = index + 1; i < int(shown.size()) && i <= index + reach; ++i)
        if (const auto it = at.constFind(shown[size_t(i)].rowid); it != at.cend())
            return it.value();
    for (int i = std::min(index, int(shown.size())) - 1; i >= 0 && i >= index - reach; --i)
        if (const auto it = at.constFind(shown[size_t(i)].rowid); it != at.cend())
            return it.value();
    return std::min(index, int(rows_.size()) - 1);
}

// The row another program changed, read again: what the user typed stays in the buffer over
// the stored values, and the next post expects what is stored now.
void Dataset::takeStoredUnderTyped()
{
    const Row &stored = rows_[size_t(cur_)];
    // Say the user typed price 12 over 10 while another program changed the name from A to B. The
    // buffer becomes B and 12, original_ becomes B and 10, and the next update matches the table.
    for (int c = 0; c < int(defs_.size()); ++c)
        if (!changed_[size_t(c)])
            buffer_.values[c] = stored.values.value(c);
    original_ = stored;
}

void Dataset::announceReset()
{
    emit stateChanged();
    emit rowsReset();
}

} // namespace varnok
