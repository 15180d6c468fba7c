#pragma once
#include "Database.h"
#include "Field.h"

#include <QObject>
#include <QPointer>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

namespace varnok {

class Dataset;
class DataSource;

// A dataset event: one handler, as the form designer would have wired it.
class Event {
public:
    using Handler = std::function<void(Dataset &)>;
    Event &operator=(Handler h)
    {
        h_ = std::move(h);
        return *this;
    }
    void operator()(Dataset &ds) const
    {
        if (h_)
            h_(ds);
    }
    explicit operator bool() const { return bool(h_); }

private:
    Handler h_;
};

struct Row {
    qint64 rowid = 0;
    QVector<QVariant> values;
};

// A table or a query result with a cursor, a row being edited, and events.
class Dataset : public QObject {
    Q_OBJECT
public:
    enum class State { Inactive, Browse, Edit, Insert };

    Dataset(Database &db, const QString &name, QObject *parent = nullptr);
    ~Dataset() override;

    Database &database() const { return db_; }
    State state() const { return state_; }
    bool active() const { return state_ != State::Inactive; }
    bool editing() const { return state_ == State::Edit || state_ == State::Insert; }

    void open();
    void close();
    void reopen(); // close, then open on the first row
    void setActive(bool on) { on ? open() : close(); }

    void first();
    void last();
    bool next();  // false at the end
    bool prior(); // false at the beginning
    void moveTo(int row);
    // Moves to the row with this rowid, reading further pages until it comes; false, and no
    // move, when the dataset has no such row.
    bool moveToRowId(qint64 rowid);
    bool bof() const { return bof_; }
    bool eof() const { return eof_; }
    bool isEmpty() const;
    int recNo() const; // index of the current row as grids count it, -1 when empty

    void insert(); // a new row before the current one
    void append(); // a new row after the rows read so far
    void edit();
    void post();
    void cancel();
    void remove();
    // Implicit post: a modified row is posted, an untouched one cancelled.
    void checkBrowseMode();
    bool modified() const { return modified_; }
    // Reads the current row again from the file, so the row shows what others stored since it
    // was read; a row another program deleted meanwhile goes from the rows. Nothing in edit.
    void refreshCurrent();
    // Reads the rows again as far as they were read and stays on the current row where it is
    // still stored, so the others' changes, new rows and deletions show; details follow. A
    // row being edited is posted (or dropped when untouched) first.
    void refresh();
    // Inside an action: holds the current row against other workstations' actions until this
    // one ends, then reads it again, so what the action computes on it starts from what is
    // stored. Nothing for a row not stored yet.
    void lockCurrent();
    // Whether rows can be inserted, edited and deleted (tables and live query results).
    virtual bool canModify() const { return false; }
    // Details and parameter queries that follow this dataset: their rows are settled before
    // this one moves, so a refused post stops the move.
    void addDependent(Dataset *ds);

    int fieldCount() const { return int(defs_.size()); }
    Field &field(int i) { return *fields_.at(size_t(i)); }
    Field &fieldByName(QStringView name);
    Field *findField(QStringView name);
    int fieldIndex(QStringView name) const;
    const FieldDef &fieldDef(int i) const { return defs_.at(size_t(i)); }
    const std::vector<FieldDef> &fieldDefs() const { return defs_; }

    // Rows as grids see them: fetched rows plus the row being inserted.
    int rowCount() const;
    bool canFetchMore() const { return active() && !allFetched_; }
    void fetchMore(int n = 256);
    void fetchAll();
    QVariant cell(int row, int col);
    qint64 currentRowId() const;
    // The key of the row a grid shows at this position; 0 for the row being inserted or none.
    qint64 rowIdAt(int row);

    Event BeforeInsert, BeforeEdit, BeforePost, AfterPost, BeforeDelete, AfterDelete, AfterCancel,
        AfterScroll, AfterOpen;
    // A new row's defaults: what it sets is posted with the row but does not make the row
    // modified, so a new row the user leaves untouched is still dropped.
    Event OnNewRecord;

