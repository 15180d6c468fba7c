/*
 * Runs the goods window: a searchable list of names, a card for the current product with its
 * declaration numbers, and an import from a spreadsheet. The controls are created at the first
 * showing and then bound to DataModule2, whose goods table the button handlers change directly.
 * While the find bar narrows the list, moving goes through the narrowed rows, and saving or
 * deleting first settles on the row found. The import reads its file twice, first to check and
 * count, then to store after the user agrees, and finally reopens the goods table.
 */
#include "TovarForm.h"
#include "Keyboard.h"
#include "Dat_mod1.h"
#include "ErrorBox.h"
#include "FindScopes.h"
#include "GridExport.h"
#include "GoodsImport.h"
#include "SheetReader.h"
#include "TypeAhead.h"

#include <QAction>
#include <QFileDialog>

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnok {

using books::edit;
using books::labelled;

// Only the frame and the Esc key are set up here; the controls, the import action and the file
// chooser do not exist until build() has run.
TTovarForm::TTovarForm(QWidget *parent) : QWidget(parent)
{
    books::makeDialog(this, QStringLiteral("Информация о товаре"), 478, 311);
    // Esc closes the book as it closes the pickers, once no edit or find field takes it.
    keyboard::closeOnEscape(this);
    buildWhenShown(this, [this] { build(); });
}

// The controls, when the window is first shown.
void TTovarForm::build()
{
    DBGrid1 = new DBGrid;
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setColumns({GridColumn(QStringLiteral("NAME_TOVAR"), QStringLiteral("Наименование"))});
    {
        // The list shows the names; its export carries all the goods import reads back.
        std::vector<ExportColumn> exported;
        for (const auto &[field, title] : goodsExportFields())
            exported.push_back({field, title});
        setExportColumns(DBGrid1, exported);
    }
    QFont bold = DBGrid1->horizontalHeader()->font();
    bold.setBold(true);
    DBGrid1->horizontalHeader()->setFont(bold);
    // findColumn later reads this fixed width, gives it to the column that holds the find bar and
    // the list, and lets the list fill that column.
    DBGrid1->setFixedWidth(165);
    TypeAhead::install(DBGrid1);
    Find1 = new FindBar(DBGrid1, books::goodsScope());

    NameEdit = edit("NAME_TOVAR");
    OstatokEdit = edit("OSTATOK");
    ShifrEdit = edit("SHIFR");
    EdIzmEdit = edit("ED_IZM");
    PricePrihEdit = edit("PRICE_PRIH");
    PriceRashEdit = edit("PRICE_RASH");
    OstatokEdit->setFixedWidth(80);
    CommentMemo = new DBMemo;
    CommentMemo->setObjectName(QStringLiteral("COMMENT"));
    CommentMemo->setDataField(QStringLiteral("COMMENT"));
    CommentMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CommentMemo->setFixedHeight(48);
    DBGrid2 = new DBGrid;
    DBGrid2->setObjectName(QStringLiteral("DBGrid2"));
    DBGrid2->setColumns({GridColumn(QStringLiteral("N_DECLAR"), QStringLiteral("№ ГТД"))});

    // The card is three columns wide: name, comment and declarations span all three, the code
    // spans two beside the stock, and unit and both prices take one each. Row 4, the declarations,
    // gets the spare height.
    auto *card = new QGridLayout;
    card->setContentsMargins(0, 0, 0, 0);
    card->setHorizontalSpacing(6);
    card->setVerticalSpacing(3);
    card->addLayout(labelled(QStringLiteral("Наименование"), NameEdit), 0, 0, 1, 3);
    card->addLayout(labelled(QStringLiteral("Остаток"), OstatokEdit), 1, 0);
    card->addLayout(labelled(QStringLiteral("Шифр"), ShifrEdit), 1, 1, 1, 2);
    card->addLayout(labelled(QStringLiteral("Ед. изм."), EdIzmEdit), 2, 0);
    card->addLayout(labelled(QStringLiteral("Цена закупочная"), PricePrihEdit), 2, 1);
    card->addLayout(labelled(QStringLiteral("Цена продажная"), PriceRashEdit), 2, 2);
    card->addLayout(labelled(QStringLiteral("Комментарий"), CommentMemo), 3, 0, 1, 3);
    card->addLayout(labelled(QStringLiteral("№ ГТД"), DBGrid2), 4, 0, 1, 3);
    card->setRowStretch(4, 1);

    const books::BookButtons b = books::makeButtons();
    PrevBtn = b.prev;
    NextBtn = b.next;
    AddBtn = b.add;
    SaveBtn = b.save;
    DelBtn = b.del;
    ExitBtn = b.exit;
    connect(PrevBtn, &QPushButton::clicked, this, &TTovarForm::PrevBtnClick);
    connect(NextBtn, &QPushButton::clicked, this, &TTovarForm::NextBtnClick);
    connect(AddBtn, &QPushButton::clicked, this, &TTovarForm::AddBtnClick);
    connect(SaveBtn, &QPushButton::clicked, this, &TTovarForm::SaveBtnClick);
    connect(DelBtn, &QPushButton::clicked, this, &TTovarForm::DelBtnClick);
    connect(ExitBtn, &QPushButton::clicked, this, &TTovarForm::ExitBtnClick);

    books::arrange(this, books::findColumn(Find1, DBGrid1), card, {PrevBtn, NextBtn, AddBtn, SaveBtn, DelBtn, ExitBtn}, 3, false);

    ImportAction = new QAction(QStringLiteral("Загрузить товары из таблицы…"), this);
    DBGrid1->addAction(ImportAction);
    connect(ImportAction, &QAction::triggered, this, &TTovarForm::ImportClick);
    // The chooser is a replaceable function that returns an empty string on cancel. build()
    // assigns it, so a replacement has to be set after the controls are built or it is
    // overwritten.
    chooseImportFile = [this] {
        return QFileDialog::getOpenFileName(this, QStringLiteral("Загрузить товары"), QString(),
                                            QStringLiteral("Таблицы (*.xlsx *.csv);;Книга Excel (*.xlsx);;CSV (*.csv)"));
    };

    completeBindings();
}

// Safe to repeat: it waits for both the controls and the data module, and stops once the list has
// its source. The declarations grid is the one control on a different source, DeclSr.
void TTovarForm::completeBindings()
{
    if (buildPending(this))
        return;
    if (!DataModule2 || DBGrid1->dataSource() == DataModule2->TovarSr)
        return;
    DBGrid1->setDataSource(DataModule2->TovarSr);
    for (DBEdit *e : {NameEdit, OstatokEdit, ShifrEdit, EdIzmEdit, PricePrihEdit, PriceRashEdit})
        e->setDataSource(DataModule2->TovarSr);
    CommentMemo->setDataSource(DataModule2->TovarSr);
    DBGrid2->setDataSource(DataModule2->DeclSr);
}

// Null until the data module exists, which each handler tests before using the dataset.
Dataset *TTovarForm::goods() const { return DataModule2 ? DataModule2->TovarTable : nullptr; }

// The card's buttons act on the row the list shows as current: with the list narrowed to
// nothing there is none.
bool TTovarForm::onRow() const { return Find1->settle(); }

void TTovarForm::PrevBtnClick()
{
    books::commitEdits(this);
    // Back and forth go through the list as it is shown, narrowed or whole.
    if (Dataset *ds = Find1->narrowed() ? Find1->shown() : goods())
        books::priorRow(*ds);
}

void TTovarForm::NextBtnClick()
{
    books::commitEdits(this);
    if (Dataset *ds = Find1->narrowed() ? Find1->shown() : goods())
        books::nextRow(*ds);
}

void TTovarForm::AddBtnClick()
{
    books::commitEdits(this);
    Find1->clear(); // the new row belongs to the group's whole list
    if (Dataset *ds = goods())
        books::addRow(*ds);
}

void TTovarForm::SaveBtnClick()
{
    // Typed text goes into the fields before onRow() settles the list, so it is already in the row
    // when saveRow looks at it.
    books::commitEdits(this);
    if (Dataset *ds = goods(); ds && onRow())
        books::saveRow(*ds);
    // A new name or code may no longer match the search, so the narrowed list is refreshed after
    // saving.
    if (Find1->narrowed())
        Find1->refresh();
}

void TTovarForm::DelBtnClick()
{
    if (Dataset *ds = goods(); ds && onRow())
        books::deleteRow(*ds, QStringLiteral("Вы хотите удалить товар?"), askDelete);
    // Refreshes even when the question was declined; after a real delete this takes the product
    // off the narrowed list.
    if (Find1->narrowed())
        Find1->refresh();
}

void TTovarForm::ExitBtnClick() { close(); }

// Loads goods into the current group in stages: pick a file, check it, confirm the counts, store,
// reopen. Each return inside the guarded lambda ends the import at that stage, and up to the
// confirmation the importer has been asked only to check.
void TTovarForm::ImportClick()
{
    if (!DataModule2)
        return;
    books::commitEdits(this);
    Find1->clear(); // the goods loaded show in the group's whole list
    TDataModule2 &dm = *DataModule2;
    guarded([&] {
        // Both ids are read from current rows below, so a warehouse and a group must each have
        // one.
        if (dm.SkaldTable->isEmpty() || dm.KategTable->isEmpty()) {
            showDataError(QStringLiteral("Выберите склад и группу товаров, в которую загружать."));
            return;
        }
        const QString file = chooseImportFile ? chooseImportFile() : QString();
        if (file.isEmpty())
            return;
        // Comes before the import because the importer is handed the database, not this dataset,
        // and knows nothing of a row being edited in it.
        dm.TovarTable->checkBrowseMode();
        constexpr int shown = 25;
        const qint64 warehouse = dm.SkaldTable->fieldByName(u"ID_SKLAD").value().toLongLong();
        const qint64 group = dm.KategTable->fieldByName(u"ID_KATEG").value().toLongLong();
        // The file is read as it goes, once to check and once to store: a big one is never held whole.
        const GoodsImportResult check = importGoodsFile(dm.database(), file, warehouse, group, true);
        if (!check.problems.isEmpty()) {
            // A long list is cut: the first lines tell what to mend.
            QStringList lines = check.problems.mid(0, shown);
            // Counts what the message leaves out: listed problems beyond the first 25, plus those
            // the importer counted without listing. With 30 listed and 12 unlisted it is 30 - 25 +
            // 12 = 17; with 10 and none it is 0 and no extra line appears.
            const qsizetype more = check.problems.size() - lines.size() + check.unlistedProblems;
            if (more > 0)
                lines << QStringLiteral("… и ещё строк с ошибками: %1.").arg(more);
            showDataError(QStringLiteral("Товары не загружены, ничего не сохранено:\n") + lines.join(u'\n'));
            return;
        }
        const QString note = check.elsewhereNote(true);
        // The counts come from the checking pass, so the user sees how many goods would be added
        // and updated before anything is stored. The note about goods elsewhere, when there is
        // one, is set off by a blank.
        if (!confirmQuestion(QStringLiteral("В группу «%1» будет добавлено товаров: %2, обновлено: %3.%4 Загрузить?")
                                 .arg(dm.KategTable->fieldByName(u"NAME_KATEG").asString())
                                 .arg(check.added)
                                 .arg(check.updated)
                                 .arg(note.isEmpty() ? QString() : QLatin1Char(' ') + note)))
            return;
        // Reads the file afresh, so its result has to be tested again even though the check
        // passed.
        const GoodsImportResult done = importGoodsFile(dm.database(), file, warehouse, group, false);
        if (!done.stored) {
            // The file changed between the check and the import.
            showDataError(QStringLiteral("Товары не загружены, ничего не сохранено:\n") +
                          done.problems.mid(0, shown).join(u'\n'));
            return;
        }
        // The import wrote past this dataset, so its rows are read again to show the new and
        // updated goods.
        dm.TovarTable->close();
        dm.TovarTable->open();
    });
}

} // namespace varnok
