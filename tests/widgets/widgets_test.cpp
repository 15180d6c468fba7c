#include "DBGrid.h"
#include "DataControls.h"
#include "Field.h"
#include "FieldInput.h"
#include "WidgetTestSupport.h"
#include "Table.h"
#include "TempDatabase.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace varnok;
using varnok::testing::Dialogs;
using varnok::testing::focused;
using varnok::testing::key;
using varnok::testing::TempDatabase;
using varnok::testing::typeText;
using varnok::testing::answerNextBox;
using varnok::testing::SeenBox;

namespace {

// A window with one grid over one table, and a line edit to move the focus to.
struct GridTest : ::testing::Test {
    TempDatabase t;
    Dialogs dialogs;
    std::unique_ptr<Table> table;
    std::unique_ptr<DataSource> src;
    std::unique_ptr<QWidget> window;
    DBGrid *grid = nullptr;
    QLineEdit *other = nullptr;
    int posts = 0;

    void SetUp() override
    {
        t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Первый'), ('Второй'), ('Третий')"));
        t.exec(QStringLiteral("INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD, DOC_SUMMA, CLIENT) VALUES "
                              "('2025-01-15', '1', 100.5, 'Вега'), ('2025-01-16', '2', 200, 'Заря')"));
        t.reopen();
    }

