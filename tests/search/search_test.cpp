/*
 * Runs the goods and client searches through real widgets over a small SQLite database: the SQL
 * comparison functions, the find bar that narrows a list, a code followed by Enter, and type-ahead
 * inside a grid. The fixture fills the tables first, then builds the modules and publishes them
 * through the global DataModule pointers, which the tests use to reach the datasets. A test types
 * keys into a field or a grid, then compares what the grid's model shows with the dataset's
 * current record, or reads the stored rows back with SQL.
 */
#include "ClientForm.h"
#include "FindScopes.h"
#include "Modules.h"
#include "PartnerForm.h"
#include "PickerSupport.h"
#include "SelectClient.h"
#include "SelectTovar.h"
#include "TextSearch.h"
#include "TovarForm.h"
#include "TypeAhead.h"
#include "WidgetTestSupport.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace varnok;
using namespace varnok::testing;

namespace {

// Two warehouses; in the first the groups "Крупы" and "Бакалея", in the second "Мёд и чай".
// Names in mixed case, with «ё», codes with Cyrillic letters and digits as a scanner reads
// them; one code twice in the first warehouse and one in both warehouses.
struct Good {
    // The ID_KATEG of a group inserted in SetUp: 1 and 2 lie in warehouse 1, 3 in warehouse 2.
    int group;
    const char *name;
    // Stored in SHIFR. "4600001" stands in groups 2 and 3, so only the current warehouse decides
    // which product it means; "С-2000" stands twice in group 2, so it never means a single
    // product; "4600009" exists only in warehouse 2.
    const char *code;
};
// The rows are not in the order of names, so a test can tell a sorted list from one in order of
// creation: "Сахар-песок" is inserted before "Сахар рафинад" but must be listed after it. Tests
// look rows up by these exact names, so each name must stay unique.
const Good goods[] = {
    {1, "Гречка ядрица", "А-1001"},    {1, "Пшено шлифованное", "А-1002"},
    {1, "Рис круглозёрный", "А-1003"}, {2, "Мёд липовый", "4600001"},
    {2, "КЕФИР 3,2%", "4600003"},      {2, "Сахар-песок", "С-2000"},
    {2, "Сахар рафинад", "С-2000"},    {2, "ёлочные игрушки", "Е-7"},
    {3, "Мед гречишный", "4600001"},   {3, "Чай чёрный", "4600009"},
};

struct SearchTest : ::testing::Test {
    TempDatabase t;
    // Declared after the database it is built on, so it is destroyed first.
    std::unique_ptr<Modules> m;
    // Collects the messages raised during a test in its errors list; tests compare that list with
    // the one expected message or require it to be empty.
    Dialogs dialogs;

