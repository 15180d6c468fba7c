/*
 * Narrows a grid to the rows that match a typed text by giving the grid another data source, and
 * gives the list's own source back when the text is emptied. Each change of the field runs
 * FindBar::search, which fills a private FoundRows dataset, attaches it to the grid if it is not
 * there yet, and then settles the list's datasets on the found row. FoundRows builds its SQL when
 * it opens and reads pages that continue after the last row held. While searching_ is set, signals
 * sent by the refill neither settle the list nor start another search.
 */
#include "FindBar.h"
#include "DBGrid.h"
#include "DataSource.h"
#include "ErrorBox.h"
#include <QLineEdit> // before DBGrid.h, which keeps a pointer to its editor

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScopedValueRollback>
#include <QShortcut>

namespace varnok {

namespace {
QString quoted(const QString &name) {
    return QLatin1Char('"') + name + QLatin1Char('"');
}
} // namespace

// ---------------------------------------------------------------- the found rows

FoundRows::FoundRows(Database &db, FindScope scope, QObject *parent)
    : Dataset(db, QStringLiteral("FoundRows"), parent)
    , scope_(std::move(scope)) {}

// An open dataset keeps its statement text and only takes a new text and scope value; a closed one
// has the statement built first. A keep of 0 means there is no row to return to.
void FoundRows::search(const QString &text, qint64 keep) {
    text_ = text;
    read_ = 0;
    if (active()) {
        // Taken once per search, so later pages are read with the same scope as the first even if
        // the value has changed since.
        scopeBound_ = scope_.scopeValue ? scope_.scopeValue() : QVariant();
        // fetchRows continues after the last row in rows_, so the old rows must go before the
        // first page of the new text is read.
        resetRows();
        fetchMore(page_);
    } else {
        // Opened quietly, as a search anew: the grid hears of the rows once, below.
        prepareOpen();
        resetRows();
        state_ = State::Browse;
        fetchMore(page_);
        emit stateChanged();
    }
    cur_ = rows_.empty() ? -1 : 0;
    for (size_t i = 0; keep && i < rows_.size(); ++i)
        if (rows_[i].rowid == keep)
            cur_ = int(i);
    bof_ = true;
    eof_ = rows_.empty();
    // Sent after the cursor and both end flags are set, so a listener that reads them sees the new
    // result.
    emit rowsReset();
}

// Builds the statement in three pieces: select_ for every page, after_ for pages past the first,
// and order_ at the end. Throws DataError when the name field, or a code field that was given, is
// not in the table.
void FoundRows::prepareOpen() {
    const TableDef &def = db_.tableDef(scope_.table);
    setDefs(def.fields);
    nameCol_ = fieldIndex(scope_.nameField);
    if (nameCol_ < 0)
        throw DataError(
            QStringLiteral("%1: поле «%2» не найдено").arg(def.displayName, scope_.nameField));
    QStringList cols;
    for (const auto &f : defs_)
        cols << quoted(f.name);
    const QString name = quoted(defs_[size_t(nameCol_)].name);
    QString match = QStringLiteral("RU_CONTAINS(%1, :TEXT) = 1").arg(name);
    if (!scope_.codeField.isEmpty()) {
        if (fieldIndex(scope_.codeField) < 0)
            throw DataError(
                QStringLiteral("%1: поле «%2» не найдено").arg(def.displayName, scope_.codeField));
        match += QStringLiteral(" OR RU_CONTAINS(%1, :TEXT) = 1").arg(quoted(scope_.codeField));
    }
    // The match stands in brackets because AND binds tighter than OR: without them the scope and
    // page conditions would apply to the code alternative alone.
    select_ = QStringLiteral("SELECT rowid, %1 FROM %2 WHERE (%3)")
                  .arg(cols.join(QLatin1String(", ")), quoted(def.name), match);
    if (!scope_.condition.isEmpty())
        select_ += QStringLiteral(" AND (%1)").arg(scope_.condition);
    // The list's own order: by name in the Russian alphabet, ties in order of creation. The
    // next page starts after the last row read, by key: no OFFSET to walk through again.
    const QString key = QStringLiteral("ifnull(%1, '') COLLATE RU").arg(name);
    // After a last row named "Б" with rowid 7, the next page takes names that sort after "Б", and
    // rows of that same name with a rowid above 7. The key must stay the same as in ORDER BY, or
    // rows would be repeated or lost between pages.
    after_ =
        QStringLiteral(" AND (%1 > :LASTNAME OR (%1 = :LASTNAME AND rowid > :LASTID))").arg(key);
    order_ = QStringLiteral(" ORDER BY %1, rowid LIMIT :LIMIT").arg(key);
    scopeBound_ = scope_.scopeValue ? scope_.scopeValue() : QVariant();
}

// Reads one page at most and returns true when it came back full, meaning there may be more. With
// a limit of 32 and exactly 32 matches the answer is true, and the next call reads nothing and
// returns false.
bool FoundRows::fetchRows(int n) {
    const Row *last = rows_.empty() ? nullptr : &rows_.back();
    const int limit = std::min(n, page_);
    auto st = db_.prepare(select_ + (last ? after_ : QString()) + order_);
    st.bind(QStringLiteral("TEXT"), text_);
    st.bind(QStringLiteral("LIMIT"), limit);
    // The statement has a :SCOPE placeholder only through the condition, as it has :LASTNAME and
    // :LASTID only through after_, so each is bound under the same test that put it in.
    if (!scope_.condition.isEmpty())
        st.bind(QStringLiteral("SCOPE"), scopeBound_);
    if (last) {
        // last points into rows_, so its values are used up here, before the loop below appends to
        // that container.
        const QVariant name = last->values[nameCol_];
        st.bind(QStringLiteral("LASTNAME"), name.isNull() ? QString() : name.toString());
        st.bind(QStringLiteral("LASTID"), last->rowid);
    }
    int got = 0;
    while (st.step()) {
        Row r;
        r.rowid = st.int64(0);
        r.values.resize(int(defs_.size()));
        // Column 0 of the result is the rowid, so field 0 is read from column 1.
        for (int c = 0; c < int(defs_.size()); ++c)
            r.values[c] = fromStorage(defs_[size_t(c)].type, st.value(c + 1));
        rows_.push_back(std::move(r));
        ++got;
    }
    read_ += got;
    return got == limit;
}

// ---------------------------------------------------------------- the bar

FindBar::FindBar(DBGrid *grid, FindScope scope, QWidget *parent)
    : QWidget(parent)
    , grid_(grid)
    , scope_(std::move(scope)) {
    setObjectName(QStringLiteral("FindBar"));
    label_ = new QLabel(QStringLiteral("&Найти:"));
    field_ = new QLineEdit;
    field_->setObjectName(QStringLiteral("FindField"));
    field_->setPlaceholderText(scope_.codeField.isEmpty()
                                   ? QStringLiteral("название (Ctrl+F)")
                                   : QStringLiteral("название или шифр (Ctrl+F)"));
    label_->setBuddy(field_);
    miss_ = new QLabel(QStringLiteral("не найдено"));
    miss_->setObjectName(QStringLiteral("FindMiss"));
    miss_->setStyleSheet(QStringLiteral("QLabel { color: #b00000; font-weight: bold; }"));
    miss_->hide();
    auto *h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(4);
    h->addWidget(label_);
    h->addWidget(field_, 1);
    h->addWidget(miss_);
    setFocusProxy(field_);

    auto *find = new QShortcut(QKeySequence::Find, this, nullptr, nullptr, Qt::WindowShortcut);
    connect(find, &QShortcut::activated, this, [this] {
        field_->setFocus(Qt::ShortcutFocusReason);
        field_->selectAll();
    });
    // textChanged also comes for changes made by code, which is how clear() gets the list back.
    connect(field_, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The clear button shows only over a text: it is made with the first one, since its
        // icon costs a look through the icon theme that the start of the program need not wait for.
        if (!text.isEmpty() && !field_->isClearButtonEnabled())
            field_->setClearButtonEnabled(true);
        search(text);
    });
    field_->installEventFilter(this);
    grid_->installEventFilter(this);
}