    void open(const char *tableName, QVector<GridColumn> columns, bool postOnEnter = true, QStringList index = {})
    {
        table = std::make_unique<Table>(*t.db, QStringLiteral("T"), QString::fromLatin1(tableName));
        table->setIndexFields(index);
        table->AfterPost = [this](Dataset &) { ++posts; };
        src = std::make_unique<DataSource>(QStringLiteral("S"), table.get());
        window = std::make_unique<QWidget>();
        auto *lay = new QVBoxLayout(window.get());
        grid = new DBGrid;
        other = new QLineEdit;
        lay->addWidget(grid);
        lay->addWidget(other);
        grid->setColumns(std::move(columns));
        grid->setPostOnEnter(postOnEnter);
        grid->setDataSource(src.get());
        table->open();
        window->resize(500, 300);
        window->show();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        grid->setFocus();
    }
    void openSklad(bool postOnEnter = true)
    {
        open("SKLAD.db", {{QStringLiteral("NAME_SKALD"), QStringLiteral("Склад")}}, postOnEnter);
    }
    void openDocs()
    {
        open("DOC_SALE.db",
             {{QStringLiteral("DATA_SALE"), QStringLiteral("Дата")},
              {QStringLiteral("N_NAKLAD"), QStringLiteral("№")},
              {QStringLiteral("DOC_SUMMA"), QStringLiteral("Сумма")},
              {QStringLiteral("CLIENT"), QStringLiteral("Покупатель")}});
    }
    QStringList stored(const char *sql)
    {
        QStringList out;
        auto st = t.db->prepare(QString::fromUtf8(sql));
        while (st.step())
            out << st.value(0).toString();
        return out;
    }
    QString cellText(int row, int col) { return grid->model()->index(row, col).data().toString(); }
    void goTo(int row, int col) { grid->setCurrentIndex(grid->model()->index(row, col)); }
};

TEST_F(GridTest, EnterWritesTheCellAndPostsOnlyWhatChanged)
{
    openSklad();
    goTo(1, 0);
    key(grid, Qt::Key_Return); // browse: opens the editor, posts nothing
    ASSERT_NE(QApplication::focusWidget(), grid);
    key(grid, Qt::Key_Return); // unchanged: closes the editor, still nothing stored
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(table->state(), Dataset::State::Browse);

    key(grid, Qt::Key_Return);
    QTest::keyClick(focused(grid), Qt::Key_A, Qt::ControlModifier);
    typeText(grid, QStringLiteral("Склад №2"));
    EXPECT_EQ(table->state(), Dataset::State::Edit); // the first key put the row into edit
    key(grid, Qt::Key_Return);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(table->state(), Dataset::State::Browse);
    EXPECT_EQ(stored("SELECT NAME_SKALD FROM SKLAD ORDER BY ID_SKLAD"),
              (QStringList{QStringLiteral("Первый"), QStringLiteral("Склад №2"), QStringLiteral("Третий")}));
    EXPECT_EQ(QApplication::focusWidget(), grid); // the editor closed
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(GridTest, WithoutTheEnterRuleEnterWritesTheFieldButDoesNotPost)
{
    openSklad(false);
    goTo(0, 0);
    typeText(grid, QStringLiteral("Иной"));
    key(grid, Qt::Key_Return);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(table->state(), Dataset::State::Edit);
    EXPECT_EQ(table->fieldByName(u"NAME_SKALD").asString(), QStringLiteral("Иной"));
    key(grid, Qt::Key_Down); // moving to another row posts the modified row
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(stored("SELECT NAME_SKALD FROM SKLAD WHERE ID_SKLAD = 1"), QStringList{QStringLiteral("Иной")});
    EXPECT_EQ(table->recNo(), 1);
}

TEST_F(GridTest, InsertAddsARowThatArrowsPostOrDrop)
{
    openSklad();
    goTo(1, 0);
    key(grid, Qt::Key_Insert);
    ASSERT_EQ(table->state(), Dataset::State::Insert);
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    EXPECT_EQ(cellText(1, 0), QString());
    typeText(grid, QStringLiteral("Новый"));
    key(grid, Qt::Key_Down);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM SKLAD"), QStringList{QStringLiteral("4")});

    // Down below the last row appends; Up from the untouched new row drops it.
    goTo(3, 0);
    key(grid, Qt::Key_Down);
    ASSERT_EQ(table->state(), Dataset::State::Insert);
    EXPECT_EQ(grid->model()->rowCount(), 5);
    EXPECT_EQ(grid->currentIndex().row(), 4);
    key(grid, Qt::Key_Down); // already on an untouched new row: nothing more
    EXPECT_EQ(grid->model()->rowCount(), 5);
    key(grid, Qt::Key_Up);
    EXPECT_EQ(table->state(), Dataset::State::Browse);
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM SKLAD"), QStringList{QStringLiteral("4")});
}

TEST_F(GridTest, UntouchedNewRowIsDroppedWhenTheFocusLeavesTheGrid)
{
    openSklad();
    key(grid, Qt::Key_Insert);
    ASSERT_EQ(table->state(), Dataset::State::Insert);
    other->setFocus();
    EXPECT_EQ(table->state(), Dataset::State::Browse);
    EXPECT_EQ(grid->model()->rowCount(), 3);

    // A new row with something typed stays when the focus leaves.
    grid->setFocus();
    key(grid, Qt::Key_Insert);
    typeText(grid, QStringLiteral("Склад"));
    other->setFocus();
    EXPECT_EQ(table->state(), Dataset::State::Insert);
    EXPECT_EQ(table->fieldByName(u"NAME_SKALD").asString(), QStringLiteral("Склад"));
}

TEST_F(GridTest, CtrlDeleteAsksFirst)
{
    openSklad();
    goTo(1, 0);
    dialogs.answer = false;
    key(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Удалить строку «Второй»?")});
    EXPECT_EQ(stored("SELECT COUNT(*) FROM SKLAD"), QStringList{QStringLiteral("3")});
    dialogs.answer = true;
    key(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(stored("SELECT NAME_SKALD FROM SKLAD ORDER BY ID_SKLAD"),
              (QStringList{QStringLiteral("Первый"), QStringLiteral("Третий")}));
    EXPECT_EQ(grid->model()->rowCount(), 2);

    // On an empty grid nothing is asked and nothing happens.
    key(grid, Qt::Key_Delete, Qt::ControlModifier);
    key(grid, Qt::Key_Delete, Qt::ControlModifier);
    dialogs.questions.clear();
    key(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(dialogs.questions.isEmpty());
    EXPECT_EQ(stored("SELECT COUNT(*) FROM SKLAD"), QStringList{QStringLiteral("0")});
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(GridTest, EscCancelsTheEdit)
{
    openSklad();
    goTo(0, 0);
    typeText(grid, QStringLiteral("Другое"));
    ASSERT_EQ(table->state(), Dataset::State::Edit);
    key(grid, Qt::Key_Escape);
    EXPECT_EQ(table->state(), Dataset::State::Browse);
    EXPECT_EQ(cellText(0, 0), QStringLiteral("Первый"));
    key(grid, Qt::Key_Down);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(stored("SELECT NAME_SKALD FROM SKLAD WHERE ID_SKLAD = 1"), QStringList{QStringLiteral("Первый")});

    key(grid, Qt::Key_Insert);
    typeText(grid, QStringLiteral("Новый"));
    key(grid, Qt::Key_Escape);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM SKLAD"), QStringList{QStringLiteral("3")});
}

struct BadInput {
    int column;
    const char *typed;
    const char *fieldInMessage; // the field as the user knows it: its column's title
};

TEST_F(GridTest, ValuesTheFieldCannotHoldAreRefusedAndTheFieldKeepsItsValue)
{
    openDocs();
    for (const BadInput &c : {BadInput{2, "12abc", "для поля «Сумма»"}, BadInput{0, "310225", "для поля «Дата»"},
                              BadInput{0, "1201", "для поля «Дата»"}}) {
        SCOPED_TRACE(c.typed);
        dialogs.errors.clear();
        goTo(0, c.column);
        const QString before = cellText(0, c.column);
        typeText(grid, QString::fromUtf8(c.typed));
        key(grid, Qt::Key_Return);
        ASSERT_EQ(dialogs.errors.size(), 1);
        EXPECT_TRUE(dialogs.errors[0].contains(QString::fromUtf8(c.fieldInMessage))) << dialogs.errors[0].toStdString();
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << "the editor stays open for a correction";
        key(grid, Qt::Key_Escape);
        EXPECT_EQ(cellText(0, c.column), before);
        EXPECT_EQ(posts, 0);
    }
    EXPECT_EQ(stored("SELECT DATA_SALE || '|' || DOC_SUMMA FROM DOC_SALE WHERE ID_SALE = 1"),
              QStringList{QStringLiteral("2025-01-15|100.5")});
}

// A masked date takes the year in four figures or in two, typed over the cell's text from its
// start or over the whole of it; no figure typed is dropped.
TEST_F(GridTest, DatesAreTypedThroughTheMaskWithAFourDigitYearOrTheTwoDigitWindow)
{
    const int year = QDate::currentDate().year();
    const int window80 = 1980 < year - 50 ? 2080 : 1980; // 50 years back to 49 ahead
    struct Case {
        const char *name;
        bool home; // typed from the start of the cell's text, else over all of it
        const char *typed;
        QString stored;
    } cases[] = {
        {"two figures from the start", true, "010280", QStringLiteral("%1-02-01").arg(window80)},
        {"four figures from the start", true, "01012027", QStringLiteral("2027-01-01")},
        {"four figures over the text", false, "31121999", QStringLiteral("1999-12-31")},
        {"two figures over the text", false, "150327", QStringLiteral("2027-03-15")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        openDocs();
        goTo(1, 0);
        key(grid, Qt::Key_Return);
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->inputMask(), QStringLiteral("99.99.9999;_"));
        if (c.home) {
            QTest::keyClick(editor, Qt::Key_Home);
            EXPECT_EQ(editor->text(), QStringLiteral("16.01.2025"));
        }
        typeText(grid, QString::fromLatin1(c.typed));
        key(grid, Qt::Key_Return);
        EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
        EXPECT_EQ(stored("SELECT DATA_SALE FROM DOC_SALE WHERE ID_SALE = 2"), QStringList{c.stored});
        const QDate d = QDate::fromString(c.stored, Qt::ISODate);
        EXPECT_EQ(cellText(table->recNo(), 0), d.toString(QStringLiteral("dd.MM.yyyy"))); // short date, in date order
        t.exec(QStringLiteral("UPDATE DOC_SALE SET DATA_SALE = '2025-01-16' WHERE ID_SALE = 2"));
        window.reset();
    }
}

TEST_F(GridTest, LongTextIsCutToTheFieldWidth)
{
    openDocs();
    goTo(0, 3);
    key(grid, Qt::Key_Return);
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    typeText(grid, QString(300, QChar(u'Ж')));
    key(grid, Qt::Key_Return);
    EXPECT_EQ(stored("SELECT length(CLIENT) FROM DOC_SALE WHERE ID_SALE = 1"), QStringList{QStringLiteral("50")});
}

TEST_F(GridTest, AFailedPostShowsTheMessageAndKeepsTheRowInEdit)
{
    openSklad();
    goTo(0, 0);
    typeText(grid, QStringLiteral("Сбой"));
    t.db->setFaultInjector([](const QString &sql) { return sql.startsWith(QStringLiteral("UPDATE")); });
    key(grid, Qt::Key_Return);
    t.db->setFaultInjector({});
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(table->state(), Dataset::State::Edit);
    EXPECT_EQ(stored("SELECT NAME_SKALD FROM SKLAD WHERE ID_SKLAD = 1"), QStringList{QStringLiteral("Первый")});
    auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Сбой")); // offered again for a second try
    key(grid, Qt::Key_Return);
    EXPECT_EQ(stored("SELECT NAME_SKALD FROM SKLAD WHERE ID_SKLAD = 1"), QStringList{QStringLiteral("Сбой")});
    EXPECT_EQ(table->state(), Dataset::State::Browse);
}

TEST_F(GridTest, GridAndDatasetMoveTogether)
{
    openSklad();
    table->moveTo(2);
    EXPECT_EQ(grid->currentIndex().row(), 2);
    key(grid, Qt::Key_Up);
    EXPECT_EQ(table->recNo(), 1);
    const QRect r = grid->visualRect(grid->model()->index(0, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
    EXPECT_EQ(table->recNo(), 0);
    EXPECT_EQ(grid->model()->headerData(0, Qt::Vertical).toString(), QStringLiteral("▶"));
}

TEST_F(GridTest, RowsReachedAndF5ShowWhatAnotherProgramStored)
{
    openSklad();
    const std::unique_ptr<Database> another = t.another(); // another workstation on the same books
    Database &other = *another;
    goTo(0, 0);
    other.exec(QStringLiteral("UPDATE SKLAD SET NAME_SKALD = 'Северный' WHERE ID_SKLAD = 2"));
    other.exec(QStringLiteral("UPDATE SKLAD SET NAME_SKALD = 'Южный' WHERE ID_SKLAD = 1"));
    EXPECT_EQ(cellText(1, 0), QStringLiteral("Второй")); // nothing reads the file by itself
    key(grid, Qt::Key_Down);
    EXPECT_EQ(cellText(1, 0), QStringLiteral("Северный"));

    // F5 reads every row again, drops the deleted one, adds the new one, and stays on its row.
    other.exec(QStringLiteral("DELETE FROM SKLAD WHERE ID_SKLAD = 3"));
    other.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Западный'), ('Восточный')"));
    key(grid, Qt::Key_F5);
    EXPECT_EQ(cellText(0, 0), QStringLiteral("Южный"));
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(table->currentRowId(), 2);
    EXPECT_EQ(grid->currentIndex().row(), 1);

    // From the cell editor, F5 writes what was typed first.
    key(grid, Qt::Key_Return);
    QTest::keyClick(focused(grid), Qt::Key_A, Qt::ControlModifier);
    typeText(grid, QStringLiteral("Складской"));
    other.exec(QStringLiteral("UPDATE SKLAD SET NAME_SKALD = 'Главный' WHERE ID_SKLAD = 4"));
    QTest::keyClick(focused(grid), Qt::Key_F5);
    EXPECT_EQ(stored("SELECT NAME_SKALD FROM SKLAD WHERE ID_SKLAD IN (2, 4) ORDER BY ID_SKLAD"),
              (QStringList{QStringLiteral("Складской"), QStringLiteral("Главный")}));
    EXPECT_EQ(cellText(2, 0), QStringLiteral("Главный"));
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(GridTest, EllipsisByMouseAndCtrlEnterRunTheColumnsButton)
{
    QStringList ran;
    open("DOC_SALE.db",
         {{QStringLiteral("N_NAKLAD"), QStringLiteral("№")},
          {QStringLiteral("CLIENT"), QStringLiteral("Покупатель"), true, [&] { ran << QStringLiteral("client"); }}});
    goTo(1, 0);
    key(grid, Qt::Key_Return, Qt::ControlModifier); // no button in this column
    EXPECT_TRUE(ran.isEmpty());
    const QModelIndex cell = grid->model()->index(1, 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->buttonRect(cell).center());
    EXPECT_EQ(ran, QStringList{QStringLiteral("client")});
    EXPECT_EQ(grid->selectedIndex(), 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(cell).topLeft() + QPoint(3, 3));
    EXPECT_EQ(ran.size(), 1); // the cell itself is not the button
    key(grid, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(ran.size(), 2);
    EXPECT_FALSE(grid->model()->flags(cell) & Qt::ItemIsEditable); // a read-only column
}

TEST_F(GridTest, TheGridReadsOnlyTheRowsItShows)
{
    t.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                          "INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD) SELECT '2024-01-01', i FROM n"));
    openDocs();
    const int first = grid->model()->rowCount();
    EXPECT_LT(first, 1000);
    EXPECT_TRUE(table->canFetchMore());
    for (int i = 0; i < 3; ++i) {
        grid->verticalScrollBar()->setValue(grid->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_GT(grid->model()->rowCount(), first);
    EXPECT_LT(grid->model()->rowCount(), 5002);
}

// ---------------------------------------------------------------- edits and check box

struct EditTest : GridTest {
    // A data-aware edit of the field, laid out in the window and shown.
    DBEdit *addEdit(const QString &field)
    {
        auto *edit = new DBEdit(window.get());
        window->layout()->addWidget(edit);
        edit->setDataSource(src.get());
        edit->setDataField(field);
        edit->show();
        return edit;
    }
};

TEST_F(EditTest, EditShowsTheDisplayFormatAndTypesTheEditText)
{
    openDocs();
    auto *edit = addEdit(QStringLiteral("DOC_SUMMA"));
    EXPECT_EQ(edit->text(), QStringLiteral("100,50"));
    table->next();
    EXPECT_EQ(edit->text(), QStringLiteral("200,00"));
    edit->setFocus();
    edit->selectAll();
    typeText(edit, QStringLiteral("1234,5"));
    EXPECT_EQ(table->state(), Dataset::State::Edit);
    other->setFocus();
    EXPECT_DOUBLE_EQ(table->fieldByName(u"DOC_SUMMA").asFloat(), 1234.5);
    EXPECT_EQ(edit->text(), QStringLiteral("1234,50"));

    edit->setFocus();
    edit->selectAll();
    typeText(edit, QStringLiteral("дорого"));
    other->setFocus();
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_DOUBLE_EQ(table->fieldByName(u"DOC_SUMMA").asFloat(), 1234.5);
    EXPECT_EQ(edit->text(), QStringLiteral("1234,50"));

    auto *date = new DBEdit(window.get());
    date->setDataSource(src.get());
    date->setDataField(QStringLiteral("DATA_SALE"));
    date->show();
    EXPECT_EQ(date->text(), QStringLiteral("16.01.2025"));
    date->setFocus();
    EXPECT_EQ(date->inputMask(), QStringLiteral("99.99.9999;_"));
    EXPECT_EQ(date->text(), QStringLiteral("16.01.2025"));
}

TEST_F(EditTest, CheckBoxWritesTheMarks)
{
    t.exec(QStringLiteral("UPDATE SKLAD SET \"SELECT\" = 'Y' WHERE ID_SKLAD = 1"));
    openSklad();
    auto *box = new DBCheckBox(QStringLiteral("Выбран"), window.get());
    box->setDataSource(src.get());
    box->setDataField(QStringLiteral("SELECT"));
    EXPECT_TRUE(box->isChecked());
    table->next();
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_EQ(table->fieldByName(u"SELECT").asString(), QStringLiteral("Y"));
    table->post();
    table->first();
    box->click();
    table->post();
    EXPECT_EQ(stored("SELECT \"SELECT\" FROM SKLAD ORDER BY ID_SKLAD"),
              (QStringList{QStringLiteral("N"), QStringLiteral("Y"), QString()}));
}

TEST(FieldInputTest, DateMaskFollowsTheSystemSeparator)
{
    FieldDef masked{QStringLiteral("D"), FieldType::Date, 0, {}, QStringLiteral("!99/99/00;1;_"), false, false};
    FieldDef plain{QStringLiteral("D"), FieldType::Date, 0, {}, {}, false, false};
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    EXPECT_EQ(fieldinput::inputMask(masked), QStringLiteral("99/99/9999;_"));
    EXPECT_EQ(fieldinput::normalise(masked, QStringLiteral("//")), QString());
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(fieldinput::inputMask(masked), QStringLiteral("99.99.9999;_"));
    EXPECT_EQ(fieldinput::inputMask(plain), QString());
    EXPECT_EQ(fieldinput::normalise(masked, QStringLiteral("..")), QString());
    EXPECT_THROW(fieldinput::normalise(masked, QStringLiteral("31.02.25")), DataError);
}

} // namespace

namespace {

// A new header posted with Enter goes to its place by date, and the grid and the dataset stay on it.
TEST_F(GridTest, APostedNewRowKeepsTheCursorWhereItWasSorted)
{
    table = std::make_unique<Table>(*t.db, QStringLiteral("DocTable"), QStringLiteral("DOC_SALE.db"));
    table->setIndexFields({QStringLiteral("DATA_SALE")});
    src = std::make_unique<DataSource>(QStringLiteral("DocSr"), table.get());
    window = std::make_unique<QWidget>();
    auto *lay = new QVBoxLayout(window.get());
    grid = new DBGrid;
    lay->addWidget(grid);
    grid->setColumns({{QStringLiteral("DATA_SALE"), QStringLiteral("Дата")},
                      {QStringLiteral("N_NAKLAD"), QStringLiteral("№")}});
    grid->setPostOnEnter(true);
    grid->setDataSource(src.get());
    table->open();
    window->resize(500, 300);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    grid->setFocus();
    goTo(1, 0);
    key(grid, Qt::Key_Down); // a new row below the last
    ASSERT_EQ(table->state(), Dataset::State::Insert);
    typeText(grid, QStringLiteral("010124"));
    key(grid, Qt::Key_Return);
    ASSERT_EQ(table->state(), Dataset::State::Browse);
    const qint64 id = stored("SELECT max(ID_SALE) FROM DOC_SALE").value(0).toLongLong();
    EXPECT_EQ(table->fieldByName(u"ID_SALE").asInteger(), id);
    EXPECT_EQ(table->recNo(), 0); // 01.01.2024 sorts first
    EXPECT_EQ(grid->currentIndex().row(), 0);
    QApplication::processEvents();
    EXPECT_EQ(table->fieldByName(u"ID_SALE").asInteger(), id);
    EXPECT_EQ(grid->currentIndex().row(), 0);
}

} // namespace

namespace {

TEST_F(GridTest, TypingIntoAnEmptyGridStartsItsFirstRow)
{
    t.exec(QStringLiteral("DELETE FROM SKLAD"));
    openSklad();
    ASSERT_EQ(grid->model()->rowCount(), 0);
    typeText(grid, QStringLiteral("Новый"));
    ASSERT_EQ(table->state(), Dataset::State::Insert);
    key(grid, Qt::Key_Return);
    EXPECT_EQ(stored("SELECT NAME_SKALD FROM SKLAD"), QStringList{QStringLiteral("Новый")});
    EXPECT_EQ(table->state(), Dataset::State::Browse);
}

} // namespace

namespace {

// The row left behind is posted when another row is clicked, and may sort elsewhere or, new,
// land elsewhere than where it was inserted: the row clicked becomes current all the same,
// and the next key edits it.
TEST_F(GridTest, AClickMakesCurrentTheRowClickedWhereverThePostPutTheRows)
{
    struct Case {
        const char *name;
        bool byName;       // the client book, in name order; else warehouses in order of creation
        int from;          // the row typed into
        bool insert;       // a new row inserted there first
        const char *typed;
        int clicked;       // the row clicked, as shown before the post
        const char *chosen; // what that row shows
    } cases[] = {
        {"renamed, sorts after the clicked row", true, 0, false, "Ястреб", 1, "Гусь"},
        {"renamed, sorts before the clicked row", true, 3, false, "Аист", 1, "Гусь"},
        {"new at the top, sorts among the rows", true, 0, true, "Дрофа", 4, "Жук"},
        {"new between rows, goes to the end", false, 1, true, "Запасной", 3, "Третий"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t.exec(QStringLiteral("DELETE FROM CLIENT; INSERT INTO CLIENT (CLIENT) VALUES ('Белка'), ('Гусь'), ('Дрозд'), ('Жук')"));
        t.exec(QStringLiteral("DELETE FROM SKLAD; INSERT INTO SKLAD (NAME_SKALD) VALUES ('Первый'), ('Второй'), ('Третий')"));
        if (c.byName)
            open("CLIENT.db", {{QStringLiteral("CLIENT"), QStringLiteral("Покупатель")}}, true, {QStringLiteral("CLIENT")});
        else
            openSklad();
        const QString field = c.byName ? QStringLiteral("CLIENT") : QStringLiteral("NAME_SKALD");
        goTo(c.from, 0);
        if (c.insert)
            key(grid, Qt::Key_Insert);
        typeText(grid, QString::fromUtf8(c.typed));
        ASSERT_EQ(cellText(c.clicked, 0), QString::fromUtf8(c.chosen));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(c.clicked, 0)).center());
        EXPECT_EQ(table->state(), Dataset::State::Browse);
        EXPECT_EQ(table->fieldByName(field).asString(), QString::fromUtf8(c.chosen));
        EXPECT_EQ(grid->currentIndex().row(), table->recNo());
        EXPECT_EQ(cellText(grid->currentIndex().row(), 0), QString::fromUtf8(c.chosen));
        // The next key goes to the row clicked.
        typeText(grid, QStringLiteral("Сова"));
        key(grid, Qt::Key_Return);
        const QString sql = c.byName ? QStringLiteral("SELECT count(*) FROM CLIENT WHERE CLIENT = '%1'")
                                     : QStringLiteral("SELECT count(*) FROM SKLAD WHERE NAME_SKALD = '%1'");
        EXPECT_EQ(t.scalar(sql.arg(QString::fromUtf8(c.chosen))), 0);
        EXPECT_EQ(t.scalar(sql.arg(QString::fromUtf8(c.typed))), 1);
        EXPECT_EQ(t.scalar(sql.arg(QStringLiteral("Сова"))), 1);
        EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(QLatin1Char(';')).toStdString();
        window.reset();
    }
}

} // namespace

namespace {

// The delete question: a Russian caption, and Enter or Esc keep the row.
TEST_F(GridTest, TheDeleteQuestionAnswersCancelOnEnterAndEsc)
{
    setQuestionHandler({});
    openSklad();
    for (int answer : {int(Qt::Key_Return), int(Qt::Key_Escape)}) {
        goTo(1, 0);
        SeenBox seen;
        answerNextBox(answer, &seen);
        key(grid, Qt::Key_Delete, Qt::ControlModifier);
        EXPECT_EQ(seen.count, 1);
        EXPECT_EQ(seen.title, QStringLiteral("Удаление"));
        EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD")), 3);
    }
    SeenBox seen;
    answerNextBox(0, &seen); // OK chosen
    key(grid, Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(seen.count, 1);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD")), 2);
}

} // namespace

namespace {

// Qt's own warnings while the test runs: the view complaining of an editor it lost means the
// keyboard went dead for the user.
struct QtWarnings {
    static inline QStringList seen;
    QtMessageHandler old;
    QtWarnings() { seen.clear(); old = qInstallMessageHandler(&QtWarnings::note); }
    ~QtWarnings() { qInstallMessageHandler(old); }
    static void note(QtMsgType type, const QMessageLogContext &, const QString &msg)
    {
        // The offscreen platform says it cannot size windows; that is no fault of ours.
        if (type != QtDebugMsg && type != QtInfoMsg && !msg.contains(QLatin1String("propagateSizeHints")))
            seen << msg;
    }
};

// Insert, a date, Tab, a number, Enter: the new row is stored and sorts by its date; the grid
// keeps the keyboard on the stored row, and the next keys move its cell and start the next row.
TEST_F(GridTest, AfterEnterStoresANewRowTheKeyboardStaysOnIt)
{
    struct Case {
        const char *name;
        int from;          // the row Insert is pressed on
        const char *date;  // typed through the mask
        int sortsTo;       // where the stored row is shown
    } cases[] = {
        {"sorts first", 1, "010124", 0},
        {"sorts between", 0, "150125", 1},
        {"sorts last", 0, "010326", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        t.exec(QStringLiteral("DELETE FROM DOC_SALE; INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD, DOC_SUMMA, CLIENT) VALUES "
                              "('2025-01-10', '1', 100.5, 'Вега'), ('2025-01-20', '2', 200, 'Заря')"));
        QtWarnings warnings;
        open("DOC_SALE.db",
             {{QStringLiteral("DATA_SALE"), QStringLiteral("Дата")},
              {QStringLiteral("N_NAKLAD"), QStringLiteral("№")},
              {QStringLiteral("DOC_SUMMA"), QStringLiteral("Сумма")}},
             true, {QStringLiteral("DATA_SALE")});
        goTo(c.from, 0);
        key(grid, Qt::Key_Insert);
        ASSERT_EQ(table->state(), Dataset::State::Insert);
        typeText(grid, QString::fromLatin1(c.date));
        key(grid, Qt::Key_Tab);
        typeText(grid, QStringLiteral("1234567"));
        key(grid, Qt::Key_Return);
        ASSERT_EQ(table->state(), Dataset::State::Browse);
        const qint64 id = t.scalar(QStringLiteral("SELECT max(ID_SALE) FROM DOC_SALE"));
        EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM DOC_SALE WHERE N_NAKLAD = '1234567'")), 1);
        EXPECT_EQ(table->fieldByName(u"ID_SALE").asInteger(), id);
        EXPECT_EQ(table->recNo(), c.sortsTo);
        EXPECT_EQ(QApplication::focusWidget(), grid);
        EXPECT_EQ(grid->currentIndex(), grid->model()->index(c.sortsTo, 1));

        // The next keys work at once, on the stored row.
        key(grid, Qt::Key_Right);
        EXPECT_EQ(grid->currentIndex(), grid->model()->index(c.sortsTo, 2));
        key(grid, Qt::Key_Left);
        key(grid, Qt::Key_Left);
        EXPECT_EQ(grid->currentIndex(), grid->model()->index(c.sortsTo, 0));
        key(grid, Qt::Key_Escape);
        EXPECT_EQ(QApplication::focusWidget(), grid);
        key(grid, Qt::Key_Tab);
        EXPECT_EQ(grid->currentIndex(), grid->model()->index(c.sortsTo, 1));
        key(grid, Qt::Key_Home);
        EXPECT_EQ(grid->currentIndex().column(), 0);
        EXPECT_EQ(table->fieldByName(u"ID_SALE").asInteger(), id);
        key(grid, Qt::Key_Insert);
        EXPECT_EQ(table->state(), Dataset::State::Insert);
        EXPECT_EQ(grid->model()->rowCount(), 4);
        EXPECT_EQ(grid->currentIndex().row(), table->recNo());
        key(grid, Qt::Key_Escape);
        EXPECT_EQ(grid->model()->rowCount(), 3);
        EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(QLatin1Char(';')).toStdString();
        EXPECT_TRUE(warnings.seen.isEmpty()) << warnings.seen.join(QLatin1Char(';')).toStdString();
        window.reset();
    }
}

} // namespace

namespace {

// Tab walks a grid's cells: along the row, on to the next row's first cell at its end, and past
// the last row into a new row, as Down does there; Shift+Tab walks back, to the previous row's
// last cell. The focus stays in the grid on every cell, an empty grid too.
TEST_F(GridTest, TabWalksTheCellsRowByRowAndKeepsTheFocus)
{
    struct Move {
        const char *name;
        bool readOnly;
        int row, column;   // where the key is pressed
        bool back;         // Shift+Tab
        int toRow, toColumn;
        int rows;          // rows shown afterwards
    } moves[] = {
        {"along the row", false, 0, 1, false, 0, 2, 2},
        {"row end to the next row", false, 0, 3, false, 1, 0, 2},
        {"back along the row", false, 1, 2, true, 1, 1, 2},
        {"row start to the previous row's end", false, 1, 0, true, 0, 3, 2},
        {"the first cell back to its own row's end", false, 0, 0, true, 0, 3, 2},
        {"past the last row into a new row", false, 1, 3, false, 2, 0, 3},
        {"a grid that cannot add stays on its last row", true, 1, 3, false, 1, 0, 2},
    };
    for (const Move &m : moves) {
        SCOPED_TRACE(m.name);
        openDocs();
        grid->setReadOnly(m.readOnly);
        goTo(m.row, m.column);
        key(grid, Qt::Key_Tab, m.back ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_EQ(QApplication::focusWidget(), grid);
        EXPECT_EQ(grid->currentIndex(), grid->model()->index(m.toRow, m.toColumn));
        EXPECT_EQ(grid->model()->rowCount(), m.rows);
        EXPECT_EQ(table->recNo(), m.toRow);
        EXPECT_EQ(table->state(), m.rows > 2 ? Dataset::State::Insert : Dataset::State::Browse);
        window.reset();
    }

    // On an untouched new row Tab goes round that row: no second new row.
    openDocs();
    goTo(1, 3);
    key(grid, Qt::Key_Tab);
    ASSERT_EQ(table->state(), Dataset::State::Insert);
    for (int i = 0; i < 4; ++i)
        key(grid, Qt::Key_Tab);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(2, 0));
    EXPECT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(stored("SELECT COUNT(*) FROM DOC_SALE"), QStringList{QStringLiteral("2")});
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(QLatin1Char(';')).toStdString();
}

TEST_F(GridTest, TabFromTheCellEditorWritesTheCellAndMovesOn)
{
    openDocs();
    goTo(0, 1);
    typeText(grid, QStringLiteral("4512"));
    ASSERT_NE(QApplication::focusWidget(), grid); // typing opened the cell's editor
    key(grid, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 2));
    EXPECT_EQ(table->state(), Dataset::State::Edit);
    EXPECT_EQ(table->fieldByName(u"N_NAKLAD").asString(), QStringLiteral("4512"));

    // At the row's end the cell is written and the row posted on the way to the next row.
    goTo(0, 3);
    typeText(grid, QStringLiteral("Ворон"));
    key(grid, Qt::Key_Tab);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, 0));
    EXPECT_EQ(table->state(), Dataset::State::Browse);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(stored("SELECT N_NAKLAD || '/' || CLIENT FROM DOC_SALE WHERE DATA_SALE = '2025-01-15'"),
              QStringList{QStringLiteral("4512/Ворон")});

    // Back from the editor of the first cell: the previous row's last cell.
    goTo(1, 0);
    key(grid, Qt::Key_F2);
    ASSERT_NE(QApplication::focusWidget(), grid);
    key(grid, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), grid);
    EXPECT_EQ(grid->currentIndex(), grid->model()->index(0, 3));
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(QLatin1Char(';')).toStdString();
}

TEST_F(GridTest, TabKeepsTheFocusInAnEmptyGridAndCtrlTabLeavesIt)
{
    t.exec(QStringLiteral("DELETE FROM DOC_SALE"));
    openDocs();
    ASSERT_EQ(grid->model()->rowCount(), 0);
    for (Qt::KeyboardModifier mod : {Qt::NoModifier, Qt::ShiftModifier}) {
        key(grid, Qt::Key_Tab, mod);
        EXPECT_EQ(QApplication::focusWidget(), grid);
    }
    // A new row given up leaves the grid empty again, and the focus where it was.
    key(grid, Qt::Key_Insert);
    typeText(grid, QStringLiteral("0102"));
    key(grid, Qt::Key_Escape);
    key(grid, Qt::Key_Escape);
    ASSERT_EQ(grid->model()->rowCount(), 0);
    key(grid, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), grid);

    key(grid, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), other);

    // Ctrl+Shift+Tab from a cell editor leaves as well, the typed text kept in the row.
    t.exec(QStringLiteral("INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD) VALUES ('2025-02-01', '9')"));
    table->reopen();
    grid->setFocus();
    goTo(0, 1);
    typeText(grid, QStringLiteral("118"));
    ASSERT_NE(QApplication::focusWidget(), grid); // in the cell editor
    key(grid, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), other);
    EXPECT_EQ(table->fieldByName(u"N_NAKLAD").asString(), QStringLiteral("118"));
    grid->setFocus();
    key(grid, Qt::Key_Escape);

    // A list that hands Tab on, as the pickers' lists do, still does.
    grid->setTabKeyNavigation(false);
    grid->setFocus();
    key(grid, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), other);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(QLatin1Char(';')).toStdString();
}

} // namespace

namespace {

using varnok::testing::editorIn;
using varnok::testing::RealErrorBoxes;

// The box says the program's sentence; the server's own words are under its details only, also
// for a failure that waited for the box before it to close.
TEST(ErrorBoxTest, TheServersWordsAreTheBoxsDetailsNotItsText)
{
    RealErrorBoxes boxes;
    const DataError lost(QStringLiteral("Нет связи с сервером базы данных host=books dbname=firm, ничего не сохранено."),
                         DataErrorKind::ConnectionLost, QStringLiteral("server closed the connection unexpectedly"));
    const DataError refused(QStringLiteral("Запись не сохранена: запись с тем же значением SKLAD.NAME_SKALD уже есть."),
                            DataErrorKind::Constraint,
                            QStringLiteral("duplicate key value violates unique constraint \"sklad_name\""));
    bool once = false;
    boxes.whileUp = [&] {
        if (!std::exchange(once, true))
            guarded([&] { throw refused; });
    };
    EXPECT_FALSE(guarded([&] { throw lost; }));
    EXPECT_FALSE(guarded([] { throw DataError(QStringLiteral("Таблица Склад не найдена")); }));
    ASSERT_EQ(boxes.texts, (QStringList{lost.message(), refused.message(), QStringLiteral("Таблица Склад не найдена")}));
    EXPECT_EQ(boxes.details, (QStringList{lost.detail(), refused.detail(), QString()}));
}

// One failed action, one box, with the real box and its own event loop: nothing under the box
// writes the cell a second time or closes the editor. The typed text stays for the correction,
// the row keeps its state, and the corrected text is stored without another box.
TEST_F(GridTest, ARefusedValueShowsOneBoxAndTheEditorKeepsTheTypedText)
{
    struct Case {
        const char *name;
        bool insert; // a new row
        int column;
        const char *typed;
        const char *shown; // the editor's text after the box
        const char *message;
        const char *correction;
        const char *sql;
        const char *stored;
    } cases[] = {
        {"a date that is none, on a new row", true, 0, "993399", "99.33.99", "не является допустимой датой", "010326",
         "SELECT count(*) FROM DOC_SALE WHERE DATA_SALE = '2026-03-01'", "1"},
        {"letters in a sum, on a stored row", false, 2, "1250abc", "1250abc", "не является допустимым числом",
         "1234567,5", "SELECT DOC_SUMMA FROM DOC_SALE WHERE ID_SALE = 1", "1234567.5"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        posts = 0;
        openDocs();
        RealErrorBoxes boxes;
        goTo(0, c.column);
        if (c.insert)
            key(grid, Qt::Key_Insert);
        typeText(grid, QString::fromUtf8(c.typed));
        key(grid, Qt::Key_Return);
        QApplication::setActiveWindow(window.get()); // as the window manager does when the box closes
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join(u'\n').toStdString();
        EXPECT_TRUE(boxes.texts[0].contains(QString::fromUtf8(c.message))) << boxes.texts[0].toStdString();
        QLineEdit *editor = editorIn(grid);
        ASSERT_NE(editor, nullptr) << "the editor has the keyboard again";
        EXPECT_EQ(editor->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(table->state(), c.insert ? Dataset::State::Insert : Dataset::State::Edit);
        EXPECT_EQ(posts, 0);

        editor->selectAll();
        typeText(grid, QString::fromUtf8(c.correction));
        key(grid, Qt::Key_Return);
        EXPECT_EQ(boxes.texts.size(), 1) << boxes.texts.join(u'\n').toStdString();
        EXPECT_EQ(table->state(), Dataset::State::Browse);
        EXPECT_EQ(stored(c.sql), QStringList{QString::fromUtf8(c.stored)});
        window.reset();
    }
}

// Another program holds the write lock while a cell is typed into. The window shows the wait,
// then one Russian box says the database is busy and nothing was stored; the editor keeps the
// typed text and the row stays as it was. Once the lock is gone, Enter stores the same text.
TEST_F(GridTest, ALockHeldByAnotherProgramShowsOneBoxAndTheEditorKeepsTheTypedText)
{
    struct Case {
        const char *name;
        bool ruleOnEdit;   // the row's edit runs a rule inside an action, as document lines do
        bool enter;        // Enter pressed under the lock
        Dataset::State state; // the row's state after the box
        bool fileOnly;     // a server's action takes no lock before it writes: nothing waits here
    } cases[] = {
        {"the first key starts an edit that must write", true, false, Dataset::State::Browse, true},
        {"Enter posts the typed row", false, true, Dataset::State::Edit, false},
    };
    showBusyWhileWaitingForLocks();
    const LockWaitObserver programs = Database::setLockWaitObserver({});
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fileOnly && t.isServer())
            continue;
        QList<Qt::CursorShape> whileWaiting;
        Database::setLockWaitObserver([&] {
            programs();
            const QCursor *cursor = QApplication::overrideCursor();
            whileWaiting << (cursor ? cursor->shape() : Qt::ArrowCursor);
        });
        t.exec(QStringLiteral("UPDATE DOC_SALE SET N_NAKLAD = '1' WHERE ID_SALE = 1"));
        openDocs();
        if (c.ruleOnEdit)
            table->BeforeEdit = [](Dataset &) {};
        t.db->setLockWait(150);
        // Another workstation's action keeps every other writer out of the table.
        const std::unique_ptr<Database> other = t.another();
        auto holding = std::make_unique<Database::Action>(*other);
        other->lockTable(QStringLiteral("DOC_SALE"));

        RealErrorBoxes boxes;
        goTo(0, 1);
        typeText(grid, QStringLiteral("7"));
        if (c.enter)
            key(grid, Qt::Key_Return);
        QApplication::setActiveWindow(window.get()); // as the window manager does when the box closes
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join(u'\n').toStdString();
        EXPECT_TRUE(boxes.texts[0].startsWith(QStringLiteral("База данных занята другой программой, ничего не сохранено")))
            << boxes.texts[0].toStdString();
        ASSERT_FALSE(whileWaiting.isEmpty());
        EXPECT_EQ(whileWaiting.count(Qt::WaitCursor), whileWaiting.size());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the wait cursor goes with the wait";
        QLineEdit *editor = editorIn(grid);
        ASSERT_NE(editor, nullptr) << "the editor has the keyboard again";
        EXPECT_EQ(editor->text(), QStringLiteral("7"));
        EXPECT_EQ(table->state(), c.state);
        EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM DOC_SALE WHERE N_NAKLAD = '7'")), 0);

        holding->commit();
        holding.reset();
        key(grid, Qt::Key_Return);
        EXPECT_EQ(boxes.texts.size(), 1) << boxes.texts.join(u'\n').toStdString();
        EXPECT_EQ(table->state(), Dataset::State::Browse);
        EXPECT_EQ(stored("SELECT N_NAKLAD FROM DOC_SALE WHERE ID_SALE = 1"), QStringList{QStringLiteral("7")});
        window.reset();
    }
    Database::setLockWaitObserver(programs);
}

// After a post refused and rolled back, what was typed is never dropped on the way out of the
// row: leaving it by the arrow key or by a click posts it; while the cause lasts the cursor
// stays on the row with the typed text, once it is gone the row is stored as the cursor leaves.
TEST_F(GridTest, AfterARefusedPostLeavingTheRowStoresWhatWasTyped)
{
    const struct {
        const char *name;
        bool click;
    } cases[] = {{"the Down key", false}, {"a click on the next row", true}};
    const QString typed = QStringLiteral("Р-7/25");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        t.exec(QStringLiteral("UPDATE DOC_SALE SET N_NAKLAD = '1' WHERE ID_SALE = 1"));
        openDocs();
        t.db->setLockWait(100);
        const std::unique_ptr<Database> other = t.another();
        auto holding = std::make_unique<Database::Action>(*other);
        other->lockTable(QStringLiteral("DOC_SALE"));
        RealErrorBoxes boxes;
        auto leave = [&] {
            if (c.click) {
                const QRect r = grid->visualRect(grid->model()->index(1, 1));
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
            } else {
                key(grid, Qt::Key_Down);
            }
            QApplication::setActiveWindow(window.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        };
        goTo(0, 1);
        typeText(grid, typed);
        key(grid, Qt::Key_Return);
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join(u'\n').toStdString();

        ASSERT_NO_FATAL_FAILURE(leave());
        EXPECT_EQ(boxes.texts.size(), 2) << "leaving the row tried the post again";
        EXPECT_EQ(grid->currentIndex().row(), 0);
        EXPECT_EQ(table->currentRowId(), 1);
        EXPECT_EQ(table->state(), Dataset::State::Edit);
        EXPECT_EQ(cellText(0, 1).toStdString(), typed.toStdString());
        EXPECT_EQ(stored("SELECT N_NAKLAD FROM DOC_SALE WHERE ID_SALE = 1"), QStringList{QStringLiteral("1")});

        holding.reset();
        ASSERT_NO_FATAL_FAILURE(leave());
        EXPECT_EQ(boxes.texts.size(), 2) << boxes.texts.join(u'\n').toStdString();
        EXPECT_EQ(table->state(), Dataset::State::Browse);
        EXPECT_EQ(grid->currentIndex().row(), 1);
        EXPECT_EQ(table->currentRowId(), 2);
        EXPECT_EQ(stored("SELECT N_NAKLAD FROM DOC_SALE WHERE ID_SALE = 1"), QStringList{typed});
        window.reset();
    }
}

// The row typed into was deleted by another workstation: Enter shows why nothing was stored,
// the row leaves the grid and edit, the cursor is on the row that took its place, and the text
// typed for the deleted row is not offered there (Enter again must not write it into another
// document).
TEST_F(GridTest, ARowDeletedMeanwhileLeavesTheGridAndItsTypedTextGoesWithIt)
{
    openDocs();
    RealErrorBoxes boxes;
    goTo(0, 1);
    typeText(grid, QStringLiteral("Р-7/25"));
    t.another()->exec(QStringLiteral("DELETE FROM DOC_SALE WHERE ID_SALE = 1"));
    key(grid, Qt::Key_Return);
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join(u'\n').toStdString();
    EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("удалена"))) << boxes.texts[0].toStdString();
    EXPECT_EQ(table->state(), Dataset::State::Browse);
    EXPECT_EQ(grid->model()->rowCount(), 1);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    EXPECT_EQ(table->currentRowId(), 2);
    EXPECT_EQ(cellText(0, 1), QStringLiteral("2"));
    if (QLineEdit *editor = editorIn(grid)) {
        EXPECT_NE(editor->text(), QStringLiteral("Р-7/25"));
    }
    key(grid, Qt::Key_Return);
    key(grid, Qt::Key_Return);
    EXPECT_EQ(stored("SELECT N_NAKLAD FROM DOC_SALE ORDER BY ID_SALE"), QStringList{QStringLiteral("2")});
    EXPECT_EQ(boxes.texts.size(), 1) << boxes.texts.join(u'\n').toStdString();
}

} // namespace