    // The rows go in before the modules are built, so whatever the modules read at the start
    // already includes them. A test that inserts clients later has to call reopen() on ClientTable
    // to see them.
    void SetUp() override {
        t.exec(QStringLiteral(
            "INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD) VALUES (1, 'Центральный'), (2, 'Северный')"));
        t.exec(QStringLiteral("INSERT INTO \"GROUP\" (ID_KATEG, NAME_KATEG, ID_SKLAD) VALUES "
                              "(1, 'Крупы', 1), (2, 'Бакалея', 1), (3, 'Мёд и чай', 2)"));
        int n = 0;
        for (const Good &g : goods) {
            ++n;
            // The arguments are filled in one after another, and each later arg() looks at the
            // text already inserted. The "%" in "КЕФИР 3,2%" is harmless because a quote follows
            // it, but a name containing "%2" would be taken for a placeholder, and an apostrophe
            // would end the SQL string early. The counter keeps prices distinct: the first product
            // gets 104251.5 and 130314.25.
            t.exec(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, SHIFR, PRICE_PRIH, "
                                  "PRICE_RASH, OSTATOK) "
                                  "VALUES ('%1', %2, '%3', %4, %5, 1000)")
                       .arg(QString::fromUtf8(g.name))
                       .arg(g.group)
                       .arg(QString::fromUtf8(g.code))
                       .arg(104250.5 + n)
                       .arg(130313.25 + n));
        }
        t.exec(QStringLiteral("INSERT INTO FIRMA (FIRMA, SEL) VALUES ('ЗАО \"Варнок\"', '+')"));
        m = std::make_unique<Modules>(t);
        // The globals are plain pointers into objects that m keeps owning, so they are valid only
        // as long as m is.
        DataModule2 = m->dm2.get();
        DataModule1 = m->dm1.get();
    }
    // Globals outlive the fixture. Without this a mode such as "Расход" would carry over into the
    // next test, and the module pointers would dangle once m is destroyed.
    void TearDown() override {
        GoodsPickerMode.clear();
        DataModule2 = nullptr;
        DataModule1 = nullptr;
    }
    qint64 id(const char *name) {
        return t.scalar(QStringLiteral("SELECT ID_TOVAR FROM TOVAR WHERE NAME_TOVAR = '%1'")
                            .arg(QString::fromUtf8(name)));
    }
    // Reads the grid's model, not the table, so it returns only the rows the model has loaded so
    // far. For a list longer than one page the caller must scroll to the end first.
    static QStringList column(DBGrid *g, int col) {
        QStringList out;
        for (int r = 0; r < g->model()->rowCount(); ++r)
            out << g->model()->index(r, col).data().toString();
        return out;
    }
    // Shown and active, as the user has it: the keys go to the focused control.
    static void activate(QWidget &w) {
        w.show();
        QApplication::setActiveWindow(&w);
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    }
    // Equal readings before and after a stretch of a test mean that no row was written between
    // them, whichever table it might have been.
    qint64 totalChanges() { return t.db->totalChanges(); }
    // Stores the sale document to which picked goods are added as lines. Tests that pick goods
    // call it before they open the picker.
    void saleHeader() {
        Table *doc = DataModule2->DocTable;
        doc->append();
        doc->fieldByName(u"DATA_SALE").setAsString(QStringLiteral("15.03.26"));
        doc->post();
    }
    // Gives each line as "name|id" in order of creation, so last() is the newest pick. It queries
    // the database itself, so a line that SaleTable has appended but not posted does not show up.
    QStringList saleLines() {
        QStringList out;
        auto st = t.db->prepare(
            QStringLiteral("SELECT NAME_TOVAR, ID_TOVAR FROM TOV_SALE ORDER BY ID_TOVAR_SALE"));
        while (st.step())
            out << st.value(0).toString() + u'|' + st.value(1).toString();
        return out;
    }
};

// ---------------------------------------------------------------- the comparisons

TEST(TextSearchFunctions, FoldCaseAndYoInEveryAlphabetButAsciiOnlyWouldMiss) {
    // Needs no fixture: the functions are already registered on the connection that TempDatabase
    // opens.
    TempDatabase t;
    // An empty part is contained in any text, and a part longer than the text never is. Only «ё»
    // is folded to another letter: "äR" is found in "Ärger" by case folding alone, while "arger"
    // is not, because «ä» stays a letter of its own.
    struct Case {
        const char *text, *part;
        int contains;
    } cases[] = {
        {"Мёд липовый", "мед", 1},
        {"МЁД", "мёд", 1},
        {"ёлочные игрушки", "ЕЛОЧ", 1},
        {"КЕФИР 3,2%", "кефир 3,2", 1},
        {"Гречка ядрица", "ЯДР", 1},
        {"Гречка ядрица", "ядро", 0},
        {"Sugar White", "sugar w", 1},
        {"Ärger", "äR", 1},
        {"Пшено", "", 1},
        {"Пшено", "пшено шлифованное", 0},
        {"ООО «Клиент 0001»", "«клиент 0", 1},
        {"Crème brûlée", "BRÛ", 1},
        {"Ελληνικά", "ΕΛΛ", 1},
        {"日本茶 зелёный", "茶 ЗЕЛЕ", 1},
        {"Ѐ-ряд", "ѐ-Р", 1},
        {"Ärger", "arger", 0},
    };
    for (const Case &c : cases) {
        // ?1 is used twice but bound once, so both functions get the same text. RU_LOWER has to
        // agree with searchFold for every sample; if the two drifted apart, text folded in C++
        // would no longer match text folded in SQL.
        auto st = t.db->prepare(QStringLiteral("SELECT RU_CONTAINS(?1, ?2), RU_LOWER(?1)"));
        st.bind(1, QString::fromUtf8(c.text));
        st.bind(2, QString::fromUtf8(c.part));
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.int64(0), c.contains) << c.text << " / " << c.part;
        EXPECT_EQ(st.value(1).toString(), searchFold(QString::fromUtf8(c.text))) << c.text;
    }
    EXPECT_EQ(searchFold(u"Ёлка ЯДРИЦА Sugar"), QStringLiteral("елка ядрица sugar"));
    // NULL contains nothing and folds to NULL.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT RU_CONTAINS(NULL, 'а') + RU_CONTAINS('а', NULL)")),
              0);
    EXPECT_TRUE(t.value(QStringLiteral("SELECT RU_LOWER(NULL)")).isNull());
}

