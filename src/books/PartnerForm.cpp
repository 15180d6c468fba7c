/*
 * Runs the shared window of the partner books; a PartnerBook supplies the caption, name field,
 * table, delete question and data source. The constructor stores it, build() creates the controls
 * at the first showing, and completeBindings() connects the grid and edits once the source exists.
 * Handlers work either on the book's dataset or, for moving about, on the narrowed list of the
 * find bar. Saving and deleting first have the find bar settle on a row and afterwards refresh a
 * narrowed list.
 */
#include "PartnerForm.h"
#include "Keyboard.h"
#include "FindScopes.h"
#include "TypeAhead.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnok {

using books::edit;
using books::labelled;

// The argument is moved from, so everything after the initialiser list must read book_, not book.
TPartnerForm::TPartnerForm(PartnerBook book, QWidget *parent) : QWidget(parent), book_(std::move(book))
{
    books::makeDialog(this, book_.caption, 553, 295);
    // Esc closes the book as it closes the pickers, once no edit or find field takes it.
    keyboard::closeOnEscape(this);
    buildWhenShown(this, [this] { build(); });
}

// The controls, when the window is first shown.
void TPartnerForm::build()
{
    DBGrid1 = new DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setColumns({GridColumn(book_.nameField, QStringLiteral("Наименование"))});
    DBGrid1->setFixedWidth(190);
    TypeAhead::install(DBGrid1);
    // The bar searches by the same name field the grid shows, so the list and the search agree in
    // either book.
    Find1 = new FindBar(DBGrid1, books::bookScope(book_.table, book_.nameField));

    NameEdit = edit(book_.nameField);
    AdressEdit = edit(QStringLiteral("ADRESS"));
    RekvezitEdit = edit(QStringLiteral("REKVEZIT"));
    BikEdit = edit(QStringLiteral("BIK"));
    OkpoEdit = edit(QStringLiteral("KOD_OKPO"));
    InnEdit = edit(QStringLiteral("INN"));
    OkonhEdit = edit(QStringLiteral("KOD_OKONH"));
    TelephoneEdit = edit(QStringLiteral("TELEPHONE"));
    FaxEdit = edit(QStringLiteral("FAX"));

    QGridLayout *card = books::requisitesCard(NameEdit, AdressEdit, RekvezitEdit, BikEdit, OkpoEdit, InnEdit,
                                              OkonhEdit, TelephoneEdit, FaxEdit);

    const books::BookButtons b = books::makeButtons();
    PrevBtn = b.prev;
    NextBtn = b.next;
    AddBtn = b.add;
    SaveBtn = b.save;
    DelBtn = b.del;
    ExitBtn = b.exit;
    connect(NextBtn, &QPushButton::clicked, this, &TPartnerForm::NextBtnClick);
    connect(PrevBtn, &QPushButton::clicked, this, &TPartnerForm::PrevBtnClick);
    connect(AddBtn, &QPushButton::clicked, this, &TPartnerForm::AddBtnClick);
    connect(SaveBtn, &QPushButton::clicked, this, &TPartnerForm::SaveBtnClick);
    connect(DelBtn, &QPushButton::clicked, this, &TPartnerForm::DelBtnClick);
    connect(ExitBtn, &QPushButton::clicked, this, &TPartnerForm::ExitBtnClick);

    books::arrange(this, books::findColumn(Find1, DBGrid1), card, {NextBtn, PrevBtn, AddBtn, SaveBtn, DelBtn, ExitBtn}, 4, true);

    completeBindings();
}

QList<DBEdit *> TPartnerForm::edits() const
{
    return {NameEdit, AdressEdit, RekvezitEdit, BikEdit, OkpoEdit, InnEdit, OkonhEdit, TelephoneEdit, FaxEdit};
}

// The source callback may be unset or still return null; nothing is bound then and a later call
// can try again. Once the grid has this source, further calls change nothing.
void TPartnerForm::completeBindings()
{
    if (buildPending(this))
        return;
    DataSource *src = book_.source ? book_.source() : nullptr;
    if (!src || DBGrid1->dataSource() == src)
        return;
    DBGrid1->setDataSource(src);
    for (DBEdit *e : edits())
        e->setDataSource(src);
}

// Asks the callback each time instead of keeping a pointer, and gives null while there is no
// source; handlers test for that.
Dataset *TPartnerForm::partners() const
{
    DataSource *src = book_.source ? book_.source() : nullptr;
    return src ? src->dataset() : nullptr;
}

void TPartnerForm::NextBtnClick()
{
    books::commitEdits(this);
    // Back and forth go through the list as it is shown, narrowed or whole.
    if (Dataset *ds = Find1->narrowed() ? Find1->shown() : partners())
        books::nextRow(*ds);
}

void TPartnerForm::PrevBtnClick()
{
    books::commitEdits(this);
    if (Dataset *ds = Find1->narrowed() ? Find1->shown() : partners())
        books::priorRow(*ds);
}

void TPartnerForm::AddBtnClick()
{
    books::commitEdits(this);
    Find1->clear(); // the new row belongs to the whole list
    if (Dataset *ds = partners())
        books::addRow(*ds);
}

void TPartnerForm::SaveBtnClick()
{
    books::commitEdits(this);
    // With the list narrowed to nothing there is no row to act on.
    if (Dataset *ds = partners(); ds && Find1->settle())
        books::saveRow(*ds);
    // The save may have changed the very name being searched for, so the narrowed list is
    // refreshed.
    if (Find1->narrowed())
        Find1->refresh();
}

void TPartnerForm::DelBtnClick()
{
    if (Dataset *ds = partners(); ds && Find1->settle())
        books::deleteRow(*ds, book_.deleteQuestion, askDelete);
    // Runs whether or not the delete was confirmed, so a deleted partner does not linger in the
    // narrowed list.
    if (Find1->narrowed())
        Find1->refresh();
}

void TPartnerForm::ExitBtnClick() { close(); }

} // namespace varnok