namespace {

// A box never opens over another: an error reported while one is up is shown after it closes,
// and the same message reported again is not shown a second time.
TEST(ErrorBoxTest, ABoxNeverOpensOverAnotherAndTheSameNewsIsShownOnce)
{
    varnok::testing::RealErrorBoxes boxes;
    const QString first = QStringLiteral("Не удалось сохранить накладную № 104 на сумму 1 250 400,00 ₽");
    const QString second = QStringLiteral("База данных занята другой программой, ничего не сохранено.");
    boxes.whileUp = [&] {
        if (boxes.texts.size() != 1)
            return;
        showDataError(first);
        showDataError(second);
        showDataError(second);
    };
    showDataError(first);
    EXPECT_EQ(boxes.texts, (QStringList{first, second}));
    EXPECT_EQ(boxes.nested, 0);
    EXPECT_FALSE(messageBoxOpen());
}

} // namespace

namespace {

// Tab from a cell holding what its field cannot take: one message, and the cell stays with the
// text typed for a correction, in the row being added; once corrected, Tab moves on.
TEST_F(GridTest, TabFromAValueTheFieldCannotHoldStaysOnTheCell)
{
    for (const BadInput &c : {BadInput{2, "12abc", "для поля «Сумма»"}, BadInput{0, "993399", "для поля «Дата»"}}) {
        SCOPED_TRACE(c.typed);
        openDocs();
        goTo(1, 0);
        key(grid, Qt::Key_Insert);
        ASSERT_EQ(table->state(), Dataset::State::Insert);
        goTo(1, c.column);
        typeText(grid, QString::fromUtf8(c.typed));
        auto *editor = qobject_cast<QLineEdit *>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr);
        const QString typed = editor->text();
        key(grid, Qt::Key_Tab);
        ASSERT_EQ(dialogs.errors.size(), 1) << dialogs.errors.join(QLatin1Char(';')).toStdString();
        EXPECT_TRUE(dialogs.errors[0].contains(QString::fromUtf8(c.fieldInMessage))) << dialogs.errors[0].toStdString();
        EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, c.column));
        EXPECT_EQ(QApplication::focusWidget(), editor);
        EXPECT_EQ(editor->text(), typed);
        EXPECT_EQ(table->state(), Dataset::State::Insert);

        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        typeText(grid, c.column == 0 ? QStringLiteral("150125") : QStringLiteral("125430,5"));
        key(grid, Qt::Key_Tab);
        EXPECT_EQ(grid->currentIndex(), grid->model()->index(1, c.column + 1));
        EXPECT_EQ(dialogs.errors.size(), 1);
        dialogs.errors.clear();
        key(grid, Qt::Key_Escape);
        window.reset();
    }
    EXPECT_EQ(stored("SELECT COUNT(*) FROM DOC_SALE"), QStringList{QStringLiteral("2")});
}

} // namespace