// Read from the grid itself, not from a flag of its own. The test of foundSource_ keeps a grid
// with no source from counting as narrowed before the first search.
bool FindBar::narrowed() const {
    return foundSource_ && grid_->dataSource() == foundSource_;
}

Dataset *FindBar::shown() const {
    return grid_->dataset();
}

int FindBar::visibleRows() const {
    // The rows in view, the one cut by the bottom edge, and one below it so that the view
    // does not ask for the next page at once.
    const int rowHeight = std::max(1, grid_->verticalHeader()->defaultSectionSize());
    // A view 400 pixels high with rows of 20 gives 20 + 2 = 22 rows.
    return grid_->viewport()->height() / rowHeight + 2;
}

// Makes the found dataset once, at the first search. It takes the database from the dataset in the
// grid, so it must run while the grid still shows the list.
void FindBar::ensureFound() {
    if (found_)
        return;
    Dataset *list = grid_->dataset();
    if (!list)
        return;
    found_ = new FoundRows(list->database(), scope_, this);
    foundSource_ = new DataSource(QStringLiteral("FoundSr"), found_, this);
    connect(foundSource_, &DataSource::currentChanged, this, &FindBar::foundMoved);
    if (DataSource *scope = scope_.follows ? scope_.follows() : nullptr) {
        auto again = [this] {
            if (narrowed() && !searching_)
                refresh();
        };
        connect(scope, &DataSource::currentChanged, this, again);
        connect(scope, &DataSource::rowsReset, this, again);
    }
}

