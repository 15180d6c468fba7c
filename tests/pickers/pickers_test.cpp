/*
 * Drives the goods, client, supplier and declaration pickers with clicks and key presses and
 * checks what reached the database. The fixture builds a fresh catalogue and fresh data modules
 * for a test and publishes the modules through global pointers shared by the pickers and the
 * tests. A typical run posts a document header, shows a picker, selects a grid row and presses a
 * button, then compares SQL rows, stock and dataset states. Selecting a grid row moves the cursor
 * of the dataset behind it, and the choice is taken from that current record. The header comes
 * first because the choice goes into the current document or its current line.
 */
#include "AmountInWords.h"
#include "DeclFrom.h"
#include "FindBar.h"
#include "Modules.h"
#include "PostavSelectForm.h"
#include "SelectClient.h"
#include "SelectTovar.h"
#include "WidgetTestSupport.h"
#include "TovarForm.h"

#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace varnok;
using namespace varnok::testing;

namespace {

// Nine characters plus 141 make 150, well over the 100 that a receipt line keeps, so a cut name
// and a whole name cannot be confused.
const QString longName = QStringLiteral("Товар 02 ") + QString(141, QChar(u'ж')); // 150 characters

// Member order matters: members are destroyed in reverse, so the modules go before the database
// they were built on.
struct PickersTest : ::testing::Test {
    TempDatabase t;
    std::unique_ptr<Modules> m;
    Dialogs dialogs;