// ---------------------------------------------------------------- the find bar

TEST_F(SearchTest, TheGoodsPickerNarrowsAcrossTheWarehousesGroupsAndEscBringsTheWholeListBack) {
    TSelectTovar picker;
    activate(picker);
    const int changes = totalChanges();
    int edits = 0;
    Table *tovar = DataModule2->TovarTable;
    // Moving through records must not open or store any of them. These hooks count such attempts,
    // which the count of changed rows alone would miss if an edit were begun and then cancelled.
    tovar->BeforeEdit = [&](Dataset &) { ++edits; };
    tovar->BeforePost = [&](Dataset &) { ++edits; };
    tovar->BeforeDelete = [&](Dataset &) { ++edits; };
    EXPECT_EQ(picker.DBGrid3->columns()[0].title, QStringLiteral("Шифр"));

    struct Case {
        const char *typed;
        QStringList names; // in the Russian order of names
    } cases[] = {
        {"мед", {"Мёд липовый"}},      // «ё» typed as «е»; not the second warehouse's
        {"ЁЛОЧ", {"ёлочные игрушки"}}, // «Ё» and upper case
        {"кефир", {"КЕФИР 3,2%"}},     // Cyrillic case both ways
        {"сахар", {"Сахар рафинад", "Сахар-песок"}}, // the list's order, not the order of creation
        {"а-100",
         {"Гречка ядрица", "Пшено шлифованное", "Рис круглозёрный"}}, // by code, another group
        {"зёр", {"Рис круглозёрный"}},
        {"ядро", {}},
    };
    QLineEdit *field = picker.GoodsFind->field();
    // Each case starts from an empty field, so nothing of the previous text is left in the search.
    // The keys are typed one at a time, so the list is also narrowed by every shorter beginning on
    // the way.
    for (const Case &c : cases) {
        field->setFocus();
        field->clear();
        typeText(field, QString::fromUtf8(c.typed));
        EXPECT_EQ(column(picker.DBGrid3, 1), c.names) << c.typed;
        if (c.names.isEmpty())
            continue;
        // The group grid went to the product's group and the goods to the product.
        EXPECT_EQ(tovar->fieldByName(u"NAME_TOVAR").asString(), c.names.first()) << c.typed;
        // The group has to follow the product found. The case before "а-100" leaves the group at
        // 2; its first hit, "Гречка ядрица", lies in group 1, so KategTable must have moved.
        EXPECT_EQ(DataModule2->KategTable->fieldByName(u"ID_KATEG").asInteger(),
                  t.scalar(QStringLiteral("SELECT ID_KATEG FROM TOVAR WHERE ID_TOVAR = %1")
                               .arg(tovar->currentRowId())));
    }

    // Another warehouse: the same text finds its goods.
    field->clear();
    typeText(field, QStringLiteral("мед"));
    // The text stays in the field while the warehouse changes, so the search has to be run again
    // for the new warehouse without a key being typed.
    DataModule2->SkaldTable->moveToRowId(2);
    EXPECT_EQ(column(picker.DBGrid3, 1), QStringList{"Мед гречишный"});
    EXPECT_EQ(tovar->fieldByName(u"NAME_TOVAR").asString(), QStringLiteral("Мед гречишный"));
    EXPECT_EQ(DataModule2->KategTable->fieldByName(u"NAME_KATEG").asString(), QStringLiteral("Мёд и чай"));
    DataModule2->SkaldTable->moveToRowId(1);
    EXPECT_EQ(column(picker.DBGrid3, 1), QStringList{"Мёд липовый"});

    // Down to the list, to the second sugar, then Esc: the group's whole list, that row current.
    field->clear();
    typeText(field, QStringLiteral("сахар"));
    // The first Down only takes the focus from the field to the list and leaves "Сахар рафинад"
    // current; the second, pressed in the list, moves to "Сахар-песок".
    key(field, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), picker.DBGrid3);
    key(picker.DBGrid3, Qt::Key_Down);
    EXPECT_EQ(tovar->fieldByName(u"NAME_TOVAR").asString(), QStringLiteral("Сахар-песок"));
    key(picker.DBGrid3, Qt::Key_Escape);
    EXPECT_TRUE(field->text().isEmpty());
    // After Esc the grid must be bound to the ordinary source again, the one that lists the goods
    // of the current group.
    EXPECT_EQ(picker.DBGrid3->dataSource(), DataModule2->TovarSr);
    EXPECT_EQ(column(picker.DBGrid3, 1),
              (QStringList{"ёлочные игрушки", "КЕФИР 3,2%", "Мёд липовый", "Сахар рафинад",
                           "Сахар-песок"}));
    // "Сахар-песок" was row 1 of the narrowed list and is row 4 of the group's five names, so the
    // row has to be found again by its id and not by its old position.
    EXPECT_EQ(picker.DBGrid3->currentIndex().row(), 4);
    EXPECT_EQ(tovar->currentRowId(), id("Сахар-песок"));

    // Esc in the field does the same.
    field->setFocus();
    typeText(field, QStringLiteral("греч"));
    EXPECT_TRUE(picker.GoodsFind->narrowed());
    key(field, Qt::Key_Escape);
    EXPECT_FALSE(picker.GoodsFind->narrowed());
    EXPECT_EQ(column(picker.DBGrid3, 1),
              (QStringList{"Гречка ядрица", "Пшено шлифованное", "Рис круглозёрный"}));
    EXPECT_EQ(tovar->currentRowId(), id("Гречка ядрица"));

    // Everything above, including the changes of warehouse and group, must have been reading only.
    EXPECT_EQ(totalChanges(), changes);
    EXPECT_EQ(edits, 0);
    EXPECT_EQ(tovar->state(), Dataset::State::Browse);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// The mode "Расход" makes the chosen product a line of the sale, which is why the document is
