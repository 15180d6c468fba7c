/*
 * Drives the goods, client, supplier and firm windows with simulated clicks and keys, then
 * compares the widgets, the dataset state and the rows read back by SQL. A fixture seeds a
 * temporary database, builds the data modules on it and publishes them through the global
 * DataModule pointers, which must be set before a window is constructed. Typed text goes through
 * an edit into the current row, and a button, a row move or a choice of firm then posts it. Error
 * messages gather in one list per test, so a later count also proves that nothing new went wrong.
 * Two plain tests at the end check rate parsing and the unit and country lookups without any
 * window.
 */
#include "ClientForm.h"
#include "FirmaForm.h"
#include "FirmDetails.h"
#include "LockDate.h"
#include "Modules.h"
#include "PostForm.h"
#include "QtPrint.h"
#include "WidgetTestSupport.h"
#include "TovarForm.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace varnok;
using namespace varnok::testing;

namespace {

// Expected in full when a delete is confirmed on a table without rows; the supplier and firm tests
// both compare against it.
const QString emptyDataset = QStringLiteral("Операция невозможна: набор данных пуст");

// Shared state of the window tests. Members are destroyed in reverse order, so the modules go
// before the database they were built on; keep t declared ahead of m.
struct BooksTest : ::testing::Test {
    TempDatabase t;
    std::unique_ptr<Modules> m;
    Dialogs dialogs;

    // Must run before a window is created. Each stock entry yields one product, so the default
    // gives two, "Товар 01" and "Товар 02".
    void start(const std::vector<std::optional<double>> &stock = {5.0, 7.0})
    {
        // Seeding comes before the modules are built, so they start on a filled catalogue.
        seedCatalogue(t, stock);
        m = std::make_unique<Modules>(t);
        DataModule2 = m->dm2.get();
        DataModule1 = m->dm1.get();
    }
    // The globals are plain pointers into objects owned by m, which dies with the fixture after
    // this call; clearing them keeps a dangling pointer out of the next test. The window held by
    // FirmTest is still alive here and is destroyed with both pointers already null.
    void TearDown() override
    {
        DataModule2 = nullptr;
        DataModule1 = nullptr;
    }
    // Returns the first column of every result row as text, in query order. Queries over columns
    // that may be NULL wrap them in COALESCE, so the expected lists can hold plain empty strings.
    QStringList column(const QString &sql)
    {
        QStringList out;
        auto st = t.db->prepare(sql);
        while (st.step())
            out << st.value(0).toString();
        return out;
    }
    // The user's way: into the focused edit of the active window, then on to another control.
    void type(DBEdit *e, const QString &text)
    {
        // The ASSERT macros return from this helper only, not from the calling test, so after a
        // failure here the test runs on and its later checks may fail as well.
        QWidget *w = e->window();
        if (!w->isVisible())
            w->show();
        // An edit reports hasFocus() only inside the active window, so activation has to come
        // before setFocus().
        QApplication::setActiveWindow(w);
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        e->setFocus();
        ASSERT_TRUE(e->hasFocus());
        // Selecting everything makes the typed text replace the old value; otherwise 42 typed over
        // a quantity of 7 would be joined to the 7.
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        typeText(e, text);
        // commit() stands for leaving the field: the text reaches the row while focus stays put,
        // and a refused value fails here.
        ASSERT_TRUE(e->commit());
    }
};

// Captions come back in the order the caller passes the buttons, so a match says nothing about
// their places on screen; the tests compare x() for that. The window check catches a button that
// was never placed in this window.
QStringList buttonCaptions(QWidget *w, const QList<QPushButton *> &order)
{
    QStringList out;
    for (QPushButton *b : order) {
        EXPECT_EQ(b->window(), w);
        out << b->text();
    }
    return out;
}

// Collects label texts at any depth below w, so passing one tab page limits the result to that
// page. The result is compared with ordered lists, so the order in which findChildren meets the
// labels matters.
QStringList labels(QWidget *w)
{
    QStringList out;
    for (QLabel *l : w->findChildren<QLabel *>()) {
        if (qobject_cast<FindBar *>(l->parentWidget()))
            continue; // the list's find bar, not the card
        EXPECT_TRUE(l->font().bold()) << l->text().toStdString();
        out << l->text();
    }
    return out;
}

TEST_F(BooksTest, GoodsCardShowsMovesAddsStoresAndDeletesTheSharedProduct)
{
    start();
    // Gives the second product a declaration: it must appear in the lower grid once that product
    // is current, and must outlive the product's deletion at the end.
    t.exec(QStringLiteral("INSERT INTO DEKLAR (N_DECLAR, ID_TOVAR) VALUES ('10130010/1', 2)"));
    TTovarForm form;
    form.show();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Информация о товаре"));
    EXPECT_EQ(form.size(), QSize(478, 311));
    // Equal minimum and maximum sizes mean the user cannot resize the window.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    EXPECT_EQ(buttonCaptions(&form, {form.PrevBtn, form.NextBtn, form.AddBtn, form.SaveBtn, form.DelBtn, form.ExitBtn}),
              (QStringList{"Назад", "Вперед", "Добавить", "Сохранить", "Удалить", "Выход"}));
    EXPECT_LT(form.PrevBtn->x(), form.NextBtn->x());
    EXPECT_LT(form.DelBtn->x(), form.ExitBtn->x());
    EXPECT_EQ(labels(&form), (QStringList{"Наименование", "Остаток", "Шифр", "Ед. изм.", "Цена закупочная",
                                          "Цена продажная", "Комментарий", "№ ГТД"}));
    EXPECT_EQ(form.DBGrid1->columns()[0].title, QStringLiteral("Наименование"));
    EXPECT_TRUE(form.DBGrid1->horizontalHeader()->font().bold());
    EXPECT_EQ(form.DBGrid2->dataSource(), DataModule2->DeclSr);

