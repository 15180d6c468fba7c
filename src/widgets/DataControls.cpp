/*
 * Binds a line edit, a memo and a check box to one field of a data source's current row. Each
 * control owns a FieldLink, which merges the source's signals into changed(), and the control
 * answers by reading the field again in refresh(). Input runs the other way: the text controls ask
 * for edit state as typing starts and write on commit, while the check box writes on each click.
 * Since a refresh may arrive in the middle of typing, the line edit's modified flag and the memo's
 * typed_ protect pending text while the control has the focus.
 */
#include "DataControls.h"
#include "ErrorBox.h"
#include "Field.h"
#include "FieldInput.h"
#include "Dataset.h"

#include <QKeyEvent>

namespace varnok {

// ---------------------------------------------------------------- FieldLink

FieldLink::FieldLink(QObject *parent) : QObject(parent) {}

void FieldLink::setDataSource(DataSource *src)
{
    if (src_)
        disconnect(src_, nullptr, this, nullptr);
    src_ = src;
    if (src_) {
        // The braced list needs signals of one signature; rowUpdated carries a row number, so it
        // is connected apart and its argument dropped.
        for (auto sig : {&DataSource::rowsReset, &DataSource::currentChanged, &DataSource::stateChanged,
                         &DataSource::datasetChanged})
            connect(src_, sig, this, &FieldLink::changed);
        connect(src_, &DataSource::rowUpdated, this, &FieldLink::changed);
        connect(src_, &DataSource::fieldChanged, this, [this](int col) {
            Dataset *ds = dataset();
            // The name is looked up at each signal rather than cached, because a field's index may
            // differ once the dataset changes.
            if (ds && ds->fieldIndex(name_) == col)
                emit changed();
        });
    }
    emit changed();
}

void FieldLink::setFieldName(const QString &name)
{
    name_ = name;
    emit changed();
}

Dataset *FieldLink::dataset() const { return src_ ? src_->dataset() : nullptr; }

Field *FieldLink::field() const
{
    Dataset *ds = dataset();
    return ds && ds->active() ? ds->findField(name_) : nullptr;
}

bool FieldLink::canModify() const
{
    // A table, or a query that writes its rows back to a table (a document's header).
    Field *f = field();
    Dataset *ds = dataset();
    return f && !f->readOnly() && ds && ds->canModify();
}

bool FieldLink::startEdit()
{
    Dataset *ds = dataset();
    if (!ds || !canModify())
        return false;
    // A row already in edit succeeds at once; otherwise a DataError from edit() is shown and comes
    // back as false.
    return ds->editing() || guarded([&] { ds->edit(); });
}

bool FieldLink::write(const QString &text)
{
    Field *f = field();
    if (!f || !canModify())
        return false;
    return guarded([&] {
        // Text the field cannot hold throws here, before edit(), so a refused value does not open
        // an edit by itself.
        const QString value = fieldinput::normalise(f->def(), text);
        Dataset *ds = dataset();
        if (!ds->editing())
            ds->edit();
        ds->fieldByName(name_).setAsString(value);
    });
}

// ---------------------------------------------------------------- DBEdit

DBEdit::DBEdit(QWidget *parent) : QLineEdit(parent), link_(new FieldLink(this))
{
    connect(link_, &FieldLink::changed, this, &DBEdit::refresh);
    // textEdited fires for the user's typing but not for setText(), so filling the control in
    // refresh() does not start an edit.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (!link_->startEdit())
            refresh();
    });
}

void DBEdit::refresh()
{
    if (hasFocus() && isModified())
        return; // the user is typing
    Field *f = link_->field();
    setReadOnly(!link_->canModify());
    if (!f) {
        setInputMask({});
        clear();
        return;
    }
    if (hasFocus()) {
        fieldinput::prepare(this, f->def());
        setText(fieldinput::editText(f->def(), f->value()));
    } else {
        // The mask and the width limit of the entry mode go first, or they would reshape or cut a
        // display text longer than the entry text allows.
        setInputMask({});
        setMaxLength(32767);
        setText(f->displayText());
        setCursorPosition(0);
    }
    setModified(false);
}