// Acts only on a change: if "аб" finds nothing and "абв" nothing either, the beep and the signal
// come once, for "аб".
void FindBar::setMissing(bool on) {
    if (on == missing_)
        return;
    missing_ = on;
    miss_->setVisible(on);
    field_->setStyleSheet(on ? QStringLiteral("QLineEdit { background: #ffd8d8; }") : QString());
    if (on) {
        QApplication::beep();
        emit missed(field_->text());
    }
}

void FindBar::typeFromList(QKeyEvent *event) {
    field_->setFocus(Qt::OtherFocusReason);
    field_->selectAll(); // a new search: the key replaces the last one
    // sendEvent delivers before it returns, so a copy on the stack lives long enough.
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->text(), event->isAutoRepeat(),
                   ushort(event->count()));
    QCoreApplication::sendEvent(field_, &copy);
}

void FindBar::search(const QString &text, qint64 keep) {
    if (text.trimmed().isEmpty()) {
        if (narrowed()) {
            // The grid leaves the found rows before they are closed, so it is not left showing a
            // closed dataset.
            grid_->setDataSource(listSource_);
            found_->close();
        }
        setMissing(false);
        return;
    }
    if (!narrowed()) {
        Dataset *list = grid_->dataset();
        if (!list || !list->active())
            return;
        ensureFound();
        // Noted only when narrowing begins. Later letters must not replace it, since settle() has
        // moved the list by then.
        if (scope_.remember) {
            back_ = scope_.remember();
        } else {
            // The list may be destroyed before the callback runs; the guarded pointer then reads
            // as null and nothing is moved.
            const QPointer<Dataset> ds = list;
            const qint64 row = list->currentRowId();
            back_ = [ds, row] {
                if (ds && ds->active() && row)
                    ds->moveToRowId(row);
            };
        }
    }
    bool ok;
    {
        QScopedValueRollback guard(searching_, true);
        ok = guarded([&] {
            // Must come before the search, which reads its first page at this size.
            found_->setPageSize(visibleRows());
            found_->search(text.trimmed(), keep);
        });
    }
    // After a failure the grid's source and the miss mark stay as they were.
    if (!ok)
        return;
    // Swapped only after the rows are read, so the grid takes over a dataset that is already open.
    if (!narrowed()) {
        listSource_ = grid_->dataSource();
        grid_->setDataSource(foundSource_);
    }
    setMissing(found_->isEmpty());
    // foundMoved() stayed quiet during the refill, so the list is put on the found row here.
    settle();
}

void FindBar::refresh() {
    search(field_->text(), narrowed() ? found_->currentRowId() : 0);
}

void FindBar::foundMoved() {
    if (!searching_)
        settle();
}

// When not narrowed the answer is true, the list being its own current position; narrowed with no
// rows it is false. Otherwise it stays false unless the move reports success.
bool FindBar::settle() {
    if (!narrowed() || found_->isEmpty())
        return !narrowed();
    bool at = false;
    guarded([&] {
        if (scope_.settle) {
            at = scope_.settle(*found_);
        } else if (Dataset *list = listSource_ ? listSource_->dataset() : nullptr) {
            at = list->moveToRowId(found_->currentRowId());
        }
    });
    return at;
}

// The list is positioned before the field is emptied: emptying it ends the narrowing, and the
// found row could no longer be read.
void FindBar::clear() {
    if (narrowed() && found_->isEmpty() && back_)
        guarded(back_); // nothing was found: the row the user was on before the search
    else
        settle();
    back_ = {};
    field_->clear(); // the list's own rows come back through the emptied text
}

void FindBar::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A window shown again finds what is stored now, for the text it kept; typing replaces it.
    if (!field_->text().trimmed().isEmpty())
        refresh();
    field_->selectAll();
}

bool FindBar::eventFilter(QObject *object, QEvent *event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(object, event);
    auto *ke = static_cast<QKeyEvent *>(event);
    if (object == field_) {
        switch (ke->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Asked before the miss is looked at, so the handler can also take a text that finds
            // nothing.
            if (onEnter && onEnter(field_->text().trimmed()))
                return true;
            if (missing_) {
                QApplication::beep(); // nothing found, nothing to go on to
                return true;
            }
            grid_->setFocus(Qt::OtherFocusReason);
            return true;
        case Qt::Key_Escape:
            if (field_->text().isEmpty())
                break; // the window's own Esc
            clear();
            return true;
        case Qt::Key_Down:
        case Qt::Key_PageDown:
            // The key is used up by the change of focus, so this press does not move the grid's
            // current row.
            grid_->setFocus(Qt::OtherFocusReason);
            return true;
        default:
            break;
        }
    } else if (object == grid_ && ke->key() == Qt::Key_Escape &&
               ke->modifiers() == Qt::NoModifier && narrowed()) {
        clear();
        return true;
    }
    return QWidget::eventFilter(object, event);
}

} // namespace varnok