    Table &goods = *DataModule2->TovarTable;
    EXPECT_EQ(form.NameEdit->text(), QStringLiteral("Товар 01"));
    QTest::mouseClick(form.NextBtn, Qt::LeftButton);
    EXPECT_EQ(goods.fieldByName(u"NAME_TOVAR").asString(), QStringLiteral("Товар 02"));
    EXPECT_EQ(form.NameEdit->text(), QStringLiteral("Товар 02"));
    EXPECT_EQ(form.DBGrid2->model()->index(0, 0).data().toString(), QStringLiteral("10130010/1"));
    QTest::mouseClick(form.NextBtn, Qt::LeftButton); // the last product: nothing moves
    EXPECT_EQ(goods.fieldByName(u"NAME_TOVAR").asString(), QStringLiteral("Товар 02"));

    // A typed quantity replaces the quantity on hand.
    type(form.OstatokEdit, QStringLiteral("42"));
    // Committing the edit only changes the row in memory and leaves the dataset in Edit; the Save
    // click posts it, which the direct SQL read below confirms.
    EXPECT_EQ(goods.state(), Dataset::State::Edit);
    QTest::mouseClick(form.SaveBtn, Qt::LeftButton);
    EXPECT_EQ(goods.state(), Dataset::State::Browse);
    EXPECT_EQ(t.value(QStringLiteral("SELECT OSTATOK FROM TOVAR WHERE ID_TOVAR = 2")).toDouble(), 42.0);

