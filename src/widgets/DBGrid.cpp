#include "DBGrid.h"
#include "ErrorBox.h"
#include "FieldInput.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScopedValueRollback>
#include <QSet>
#include <optional>

namespace varnok {

namespace {
QIcon ellipsisIcon()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QApplication::palette().color(QPalette::ButtonText));
    p.drawText(pm.rect(), Qt::AlignCenter, QStringLiteral("…"));
    return QIcon(pm);
}

// The digit this font draws widest: a figure measured with every digit made this one is never
// narrower than the figure itself.
QChar widestDigit(const QFontMetrics &fm)
{
    QChar widest = u'0';
    for (char16_t d = u'1'; d <= u'9'; ++d)
        if (fm.horizontalAdvance(QChar(d)) > fm.horizontalAdvance(widest))
            widest = QChar(d);
    return widest;
}
} // namespace

// ---------------------------------------------------------------- the in-place editor

DBGridDelegate::DBGridDelegate(DBGrid *grid) : QStyledItemDelegate(grid), grid_(grid) {}

QWidget *DBGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const
{
    auto *e = new QLineEdit(parent);
    e->setFrame(false);
    // An open cell is plainly an editor: framed, on the field's own background.
    e->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid palette(highlight); background: palette(base); "
                                    "padding: 0px 1px; }"));
    if (const FieldDef *def = grid_->gridModel()->fieldDef(index.column()))
        fieldinput::prepare(e, *def);
    const int column = index.column();
    if (grid_->gridModel()->hasButton(column)) {
        QAction *button = e->addAction(ellipsisIcon(), QLineEdit::TrailingPosition);
        connect(button, &QAction::triggered, grid_, [g = grid_, column] { g->runButton(column); });
    }
    // The row goes into edit with the first key typed, as the dataset's other users expect.
    connect(e, &QLineEdit::textEdited, grid_, [g = grid_, e] { g->startEditing(e); });
    editor_ = e;
    return e;
}

void DBGridDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *e = qobject_cast<QLineEdit *>(editor);
    if (!e || e->isModified())
        return; // keep what the user is typing
    e->setText(index.data(Qt::EditRole).toString());
    e->setModified(false);
    e->selectAll();
}

void DBGridDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *e = qobject_cast<QLineEdit *>(editor);
    if (!e || !e->isModified())
        return;
    if (model->setData(index, e->text(), Qt::EditRole))
        e->setModified(false);
}

void DBGridDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The current row stands out across the grid, whether the grid has the keyboard or not.
    if (grid_->isCurrentRow(index.row()) && !(option.state & QStyle::State_Selected)) {
        QColor tint = option.palette.color(QPalette::Active, QPalette::Highlight);
        tint.setAlpha(grid_->hasFocusInside() ? 70 : 40);
        painter->fillRect(option.rect, tint);
    }
    QStyledItemDelegate::paint(painter, option, index);
    if (!grid_->gridModel()->hasButton(index.column()) || !grid_->isCurrentRow(index.row()))
        return;
    QStyleOptionButton button;
    const int w = std::min(option.rect.height(), option.rect.width() / 2);
    button.rect = QRect(option.rect.right() - w + 1, option.rect.top(), w, option.rect.height());
    button.text = QStringLiteral("…");
    button.state = QStyle::State_Enabled | QStyle::State_Raised;
    QStyle *style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_PushButton, &button, painter, option.widget);
}

void DBGridDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    if (editor == editor_)
        editor_ = nullptr;
    QStyledItemDelegate::destroyEditor(editor, index);
}

void DBGridDelegate::closeCurrent(bool commit)
{
    QLineEdit *e = editor_;
    if (!e)
        return;
    editor_ = nullptr;
    if (commit)
        emit commitData(e);
    emit closeEditor(e, QAbstractItemDelegate::NoHint);
}