    // Used by Field and by Database's rollback.
    QVariant currentValue(int col) const;
    // The value the row being edited held when it was read; null outside edit.
    QVariant originalValue(int col) const;
    void writeField(int col, const QVariant &value);
    void saveSnapshot();
    bool differsFromSnapshot() const;
    void restoreSnapshot();
    void closeQuietly();
    void announceReset();
    void databaseGone() { dbGone_ = true; }
    virtual int linkDepth() const { return 0; }

signals:
    void stateChanged();
    void rowsReset();          // rows re-read or the set of rows changed
    void currentChanged();     // the cursor moved to another row
    void rowUpdated(int row);  // values of one row changed (posted)
    void fieldChanged(int col); // a field of the row being edited changed

protected:
    // Subclasses provide the rows and the writes.
    virtual void prepareOpen() = 0;                 // sets defs_, may throw
    virtual bool fetchRows(int n) = 0;              // appends up to n rows; false when exhausted
    virtual void initNewRow(Row &) {}
    virtual qint64 writeInsert(const Row &row, const std::vector<bool> &changed);
    virtual void writeUpdate(const Row &row, const std::vector<bool> &changed);
    virtual void writeDelete(const Row &row);
    // Reads a stored row again by its key; with `lock` (inside an action) the same statement
    // holds it as Database::lockRow does.
    virtual bool readRow(qint64 rowid, Row &out, bool lock = false);
    // The select list readRow reads a row by, over the stored table, and the row made of what
    // it read; empty where rows are not read again by key. A write returns the row it wrote
    // through the same list, so that the row is not read once more.
    virtual QString rowColumns() const { return {}; }
    virtual void takeRow(SqlStatement &, qint64, Row &) {}
    // Whether readRow can read a row again by its key (tables and live query results).
    virtual bool rowsReadable() const { return false; }
    // The stored table whose rows this dataset writes; empty when it writes none.
    virtual QString storedTable() const { return {}; }
    // Where a posted row belongs; -1 when the fetched rows must be read again.
    virtual int placeAfterPost(int oldIndex, const Row &row);
    virtual void beforeInsertCheck() {}
    [[noreturn]] void readOnlyError() const;
    // Writes through stored columns: columns[c] is the column behind field c, empty when the
    // field is not stored (computed query columns). Only changed fields are written.
    qint64 insertStored(const QString &table, const std::vector<QString> &columns, const Row &row,
                        const std::vector<bool> &changed);
    void updateStored(const QString &table, const std::vector<QString> &columns, const Row &row,
                      const std::vector<bool> &changed);
    void deleteStored(const QString &table, const std::vector<QString> &columns, const Row &row);

    void setDefs(std::vector<FieldDef> defs);
    void resetRows();
    bool locate(qint64 rowid); // refetches until rowid is among the rows
    void ensureFetched(int index);
    void setCurrent(int index, bool scrollEvent = true);

    Database &db_;
    std::vector<FieldDef> defs_;
    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<Row> rows_;
    bool allFetched_ = true;
    int cur_ = -1;
    State state_ = State::Inactive;
    Row buffer_;
    Row original_; // the row being edited as it was read: what its write expects to find stored
    std::vector<bool> changed_;
    bool modified_ = false;
    int insertPos_ = 0;
    bool bof_ = true, eof_ = true;
    bool dbGone_ = false;

private:
    std::vector<QPointer<Dataset>> dependents_;
    void beginInsert(bool atEnd);
    void startInsert(int pos);
    void doPost();
    void doRemove(const Row &asRead);
    QString unchangedSince(const std::vector<QString> &columns, const Row &asRead, QVector<QVariant> &vals) const;
    [[noreturn]] void refuseStale(const QString &table, qint64 rowid);
    void takeStoredUnderTyped();
    int nearestTo(const std::vector<Row> &shown, int index);
    bool conflict_ = false; // the last write found the row changed: the rollback reads it again
    bool readUnderLock(qint64 rowid) const;
    void rereadCurrent(bool lock);
    // The row lockCurrent read and holds: in which action, and with how many rows changed then.
    struct Held {
        quint64 action = 0;
        qint64 changes = -1;
        qint64 rowid = 0;
    } held_;
    Row returned_; // the row the last update wrote, as it returned it; rowid 0 when none

    struct Snapshot {
        bool active = false;
        State state = State::Inactive;
        qint64 rowid = 0;
        int index = -1;
        Row buffer;
        Row original;
        std::vector<bool> changed;
        bool modified = false;
        int insertPos = 0;
    } snap_;
};

} // namespace varnok