bool DBEdit::commit()
{
    if (!isModified())
        return true;
    // A refused write leaves the modified flag set, so the text still counts as pending and the
    // next commit tries it again.
    const bool ok = link_->write(text());
    if (ok)
        setModified(false);
    return ok;
}

void DBEdit::focusInEvent(QFocusEvent *e)
{
    // The widget already has the focus when this event arrives, so refresh() loads the mask and
    // edit text before the base class places the cursor or selection.
    refresh();
    QLineEdit::focusInEvent(e);
}

void DBEdit::focusOutEvent(QFocusEvent *e)
{
    // The error box of a refused value takes the focus: writing the text again would only fail
    // again, and the text stays for the correction when the focus comes back.
    if (messageBoxOpen()) {
        QLineEdit::focusOutEvent(e);
        return;
    }
    // Were the flag left set, refresh() would keep the refused text if the focus had come back by
    // then.
    if (!commit())
        setModified(false); // refused: the field keeps its value
    QLineEdit::focusOutEvent(e);
    refresh();
}

void DBEdit::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        commit();
        e->ignore(); // the window may still want Enter
        return;
    }
    if (e->key() == Qt::Key_Escape && isModified()) {
        // The flag goes first, or refresh() would take the text for unfinished typing and return
        // early. Without pending text, Esc falls through to the base class.
        setModified(false);
        refresh();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------- DBMemo

DBMemo::DBMemo(QWidget *parent) : QPlainTextEdit(parent), link_(new FieldLink(this))
{
    setTabChangesFocus(true); // a comment holds no tabs: Tab goes on to the next control
    connect(link_, &FieldLink::changed, this, &DBMemo::refresh);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged also fires for setPlainText(), so refreshing_ keeps a refresh from passing
        // for typing.
        if (refreshing_ || typed_)
            return;
        // Set before startEdit(), since a state change signalled from there leads back to
        // refresh(), which would wipe the first character. If the edit fails, the flag is taken
        // back so that refresh() restores the field's text.
        typed_ = true;
        if (!link_->startEdit()) {
            typed_ = false;
            refresh();
        }
    });
}

void DBMemo::refresh()
{
    if (typed_ && hasFocus())
        return;
    Field *f = link_->field();
    refreshing_ = true;
    setReadOnly(!link_->canModify());
    setPlainText(f ? f->asString() : QString());
    refreshing_ = false;
    typed_ = false;
}

bool DBMemo::commit()
{
    if (!typed_)
        return true;
    const bool ok = link_->write(toPlainText());
    // Cleared even when the write was refused, unlike in DBEdit, so the next refresh() replaces
    // the text with the field's value.
    typed_ = false;
    return ok;
}

void DBMemo::focusOutEvent(QFocusEvent *e)
{
    commit();
    QPlainTextEdit::focusOutEvent(e);
    refresh();
}

void DBMemo::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape && typed_) {
        typed_ = false;
        refresh();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------- DBCheckBox

DBCheckBox::DBCheckBox(const QString &text, QWidget *parent) : QCheckBox(text, parent), link_(new FieldLink(this))
{
    connect(link_, &FieldLink::changed, this, &DBCheckBox::refresh);
    // clicked fires for the user's clicks and not for setChecked(), so refresh() never writes back
    // to the field.
    connect(this, &QCheckBox::clicked, this, &DBCheckBox::userClicked);
}

void DBCheckBox::refresh()
{
    Field *f = link_->field();
    // A read-only field leaves the box enabled; write() then refuses the click and userClicked()
    // restores the tick.
    setEnabled(f != nullptr);
    // The match is exact: with the default values "Y" is ticked, while "N", "y" or an empty field
    // is not.
    setChecked(f && f->asString() == checked_);
}

void DBCheckBox::userClicked(bool on)
{
    // Qt has already flipped the tick by now, so a refused write must put the stored state back.
    if (!link_->write(on ? checked_ : unchecked_))
        refresh();
}

} // namespace varnok
