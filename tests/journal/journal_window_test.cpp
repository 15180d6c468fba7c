// The journal of changes' window: its filters, the find bar and a document's history, by keyboard.
#include "ChangeJournal.h"
#include "DBGrid.h"
#include "FindBar.h"
#include "Modules.h"
#include "PeriodEdit.h"
#include "Query.h"
#include "WidgetTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

using namespace varnok;
using namespace varnok::testing;

namespace {

// Entries as another day's writes left them (the triggers stamp the moment of the write, so
// older ones are put in as they stand).
const char *const entries[] = {
    "(1, '2026-03-02 10:00:00', 'ivanova', 'KASSA-2', 'DOC_SALE', 5, 5, 'добавление', 'DATA_SALE: 2026-03-02; N_NAKLAD: 131')",
    "(2, '2026-03-02 10:01:00', 'ivanova', 'KASSA-2', 'TOV_SALE', 11, 5, 'добавление', 'NAME_TOVAR: Крупа гречневая ядрица, 800 г; PRICE: 98.4')",
    "(3, '2026-03-15 12:00:00', 'petrov', 'SKLAD-1', 'TOV_PRIH', 7, 3, 'изменение', 'KOLVO_TOVAR: 10 → 12')",
    "(4, '2026-04-01 09:00:00', 'petrov', 'SKLAD-1', 'TOVAR', 2, NULL, 'изменение', 'PRICE_RASH: 98.4 → 101.5')",
    "(5, '2026-04-20 16:30:00', 'sidorova', 'BUH', 'DOC_SALE', 6, 6, 'удаление', 'DATA_SALE: 2026-04-20; N_NAKLAD: 140')",
    "(6, '2026-04-20 16:31:00', 'ivanova', 'KASSA-2', 'TOV_SALE', 12, 5, 'изменение', 'KOLVO_TOVAR: 3 → 4')",
};

struct JournalWindow : ::testing::Test {
    TempDatabase t;
    Dialogs dialogs;
    void SetUp() override
    {
        for (const char *e : entries)
            t.exec(QStringLiteral("INSERT INTO JURNAL (ID_JURNAL, STAMP, USER_NAME, RAB_MESTO, TABLICA, ID_ZAPIS, ID_DOC, "
                                  "DEISTVIE, IZMENENIA) VALUES ") +
                   QString::fromUtf8(e));
    }
    // JOURNAL_SHOTS names a folder: the window is saved there as a picture to look at.
    void shot(QWidget *w, const char *name)
    {
        const QString dir = qEnvironmentVariable("JOURNAL_SHOTS");
        if (!dir.isEmpty())
            w->grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
    // The keys of the rows the grid shows, top to bottom.
    static std::vector<qint64> shown(ChangeJournalForm &f)
    {
        std::vector<qint64> out;
        Dataset *d = f.findBar()->shown();
        for (d->first(); !d->eof(); d->next())
            out.push_back(d->fieldByName(u"ID_JURNAL").asInteger());
        d->first();
        return out;
    }
};

TEST_F(JournalWindow, FiltersArePutByKeyboardAndShowTheirRowsNewestFirst)
{
    ChangeJournalForm f(*t.db);
    f.show();
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // Today's month holds none of them.
    EXPECT_TRUE(shown(f).empty());
    // The period typed: 01.03.2026 to 31.03.2026, then Enter in the document's field.
    f.fromEdit()->setFocus();
    key(&f, Qt::Key_Home);
    typeText(&f, QStringLiteral("01032026"));
    key(&f, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), f.toEdit());
    key(&f, Qt::Key_Home);
    typeText(&f, QStringLiteral("31032026"));
    EXPECT_EQ(f.fromEdit()->date(), QDate(2026, 3, 1));
    EXPECT_EQ(f.toEdit()->date(), QDate(2026, 3, 31));
    f.docEdit()->setFocus();
    key(&f, Qt::Key_Return);
    EXPECT_EQ(shown(f), (std::vector<qint64>{3, 2, 1}));
    // A user picked by typing the start of the name in the list.
    f.userBox()->setFocus();
    typeText(&f, QStringLiteral("pet"));
    EXPECT_EQ(f.userBox()->currentText(), QStringLiteral("petrov"));
    f.docEdit()->setFocus();
    key(&f, Qt::Key_Return);
    EXPECT_EQ(shown(f), (std::vector<qint64>{3}));
    // The period switched off with the keyboard: all of petrov's.
    f.periodBox()->setFocus();
    key(&f, Qt::Key_Space);
    EXPECT_FALSE(f.periodBox()->isChecked());
    EXPECT_FALSE(f.fromEdit()->isEnabled());
    f.docEdit()->setFocus();
    key(&f, Qt::Key_Return);
    EXPECT_EQ(shown(f), (std::vector<qint64>{4, 3}));
    // The find bar, within what the filters let through.
    f.userBox()->setCurrentIndex(0);
    f.docEdit()->setFocus();
    key(&f, Qt::Key_Return);
    f.grid()->setFocus();
    key(&f, Qt::Key_F, Qt::ControlModifier);
    ASSERT_EQ(QApplication::focusWidget(), f.findBar()->field());
    typeText(&f, QStringLiteral("гречнев"));
    EXPECT_EQ(shown(f), (std::vector<qint64>{2}));
    shot(&f, "journal-find");
    key(&f, Qt::Key_Escape);
    EXPECT_EQ(shown(f).size(), 6u);
    EXPECT_EQ(dialogs.errors, QStringList());
}

TEST_F(JournalWindow, EachFilterAndTheirCombinations)
{
    ChangeJournalForm f(*t.db);
    struct Case {
        QDate from, to; // invalid: the period off
        const char *user;
        const char *table;
        const char *doc;
        std::vector<qint64> rows;
    } cases[] = {
        {QDate(2026, 4, 1), QDate(2026, 4, 30), "", "", "", {6, 5, 4}},
        {QDate(2026, 4, 20), QDate(2026, 4, 20), "", "", "", {6, 5}},   // the last day whole
        {QDate(2026, 3, 3), QDate(2026, 3, 31), "", "", "", {3}},
        {{}, {}, "ivanova", "", "", {6, 2, 1}},
        {{}, {}, "", "DOC_SALE", "", {6, 5, 2, 1}}, // a document's header brings its lines
        {{}, {}, "", "TOV_SALE", "", {6, 2}},
        {{}, {}, "", "DOC_SALE", "5", {6, 2, 1}},
        {{}, {}, "", "", "3", {3}},
        {QDate(2026, 4, 1), QDate(2026, 4, 30), "ivanova", "DOC_SALE", "5", {6}},
        {{}, {}, "sidorova", "TOVAR", "", {}},
        {{}, {}, "", "CLIENT", "", {}},
    };
    for (const Case &c : cases) {
        f.periodBox()->setChecked(c.from.isValid());
        if (c.from.isValid()) {
            f.fromEdit()->setDate(c.from);
            f.toEdit()->setDate(c.to);
        }
        f.apply(); // the users' list as the journal has them
        const int user = *c.user ? f.userBox()->findData(QString::fromLatin1(c.user)) : 0;
        ASSERT_GE(user, 0) << c.user;
        f.userBox()->setCurrentIndex(user);
        const int table = *c.table ? f.tableBox()->findData(QString::fromLatin1(c.table)) : 0;
        ASSERT_GE(table, 0) << c.table;
        f.tableBox()->setCurrentIndex(table);
        f.docEdit()->setText(QString::fromLatin1(c.doc));
        f.apply();
        EXPECT_EQ(shown(f), c.rows) << c.user << " " << c.table << " " << c.doc << " " << c.from.toString().toStdString();
    }
    EXPECT_EQ(dialogs.errors, QStringList());
}

TEST_F(JournalWindow, HistoryShowsTheDocumentsOwnRowsOfAnyDate)
{
    ChangeJournalForm f(*t.db);
    f.showDocument(QStringLiteral("DOC_SALE"), 5);
    EXPECT_EQ(shown(f), (std::vector<qint64>{6, 2, 1}));
    EXPECT_TRUE(f.windowTitle().startsWith(QStringLiteral("История"))) << f.windowTitle().toStdString();
    f.showDocument(QStringLiteral("DOC_PRIH"), 3);
    EXPECT_EQ(shown(f), (std::vector<qint64>{3}));
    // A real write through the program shows up in its document's history.
    t.exec(QStringLiteral("INSERT INTO DOC_PRIH (ID_PRIHOD_DOC, DATE_PRIHOD, N_NAKLAD_PRIHOD) VALUES (3, '2026-05-04', '77')"));
    f.show();
    f.showDocument(QStringLiteral("DOC_PRIH"), 3);
    const auto rows = shown(f);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(f.findBar()->shown()->fieldByName(u"TABLICA").asString(), QStringLiteral("DOC_PRIH"));
    EXPECT_TRUE(f.findBar()->shown()->fieldByName(u"IZMENENIA").asString().contains(QStringLiteral("N_NAKLAD_PRIHOD: 77")));
    shot(&f, "journal-history");
}

} // namespace