namespace {

// A data-aware edit refuses a typed value on Enter with one real box, and keeps the text for the
// correction; the corrected text is stored without another box.
TEST_F(EditTest, ARefusedValueOnEnterShowsOneBoxAndTheEditKeepsTheText)
{
    openDocs();
    auto *date = addEdit(QStringLiteral("DATA_SALE"));
    varnok::testing::RealErrorBoxes boxes;
    date->setFocus();
    date->selectAll();
    typeText(date, QStringLiteral("993399"));
    key(date, Qt::Key_Return);
    QApplication::setActiveWindow(window.get()); // as the window manager does when the box closes
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_EQ(boxes.texts.size(), 1) << boxes.texts.join(u'\n').toStdString();
    EXPECT_TRUE(boxes.texts[0].contains(QStringLiteral("не является допустимой датой"))) << boxes.texts[0].toStdString();
    EXPECT_EQ(QApplication::focusWidget(), date);
    EXPECT_EQ(date->text(), QStringLiteral("99.33.99"));
    EXPECT_EQ(table->state(), Dataset::State::Edit);

    date->selectAll();
    typeText(date, QStringLiteral("020325"));
    key(date, Qt::Key_Return);
    EXPECT_EQ(boxes.texts.size(), 1) << boxes.texts.join(u'\n').toStdString();
    EXPECT_EQ(table->fieldByName(u"DATA_SALE").asDate(), QDate(2025, 3, 2));
}

} // namespace
