#include "AboutForm.h"
#include "ChangeJournal.h"
#include "LockDate.h"
#include "Application.h"
#include "Dat_mod1.h"
#include "FormClasses.h"
#include "TovarForm.h"
#include "SelClientForm.h"
#include "SelPrintForm.h"
#include "SelectTovar.h"
#include "SelectionList.h"
#include "Graf_mod.h"
#include "MainForm.h"
#include "PageText.h"
#include "PrintMod.h"
#include "ReportRunner.h"
#include "ReportTable.h"
#include "Res_mod.h"
#include "ReportRunner.h"
#include "WidgetTestSupport.h"
#include "StartForm.h"
#include "TempDatabase.h"
#include "DiskFaults.h"
#include "DatabaseBackup.h"
#include "DatabaseLock.h"
#include "Roles.h"

#include <QCheckBox>
#include <QSet>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QMenu>
#include <QMenuBar>
#include <QDateEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QTabWidget>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

using namespace varnok;
using varnok::testing::Dialogs;
using varnok::testing::key;
using varnok::testing::TempDatabase;
using varnok::testing::typeText;

namespace {

// Remembers every window that was shown, by name.
struct ShowSpy : QObject {
    // Names in the order of showing, with repeats: a window hidden and shown again is listed
    // twice.
    QStringList shown;
    // A filter on the application object sees the events of every object in the thread, so the spy
    // must be created before the action it is to watch. The destructor takes it off again, which
    // lets a test use a spy for one step only.
    ShowSpy() { qApp->installEventFilter(this); }
    ~ShowSpy() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        // Child widgets get Show events too, so isWindow() keeps the list to top-level windows.
        // The isWidgetType() test has to come before the cast, because the filter is also called
        // for objects that are no widgets.
        if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget *>(o)->isWindow())
            shown << o->objectName();
        // False lets the event go on to its receiver: the spy only listens.
        return false;
    }
};

// The books the tests count on. Warehouse 1 has group 1 with two products and group 2 with none;
// warehouse 2 has group 3 with one product. There is one sale and one receipt, each with a single
// line. Row numbers and counts in the tests follow from this, for example two groups at the start
// and one after warehouse 2 is chosen, so a row added here can upset tests far below.
void fillSample(TempDatabase &t)
{
    t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD) VALUES (1, 'Основной'), (2, 'Заводской')"));
    // GROUP is a reserved word of SQL and needs the quotes to stand as a table name.
    t.exec(QStringLiteral("INSERT INTO \"GROUP\" (ID_KATEG, NAME_KATEG, ID_SKLAD) VALUES "
                          "(1, 'Химия', 1), (2, 'Продукты', 1), (3, 'Инструмент', 2)"));
    t.exec(QStringLiteral("INSERT INTO TOVAR (ID_TOVAR, NAME_TOVAR, ID_KATEG, SHIFR, PRICE_PRIH, PRICE_RASH, OSTATOK) "
                          "VALUES (1, 'Мыло', 1, 'Х-1', 5, 7, 10), (2, 'Порошок', 1, 'Х-2', 50, 70, 4), "
                          "(3, 'Молоток', 3, 'И-1', 300, 420, 2)"));
    t.exec(QStringLiteral("INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, N_NAKLAD, CLIENT) VALUES (1, '2025-03-01', '7', 'Вега')"));
    // The line has no quantity. The test that types 3 into it therefore expects the stock to fall
    // by the full 3.
    t.exec(QStringLiteral("INSERT INTO TOV_SALE (NAME_TOVAR, ID_TOVAR, ID_SALE, PRICE) VALUES ('Мыло', 1, 1, 7)"));
    t.exec(QStringLiteral("INSERT INTO DOC_PRIH (ID_PRIHOD_DOC, DATE_PRIHOD, N_NAKLAD_PRIHOD, POSTAVSHIK) "
                          "VALUES (1, '2025-02-01', 'П-1', 'Опт')"));
    t.exec(QStringLiteral("INSERT INTO TOV_PRIH (NAME_TOVAR, ID_TOVAR, ID_PRIHOD_DOC) VALUES ('Мыло', 1, 1)"));
    t.exec(QStringLiteral("INSERT INTO FIRMA (FIRMA, SEL) VALUES ('Своя', '+')"));
}

// The members that outlive a start are separate from app, which is empty until start() and can be
// finished and released by the test itself when the books are to be read after the program has
// gone.
struct ShellTest : ::testing::Test {
    TempDatabase t;
    Dialogs dialogs;
    std::unique_ptr<Application> app;
    QByteArray oldAlias;

    void SetUp() override
    {
        oldAlias = qgetenv(Database::aliasName);
        // The program finds its database through this environment variable, so it has to be set
        // before an Application is made.
        qputenv(Database::aliasName, t.alias().toLocal8Bit());
        fillSample(t);
        // The fixture lets go of the database before the program opens it. A test that wants more
        // rows has to reopen the connection, add them and close it again ahead of start().
        t.db->close();
    }
    void TearDown() override
    {
        // The program goes first, while the variable still names its database and the temporary
        // database still exists; resetting an app the test has already released does nothing.
        app.reset();
        qputenv(Database::aliasName, oldAlias);
    }
    void start()
    {
        app = std::make_unique<Application>();
        app->start();
        auto *main = static_cast<QWidget *>(MainForm);
        main->show();
        // Keys and focus mean something only in an active window, so the start is complete when
        // the window has become active, not when show() returns.
        QApplication::setActiveWindow(main);
        // ASSERT_TRUE can stand only in a function returning void, and a failure leaves start(),
        // not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    }
    // The sales tab's headers, a new one inserted from the first row as the user would.
    DBGrid *insertSalesHeader()
    {
        // Page 1 is the sales page. The new header is left in the Insert state with nothing typed:
        // the caller types the date and posts it.
        MainForm->PageControl1->setCurrentIndex(1);
        DBGrid *docs = MainForm->DBGrid4;
        docs->setFocus();
        docs->setCurrentIndex(docs->model()->index(0, 0));
        key(docs, Qt::Key_Insert);
        return docs;
    }
    QStringList stored(const char *sql)
    {
        t.reopen();
        QStringList out;
        auto st = t.db->prepare(QString::fromUtf8(sql));
        while (st.step())
            out << st.value(0).toString();
        return out;
    }
    // Every column of every row as the engine gives it, type and all.
    QVariantList storedValues(const char *sql)
    {
        t.reopen();
        // One flat list without row marks: two rows of two columns come out as four values, the
        // first row's before the second's.
        QVariantList out;
        auto st = t.db->prepare(QString::fromUtf8(sql));
        while (st.step())
            for (int c = 0; c < st.columnCount(); ++c)
                out << st.value(c);
        return out;
    }
};


// The order is part of what is tested: it is compared element by element with creationOrder(). The
// same names serve to look for windows left behind after an exit or a failed start. The splash,
// StartForm, is not among them.
const QStringList creationTable = {
    "MainForm", "DataModule2", "SelectTovar", "ClientForm", "FirmaForm", "SelectClient", "SelPrintForm",
    "CheckFaktForm", "NakladForm", "OrderForm", "SumRep", "DeclFrom", "DataModule1", "PostavSelectForm",
    "DataModule3", "ZakPriceListForm", "ProdPriceListForm", "AllListForm", "PrihodKassaForm", "RashodKassaForm",
    "KassaRepForm", "MoneyRepForm", "FinSelForm", "DataModule4", "ClientRepForm", "SelClientForm",
    "DataClientRepForm", "SelPostavForm", "PostavRepForm", "DataPostRepForm", "TovPrihodForm", "TovRashodForm",
    "ClientTovForm", "PostavshikTovForm", "TovarForm", "PostForm", "KartRepForm", "AboutForm"};

QWidget *widget(const char *name)
{
    // Hidden windows are found as well, since topLevelWidgets() lists them whether shown or not.
    // The tests use this to tell a window that was merely closed from one that was destroyed, for
    // which the result is null.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name))
            return w;
    return nullptr;
}

// Field and heading joined as «PRICE=Цена», so one list comparison checks the columns, their order
// and their headings together.
QStringList titles(DBGrid *g)
{
    QStringList out;
    for (const GridColumn &c : g->columns())
        out << c.field + QLatin1Char('=') + c.title;
    return out;
}

} // namespace

namespace {

// The document tabs as a user meets them: a date typed over a header and not stored, then a
// line of the same document changed by keyboard and mouse. Stock moves on that line only,
// the header is stored with its new date, and the line grid stays on the line.
TEST_F(ShellTest, AHeaderDateTypedOverThenALineChangedMovesThatLinesStockOnly)
{
    t.reopen();
    t.exec(QStringLiteral("INSERT INTO TOVAR (ID_TOVAR, NAME_TOVAR, ID_KATEG, OSTATOK) VALUES "
                          "(4, 'Порошок стиральный', 1, 60), (5, 'Средство', 1, 30), (6, 'Мыло детское', 1, 96)"));
    t.exec(QStringLiteral("INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, N_NAKLAD) VALUES (2, '2003-02-03', '12')"));
    t.exec(QStringLiteral("INSERT INTO TOV_SALE (NAME_TOVAR, ID_TOVAR, ID_SALE, PRICE, KOLVO_TOVAR) VALUES "
                          "('Порошок стиральный', 4, 2, 124500, 24), ('Мыло детское', 6, 2, 15750, 48), "
                          "('Средство', 5, 2, 80300, 12)"));
    t.exec(QStringLiteral("INSERT INTO DOC_PRIH (ID_PRIHOD_DOC, DATE_PRIHOD, N_NAKLAD_PRIHOD) VALUES (2, '2003-02-03', 'П-2')"));
    t.exec(QStringLiteral("INSERT INTO TOV_PRIH (NAME_TOVAR, ID_TOVAR, ID_PRIHOD_DOC, PRICE_TOVAR, KOLVO_TOVAR) VALUES "
                          "('Порошок стиральный', 4, 2, 99000, 24), ('Мыло детское', 6, 2, 12000, 48), "
                          "('Средство', 5, 2, 61000, 12)"));
    t.db->close();
    start();
    // The stock is read from the database each time, so a change that shows only in the window
    // does not pass for a stored one.
    auto stock = [&](int id) {
        return stored(QStringLiteral("SELECT OSTATOK FROM TOVAR WHERE ID_TOVAR = %1").arg(id).toUtf8().constData())
            .value(0)
            .toDouble();
    };
    // The click goes to the viewport, because a grid's cells are drawn there and visualRect()
    // gives its coordinates.
    auto click = [](DBGrid *g, int row, int col) {
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(row, col)).center());
    };
    // The table of cases is built after start(), as it copies the form and table pointers of the
    // running program.
    struct Case {
        const char *name;
        int tab;
        DBGrid *docs, *lines;
        int qtyColumn;
        Table *head, *detail;
        bool remove; // else the quantity is typed and Enter pressed
        int line;
        // A sale takes goods out and a receipt brings them in. With 12 changed to 13, a sale (-1)
        // lowers the stock by 1 and a receipt (1) raises it by 1; deleting a sale's line of 48
        // gives before - (-1) * 48, which is 48 more.
        int sign; // how a line moves stock
    } cases[] = {
        {"sale: quantity", 1, MainForm->DBGrid4, MainForm->DBGrid5, 3, DataModule2->DocTable, DataModule2->SaleTable,
         false, 2, -1},
        {"receipt: quantity", 2, MainForm->DBGrid8, MainForm->DBGrid9, 1, DataModule1->DocPrihodTable,
         DataModule1->TovarPrihodTable, false, 2, 1},
        {"sale: delete an edited line", 1, MainForm->DBGrid4, MainForm->DBGrid5, 3, DataModule2->DocTable,
         DataModule2->SaleTable, true, 1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew for each case, since the stock moved by one case is not put back for the next.
        // The order is that of the lines: products 4, 6, 5.
        const double before[] = {stock(4), stock(6), stock(5)};
        MainForm->PageControl1->setCurrentIndex(c.tab);
        QApplication::processEvents();
        click(c.docs, 0, 0); // the document of 03.02.2003
        // The document of 2003 is the older one and stands in row 0 although its id is 2. Were the
        // header sorted again by its new date, it would go to row 1, which is what could lead the
        // line grid to another document.
        ASSERT_EQ(c.head->currentRowId(), 2);
        typeText(c.docs, QStringLiteral("010126")); // would sort after 01.03.2025
        // In the delete case the date cell is left by Tab before the mouse goes to the lines; in
        // the other two the click on the line grid finds the date just typed.
        if (c.remove)
            key(c.docs, Qt::Key_Tab);
        click(c.lines, c.line, c.qtyColumn);
        // recNo() counts from 0 like the grid's rows, so the two can be compared directly.
        ASSERT_EQ(c.detail->recNo(), c.line);
        // The line's row id is kept because it names the line whatever happens to its position;
        // after the edit it shows that the grid is still on the same line, and after the deletion
        // that this very line is gone.
        const qint64 chosen = c.detail->currentRowId();
        typeText(c.lines, c.remove ? QStringLiteral("40") : QStringLiteral("13"));
        if (c.remove) {
            // The changed quantity, 40 in place of 48, is left in the row when Ctrl+Delete comes.
            // The stock must still rise by 48 in all and not by 40.
            key(c.lines, Qt::Key_Tab);
            key(c.lines, Qt::Key_Delete, Qt::ControlModifier);
            // Deleting asks exactly once. The list is emptied afterwards so that the question is
            // not counted again later.
            EXPECT_EQ(dialogs.questions.size(), 1);
            dialogs.questions.clear();
        } else {
            key(c.lines, Qt::Key_Return);
        }
        QApplication::processEvents();
        EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
        // Still document 2, although the date typed over it belongs further down the list.
        EXPECT_EQ(c.head->currentRowId(), 2);
        // The sales rule stores the header with its totals; no rule touches a receipt header.
        EXPECT_EQ(c.head->state(), c.tab == 1 ? Dataset::State::Browse : Dataset::State::Edit);
        if (c.remove) {
            EXPECT_EQ(stock(4), before[0]);
            EXPECT_EQ(stock(6), before[1] - c.sign * 48); // the whole line went back
            EXPECT_EQ(stock(5), before[2]);
            EXPECT_EQ(c.detail->rowCount(), 2);
        } else {
            EXPECT_EQ(c.detail->currentRowId(), chosen);
            EXPECT_EQ(c.lines->currentIndex().row(), c.line);
            EXPECT_EQ(stock(4), before[0]);
            EXPECT_EQ(stock(6), before[1]);
            EXPECT_EQ(stock(5), before[2] + c.sign * 1); // 12 -> 13
        }
        const char *table = c.tab == 1 ? "TOV_SALE" : "TOV_PRIH";
        EXPECT_EQ(stored(QStringLiteral("SELECT ID_TOVAR FROM %1 WHERE rowid = %2").arg(QLatin1String(table)).arg(chosen)
                             .toUtf8().constData()),
                  c.remove ? QStringList() : QStringList{QStringLiteral("5")});
        // Put the document back before the next case.
        t.reopen();
        t.exec(QStringLiteral("UPDATE DOC_SALE SET DATA_SALE = '2003-02-03' WHERE ID_SALE = 2"));
        t.exec(QStringLiteral("UPDATE DOC_PRIH SET DATE_PRIHOD = '2003-02-03' WHERE ID_PRIHOD_DOC = 2"));
        // The receipt header is still being edited at this point, so the typed date is dropped
        // first. Reading the table again then brings document 2 back to row 0, where the next case
        // clicks it.
        c.head->cancel();
        c.head->reopen();
    }
}

} // namespace