bool DBGridDelegate::eventFilter(QObject *object, QEvent *event)
{
    // An error box takes the focus from the editor whose action failed, often while the
    // editor's own key or signal is still being handled. Writing the cell then would fail a
    // second time, and closing the editor would delete it under that handler: the editor stays
    // as it is, with the typed text, and gets the focus back when the box closes.
    if (event->type() == QEvent::FocusOut && messageBoxOpen() && qobject_cast<QLineEdit *>(object))
        return false;
    if (event->type() == QEvent::KeyPress && object == editor_) {
        auto *ke = static_cast<QKeyEvent *>(event);
        const bool ctrl = ke->modifiers() & Qt::ControlModifier;
        switch (ke->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (ctrl)
                grid_->runButton(grid_->buttonColumn());
            else
                grid_->enterPressed();
            return true;
        case Qt::Key_Escape:
            grid_->escapePressed();
            return true;
        case Qt::Key_Insert:
            if (ke->modifiers() == Qt::NoModifier) {
                grid_->insertPressed();
                return true;
            }
            break;
        case Qt::Key_Delete:
            if (ctrl) {
                grid_->deletePressed();
                return true;
            }
            break;
        case Qt::Key_F5:
            if (ke->modifiers() == Qt::NoModifier) {
                grid_->refreshPressed(); // the cell is written and the row posted first
                return true;
            }
            break;
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (!grid_->tabKeyNavigation())
                break;
            [[fallthrough]];
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            // Row and cell moves belong to the grid: it writes the cell, then moves (and posts).
            QCoreApplication::sendEvent(grid_, event);
            return true;
        default:
            break;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

// ---------------------------------------------------------------- the grid

DBGrid::DBGrid(QWidget *parent)
    : QTableView(parent), model_(new DBGridModel(this)), delegate_(new DBGridDelegate(this))
{
    setModel(model_);
    setItemDelegate(delegate_);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::SelectedClicked);
    setTabKeyNavigation(true);
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    verticalHeader()->setFixedWidth(14);
    horizontalHeader()->setStretchLastSection(true);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A frame of two pixels, painted in the highlight colour while the keyboard is here.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(2);
    connect(model_, &DBGridModel::datasetMoved, this, &DBGrid::followDataset);
    // While the rows are read anew the view puts its cursor wherever it likes; that must not
    // move the dataset: the dataset's own row is taken up again right after.
    // The reset also takes down an open editor; had it the keyboard, the focus would go on to
    // the next control of the window and the grid would hear no more keys. The focus comes back
    // to the grid first (the editor, no longer heard, writes nothing on losing it), and the
    // column is kept for the row taken up after.
    connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (currentIndex().isValid())
            lastColumn_ = currentIndex().column();
        QWidget *f = QApplication::focusWidget();
        if (f && f != this && isAncestorOf(f)) {
            if (QLineEdit *e = delegate_->currentEditor())
                e->removeEventFilter(delegate_);
            setFocus(Qt::OtherFocusReason);
        }
        resetting_ = true;
    });
    connect(model_, &QAbstractItemModel::modelReset, this, [this] { resetting_ = false; });
    // Columns are measured for the eye: a grid out of sight (a window not shown yet, a page not
    // turned to) measures what it read when it comes into view.
    connect(model_, &DBGridModel::datasetReset, this, [this] {
        if (!isVisible()) {
            figuresPending_ = true;
        } else {
            const bool wasSized = sized_;
            sizeColumns(); // fits the figures itself the first time
            if (wasSized)
                fitFigures(0, model_->rowCount());
        }
        followDataset();
    });
    connect(qApp, &QApplication::focusChanged, this, &DBGrid::focusMoved);
    connect(model_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        if (!isVisible())
            figuresPending_ = true;
        else if (sized_)
            fitFigures(first, last + 1);
    });
    connect(model_, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        if (!isVisible())
            figuresPending_ = true;
        else if (sized_)
            fitFigures(from.row(), to.row() + 1);
    });
}

DBGrid::~DBGrid() { disconnect(qApp, &QApplication::focusChanged, this, nullptr); }

void DBGrid::setDataSource(DataSource *src) { model_->setDataSource(src); }

void DBGrid::showEvent(QShowEvent *event)
{
    if (!sized_) {
        sizeColumns();
    } else if (figuresPending_) {
        fitFigures(0, model_->rowCount());
    }
    figuresPending_ = false;
    QTableView::showEvent(event);
}

void DBGrid::setColumns(QVector<GridColumn> columns)
{
    sized_ = false;
    model_->setColumns(std::move(columns));
}

