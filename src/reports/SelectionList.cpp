/*
 * Shows a window of rows from a dataset through a fixed set of reused panels, where panel i stands
 * for row top_ + i. Clicks, keys and ticks change the dataset through goTo and setMark, and the
 * signals of the data source bring the panels up to date through refresh or followCurrent. The
 * scroll bar changes top_ alone, so scrolling leaves the current row where it is. Rows are fetched
 * as the view reaches them.
 */
#include "SelectionList.h"
#include "ErrorBox.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace varnok {

SelectionList::SelectionList(QString nameField, QString markField, int visibleRows, QWidget *parent)
    : QWidget(parent), nameField_(std::move(nameField)), markField_(std::move(markField))
{
    setFocusPolicy(Qt::StrongFocus);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2); // room for the focus frame
    outer->setSpacing(0);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    for (int i = 0; i < visibleRows; ++i) {
        Panel p;
        p.box = new QWidget;
        p.box->setAutoFillBackground(true);
        auto *h = new QHBoxLayout(p.box);
        h->setContentsMargins(3, 2, 3, 2);
        p.name = new QLineEdit;
        p.name->setReadOnly(true);
        // The children refuse focus, so key presses arrive at the list itself.
        p.name->setFocusPolicy(Qt::NoFocus);
        p.name->setFrame(false);
        p.mark = new QCheckBox;
        p.mark->setFocusPolicy(Qt::NoFocus);
        h->addWidget(p.name, 1);
        h->addSpacing(8);
        h->addWidget(p.mark);
        column->addWidget(p.box);
        // The check box is left out of the filter because its click reaches setMark, which moves
        // to the row itself.
        for (QObject *o : {static_cast<QObject *>(p.box), static_cast<QObject *>(p.name)})
            o->installEventFilter(this);
        // The panel index is captured but top_ is read at the click: panel 2 with top_ at 5 marks
        // row 7. The clicked signal is not sent by setChecked, so refresh cannot write marks back.
        connect(p.mark, &QCheckBox::clicked, this, [this, i](bool on) { setMark(top_ + i, on); });
        panels_.push_back(p);
    }
    column->addStretch(1);
    outer->addLayout(column, 1);
    bar_ = new QScrollBar(Qt::Vertical);
    outer->addWidget(bar_);
    connect(bar_, &QScrollBar::valueChanged, this, [this](int v) {
        top_ = v;
        refresh();
    });
    refresh();
}

void SelectionList::setDataSource(DataSource *src)
{
    // The old source is cut off first; otherwise its signals would go on redrawing this list.
    if (src_)
        disconnect(src_, nullptr, this, nullptr);
    src_ = src;
    if (src) {
        connect(src, &DataSource::datasetChanged, this, &SelectionList::refresh);
        connect(src, &DataSource::rowsReset, this, &SelectionList::refresh);
        connect(src, &DataSource::stateChanged, this, &SelectionList::refresh);
        connect(src, &DataSource::rowUpdated, this, &SelectionList::refresh);
        connect(src, &DataSource::fieldChanged, this, &SelectionList::refresh);
        // Only a change of the current row may scroll the list; the other signals redraw it at its
        // present position.
        connect(src, &DataSource::currentChanged, this, &SelectionList::followCurrent);
    }
    top_ = 0;
    followCurrent();
}

Dataset *SelectionList::dataset() const
{
    Dataset *ds = src_ ? src_->dataset() : nullptr;
    // A closed dataset counts as none, so callers have a single null to test.
    return ds && ds->active() ? ds : nullptr;
}

QVariant SelectionList::value(int row, const QString &field) const
{
    Dataset *ds = dataset();
    if (!ds || row < 0 || row >= ds->rowCount())
        return {};
    const int col = ds->fieldIndex(field);
    // An unknown field or row gives an invalid QVariant, which reads as an empty name and a clear
    // mark.
    if (col < 0)
        return {};
    // The current row may be in edit: show what it holds now.
    return row == ds->recNo() ? ds->currentValue(col) : ds->cell(row, col);
}

bool SelectionList::goTo(int row)
{
    Dataset *ds = dataset();
    if (!ds || row < 0 || row >= ds->rowCount())
        return false;
    // Staying on the row leaves its edit open, so ticking and clearing one row is a single edit.
    if (ds->recNo() == row)
        return true;
    // Leaving a row settles its pending edit first. If that throws, moveTo is not reached and the
    // current row stays.
    return guarded([&] {
        ds->checkBrowseMode();
        ds->moveTo(row);
    });
}

void SelectionList::setMark(int row, bool on)
{
    if (goTo(row)) {
        Dataset *ds = dataset();
        guarded([&] {
            if (!ds->editing())
                ds->edit();
            ds->fieldByName(markField_).setValue(on ? QStringLiteral("Y") : QStringLiteral("N"));
        });
    }
    // The check box has already flipped itself on the click. Refreshing even after a refused move
    // or a failed edit returns it to the stored value.
    refresh();
}