// A closed period is shown before the user types: its rows read-only, the lines of a closed
// document too, a note saying so, and a delete refused with the reason; a new row stays open.
TEST_F(ShellTest, ClosedDocumentsAreReadOnlyAndSaySoBeforeTheUserTypes)
{
    {
        Database db;
        db.setSchema(&schema());
        db.openAlias(t.alias());
        setLockDate(db, QDate(2025, 3, 31));
    }
    start();
    MainForm->PageControl1->setCurrentIndex(1);
    DBGrid *docs = MainForm->DBGrid4;
    docs->setFocus();
    docs->setCurrentIndex(docs->model()->index(0, 1));
    EXPECT_FALSE(docs->model()->flags(docs->model()->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(MainForm->SaleClosedNote->isVisible());
    EXPECT_EQ(MainForm->SaleClosedNote->text(), QStringLiteral("Период закрыт по 31.03.2025"));
    EXPECT_TRUE(MainForm->DBGrid5->isReadOnly());
    key(docs, Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors.front().startsWith(QStringLiteral("Период закрыт по 31.03.2025"))) << dialogs.errors.front().toStdString();
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(stored("SELECT count(*) FROM DOC_SALE"), QStringList{"1"});
    // A new document is typed as ever; its date is judged at its post.
    key(docs, Qt::Key_Insert);
    EXPECT_TRUE(docs->model()->flags(docs->model()->index(docs->currentIndex().row(), 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(MainForm->SaleClosedNote->isVisible());
    key(docs, Qt::Key_Escape);
    MainForm->PageControl1->setCurrentIndex(2);
    EXPECT_TRUE(MainForm->DBGrid9->isReadOnly());
    EXPECT_TRUE(MainForm->PrihodClosedNote->isVisible());
    MainForm->PageControl1->setCurrentIndex(1);
}

// Checks the life of the program from the first window to the last: which forms are created and in
// what order, which of them are shown, and that finish() leaves neither windows nor settings
// behind.
TEST_F(ShellTest, CreatesTheThirtyEightEntriesInOrderAndDestroysThemAll)
{
    // In place before start(), or the splash would be missed.
    ShowSpy spy;
    start();
    EXPECT_EQ(app->creationOrder(), creationTable);
    // A sample of the titles. An empty one is expected of CheckFaktForm, and the window itself
    // must exist, or the title could not be asked for.
    const QList<std::pair<const char *, const char *>> captions = {
        {"MainForm", "Склад"}, {"SelectTovar", "Наименование товаров"}, {"DeclFrom", "Номер ГТД"},
        {"NakladForm", "Накладная"}, {"FinSelForm", "Настройка"}, {"DataPostRepForm", "Итоговый отчет по поставщикам"},
        {"KartRepForm", "Карточка движения товара"}, {"AboutForm", "О программе"}, {"CheckFaktForm", ""}};
    for (const auto &[name, caption] : captions) {
        QWidget *w = widget(name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_EQ(w->windowTitle(), QString::fromUtf8(caption)) << name;
    }
    // The other windows are created hidden, so the list holds these two and nothing else.
    EXPECT_EQ(spy.shown, (QStringList{"StartForm", "MainForm"})); // the splash went before the main window
    EXPECT_EQ(widget("StartForm"), nullptr);
    EXPECT_TRUE(GoodsPickerMode.isEmpty());
    EXPECT_TRUE(ReportKind.isEmpty());
    // Both are global and were empty a moment ago, so they are given values here to show that
    // finish() clears them.
    GoodsPickerMode = QStringLiteral("Расход");
    ReportKind = QStringLiteral("Финансы");
    app->finish();
    EXPECT_TRUE(app->creationOrder().isEmpty());
    EXPECT_EQ(MainForm, nullptr);
    EXPECT_EQ(DataModule2, nullptr);
    EXPECT_EQ(AboutForm, nullptr);
    EXPECT_TRUE(GoodsPickerMode.isEmpty());
    EXPECT_TRUE(ReportKind.isEmpty());
    // The global pointers being null does not prove that the windows are gone, so each name is
    // also looked for among the live top-level widgets.
    for (const QString &name : creationTable)
        EXPECT_EQ(widget(name.toLatin1().constData()), nullptr) << name.toStdString();
}

// The books and pickers a session may never open build their controls when first shown: none
// of them at the start, each on its first show (by its menu item or key as by showForm), bound
// to its data module and on its current row as if it had been built at the start.
TEST_F(ShellTest, BooksAndPickersBuildTheirControlsWhenFirstShown)
{
    start();
    const char *deferred[] = {"SelectTovar", "ClientForm", "FirmaForm", "SelectClient",
                              "DeclFrom", "PostavSelectForm", "TovarForm", "PostForm",
                              "SelClientForm", "SelPostavForm"};
    for (const char *name : deferred) {
        QWidget *w = widget(name);
        ASSERT_NE(w, nullptr) << name;
        EXPECT_TRUE(buildPending(w)) << name;
        EXPECT_TRUE(w->findChildren<DBGrid *>().isEmpty()) << name;
        EXPECT_FALSE(w->windowTitle().isEmpty()) << name;
    }
    // The goods card by the main window's key, as the user opens it.
    MainForm->PageControl1->setCurrentIndex(0);
    MainForm->DBGrid1->setFocus();
    MainForm->DBGrid1->setCurrentIndex(MainForm->DBGrid1->model()->index(1, 1));
    key(MainForm, Qt::Key_Return, Qt::ControlModifier);
    QWidget *card = widget("TovarForm");
    ASSERT_TRUE(card->isVisible());
    EXPECT_FALSE(buildPending(card));
    auto *cardGrid = card->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
    ASSERT_NE(cardGrid, nullptr);
    EXPECT_EQ(cardGrid->dataSource(), DataModule2->TovarSr);
    EXPECT_EQ(cardGrid->currentIndex().row(), DataModule2->TovarTable->recNo());
    card->close();
    // One that code reaches into before any show is built on asking, bound the same way.
    QWidget *firms = widget("FirmaForm");
    ensureBuilt(firms);
    EXPECT_FALSE(buildPending(firms));
    EXPECT_FALSE(firms->isVisible());
    auto *firmGrid = firms->findChild<DBGrid *>(QStringLiteral("DBGrid1"));
    ASSERT_NE(firmGrid, nullptr);
    EXPECT_EQ(firmGrid->dataSource(), DataModule2->FirmaSr);
    EXPECT_GT(firmGrid->model()->rowCount(), 0);
    EXPECT_EQ(firmGrid->currentIndex().row(), DataModule2->FirmaTable->recNo());
}

TEST_F(ShellTest, MainWindowHasItsPagesGridsAndValues)
{
    start();
    EXPECT_EQ(MainForm->centralWidget()->size(), QSize(659, 419));
    EXPECT_EQ(MainForm->minimumSize(), MainForm->maximumSize());
    QStringList pages;
    for (int i = 0; i < MainForm->PageControl1->count(); ++i)
        pages << MainForm->PageControl1->tabText(i);
    EXPECT_EQ(pages, (QStringList{"Склад", "Расходная накладная", "Приходная накладная", "Касса", "Финансы"}));
    EXPECT_EQ(MainForm->PageControl1->currentIndex(), 0);

    struct Expect {
        DBGrid *grid;
        const char *source;
        QStringList columns;
    };
    const QList<Expect> grids = {
        {MainForm->DBGrid7, "SkladSr", {"NAME_SKALD=Cклад"}},
        {MainForm->DBGrid6, "KategSr", {"NAME_KATEG=Группы"}},
        {MainForm->DBGrid1, "TovarSr", {"SHIFR=Шифр", "NAME_TOVAR=Наименование товара", "OSTATOK=Остаток", "PRICE_PRIH=Цена зак.", "PRICE_RASH=Цена прод."}},
        {MainForm->DBGrid2, "PrihodSr", {"DATE_PRIHOD=Дата", "KOLVO_TOVAR=Количество", "PRICE_TOVAR=Цена", "SUMMA=Сумма", "N_NAKLAD_PRIHOD=№ накладной", "POSTAVSHIK=Поставщик"}},
        {MainForm->DBGrid3, "RashodSr", {"DATA_SALE=Дата", "KOLVO_TOVAR=Количество", "PRICE=Цена", "SUMMA=Сумма", "N_NAKLAD=№ накладной", "CLIENT=Покупатель"}},
        {MainForm->DBGrid4, "DocSr", {"DATA_SALE=Дата", "N_NAKLAD=№ наклад.", "N_FAKTURA=№ сч.-факт.", "N_ORDER=№ ордера", "CLIENT=Покупатель"}},
        {MainForm->DBGrid5, "SaleSr", {"NAME_TOVAR=Наименование товара", "N_DECLAR=№ ГТД", "COUNTRY=Страна", "KOLVO_TOVAR=Кол-во", "PRICE=Цена", "NDS=НДС", "SUMMA_NDS=Сумма НДС", "NALOG=НП %", "SUMMA_NALOG=НП", "SUMMA=Сумма"}},
        {MainForm->DBGrid8, "DocPrihodSr", {"DATE_PRIHOD=Дата", "N_NAKLAD_PRIHOD=№ накладной", "POSTAVSHIK=Поставщик"}},
        {MainForm->DBGrid9, "TovarPrihodSr", {"NAME_TOVAR=Наименование товара", "KOLVO_TOVAR=Количество", "PRICE_TOVAR=Цена", "SUMMA=Сумма"}},
        {MainForm->DBGrid10, "KassaSr", {"DATE_KASSA=Дата"}},
        {MainForm->DBGrid11, "VhodKassaSr", {"OT_KOGO=От кого", "VHOD_ZA_CHTO=За что", "VHOD_SUMMA=Сумма"}},
        {MainForm->DBGrid12, "IshodKassaSr", {"KOMU=Кому", "ISHOD_ZA_CHTO=За что", "ISHOD_SUMMA=Сумма"}},
        {MainForm->DBGrid13, "SkladSr", {"NAME_SKALD=Склад"}},
        {MainForm->DBGrid14, "PrMoneySr", {"DATA_MONEY_PRIH=Дата", "PRIH_MONEY_RUB=РУБ.", "PRIH_MONEY_USD=USD", "PRIH_KURS=Курс", "ZA_CHTO_MONEY_PRIH=За что", "COMMENT_MONEY_PRIH=Примечания"}},
        {MainForm->DBGrid15, "RasMoneySr", {"DATA_RASH_MONEY=Дата", "RASH_MONEY_RUB=РУБ.", "RASH_MONEY_USD=USD", "RASH_KURS=Курс", "ZA_CHTO_MONEY_RASH=За что", "COMMENT_MONEY_RASH=Примечания"}},
    };
    for (const Expect &e : grids) {
        SCOPED_TRACE(e.grid->objectName().toStdString());
        ASSERT_NE(e.grid->dataSource(), nullptr);
        EXPECT_EQ(e.grid->dataSource()->objectName(), QLatin1String(e.source));
        EXPECT_EQ(titles(e.grid), e.columns);
        for (int c = 0; c < e.grid->columns().size(); ++c)
            EXPECT_GE(e.grid->gridModel()->fieldIndex(c), 0) << c; // every field exists in its dataset
    }
    EXPECT_EQ(MainForm->DBGrid7->columns()[0].title.at(0), QLatin1Char('C')); // Latin C

    // The Enter rule belongs to twelve grids.
    QStringList posting;
    for (const Expect &e : grids)
        if (e.grid->postOnEnter())
            posting << e.grid->objectName();
    EXPECT_EQ(posting, (QStringList{"DBGrid7", "DBGrid6", "DBGrid1", "DBGrid4", "DBGrid5", "DBGrid8", "DBGrid9",
                                    "DBGrid10", "DBGrid11", "DBGrid12", "DBGrid14", "DBGrid15"}));
    // Read-only columns and query grids.
    EXPECT_FALSE(MainForm->DBGrid4->gridModel()->cellEditable(4));
    EXPECT_FALSE(MainForm->DBGrid5->gridModel()->cellEditable(0));
    EXPECT_TRUE(MainForm->DBGrid5->gridModel()->cellEditable(1));
    EXPECT_FALSE(MainForm->DBGrid9->gridModel()->cellEditable(3));
    EXPECT_FALSE(MainForm->DBGrid8->gridModel()->cellEditable(2));
    EXPECT_TRUE(MainForm->DBGrid2->isReadOnly());
    EXPECT_TRUE(MainForm->DBGrid3->isReadOnly());

    for (QCheckBox *c : {MainForm->FakturaCheck, MainForm->NakladCheck, MainForm->OrderCheck})
        EXPECT_TRUE(c->isChecked());
    EXPECT_TRUE(MainForm->RashodTabButton->isChecked());
    EXPECT_EQ(MainForm->Button1->text(), QStringLiteral("Промотр"));

    QStringList menu;
    for (QAction *a : MainForm->menuBar()->actions())
        menu << QString(a->text()).remove(u'&'); // the mnemonics are tested with the keys
    EXPECT_EQ(menu, (QStringList{"Клиенты", "Поставщики", "Фирма", "Отчеты", "УПД", "Склад", "Сервис", "Выход", "О программе"}));
    EXPECT_FALSE(MainForm->UpdCheck->isChecked()) << "the three forms print as before unless the УПД is asked for";
    // The warehouse documents, a journal each.
    QStringList stock;
    for (QAction *a : MainForm->menuBar()->actions())
        if (a->menu() && a->menu()->objectName() == QLatin1String("StockMenu"))
            for (QAction *item : a->menu()->actions())
                stock << QString(item->text()).remove(u'&');
    EXPECT_EQ(stock, (QStringList{"Инвентаризация", "Списание", "Перемещение", "Возврат от покупателя", "Возврат поставщику"}));
    EXPECT_EQ(MainForm->ReportItems.size(), 21);
}

// The sales tab's buttons and the menu print the current document's УПД in the status chosen.
TEST_F(ShellTest, TheUpdPrintsFromTheSalesTabAndTheMenu)
{
    t.reopen();
    t.exec(QStringLiteral("INSERT INTO CLIENT (ID_CLIENT, CLIENT, INN) VALUES (1, 'Вега', '6901012345')"));
    t.exec(QStringLiteral("UPDATE DOC_SALE SET ID_CLIENT = 1, N_FAKTURA = 'Ф-77', DOC_SUMMA = 14"));
    t.exec(QStringLiteral("UPDATE TOV_SALE SET KOLVO_TOVAR = 2, SUMMA = 14, NDS = NULL"));
    t.db->close();
    start();
    QStringList jobs;
    const JobPreviewer before = setJobPreviewer([&](const report::ReportJob &job) {
        const report::ReportDocument doc = layoutJob(job);
        QString number, status;
        for (const report::PageItem &it : varnok::testing::textItems(doc)) {
            const QString text = varnok::testing::flat(it);
            if (text == QStringLiteral("Ф-77"))
                number = text;
            // The status box, left of the header lines.
            if (it.x > report::mm(20) && it.x < report::mm(35) && it.y < report::mm(30) && text.size() == 1)
                status = QStringLiteral("статус ") + text;
        }
        jobs << job.title + u'|' + number + u'|' + status;
    });
    MainForm->PageControl1->setCurrentIndex(1);
    for (QCheckBox *c : {MainForm->FakturaCheck, MainForm->NakladCheck, MainForm->OrderCheck})
        c->setChecked(false);
    MainForm->UpdCheck->setChecked(true);
    MainForm->UpdStatusBox->setCurrentIndex(1);
    QTest::mouseClick(MainForm->Button1, Qt::LeftButton);
    QAction *menu = nullptr;
    for (QAction *a : MainForm->menuBar()->actions())
        if (QString(a->text()).remove(u'&') == QStringLiteral("УПД"))
            menu = a;
    ASSERT_TRUE(menu && menu->menu());
    ASSERT_EQ(menu->menu()->actions().size(), 2);
    menu->menu()->actions()[0]->trigger();
    setJobPreviewer(before);
    EXPECT_EQ(jobs, (QStringList{"УПД|Ф-77|статус 2", "УПД|Ф-77|статус 1"}));
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// Each column with a button is tried twice, by a click on the button and by Ctrl+Enter, because
// both ways must open the same window and leave the same mode.
TEST_F(ShellTest, EllipsisAndCtrlEnterOpenTheRightWindowAndSetTheGoodsPickerMode)
{
    start();
    struct Case {
        int page;
        DBGrid *grid;
        int column;
        const char *window;
        // Where the goods picker is expected, the mode is set to the opposite value first, so the
        // right one can come only from the command. For DeclFrom it stays «Приход» before and
        // after: opening that window must not touch it.
        const char *modeBefore;
        const char *modeAfter;
    };
    const QList<Case> cases = {
        {0, MainForm->DBGrid1, 1, "TovarForm", "", ""},
        {1, MainForm->DBGrid4, 4, "SelectClient", "", ""},
        {1, MainForm->DBGrid5, 0, "SelectTovar", "Приход", "Расход"},
        {1, MainForm->DBGrid5, 1, "DeclFrom", "Приход", "Приход"},
        {2, MainForm->DBGrid8, 2, "PostavSelectForm", "", ""},
        {2, MainForm->DBGrid9, 0, "SelectTovar", "Расход", "Приход"},
    };
    for (bool mouse : {true, false}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.window) + (mouse ? " by mouse" : " by Ctrl+Enter"));
            MainForm->PageControl1->setCurrentIndex(c.page);
            QWidget *target = widget(c.window);
            ASSERT_NE(target, nullptr);
            // Hidden beforehand, so that its being visible later is the command's doing.
            target->hide();
            GoodsPickerMode = QString::fromUtf8(c.modeBefore);
            c.grid->setFocus();
            const QModelIndex cell = c.grid->model()->index(0, c.column);
            ASSERT_TRUE(cell.isValid());
            if (mouse) {
                // The current cell is put in column 0, so for the cells further right the button
                // is clicked while another cell is current. With Ctrl+Enter the cell has to be
                // current first, as the key acts on it.
                c.grid->setCurrentIndex(c.grid->model()->index(0, 0));
                QTest::mouseClick(c.grid->viewport(), Qt::LeftButton, {}, c.grid->buttonRect(cell).center());
            } else {
                c.grid->setCurrentIndex(cell);
                key(c.grid, Qt::Key_Return, Qt::ControlModifier);
            }
            EXPECT_TRUE(target->isVisible());
            EXPECT_EQ(GoodsPickerMode, QString::fromUtf8(c.modeAfter));
            // The window opens beside the main one and does not block it.
            EXPECT_FALSE(QApplication::activeModalWidget());
            target->close();
            EXPECT_FALSE(target->isVisible());
            // The same object is still there, so the next command shows it again instead of making
            // another.
            EXPECT_EQ(widget(c.window), target); // closing only hides
        }
    }
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

TEST_F(ShellTest, MenuCommandsShowTheirWindowsAndSetTheReportKind)
{
    start();
    const QList<std::pair<QAction *, const char *>> plain = {{MainForm->ClientsItem, "ClientForm"},
                                                              {MainForm->PostavItem, "PostForm"},
                                                              {MainForm->FirmaItem, "FirmaForm"},
                                                              {MainForm->AboutItem, "AboutForm"}};
    for (const auto &[action, name] : plain) {
        action->trigger();
        EXPECT_TRUE(widget(name)->isVisible()) << name;
    }
    // About's "ОК" hides it; the command shows the same window again.
    QWidget *about = widget("AboutForm");
    QTest::mouseClick(AboutForm->Button1, Qt::LeftButton);
    EXPECT_FALSE(about->isVisible());
    MainForm->AboutItem->trigger();
    EXPECT_TRUE(about->isVisible());
    EXPECT_EQ(widget("AboutForm"), about);
    // Esc closes it as well, from its button or the window itself.
    QApplication::setActiveWindow(about);
    ASSERT_TRUE(QTest::qWaitForWindowActive(about));
    AboutForm->Button1->setFocus();
    QTest::keyClick(AboutForm->Button1, Qt::Key_Escape);
    EXPECT_FALSE(about->isVisible());
    MainForm->AboutItem->trigger();
    ASSERT_TRUE(about->isVisible());
    QTest::keyClick(about, Qt::Key_Escape);
    EXPECT_FALSE(about->isVisible());
    MainForm->AboutItem->trigger();

    const QList<std::pair<const char *, const char *>> reports = {
        {"Сводная ведомость", "SelPrintForm"}, {"Карточка товара", "SelPrintForm"},
        {"Закупочные цены", "FinSelForm"}, {"Продажные цены", "FinSelForm"}, {"Обе цены", "FinSelForm"},
        {"Финансы", "FinSelForm"}, {"Приход по товару", "SelPrintForm"},
        {"Приход по поставщику и товару", "SelPrintForm"}, {"Приход по поставщику и дате", "SelPrintForm"},
        {"Приход по дате и поставщику", "SelPrintForm"}, {"Расход по товару", "SelPrintForm"},
        {"Расход по клиенту и товару", "SelPrintForm"}, {"Расход по клиенту и дате", "SelPrintForm"},
        {"Расход по дате и клиенту", "SelPrintForm"}, {"Валовая прибыль", "SelPrintForm"},
        {"Валовая прибыль по клиентам", "SelPrintForm"}, {"Остатки с оценкой на дату", "SelPrintForm"},
        {"Движение товара", "SelPrintForm"}, {"Остатки на дату", "SelPrintForm"},
        {"Возвраты от покупателей", "SelPrintForm"}, {"Возвраты поставщикам", "SelPrintForm"}};
    ASSERT_EQ(MainForm->ReportItems.size(), reports.size());
    for (int i = 0; i < reports.size(); ++i) {
        widget(reports[i].second)->hide();
        MainForm->ReportItems[i]->trigger();
        EXPECT_EQ(ReportKind, QString::fromUtf8(reports[i].first));
        EXPECT_TRUE(widget(reports[i].second)->isVisible()) << reports[i].first;
    }
}

// Page 4 has its own list of warehouses, but its choice is the program's: the groups and goods of
// page 0 have to follow it although that page is not the one shown.
TEST_F(ShellTest, FinanceWarehouseGridMovesTheGroupsAndGoodsOfTheFirstPage)
{
    start();
    // Warehouse 1 is current at the start and has two groups. The click on row 1 takes warehouse
    // 2, with one group and one product in it.
    EXPECT_EQ(MainForm->DBGrid6->model()->rowCount(), 2);
    MainForm->PageControl1->setCurrentIndex(4);
    DBGrid *g = MainForm->DBGrid13;
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(1, 0)).center());
    EXPECT_EQ(DataModule2->SkaldTable->recNo(), 1);
    EXPECT_EQ(MainForm->DBGrid7->currentIndex().row(), 1);
    ASSERT_EQ(MainForm->DBGrid6->model()->rowCount(), 1);
    EXPECT_EQ(MainForm->DBGrid6->model()->index(0, 0).data().toString(), QStringLiteral("Инструмент"));
    ASSERT_EQ(MainForm->DBGrid1->model()->rowCount(), 1);
    EXPECT_EQ(MainForm->DBGrid1->model()->index(0, 1).data().toString(), QStringLiteral("Молоток"));
}

TEST_F(ShellTest, EnterStoresAPriceAtOnceAndARowLeftInEditIsLostAtExit)
{
    start();
    DBGrid *goods = MainForm->DBGrid1;
    goods->setFocus();
    // Column 3 is the purchase price and column 4 the selling price; row 0 is product 1 and row 1
    // is product 2.
    goods->setCurrentIndex(goods->model()->index(0, 3));
    // The decimal sign is typed as a comma and shown as one, but the database gets the number
    // 6.25.
    typeText(goods, QStringLiteral("6,25"));
    key(goods, Qt::Key_Return);
    EXPECT_EQ(DataModule2->TovarTable->state(), Dataset::State::Browse);
    EXPECT_EQ(goods->model()->index(0, 3).data().toString(), QStringLiteral("6,25"));

    goods->setCurrentIndex(goods->model()->index(1, 3));
    typeText(goods, QStringLiteral("99"));
    key(goods, Qt::Key_Return, Qt::NoModifier); // opens nothing new: writes and posts
    goods->setCurrentIndex(goods->model()->index(1, 4));
    typeText(goods, QStringLiteral("123")); // typed, never posted
    EXPECT_EQ(DataModule2->TovarTable->state(), Dataset::State::Edit);
    MainForm->ExitItem->trigger();
    // The program is finished and released before the books are read, so the figures are those it
    // left behind. Product 2 shows both outcomes: 99 was posted and is stored, 123 was only typed
    // and the selling price is still the 70 of the sample.
    app->finish();
    app.reset();
    // Stored as numbers with a fraction, whatever was typed: 99 is 99.0, not the integer 99.
    EXPECT_EQ(storedValues("SELECT PRICE_PRIH, PRICE_RASH FROM TOVAR WHERE ID_TOVAR IN (1, 2) ORDER BY ID_TOVAR"),
              (QVariantList{6.25, 7.0, 99.0, 70.0}));
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// One way in which the start can fail, with what the user must be told about it.
struct StartFailure {
    const char *what;
    bool fileOnly; // the folder, the file and its claim are SQLite's; a server has none of them
    // Spoils the fresh database; whatever must stay alive while the program starts goes to keep.
    std::function<void(TempDatabase &, QString &alias, std::shared_ptr<void> &keep)> spoil;
    // A part of the message is enough: the name of the missing thing or the phrase that tells this
    // failure from the others.
    const char *inMessage;
};

TEST_F(ShellTest, StartUpFailureShowsTheLayersMessageAndShowsNoMainWindow)
{
    const QList<StartFailure> cases = {
        {"missing Kassa", false, [](TempDatabase &t, QString &, std::shared_ptr<void> &) {
             t.reopen();
             t.exec(QStringLiteral("DROP TABLE KASSA"));
             t.db->close();
         }, "Kassa.db"},
        // A missing folder is no failure: the program offers to make the database there
        // (first_start_test answers that question).
        {"missing file", true, [](TempDatabase &t, QString &, std::shared_ptr<void> &) { QFile::rename(t.path(), t.path() + QStringLiteral(".old")); }, "varnok.sqlite"},
        {"not a database", true, [](TempDatabase &t, QString &, std::shared_ptr<void> &) {
             QFile::remove(t.path());
             QFile f(t.path());
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write(QByteArray(4096, 'x'));
         }, "varnok.sqlite"},
        {"another copy has it open", true, [](TempDatabase &t, QString &, std::shared_ptr<void> &keep) {
             keep = std::make_shared<DatabaseLock>(t.path());
         }, "уже открыта другой копией программы"},
        {"another program is writing", false, [](TempDatabase &t, QString &, std::shared_ptr<void> &keep) {
             if (t.isServer()) {
                 // Another program's action holds the goods so that nobody reads them (a restore).
                 struct Holder {
                     std::unique_ptr<Database> db;
                     std::unique_ptr<Database::Action> act;
                 };
                 auto h = std::make_shared<Holder>();
                 h->db = t.another();
                 h->act = std::make_unique<Database::Action>(*h->db);
                 h->db->exec(QStringLiteral("LOCK TABLE TOVAR IN ACCESS EXCLUSIVE MODE"));
                 keep = h;
                 return;
             }
             sqlite3 *raw = nullptr;
             ASSERT_EQ(sqlite3_open(t.path().toUtf8().constData(), &raw), SQLITE_OK);
             keep = std::shared_ptr<sqlite3>(raw, sqlite3_close);
             ASSERT_EQ(sqlite3_exec(raw, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
         }, "занята другой программой"},
        {"read-only folder", true, [](TempDatabase &t, QString &alias, std::shared_ptr<void> &keep) {
             auto disk = std::make_shared<varnok::testing::SmallDisk>(t.dir.path(), 8 << 20);
             ASSERT_TRUE(QFile::copy(t.path(), disk->path() + QStringLiteral("/varnok.sqlite")));
             alias = disk->makeReadOnly() ? disk->path() : QString(); // empty: not possible here
             keep = disk;
         }, "только для чтения"},
    };
    for (const StartFailure &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.fileOnly && varnok::testing::onServer())
            continue;
        TempDatabase fresh;
        fillSample(fresh);
        fresh.db->close();
        QString alias = fresh.alias();
        std::shared_ptr<void> keep;
        c.spoil(fresh, alias, keep);
        if (alias.isEmpty()) {
            std::printf("[  NOTE    ] %s: cannot be arranged on this machine\n", c.what);
            continue;
        }
        qputenv(Database::aliasName, alias.toLocal8Bit());
        const QStringList filesBefore = QDir(fresh.dir.path()).entryList(QDir::Files);
        dialogs.errors.clear();
        ShowSpy spy;
        const int rc = runProgram();
        EXPECT_NE(rc, 0);
        ASSERT_EQ(dialogs.errors.size(), 1);
        EXPECT_TRUE(dialogs.errors[0].contains(QString::fromUtf8(c.inMessage))) << dialogs.errors[0].toStdString();
        EXPECT_FALSE(spy.shown.contains(QStringLiteral("MainForm")));
        EXPECT_EQ(MainForm, nullptr);
        EXPECT_EQ(DataModule2, nullptr);
        EXPECT_EQ(DataModule1, nullptr);
        for (QWidget *w : QApplication::topLevelWidgets())
            EXPECT_FALSE(creationTable.contains(w->objectName())) << w->objectName().toStdString();
        EXPECT_EQ(QDir(fresh.dir.path()).entryList(QDir::Files), filesBefore); // nothing created
    }
}

// A header typed into the header grid and posted with Enter: the grid stays on it, and the
// line grid shows its (no) lines, not another document's.
// A new document's empty line grid: Ctrl+Enter starts the line and opens the goods picker,
// and Enter there fills the line.
TEST_F(ShellTest, CtrlEnterInANewDocumentsEmptyLinesStartsALineThroughTheGoodsPicker)
{
    start();
    struct Case {
        const char *name;
        int page;
        DBGrid *headers, *lines;
        // The common base type lets one table hold the line tables of both kinds of document.
        Dataset *lineTable;
        const char *mode;
        const char *stored; // the new document's lines
    };
    const QList<Case> cases = {
        {"sale", 1, MainForm->DBGrid4, MainForm->DBGrid5, DataModule2->SaleTable, "Расход",
         "SELECT NAME_TOVAR FROM TOV_SALE WHERE ID_SALE = (SELECT MAX(ID_SALE) FROM DOC_SALE)"},
        {"receipt", 2, MainForm->DBGrid8, MainForm->DBGrid9, DataModule1->TovarPrihodTable, "Приход",
         "SELECT NAME_TOVAR FROM TOV_PRIH WHERE ID_PRIHOD_DOC = (SELECT MAX(ID_PRIHOD_DOC) FROM DOC_PRIH)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MainForm->PageControl1->setCurrentIndex(c.page);
        c.headers->setFocus();
        c.headers->setCurrentIndex(c.headers->model()->index(0, 0));
        key(c.headers, Qt::Key_Insert);
        // The date is 01.04.2026. The header has to be posted before lines can belong to it, and
        // the new document has none, while the sample's documents have one each.
        typeText(c.headers, QStringLiteral("010426"));
        key(c.headers, Qt::Key_Return);
        ASSERT_EQ(c.lines->model()->rowCount(), 0);
        // Emptied so that the mode seen later was set by this opening and not left from the case
        // before.
        GoodsPickerMode.clear();

        c.lines->setFocus();
        key(c.lines, Qt::Key_Return, Qt::ControlModifier);
        QWidget *picker = widget("SelectTovar");
        ASSERT_TRUE(picker->isVisible());
        EXPECT_EQ(GoodsPickerMode, QString::fromUtf8(c.mode));
        // The line is begun already while the picker is open: the dataset is in Insert and the
        // grid shows one row, still to be filled by the choice.
        EXPECT_EQ(c.lineTable->state(), Dataset::State::Insert);
        EXPECT_EQ(c.lines->model()->rowCount(), 1);

        QApplication::setActiveWindow(picker);
        ASSERT_TRUE(QTest::qWaitForWindowActive(picker));
        // The picker opens with the focus on its list, so Enter can choose at once. The cast gives
        // null if the focus is on anything but a grid.
        auto *goods = qobject_cast<DBGrid *>(QApplication::focusWidget());
        ASSERT_NE(goods, nullptr);
        const QString chosen = DataModule2->TovarTable->fieldByName(u"NAME_TOVAR").asString();
        // An empty name would make the comparison with the stored line prove nothing.
        ASSERT_FALSE(chosen.isEmpty());
        key(goods, Qt::Key_Return);
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(c.lineTable->state(), Dataset::State::Browse);
        // The query takes the document with the highest id, which is the one just entered, so the
        // line is shown to be stored under the new header.
        EXPECT_EQ(stored(c.stored), QStringList{chosen});
        // The next case types into the main window again.
        QApplication::setActiveWindow(MainForm);
    }
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// The new header sorts after the sample's document of 2025, so it moves from where it was inserted
// to row 1 when posted. Both the grid and the table must go there with it.
TEST_F(ShellTest, ANewHeaderPostedWithEnterStaysCurrent)
{
    start();
    DBGrid *docs = insertSalesHeader();
    ASSERT_EQ(DataModule2->DocTable->state(), Dataset::State::Insert);
    typeText(docs, QStringLiteral("010426")); // after the stored one
    key(docs, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(DataModule2->DocTable->state(), Dataset::State::Browse);
    EXPECT_EQ(DataModule2->DocTable->fieldByName(u"DATA_SALE").asDate(), QDate(2026, 4, 1));
    EXPECT_EQ(docs->currentIndex().row(), 1);
    EXPECT_EQ(DataModule2->DocTable->recNo(), 1);
    // The sample's sale has a line, so an empty line table shows that the details belong to the
    // new header and not to the old one.
    EXPECT_TRUE(DataModule2->SaleTable->isEmpty());
    EXPECT_EQ(MainForm->DBGrid5->model()->rowCount(), 0);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// Another workstation's changes show when a page is turned to: its lists are read again, each
// staying on its row, and the details follow.
TEST_F(ShellTest, APageTurnedToShowsWhatAnotherWorkstationStored)
{
    start();
    TDataModule2 &dm = *DataModule2;
    // The second product, not the first: a list that jumped to its top on being read again would
    // be found out.
    ASSERT_TRUE(dm.TovarTable->moveToRowId(2));
    const std::unique_ptr<Database> another = t.another();
    Database &other = *another;
    other.exec(QStringLiteral("UPDATE DOC_SALE SET N_NAKLAD = '7-Б' WHERE ID_SALE = 1"));
    other.exec(QStringLiteral("INSERT INTO TOV_SALE (NAME_TOVAR, ID_TOVAR, ID_SALE, PRICE) VALUES ('Порошок', 2, 1, 70)"));
    other.exec(QStringLiteral("UPDATE TOVAR SET OSTATOK = 1250 WHERE ID_TOVAR = 2"));
    // The other connection's line is in the database by now, but the program still shows the one
    // it had read. The change must appear with the turn of the page below, where the count goes to
    // 2.
    EXPECT_EQ(dm.SaleTable->rowCount(), 1);

    MainForm->PageControl1->setCurrentIndex(1);
    EXPECT_EQ(dm.DocTable->fieldByName(u"N_NAKLAD").asString(), QStringLiteral("7-Б"));
    EXPECT_EQ(MainForm->DBGrid5->model()->rowCount(), 2);
    MainForm->PageControl1->setCurrentIndex(0);
    EXPECT_EQ(dm.TovarTable->currentRowId(), 2);
    EXPECT_EQ(dm.TovarTable->fieldByName(u"OSTATOK").asFloat(), 1250);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// A normal exit leaves a copy of the books in the backup folder beside the database.
TEST_F(ShellTest, ANormalExitLeavesACopyOfTheBooks)
{
    if (t.isServer())
        GTEST_SKIP() << "the exit copy is of the SQLite file; a server's books are backed up on the server";
    start();
    DBGrid *goods = MainForm->DBGrid1;
    goods->setFocus();
    goods->setCurrentIndex(goods->model()->index(0, 3));
    typeText(goods, QStringLiteral("125430,5"));
    key(goods, Qt::Key_Return);
    MainForm->ExitItem->trigger();
    app->finish();
    app.reset();
    const QStringList copies = backup::copies(t.dir.path() + QStringLiteral("/backup"), QLatin1String(backup::exitPrefix()));
    // One exit leaves one copy, and its name carries the prefix by which copies made at exit are
    // told from others in the folder.
    ASSERT_EQ(copies.size(), 1);
    // The copy is opened as a database of its own and asked for the price typed a moment before
    // the exit. That shows both that it can be read and that it was not taken too early.
    Database copy;
    copy.openFile(copies[0]);
    auto st = copy.prepare(QStringLiteral("SELECT PRICE_PRIH FROM TOVAR WHERE ID_TOVAR = 1"));
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.value(0).toDouble(), 125430.5);
    EXPECT_FALSE(QFileInfo::exists(DatabaseLock::lockFileOf(t.path()))); // the claim went with the program
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// The search goes beyond the group shown but not beyond the warehouse, and a product found takes
// its group along. It may move rows, never write.
TEST_F(ShellTest, TheGoodsGridsFindBarSearchesEveryGroupOfTheWarehouseAndMovesTheGroups)
{
    start();
    TDataModule2 &dm = *DataModule2;
    // The connection's count of changed rows, compared again at the end: equal counts mean that no
    // search stored anything.
    const int changes = dm.database().totalChanges();
    QLineEdit *field = MainForm->GoodsFind->field();
    MainForm->DBGrid1->setFocus();
    key(MainForm->DBGrid1, Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), field);
    // The grid shows the empty group «Продукты»; «Порошок» is in «Химия», of the same warehouse.
    dm.KategTable->moveToRowId(2);
    ASSERT_EQ(MainForm->DBGrid1->model()->rowCount(), 0);
    // Capitals find «Порошок» by its beginning, so the case does not matter, and the group has to
    // change from the empty one to the one that holds it.
    typeText(field, QStringLiteral("ПОРО"));
    ASSERT_EQ(MainForm->DBGrid1->model()->rowCount(), 1);
    EXPECT_EQ(MainForm->DBGrid1->model()->index(0, 1).data().toString(), QStringLiteral("Порошок"));
    EXPECT_EQ(dm.KategTable->fieldByName(u"NAME_KATEG").asString(), QStringLiteral("Химия"));
    EXPECT_EQ(MainForm->DBGrid6->currentIndex().row(), dm.KategTable->recNo());
    // «Молоток» is in the other warehouse: not found from here.
    field->clear();
    typeText(field, QStringLiteral("молот"));
    EXPECT_EQ(MainForm->DBGrid1->model()->rowCount(), 0);
    // By code, then Esc: the group's whole list with the product current.
    field->clear();
    typeText(field, QStringLiteral("х-2"));
    key(field, Qt::Key_Escape);
    // The grid is back on its usual source after Esc, and the product found stays current in the
    // group's list.
    EXPECT_EQ(MainForm->DBGrid1->dataSource(), dm.TovarSr);
    EXPECT_EQ(dm.TovarTable->fieldByName(u"NAME_TOVAR").asString(), QStringLiteral("Порошок"));
    EXPECT_EQ(MainForm->DBGrid1->currentIndex().row(), dm.TovarTable->recNo());
    EXPECT_EQ(dm.database().totalChanges(), changes);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// Alt with a Cyrillic letter, as the keyboard sends it: the upper-case letter's code.
void altLetter(QWidget *to, QChar letter)
{
    QKeyEvent press(QEvent::KeyPress, letter.toUpper().unicode(), Qt::AltModifier, QString(letter));
    // sendEvent() delivers at once and leaves the event with the caller, so events on the stack
    // will do; a posted event would have to be allocated.
    QApplication::sendEvent(to, &press);
    QKeyEvent release(QEvent::KeyRelease, letter.toUpper().unicode(), Qt::AltModifier, QString(letter));
    QApplication::sendEvent(to, &release);
}

QList<QChar> mnemonics(const QList<QAction *> &actions)
{
    // One entry for each action, in the same order, so that a letter's index is also its action's.
    // An action without a letter, or with the ampersand at the very end, gives a null character.
    QList<QChar> out;
    for (QAction *a : actions) {
        const QString t = a->text();
        const qsizetype amp = t.indexOf(u'&');
        out << (amp >= 0 && amp + 1 < t.size() ? t.at(amp + 1).toLower() : QChar());
    }
    return out;
}

// «История» on the sales page: the journal of the document the page stands on.
TEST_F(ShellTest, HistoryOnTheSalesPageShowsItsDocumentsJournal)
{
    start();
    MainForm->PageControl1->setCurrentIndex(1);
    DataModule2->DocTable->edit();
    DataModule2->DocTable->fieldByName(u"N_NAKLAD").setAsString(QStringLiteral("7-А"));
    DataModule2->DocTable->post();
    auto *history = MainForm->findChild<QAction *>(QStringLiteral("HistoryItem"));
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(history->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_H));
    history->trigger();
    auto *form = MainForm->findChild<ChangeJournalForm *>(QStringLiteral("ChangeJournalForm"));
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->windowTitle().startsWith(QStringLiteral("История"))) << form->windowTitle().toStdString();
    const qint64 doc = DataModule2->DocTable->fieldByName(u"ID_SALE").asInteger();
    EXPECT_EQ(form->docEdit()->text(), QString::number(doc));
    Dataset *rows = form->rows();
    ASSERT_FALSE(rows->isEmpty());
    for (rows->first(); !rows->eof(); rows->next())
        EXPECT_EQ(rows->fieldByName(u"ID_DOC").asInteger(), doc);
    rows->first();
    EXPECT_TRUE(rows->fieldByName(u"IZMENENIA").asString().contains(QStringLiteral("N_NAKLAD: 7 → 7-А")))
        << rows->fieldByName(u"IZMENENIA").asString().toStdString();
    form->close();
}

TEST_F(ShellTest, TheMenuIsReachedByAltLettersAndByF10)
{
    start();
    // Every command of every menu has its letter, none twice in one menu.
    QList<QList<QAction *>> menus{MainForm->menuBar()->actions()};
    for (qsizetype i = 0; i < menus.size(); ++i)
        for (QAction *a : menus[i])
            if (a->menu())
                menus << a->menu()->actions();
    EXPECT_EQ(menus.size(), 8);
    for (const auto &actions : menus) {
        const QList<QChar> letters = mnemonics(actions);
        for (qsizetype i = 0; i < letters.size(); ++i) {
            EXPECT_FALSE(letters[i].isNull()) << actions[i]->text().toStdString();
            EXPECT_EQ(letters.count(letters[i]), 1) << actions[i]->text().toStdString();
        }
    }

    struct Case {
        QChar letter;
        const char *window;
    } cases[] = {{u'к', "ClientForm"}, {u'п', "PostForm"}, {u'ф', "FirmaForm"}, {u'г', "AboutForm"}};
    for (const Case &c : cases) {
        ShowSpy spy;
        MainForm->DBGrid1->setFocus();
        altLetter(MainForm->DBGrid1, c.letter);
        EXPECT_TRUE(spy.shown.contains(QLatin1String(c.window))) << c.window;
        if (QWidget *w = widget(c.window))
            w->close();
        QApplication::setActiveWindow(MainForm);
    }

    // F10 lights the first command; the arrows go along, Enter runs the one lit.
    ShowSpy spy;
    MainForm->DBGrid1->setFocus();
    key(MainForm->DBGrid1, Qt::Key_F10);
    EXPECT_EQ(QApplication::focusWidget(), MainForm->menuBar());
    EXPECT_EQ(MainForm->menuBar()->activeAction(), MainForm->ClientsItem);
    key(MainForm, Qt::Key_Right);
    EXPECT_EQ(MainForm->menuBar()->activeAction(), MainForm->PostavItem);
    key(MainForm, Qt::Key_Return);
    EXPECT_TRUE(spy.shown.contains(QStringLiteral("PostForm")));
    QApplication::setActiveWindow(MainForm);
    EXPECT_EQ(QApplication::focusWidget(), MainForm->DBGrid1) << "the focus is back where F10 took it";
    // Esc leaves the menu for the control it came from.
    MainForm->DBGrid6->setFocus();
    key(MainForm->DBGrid6, Qt::Key_F10);
    ASSERT_EQ(QApplication::focusWidget(), MainForm->menuBar());
    key(MainForm, Qt::Key_Escape);
    EXPECT_EQ(QApplication::focusWidget(), MainForm->DBGrid6);
    EXPECT_EQ(MainForm->menuBar()->activeAction(), nullptr);

    // The arrows light the menus without opening them; Enter or Down opens the one lit, and
    // a command runs only from inside it. F10 and a lone Alt alike.
    QMenu *reports = nullptr;
    for (QAction *a : MainForm->menuBar()->actions())
        if (a->menu() && a->text().contains(QStringLiteral("Отчеты")))
            reports = a->menu();
    ASSERT_NE(reports, nullptr);
    for (int opener : {int(Qt::Key_Return), int(Qt::Key_Down)}) {
        for (bool f10 : {true, false}) {
            SCOPED_TRACE(f10 ? "F10" : "Alt");
            ShowSpy reportSpy;
            MainForm->DBGrid1->setFocus();
            if (f10) {
                key(MainForm->DBGrid1, Qt::Key_F10);
            } else {
                QTest::keyPress(MainForm->DBGrid1, Qt::Key_Alt, Qt::AltModifier);
                QTest::keyRelease(MainForm->DBGrid1, Qt::Key_Alt, Qt::NoModifier);
            }
            ASSERT_EQ(QApplication::focusWidget(), MainForm->menuBar());
            EXPECT_EQ(MainForm->menuBar()->activeAction(), MainForm->ClientsItem);
            for (int i = 0; i < 3; ++i)
                key(MainForm, Qt::Key_Right);
            EXPECT_EQ(MainForm->menuBar()->activeAction(), reports->menuAction());
            EXPECT_FALSE(reports->isVisible()) << "lit, not opened";
            key(MainForm, opener);
            EXPECT_TRUE(reports->isVisible()) << "Enter or Down opens it";
            EXPECT_TRUE(reportSpy.shown.filter(QStringLiteral("Form")).isEmpty()) << reportSpy.shown.join(u',').toStdString();
            QTest::keyClick(reports, Qt::Key_Escape);
            EXPECT_FALSE(reports->isVisible());
            QApplication::processEvents(); // the platform's late word of the menu's window
            QApplication::setActiveWindow(MainForm); // as the window manager does when the menu closes
            ASSERT_TRUE(QTest::qWaitForWindowActive(MainForm));
            if (QApplication::focusWidget() != MainForm->menuBar())
                MainForm->menuBar()->setFocus();
            key(MainForm, Qt::Key_Escape);
            QApplication::processEvents();
            EXPECT_EQ(QApplication::focusWidget(), MainForm->DBGrid1);
        }
    }
}

// The pages run in a ring: forward from the last comes the first, and backward from the first
// comes the last. Each turn also has to put the focus on the page's first list.
TEST_F(ShellTest, CtrlTabTurnsThePagesAndEachOpensOnItsFirstList)
{
    start();
    EXPECT_EQ(QApplication::focusWidget(), MainForm->DBGrid7) << "the window opens on its first list";
    const QList<std::pair<int, DBGrid *>> forward = {
        {1, MainForm->DBGrid4}, {2, MainForm->DBGrid8}, {3, MainForm->DBGrid10}, {4, MainForm->DBGrid13}, {0, MainForm->DBGrid7}};
    for (const auto &[page, first] : forward) {
        key(MainForm, Qt::Key_Tab, Qt::ControlModifier);
        EXPECT_EQ(MainForm->PageControl1->currentIndex(), page);
        EXPECT_EQ(QApplication::focusWidget(), first) << page;
    }
    // Back, from inside a cell editor too.
    MainForm->DBGrid1->setFocus();
    // The cell editor takes keys before the grid does. The page must turn although the editor has
    // the focus, which the check after F2 makes certain.
    MainForm->DBGrid1->setCurrentIndex(MainForm->DBGrid1->model()->index(0, 1));
    key(MainForm->DBGrid1, Qt::Key_F2);
    ASSERT_NE(QApplication::focusWidget(), MainForm->DBGrid1);
    // Qt reports Tab pressed with Shift as Key_Backtab. From page 0 this goes round to page 4 and
    // then to 3.
    key(MainForm, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(MainForm->PageControl1->currentIndex(), 4);
    key(MainForm, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(MainForm->PageControl1->currentIndex(), 3);
    EXPECT_EQ(QApplication::focusWidget(), MainForm->DBGrid10);
}

// The controls Tab reaches, as the focus chain holds them, from the given one round to it.
QStringList tabChain(QWidget *from)
{
    QStringList out;
    QWidget *w = from;
    do {
        // Hidden and disabled controls are passed over by Tab and so are left out, which also
        // leaves out the pages not shown. A control with a focus proxy hands the focus on to
        // another widget, so it is no stop of its own.
        if ((w->focusPolicy() & Qt::TabFocus) && w->isVisible() && w->isEnabled() && !w->focusProxy())
            out << (w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName());
        w = w->nextInFocusChain();
    } while (w && w != from && out.size() < 100);
    return out;
}

// Tab stays within a grid; F6 goes on through the page's controls in reading order, from a
// cell editor too, and Shift+F6 back.
TEST_F(ShellTest, F6GoesFromControlToControlOfThePage)
{
    start();
    MainForm->PageControl1->setCurrentIndex(1);
    MainForm->DBGrid4->setFocus();
    const QList<QWidget *> forward = {MainForm->FakturaCheck,  MainForm->NakladCheck, MainForm->OrderCheck,
                                      MainForm->UpdCheck,      MainForm->UpdStatusBox,
                                      MainForm->Button1,       MainForm->Button2,     MainForm->DBGrid5,
                                      MainForm->DocSummaEdit,  MainForm->DocNdsEdit,  MainForm->DocNalogEdit,
                                      MainForm->SummaStringEdit, MainForm->DBGrid4};
    for (QWidget *w : forward) {
        key(MainForm, Qt::Key_F6);
        EXPECT_EQ(QApplication::focusWidget(), w) << w->objectName().toStdString();
    }
    // From a cell editor of the lines grid, back to the buttons.
    MainForm->DBGrid5->setFocus();
    MainForm->DBGrid5->setCurrentIndex(MainForm->DBGrid5->model()->index(0, 3));
    key(MainForm->DBGrid5, Qt::Key_F2);
    ASSERT_TRUE(MainForm->DBGrid5->isAncestorOf(QApplication::focusWidget()));
    key(MainForm, Qt::Key_F6, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), MainForm->Button2);
    // The page «Склад»: of the two history grids, the one shown is reached.
    MainForm->PageControl1->setCurrentIndex(0);
    MainForm->DBGrid7->setFocus();
    QList<QWidget *> reached;
    for (int i = 0; i < 10 && (reached.isEmpty() || reached.last() != MainForm->DBGrid7); ++i) {
        key(MainForm, Qt::Key_F6);
        reached << QApplication::focusWidget();
    }
    EXPECT_TRUE(reached.contains(MainForm->DBGrid3));
    EXPECT_FALSE(reached.contains(MainForm->DBGrid2));
    EXPECT_EQ(reached.last(), MainForm->DBGrid7) << "round to the first";
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

TEST_F(ShellTest, TabGoesThroughTheControlsInReadingOrder)
{
    start();
    MainForm->PageControl1->setCurrentIndex(0);
    EXPECT_EQ(tabChain(MainForm->DBGrid7), (QStringList{"DBGrid7", "DBGrid6", "FindField", "DBGrid1", "QPushButton",
                                                        "QPushButton", "DBGrid3", "qt_tabwidget_tabbar"}));
    MainForm->PageControl1->setCurrentIndex(1);
    EXPECT_EQ(tabChain(MainForm->DBGrid4), (QStringList{"DBGrid4", "QCheckBox", "QCheckBox", "QCheckBox", "UpdCheck",
                                                        "UpdStatusBox", "QPushButton", "QPushButton", "DBGrid5", "DocSummaEdit", "DocNdsEdit",
                                                        "DocNalogEdit", "SummaStringEdit", "qt_tabwidget_tabbar"}));

    // The goods card opens on its find field; Tab goes to the list, then down the card.
    showForm(TovarForm);
    auto *card = static_cast<QWidget *>(TovarForm);
    QApplication::setActiveWindow(card);
    ASSERT_TRUE(QTest::qWaitForWindowActive(card));
    QStringList reached;
    for (int i = 0; i < 10; ++i) {
        reached << QApplication::focusWidget()->objectName();
        key(card, Qt::Key_Tab);
    }
    EXPECT_EQ(reached, (QStringList{"FindField", "DBGrid1", "NAME_TOVAR", "OSTATOK", "SHIFR", "ED_IZM", "PRICE_PRIH",
                                    "PRICE_RASH", "COMMENT", "DBGrid2"}));
}

// The page «Финансы» by keyboard, as a user walks it: the money register «Приход» beside the
// warehouses «Склады». Tab after Tab, then typing: the keys stay in the register whatever its
// state, and the warehouse's name is never touched, neither in the window nor in the database.
TEST_F(ShellTest, TabInTheMoneyRegisterNeverReachesTheWarehouses)
{
    // Two entries for warehouse 1 and none for warehouse 2, so the cases can start from a filled
    // register and from an empty one.
    t.reopen();
    t.exec(QStringLiteral("INSERT INTO PRIH_MON (ID_SKLAD, DATA_MONEY_PRIH, PRIH_MONEY_RUB, PRIH_MONEY_USD, PRIH_KURS, "
                          "ZA_CHTO_MONEY_PRIH) VALUES (1, '2025-01-14', 1250400.5, 41200, 30.35, 'Оплата за товар'), "
                          "(1, '2025-02-03', 986000, 0, 30.40, 'Оплата по счёту 118')"));
    t.db->close();
    start();
    key(MainForm, Qt::Key_Tab, Qt::ControlModifier | Qt::ShiftModifier); // round to the last page
    ASSERT_EQ(MainForm->PageControl1->currentIndex(), 4);
    DBGrid *money = MainForm->DBGrid14, *sklad = MainForm->DBGrid13;
    // True on the grid and in an editor open inside it, since Tab passes between the two states.
    auto inMoney = [money] {
        QWidget *f = QApplication::focusWidget();
        return f && (f == money || money->isAncestorOf(f));
    };
    auto click = [](DBGrid *g, int row, int col) {
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(row, col)).center());
    };
    struct Case {
        const char *name;
        int warehouse; // row of «Склады»
        std::function<void()> before;
        // Warehouse 1 has two entries, and the one stored in the first case makes three; warehouse
        // 2 must stay at 0, as nothing typed there is ever posted.
        int stored; // money rows of the warehouse afterwards
    } cases[] = {
        {"after Enter stored a new entry", 0,
         [&] {
             click(money, 0, 0);
             key(money, Qt::Key_Insert);
             typeText(money, QStringLiteral("010226"));
             key(money, Qt::Key_Tab);
             typeText(money, QStringLiteral("1875000"));
             key(money, Qt::Key_Return);
         },
         3},
        {"an empty register", 1, [&] { QTest::mouseClick(money->viewport(), Qt::LeftButton); }, 0},
        {"a new entry given up", 1,
         [&] {
             QTest::mouseClick(money->viewport(), Qt::LeftButton);
             key(money, Qt::Key_Insert);
             typeText(money, QStringLiteral("0302"));
             // Twice, because both the cell being typed into and the new row around it have to be
             // given up.
             key(money, Qt::Key_Escape);
             key(money, Qt::Key_Escape);
         },
         0},
    };
    // Taken before the first case and compared after each: the typing that follows the Tabs would
    // end up in a warehouse's name if the focus had slipped over.
    const QStringList names = stored("SELECT NAME_SKALD FROM SKLAD ORDER BY ID_SKLAD");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        click(sklad, c.warehouse, 0);
        ASSERT_EQ(DataModule2->SkaldTable->recNo(), c.warehouse);
        c.before();
        ASSERT_TRUE(inMoney());
        // Eight Tabs forward and eight back. The register has six columns, so either way goes past
        // the end of a row, the place where the focus could leave the grid.
        for (int i = 1; i <= 16; ++i) {
            key(money, Qt::Key_Tab, i > 8 ? Qt::ShiftModifier : Qt::NoModifier);
            EXPECT_TRUE(inMoney()) << "Tab " << i;
        }
        typeText(money, QStringLiteral("Ястреб"));
        EXPECT_TRUE(inMoney());
        // A table still in Browse shows that not even an edit of the warehouse was begun, which
        // the stored names alone would not tell.
        EXPECT_EQ(DataModule2->SkaldTable->state(), Dataset::State::Browse);
        EXPECT_EQ(DataModule2->SkaldTable->recNo(), c.warehouse);
        key(money, Qt::Key_Escape);
        key(money, Qt::Key_Escape);
        EXPECT_EQ(stored("SELECT NAME_SKALD FROM SKLAD ORDER BY ID_SKLAD"), names);
        // Rows count from 0 and the warehouses' ids from 1, hence the 1 added.
        EXPECT_EQ(stored(QStringLiteral("SELECT count(*) FROM PRIH_MON WHERE ID_SKLAD = %1")
                             .arg(c.warehouse + 1).toUtf8().constData()),
                  QStringList{QString::number(c.stored)});
    }
    EXPECT_EQ(storedValues("SELECT PRIH_MONEY_RUB FROM PRIH_MON WHERE DATA_MONEY_PRIH = '2026-02-01'"),
              QVariantList{1875000.0});
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

namespace {

using varnok::testing::editorIn;
using varnok::testing::RealErrorBoxes;

// The sales tab with the real error boxes. A date that is none on a new header, then a line
// typed into while another program holds the write lock: one box for each, the typed text left
// in the cell for the correction, and what is typed once the cause is gone is stored.
TEST_F(ShellTest, ARefusedDateAndALockedDatabaseShowOneBoxEachAndKeepTheTypedText)
{
    start();
    RealErrorBoxes boxes;
    // Returns a bool for the caller to assert on, since ASSERT cannot be used in a function that
    // returns a value.
    auto boxClosed = [] {
        QApplication::setActiveWindow(MainForm); // as the window manager does when the box closes
        return QTest::qWaitForWindowActive(MainForm);
    };
    DBGrid *docs = insertSalesHeader();
    ASSERT_EQ(DataModule2->DocTable->state(), Dataset::State::Insert);
    // The mask makes 99.33.99 of the six figures: neither the day nor the month exists.
    typeText(docs, QStringLiteral("993399"));
    key(docs, Qt::Key_Return);
    ASSERT_TRUE(boxClosed());
    ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join(u'\n').toStdString();
    EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("«99.33.99» не является допустимой датой")))
        << boxes.texts[0].toStdString();
    QLineEdit *editor = editorIn(docs);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("99.33.99"));
    // The refusal leaves the header as it was, a new row not yet posted, so the correction goes
    // into the same row and cell.
    EXPECT_EQ(DataModule2->DocTable->state(), Dataset::State::Insert);
    // Selected so that the new figures replace the refused ones instead of being added to them.
    editor->selectAll();
    typeText(docs, QStringLiteral("010426"));
    key(docs, Qt::Key_Return);
    // Still the one box from before: the corrected date raises none.
    EXPECT_EQ(boxes.texts.size(), 1) << boxes.texts.join(u'\n').toStdString();
    EXPECT_EQ(DataModule2->DocTable->state(), Dataset::State::Browse);
    EXPECT_EQ(stored("SELECT count(*) FROM DOC_SALE WHERE DATA_SALE = '2026-04-01'"), QStringList{QStringLiteral("1")});

    // A line of the stored document: its edit runs the sales rule, which must write first.
    docs->setCurrentIndex(docs->model()->index(0, 0));
    // The new header sorts last, so row 0 is again the sample's sale, the one that has a line.
    ASSERT_EQ(DataModule2->DocTable->currentRowId(), 1);
    DBGrid *lines = MainForm->DBGrid5;
    lines->setFocus();
    lines->setCurrentIndex(lines->model()->index(0, 3));
    const double before = stored("SELECT OSTATOK FROM TOVAR WHERE ID_TOVAR = 1").value(0).toDouble();
    // A short wait lets the refusal come quickly instead of holding the test up for the program's
    // usual time.
    DataModule2->database().setLockWait(150);
    // Another workstation's action keeps every other writer out of the lines.
    const std::unique_ptr<Database> other = t.another();
    // Declared after its connection, so it ends first even if a check below leaves the test early.
    auto holding = std::make_unique<Database::Action>(*other);
    other->lockTable(QStringLiteral("TOV_SALE"));
    typeText(lines, QStringLiteral("3"));
    // A file's action takes its lock as it starts; a server's only when it writes, here at the post.
    if (t.isServer())
        key(lines, Qt::Key_Return);
    ASSERT_TRUE(boxClosed());
    ASSERT_EQ(boxes.texts.size(), 2) << boxes.texts.join(u'\n').toStdString();
    EXPECT_TRUE(boxes.texts[1].startsWith(QStringLiteral("База данных занята другой программой, ничего не сохранено")))
        << boxes.texts[1].toStdString();
    // A cursor set for the time of waiting has to be taken off when the wait fails, or it would
    // stay over the whole program.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    editor = editorIn(lines);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("3"));
    // On a server the edit had begun and only the post was refused, so the row is still being
    // edited. On a file the edit itself was refused and the table never left Browse, yet the typed
    // 3 stands in the editor in both cases.
    EXPECT_EQ(DataModule2->SaleTable->state(), t.isServer() ? Dataset::State::Edit : Dataset::State::Browse);

    holding->commit();
    holding.reset();
    // Enter alone is enough: the 3 was kept in the cell and is stored without being typed again.
    key(lines, Qt::Key_Return);
    EXPECT_EQ(boxes.texts.size(), 2) << boxes.texts.join(u'\n').toStdString();
    EXPECT_EQ(DataModule2->SaleTable->state(), Dataset::State::Browse);
    EXPECT_EQ(stored("SELECT KOLVO_TOVAR FROM TOV_SALE WHERE ID_SALE = 1"), QStringList{QStringLiteral("3")});
    // The line had no quantity before, so the whole 3 leaves the stock, once, however many
    // attempts it took.
    EXPECT_EQ(stored("SELECT OSTATOK FROM TOVAR WHERE ID_TOVAR = 1").value(0).toDouble(), before - 3);
}

} // namespace

namespace {

using varnok::testing::SeenBox;
using varnok::testing::answerNextBox;

// Keys as a scanner sends them: one every 5 ms, each to wherever the keyboard is by then.
void scan(QWidget *fallback, const QString &text)
{
    for (QChar c : text) {
        typeText(fallback, QString(c));
        QTest::qWait(5);
    }
}

// The look-alike goods of a storekeeper's warehouse: codes that differ in one figure.
void fillLookAlikes(TempDatabase &t)
{
    t.reopen();
    t.exec(QStringLiteral("INSERT INTO TOVAR (ID_TOVAR, NAME_TOVAR, ID_KATEG, SHIFR, PRICE_PRIH, PRICE_RASH, OSTATOK) VALUES "
                          "(10, 'Мыло хозяйственное 72%', 1, 'ПП-0201', 31.5, 45, 640), "
                          "(11, 'Рис пропаренный', 2, 'ПП-0202', 88, 112.5, 1200), "
                          "(12, 'Рис круглозёрный', 2, 'ПП-0203', 79, 99.9, 950), "
                          "(13, 'Рис круглозёрный высший сорт', 2, 'ПП-02031', 95, 124, 300)"));
    t.db->close();
}

// A code typed or scanned into the goods picker's list picks that product, whatever row was
// current; a name typed there is looked for anywhere in the names; a text that finds nothing
// is shown, and Enter then picks nothing.
TEST_F(ShellTest, KeysTypedIntoAPickersListFindTheProductAndAMissPicksNothing)
{
    fillLookAlikes(t);
    start();
    MainForm->PageControl1->setCurrentIndex(1);
    DBGrid *lines = MainForm->DBGrid5;
    auto *picker = static_cast<TSelectTovar *>(widget("SelectTovar"));
    ASSERT_NE(picker, nullptr);
    struct Case {
        const char *name;
        const char *typed;
        int column;            // where the cursor stands on the new line
        const char *stored;    // the new line's product; null: nothing stored, the picker stays
        int enters;            // Enter presses to pick
    } cases[] = {
        {"a scanned code", "ПП-0203", 0, "Рис круглозёрный", 1},
        {"a code typed with the cursor on the quantity", "пп-0201", 3, "Мыло хозяйственное 72%", 1},
        {"a name from its middle", "пропар", 0, "Рис пропаренный", 2},
        {"a code nobody has", "ПП-9999", 0, nullptr, 1},
        {"a name nobody has", "щщщ", 0, nullptr, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = stored("SELECT NAME_TOVAR FROM TOV_SALE WHERE ID_SALE = 1 ORDER BY 1");
        dialogs.errors.clear();
        QApplication::setActiveWindow(MainForm);
        lines->setFocus();
        lines->setCurrentIndex(lines->model()->index(0, 0));
        DataModule2->TovarTable->moveToRowId(10); // the soap is current in the goods
        key(lines, Qt::Key_Insert);
        lines->setCurrentIndex(lines->model()->index(lines->currentIndex().row(), c.column));
        key(lines, Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(picker->isVisible());
        QApplication::setActiveWindow(picker);
        ASSERT_TRUE(QTest::qWaitForWindowActive(picker));
        ASSERT_EQ(QApplication::focusWidget(), picker->DBGrid3);
        QSignalSpy misses(picker->GoodsFind, &FindBar::missed);
        scan(picker, QString::fromUtf8(c.typed));
        for (int i = 0; i < c.enters; ++i)
            key(picker, Qt::Key_Return);
        if (c.stored) {
            EXPECT_FALSE(picker->isVisible());
            EXPECT_EQ(misses.count(), 0);
            QStringList expected = before;
            expected << QString::fromUtf8(c.stored);
            expected.sort();
            EXPECT_EQ(stored("SELECT NAME_TOVAR FROM TOV_SALE WHERE ID_SALE = 1 ORDER BY 1"), expected);
        } else {
            EXPECT_TRUE(picker->isVisible()) << "nothing picked: the picker stays";
            EXPECT_EQ(misses.count(), 1) << "one beep for the miss";
            EXPECT_TRUE(picker->GoodsFind->missLabel()->isVisible());
            EXPECT_EQ(stored("SELECT NAME_TOVAR FROM TOV_SALE WHERE ID_SALE = 1 ORDER BY 1"), before);
            key(picker, Qt::Key_Escape);
            key(picker, Qt::Key_Escape);
            EXPECT_FALSE(picker->isVisible());
            QApplication::setActiveWindow(MainForm);
            key(lines, Qt::Key_Escape); // the new line nobody filled goes
        }
    }
    EXPECT_EQ(stored("SELECT count(*) FROM TOV_SALE WHERE NAME_TOVAR IS NULL"), QStringList{QStringLiteral("0")});
}

// In the suppliers' picker letters typed go to its find field: «Кан» finds the names holding it
// and Enter picks one of those, never the row that happened to be current.
TEST_F(ShellTest, ANameTypedIntoTheSuppliersPickerPicksAmongTheNamesHoldingIt)
{
    t.reopen();
    t.exec(QStringLiteral("INSERT INTO POSTAVS (POSTAVSHIK) VALUES ('ЗАО «Химпром-Сбыт»'), ('ООО «Канцелярия-Опт»'), "
                          "('Бакалея 50%'), ('ИП Канаев А. В.')"));
    t.db->close();
    start();
    MainForm->PageControl1->setCurrentIndex(2);
    DBGrid *docs = MainForm->DBGrid8;
    docs->setFocus();
    docs->setCurrentIndex(docs->model()->index(0, 2));
    key(docs, Qt::Key_Return, Qt::ControlModifier);
    QWidget *picker = widget("PostavSelectForm");
    ASSERT_TRUE(picker && picker->isVisible());
    QApplication::setActiveWindow(picker);
    ASSERT_TRUE(QTest::qWaitForWindowActive(picker));
    DataModule1->PostavTable->first(); // «Бакалея» or «ЗАО», not one holding «Кан»
    scan(picker, QStringLiteral("Кан"));
    key(picker, Qt::Key_Return);
    key(picker, Qt::Key_Return);
    EXPECT_FALSE(picker->isVisible());
    const QString chosen = stored("SELECT POSTAVSHIK FROM DOC_PRIH WHERE ID_PRIHOD_DOC = 1").value(0);
    EXPECT_TRUE(chosen.contains(QStringLiteral("Кан"))) << chosen.toStdString();
}

// A date typed with a four-figure year is stored with that year, in every grid a date is
// typed into; a two-figure year still works.
TEST_F(ShellTest, ADateTypedWithAFourDigitYearIsStoredWithThatYear)
{
    start();
    struct Case {
        const char *name;
        int page;
        DBGrid *grid;
        const char *typed;
        const char *sql;
    } cases[] = {
        {"sales header", 1, MainForm->DBGrid4, "01012027", "SELECT count(*) FROM DOC_SALE WHERE DATA_SALE = '2027-01-01'"},
        {"receipt header", 2, MainForm->DBGrid8, "15062031", "SELECT count(*) FROM DOC_PRIH WHERE DATE_PRIHOD = '2031-06-15'"},
        {"cash day", 3, MainForm->DBGrid10, "02012027", "SELECT count(*) FROM KASSA WHERE DATE_KASSA = '2027-01-02'"},
        {"two figures", 1, MainForm->DBGrid4, "030226", "SELECT count(*) FROM DOC_SALE WHERE DATA_SALE = '2026-02-03'"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MainForm->PageControl1->setCurrentIndex(c.page);
        c.grid->setFocus();
        if (c.grid->model()->rowCount() > 0)
            c.grid->setCurrentIndex(c.grid->model()->index(0, 0));
        key(c.grid, Qt::Key_Insert);
        typeText(c.grid, QString::fromLatin1(c.typed));
        key(c.grid, Qt::Key_Return);
        EXPECT_EQ(stored(c.sql), QStringList{QStringLiteral("1")});
    }
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// Insert then Enter on a grid stores no empty row; Esc then takes the new row away.
TEST_F(ShellTest, InsertThenEnterStoresNoEmptyRow)
{
    start();
    struct Case {
        const char *name;
        int page;
        DBGrid *grid;
        const char *sql;
    } cases[] = {
        {"sales lines", 1, MainForm->DBGrid5, "SELECT count(*) FROM TOV_SALE"},
        {"sales headers", 1, MainForm->DBGrid4, "SELECT count(*) FROM DOC_SALE"},
        {"receipt lines", 2, MainForm->DBGrid9, "SELECT count(*) FROM TOV_PRIH"},
        {"money in", 4, MainForm->DBGrid14, "SELECT count(*) FROM PRIH_MON"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MainForm->PageControl1->setCurrentIndex(c.page);
        const QStringList before = stored(c.sql);
        const int rows = c.grid->model()->rowCount();
        c.grid->setFocus();
        key(c.grid, Qt::Key_Insert);
        key(c.grid, Qt::Key_Return);
        EXPECT_EQ(stored(c.sql), before);
        key(c.grid, Qt::Key_Escape);
        key(c.grid, Qt::Key_Escape);
        EXPECT_EQ(c.grid->model()->rowCount(), rows);
        EXPECT_FALSE(c.grid->dataset()->editing());
        EXPECT_EQ(stored(c.sql), before);
    }
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// A stray key does not rename reference data: the warehouses list has the keyboard at start,
// letters typed over the goods after the find bar go back to the find bar, and the report
// window's selection lists take no text at all. The goods' figures stay typed into, and an
// edit shows as one and Esc takes it back.
TEST_F(ShellTest, AStrayKeyRenamesNoReferenceData)
{
    start();
    const char *names = "SELECT group_concat(NAME_SKALD, '|') FROM (SELECT NAME_SKALD FROM SKLAD ORDER BY 1)";
    const char *goods = "SELECT group_concat(SHIFR || '/' || NAME_TOVAR, '|') FROM (SELECT * FROM TOVAR ORDER BY ID_TOVAR)";
    const char *groups = "SELECT group_concat(NAME_KATEG, '|') FROM (SELECT NAME_KATEG FROM \"GROUP\" ORDER BY 1)";
    const QStringList warehouses = stored(names), products = stored(goods), kinds = stored(groups);
    ASSERT_EQ(QApplication::focusWidget(), MainForm->DBGrid7);
    typeText(MainForm, QStringLiteral("с"));
    key(MainForm, Qt::Key_Tab);
    typeText(MainForm, QStringLiteral("Ъ"));
    key(MainForm, Qt::Key_Backtab);
    EXPECT_EQ(stored(names), warehouses);

    // The goods: found by the bar, then letters typed over the list.
    MainForm->GoodsFind->field()->setFocus();
    typeText(MainForm, QStringLiteral("Мыл"));
    key(MainForm, Qt::Key_Return);
    ASSERT_EQ(QApplication::focusWidget(), MainForm->DBGrid1);
    typeText(MainForm, QStringLiteral("о"));
    EXPECT_EQ(QApplication::focusWidget(), MainForm->GoodsFind->field());
    EXPECT_EQ(MainForm->GoodsFind->field()->text(), QStringLiteral("о"));
    key(MainForm, Qt::Key_Return);
    typeText(MainForm, QStringLiteral("X-9"));
    key(MainForm, Qt::Key_Tab);
    EXPECT_EQ(stored(goods), products);

    // F2 opens a name: the row shows it is edited, Esc takes it back.
    MainForm->DBGrid7->setFocus();
    key(MainForm, Qt::Key_F2);
    QLineEdit *editor = varnok::testing::editorIn(MainForm->DBGrid7);
    ASSERT_NE(editor, nullptr);
    typeText(MainForm, QStringLiteral("Склад №1"));
    const int row = MainForm->DBGrid7->currentIndex().row();
    EXPECT_EQ(MainForm->DBGrid7->model()->headerData(row, Qt::Vertical).toString(), QStringLiteral("I"));
    key(MainForm, Qt::Key_Escape);
    EXPECT_EQ(MainForm->DBGrid7->model()->headerData(row, Qt::Vertical).toString(), QStringLiteral("▶"));
    EXPECT_EQ(stored(names), warehouses);

    // The stock figure is typed straight in.
    MainForm->GoodsFind->clear();
    DBGrid *list = MainForm->DBGrid1;
    list->setFocus();
    list->setCurrentIndex(list->model()->index(0, 2));
    const qint64 id = DataModule2->TovarTable->fieldByName(u"ID_TOVAR").asInteger();
    typeText(MainForm, QStringLiteral("125"));
    key(MainForm, Qt::Key_Return);
    EXPECT_EQ(stored(QStringLiteral("SELECT OSTATOK FROM TOVAR WHERE ID_TOVAR = %1").arg(id).toUtf8().constData()),
              QStringList{QStringLiteral("125")});

    // «Отчет»: the lists are marked, never typed into; each is one Tab stop.
    ReportKind = QStringLiteral("Сводная ведомость");
    showForm(SelPrintForm);
    auto *report = static_cast<TSelPrintForm *>(widget("SelPrintForm"));
    ASSERT_TRUE(report && report->isVisible());
    QApplication::setActiveWindow(report);
    ASSERT_TRUE(QTest::qWaitForWindowActive(report));
    for (SelectionList *l : {report->KategList, report->TovarList})
        for (int i = 0; i < l->visibleRows(); ++i) {
            EXPECT_TRUE(l->nameEdit(i)->isReadOnly());
            EXPECT_EQ(l->nameEdit(i)->focusPolicy(), Qt::NoFocus);
            EXPECT_EQ(l->checkBox(i)->focusPolicy(), Qt::NoFocus);
        }
    report->KategList->setFocus(Qt::TabFocusReason);
    typeText(report, QStringLiteral("Ъ"));
    key(report, Qt::Key_Backtab);
    typeText(report, QStringLiteral("Ъ"));
    key(report, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), report->KategList);
    key(report, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), report->TovarList) << "one Tab from list to list";
    key(report, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), report->Button2);
    report->close();
    EXPECT_EQ(stored(groups), kinds);
    EXPECT_EQ(stored(goods), products);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// Whether a grid has the keyboard shows in its frame, its current row stands out, and
// Ctrl+Delete asks in Russian what goes, with «Отмена» for Enter: a document with its lines.
TEST_F(ShellTest, TheFocusedGridAndItsRowShowAndTheDeleteQuestionNamesWhatGoes)
{
    t.reopen();
    t.exec(QStringLiteral("INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, N_NAKLAD, CLIENT) VALUES (2, '2003-02-03', '101', 'Вега')"));
    t.exec(QStringLiteral("INSERT INTO TOV_SALE (NAME_TOVAR, ID_TOVAR, ID_SALE, PRICE, KOLVO_TOVAR) VALUES "
                          "('Мыло', 1, 2, 7, 24), ('Порошок', 2, 2, 70, 12), ('Мыло', 1, 2, 7, 48), ('Порошок', 2, 2, 70, 6)"));
    t.db->close();
    start();
    MainForm->PageControl1->setCurrentIndex(1);
    DBGrid *docs = MainForm->DBGrid4, *lines = MainForm->DBGrid5;
    docs->setFocus();
    docs->setCurrentIndex(docs->model()->index(0, 1)); // 03.02.2003 sorts first
    ASSERT_EQ(DataModule2->DocTable->fieldByName(u"N_NAKLAD").asString(), QStringLiteral("101"));
    QApplication::processEvents();
    const QImage focused = docs->grab().toImage();
    lines->setFocus();
    QApplication::processEvents();
    const QImage unfocused = docs->grab().toImage();
    EXPECT_NE(focused.pixel(0, focused.height() / 2), unfocused.pixel(0, unfocused.height() / 2)) << "the frame";
    // The current row's other cells against the row below.
    const QRect current = docs->visualRect(docs->model()->index(0, 3));
    const QRect other = docs->visualRect(docs->model()->index(1, 3));
    const QPoint offset = docs->viewport()->mapTo(docs, QPoint(0, 0));
    EXPECT_NE(unfocused.pixel(current.topLeft() + offset + QPoint(2, 2)), unfocused.pixel(other.topLeft() + offset + QPoint(2, 2)))
        << "the current row";

    docs->setFocus();
    const QString question = QStringLiteral("Удалить накладную № 101 от 03.02.2003 со всеми строками (4)?");
    dialogs.answer = false;
    key(docs, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dialogs.questions, QStringList{question});
    // The real box: Russian, and Enter answers «Отмена».
    setQuestionHandler({});
    SeenBox seen;
    answerNextBox(Qt::Key_Return, &seen);
    key(docs, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(seen.text, question);
    EXPECT_EQ(seen.title, QStringLiteral("Удаление"));
    EXPECT_EQ(stored("SELECT count(*) FROM TOV_SALE WHERE ID_SALE = 2"), QStringList{QStringLiteral("4")});
    EXPECT_EQ(stored("SELECT count(*) FROM DOC_SALE WHERE ID_SALE = 2"), QStringList{QStringLiteral("1")});
}

// «Валовая прибыль» by keyboard alone: Alt+О opens the reports menu and «б» its command; the
// selection window takes its period by keys, Tab reaches «Отчет» and Space runs the report.
TEST_F(ShellTest, GrossProfitIsReachedAndRunByKeyboardAlone)
{
    start();
    QStringList titles;
    int pages = 0;
    const JobPreviewer before = setJobPreviewer([&](const report::ReportJob &job) {
        titles << job.title;
        pages = layoutJob(job).pageCount();
    });
    MainForm->DBGrid1->setFocus();
    altLetter(MainForm->DBGrid1, u'о');
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("б"));
    QApplication::sendEvent(menu, &press);
    EXPECT_EQ(ReportKind, QStringLiteral("Валовая прибыль"));
    auto *sel = static_cast<QWidget *>(SelPrintForm);
    ASSERT_TRUE(sel && sel->isVisible());
    QApplication::setActiveWindow(sel);
    // The window opens on its first field, as Tab would arrive on it.
    SelPrintForm->StartPeriod->setFocus(Qt::TabFocusReason);
    for (QDateEdit *e : {SelPrintForm->StartPeriod, SelPrintForm->EndPeriod}) {
        ASSERT_EQ(QApplication::focusWidget(), e);
        QTest::keyClicks(e, e == SelPrintForm->StartPeriod ? QStringLiteral("15012003") : QStringLiteral("30062003"));
        key(e, Qt::Key_Tab);
    }
    EXPECT_EQ(SelPrintForm->StartPeriod->date(), QDate(2003, 1, 15));
    EXPECT_EQ(SelPrintForm->EndPeriod->date(), QDate(2003, 6, 30));
    for (int i = 0; i < 10 && QApplication::focusWidget() != SelPrintForm->Button2; ++i)
        key(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), SelPrintForm->Button2);
    key(SelPrintForm->Button2, Qt::Key_Space);
    setJobPreviewer(before);
    EXPECT_EQ(titles, QStringList{QStringLiteral("Валовая прибыль")});
    EXPECT_GE(pages, 1);
}

// «Возвраты от покупателей» by keyboard alone: Alt+О and «в»; the period typed, Tab to «Отчет»
// and Space open the client selection, where Tab and Space run the report of the marked client.
TEST_F(ShellTest, CustomerReturnsAreReachedAndRunByKeyboardAlone)
{
    t.reopen();
    t.exec(QStringLiteral("INSERT INTO CLIENT (ID_CLIENT, CLIENT, SEL) VALUES (1, 'Вега', 'Y'), (2, 'Орион', 'N')"));
    t.exec(QStringLiteral("UPDATE TOVAR SET \"SELECT\" = 'Y'"));
    t.exec(QStringLiteral("INSERT INTO DOC_VOZP (ID_VOZP, DATA_VOZP, N_VOZP, ID_CLIENT, CLIENT, PROVEDEN) VALUES "
                          "(1, '2025-03-05', 'В-31', 1, 'Вега', '+'), (2, '2025-03-06', 'В-32', 2, 'Орион', '+')"));
    t.exec(QStringLiteral("INSERT INTO TOV_VOZP (ID_VOZP, ID_TOVAR, NAME_TOVAR, KOLVO, PRICE, SUMMA) VALUES "
                          "(1, 1, 'Мыло', 2, 7, 14), (2, 1, 'Мыло', 3, 7, 21)"));
    t.db->close();
    start();
    QStringList titles, texts;
    const JobPreviewer before = setJobPreviewer([&](const report::ReportJob &job) {
        titles << job.title;
        texts = varnok::testing::flatTexts(layoutJob(job));
    });
    MainForm->DBGrid1->setFocus();
    altLetter(MainForm->DBGrid1, u'о');
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("в"));
    QApplication::sendEvent(menu, &press);
    EXPECT_EQ(ReportKind, QStringLiteral("Возвраты от покупателей"));
    auto *sel = static_cast<QWidget *>(SelPrintForm);
    ASSERT_TRUE(sel && sel->isVisible());
    QApplication::setActiveWindow(sel);
    SelPrintForm->StartPeriod->setFocus(Qt::TabFocusReason);
    for (QDateEdit *e : {SelPrintForm->StartPeriod, SelPrintForm->EndPeriod}) {
        ASSERT_EQ(QApplication::focusWidget(), e);
        QTest::keyClicks(e, e == SelPrintForm->StartPeriod ? QStringLiteral("01032025") : QStringLiteral("31032025"));
        key(e, Qt::Key_Tab);
    }
    for (int i = 0; i < 10 && QApplication::focusWidget() != SelPrintForm->Button2; ++i)
        key(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), SelPrintForm->Button2);
    key(SelPrintForm->Button2, Qt::Key_Space);
    EXPECT_TRUE(titles.isEmpty()) << "the clients are chosen first";
    auto *clients = static_cast<QWidget *>(SelClientForm);
    ASSERT_TRUE(clients && clients->isVisible());
    QApplication::setActiveWindow(clients);
    SelClientForm->List->setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 10 && QApplication::focusWidget() != SelClientForm->Button1; ++i)
        key(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), SelClientForm->Button1);
    key(SelClientForm->Button1, Qt::Key_Space);
    setJobPreviewer(before);
    EXPECT_EQ(titles, QStringList{QStringLiteral("Возвраты от покупателей")});
    EXPECT_TRUE(texts.contains(QStringLiteral("В-31"))) << texts.join(u'|').toStdString();
    EXPECT_FALSE(texts.contains(QStringLiteral("В-32"))) << "a client not marked";
}

// «Остатки на дату» by keyboard alone: Alt+О and «о»; the last day typed, Down in the warehouses
// moves to the second one, and the report covers that warehouse alone, on that day.
TEST_F(ShellTest, StockAtADateCoversTheWarehouseTheWindowStandsOn)
{
    t.reopen();
    t.exec(QStringLiteral("INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, PRICE, VID, STAMP) VALUES "
                          "('2025-01-10', 1, 10, 5, 'OPEN', '2025-01-10 09:00:00'), "
                          "('2025-01-10', 2, 4, 50, 'OPEN', '2025-01-10 09:00:00'), "
                          "('2025-01-10', 3, 2, 300, 'OPEN', '2025-01-10 09:00:00')"));
    t.db->close();
    start();
    QStringList cells;
    const JobPreviewer before = setJobPreviewer([&](const report::ReportJob &job) {
        for (const report::TableRow &r : report::tabulate(job).rows)
            for (const report::TableCell &c : r.cells)
                cells << c.text;
    });
    MainForm->DBGrid1->setFocus();
    altLetter(MainForm->DBGrid1, u'о');
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_TRUE(menu);
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QStringLiteral("о"));
    QApplication::sendEvent(menu, &press);
    EXPECT_EQ(ReportKind, QStringLiteral("Остатки на дату"));
    auto *sel = static_cast<QWidget *>(SelPrintForm);
    ASSERT_TRUE(sel && sel->isVisible());
    QApplication::setActiveWindow(sel);
    SelPrintForm->EndPeriod->setFocus(Qt::TabFocusReason);
    QTest::keyClicks(SelPrintForm->EndPeriod, QStringLiteral("31122025"));
    key(SelPrintForm->EndPeriod, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), SelPrintForm->SkladGrid);
    key(SelPrintForm->SkladGrid, Qt::Key_Down);
    for (int i = 0; i < 10 && QApplication::focusWidget() != SelPrintForm->Button2; ++i)
        key(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), SelPrintForm->Button2);
    key(SelPrintForm->Button2, Qt::Key_Space);
    setJobPreviewer(before);
    const QString text = cells.join(u'|');
    EXPECT_TRUE(text.contains(QStringLiteral("на конец дня 31.12.2025"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Заводской"))) << text.toStdString();
    // A cell left empty (the unit) is no cell of the row.
    EXPECT_TRUE(text.contains(QStringLiteral("И-1|Молоток|2|300,00|600,00|Итого по группе:|600,00"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Мыло"))) << "the first warehouse's goods";
}

} // namespace

namespace {

// Esc after a search that found nothing goes back to the row that was current before the
// search began, not to what the first letters found on the way; after a search that found
// something, the row found stays current.
TEST_F(ShellTest, EscAfterASearchThatFoundNothingGoesBackToTheRowBefore)
{
    start();
    Dataset *goods = DataModule2->TovarTable;
    struct Case {
        const char *name;
        const char *typed;
        const char *current; // after Esc
    } cases[] = {
        {"found nothing in the end", "шокк", "Мыло"},
        {"found nothing from the first letter", "щщщ", "Мыло"},
        {"found", "шок", "Порошок"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MainForm->DBGrid1->setFocus();
        ASSERT_TRUE(goods->moveToRowId(1)); // «Мыло»
        key(MainForm, Qt::Key_F, Qt::ControlModifier);
        ASSERT_EQ(QApplication::focusWidget(), MainForm->GoodsFind->field());
        typeText(MainForm, QString::fromUtf8(c.typed));
        key(MainForm, Qt::Key_Escape);
        EXPECT_FALSE(MainForm->GoodsFind->narrowed());
        EXPECT_EQ(goods->fieldByName(u"NAME_TOVAR").asString(), QString::fromUtf8(c.current));
        EXPECT_EQ(MainForm->DBGrid1->model()->index(MainForm->DBGrid1->currentIndex().row(), 1).data().toString(),
                  QString::fromUtf8(c.current));
    }
}

} // namespace

namespace {

// The line under the window names the keys that work where the keyboard is: Tab never leaves
// a grid, so F6 and Ctrl+Enter are told there; a cell editor, the find field and a picker's
// list have their own.
TEST_F(ShellTest, TheLineUnderTheWindowNamesTheKeysWhereTheKeyboardIs)
{
    start();
    QLabel *line = MainForm->KeyHintsLine;
    ASSERT_TRUE(line->isVisible());
    EXPECT_GE(MainForm->height(), MainForm->centralWidget()->height() + line->height()) << "the pages keep their size";
    MainForm->PageControl1->setCurrentIndex(1);
    struct Case {
        const char *name;
        std::function<void()> go;
        const char *shown;   // a part of the line
        const char *notShown; // null: nothing to check
    } cases[] = {
        {"the lines of a sale", [] { MainForm->DBGrid5->setFocus(); },
         "F6 — следующий список · Ctrl+Enter — выбрать · Ins — новая строка · Ctrl+Del — удалить", nullptr},
        {"a cell being typed", [] {
             MainForm->DBGrid5->setCurrentIndex(MainForm->DBGrid5->model()->index(0, 3)); // the quantity
             key(MainForm, Qt::Key_F2);
         }, "Esc — отменить", "F2 — изменить"},
        {"the warehouses", [] {
             key(MainForm, Qt::Key_Escape);
             MainForm->PageControl1->setCurrentIndex(0);
             MainForm->DBGrid7->setFocus();
         }, "F2 — изменить", "Ctrl+Enter"},
        {"the goods' find field", [] { MainForm->GoodsFind->field()->setFocus(); }, "Esc — весь список", nullptr},
        {"a button", [] { MainForm->RashodTabButton->setFocus(); }, "пробел — нажать", "Ins"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.go();
        EXPECT_TRUE(line->text().contains(QString::fromUtf8(c.shown))) << line->text().toStdString();
        EXPECT_TRUE(line->text().contains(QStringLiteral("F10 — меню"))) << line->text().toStdString();
        if (c.notShown) {
            EXPECT_FALSE(line->text().contains(QString::fromUtf8(c.notShown))) << line->text().toStdString();
        }
    }
    // A picker's list: letters find, Enter picks, Esc closes.
    MainForm->PageControl1->setCurrentIndex(1);
    MainForm->DBGrid5->setFocus();
    MainForm->DBGrid5->setCurrentIndex(MainForm->DBGrid5->model()->index(0, 0));
    key(MainForm, Qt::Key_Return, Qt::ControlModifier);
    QWidget *picker = widget("SelectTovar");
    ASSERT_TRUE(picker && picker->isVisible());
    QApplication::setActiveWindow(picker);
    ASSERT_TRUE(QTest::qWaitForWindowActive(picker));
    auto *hints = picker->findChild<QLabel *>(QStringLiteral("KeyHints"));
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE(hints->isVisible());
    EXPECT_TRUE(hints->text().contains(QStringLiteral("Enter — выбрать · буквы — найти"))) << hints->text().toStdString();
    EXPECT_TRUE(hints->text().contains(QStringLiteral("Esc — закрыть"))) << hints->text().toStdString();
    picker->findChild<FindBar *>()->field()->setFocus();
    EXPECT_TRUE(hints->text().contains(QStringLiteral("Esc — весь список"))) << hints->text().toStdString();
    EXPECT_FALSE(hints->text().contains(QStringLiteral("Esc — закрыть"))) << "one Esc named at a time";
    picker->close();
}

} // namespace

namespace {

// The books close on Esc as the pickers do; a picker opens each time on its whole list, its
// current row the product of the line it was opened over.
TEST_F(ShellTest, BooksCloseOnEscAndAPickerOpensUnfilteredOnTheLinesProduct)
{
    fillLookAlikes(t);
    start();
    for (QAction *item : {MainForm->ClientsItem, MainForm->PostavItem, MainForm->FirmaItem}) {
        SCOPED_TRACE(item->text().toStdString());
        QApplication::setActiveWindow(MainForm);
        item->trigger();
        QWidget *book = QApplication::activeWindow();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && w != MainForm && w->windowTitle() != MainForm->windowTitle())
                book = w;
        ASSERT_TRUE(book && book != MainForm && book->isVisible());
        QApplication::setActiveWindow(book);
        ASSERT_TRUE(QTest::qWaitForWindowActive(book));
        key(book, Qt::Key_Escape);
        EXPECT_FALSE(book->isVisible());
    }
    QApplication::setActiveWindow(MainForm);
    MainForm->PageControl1->setCurrentIndex(0);
    MainForm->DBGrid1->setFocus();
    MainForm->DBGrid1->setCurrentIndex(MainForm->DBGrid1->model()->index(0, 1));
    key(MainForm, Qt::Key_Return, Qt::ControlModifier); // the goods card
    QWidget *card = widget("TovarForm");
    ASSERT_TRUE(card && card->isVisible());
    QApplication::setActiveWindow(card);
    ASSERT_TRUE(QTest::qWaitForWindowActive(card));
    if (QWidget *f = QApplication::focusWidget(); f && card->isAncestorOf(f) && qobject_cast<QLineEdit *>(f))
        card->setFocus(); // from outside the fields: an edit takes its own Esc first
    key(card, Qt::Key_Escape);
    EXPECT_FALSE(card->isVisible());

    // The picker over the sale's line of «Порошок»: searched for «рис» and left by «Выход».
    QApplication::setActiveWindow(MainForm);
    MainForm->PageControl1->setCurrentIndex(1);
    DBGrid *lines = MainForm->DBGrid5;
    auto *picker = static_cast<TSelectTovar *>(widget("SelectTovar"));
    auto open = [&] {
        QApplication::setActiveWindow(MainForm);
        lines->setFocus();
        lines->setCurrentIndex(lines->model()->index(0, 0));
        key(lines, Qt::Key_Return, Qt::ControlModifier);
        ASSERT_TRUE(picker->isVisible());
        QApplication::setActiveWindow(picker);
        ASSERT_TRUE(QTest::qWaitForWindowActive(picker));
    };
    t.reopen();
    t.exec(QStringLiteral("UPDATE TOV_SALE SET NAME_TOVAR = 'Порошок', ID_TOVAR = 2 WHERE ID_SALE = 1"));
    t.db->close();
    MainForm->PageControl1->setCurrentIndex(0);
    MainForm->PageControl1->setCurrentIndex(1); // read again
    DataModule2->TovarTable->moveToRowId(10);
    open();
    EXPECT_EQ(DataModule2->TovarTable->fieldByName(u"NAME_TOVAR").asString(), QStringLiteral("Порошок"));
    EXPECT_EQ(picker->DBGrid3->model()->index(picker->DBGrid3->currentIndex().row(), 1).data().toString(),
              QStringLiteral("Порошок"));
    typeText(picker, QStringLiteral("рис"));
    ASSERT_TRUE(picker->GoodsFind->narrowed());
    picker->Button2->click();
    ASSERT_FALSE(picker->isVisible());
    open();
    EXPECT_FALSE(picker->GoodsFind->narrowed()) << "the whole list again";
    EXPECT_TRUE(picker->GoodsFind->field()->text().isEmpty());
    EXPECT_EQ(QApplication::focusWidget(), picker->DBGrid3);
    EXPECT_EQ(DataModule2->TovarTable->fieldByName(u"NAME_TOVAR").asString(), QStringLiteral("Порошок"));
    picker->close();
}

} // namespace

namespace {

// The boxes speak Russian: a refused value names its field by the column's title, the box's
// button reads «ОК» in Cyrillic letters, the delete question offers «Удалить» and «Отмена»
// with «Отмена» for Enter, and Qt's own words are Russian too.
TEST_F(ShellTest, EveryBoxIsRussianAndNamesTheFieldAsTheWindowShowsIt)
{
    start();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Отмена"));
    MainForm->PageControl1->setCurrentIndex(3);
    DBGrid *days = MainForm->DBGrid10;
    days->setFocus();
    varnok::testing::RealErrorBoxes boxes;
    QStringList buttons;
    boxes.whileUp = [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()))
            for (QAbstractButton *b : box->buttons())
                buttons << b->text();
    };
    key(days, Qt::Key_Insert);
    typeText(days, QStringLiteral("31022027"));
    key(days, Qt::Key_Return);
    QApplication::setActiveWindow(MainForm);
    ASSERT_EQ(boxes.texts.size(), 1);
    EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("для поля «Дата»"))) << boxes.texts[0].toStdString();
    EXPECT_FALSE(boxes.texts[0].contains(QStringLiteral("DATE_KASSA"))) << boxes.texts[0].toStdString();
    EXPECT_EQ(buttons, QStringList{QStringLiteral("ОК")});
    key(days, Qt::Key_Escape);
    key(days, Qt::Key_Escape);

    // The delete question's buttons, Enter on «Отмена».
    MainForm->PageControl1->setCurrentIndex(1);
    DBGrid *docs = MainForm->DBGrid4;
    docs->setFocus();
    docs->setCurrentIndex(docs->model()->index(0, 0));
    setQuestionHandler({});
    QStringList question;
    QString byDefault;
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [&, timer] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        for (QAbstractButton *b : box->buttons())
            question << b->text();
        question.sort();
        byDefault = box->defaultButton() ? box->defaultButton()->text() : QString();
        QTest::keyClick(box, Qt::Key_Return);
    });
    timer->start(5);
    key(docs, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(question, (QStringList{QStringLiteral("Отмена"), QStringLiteral("Удалить")}));
    EXPECT_EQ(byDefault, QStringLiteral("Отмена"));
    EXPECT_EQ(stored("SELECT count(*) FROM DOC_SALE"), QStringList{QStringLiteral("1")});
}

} // namespace

namespace {

// Figures are never cut: six- and seven-figure sums, prices and quantities fit their columns in
// every grid of every page, and a name a column cuts is whole in its tooltip.
TEST_F(ShellTest, ColumnsFitTheirFiguresAndACutNameIsWholeInItsTooltip)
{
    t.reopen();
    t.exec(QStringLiteral("UPDATE TOVAR SET OSTATOK = 1248000, PRICE_PRIH = 112135.5, PRICE_RASH = 998877.25, "
                          "NAME_TOVAR = 'Порошок стиральный автомат «Лотос-Экстра» 9 кг для цветного белья' WHERE ID_TOVAR = 2"));
    t.exec(QStringLiteral("INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, N_NAKLAD, CLIENT, DOC_SUMMA) VALUES "
                          "(3, '2025-03-02', '1048576', 'ООО «Торговый дом «Северо-Западная оптовая база»»', 26912520.5)"));
    t.exec(QStringLiteral("INSERT INTO TOV_SALE (NAME_TOVAR, ID_TOVAR, ID_SALE, PRICE, KOLVO_TOVAR, SUMMA, SUMMA_NDS) VALUES "
                          "('Порошок', 2, 3, 112135.5, 240, 26912520, 4485420)"));
    t.db->close();
    start();
    for (int page = 0; page < MainForm->PageControl1->count(); ++page) {
        MainForm->PageControl1->setCurrentIndex(page);
        if (page == 0) {
            DataModule2->TovarTable->moveToRowId(2); // the powder, with its sale
            MainForm->RashodTabButton->setChecked(true);
        }
        if (page == 1)
            MainForm->DBGrid4->setCurrentIndex(MainForm->DBGrid4->model()->index(1, 0)); // the big sale
        QApplication::processEvents();
        for (DBGrid *g : MainForm->PageControl1->widget(page)->findChildren<DBGrid *>()) {
            const QFontMetrics fm(g->font());
            for (int c = 0; c < g->model()->columnCount(); ++c) {
                const FieldDef *def = g->gridModel()->fieldDef(c);
                if (!def)
                    continue;
                for (int r = 0; r < g->model()->rowCount(); ++r) {
                    const QModelIndex i = g->model()->index(r, c);
                    const QString text = i.data().toString();
                    if (def->isNumeric() || def->type == FieldType::Date) {
                        EXPECT_LE(fm.horizontalAdvance(text) + 4, g->columnWidth(c))
                            << g->objectName().toStdString() << " " << def->name.toStdString() << " " << text.toStdString();
                    } else if (def->type == FieldType::String) {
                        EXPECT_EQ(i.data(Qt::ToolTipRole).toString(), text);
                    }
                }
            }
        }
    }
}

} // namespace

// A login of each kind on a server, for the window's look under a role; the roles go with it.
struct ServerLogins {
    TempDatabase &t;
    QStringList made;
    QString of(UserRole role) const
    {
        return QStringLiteral("w") + t.server->name().mid(QStringLiteral("varnok_t_").size()) + u'_' + userRoleInfo(role).key;
    }
    explicit ServerLogins(TempDatabase &tmp) : t(tmp)
    {
        t.reopen();
        for (UserRole role : {UserRole::Seller, UserRole::Storekeeper, UserRole::Accountant}) {
            addServerUser(*t.db, of(role), role, QStringLiteral("Пароль-окна-%1").arg(int(role)));
            made << of(role);
        }
        for (const UserRoleInfo &r : userRoles())
            made << groupRoleName(t.server->name(), r.role);
        t.db->close();
    }
    ~ServerLogins()
    {
        t.reopen();
        for (const QString &role : made) {
            t.exec(QStringLiteral("DROP OWNED BY \"%1\"").arg(role));
            t.exec(QStringLiteral("DROP ROLE \"%1\"").arg(role));
        }
        t.db->close();
    }
};

// What each role may not do is out of its way before it reaches for it: pages hidden (and passed
// over by Ctrl+Tab), lists it may only read read-only, commands disabled, the purchase price gone.
TEST_F(ShellTest, TheWindowShowsEachRoleItsPartOnly)
{
    if (!t.isServer())
        GTEST_SKIP() << "roles exist on a server only";
    ServerLogins logins(t);
    const struct {
        UserRole role;
        bool pages[5];
        bool purchasePrice, goodsWritable, salesWritable, suppliers, costReport, returnsIn, returnsOut;
    } cases[] = {
        {UserRole::Seller, {true, true, false, false, false}, false, false, true, false, false, true, false},
        {UserRole::Storekeeper, {true, true, true, false, false}, true, true, false, true, true, true, true},
        {UserRole::Accountant, {true, true, true, true, true}, true, true, true, true, true, true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(userRoleInfo(c.role).key.toStdString());
        qputenv(Database::aliasName, (t.alias() + QStringLiteral(" user=") + logins.of(c.role)).toLocal8Bit());
        start();
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(MainForm->PageControl1->isTabVisible(i), c.pages[i]) << i;
        bool priceShown = false;
        for (const GridColumn &col : MainForm->DBGrid1->columns())
            priceShown = priceShown || col.field == u"PRICE_PRIH";
        EXPECT_EQ(priceShown, c.purchasePrice);
        EXPECT_EQ(MainForm->DBGrid1->isReadOnly(), !c.goodsWritable);
        EXPECT_EQ(MainForm->DBGrid4->isReadOnly(), !c.salesWritable);
        EXPECT_EQ(MainForm->PostavItem->isEnabled(), c.suppliers);
        bool costs = false, returnsIn = false, returnsOut = false;
        for (QAction *a : MainForm->ReportItems) {
            if (a->data().toString() == u"Валовая прибыль")
                costs = a->isEnabled();
            if (a->data().toString() == u"Возвраты от покупателей")
                returnsIn = a->isEnabled();
            if (a->data().toString() == u"Возвраты поставщикам")
                returnsOut = a->isEnabled();
        }
        EXPECT_EQ(costs, c.costReport);
        EXPECT_EQ(returnsIn, c.returnsIn);
        EXPECT_EQ(returnsOut, c.returnsOut);
        // Any list over a table the login may not write is read-only, in whatever window.
        DBGrid clients;
        clients.setDataSource(DataModule2->ClientSr);
        EXPECT_EQ(clients.isReadOnly(), c.role == UserRole::Storekeeper);
        // The goods are there to read whatever the role.
        EXPECT_EQ(MainForm->DBGrid1->model()->rowCount(), 2);
        // Ctrl+Tab goes round the pages the role has, and only those.
        QList<int> seen;
        for (int i = 0; i < 5; ++i) {
            key(MainForm, Qt::Key_Tab, Qt::ControlModifier);
            seen << MainForm->PageControl1->currentIndex();
        }
        QSet<int> visible;
        for (int i = 0; i < 5; ++i)
            if (c.pages[i])
                visible.insert(i);
        EXPECT_EQ(QSet<int>(seen.begin(), seen.end()), visible);
        app.reset();
    }
}

// The program's look reads the overflow buttons' icons only when they are first drawn; they are
// still the platform style's own, and every other icon is left to that style.
TEST(ProgramLook, OverflowButtonsKeepTheStylesOwnIcons)
{
    const QFont font = QApplication::font();
    const QString styleName = QApplication::style()->name();
    applyProgramLook();
    QStyle *style = QApplication::style();
    applyProgramLook();
    EXPECT_EQ(QApplication::style(), style) << "a second call keeps the style it set";
    const std::unique_ptr<QStyle> plain(QStyleFactory::create(styleName));
    ASSERT_TRUE(plain);
    for (auto which : {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton,
                       QStyle::SP_DialogCancelButton, QStyle::SP_MessageBoxWarning}) {
        const QIcon ours = style->standardIcon(which);
        const QIcon theirs = plain->standardIcon(which);
        ASSERT_FALSE(ours.isNull()) << which;
        EXPECT_EQ(ours.availableSizes(), theirs.availableSizes()) << which;
        for (int size : {16, 32})
            EXPECT_EQ(ours.pixmap(size).toImage(), theirs.pixmap(size).toImage()) << which << " at " << size;
    }
    QApplication::setStyle(QStyleFactory::create(styleName));
    QApplication::setFont(font);
}
