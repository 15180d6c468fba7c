#pragma once
#include "Dataset.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;

namespace varnok {

class DataSource;
class DBGrid;

// What a find bar searches: the stored table behind its list, the field the list is named
// and ordered by, a code field matched as well, which rows may be found, and how the list's
// own datasets are put on the row found.
struct FindScope {
    QString table;
    QString nameField;
    QString codeField; // empty: names only
    // An SQL condition on the table's columns, with :SCOPE bound to scopeValue() at each
    // search; empty: every row of the table.
    QString condition;
    std::function<QVariant()> scopeValue;
    // Puts the list's datasets on the found dataset's current row; by default the list's own
    // dataset moves to the row of the same rowid. False when it could not.
    std::function<bool(Dataset &found)> settle;
    // The data source whose row the scope hangs on (the warehouse): when it moves, the search
    // runs again.
    std::function<DataSource *()> follows;
    // Notes where the list's datasets stand and gives back what puts them there again (Esc
    // after a search that found nothing); by default the list's own dataset by its rowid.
    std::function<std::function<void()>()> remember;
};

// The rows of a table whose name or code contains a text, whatever the case, «ё» read as
// «е», in Russian name order. Read a page at a time, as a grid reaches them; nothing is
// written and the shared datasets never see it.
class FoundRows : public Dataset {
    Q_OBJECT
public:
    FoundRows(Database &db, FindScope scope, QObject *parent = nullptr);

    const FindScope &scope() const { return scope_; }
    // Opens on the rows containing text, or reads them anew when open; the cursor goes to
    // the row keep when the first page has it, else to the first row.
    void search(const QString &text, qint64 keep = 0);
    QString text() const { return text_; }
    // Rows read per page: the rows the list shows.
    void setPageSize(int rows) { page_ = std::max(1, rows); }
    int pageSize() const { return page_; }
    // Rows read from the database since the last search.
    int rowsRead() const { return read_; }

protected:
    void prepareOpen() override;
    bool fetchRows(int n) override;

private:
    FindScope scope_;
    QString text_;
    QString select_, after_, order_;
    QVariant scopeBound_;
    int nameCol_ = -1;
    int page_ = 32;
    int read_ = 0;
};

// A find field over a list: as the user types, the list narrows to the rows whose name or
// code contains the text, and the list's datasets follow the row the user is on, so every
// button of the window acts on it. Esc, or an emptied field, shows the whole list again with
// that row current; after a search that found nothing, the row that was current before the
// search began. A text that finds nothing is shown as such, with a beep. Ctrl+F anywhere in
// the window comes here.
class FindBar : public QWidget {
    Q_OBJECT
public:
    FindBar(DBGrid *grid, FindScope scope, QWidget *parent = nullptr);

    QLineEdit *field() const { return field_; }
    QLabel *label() const { return label_; }
    DBGrid *grid() const { return grid_; }
    bool narrowed() const;
    // True while the text typed finds nothing.
    bool missing() const { return missing_; }
    QLabel *missLabel() const { return miss_; }
    // Takes a key typed over the list: the search starts anew with it, and the rest of the
    // typing follows into the field.
    void typeFromList(QKeyEvent *event);
    FoundRows *found() const { return found_; }
    // The dataset the list shows now: the found rows while narrowed, else the list's own.
    Dataset *shown() const;
    // Enter in the field: true when the handler has dealt with it; otherwise the focus goes
    // to the list.
    std::function<bool(const QString &text)> onEnter;

    // Takes the field's text again (the rows may have changed under it).
    void refresh();
    // The whole list again, its current row the one the user was on.
    void clear();
    // Puts the list's datasets on the found row the user is on; true when they stand there.
    bool settle();

signals:
    void missed(const QString &text); // the text typed began to find nothing

protected:
    bool eventFilter(QObject *object, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void search(const QString &text, qint64 keep = 0);
    void ensureFound();
    void foundMoved();
    int visibleRows() const;
    void setMissing(bool on);

    DBGrid *grid_;
    FindScope scope_;
    QLabel *label_;
    QLineEdit *field_;
    QLabel *miss_;
    std::function<void()> back_; // the list's row before the search began
    bool missing_ = false;
    FoundRows *found_ = nullptr;
    DataSource *foundSource_ = nullptr;
    QPointer<DataSource> listSource_;
    bool searching_ = false;
};

} // namespace varnok