// stored first. Ctrl+F is pressed in another grid of the window, so the shortcut has to work from
// outside the goods list too.
TEST_F(SearchTest, CtrlFReachesTheFieldAndANarrowedListChoosesItsRow) {
    saleHeader();
    TSelectTovar picker;
    GoodsPickerMode = QStringLiteral("Расход");
    activate(picker);
    picker.DBGrid2->setFocus();
    key(picker.DBGrid2, Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), picker.GoodsFind->field());
    typeText(picker.GoodsFind->field(), QStringLiteral("рафинад"));
    QTest::mouseClick(picker.Button1, Qt::LeftButton);
    EXPECT_EQ(saleLines(), QStringList{"Сахар рафинад|" + QString::number(id("Сахар рафинад"))});

    // Narrowed to nothing: "Выбрать" has no product to put in and writes nothing.
    picker.show();
    // The pick above closed the picker, so it is shown again first. The text is set in one step
    // here, without keys or focus, and must narrow the list all the same; the one line counted
    // below is from the first pick.
    picker.GoodsFind->field()->setText(QStringLiteral("нет такого"));
    QTest::mouseClick(picker.Button1, Qt::LeftButton);
    EXPECT_TRUE(picker.isVisible());
    EXPECT_EQ(saleLines().size(), 1);
}