void SelectionList::followCurrent()
{
    Dataset *ds = dataset();
    if (ds) {
        // Scrolls just far enough to show the current row: with 7 panels and top_ at 0, row 9 sets
        // top_ to 3, showing rows 3 to 9. A negative recNo leaves top_ alone.
        const int cur = ds->recNo();
        const int n = visibleRows();
        if (cur >= 0 && cur < top_)
            top_ = cur;
        else if (cur >= top_ + n)
            top_ = cur - n + 1;
    }
    refresh();
}

// Rows are read as far as the panels reach and one beyond, so a long list (every client of
// the books) costs nothing until it is scrolled; the bar grows as rows come.
void SelectionList::readTo(int rows)
{
    Dataset *ds = dataset();
    while (ds && ds->canFetchMore() && ds->rowCount() < rows)
        ds->fetchMore();
}

void SelectionList::refresh()
{
    refreshing_ = true;
    Dataset *ds = dataset();
    const int n = visibleRows();
    readTo(top_ + n + 1);
    const int rows = ds ? ds->rowCount() : 0;
    const int more = ds && ds->canFetchMore() ? 1 : 0;
    // While more rows can be fetched the range has one extra step, so scrolling to the end
    // triggers another read. With 7 panels and 8 rows read it ends at 2; with all 20 rows read it
    // ends at 13.
    top_ = std::clamp(top_, 0, std::max(0, rows - n + more));
    {
        // Without the blocker, setRange and setValue could emit valueChanged and call refresh
        // again from inside itself.
        const QSignalBlocker block(bar_);
        bar_->setRange(0, std::max(0, rows - n + more));
        bar_->setPageStep(n);
        bar_->setValue(top_);
    }
    const int cur = ds ? ds->recNo() : -1;
    for (int i = 0; i < n; ++i) {
        const Panel &p = panels_[size_t(i)];
        const int row = top_ + i;
        const bool shown = row < rows;
        p.name->setVisible(shown);
        p.mark->setVisible(shown);
        p.box->setBackgroundRole(shown && row == cur ? QPalette::Highlight : QPalette::Window);
        if (!shown)
            continue;
        p.name->setText(value(row, nameField_).toString());
        // A name too long for the panel shows its beginning; the tooltip holds the whole.
        p.name->setCursorPosition(0);
        p.name->setToolTip(p.name->text());
        p.mark->setChecked(value(row, markField_).toString() == QLatin1String("Y"));
    }
    refreshing_ = false;
}

void SelectionList::wheelEvent(QWheelEvent *e)
{
    bar_->setValue(bar_->value() + (e->angleDelta().y() > 0 ? -1 : 1));
    e->accept();
}

void SelectionList::keyPressEvent(QKeyEvent *e)
{
    Dataset *ds = dataset();
    // Keys with Ctrl, Alt or Meta are passed on, leaving them to the window's shortcuts.
    if (!ds || (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier))) {
        QWidget::keyPressEvent(e);
        return;
    }
    const int cur = std::max(0, ds->recNo());
    // Rows are fetched before they are counted. From row 5 with 7 panels, Page Down aims at row 12
    // and needs 13 rows read; End needs them all.
    if (e->key() == Qt::Key_End)
        guarded([&] { ds->fetchAll(); });
    else if (e->key() == Qt::Key_Down || e->key() == Qt::Key_PageDown)
        readTo(cur + visibleRows() + 1);
    const int rows = ds->rowCount();
    int to = -1;
    switch (e->key()) {
    case Qt::Key_Up: to = cur - 1; break;
    case Qt::Key_Down: to = cur + 1; break;
    case Qt::Key_PageUp: to = cur - visibleRows(); break;
    case Qt::Key_PageDown: to = cur + visibleRows(); break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = rows - 1; break;
    case Qt::Key_Space:
        if (rows > 0)
            setMark(cur, value(cur, markField_).toString() != QLatin1String("Y"));
        return;
    default:
        QWidget::keyPressEvent(e); // Tab and the window's keys go on
        return;
    }
    // The target is clamped, so Up on the first row and Down on the last stay put; an empty
    // dataset is not moved.
    if (rows > 0)
        goTo(std::clamp(to, 0, rows - 1));
    followCurrent();
}

void SelectionList::paintEvent(QPaintEvent *)
{
    // The frame says the keyboard is here, as a grid's does.
    QPainter p(this);
    const QColor c = hasFocus() ? palette().color(QPalette::Active, QPalette::Highlight) : palette().color(QPalette::Mid);
    p.setPen(QPen(c, 2));
    // The inset of 1 keeps the 2 pixel pen inside the layout's margin.
    p.drawRect(rect().adjusted(1, 1, -1, -1));
}

void SelectionList::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    update();
}

void SelectionList::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    update();
}

bool SelectionList::eventFilter(QObject *watched, QEvent *e)
{
    // Presses on the box or name select that row and give the list the focus. The event is not
    // consumed, so the child still receives it.
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::FocusIn) {
        for (int i = 0; i < visibleRows(); ++i) {
            const Panel &p = panels_[size_t(i)];
            if (watched == p.box || watched == p.name) {
                goTo(top_ + i);
                if (e->type() == QEvent::MouseButtonPress)
                    setFocus(Qt::MouseFocusReason);
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace varnok