void DBGrid::sizeColumns()
{
    Dataset *ds = dataset();
    if (sized_ || !ds || !ds->active())
        return;
    sized_ = true;
    const QFontMetrics fm(font());
    const int cw = fm.averageCharWidth();
    for (int c = 0; c < model_->columnCount(); ++c) {
        int content = 10 * cw;
        if (const FieldDef *def = model_->fieldDef(c)) {
            if (def->type == FieldType::String)
                content = std::clamp(def->size, 4, 18) * cw;
            else if (def->type == FieldType::Memo)
                content = 20 * cw;
            else if (def->type == FieldType::Date)
                content = fm.horizontalAdvance(QStringLiteral("00.00.0000"));
            else if (def->type == FieldType::Money && def->displayFormat.isEmpty())
                content = fm.horizontalAdvance(QStringLiteral("000 000,00 ₽"));
            else
                content = fm.horizontalAdvance(QStringLiteral("000000,00"));
            // A short code takes no more room than its longest value: the names beside it
            // get the rest.
            if (def->type == FieldType::String && def->size <= 20) {
                const int widest = widestText(c, 0, model_->rowCount());
                if (widest > 0)
                    content = std::min(content, std::max(widest, 4 * cw));
            }
        }
        const int title = fm.horizontalAdvance(model_->columns()[c].title) + 12;
        setColumnWidth(c, std::max(title, content + 10));
    }
    // A last column of figures keeps the width they need; only text stretches to the edge
    // (a stretched column is as wide as the room left, which may cut a sum).
    const int last = model_->columnCount() - 1;
    const FieldDef *lastDef = last >= 0 ? model_->fieldDef(last) : nullptr;
    horizontalHeader()->setStretchLastSection(!(lastDef && (lastDef->isNumeric() || lastDef->type == FieldType::Date)));
    fitFigures(0, model_->rowCount());
}

int DBGrid::widestText(int column, int first, int last, bool figures) const
{
    const QFontMetrics fm(font());
    int widest = 0;
    // Texts repeat down a column: each is measured once. Figures differ in their digits only,
    // so a page of amounts or dates comes down to a few shapes, "000 000,00" and the like.
    const QChar digit = figures ? widestDigit(fm) : QChar();
    QSet<QString> measured;
    for (int r = first; r < last; ++r) {
        QString text = model_->index(r, column).data(Qt::DisplayRole).toString();
        if (figures)
            for (QChar &ch : text)
                if (ch >= u'0' && ch <= u'9')
                    ch = digit;
        if (measured.contains(text))
            continue;
        widest = std::max(widest, fm.horizontalAdvance(text));
        measured.insert(std::move(text));
    }
    return widest;
}

void DBGrid::fitFigures(int first, int last)
{
    // A figure is never cut: a column of numbers or dates widens to the widest one read.
    const int pad = 2 * style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 8;
    for (int c = 0; c < model_->columnCount(); ++c) {
        const FieldDef *def = model_->fieldDef(c);
        if (!def || !(def->isNumeric() || def->type == FieldType::Date) || isColumnHidden(c))
            continue;
        const int need = widestText(c, first, last, true) + pad;
        if (need > columnWidth(c))
            setColumnWidth(c, need);
    }
}

QRect DBGrid::buttonRect(const QModelIndex &index) const
{
    const QRect r = visualRect(index);
    const int w = std::min(r.height(), r.width() / 2);
    return QRect(r.right() - w + 1, r.top(), w, r.height());
}

void DBGrid::followDataset()
{
    if (following_)
        return;
    QScopedValueRollback guard(following_, true);
    Dataset *ds = dataset();
    const int row = ds && ds->active() ? ds->recNo() : -1;
    if (row < 0 || row >= model_->rowCount() || model_->columnCount() == 0) {
        viewport()->update();
        return;
    }
    const int col = std::clamp(currentIndex().isValid() ? currentIndex().column() : lastColumn_, 0,
                               model_->columnCount() - 1);
    const QModelIndex idx = model_->index(row, col);
    if (idx != currentIndex())
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    scrollTo(idx);
    viewport()->update();
}

void DBGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous); // writes an open cell first
    if (current.isValid() && !resetting_)
        lastColumn_ = current.column();
    viewport()->update(); // the ellipsis button goes with the current row
    Dataset *ds = dataset();
    if (following_ || resetting_ || !current.isValid() || !ds || !ds->active())
        return;
    if (current.row() != ds->recNo())
        moveDatasetTo(current.row());
}

bool DBGrid::edit(const QModelIndex &index, EditTrigger trigger, QEvent *event)
{
    // A click on the current cell opens its editor at once: the view would otherwise wait a
    // double-click's time, and the keys typed meanwhile would search the rows instead of
    // going into the cell.
    if (trigger == SelectedClicked)
        trigger = EditKeyPressed;
    return QTableView::edit(index, trigger, event);
}

void DBGrid::moveDatasetTo(int row)
{
    Dataset *ds = dataset();
    // The row is known by its key: the implicit post of the row being left may re-sort the
    // rows or drop a new one, and the user chose the row, not its place.
    const qint64 key = ds->rowIdAt(row);
    guarded([&] {
        if (key == 0)
            ds->moveTo(row);
        else if (!ds->moveToRowId(key))
            ds->checkBrowseMode(); // the row is gone: stay where the post left the rows
        ds->refreshCurrent(); // the row reached shows what is stored now, by whoever
    });
    followDataset();
}

bool DBGrid::commitRow()
{
    Dataset *ds = dataset();
    if (!ds || !ds->active())
        return true;
    if (QLineEdit *ed = delegate_->currentEditor(); ed && ed->isModified()) {
        enterPressed();
        if (delegate_->currentEditor())
            return false; // refused: the editor keeps the text for the user to correct
    } else {
        delegate_->closeCurrent(false);
    }
    bool ok = true;
    if (ds->editing())
        ok = untouchedNewRow() ? guarded([&] { ds->cancel(); }) : labelled([&] { ds->post(); });
    followDataset();
    return ok && !ds->editing();
}

void DBGrid::refreshPressed()
{
    Dataset *ds = dataset();
    if (!ds || !ds->active())
        return;
    delegate_->closeCurrent(true);
    guarded([&] { ds->refresh(); });
    followDataset();
}

void DBGrid::appendRow()
{
    Dataset *ds = dataset();
    if (!ds || !ds->active() || isReadOnly())
        return;
    if (ds->state() == Dataset::State::Insert && !ds->modified() && ds->recNo() == model_->rowCount() - 1)
        return; // already on an untouched new row
    delegate_->closeCurrent(true);
    guarded([&] { ds->append(); });
    followDataset();
}

void DBGrid::startEditing(QLineEdit *)
{
    Dataset *ds = dataset();
    if (ds && ds->active() && !ds->editing())
        guarded([&] { ds->edit(); });
}

int DBGrid::buttonColumn() const
{
    const int column = selectedIndex();
    const Dataset *ds = dataset();
    // A new line is begun by its picker from whatever column the cursor is in.
    if (!model_->hasButton(column) && ds && ds->state() == Dataset::State::Insert)
        for (int c = 0; c < model_->columnCount(); ++c)
            if (model_->hasButton(c) && !isColumnHidden(c))
                return c;
    return column;
}

void DBGrid::runButton(int column)
{
    if (!model_->hasButton(column))
        return;
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && cur.column() != column)
        setCurrentIndex(model_->index(cur.row(), column));
    const auto handler = model_->columns()[column].button;
    guarded([&] { handler(); });
}