// The number in a name is the last three digits of 601 - i: for i = 600 the padded text is '0001'
// and substr from position 2 gives '001', for i = 1 it is '600'. Names thus run against the ids,
// and i % 2 spreads them over groups 1 and 2, so reading by id or by a single group would give
// wrong pages.
TEST_F(SearchTest, ANarrowedListReadsOnlyThePageItShowsAndTheRestAsItScrolls) {
    // 600 more goods in the first warehouse, in reverse order of creation to their names.
    t.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 600) "
        "INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, SHIFR, OSTATOK) "
        "SELECT 'Товар ' || substr('000' || (601 - i), length('000' || (601 - i)) - 2), 1 + i % 2, 'Т-' || i, i FROM n"));
    TSelectTovar picker;
    // The page depends on the height of the grid, so the window gets a fixed, small size.
    picker.resize(700, 400);
    picker.show();
    typeText(picker.GoodsFind->field(), QStringLiteral("товар"));
    FoundRows *found = picker.GoodsFind->found();
    const int page = found->pageSize();
    const int rowHeight = picker.DBGrid3->verticalHeader()->defaultSectionSize();
    // A page is the number of whole rows that fit plus two. With a viewport of 300 and rows of 24,
    // for example, that is 12 + 2 = 14.
    EXPECT_EQ(page, picker.DBGrid3->viewport()->height() / rowHeight + 2);
    EXPECT_LT(page, 40);
    EXPECT_EQ(found->rowsRead(), page);
    EXPECT_EQ(picker.DBGrid3->model()->rowCount(), page);
    EXPECT_EQ(picker.DBGrid3->model()->index(0, 1).data().toString(), QStringLiteral("Товар 001"));

    // Scrolling down reads on, in the order of names, until every row is there.
    QScrollBar *bar = picker.DBGrid3->verticalScrollBar();
    // Each jump to the end asks for more rows, and processEvents lets the grid work out its new
    // maximum before the next jump. The limit of 200 turns a model that never finishes into a
    // failed test instead of an endless loop.
    for (int i = 0; i < 200 && picker.DBGrid3->model()->canFetchMore({}); ++i) {
        bar->setValue(bar->maximum());
        QApplication::processEvents();
    }
    const QStringList names = column(picker.DBGrid3, 1);
    // Must stop the test on failure, since the loop below indexes 600 names.
    ASSERT_EQ(names.size(), 600);
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(names[i], QStringLiteral("Товар %1").arg(i + 1, 3, 10, QLatin1Char('0')));
    // Exactly 600, so no row was counted twice while the pages were read.
    EXPECT_EQ(found->rowsRead(), 600);
}

// ---------------------------------------------------------------- codes and scanners

TEST_F(SearchTest, ACodeAndEnterPicksTheOneProductThatHasItAndNothingElse) {
    saleHeader();
    TSelectTovar picker;
    GoodsPickerMode = QStringLiteral("Расход");
    struct Case {
        const char *typed;
        // The product whose name and id the new sale line must carry. For "4600001" this proves
        // that the current warehouse's product was taken and not its namesake by code, "Мед
        // гречишный".
        const char *picked; // null: nothing picked
        // Whether the message about an unknown code must appear. It is expected for the digits
        // "4600009" and "999", but not for the word "ржаной", where the find bar itself shows the
        // miss.
        bool message;
    } cases[] = {
        {"4600001", "Мёд липовый",
         false}, // the other warehouse's product with this code is not there
        {"а-1003", "Рис круглозёрный", false}, // case aside
        {" 4600003 ", "КЕФИР 3,2%", false},
        {"С-2000", nullptr, false}, // two sugars: the list shows them, the user takes one
        {"4600009", nullptr, true}, // the second warehouse's only
        {"999", nullptr, true},     // no such code, nothing contains it
        {"ржаной", nullptr, false}, // a name nobody has: the bar says so, no box
    };
    for (const Case &c : cases) {
        dialogs.errors.clear();
        const QStringList before = saleLines();
        // A successful pick hides the picker, so every round shows and activates it again.
        activate(picker);
        QLineEdit *field = picker.GoodsFind->field();
        field->setFocus();
        field->clear();
        typeText(field, QString::fromUtf8(c.typed));
        key(field, Qt::Key_Return);
        if (c.picked) {
            EXPECT_EQ(saleLines().size(), before.size() + 1) << c.typed;
            // Reads the line back from the database, so the pick must already be stored when Enter
            // returns.
            EXPECT_EQ(saleLines().last(),
                      QString::fromUtf8(c.picked) + u'|' + QString::number(id(c.picked)))
                << c.typed;
            EXPECT_FALSE(picker.isVisible()) << c.typed;
            DataModule2->SaleTable->append(); // the next line
        } else {
            EXPECT_EQ(saleLines(), before) << c.typed;
            EXPECT_TRUE(picker.isVisible()) << c.typed;
        }
        if (c.message) {
            EXPECT_EQ(dialogs.errors, QStringList{QStringLiteral("Товар с шифром «%1» не найден")
                                                      .arg(QString::fromUtf8(c.typed))});
            EXPECT_EQ(field->selectedText(), field->text()) << "the next scan replaces it";
        } else {
            EXPECT_TRUE(dialogs.errors.isEmpty())
                << c.typed << dialogs.errors.join(u'\n').toStdString();
        }
        if (QString::fromUtf8(c.typed) == QStringLiteral("ржаной")) {
            EXPECT_TRUE(picker.GoodsFind->missing());
            EXPECT_TRUE(picker.GoodsFind->missLabel()->isVisible());
            EXPECT_EQ(field->selectedText(), field->text()) << "the next scan replaces it";
        }
        if (QString::fromUtf8(c.typed) == QStringLiteral("С-2000")) {
            // Enter on a code with two products narrows the list to both and hands over the focus,
            // so the arrow keys can choose between them at once.
            EXPECT_EQ(column(picker.DBGrid3, 1), (QStringList{"Сахар рафинад", "Сахар-песок"}));
            EXPECT_EQ(QApplication::focusWidget(), picker.DBGrid3);
        }
    }
}