    // Two empty products in the current group, listed first.
    QTest::mouseClick(form.AddBtn, Qt::LeftButton);
    QTest::mouseClick(form.AddBtn, Qt::LeftButton);
    // Browse right after the clicks shows that the add button stores its row at once, without
    // waiting for Save.
    EXPECT_EQ(goods.state(), Dataset::State::Browse);
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM TOVAR WHERE ID_KATEG = 1 AND (NAME_TOVAR IS NULL OR "
                                    "NAME_TOVAR = '')")),
              QStringList{"2"});
    // Empty names sort ahead of the others, so the first two rows are the new ones and last()
    // below lands on "Товар 02", the product to be deleted.
    goods.first();
    EXPECT_EQ(goods.fieldByName(u"NAME_TOVAR").asString(), QString());
    goods.next();
    EXPECT_EQ(goods.fieldByName(u"NAME_TOVAR").asString(), QString());

    // Delete: Cancel keeps the product, OK deletes it and nothing else.
    goods.last();
    dialogs.answer = false;
    QStringList asked;
    // The callback replaces the question box and captures by reference, so changing dialogs.answer
    // later changes its reply without installing it again.
    form.askDelete = [&](const QString &q) {
        asked << q;
        return dialogs.answer;
    };
    QTest::mouseClick(form.DelBtn, Qt::LeftButton);
    EXPECT_EQ(asked, QStringList{"Вы хотите удалить товар?"});
    // Two seeded products plus two added ones: the refused delete removed nothing.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM TOVAR")), 4);
    dialogs.answer = true;
    QTest::mouseClick(form.DelBtn, Qt::LeftButton);
    // The filter drops the two nameless rows, leaving only the product that was not deleted.
    EXPECT_EQ(column(QStringLiteral("SELECT NAME_TOVAR FROM TOVAR WHERE NAME_TOVAR <> ''")), QStringList{"Товар 01"});
    // Deleting a product leaves its declaration row in place.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM DEKLAR WHERE ID_TOVAR = 2")), 1);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();

    QTest::mouseClick(form.ExitBtn, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(BooksTest, ClientAndSupplierBooksAreOneWindowOverTwoDatasets)
{
    start();
    TClientForm clients;
    TPostForm suppliers;
    clients.show();
    suppliers.show();
    EXPECT_EQ(clients.windowTitle(), QStringLiteral("Информация о клиенте"));
    EXPECT_EQ(suppliers.windowTitle(), QStringLiteral("Информация о поставщиках"));
    // Both windows are checked through their common base, so a change of layout or caption there
    // has to suit clients and suppliers alike.
    for (TPartnerForm *f : {static_cast<TPartnerForm *>(&clients), static_cast<TPartnerForm *>(&suppliers)}) {
        EXPECT_EQ(f->size(), QSize(553, 295));
        EXPECT_EQ(f->DBGrid1->columns()[0].title, QStringLiteral("Наименование"));
        EXPECT_EQ(labels(f), (QStringList{"Название организации", "Адрес", "Банковские реквизиты", "БИК", "Код ОКПО",
                                          "ИНН", "Код ОКОНХ", "Телефон", "Факс"}));
        EXPECT_EQ(buttonCaptions(f, {f->NextBtn, f->PrevBtn, f->AddBtn, f->SaveBtn, f->DelBtn, f->ExitBtn}),
                  (QStringList{"Вперед", "Назад", "Добавить", "Сохранить", "Удалить", "Выход"}));
        // Here "Вперед" stands to the left of "Назад", the reverse of the goods card.
        EXPECT_LT(f->NextBtn->x(), f->PrevBtn->x());
    }
    // What differs between the two books is the data source and the name field: CLIENT in one,
    // POSTAVSHIK in the other.
    EXPECT_EQ(clients.DBGrid1->dataSource(), DataModule2->ClientSr);
    EXPECT_EQ(clients.NameEdit->link()->fieldName(), QStringLiteral("CLIENT"));
    EXPECT_EQ(suppliers.DBGrid1->dataSource(), DataModule1->PostavSr);
    EXPECT_EQ(suppliers.NameEdit->link()->fieldName(), QStringLiteral("POSTAVSHIK"));
    EXPECT_EQ(suppliers.TelephoneEdit->link()->fieldName(), QStringLiteral("TELEPHONE"));
}

TEST_F(BooksTest, DeleteOnAnEmptyBookFailsWithTheLayersMessageAndANewRowIsOnlyDropped)
{
    start();
    TPostForm suppliers;
    QStringList asked;
    suppliers.askDelete = [&](const QString &q) {
        asked << q;
        return true;
    };
    QTest::mouseClick(suppliers.DelBtn, Qt::LeftButton);
    // The question is asked even though the book is empty; the error comes only after the user has
    // agreed.
    EXPECT_EQ(asked, QStringList{"Вы хотите удалить поставщика?"});
    EXPECT_EQ(dialogs.errors, QStringList{emptyDataset});
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM POSTAVS")), 0);
    EXPECT_EQ(DataModule1->PostavTable->state(), Dataset::State::Browse);

    TClientForm clients;
    clients.show();
    // The copied callback still refers to the same list, so questions from both windows collect in
    // asked, and last() picks out the newest.
    clients.askDelete = suppliers.askDelete;
    Table &book = *DataModule2->ClientTable;
    // A row added with the grid's Insert key and deleted before it was stored: only dropped.
    clients.DBGrid1->setFocus();
    QTest::keyClick(clients.DBGrid1, Qt::Key_Insert);
    ASSERT_EQ(book.state(), Dataset::State::Insert);
    QTest::mouseClick(clients.DelBtn, Qt::LeftButton);
    EXPECT_EQ(asked.last(), QStringLiteral("Вы хотите удалить клиента?"));
    EXPECT_EQ(book.state(), Dataset::State::Browse);
    EXPECT_EQ(column(QStringLiteral("SELECT CLIENT FROM CLIENT")), QStringList{"ООО \"Ромашка\""});
    // Still the one error from the empty supplier book: dropping an unsaved row raises none.
    EXPECT_EQ(dialogs.errors.size(), 1);

    // "Сохранить" on a row being inserted stores nothing; moving away stores it.
    QTest::keyClick(clients.DBGrid1, Qt::Key_Insert);
    ASSERT_EQ(book.state(), Dataset::State::Insert);
    type(clients.NameEdit, QStringLiteral("Вега"));
    QTest::mouseClick(clients.SaveBtn, Qt::LeftButton);
    // Insert state and an unchanged count together show that Save did not post; the click on
    // "Вперед" below does.
    EXPECT_EQ(book.state(), Dataset::State::Insert);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM CLIENT")), 1);
    QTest::mouseClick(clients.NextBtn, Qt::LeftButton);
    EXPECT_EQ(book.state(), Dataset::State::Browse);
    EXPECT_EQ(column(QStringLiteral("SELECT CLIENT FROM CLIENT ORDER BY ID_CLIENT")),
              (QStringList{"ООО \"Ромашка\"", "Вега"}));
    EXPECT_EQ(dialogs.errors.size(), 1);
}

TEST_F(BooksTest, NamesStoreAndShowExactlyCutToTheirWidthOnly)
{
    start();
    TClientForm clients;
    clients.show();
    // Exactly 100 characters, ending in a Latin letter so that a cut one character short shows.
    // Cyrillic letters take two bytes each in UTF-8, so a limit counted in bytes would fail this
    // name.
    const QString n100 = QString(99, QChar(u'Я')) + QLatin1Char('Z');
    // The letter changes after the hundredth character, so the stored text must be all "А"; a
    // single "Б" would mean the cut came too late.
    const QString n300 = QString(100, QChar(u'А')) + QString(200, QChar(u'Б'));
    // Quotes, a semicolon, a comment mark and the LIKE wildcards must be stored as ordinary
    // characters, including the doubled apostrophe.
    const QString tricky = QStringLiteral("ООО \"Рога\" 100% 'O''Brien'; DROP TABLE CLIENT; -- _%");
    for (const QString &name : {n100, n300, tricky}) {
        QTest::mouseClick(clients.AddBtn, Qt::LeftButton);
        type(clients.NameEdit, name);
        type(clients.InnEdit, QStringLiteral("77' OR '1'='1"));
        QTest::mouseClick(clients.SaveBtn, Qt::LeftButton);
        // Browse after Save shows that a row from the add button is not in the Insert state, which
        // Save leaves untouched.
        EXPECT_EQ(DataModule2->ClientTable->state(), Dataset::State::Browse);
    }
    EXPECT_EQ(column(QStringLiteral("SELECT CLIENT FROM CLIENT ORDER BY ID_CLIENT")),
              (QStringList{"ООО \"Ромашка\"", n100, n300.left(100), tricky}));
    // DISTINCT folds the three new rows into one value only if all of them stored the same text;
    // the condition on the key leaves out the seeded client.
    EXPECT_EQ(column(QStringLiteral("SELECT DISTINCT INN FROM CLIENT WHERE ID_CLIENT > 1")),
              QStringList{"77' OR '1'='1"});
    // The list shows the stored names as they are, in name order.
    QStringList shown;
    for (int r = 0; r < clients.DBGrid1->model()->rowCount(); ++r)
        shown << clients.DBGrid1->model()->index(r, 0).data().toString();
    // The seeded client plus the three added here.
    EXPECT_EQ(shown.size(), 4);
    EXPECT_TRUE(shown.contains(n100));
    EXPECT_TRUE(shown.contains(n300.left(100)));
    EXPECT_TRUE(shown.contains(tricky));
    EXPECT_EQ(clients.NameEdit->text(), DataModule2->ClientTable->fieldByName(u"CLIENT").asString());
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// Adds a firm window to the fixture. Being a member of the derived struct, owned is destroyed
// before the modules and the database in the base, as the window needs.
struct FirmTest : BooksTest {
    TFirmaForm *form = nullptr;
    std::unique_ptr<TFirmaForm> owned;
    // Used instead of start(). The given SQL runs after seeding but before the modules and the
    // window exist, so they open on the changed rows; "SELECT 1" means no change. Only DataModule2
    // is set.
    void open(const QString &sqlBefore)
    {
        seedCatalogue(t, {1.0});
        t.exec(sqlBefore);
        m = std::make_unique<Modules>(t);
        DataModule2 = m->dm2.get();
        owned = std::make_unique<TFirmaForm>();
        form = owned.get();
        form->show();
    }
    // The marks as stored, in rowid order, with NULL read as an empty string; shownMarks() gives
    // the same list as the grid displays it, so a test can tell a missed write from a missed
    // refresh.
    QStringList marks() { return column(QStringLiteral("SELECT COALESCE(SEL, '') FROM FIRMA ORDER BY rowid")); }
    QStringList shownMarks()
    {
        QStringList out;
        for (int r = 0; r < form->DBGrid1->model()->rowCount(); ++r)
            out << form->DBGrid1->model()->index(r, 1).data().toString();
        return out;
    }
    // Chooses a firm as a user would, with a real click on the button drawn in the name cell. The
    // row is made current first, through its mark column, and the click then lands in column 0.
    void clickEllipsis(int row)
    {
        DBGrid *g = form->DBGrid1;
        const QModelIndex cell = g->model()->index(row, 0);
        ASSERT_TRUE(cell.isValid());
        g->setFocus();
        g->setCurrentIndex(g->model()->index(row, 1));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->buttonRect(cell).center());
    }
};

TEST_F(FirmTest, ChoosingAFirmLeavesExactlyOneMarkEvenAmongTwins)
{
    // The two new firms share name and INN, so marking by either value would hit both; the checks
    // pass only if the row itself is identified.
    open(QStringLiteral("INSERT INTO FIRMA (FIRMA, INN) VALUES ('Бета', '1'), ('Бета', '1')"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Наименование предприятия"));
    EXPECT_EQ(form->size(), QSize(557, 342));
    EXPECT_EQ(labels(form->Pages->widget(0)),
              (QStringList{"Название организации", "Адрес", "Банковские реквизиты", "БИК", "Код ОКПО", "ИНН",
                           "Код ОКОНХ", "Телефон", "Факс", "Директор", "Главный бухгалтер",
                           "Дата запрета изменений"}));
    EXPECT_EQ(labels(form->Pages->widget(1)),
              (QStringList{"КПП", "Должность", "Передал: должность", "Передал: Ф.И.О.", "Свидетельство ИП",
                           "НДС новых строк", "НП новых строк"}));
    EXPECT_EQ(buttonCaptions(form, {form->PrevBtn, form->NextBtn, form->AddBtn, form->SaveBtn, form->DelBtn,
                                    form->ExitBtn}),
              (QStringList{"Назад", "Вперед", "Добавить", "Сохранить", "Удалить", "Выход"}));
    DBGridModel *model = form->DBGrid1->gridModel();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Организация"));
    EXPECT_EQ(model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Выбор"));
    EXPECT_TRUE(model->hasButton(0));
    EXPECT_FALSE(model->cellEditable(1));
    EXPECT_EQ(model->index(0, 1).data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignCenter));
    EXPECT_EQ(shownMarks(), (QStringList{"+", "", ""}));

    Table &firms = *DataModule2->FirmaTable;
    clickEllipsis(1);
    EXPECT_EQ(marks(), (QStringList{"", "+", ""}));
    EXPECT_EQ(shownMarks(), (QStringList{"", "+", ""}));
    // recNo() counts from zero, in step with the grid row: clicking row 1 leaves record 1 current.
    EXPECT_EQ(firms.recNo(), 1);

    // Details typed before the button go in with the same post.
    firms.moveTo(2);
    type(form->DirektorEdit, QStringLiteral("Иванов И.И."));
    clickEllipsis(2);
    EXPECT_EQ(marks(), (QStringList{"", "", "+"}));
    EXPECT_EQ(shownMarks(), (QStringList{"", "", "+"}));
    // Only the third firm gets the director, so the choice posted the pending edit to its own row
    // and did not spill onto the others.
    EXPECT_EQ(column(QStringLiteral("SELECT COALESCE(DIREKTOR, '') FROM FIRMA ORDER BY rowid")),
              (QStringList{"", "", "Иванов И.И."}));
    EXPECT_EQ(firms.state(), Dataset::State::Browse);
    EXPECT_EQ(firms.recNo(), 2);

    // "Назад" and "Вперед" stand without an action.
    QTest::mouseClick(form->PrevBtn, Qt::LeftButton);
    EXPECT_EQ(firms.recNo(), 2);
    QTest::mouseClick(form->NextBtn, Qt::LeftButton);
    EXPECT_EQ(firms.recNo(), 2);

    // Deleting the marked firm leaves none marked.
    form->askDelete = [](const QString &q) { return q == QStringLiteral("Вы хотите удалить фирму?"); };
    // The callback agrees only to the exact question, so a changed wording would cancel the delete
    // and show up as three marks instead of two.
    QTest::mouseClick(form->DelBtn, Qt::LeftButton);
    EXPECT_EQ(marks(), (QStringList{"", ""}));
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// The lock date is typed in the firm's window and kept by the books, not by a firm's row.
TEST_F(FirmTest, TheLockDateIsTypedSetAndClearedInTheFirmsWindow)
{
    open(QStringLiteral("SELECT 1"));
    // With an input mask, text() leaves out the blanks but keeps the separators, so an empty date
    // reads as two dots.
    EXPECT_EQ(form->LockDateEdit->text(), QStringLiteral(".."));
    // Clears the field and returns the cursor to the start, because digits fill the mask from the
    // cursor onwards: 31032026 becomes 31.03.2026. Return then confirms the date.
    auto typeDate = [&](const QString &digits) {
        QApplication::setActiveWindow(form);
        form->LockDateEdit->setFocus();
        form->LockDateEdit->selectAll();
        QTest::keyClick(form->LockDateEdit, Qt::Key_Delete);
        form->LockDateEdit->home(false);
        QTest::keyClicks(form->LockDateEdit, digits);
        QTest::keyClick(form->LockDateEdit, Qt::Key_Return);
    };
    typeDate(QStringLiteral("31032026"));
    EXPECT_EQ(lockDate(*t.db), QDate(2026, 3, 31));
    EXPECT_EQ(form->LockDateEdit->text(), QStringLiteral("31.03.2026"));
    typeDate(QStringLiteral("31042026")); // no such day: said, and the stored date stays
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors.front().contains(QStringLiteral("31.04.2026"))) << dialogs.errors.front().toStdString();
    EXPECT_EQ(lockDate(*t.db), QDate(2026, 3, 31));
    {
        // A second window built now must read the stored date, which proves it does not live only
        // in the first window's edit.
        TFirmaForm again;
        EXPECT_EQ(again.LockDateEdit->text(), QStringLiteral("31.03.2026"));
    }
    // No digits leave the mask blank; after the button click no lock date remains, which
    // lockDate() reports as an invalid QDate.
    typeDate(QString());
    QTest::mouseClick(form->LockDateBtn, Qt::LeftButton);
    EXPECT_FALSE(lockDate(*t.db).isValid());
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM FIRMA")), 1); // no firm's row was touched
}

TEST_F(FirmTest, OnAnEmptyTableDeleteFailsAndChoosingCreatesAMarkedRow)
{
    open(QStringLiteral("DELETE FROM FIRMA"));
    form->askDelete = [](const QString &) { return true; };
    QTest::mouseClick(form->DelBtn, Qt::LeftButton);
    EXPECT_EQ(dialogs.errors, QStringList{emptyDataset});
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM FIRMA")), 0);

    // With no rows there is no cell for clickEllipsis() to hit, so the handler is called directly.
    // It creates a row with an empty name and the mark, read below as "|+".
    form->DBGrid1EditButtonClick();
    EXPECT_EQ(column(QStringLiteral("SELECT COALESCE(FIRMA, '') || '|' || SEL FROM FIRMA")), QStringList{"|+"});
    EXPECT_EQ(shownMarks(), QStringList{"+"});

    // "Добавить" stores a firm with no mark.
    QTest::mouseClick(form->AddBtn, Qt::LeftButton);
    EXPECT_EQ(marks(), (QStringList{"+", ""}));
    EXPECT_EQ(dialogs.errors.size(), 1);
}

TEST_F(FirmTest, FurtherDetailsBelongToTheirFirmAndTheMarkedOnesRatesGoToNewLines)
{
    open(QStringLiteral("INSERT INTO FIRMA (FIRMA) VALUES ('Бета')"));
    Table &firms = *DataModule2->FirmaTable;
    Database &db = *t.db;
    // Reads the defaults afresh from the database on each call and turns a null rate into "нет",
    // so that no rate and a zero rate stay distinct.
    auto rates = [&] {
        const SaleRates r = defaultSaleRates(db);
        return QStringList{r.nds.isNull() ? QStringLiteral("нет") : r.nds.toString(),
                           r.nalog.isNull() ? QStringLiteral("нет") : r.nalog.toString()};
    };
    // No details typed yet: today's VAT and no sales tax.
    EXPECT_EQ(rates(), (QStringList{"22", "нет"}));

    // The detail fields are on the second page; a field on a hidden page cannot take focus, and
    // type() requires it.
    form->Pages->setCurrentIndex(1);
    firms.moveTo(0);
    type(form->KppEdit, QStringLiteral("770101001"));
    type(form->DolzhnostEdit, QStringLiteral("Генеральный директор"));
    EXPECT_EQ(form->StavkaNdsEdit->text(), QStringLiteral("22")) << "a new details row starts at 22 %";
    type(form->StavkaNdsEdit, QStringLiteral("10"));
    QTest::mouseClick(form->SaveBtn, Qt::LeftButton);
    // Details are tied to a firm by its rowid, and the join on the mark checks that they went to
    // the chosen one.
    EXPECT_EQ(column(QStringLiteral("SELECT D.KPP || '|' || D.DOLZHNOST || '|' || D.STAVKA_NDS FROM FIRMA_DOP D "
                                    "JOIN FIRMA F ON F.rowid = D.ID_FIRMA WHERE F.SEL = '+'")),
              QStringList{"770101001|Генеральный директор|10"});
    EXPECT_EQ(rates(), (QStringList{"10", "нет"}));

    // The other firm has details of its own; a rate that is no rate is refused.
    firms.moveTo(1);
    EXPECT_EQ(form->KppEdit->text(), QString());
    type(form->StavkaNdsEdit, QStringLiteral("двадцать"));
    QTest::mouseClick(form->SaveBtn, Qt::LeftButton);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains(QStringLiteral("«двадцать»"))) << dialogs.errors[0].toStdString();
    type(form->StavkaNdsEdit, QStringLiteral("без НДС"));
    QTest::mouseClick(form->SaveBtn, Qt::LeftButton);
    // One details row per firm: the second appears once its rate is corrected from "двадцать" to
    // "без НДС".
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM FIRMA_DOP")), 2);
    EXPECT_EQ(rates(), (QStringList{"10", "нет"})) << "only the marked firm's rates count";
    clickEllipsis(1);
    // Moving the mark to the second firm switches the defaults to its "без НДС", which counts as
    // no rate rather than 0.
    EXPECT_EQ(rates(), (QStringList{"нет", "нет"}));

    firms.moveTo(0);
    EXPECT_EQ(form->KppEdit->text(), QStringLiteral("770101001"));
    EXPECT_EQ(dialogs.errors.size(), 1);
}

// The further details by keyboard alone: Ctrl+Tab to their page, Tab from field to field.
TEST_F(FirmTest, TheDetailsPageIsReachedAndFilledByKeyboard)
{
    open(QStringLiteral("SELECT 1"));
    QApplication::setActiveWindow(form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    form->DBGrid1->setFocus();
    QTest::keyClick(form->Pages, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(form->Pages->currentIndex(), 1);
    form->KppEdit->setFocus();
    // Keys go to whichever widget holds focus, not to a named field, so a wrong tab order sends
    // the text astray and fails the test.
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("695001001"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->DolzhnostEdit);
    typeText(form, QStringLiteral("Директор"));
    // The number of Tabs is tied to the tab order between these two fields; adding or removing a
    // stop there means changing it.
    for (int i = 0; i < 4; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->SvidIpEdit);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), form->StavkaNdsEdit);
    // The rate field already holds the starting rate, so it has to be selected before typing over
    // it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    typeText(form, QStringLiteral("без НДС"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::mouseClick(form->SaveBtn, Qt::LeftButton);
    EXPECT_EQ(column(QStringLiteral("SELECT KPP || '|' || DOLZHNOST || '|' || STAVKA_NDS FROM FIRMA_DOP")),
              QStringList{"695001001|Директор|без НДС"});
    EXPECT_TRUE(defaultSaleRates(*t.db).nds.isNull());
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// Traces both directions: "7,5" parses to 7.5 and prints as "7,5%", while empty text is valid and
// gives a null rate printed as "без НДС". A rate of 0 is a real rate and prints as "0%"; -5, 100
// and words are refused.
TEST(RateText, TypedAndPrinted)
{
    struct Case {
        const char *typed;
        bool valid;
        QVariant rate;
        const char *printed;
    } cases[] = {
        {"22", true, 22.0, "22%"}, {"10 %", true, 10.0, "10%"}, {"0", true, 0.0, "0%"},
        {"7,5", true, 7.5, "7,5%"}, {"", true, QVariant(), "без НДС"}, {"Без НДС", true, QVariant(), "без НДС"},
        {"-5", false, QVariant(), ""}, {"100", false, QVariant(), ""}, {"двадцать", false, QVariant(), ""},
    };
    for (const Case &c : cases) {
        const TypedRate r = parseRate(QString::fromUtf8(c.typed));
        EXPECT_EQ(r.valid, c.valid) << c.typed;
        if (!c.valid)
            continue;
        EXPECT_EQ(r.rate.isNull(), c.rate.isNull()) << c.typed;
        if (!c.rate.isNull()) {
            EXPECT_EQ(r.rate.toDouble(), c.rate.toDouble()) << c.typed;
        }
        EXPECT_EQ(vatRateText(r.rate), QString::fromUtf8(c.printed)) << c.typed;
    }
}

// Lookups ignore case and a trailing dot, so "Шт." gives code 796 and "шт", and a plain digit
// stands for a superscript, as in "м2" for "м²". Text that matches nothing comes back as typed
// with an empty code.
TEST(CodeBooksTest, UnitsAndCountriesAsTheGoodsWriteThem)
{
    TempDatabase t;
    t.exec(QStringLiteral("INSERT INTO OKEI (KOD_OKEI, NAME_OKEI) VALUES ('113', 'м³')"));
    t.exec(QStringLiteral("INSERT INTO OKSM (KOD_OKSM, NAME_OKSM) VALUES ('643', 'РФ')"));
    CodeBooks books;
    // Loaded after the inserts, so that the two added rows can be found.
    books.load(*t.db);
    struct Unit {
        const char *typed, *code, *name;
    } units[] = {{"шт", "796", "шт"}, {"Шт.", "796", "шт"}, {"м2", "055", "м²"}, {"М3", "113", "м³"},
                 {"компл.", "839", "компл"}, {"ящик", "", "ящик"}, {"", "", ""}};
    for (const Unit &u : units) {
        const CodeBooks::Unit got = books.unit(QString::fromUtf8(u.typed));
        EXPECT_EQ(got.code, QString::fromUtf8(u.code)) << u.typed;
        EXPECT_EQ(got.name, QString::fromUtf8(u.name)) << u.typed;
    }
    struct Country {
        const char *typed, *code, *name;
    } countries[] = {{"Россия", "643", "Россия"}, {"рф", "643", "Россия"}, {"КИТАЙ", "156", "Китай"},
                     {"156", "156", "Китай"}, {"Атлантида", "", "Атлантида"}, {"", "", ""}};
    // A country is found by name, by code or by another name for the same code: "рф" matches the
    // inserted row yet returns "Россия", and "156" returns "Китай".
    for (const Country &c : countries) {
        const CodeBooks::Country got = books.country(QString::fromUtf8(c.typed));
        EXPECT_EQ(got.code, QString::fromUtf8(c.code)) << c.typed;
        EXPECT_EQ(got.name, QString::fromUtf8(c.name)) << c.typed;
    }
}

} // namespace