void DBGrid::enterPressed()
{
    Dataset *ds = dataset();
    if (!ds || !ds->active())
        return;
    const QModelIndex idx = currentIndex();
    if (QLineEdit *ed = delegate_->currentEditor()) {
        const bool typed = ed->isModified();
        const QString text = ed->text();
        const int col = idx.column();
        const bool inserting = ds->state() == Dataset::State::Insert;
        const qint64 row = ds->currentRowId();
        // A value the field cannot hold is refused before anything is written; the editor
        // keeps the text for the user to correct.
        if (typed) {
            const FieldDef *def = model_->fieldDef(col);
            if (def && !guarded([&] { fieldinput::normalise(*def, text, model_->columns()[col].title); }))
                return;
        }
        const bool ok = labelled([&] {
            std::optional<Database::Action> act;
            if (typed || (postOnEnter_ && ds->editing() && !untouchedNewRow()))
                act.emplace(ds->database());
            if (typed)
                model_->writeCell(col, text);
            if (postOnEnter_ && ds->editing() && !untouchedNewRow())
                ds->post();
            if (act)
                act->commit();
        });
        if (!ok) {
            // The row is gone (another workstation deleted it): what was typed for it must not
            // be offered on the row that took its place.
            const bool sameRow = inserting ? ds->state() == Dataset::State::Insert
                                           : row != 0 && ds->currentRowId() == row;
            if (!sameRow) {
                delegate_->closeCurrent(false);
                followDataset();
                return;
            }
            // The row is back as it was before the key; offer the typed text again.
            followDataset();
            if (!delegate_->currentEditor() && currentIndex().isValid())
                edit(currentIndex());
            if (QLineEdit *again = delegate_->currentEditor()) {
                again->setText(text);
                again->setModified(typed);
            }
            return;
        }
        if (QLineEdit *still = delegate_->currentEditor()) {
            still->setModified(false);
            delegate_->closeCurrent(false);
        }
        followDataset();
        return;
    }
    // A new row nobody typed into is not stored: Enter opens its cell for typing instead.
    if (postOnEnter_ && ds->editing() && !untouchedNewRow() && !labelled([&] { ds->post(); }))
        return;
    followDataset();
    if (currentIndex().isValid() && (model_->flags(currentIndex()) & Qt::ItemIsEditable))
        edit(currentIndex());
    else
        refuseLockedRow();
}

bool DBGrid::refuseLockedRow()
{
    Dataset *ds = dataset();
    if (!ds || !ds->active() || ds->state() != Dataset::State::Browse || !currentIndex().isValid())
        return false;
    const QString why = model_->rowLock(currentIndex().row());
    if (why.isEmpty())
        return false;
    showDataError(why);
    return true;
}

bool DBGrid::labelled(const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const DataError &e) {
        // The fields by the titles the user sees over them, not by their stored names.
        QString message = e.message();
        for (int c = 0; c < model_->columnCount(); ++c)
            if (const FieldDef *def = model_->fieldDef(c))
                message = fieldinput::withLabel(message, *def, model_->columns()[c].title);
        showDataError(DataError(message, e.kind(), e.detail()));
        return false;
    }
}

bool DBGrid::untouchedNewRow() const
{
    const Dataset *ds = dataset();
    return ds && ds->state() == Dataset::State::Insert && !ds->modified();
}

void DBGrid::escapePressed()
{
    delegate_->closeCurrent(false);
    Dataset *ds = dataset();
    if (ds && ds->editing())
        guarded([&] { ds->cancel(); });
    followDataset();
}

void DBGrid::insertPressed()
{
    Dataset *ds = dataset();
    if (!ds || !ds->active() || isReadOnly())
        return;
    delegate_->closeCurrent(true);
    guarded([&] { ds->insert(); });
    followDataset();
}

void DBGrid::deletePressed()
{
    Dataset *ds = dataset();
    if (!ds || !ds->active() || isReadOnly())
        return;
    if (ds->isEmpty() && ds->state() != Dataset::State::Insert)
        return; // nothing to delete
    if (const QString closed = model_->rowLock(ds->recNo()); !closed.isEmpty() && ds->state() == Dataset::State::Browse) {
        showDataError(closed);
        return;
    }
    delegate_->closeCurrent(false);
    if (untouchedNewRow()) {
        guarded([&] { ds->cancel(); }); // nothing stored to ask about
        followDataset();
        return;
    }
    if (!confirmQuestion(deleteQuestion()))
        return;
    guarded([&] { ds->remove(); });
    followDataset();
}

QString DBGrid::deleteQuestion() const
{
    if (deleteQuestion_)
        return deleteQuestion_();
    QString what;
    const QModelIndex cur = currentIndex();
    for (int v = 0; v < horizontalHeader()->count() && cur.isValid(); ++v) {
        const int c = horizontalHeader()->logicalIndex(v);
        if (isColumnHidden(c))
            continue;
        what = model_->index(cur.row(), c).data(Qt::DisplayRole).toString().trimmed();
        break;
    }
    return what.isEmpty() ? QStringLiteral("Удалить текущую строку?") : QStringLiteral("Удалить строку «%1»?").arg(what);
}