TEST_F(SearchTest, AScannersBurstOfDigitsAndEnterPicksBeforeAnyRepaint) {
    saleHeader();
    TSelectTovar picker;
    GoodsPickerMode = QStringLiteral("Расход");
    activate(picker);
    QLineEdit *field = picker.GoodsFind->field();
    field->setFocus();
    // Two scans queued at once, as a scanner types them within a few milliseconds: every key
    // is waiting before the first is handled.
    for (const QString &code : {QStringLiteral("4600003"), QStringLiteral("А-1001")}) {
        for (QChar c : code) {
            // The key code is 0 and the character travels only as the event's text, so the field
            // has to work from the text. The events are created with new because the queue takes
            // them over and deletes them.
            QCoreApplication::postEvent(
                field, new QKeyEvent(QEvent::KeyPress, 0, Qt::NoModifier, QString(c)));
            QCoreApplication::postEvent(
                field, new QKeyEvent(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c)));
        }
        QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return,
                                                         Qt::NoModifier, QStringLiteral("\r")));
        QCoreApplication::postEvent(field, new QKeyEvent(QEvent::KeyRelease, Qt::Key_Return,
                                                         Qt::NoModifier, QStringLiteral("\r")));
        // Delivers the queued keys in one go, with Enter straight after the last character. A
        // search put off to a timer would not have run by then, so Enter has to look up the full
        // text itself. Each code is delivered before the next is posted.
        QCoreApplication::sendPostedEvents();
        DataModule2->SaleTable->append();
        activate(picker);
        field->setFocus();
    }
    EXPECT_EQ(saleLines(), (QStringList{"КЕФИР 3,2%|" + QString::number(id("КЕФИР 3,2%")),
                                        "Гречка ядрица|" + QString::number(id("Гречка ядрица"))}));
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// ---------------------------------------------------------------- type-ahead

TEST_F(SearchTest, TypeAheadGoesToTheFirstRowBeginningWithTheLettersAndAPauseStartsAgain) {
    // 300 clients, so that the rows sought lie beyond the first page read.
    t.exec(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 300) "
        "INSERT INTO CLIENT (CLIENT) SELECT 'Бета ' || substr('000' || i, length('000' || i) - 2) FROM n"));
    t.exec(QStringLiteral("INSERT INTO CLIENT (CLIENT) VALUES ('ЯРМАРКА'), ('Ёлка'), ('Явь'), "
                          "('альфа'), ('Яровое')"));
    DataModule2->ClientTable->reopen();
    // A list without a find bar, as the declarations' picker has: the letters search the list
    // itself (where a find bar stands over a list, they go to the bar).
    QWidget picker;
    DBGrid *g = pickers::grid("Clients", QStringLiteral("CLIENT"), QStringLiteral("Покупатель"));
    pickers::arrange(&picker, g, {});
    g->setDataSource(DataModule2->ClientSr);
    activate(picker);
    g->setFocus();
    // The grid made by the pickers helpers carries its TypeAhead as a child object, so it can be
    // found by type.
    auto *ahead = g->findChild<TypeAhead *>();
    ASSERT_TRUE(ahead);
    qint64 now = 100000;
    // The test's own time replaces the clock, so pauses need no waiting. The lambda holds now by
    // reference; adding to now is all it takes to let time pass.
    ahead->clock = [&] { return now; };
    auto current = [&] { return DataModule2->ClientTable->fieldByName(u"CLIENT").asString(); };
    const int changes = totalChanges();

    struct Step {
        const char *typed;
        // A gap of 999 still continues the search and one of 1000 starts a new one, so the steps
        // pin the limit from both sides.
        qint64 after; // milliseconds since the key before
        const char *client;
    } steps[] = {
        {"я", 0, "Явь"},       // Russian order: «Явь» before «ЯРМАРКА»
        {"р", 300, "ЯРМАРКА"}, // "яр", case aside
        {"о", 999, "Яровое"},  // "яро": still one search
        {"е", 1000, "Ёлка"},   // a pause: a new search, «е» finds «Ё»
        {"А", 1500, "альфа"},
        {"б", 2000, "Бета 001"},
        {"ета 2", 10, "Бета 200"},
        {"9", 10, "Бета 290"}, // "бета 29"
        {"x", 10, "Бета 290"}, // nothing begins so: the row stays
        {"бета 2", 1000, "Бета 200"},
        {"09", 10, "Бета 209"},
        {"x", 10, "Бета 209"}, // nothing begins so: the row stays
    };
    for (const Step &s : steps) {
        now += s.after;
        // All characters of one step share the same moment and so belong to one search. After "б",
        // the step "ета 2" makes "бета 2", whose first match is "Бета 200"; "9" makes "бета 29"
        // and finds "Бета 290".
        typeText(g, QString::fromUtf8(s.typed));
        EXPECT_EQ(current(), QString::fromUtf8(s.client)) << s.typed;
        // The grid's own row is checked besides the table's record: for a client beyond the first
        // page the grid must have loaded that far, or the two would differ.
        EXPECT_EQ(g->model()->index(g->currentIndex().row(), 0).data().toString(),
                  QString::fromUtf8(s.client));
    }
    EXPECT_EQ(QApplication::focusWidget(), g) << "typing opened no cell editor";
    EXPECT_EQ(totalChanges(), changes);
}