    void SetUp() override
    {
        // Products 1 and 2 start with 100 and 50 in stock; the stock figures in the tests are
        // counted from these. The prices are set before the modules are built, so their tables
        // read the final values.
        seedCatalogue(t, {100.0, 50.0, std::nullopt});
        // Sale prices with ties both ways and one above the half; purchase prices with more
        // decimals than the display shows, and one empty.
        t.exec(QStringLiteral("UPDATE TOVAR SET PRICE_RASH = 10.5, PRICE_PRIH = 10.125 WHERE ID_TOVAR = 1"));
        // The purchase price of this product is left as seeded, which is the 21 the receipt test
        // expects.
        t.exec(QStringLiteral("UPDATE TOVAR SET PRICE_RASH = 11.5, NAME_TOVAR = '%1' WHERE ID_TOVAR = 2").arg(longName));
        t.exec(QStringLiteral("UPDATE TOVAR SET PRICE_RASH = 10.75, PRICE_PRIH = NULL WHERE ID_TOVAR = 3"));
        m = std::make_unique<Modules>(t);
        // The pickers and helpers reach the tables through these globals, so they must be set
        // before a picker is created or a header posted.
        DataModule2 = m->dm2.get();
        DataModule1 = m->dm1.get();
    }
    void TearDown() override
    {
        // These globals outlive the fixture object. Clearing them keeps a mode or a pointer to a
        // destroyed form or module from leaking into the next test.
        GoodsPickerMode.clear();
        TovarForm = nullptr;
        DataModule2 = nullptr;
        DataModule1 = nullptr;
    }
    // Reads the stored stock with SQL rather than from the open goods table, so it sees what was
    // really written whatever the table's cursor or cached rows are.
    double stock(int id) { return t.value(QStringLiteral("SELECT OSTATOK FROM TOVAR WHERE ID_TOVAR = %1").arg(id)).toDouble(); }
    // Turns each result row into one string with columns joined by '|', for example "Товар
    // 01|10|1|null|null". A NULL becomes the word null, which keeps it apart from an empty string;
    // the tests of empty prices and cleared numbers depend on that.
    QStringList rows(const QString &sql)
    {
        QStringList out;
        auto st = t.db->prepare(sql);
        while (st.step()) {
            QStringList cols;
            for (int c = 0; c < st.columnCount(); ++c)
                cols << (st.value(c).isNull() ? QStringLiteral("null") : st.value(c).toString());
            out << cols.join(u'|');
        }
        return out;
    }
    // Leaves the new header posted and current, so lines added afterwards and the client picker's
    // choice belong to it.
    void saleHeader()
    {
        Table *doc = DataModule2->DocTable;
        doc->append();
        doc->fieldByName(u"DATA_SALE").setAsString(QStringLiteral("15.03.26"));
        doc->post();
    }
    // The receipt counterpart of saleHeader, working on the other data module. The goods picker in
    // receipt mode and the supplier picker write into this document.
    void receiptHeader()
    {
        Table *doc = DataModule1->DocPrihodTable;
        doc->append();
        doc->fieldByName(u"DATE_PRIHOD").setAsString(QStringLiteral("15.03.26"));
        doc->post();
    }
    // The user types a quantity into the current line and posts it.
    void quantity(Table *lines, double q)
    {
        // Posting is what recalculates the sums and moves the stock; setting the field alone is
        // not enough. The line must already exist, since this edits the current record.
        lines->edit();
        lines->fieldByName(u"KOLVO_TOVAR").setAsFloat(q);
        lines->post();
    }
    // The user clicks a product in the picker's goods grid.
    void pick(TSelectTovar &p, int row)
    {
        // Selecting the cell must also move the goods table, because the picker takes the product
        // from the current record. The assertion checks that link, with rows and record numbers
        // both counted from zero. When it fails it returns from this helper, not from the calling
        // test.
        p.DBGrid3->setCurrentIndex(p.DBGrid3->model()->index(row, 0));
        ASSERT_EQ(DataModule2->TovarTable->recNo(), row);
    }
};

TEST_F(PickersTest, GoodsPickerFillsTheSalesLineWithWholeRoublesAndPostsIt)
{
    // The header has no lines yet, so the first choice has to append one. The later choices cover
    // the other two cases: replacing the product of a posted line and filling a line already in
    // insert state.
    saleHeader();
    TSelectTovar picker;
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Наименование товаров"));
    EXPECT_EQ(picker.DBGrid2->columns()[0].title, QStringLiteral("Категории "));
    EXPECT_EQ(picker.DBGrid3->dataSource(), DataModule2->TovarSr);
    // The mode decides which document gets the product. It is set here once and still holds for
    // the later openings of the same picker.
    GoodsPickerMode = QStringLiteral("Расход");
    picker.show();
    pick(picker, 0);
    QTest::mouseClick(picker.Button1, Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    Table *sale = DataModule2->SaleTable;
    EXPECT_EQ(sale->state(), Dataset::State::Browse);
    // An empty document got its first line; no quantity, so no sums and no stock moved.
    EXPECT_EQ(rows(QStringLiteral("SELECT NAME_TOVAR, PRICE, ID_TOVAR, SUMMA, KOLVO_TOVAR FROM TOV_SALE")),
              QStringList{"Товар 01|10|1|null|null"});
    EXPECT_EQ(stock(1), 100);
    EXPECT_EQ(DataModule2->DocTable->fieldByName(u"SUMMA_STRING").asString(), AmountInWords(0));

    // Two pieces of product 1 leave stock: 100 - 2 = 98.
    quantity(sale, 2);
    EXPECT_EQ(stock(1), 98);

    // On a posted line the product is replaced: the old one gets its quantity back.
    picker.show();
    pick(picker, 1);
    QTest::mouseClick(picker.Button1, Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    // The quantity of 2 survives the change of product. The price 11.5 is a tie and goes to the
    // even 12, while 10.5 went to 10 above, so the sum is 12 * 2 = 24.
    EXPECT_EQ(rows(QStringLiteral("SELECT NAME_TOVAR, PRICE, ID_TOVAR, SUMMA FROM TOV_SALE")),
              QStringList{longName + QStringLiteral("|12|2|24")}); // sales lines keep the whole name
    // Product 1 gets its 2 back, 98 + 2 = 100, and product 2 gives 2, 50 - 2 = 48.
    EXPECT_EQ(stock(1), 100);
    EXPECT_EQ(stock(2), 48);
    EXPECT_DOUBLE_EQ(DataModule2->DocTable->fieldByName(u"DOC_SUMMA").asFloat(), 24);
    EXPECT_EQ(DataModule2->DocTable->fieldByName(u"SUMMA_STRING").asString(), AmountInWords(24));
    // Posting the line reopened the goods, so every grid shows the new quantity.
    EXPECT_EQ(DataModule2->TovarTable->recNo(), 0);
    EXPECT_EQ(DataModule2->TovarTable->fieldByName(u"OSTATOK").asFloat(), 100);

    // A line being inserted gets the product; 10.75 arrives as 11.
    sale->append();
    picker.show();
    pick(picker, 2);
    QTest::mouseClick(picker.Button1, Qt::LeftButton);
    // Ordering by the line's own key gives the order of insertion, so the replaced line comes
    // first and the new one second.
    EXPECT_EQ(rows(QStringLiteral("SELECT PRICE, ID_TOVAR FROM TOV_SALE ORDER BY ID_TOVAR_SALE")),
              (QStringList{"12|2", "11|3"}));
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

TEST_F(PickersTest, GoodsPickerFillsTheReceiptLineWithTheCutNameAndEveryDecimal)
{
    receiptHeader();
    TSelectTovar picker;
    // This mode takes the purchase price, where the sales mode takes the sale price and rounds it.
    GoodsPickerMode = QStringLiteral("Приход");
    picker.show();
    pick(picker, 1);
    QTest::mouseClick(picker.Button1, Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    Table *lines = DataModule1->TovarPrihodTable;
    // The receipt keeps 100 of the 150 characters of the name, unlike a sales line, which keeps
    // them all.
    EXPECT_EQ(rows(QStringLiteral("SELECT NAME_TOVAR, PRICE_TOVAR, ID_TOVAR FROM TOV_PRIH")),
              QStringList{longName.left(100) + QStringLiteral("|21|2")});
    // A receipt adds to stock: 50 + 3 = 53.
    quantity(lines, 3);
    EXPECT_EQ(stock(2), 53);

    // Another product for the posted line: the stock moves from one to the other.
    picker.show();
    pick(picker, 0);
    QTest::mouseClick(picker.Button1, Qt::LeftButton);
    // The price 10.125 arrives with all three decimals, and the quantity of 3 stays on the line.
    EXPECT_EQ(rows(QStringLiteral("SELECT NAME_TOVAR, PRICE_TOVAR, ID_TOVAR, KOLVO_TOVAR FROM TOV_PRIH")),
              QStringList{"Товар 01|10.125|1|3"});
    // The 3 pieces leave product 2, 53 - 3 = 50, and are added to product 1, 100 + 3 = 103.
    EXPECT_EQ(stock(2), 50);
    EXPECT_EQ(stock(1), 103);

    // An empty purchase price stays empty.
    lines->append();
    picker.show();
    pick(picker, 2);
    QTest::mouseClick(picker.Button1, Qt::LeftButton);
    EXPECT_EQ(rows(QStringLiteral("SELECT PRICE_TOVAR, ID_TOVAR FROM TOV_PRIH WHERE ID_TOVAR = 3")),
              QStringList{"null|3"});
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

TEST_F(PickersTest, GoodsPickerWithoutAKnownModeWritesNothingAndStays)
{
    // Both documents exist, so a choice written by mistake to either side would have somewhere to
    // go and would show up in the counts.
    saleHeader();
    receiptHeader();
    TSelectTovar picker;
    picker.show();
    // An empty mode, an unknown word and a known word in the wrong case: the comparison is
    // case-sensitive, so "расход" is not "Расход". The picker stays open throughout, so it is
    // shown once.
    for (const QString &mode : {QString(), QStringLiteral("Склад"), QStringLiteral("расход")}) {
        GoodsPickerMode = mode;
        QTest::mouseClick(picker.Button1, Qt::LeftButton);
        EXPECT_TRUE(picker.isVisible());
    }
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM TOV_SALE")), 0);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM TOV_PRIH")), 0);
    // Browse state means that the refused presses did not leave a half-begun line waiting in
    // either table.
    EXPECT_EQ(DataModule2->SaleTable->state(), Dataset::State::Browse);
    EXPECT_EQ(DataModule1->TovarPrihodTable->state(), Dataset::State::Browse);

    // "Добавить" shows the goods card and the picker stays; "Выход" writes nothing.
    TTovarForm card;
    // The button shows whatever form this global points to. The card is local to the test, so the
    // pointer is cleared in TearDown.
    TovarForm = &card;
    QTest::mouseClick(picker.Button3, Qt::LeftButton);
    EXPECT_TRUE(card.isVisible());
    EXPECT_TRUE(picker.isVisible());
    // With a valid mode set, an untouched table proves that the exit button itself writes nothing,
    // rather than the choice being refused for lack of a mode.
    GoodsPickerMode = QStringLiteral("Расход");
    QTest::mouseClick(picker.Button2, Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM TOV_SALE")), 0);
}

TEST_F(PickersTest, ARefusedPostShowsTheStandardErrorAndThePickerStays)
{
    saleHeader();
    TSelectTovar picker;
    GoodsPickerMode = QStringLiteral("Расход");
    picker.show();
    // Statements for which this returns true are refused, so the insert of a sales line fails
    // while reads and other writes go on.
    t.db->setFaultInjector([](const QString &sql) {
        return sql.startsWith(QStringLiteral("INSERT")) && sql.contains(QStringLiteral("TOV_SALE"));
    });
    QTest::mouseClick(picker.Button1, Qt::LeftButton);
    // The injector is removed at once, so the checks below and the second press run against a
    // working store.
    t.db->setFaultInjector({});
    EXPECT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(picker.isVisible());
    // After the refusal the pending line is dropped, not left in insert state. The picker can then
    // be pressed again from a known starting point.
    EXPECT_EQ(DataModule2->SaleTable->state(), Dataset::State::Browse);
    EXPECT_TRUE(DataModule2->SaleTable->isEmpty());
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM TOV_SALE")), 0);
    EXPECT_EQ(stock(1), 100);

    // The same press works once the store accepts it.
    QTest::mouseClick(picker.Button1, Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    // Exactly one line: the failed press left nothing behind for the retry to add to.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM TOV_SALE")), 1);
}

TEST_F(PickersTest, ClientPickerPutsTheBuyerCutTo50IntoTheHeader)
{
    // 42 characters of quotes, a percent sign and SQL text plus 58 letters make 100. All of it has
    // to travel as plain data, and the header will keep the first 50 characters.
    const QString name = QStringLiteral("АО \"Рога\" 100% '; DROP TABLE DOC_SALE; -- ") + QString(58, QChar(u'ж'));
    ASSERT_EQ(name.size(), 100);
    Table *clients = DataModule2->ClientTable;
    clients->append();
    clients->fieldByName(u"CLIENT").setAsString(name);
    clients->post();
    saleHeader();
    TSelectClient picker;
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Покупатель"));
    EXPECT_EQ(picker.DBGrid1->columns()[0].title, QStringLiteral("Покупатель"));
    picker.show();
    // Clients are in name order: "АО ..." before "ООО ...".
    picker.DBGrid1->setCurrentIndex(picker.DBGrid1->model()->index(0, 0));
    // Read after the selection, when the client table stands on the picked record.
    const QString id = clients->fieldByName(u"ID_CLIENT").asString();
    QTest::mouseClick(picker.Button1, Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(DataModule2->DocTable->state(), Dataset::State::Browse);
    // The name is cut for the header only; the next check shows that the client's own record still
    // has all 100 characters.
    EXPECT_EQ(rows(QStringLiteral("SELECT CLIENT, ID_CLIENT FROM DOC_SALE")), QStringList{name.left(50) + u'|' + id});
    EXPECT_EQ(rows(QStringLiteral("SELECT CLIENT FROM CLIENT WHERE ID_CLIENT = %1").arg(id)), QStringList{name});

    // "Выход" writes nothing.
    picker.show();
    // A different client is selected before leaving, so an accidental write would change the
    // stored id.
    picker.DBGrid1->setCurrentIndex(picker.DBGrid1->model()->index(1, 0));
    QTest::mouseClick(picker.Button2, Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(rows(QStringLiteral("SELECT ID_CLIENT FROM DOC_SALE")), QStringList{id});
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

TEST_F(PickersTest, SupplierPickerPutsTheSupplierIntoTheReceiptHeader)
{
    t.exec(QStringLiteral("INSERT INTO POSTAVS (POSTAVSHIK) VALUES ('Опт-Торг'), ('Бакалея 50%')"));
    // The rows were inserted past the open table, which would not list them until reopened.
    DataModule1->PostavTable->reopen();
    receiptHeader();
    TPostavSelectForm picker;
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Поставщики"));
    EXPECT_EQ(picker.DBGrid1->columns()[0].title, QStringLiteral("Поставщик"));
    EXPECT_EQ(picker.Button2->text(), QStringLiteral("Выбрать"));
    EXPECT_EQ(picker.Button1->text(), QStringLiteral("Выход"));
    picker.show();
    picker.DBGrid1->setCurrentIndex(picker.DBGrid1->model()->index(0, 0)); // "Бакалея 50%", in name order
    // The buttons are the other way round from the client picker: here Button2 chooses and Button1
    // leaves.
    QTest::mouseClick(picker.Button2, Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(DataModule1->DocPrihodTable->state(), Dataset::State::Browse);
    // "Бакалея 50%" was inserted second but is listed first, so the id 2 shows that the key comes
    // from the record and not from its place in the list.
    EXPECT_EQ(rows(QStringLiteral("SELECT POSTAVSHIK, ID_POSTAVSHIK FROM DOC_PRIH")), QStringList{"Бакалея 50%|2"});
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

TEST_F(PickersTest, DeclarationPickerListsOnlyWhileShownAndPutsTheNumberIntoTheLine)
{
    // Two declarations belong to product 1 and one to product 3, so a list that ignored the
    // product of the line would show three rows.
    t.exec(QStringLiteral("INSERT INTO DEKLAR (N_DECLAR, ID_TOVAR) VALUES ('A-1', 1), ('A-2', 1), ('B-1', 3)"));
    saleHeader();
    Table *sale = DataModule2->SaleTable;
    // The line is built directly, without the goods picker; its product is what the declaration
    // list is filtered by.
    sale->append();
    sale->fieldByName(u"ID_TOVAR").setAsInteger(1);
    sale->fieldByName(u"PRICE").setAsFloat(10);
    sale->post();
    quantity(sale, 2);
    ASSERT_EQ(stock(1), 98);

    Query *decls = DataModule2->SelectDeclQry;
    TDeclFrom picker;
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Номер ГТД"));
    EXPECT_TRUE(picker.DBGrid1->isReadOnly());
    // Creating the window must not open the query; showing it does, and hiding it closes it again.
    EXPECT_FALSE(decls->active());
    picker.show();
    ASSERT_TRUE(decls->active());
    ASSERT_EQ(picker.DBGrid1->model()->rowCount(), 2);
    // The second row is taken, so the result cannot come from the list's default position.
    picker.DBGrid1->setCurrentIndex(picker.DBGrid1->model()->index(1, 0));
    QTest::mouseClick(picker.Button1, Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_FALSE(decls->active());
    EXPECT_EQ(rows(QStringLiteral("SELECT N_DECLAR FROM TOV_SALE")), QStringList{"A-2"});
    EXPECT_EQ(stock(1), 98); // the same quantity went back and was taken again

    // However the window goes, the list is closed; "Отмена" writes nothing.
    picker.show();
    ASSERT_TRUE(decls->active());
    picker.close();
    EXPECT_FALSE(decls->active());
    picker.show();
    picker.hide();
    EXPECT_FALSE(decls->active());
    picker.show();
    QTest::mouseClick(picker.Button2, Qt::LeftButton);
    EXPECT_FALSE(decls->active());
    EXPECT_EQ(rows(QStringLiteral("SELECT N_DECLAR FROM TOV_SALE")), QStringList{"A-2"});

    // A product without declarations: "Выбрать" clears the number.
    sale->edit();
    sale->fieldByName(u"ID_TOVAR").setAsInteger(2);
    sale->post();
    picker.show();
    // Each showing runs the query again for the current line. Product 2 has no declarations, so
    // the list is empty, and choosing from it still writes to the line.
    EXPECT_EQ(picker.DBGrid1->model()->rowCount(), 0);
    QTest::mouseClick(picker.Button1, Qt::LeftButton);
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(rows(QStringLiteral("SELECT N_DECLAR FROM TOV_SALE")), QStringList{"null"}); // cleared, not ''
    EXPECT_EQ(stock(1), 100);
    EXPECT_EQ(stock(2), 48);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// A picker is for choosing by keyboard: its list has the focus on the current row when it
// opens, typing into it changes nothing in the books, Enter chooses, Esc closes unchosen.
TEST_F(PickersTest, PickersChooseByKeyboardAndNeverEditTheBooks)
{
    // Clients and suppliers are inserted past their open tables, which are then reopened.
    // Declarations need no reopening, because their query opens with the window.
    t.exec(QStringLiteral("INSERT INTO CLIENT (CLIENT, INN) VALUES ('Белка', '7702000001'), ('Гусь', '7702000002'), "
                          "('Дрозд', '7702000003')"));
    DataModule2->ClientTable->reopen();
    t.exec(QStringLiteral("INSERT INTO POSTAVS (POSTAVSHIK) VALUES ('Опт-Торг'), ('Бакалея 50%'), ('Мельница')"));
    DataModule1->PostavTable->reopen();
    t.exec(QStringLiteral("INSERT INTO DEKLAR (N_DECLAR, ID_TOVAR) VALUES ('10130010/150326/0001234', 1), "
                          "('10130010/150326/0005678', 1)"));

    // Lets one loop drive windows of different classes. The window is owned here; the list belongs
    // to the window and must not be used after it is gone.
    struct Picker {
        std::unique_ptr<QWidget> window;
        DBGrid *list;
        QPushButton *choose;
    };
    // One picker under test together with the document it needs, the source table it must not
    // alter and the query that shows where its choice lands.
    struct Case {
        const char *name;
        std::function<void()> document; // the document the picker writes into
        std::function<Picker()> make;
        Dataset *book;     // null: the list opens with the window
        int nameColumn;    // the list's column the target gets
        QString bookSql;   // what must not change by typing
        QString targetSql; // where the choice goes
    };
    // Built inside the test because the table pointers are copied here, and the data modules exist
    // only after SetUp.
    const QVector<Case> cases = {
        {"client", [&] { saleHeader(); },
         [] {
             auto *p = new TSelectClient;
             return Picker{std::unique_ptr<QWidget>(p), p->DBGrid1, p->Button1};
         },
         DataModule2->ClientTable, 0, "SELECT ID_CLIENT, CLIENT, INN FROM CLIENT ORDER BY 1", "SELECT CLIENT FROM DOC_SALE"},
        {"supplier", [&] { receiptHeader(); },
         [] {
             auto *p = new TPostavSelectForm;
             return Picker{std::unique_ptr<QWidget>(p), p->DBGrid1, p->Button2};
         },
         DataModule1->PostavTable, 0, "SELECT ID_POSTAVSHIK, POSTAVSHIK FROM POSTAVS ORDER BY 1",
         "SELECT POSTAVSHIK FROM DOC_PRIH"},
        {"goods",
         [&] {
             // The goods picker also needs its mode, otherwise Enter would choose nothing.
             saleHeader();
             GoodsPickerMode = QStringLiteral("Расход");
         },
         [] {
             auto *p = new TSelectTovar;
             return Picker{std::unique_ptr<QWidget>(p), p->DBGrid3, p->Button1};
         },
         // Stock is the document rules' to move, not the picker's.
         DataModule2->TovarTable, 1, "SELECT ID_TOVAR, SHIFR, NAME_TOVAR, PRICE_RASH, PRICE_PRIH FROM TOVAR ORDER BY 1",
         "SELECT NAME_TOVAR FROM TOV_SALE"},
        {"declaration",
         [&] {
             // The declaration goes into a sales line, so the header alone is not enough; the
             // line's product 1 gives the list its two rows.
             saleHeader();
             Table *sale = DataModule2->SaleTable;
             sale->append();
             sale->fieldByName(u"ID_TOVAR").setAsInteger(1);
             sale->fieldByName(u"PRICE").setAsFloat(10);
             sale->post();
         },
         [] {
             auto *p = new TDeclFrom;
             return Picker{std::unique_ptr<QWidget>(p), p->DBGrid1, p->Button1};
         },
         nullptr, 0, "SELECT N_DECLAR, ID_TOVAR FROM DEKLAR ORDER BY 1", "SELECT N_DECLAR FROM TOV_SALE"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without documents, so the target query returns just the row made in
        // this case. The lines are deleted before their headers.
        t.exec(QStringLiteral("DELETE FROM TOV_SALE"));
        t.exec(QStringLiteral("DELETE FROM DOC_SALE"));
        t.exec(QStringLiteral("DELETE FROM DOC_PRIH"));
        // The deletions went past the open tables, so these are reopened to drop the removed
        // records before a new header is appended.
        DataModule2->DocTable->reopen();
        DataModule1->DocPrihodTable->reopen();
        c.document();
        Picker p = c.make();
        QWidget *w = p.window.get();
        // Starting on the second row tells a picker that respects the current record from one that
        // jumps to the top. The declaration query is not open yet, so its list starts at the first
        // row.
        const int start = c.book ? 1 : 0;
        if (c.book)
            c.book->moveTo(start);
        // Snapshots taken before the window opens; the checks after typing and after Esc compare
        // against them.
        const QStringList book = rows(c.bookSql);
        const QStringList target = rows(c.targetSql);
        // Keyboard focus exists only in the active window, so the test waits for activation before
        // it asks for the focus widget or sends keys.
        auto open = [&] {
            w->show();
            QApplication::setActiveWindow(w);
            ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        };

        open();
        EXPECT_EQ(QApplication::focusWidget(), p.list);
        ASSERT_GT(p.list->model()->rowCount(), start);
        EXPECT_EQ(p.list->currentIndex().row(), start);

        // A space, letters, Delete, F2 and a move: nothing reaches the book, no row is added.
        const int count = p.list->model()->rowCount();
        // Ordinary typing would start an edit in an editable grid, and so would F2. Moving down
        // from the last row could append a record, hence the row count taken just before.
        typeText(p.list, QStringLiteral(" Ястреб"));
        key(p.list, Qt::Key_Space);
        key(p.list, Qt::Key_Delete);
        key(p.list, Qt::Key_F2);
        typeText(p.list, QStringLiteral("x"));
        key(p.list, Qt::Key_End, Qt::ControlModifier);
        key(p.list, Qt::Key_Down);
        key(p.list, Qt::Key_Home, Qt::ControlModifier);
        // With a find bar the letters went there and found nothing: Esc shows the list again,
        // on the row it was on.
        if (auto *find = w->findChild<FindBar *>()) {
            // The leading space is not part of the search text; the letters after it are.
            EXPECT_TRUE(find->field()->text().startsWith(QStringLiteral("Ястреб"))) << find->field()->text().toStdString();
            EXPECT_TRUE(find->missing());
            key(p.list, Qt::Key_Escape); // Down took the keyboard back to the list
            EXPECT_FALSE(find->narrowed());
            EXPECT_EQ(p.list->currentIndex().row(), start);
            // Puts the keyboard back in the list, so the Tab check starts from the same place with
            // or without a find bar.
            p.list->setFocus();
        }
        EXPECT_EQ(p.list->model()->rowCount(), count);
        // Unchanged SQL rows would not reveal an edit that was begun but not posted; the dataset
        // state does.
        EXPECT_FALSE(p.list->dataset()->editing());
        EXPECT_EQ(rows(c.bookSql), book);
        EXPECT_EQ(rows(c.targetSql), target);
        // Tab leaves the list for the buttons instead of walking its cells or adding rows.
        key(p.list, Qt::Key_Tab);
        EXPECT_NE(QApplication::focusWidget(), p.list);
        EXPECT_EQ(p.list->model()->rowCount(), count);
        EXPECT_TRUE(w->isVisible());

        // Esc closes without choosing.
        p.list->setFocus();
        key(p.list, Qt::Key_Escape);
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(rows(c.targetSql), target);

        // Enter in the list chooses its current row.
        open();
        EXPECT_EQ(QApplication::focusWidget(), p.list);
        // The last row differs from the starting row in all four cases, so a choice that ignored
        // the new selection would write the wrong name.
        const int pick = count - 1;
        p.list->setCurrentIndex(p.list->model()->index(pick, 0));
        // Read before Enter, since closing the window may close the list's query, as it does for
        // declarations.
        const QString chosen = p.list->model()->index(pick, c.nameColumn).data().toString();
        ASSERT_FALSE(chosen.isEmpty());
        key(p.list, Qt::Key_Return);
        EXPECT_FALSE(w->isVisible());
        // Comparing the whole list also shows that the choice went into the existing document or
        // made one line, with no extra rows.
        EXPECT_EQ(rows(c.targetSql), QStringList{chosen});
        EXPECT_EQ(rows(c.bookSql), book);

        // With a find bar: the first Esc shows the whole list again, the second closes.
        if (auto *find = w->findChild<FindBar *>()) {
            open();
            find->field()->setFocus();
            // The first three characters of a listed name match at least that row, so the list
            // narrows without coming up empty as it did for "Ястреб".
            typeText(find->field(), chosen.left(3));
            ASSERT_TRUE(find->narrowed());
            // Esc is sent from the list first; the same two steps are then repeated from the find
            // field.
            p.list->setFocus();
            key(p.list, Qt::Key_Escape);
            EXPECT_FALSE(find->narrowed());
            EXPECT_TRUE(w->isVisible());
            key(p.list, Qt::Key_Escape);
            EXPECT_FALSE(w->isVisible());
            // From the find field: its text first, then the window.
            open();
            find->field()->setFocus();
            typeText(find->field(), chosen.left(3));
            key(find->field(), Qt::Key_Escape);
            EXPECT_TRUE(find->field()->text().isEmpty());
            EXPECT_TRUE(w->isVisible());
            key(find->field(), Qt::Key_Escape);
            EXPECT_FALSE(w->isVisible());
            // Still the name chosen by Enter: the later openings ended with Esc and wrote nothing.
            EXPECT_EQ(rows(c.targetSql), QStringList{chosen});
        }
        // The mode is global, so it is cleared before the next case begins.
        GoodsPickerMode.clear();
    }
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

} // namespace