void DBGrid::setTypedAside(QList<int> columns, std::function<void(QKeyEvent *)> aside)
{
    asideColumns_ = std::move(columns);
    aside_ = std::move(aside);
}

bool DBGrid::hasFocusInside() const
{
    const QWidget *f = QApplication::focusWidget();
    return f && (f == this || isAncestorOf(f)) && window()->isActiveWindow();
}

void DBGrid::paintFocusFrame()
{
    QPainter p(this);
    const int w = frameWidth();
    const QColor color = hasFocusInside() ? palette().color(QPalette::Active, QPalette::Highlight)
                                          : palette().color(QPalette::Mid);
    const QRect r = rect();
    p.fillRect(QRect(r.left(), r.top(), r.width(), w), color);
    p.fillRect(QRect(r.left(), r.bottom() - w + 1, r.width(), w), color);
    p.fillRect(QRect(r.left(), r.top(), w, r.height()), color);
    p.fillRect(QRect(r.right() - w + 1, r.top(), w, r.height()), color);
}

bool DBGrid::event(QEvent *e)
{
    if (e->type() == QEvent::Paint) {
        const bool done = QTableView::event(e);
        paintFocusFrame();
        return done;
    }
    // Tab is taken here, before the widget would hand it on as a focus move: a grid walked by
    // Tab keeps the focus whatever cell it is on, so keys meant for this grid never land in
    // another one. Ctrl+Tab leaves the grid, where the window has no other use for it.
    if (e->type() == QEvent::KeyPress && tabKeyNavigation()) {
        auto *ke = static_cast<QKeyEvent *>(e);
        const bool tab = ke->key() == Qt::Key_Tab || ke->key() == Qt::Key_Backtab;
        const Qt::KeyboardModifiers mods = ke->modifiers() & ~Qt::KeypadModifier;
        if (tab && !(mods & (Qt::AltModifier | Qt::MetaModifier))) {
            const bool forward = ke->key() == Qt::Key_Tab && !(mods & Qt::ShiftModifier);
            if (mods & Qt::ControlModifier) {
                // From the grid itself: counted from its cell editor, the way back would be
                // the grid.
                if (!hasFocus())
                    setFocus(Qt::TabFocusReason);
                QWidget::focusNextPrevChild(forward);
            } else
                tabPressed(forward);
            return true;
        }
    }
    return QTableView::event(e);
}

void DBGrid::tabPressed(bool forward)
{
    // The columns in the order shown.
    QList<int> cols;
    const QHeaderView *head = horizontalHeader();
    for (int v = 0; v < head->count(); ++v)
        if (!isColumnHidden(head->logicalIndex(v)))
            cols << head->logicalIndex(v);
    if (cols.isEmpty() || model_->rowCount() == 0)
        return; // nothing to walk: the focus stays all the same
    const QModelIndex cur = currentIndex();
    if (!cur.isValid()) {
        setCurrentIndex(model_->index(0, forward ? cols.first() : cols.last()));
        return;
    }
    // A value the field cannot hold keeps the cell, as Enter does: one message, and the typed
    // text stays in the editor for a correction.
    if (QLineEdit *ed = delegate_->currentEditor(); ed && ed->isModified()) {
        const FieldDef *def = model_->fieldDef(cur.column());
        const QString text = ed->text();
        if (def && !guarded([&] { fieldinput::normalise(*def, text, model_->columns()[cur.column()].title); }))
            return;
    }
    int row = cur.row();
    qsizetype at = cols.indexOf(cur.column()) + (forward ? 1 : -1);
    if (at >= cols.size()) {
        // Past the row's last cell: the next row's first cell; past the last row, a new row, as
        // Down adds one there (none in a grid that cannot add, nor after an untouched new row).
        at = 0;
        if (row == model_->rowCount() - 1 && model_->canFetchMore({}))
            model_->fetchMore({});
        if (row < model_->rowCount() - 1) {
            ++row;
        } else {
            appendRow();
            if (currentIndex().isValid())
                row = currentIndex().row();
        }
    } else if (at < 0) {
        // Before the row's first cell: the previous row's last cell; on the first row, its own.
        at = cols.size() - 1;
        if (row > 0)
            --row;
    }
    row = std::clamp(row, 0, model_->rowCount() - 1);
    setCurrentIndex(model_->index(row, cols[at]));
}