TEST_F(SearchTest, TypeAheadInTheCodeColumnGoesByCode) {
    QWidget picker;
    DBGrid *g = pickers::grid("Goods", QStringLiteral("NAME_TOVAR"), QStringLiteral("Наименование товара"));
    g->setColumns({GridColumn(QStringLiteral("SHIFR"), QStringLiteral("Шифр")),
                   GridColumn(QStringLiteral("NAME_TOVAR"), QStringLiteral("Наименование товара"))});
    pickers::arrange(&picker, g, {});
    g->setDataSource(DataModule2->TovarSr);
    activate(picker);
    // Group 2 holds both the "С-2000" pair and the two codes beginning with "46".
    DataModule2->KategTable->moveToRowId(2);
    g->setFocus();
    g->setCurrentIndex(g->model()->index(0, 0)); // «Шифр»
    auto *ahead = g->findChild<TypeAhead *>();
    qint64 now = 0;
    ahead->clock = [&] { return now; };
    // Both sugars have the code "С-2000"; the first in the list's order of names wins, and case is
    // ignored for codes too.
    typeText(g, QStringLiteral("с-"));
    EXPECT_EQ(DataModule2->TovarTable->fieldByName(u"NAME_TOVAR").asString(),
              QStringLiteral("Сахар рафинад"));
    // Well over the pause, so "46" starts a new search instead of being added to "с-".
    now += 5000;
    typeText(g, QStringLiteral("46"));
    // "4600003" is found before the smaller "4600001", because the list stays ordered by name and
    // «КЕФИР» comes before «Мёд».
    EXPECT_EQ(DataModule2->TovarTable->fieldByName(u"NAME_TOVAR").asString(),
              QStringLiteral("КЕФИР 3,2%"));
    // In the name column the same letters go by name.
    now += 5000;
    g->setCurrentIndex(g->model()->index(g->currentIndex().row(), 1));
    // The current row is still «КЕФИР», so reaching a sugar shows a real move, made by name this
    // time.
    typeText(g, QStringLiteral("с"));
    EXPECT_EQ(DataModule2->TovarTable->fieldByName(u"NAME_TOVAR").asString(),
              QStringLiteral("Сахар рафинад"));
}

// ---------------------------------------------------------------- the books

