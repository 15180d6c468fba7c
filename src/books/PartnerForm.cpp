#include "PartnerForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnok {

using books::edit;
using books::labelled;

TPartnerForm::TPartnerForm(PartnerBook book, QWidget *parent) : QWidget(parent), book_(std::move(book))
{
    books::makeDialog(this, book_.caption, 553, 295);

    DBGrid1 = new DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setColumns({GridColumn(book_.nameField, QStringLiteral("Наименование"))});
    DBGrid1->setFixedWidth(190);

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

    books::arrange(this, DBGrid1, card, {NextBtn, PrevBtn, AddBtn, SaveBtn, DelBtn, ExitBtn}, 4, true);

    completeBindings();
}

QList<DBEdit *> TPartnerForm::edits() const
{
    return {NameEdit, AdressEdit, RekvezitEdit, BikEdit, OkpoEdit, InnEdit, OkonhEdit, TelephoneEdit, FaxEdit};
}

void TPartnerForm::completeBindings()
{
    DataSource *src = book_.source ? book_.source() : nullptr;
    if (!src || DBGrid1->dataSource() == src)
        return;
    DBGrid1->setDataSource(src);
    for (DBEdit *e : edits())
        e->setDataSource(src);
}

Dataset *TPartnerForm::partners() const
{
    DataSource *src = book_.source ? book_.source() : nullptr;
    return src ? src->dataset() : nullptr;
}

void TPartnerForm::NextBtnClick()
{
    books::commitEdits(this);
    if (Dataset *ds = partners())
        books::nextRow(*ds);
}

void TPartnerForm::PrevBtnClick()
{
    books::commitEdits(this);
    if (Dataset *ds = partners())
        books::priorRow(*ds);
}

void TPartnerForm::AddBtnClick()
{
    books::commitEdits(this);
    if (Dataset *ds = partners())
        books::addRow(*ds);
}

void TPartnerForm::SaveBtnClick()
{
    books::commitEdits(this);
    if (Dataset *ds = partners())
        books::saveRow(*ds);
}

void TPartnerForm::DelBtnClick()
{
    if (Dataset *ds = partners())
        books::deleteRow(*ds, book_.deleteQuestion, askDelete);
}

void TPartnerForm::ExitBtnClick() { close(); }

} // namespace varnok