void DBGrid::keyPressEvent(QKeyEvent *event)
{
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (ctrl) {
            // An empty grid has no cell for the button: its row is started first, as the
            // pickers fill an empty document's new line.
            const int column = std::clamp(lastColumn_, 0, std::max(0, model_->columnCount() - 1));
            if (model_->rowCount() == 0 && model_->hasButton(column) && dataset() && dataset()->active() &&
                !isReadOnly()) {
                appendRow();
                if (model_->rowCount() == 0)
                    return; // refused: the error box has said why
                setCurrentIndex(model_->index(0, column));
            }
            runButton(buttonColumn());
        } else
            enterPressed();
        return;
    case Qt::Key_Escape:
        if (!delegate_->currentEditor() && !(dataset() && dataset()->editing())) {
            event->ignore(); // nothing to cancel: the window's own Esc
            return;
        }
        escapePressed();
        return;
    case Qt::Key_Insert:
        if (event->modifiers() == Qt::NoModifier) {
            insertPressed();
            return;
        }
        break;
    case Qt::Key_F5:
        if (event->modifiers() == Qt::NoModifier) {
            refreshPressed();
            return;
        }
        break;
    case Qt::Key_Delete:
        if (ctrl) {
            deletePressed();
            return;
        }
        break;
    case Qt::Key_Down:
        if (event->modifiers() == Qt::NoModifier && currentIndex().row() >= model_->rowCount() - 1) {
            if (model_->canFetchMore({})) {
                model_->fetchMore({});
            } else {
                appendRow();
                return;
            }
        }
        break;
    case Qt::Key_F2:
        if (event->modifiers() == Qt::NoModifier && refuseLockedRow())
            return;
        break;
    default:
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
            !event->text().isEmpty() && event->text().at(0).isPrint() && currentIndex().isValid() &&
            asideColumns_.contains(currentIndex().column())) {
            if (aside_)
                aside_(event);
            return; // the name stays as it is: F2 or Enter opens it
        }
        // Typing into a row closed to it says why, as Ctrl+Delete there does.
        if (!(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
            !event->text().isEmpty() && event->text().at(0).isPrint() && refuseLockedRow())
            return;
        // Typing into an empty grid starts its first row, as the grids users know do.
        if (!ctrl && !event->text().isEmpty() && event->text().at(0).isPrint() && model_->rowCount() == 0 &&
            dataset() && dataset()->active() && !isReadOnly()) {
            appendRow();
            if (model_->rowCount() == 0)
                return; // refused: the error box has said why
            if (!currentIndex().isValid())
                setCurrentIndex(model_->index(0, std::clamp(lastColumn_, 0, model_->columnCount() - 1)));
        }
        break;
    }
    QTableView::keyPressEvent(event);
}

void DBGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex idx = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && idx.isValid() && model_->hasButton(idx.column()) &&
        isCurrentRow(idx.row()) && buttonRect(idx).contains(event->position().toPoint())) {
        setFocus(Qt::MouseFocusReason);
        runButton(idx.column());
        event->accept();
        return;
    }
    QTableView::mousePressEvent(event);
}

void DBGrid::focusMoved(QWidget *old, QWidget *now)
{
    const bool wasInside = old && (old == this || isAncestorOf(old));
    const bool inside = now && (now == this || isAncestorOf(now));
    if (wasInside != inside) {
        update(); // the frame and the current row show where the keyboard is
        viewport()->update();
    }
    // Leaving the grid for another control of the same window drops an untouched new row;
    // another window coming forward (a picker) does not.
    if (!old || !now || now->window() != window())
        return;
    Dataset *ds = dataset();
    if (wasInside && !inside && ds && ds->state() == Dataset::State::Insert && !ds->modified())
        guarded([&] { ds->cancel(); });
}

} // namespace varnok
