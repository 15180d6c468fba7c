/*
 * Shows a window of dataset rows on a fixed pool of panels: panel i stands for row top_ + i, so
 * scrolling changes top_ and redraws instead of creating widgets. A click, tick or name edit first
 * makes its row current through goTo and then writes to the current record. Notifications from the
 * data source come back through refresh, which reads the dataset again. The scroll bar, the wheel
 * and followCurrent all move top_, and refresh clamps it to the rows there are.
 */
#include "SelectionList.h"
#include "ErrorBox.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace varnok {

SelectionList::SelectionList(QString nameField, QString markField, int visibleRows, bool nameEditable,
                             QWidget *parent)
    : QWidget(parent), nameField_(std::move(nameField)), markField_(std::move(markField))
{
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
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
        p.name->setReadOnly(!nameEditable);
        p.mark = new QCheckBox;
        h->addWidget(p.name, 1);
        h->addSpacing(8);
        h->addWidget(p.mark);
        column->addWidget(p.box);
        // The check box is left out of the filter: its click goes to setMark, which moves to the
        // row itself.
        for (QObject *o : {static_cast<QObject *>(p.box), static_cast<QObject *>(p.name)})
            o->installEventFilter(this);
        // The row is worked out at click time because top_ changes with scrolling. clicked, unlike
        // toggled, stays silent when refresh calls setChecked, so redrawing writes nothing back.
        connect(p.mark, &QCheckBox::clicked, this, [this, i](bool on) { setMark(top_ + i, on); });
        // editingFinished also fires when focus leaves an unchanged field; comparing with the
        // stored name keeps such a visit from putting the row into edit.
        connect(p.name, &QLineEdit::editingFinished, this, [this, i] {
            const int row = top_ + i;
            const QString text = panels_.at(size_t(i)).name->text();
            if (!refreshing_ && text != value(row, nameField_).toString())
                setName(row, text);
        });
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
    if (src_)
        disconnect(src_, nullptr, this, nullptr);
    src_ = src;
    if (src) {
        connect(src, &DataSource::datasetChanged, this, &SelectionList::refresh);
        connect(src, &DataSource::rowsReset, this, &SelectionList::refresh);
        connect(src, &DataSource::stateChanged, this, &SelectionList::refresh);
        connect(src, &DataSource::rowUpdated, this, &SelectionList::refresh);
        connect(src, &DataSource::fieldChanged, this, &SelectionList::refresh);
        // Only a change of current row scrolls the list; the other signals redraw it where it
        // stands.
        connect(src, &DataSource::currentChanged, this, &SelectionList::followCurrent);
    }
    top_ = 0;
    followCurrent();
}

// A closed dataset counts as none, so callers need a single null check.
Dataset *SelectionList::dataset() const
{
    Dataset *ds = src_ ? src_->dataset() : nullptr;
    return ds && ds->active() ? ds : nullptr;
}

QVariant SelectionList::value(int row, const QString &field) const
{
    Dataset *ds = dataset();
    if (!ds || row < 0 || row >= ds->rowCount())
        return {};
    const int col = ds->fieldIndex(field);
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
    // Returns before checkBrowseMode, so a tick and a rename on the same row stay in one edit.
    if (ds->recNo() == row)
        return true;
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
    // Runs even when the move or the write was refused: the check box has already flipped itself
    // and must go back to the stored mark.
    refresh();
}

void SelectionList::setName(int row, const QString &text)
{
    if (goTo(row)) {
        Dataset *ds = dataset();
        guarded([&] {
            if (!ds->editing())
                ds->edit();
            ds->fieldByName(nameField_).setAsString(text);
        });
    }
    refresh();
}

// Scrolls just far enough to show the current row: with 10 panels and top_ 0, row 12 gives top_ =
// 12 - 10 + 1 = 3, showing rows 3 to 12.
void SelectionList::followCurrent()
{
    Dataset *ds = dataset();
    if (ds) {
        const int cur = ds->recNo();
        const int n = visibleRows();
        if (cur >= 0 && cur < top_)
            top_ = cur;
        else if (cur >= top_ + n)
            top_ = cur - n + 1;
    }
    refresh();
}

void SelectionList::refresh()
{
    // Hiding a focused name field can fire editingFinished; the flag keeps that from being stored
    // as a rename.
    refreshing_ = true;
    Dataset *ds = dataset();
    // The scroll range needs the full row count, so the remaining rows are fetched first.
    if (ds && ds->canFetchMore())
        ds->fetchAll();
    const int rows = ds ? ds->rowCount() : 0;
    const int n = visibleRows();
    top_ = std::clamp(top_, 0, std::max(0, rows - n));
    {
        // Without the blocker, setRange and setValue would emit valueChanged and call refresh
        // again from inside itself.
        const QSignalBlocker block(bar_);
        bar_->setRange(0, std::max(0, rows - n));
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
        // Text being typed is not overwritten; setText clears the modified flag, so an untouched
        // field keeps following the data.
        if (!p.name->hasFocus() || !p.name->isModified())
            p.name->setText(value(row, nameField_).toString());
        p.mark->setChecked(value(row, markField_).toString() == QLatin1String("Y"));
    }
    refreshing_ = false;
}

void SelectionList::wheelEvent(QWheelEvent *e)
{
    // One row per wheel event; the bar limits the value and its signal updates top_.
    bar_->setValue(bar_->value() + (e->angleDelta().y() > 0 ? -1 : 1));
    e->accept();
}

bool SelectionList::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::FocusIn) {
        for (int i = 0; i < visibleRows(); ++i) {
            const Panel &p = panels_[size_t(i)];
            if (watched == p.box || watched == p.name) {
                goTo(top_ + i);
                break;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace varnok
