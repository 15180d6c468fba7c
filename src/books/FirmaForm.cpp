/*
 * Builds the window for the firms' book and connects its buttons to the shared book actions on
 * FirmaTable. The constructor creates the controls, lays them out and then tries to bind them to
 * the data module; if the module does not exist yet, completeBindings can be called again later.
 * Handlers that store something first commit the text in the edits, then act on the table.
 * Choosing the firm for the documents is the one action with its own sequence of database steps.
 */
#include "FirmaForm.h"
#include "Dat_mod1.h"
#include "ErrorBox.h"
#include "TypeAhead.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnok {

using books::edit;
using books::labelled;

TFirmaForm::TFirmaForm(QWidget *parent) : QWidget(parent)
{
    books::makeDialog(this, QStringLiteral("Наименование предприятия"), 557, 342);

    DBGrid1 = new DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    GridColumn mark(QStringLiteral("SEL"), QStringLiteral("Выбор"), true);
    mark.alignment = Qt::AlignCenter;
    // The handler given to the first column runs when its edit button is pressed.
    DBGrid1->setColumns({GridColumn(QStringLiteral("FIRMA"), QStringLiteral("Организация"), false,
                                    [this] { DBGrid1EditButtonClick(); }),
                         mark});
    DBGrid1->setFixedWidth(200);
    TypeAhead::install(DBGrid1);

    FirmaEdit = edit("FIRMA");
    AdressEdit = edit("ADRESS");
    RekvezitEdit = edit("REKVEZIT");
    BikEdit = edit("BIK");
    OkpoEdit = edit("KOD_OKPO");
    InnEdit = edit("INN");
    OkonhEdit = edit("KOD_OKONH");
    TelephonEdit = edit("TELEPHON");
    FaxEdit = edit("FAX");
    DirektorEdit = edit("DIREKTOR");
    BuhgalterEdit = edit("BUHGALTER");

    QGridLayout *card = books::requisitesCard(FirmaEdit, AdressEdit, RekvezitEdit, BikEdit, OkpoEdit, InnEdit,
                                              OkonhEdit, TelephonEdit, FaxEdit);
    // Row 6 was the stretching row of the shared card. It now holds the director and the chief
    // accountant, so the stretch moves to row 7.
    card->setRowStretch(6, 0);
    card->addLayout(labelled(QStringLiteral("Директор"), DirektorEdit), 6, 0);
    card->addLayout(labelled(QStringLiteral("Главный бухгалтер"), BuhgalterEdit), 6, 1);
    card->setRowStretch(7, 1);

    const books::BookButtons b = books::makeButtons();
    PrevBtn = b.prev;
    NextBtn = b.next;
    AddBtn = b.add;
    SaveBtn = b.save;
    DelBtn = b.del;
    ExitBtn = b.exit;
    connect(AddBtn, &QPushButton::clicked, this, &TFirmaForm::AddBtnClick);
    connect(SaveBtn, &QPushButton::clicked, this, &TFirmaForm::SaveBtnClick);
    connect(DelBtn, &QPushButton::clicked, this, &TFirmaForm::DelBtnClick);
    connect(ExitBtn, &QPushButton::clicked, this, &TFirmaForm::ExitBtnClick);

    books::arrange(this, DBGrid1, card, {PrevBtn, NextBtn, AddBtn, SaveBtn, DelBtn, ExitBtn}, 4, true);

    // Comes last because it uses the grid and all the edits. Inside a constructor the call reaches
    // this class's own version, even though the method is virtual.
    completeBindings();
}

// An edit missing from this list would never get a data source.
QList<DBEdit *> TFirmaForm::edits() const
{
    return {FirmaEdit, AdressEdit, RekvezitEdit, BikEdit, OkpoEdit, InnEdit, OkonhEdit, TelephonEdit, FaxEdit,
            DirektorEdit, BuhgalterEdit};
}

void TFirmaForm::completeBindings()
{
    // The grid's source serves as the mark that binding is done, so repeated calls change nothing.
    if (!DataModule2 || DBGrid1->dataSource() == DataModule2->FirmaSr)
        return;
    DBGrid1->setDataSource(DataModule2->FirmaSr);
    for (DBEdit *e : edits())
        e->setDataSource(DataModule2->FirmaSr);
}

void TFirmaForm::DBGrid1EditButtonClick()
{
    if (!DataModule2)
        return;
    // Typed text goes into the row first, so the post below stores it together with the mark.
    books::commitEdits(this);
    Table &firms = *DataModule2->FirmaTable;
    guarded([&] {
        // Clearing the old marks and setting the new one belong to one action, so that a failure
        // between them doesn't reach the commit with no firm marked.
        Database::Action act(firms.database());
        DataModule2->InsPlusQry->exec();
        if (firms.state() != Dataset::State::Edit)
            firms.edit(); // a row being inserted stays in insert; an empty table starts one
        firms.fieldByName(u"SEL").setAsString(QStringLiteral("+"));
        firms.post();
        act.commit();
        // The statement cleared the marks behind the dataset's back: read the rows again,
        // staying on the chosen firm, known by its key (the post may have sorted it elsewhere).
        const qint64 chosen = firms.currentRowId();
        // The key must be read before reopening, which loses the position. If the chosen row has
        // key 7 and moves from third to first place after a renamed firm is posted, moveToRowId(7)
        // still finds it.
        firms.reopen();
        firms.moveToRowId(chosen);
    });
}

void TFirmaForm::AddBtnClick()
{
    books::commitEdits(this);
    if (DataModule2)
        books::addRow(*DataModule2->FirmaTable);
}

void TFirmaForm::SaveBtnClick()
{
    books::commitEdits(this);
    if (DataModule2)
        books::saveRow(*DataModule2->FirmaTable);
}

// The edits are not committed here, since the row is about to go. The question comes from
// askDelete, which can be replaced on the window.
void TFirmaForm::DelBtnClick()
{
    if (DataModule2)
        books::deleteRow(*DataModule2->FirmaTable, QStringLiteral("Вы хотите удалить фирму?"), askDelete);
}

void TFirmaForm::ExitBtnClick() { close(); }

} // namespace varnok