TEST_F(SearchTest, TheGoodsCardsButtonsActOnTheNarrowedList) {
    TTovarForm card;
    // Answers the question before deleting with yes, so that no box waits for a user.
    card.askDelete = [](const QString &) { return true; };
    activate(card);
    Table *tovar = DataModule2->TovarTable;
    typeText(card.Find1->field(), QStringLiteral("сахар"));
    EXPECT_EQ(card.NameEdit->text(), QStringLiteral("Сахар рафинад"));
    QTest::mouseClick(card.NextBtn, Qt::LeftButton);
    EXPECT_EQ(tovar->fieldByName(u"NAME_TOVAR").asString(), QStringLiteral("Сахар-песок"));
    EXPECT_EQ(card.NameEdit->text(), QStringLiteral("Сахар-песок"));
    QTest::mouseClick(card.NextBtn, Qt::LeftButton); // the end of the narrowed list
    EXPECT_EQ(tovar->fieldByName(u"NAME_TOVAR").asString(), QStringLiteral("Сахар-песок"));

    // A name stored from the card shows in the narrowed list, on the same row.
    card.NameEdit->setFocus();
    // Selects the old name, so the typed one replaces it instead of being added to it.
    QTest::keyClick(card.NameEdit, Qt::Key_A, Qt::ControlModifier);
    typeText(card.NameEdit, QStringLiteral("Сахар песок"));
    QTest::mouseClick(card.SaveBtn, Qt::LeftButton);
    // With a space in place of the hyphen the name now sorts before "Сахар рафинад". The stored
    // row moves from position 1 to 0, and the current row has to move with it.
    EXPECT_EQ(column(card.DBGrid1, 0), (QStringList{"Сахар песок", "Сахар рафинад"}));
    EXPECT_EQ(card.DBGrid1->currentIndex().row(), 0);

    // Deletes the renamed sugar, the current row. The two counts below show that exactly one of
    // the pair is gone and that it was the right one.
    QTest::mouseClick(card.DelBtn, Qt::LeftButton);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM TOVAR WHERE NAME_TOVAR LIKE 'Сахар%'")),
              1);
    EXPECT_EQ(
        t.scalar(QStringLiteral("SELECT COUNT(*) FROM TOVAR WHERE NAME_TOVAR = 'Сахар рафинад'")),
        1);
    EXPECT_EQ(column(card.DBGrid1, 0), QStringList{"Сахар рафинад"});

    // Narrowed to nothing, "Удалить" has no row to delete.
    card.Find1->field()->setText(QStringLiteral("нет такого"));
    // Taken after the first deletion, so any further loss can only come from the click below.
    const qint64 count = t.scalar(QStringLiteral("SELECT COUNT(*) FROM TOVAR"));
    QTest::mouseClick(card.DelBtn, Qt::LeftButton);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT COUNT(*) FROM TOVAR")), count);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

TEST_F(SearchTest, TheClientsBookFindsByNameAndTypesAheadInItsList) {
    t.exec(QStringLiteral("INSERT INTO CLIENT (CLIENT, INN) VALUES ('ООО «Ёлочка»', '7701000001'), "
                          "('ИП Ельцов', '7701000002'), ('ЗАО «Вега»', '7701000003')"));
    DataModule2->ClientTable->reopen();
    TClientForm book(nullptr);
    activate(book);
    typeText(book.Find1->field(), QStringLiteral("ЕЛ"));
    EXPECT_EQ(column(book.DBGrid1, 0), (QStringList{"ИП Ельцов", "ООО «Ёлочка»"}));
    // The INN shows which client the book's fields hold: the first match must become current
    // without leaving the find field.
    EXPECT_EQ(book.InnEdit->text(), QStringLiteral("7701000002"));
    // In this book Enter picks nothing; it only moves the focus to the list, keeping the first
    // match current, so the next Down reaches the second.
    key(book.Find1->field(), Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), book.DBGrid1);
    key(book.DBGrid1, Qt::Key_Down);
    EXPECT_EQ(book.InnEdit->text(), QStringLiteral("7701000001"));
    key(book.DBGrid1, Qt::Key_Escape);
    EXPECT_EQ(column(book.DBGrid1, 0), (QStringList{"ЗАО «Вега»", "ИП Ельцов", "ООО «Ёлочка»"}));
    // «ООО «Ёлочка»» was row 1 of two and is row 2 of the whole list of three: Esc keeps the
    // client, not the position.
    EXPECT_EQ(book.DBGrid1->currentIndex().row(), 2);
    // The list, not being edited, types ahead.
    typeText(book.DBGrid1, QStringLiteral("з"));
    EXPECT_EQ(book.InnEdit->text(), QStringLiteral("7701000003"));
    EXPECT_EQ(QApplication::focusWidget(), book.DBGrid1) << "typing opened no cell editor";
    EXPECT_EQ(DataModule2->ClientTable->state(), Dataset::State::Browse);
}

} // namespace
