/*
 * Runs the window of the issuing firms: a list at the left, three pages of details at the right
 * and a row of buttons below. The constructor only sets the frame; build() creates the controls
 * when the window is first shown, and completeBindings() then ties them to the data sources of
 * DataModule2. The main fields edit the firm's row, the second page edits a row of a separate
 * details table, and the third holds two code books. Button handlers first push typed text into
 * the fields where they save or move on, then work on the shared tables. The lock date bypasses
 * the data sources and goes straight to the database.
 */
#include "FirmaForm.h"
#include "Keyboard.h"
#include "Dat_mod1.h"
#include "ErrorBox.h"
#include "LockDate.h"
#include "TypeAhead.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QVBoxLayout>

namespace varnok {

using books::edit;
using books::labelled;

TFirmaForm::TFirmaForm(QWidget *parent) : QWidget(parent)
{
    books::makeDialog(this, QStringLiteral("Наименование предприятия"), 557, 342);
    // Esc closes the book as it closes the pickers, once no edit or find field takes it.
    keyboard::closeOnEscape(this);
    // The control pointers are set in build(), not here, so code that may run before the first
    // showing must ask buildPending() before it touches them.
    buildWhenShown(this, [this] { build(); });
}

void TFirmaForm::build()
{
    DBGrid1 = new DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    GridColumn mark(QStringLiteral("SEL"), QStringLiteral("Выбор"), true);
    mark.alignment = Qt::AlignCenter;
    // The button in the FIRMA column does the marking; the SEL column shows the result, "+" on the
    // chosen firm.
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
    // requisitesCard leaves the stretch on the row after its own last one, which is row 6. The
    // rows added here take 6 and 7, so that stretch is cleared and row 8 takes over the spare
    // height.
    card->setRowStretch(6, 0);
    card->addLayout(labelled(QStringLiteral("Директор"), DirektorEdit), 6, 0);
    card->addLayout(labelled(QStringLiteral("Главный бухгалтер"), BuhgalterEdit), 6, 1);
    LockDateEdit = new QLineEdit;
    LockDateEdit->setObjectName(QStringLiteral("LockDateEdit"));
    // Each 9 asks for a digit and "_" shows the places still blank. An untouched field therefore
    // still returns its two dots as text, which LockDateBtnClick has to allow for.
    LockDateEdit->setInputMask(QStringLiteral("99.99.9999;_"));
    LockDateEdit->setToolTip(QStringLiteral("Документы по эту дату включительно нельзя создать, изменить или "
                                            "удалить. Пусто — запрета нет."));
    LockDateBtn = new QPushButton(QStringLiteral("Установить"));
    LockDateBtn->setObjectName(QStringLiteral("LockDateBtn"));
    connect(LockDateBtn, &QPushButton::clicked, this, &TFirmaForm::LockDateBtnClick);
    connect(LockDateEdit, &QLineEdit::returnPressed, this, &TFirmaForm::LockDateBtnClick);
    auto *lockRow = new QHBoxLayout;
    lockRow->addWidget(LockDateEdit, 1);
    lockRow->addWidget(LockDateBtn);
    // labelled() takes one widget, so the date and its button are wrapped together to sit under a
    // single label.
    auto *lockWidget = new QWidget;
    lockRow->setContentsMargins(0, 0, 0, 0);
    lockWidget->setLayout(lockRow);
    card->addLayout(labelled(QStringLiteral("Дата запрета изменений"), lockWidget), 7, 0);
    card->setRowStretch(8, 1);
    auto *firstPage = new QWidget;
    firstPage->setLayout(card);

    // Beside the firm's row, in a table of their own: the buyer's paper of today asks for them.
    KppEdit = edit("KPP");
    DolzhnostEdit = edit("DOLZHNOST");
    DolzhnostEdit->setToolTip(QStringLiteral("Должность руководителя, как она подписывает документы"));
    PeredalDolzhEdit = edit("PEREDAL_DOLZH");
    PeredalEdit = edit("PEREDAL");
    for (DBEdit *e : {PeredalDolzhEdit, PeredalEdit})
        e->setToolTip(QStringLiteral("Кто передает товар по УПД; пусто — руководитель"));
    SvidIpEdit = edit("SVID_IP");
    SvidIpEdit->setToolTip(QStringLiteral("Реквизиты свидетельства о государственной регистрации ИП"));
    StavkaNdsEdit = edit("STAVKA_NDS");
    StavkaNpEdit = edit("STAVKA_NP");
    IpCheck = new DBCheckBox(QStringLiteral("Индивидуальный предприниматель"));
    IpCheck->setObjectName(QStringLiteral("IpCheck"));
    IpCheck->setDataField(QStringLiteral("IP"));
    // One row each, the label beside its edit: the page has the card's height only.
    auto *more = new QGridLayout;
    more->setContentsMargins(4, 4, 4, 4);
    more->setHorizontalSpacing(6);
    more->setVerticalSpacing(3);
    int row = 0;
    // The label and its control share a row because the counter moves on only in the second call.
    // With seven such pairs and the check box the counter ends at 8, and that empty row takes the
    // stretch.
    auto add = [&](const QString &text, QWidget *w) {
        more->addWidget(books::boldLabel(text), row, 0);
        more->addWidget(w, row++, 1);
    };
    add(QStringLiteral("КПП"), KppEdit);
    add(QStringLiteral("Должность"), DolzhnostEdit);
    add(QStringLiteral("Передал: должность"), PeredalDolzhEdit);
    add(QStringLiteral("Передал: Ф.И.О."), PeredalEdit);
    // The check box carries its own text, so it spans both columns instead of going through add().
    more->addWidget(IpCheck, row++, 0, 1, 2);
    add(QStringLiteral("Свидетельство ИП"), SvidIpEdit);
    add(QStringLiteral("НДС новых строк"), StavkaNdsEdit);
    add(QStringLiteral("НП новых строк"), StavkaNpEdit);
    for (DBEdit *e : {StavkaNdsEdit, StavkaNpEdit})
        e->setToolTip(QStringLiteral("Число процентов (22, 10, 0) или «без НДС»; пусто — без налога"));
    more->setRowStretch(row, 1);
    auto *secondPage = new QWidget;
    secondPage->setLayout(more);

    OkeiGrid = new DBGrid;
    OkeiGrid->setObjectName(QStringLiteral("OkeiGrid"));
    OkeiGrid->setColumns({GridColumn(QStringLiteral("NAME_OKEI"), QStringLiteral("Ед. изм.")),
                          GridColumn(QStringLiteral("KOD_OKEI"), QStringLiteral("Код ОКЕИ"))});
    OksmGrid = new DBGrid;
    OksmGrid->setObjectName(QStringLiteral("OksmGrid"));
    OksmGrid->setColumns({GridColumn(QStringLiteral("NAME_OKSM"), QStringLiteral("Страна")),
                          GridColumn(QStringLiteral("KOD_OKSM"), QStringLiteral("Код ОКСМ"))});
    auto *books = new QHBoxLayout;
    books->setContentsMargins(4, 4, 4, 4);
    books->addWidget(OkeiGrid);
    books->addWidget(OksmGrid, 1);
    auto *thirdPage = new QWidget;
    thirdPage->setLayout(books);

    Pages = new QTabWidget;
    Pages->setObjectName(QStringLiteral("Pages"));
    Pages->addTab(firstPage, QStringLiteral("Реквизиты"));
    Pages->addTab(secondPage, QStringLiteral("УПД и ставки"));
    Pages->addTab(thirdPage, QStringLiteral("ОКЕИ, ОКСМ"));
    auto *pagesLayout = new QVBoxLayout;
    pagesLayout->setContentsMargins(0, 0, 0, 0);
    pagesLayout->addWidget(Pages);

    // The local layout called books does not get in the way here: a name before :: is looked up
    // among namespaces and types only, so this still means the namespace.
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

    books::arrange(this, DBGrid1, pagesLayout, {PrevBtn, NextBtn, AddBtn, SaveBtn, DelBtn, ExitBtn}, 4, true);

    // A binding call made before the controls existed returned without doing anything, so build()
    // has to end with one of its own.
    completeBindings();
}

QList<DBEdit *> TFirmaForm::edits() const
{
    return {FirmaEdit, AdressEdit, RekvezitEdit, BikEdit, OkpoEdit, InnEdit, OkonhEdit, TelephonEdit, FaxEdit,
            DirektorEdit, BuhgalterEdit};
}

// These edits are kept apart from edits() because they are bound to FirmaDopSr, not FirmaSr. An
// edit added to the window must go into the list of the source that has its field, or it stays
// unbound.
QList<DBEdit *> TFirmaForm::detailEdits() const
{
    return {KppEdit, DolzhnostEdit, PeredalDolzhEdit, PeredalEdit, SvidIpEdit, StavkaNdsEdit, StavkaNpEdit};
}

// May be called repeatedly: it returns while the controls or the data module are not there yet,
// and again once the grid already has its source. The grid stands for all the controls in that
// test, so everything must be bound in the same pass.
void TFirmaForm::completeBindings()
{
    if (buildPending(this) || !DataModule2 || DBGrid1->dataSource() == DataModule2->FirmaSr)
        return;
    DBGrid1->setDataSource(DataModule2->FirmaSr);
    for (DBEdit *e : edits())
        e->setDataSource(DataModule2->FirmaSr);
    for (DBEdit *e : detailEdits())
        e->setDataSource(DataModule2->FirmaDopSr);
    IpCheck->setDataSource(DataModule2->FirmaDopSr);
    OkeiGrid->setDataSource(DataModule2->OkeiSr);
    OksmGrid->setDataSource(DataModule2->OksmSr);
    showLockDate();
}

void TFirmaForm::showLockDate()
{
    if (!DataModule2)
        return;
    guarded([&] {
        // An invalid date stands for no lock and empties the field; 31 March 2024 is shown as
        // 31.03.2024.
        const QDate d = lockDate(DataModule2->FirmaTable->database());
        LockDateEdit->setText(d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString());
    });
}

// Sets or lifts the lock. Text without a digit, such as "..", lifts it by storing a null QDate;
// "15.01.2024" stores that day; "31.02.2024" has digits but is no date, so a message is shown and
// nothing is written.
void TFirmaForm::LockDateBtnClick()
{
    if (!DataModule2)
        return;
    // The mask leaves its separators in an empty field: digits typed or none.
    const QString typed = LockDateEdit->text();
    const bool empty = !typed.contains(QRegularExpression(QStringLiteral("\\d")));
    const QDate d = QDate::fromString(typed, QStringLiteral("dd.MM.yyyy"));
    if (!empty && !d.isValid()) {
        showDataError(QStringLiteral("Неверная дата запрета изменений: %1. Введите дату как ДД.ММ.ГГГГ или "
                                       "оставьте поле пустым, чтобы снять запрет.")
                            .arg(typed));
        return;
    }
    guarded([&] { setLockDate(DataModule2->FirmaTable->database(), empty ? QDate() : d); });
    // The field is filled again from the database, so it shows the date in force and not just what
    // was typed.
    showLockDate();
}

// Makes the current firm the only marked one. InsPlusQry clears the old marks first, then "+" goes
// into this row; in the other order the query would wipe the new mark too. Both changes belong to
// one Action, committed after the post, so the marks change together.
void TFirmaForm::DBGrid1EditButtonClick()
{
    if (!DataModule2)
        return;
    // Typed text must reach the fields before the post below, which stores the whole row and is
    // followed by a reopen.
    books::commitEdits(this);
    Table &firms = *DataModule2->FirmaTable;
    guarded([&] {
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
    if (!DataModule2)
        return;
    books::saveRow(*DataModule2->FirmaTable);
    // The details' row is stored with its firm; a new one is already complete when typed.
    Table &more = *DataModule2->FirmaDopTable;
    // A firm can be saved without its details being touched, so the second table is posted only
    // when it is open and being edited.
    if (more.active() && more.editing())
        guarded([&] { more.post(); });
}

void TFirmaForm::DelBtnClick()
{
    // deleteRow puts the question through askDelete and acts only on a true answer.
    if (DataModule2)
        books::deleteRow(*DataModule2->FirmaTable, QStringLiteral("Вы хотите удалить фирму?"), askDelete);
}

void TFirmaForm::ExitBtnClick() { close(); }

} // namespace varnok
