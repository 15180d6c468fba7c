/*
 * Drives the report selection windows with simulated clicks, ticks and keys, and checks what the
 * report dispatch then does. A test puts a report name into the global ReportKind and presses a
 * window's button; the dispatch saves pending ticks, prepares a query or work table and looks up
 * the report window by name. The fixture replaces that lookup, so the name leads to a SpyWindow,
 * whose snapshot function reads the prepared data at the moment of the preview. Every fixture test
 * starts from the same seeded temporary database, and the expected row counts and sums follow from
 * that seed. The data modules and windows are reached through globals, so they are set before use
 * and cleared at the end.
 */
#include "Dat_mod1.h"
#include "Dispatch.h"
#include "FinSelForm.h"
#include "Keyboard.h"
#include "Graf_mod.h"
#include "MoneyRepForm.h"
#include "PrintMod.h"
#include "Res_mod.h"
#include "SelClientForm.h"
#include "SelPostavForm.h"
#include "SelPrintForm.h"
#include "WidgetTestSupport.h"
#include "SumRep.h"
#include "TempDatabase.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <vector>
#include <gtest/gtest.h>
#include <map>

using namespace varnok;
using namespace varnok::testing;

namespace {

const QDate march1(2024, 3, 1), march10(2024, 3, 10);

// A report window that records its previews and what the prepared data looked like then.
struct SpyWindow : dispatch::ReportTarget {
    // Runs inside preview(), so it sees the queries and tables as the dispatch left them at that
    // moment, not as they are after the click returns. If it is empty, preview() still records an
    // empty string, so the preview is counted.
    std::function<QString()> snapshot; // taken at preview time
    // One entry per preview, oldest first. The size is therefore the number of previews, and
    // comparing it with a one-element list also proves that there was no second preview.
    QStringList seen;
    // Keeps the last text set and is not cleared between previews, so a snapshot that reads it
    // gets the text set before that preview.
    QString period;
    QStringList totals;
    void setPeriodText(const QString &text) override { period = text; }
    void setGrandTotals(const QString &a, const QString &b, const QString &c, const QString &d) override
    {
        // Order matters to the tests that join these: receipts in roubles, receipts in dollars,
        // payments in roubles, payments in dollars.
        totals = {a, b, c, d};
    }
    void preview() override { seen << (snapshot ? snapshot() : QString()); }
};

// Every report window the dispatch may preview.
const char *const windowNames[] = {"SumRep", "KartRepForm", "ZakPriceListForm", "ProdPriceListForm", "AllListForm",
                                   "MoneyRepForm", "TovPrihodForm", "TovRashodForm", "PostavRepForm",
                                   "DataPostRepForm", "PostavshikTovForm", "ClientRepForm", "DataClientRepForm",
                                   "ClientTovForm"};

// One warehouse with two groups; goods of the first group are sold and received on the 1st,
// the 10th (both period ends) and the 11th (outside).
void seed(TempDatabase &t)
{
    // Ids are given explicitly throughout the seed, because the tests name rows by id and the
    // documents below refer to them.
    t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD) VALUES (1, 'Центральный'), (2, 'Северный')"));
    // The marks cover the three states a tick can have in the database: NULL (never touched), 'N'
    // and 'Y'. The only group marked at the start, 'Соль', belongs to the second warehouse, so
    // none of the first warehouse's groups counts as marked.
    t.exec(QStringLiteral("INSERT INTO \"GROUP\" (ID_KATEG, NAME_KATEG, ID_SKLAD, SEL) VALUES "
                          "(1, 'Крупы', 1, NULL), (2, 'Мучное', 1, 'N'), (3, 'Соль', 2, 'Y')"));
    // Only Мука (3) is marked at the start. Гречка (1) has NULL rather than 'N', which lets a test
    // tell an unposted tick from a posted one.
    t.exec(QStringLiteral("INSERT INTO TOVAR (ID_TOVAR, NAME_TOVAR, ID_KATEG, \"SELECT\", OSTATOK) VALUES "
                          "(1, 'Гречка', 1, NULL, 5), (2, 'Рис', 1, 'N', 5), (3, 'Мука', 2, 'Y', 5), (4, 'Соль', 3, NULL, 5)"));
    // One client and one supplier are marked, and the documents below all belong to those two.
    // Unmarking either one therefore empties the reports that filter by it.
    t.exec(QStringLiteral("INSERT INTO CLIENT (ID_CLIENT, CLIENT, SEL) VALUES (1, 'Борис', 'Y'), (2, 'Анна', NULL)"));
    t.exec(QStringLiteral("INSERT INTO POSTAVS (ID_POSTAVSHIK, POSTAVSHIK, SEL) VALUES (1, 'Опт', 'Y'), (2, 'База', NULL)"));
    // The index serves as the document id less one: documents 1 and 2 lie on the ends of the
    // period SetUp chooses, and document 3 is one day past it.
    const char *dates[] = {"2024-03-01", "2024-03-10", "2024-03-11"};
    for (int d = 1; d <= 3; ++d) {
        t.exec(QStringLiteral("INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, ID_CLIENT, CLIENT) VALUES (%1, '%2', 1, 'Борис')")
                   .arg(d).arg(QLatin1String(dates[d - 1])));
        t.exec(QStringLiteral("INSERT INTO DOC_PRIH (ID_PRIHOD_DOC, DATE_PRIHOD, ID_POSTAVSHIK, POSTAVSHIK) "
                              "VALUES (%1, '%2', 1, 'Опт')").arg(d).arg(QLatin1String(dates[d - 1])));
        // Goods 1 and 3 go into every document, with the document number as the quantity. A
        // quantity in a result thus tells its date: 1 is the 1st, 2 is the 10th, and a 3 would
        // mean that the 11th had slipped in.
        for (int tovar : {1, 3}) {
            t.exec(QStringLiteral("INSERT INTO TOV_SALE (ID_SALE, ID_TOVAR, NAME_TOVAR, KOLVO_TOVAR, PRICE) "
                                  "VALUES (%1, %2, 'x', %1, 10)").arg(d).arg(tovar));
            t.exec(QStringLiteral("INSERT INTO TOV_PRIH (ID_PRIHOD_DOC, ID_TOVAR, NAME_TOVAR, KOLVO_TOVAR, PRICE_TOVAR) "
                                  "VALUES (%1, %2, 'x', %1, 10)").arg(d).arg(tovar));
        }
    }
    // Two receipts share one day inside the period and a third lies a month earlier. The third
    // tells totals over all time (1150.25) from totals of the period (150).
    t.exec(QStringLiteral("INSERT INTO PRIH_MON (ID_SKLAD, DATA_MONEY_PRIH, PRIH_MONEY_RUB, PRIH_MONEY_USD) VALUES "
                          "(1, '2024-03-03', 100, 1), (1, '2024-03-03', 50, 0.5), (1, '2024-02-01', 1000.25, 0)"));
    t.exec(QStringLiteral("INSERT INTO RASH_MON (ID_SKLAD, DATA_RASH_MONEY, RASH_MONEY_RUB, RASH_MONEY_USD) VALUES "
                          "(1, '2024-03-05', 30, 0.3)"));
    // What a previous run left in the work tables.
    t.exec(QStringLiteral("INSERT INTO SVOD (ID_TOVAR, NAME_TOVAR) VALUES (99, 'прошлый')"));
    // Rows with id 99 match no seeded warehouse or goods, so finding one after a report means that
    // the work table was not emptied first.
    t.exec(QStringLiteral("INSERT INTO FINANCE (ID_SKLAD, PRIZN) VALUES (99, 'прошлый')"));
}

struct SelectionTest : ::testing::Test {
    // Declared first, so it is destroyed last: the data modules below hold a reference to its
    // database and must go before it.
    TempDatabase t;
    Dialogs dialogs;
    std::unique_ptr<TDataModule2> dm2;
    std::unique_ptr<TDataModule1> dm1;
    std::unique_ptr<TDataModule3> dm3;
    std::unique_ptr<TDataModule4> dm4;
    std::unique_ptr<TSelPrintForm> sel;
    std::unique_ptr<TFinSelForm> fin;
    std::unique_ptr<TSelClientForm> cli;
    std::unique_ptr<TSelPostavForm> post;
    // Sorted by window name, which is also the order in which previewed() lists them. The spies
    // are created once per test and keep their records until a test clears them.
    std::map<QString, std::unique_ptr<SpyWindow>> spies;
    // The lookup in force before SetUp. TearDown must put it back, because the replacement
    // captures this fixture and would point to a destroyed object in the next test.
    dispatch::ReportWindowLookup oldLookup;

    void SetUp() override
    {
        // The rows go in before any data module or window exists, so whatever these open on
        // creation already finds the seed.
        seed(t);
        dm2 = std::make_unique<TDataModule2>(*t.db);
        DataModule2 = dm2.get();
        dm1 = std::make_unique<TDataModule1>(*t.db);
        DataModule1 = dm1.get();
        dm3 = std::make_unique<TDataModule3>(*t.db);
        DataModule3 = dm3.get();
        dm4 = std::make_unique<TDataModule4>(*t.db);
        DataModule4 = dm4.get();
        // The window constructors take no arguments, so the data module globals above have to be
        // set before the first window is made.
        sel = std::make_unique<TSelPrintForm>();
        SelPrintForm = sel.get();
        fin = std::make_unique<TFinSelForm>();
        FinSelForm = fin.get();
        cli = std::make_unique<TSelClientForm>();
        SelClientForm = cli.get();
        post = std::make_unique<TSelPostavForm>();
        SelPostavForm = post.get();
        for (const char *n : windowNames)
            spies[QString::fromLatin1(n)] = std::make_unique<SpyWindow>();
        // An unknown name gives null, as for a report window that was never created; the dispatch
        // then has nothing to preview.
        oldLookup = dispatch::setReportWindowLookup([this](const QString &name) -> dispatch::ReportTarget * {
            auto it = spies.find(name);
            return it == spies.end() ? nullptr : it->second.get();
        });
        // Set directly, without showing the window: showing it would replace the period with the
        // current month. Tests that show this window and then need this period must set it again.
        sel->StartPeriod->setDate(march1);
        sel->EndPeriod->setDate(march10);
    }
    void TearDown() override
    {
        // Undone first, while the spies still exist. The globals are cleared before the objects
        // behind them are destroyed, so no global is left pointing to a dead window, and the
        // windows go before the data modules, which the fixture's own destruction removes
        // afterwards.
        dispatch::setReportWindowLookup(oldLookup);
        SelPrintForm = nullptr;
        FinSelForm = nullptr;
        SelClientForm = nullptr;
        SelPostavForm = nullptr;
        post.reset();
        cli.reset();
        fin.reset();
        sel.reset();
        DataModule4 = nullptr;
        DataModule3 = nullptr;
        DataModule1 = nullptr;
        DataModule2 = nullptr;
        // A global that outlives the fixture: without this the next test would start with the
        // report kind of the previous one.
        ReportKind.clear();
    }
    // Reads through its own statement on the same database, past the datasets. A tick that is
    // still pending in a dataset is therefore not seen here until it is posted.
    QString scalar(const QString &sql)
    {
        auto st = t.db->prepare(sql);
        // The text is distinct from any value expected in the tests, so a missing row cannot pass
        // for a NULL, which comes back as an empty string.
        if (!st.step())
            return QStringLiteral("no row");
        const QVariant v = st.value(0);
        return v.typeId() == QMetaType::QDate ? v.toDate().toString(Qt::ISODate) : v.toString();
    }
    // The windows that previewed, by name.
    QStringList previewed() const
    {
        // A window that previewed twice is listed twice. The order is by name, not by time, which
        // is enough since the tests expect at most one preview.
        QStringList out;
        for (const auto &[name, spy] : spies)
            for (int i = 0; i < spy->seen.size(); ++i)
                out << name;
        return out;
    }
    // Throws std::out_of_range for a name that is not in windowNames, so a misspelt name fails the
    // test instead of creating a new spy.
    SpyWindow &spy(const char *name) { return *spies.at(QString::fromLatin1(name)); }
    // Ticks the panel of the list showing the row with this name, as a click on it does.
    void tick(SelectionList *list, const QString &name, bool on)
    {
        // Searches just the panels on screen and does not scroll; a row further down the list
        // counts as missing and fails the test.
        for (int i = 0; i < list->visibleRows(); ++i)
            if (list->nameEdit(i)->isVisible() || !list->isVisible())
                if (list->nameEdit(i)->text() == name) {
                    // A click toggles the box, so it is made only when the state differs. The
                    // click, unlike setChecked(), goes the user's way and leaves the dataset in
                    // edit mode with the change not yet posted.
                    if (list->checkBox(i)->isChecked() != on)
                        list->checkBox(i)->click();
                    return;
                }
        ADD_FAILURE() << "no panel " << name.toStdString();
    }
};

// ------------------------------------------------------------------ period

TEST_F(SelectionTest, ShowingAWindowSetsItsPeriodToTheCurrentMonth)
{
    // Taken once, so both windows are compared with the same day.
    const QDate today = QDate::currentDate();
    for (auto [start, end, window] : {std::tuple{sel->StartPeriod, sel->EndPeriod, static_cast<QWidget *>(sel.get())},
                                      std::tuple{fin->StartPeriod, fin->EndPeriod, static_cast<QWidget *>(fin.get())}}) {
        // Dates far from the present, so that the checks after show() can pass only if showing the
        // window really wrote the fields.
        start->setDate(QDate(2001, 5, 17));
        end->setDate(QDate(2001, 6, 2));
        window->show();
        EXPECT_EQ(end->date(), today);
        EXPECT_EQ(start->date(), QDate(today.year(), today.month(), 1));
        // Brought to the front while open: the period stays as the user set it.
        start->setDate(QDate(2001, 5, 17));
        // showForm() on a window that is already open must only raise it. After close() the same
        // call is a fresh showing and sets the month again, which the second half of the loop
        // checks.
        showForm(window);
        EXPECT_EQ(start->date(), QDate(2001, 5, 17));
        window->close();
        showForm(window);
        EXPECT_EQ(start->date(), QDate(today.year(), today.month(), 1));
        window->close();
    }
}

// The period fields of both report windows: all four, as they are met.
struct PeriodField {
    const char *name;
    QWidget *window;
    QDateEdit *field;
};
QList<PeriodField> periodFields(TSelPrintForm &sel, TFinSelForm &fin)
{
    // The list holds bare pointers to the caller's windows and fields, so it is good only while
    // those live. The names serve as trace texts that tell which of the four fields failed.
    return {{"report: from", &sel, sel.StartPeriod}, {"report: to", &sel, sel.EndPeriod},
            {"finance: from", &fin, fin.StartPeriod}, {"finance: to", &fin, fin.EndPeriod}};
}

void showActive(QWidget *window)
{
    // Keyboard focus works only in an active window, so the tests wait for activation before
    // sending keys. A failed ASSERT here returns from this helper alone; the calling test goes on.
    window->show();
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// A period's date as the field shows it, with the keyboard in it or not: «02.01.2027».
QString shownForm(const QDate &d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

// A date typed in figures, as an accountant types one, into a field reached by Tab: the date
// reads back as typed, and the field shows it in the same figures once it is left.
TEST_F(SelectionTest, PeriodFieldsTakeTheDateTypedInFigures)
{
    // Covers digits without separators, day and month without a leading zero, and years of two
    // figures: '07.06.03' must read as 2003, and '290224' as 29 February 2024, a date that exists
    // only in a leap year.
    const struct {
        const char *keys;
        QDate date;
    } typed[] = {
        {"15032003", QDate(2003, 3, 15)},  {"31122002", QDate(2002, 12, 31)}, {"5.3.2003", QDate(2003, 3, 5)},
        {"1.11.1998", QDate(1998, 11, 1)}, {"07.06.03", QDate(2003, 6, 7)},   {"290224", QDate(2024, 2, 29)},
    };
    for (const PeriodField &p : periodFields(*sel, *fin)) {
        SCOPED_TRACE(p.name);
        showActive(p.window);
        for (const auto &c : typed) {
            SCOPED_TRACE(c.keys);
            // Focus is dropped and given again with the Tab reason, so each entry starts as if the
            // user had just tabbed in, not with the cursor left by the previous date.
            p.field->clearFocus();
            p.field->setFocus(Qt::TabFocusReason);
            ASSERT_EQ(QApplication::focusWidget(), p.field);
            QTest::keyClicks(p.field, QString::fromLatin1(c.keys));
            key(p.field, Qt::Key_Tab);
            // The focus must have moved on before the date is read: the checks that follow are
            // about a field the user has left.
            EXPECT_NE(QApplication::focusWidget(), p.field);
            EXPECT_EQ(p.field->date(), c.date);
            EXPECT_EQ(p.field->text(), shownForm(c.date));
        }
        p.window->close();
    }
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// A year typed after End or after the arrows replaces the year shown, as a day or a month
// typed there replaces theirs: no Backspace first, and the field's one form throughout.
TEST_F(SelectionTest, PeriodFieldsTakeAYearTypedAfterEndOrTheArrows)
{
    // Every case starts from 02.01.2027, and only the part under the cursor may change. After End
    // and Up the year shows 2028; typing 2031 must replace it whole and leave the 2nd of January
    // alone.
    struct Case {
        const char *name;
        std::vector<int> moves;
        const char *typed;
        QDate date;
    } cases[] = {
        {"End, then the year", {Qt::Key_End}, "2028", QDate(2028, 1, 2)},
        {"Up on the year, then the year", {Qt::Key_End, Qt::Key_Up}, "2031", QDate(2031, 1, 2)},
        {"Home, Right past the day, a month", {Qt::Key_Home, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}, "11",
         QDate(2027, 11, 2)},
        {"Down on the day, then a day", {Qt::Key_Home, Qt::Key_Down}, "15", QDate(2027, 1, 15)},
    };
    for (const PeriodField &p : periodFields(*sel, *fin)) {
        SCOPED_TRACE(p.name);
        showActive(p.window);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            // Reset for each case, since the previous one left its own date in the field.
            p.field->setDate(QDate(2027, 1, 2));
            p.field->clearFocus();
            EXPECT_EQ(p.field->text(), QStringLiteral("02.01.2027"));
            p.field->setFocus(Qt::TabFocusReason);
            // Entering the field must not switch it to another form, such as one without leading
            // zeros; the text is compared both before and after it gets the focus.
            EXPECT_EQ(p.field->text(), QStringLiteral("02.01.2027"));
            for (int k : c.moves)
                key(p.field, k);
            QTest::keyClicks(p.field, QString::fromLatin1(c.typed));
            key(p.field, Qt::Key_Tab);
            EXPECT_EQ(p.field->date(), c.date);
            EXPECT_EQ(p.field->text(), shownForm(c.date));
        }
        p.window->close();
    }
}

// The arrows step the day, month or year under the cursor; Shift+Tab arrives on the year.
TEST_F(SelectionTest, PeriodFieldsStepWithTheArrows)
{
    for (const PeriodField &p : periodFields(*sel, *fin)) {
        SCOPED_TRACE(p.name);
        showActive(p.window);
        p.field->setDate(QDate(2026, 12, 20));
        p.field->clearFocus();
        // The Backtab reason stands for Shift+Tab, which is expected to put the cursor on the last
        // part, the year.
        p.field->setFocus(Qt::BacktabFocusReason);
        ASSERT_EQ(QApplication::focusWidget(), p.field);
        // 23 steps down from 2026 give 2003 and one step up gives 2004, with day and month kept.
        // Then Home moves to the day, and two steps up turn the 20th into the 22nd.
        for (int i = 0; i < 23; ++i)
            key(p.field, Qt::Key_Down);
        key(p.field, Qt::Key_Up);
        EXPECT_EQ(p.field->date(), QDate(2004, 12, 20));
        key(p.field, Qt::Key_Home); // the day
        key(p.field, Qt::Key_Up);
        key(p.field, Qt::Key_Up);
        EXPECT_EQ(p.field->date(), QDate(2004, 12, 22));
        key(p.field, Qt::Key_Tab);
        EXPECT_EQ(p.field->text(), shownForm(QDate(2004, 12, 22)));
        p.window->close();
    }
}

// The field is as wide as its longest text: no figure runs under the arrows.
TEST_F(SelectionTest, PeriodFieldsShowTheirWholeText)
{
    for (const PeriodField &p : periodFields(*sel, *fin)) {
        SCOPED_TRACE(p.name);
        showActive(p.window);
        // The date field draws its text in an inner line edit, and it is that width, without the
        // arrow buttons, which limits the text.
        auto *edit = p.field->findChild<QLineEdit *>();
        ASSERT_NE(edit, nullptr);
        EXPECT_GE(p.field->width(), p.field->sizeHint().width());
        const QFontMetrics fm(edit->font());
        QDate widest;
        // Holds the smallest room found so far. It starts at the full width, which any date's text
        // undercuts, so the first date already sets both room and widest.
        int room = edit->width();
        // Digits can differ in width in a proportional font, so no single date is known to be the
        // widest; trying every day of a year covers all pairs of day and month.
        for (QDate d(2026, 1, 1); d.year() == 2026; d = d.addDays(1)) {
            p.field->setDate(d);
            // The line edit keeps two pixels clear on either side of its text.
            const int spare = edit->width() - 4 - fm.horizontalAdvance(edit->text());
            if (spare < room) {
                room = spare;
                widest = d;
            }
        }
        EXPECT_GE(room, 0) << shownForm(widest).toStdString();
        // Measured once more after the focus comes in by Tab, in case the field shows its text
        // differently while it is being edited.
        p.field->clearFocus();
        p.field->setFocus(Qt::TabFocusReason);
        EXPECT_GE(edit->width() - 4 - fm.horizontalAdvance(edit->text()), 0) << edit->text().toStdString();
        p.window->close();
    }
}

// Esc closes a selection window from wherever the focus is in it, and nothing is reported.
TEST_F(SelectionTest, EscClosesTheWindowFromEveryControlWithoutAReport)
{
    for (QWidget *window : {static_cast<QWidget *>(sel.get()), static_cast<QWidget *>(fin.get()),
                            static_cast<QWidget *>(cli.get()), static_cast<QWidget *>(post.get())}) {
        SCOPED_TRACE(window->metaObject()->className());
        window->show();
        // Read while the window is shown, then used after it is closed. The check that the list is
        // not empty keeps the loop from passing without testing a single control.
        const QList<QWidget *> controls = keyboard::readingOrder(window);
        window->close();
        ASSERT_FALSE(controls.isEmpty());
        for (QWidget *control : controls) {
            SCOPED_TRACE(control->metaObject()->className());
            // Esc closes the window, so it is shown and activated anew for each control.
            window->show();
            QApplication::setActiveWindow(window);
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            // A control that is hidden or disabled cannot take the focus, and the ASSERT on
            // focusWidget() below would fail on it.
            if (!control->isVisibleTo(window) || !control->isEnabled())
                continue;
            control->setFocus();
            ASSERT_EQ(QApplication::focusWidget(), control);
            key(control, Qt::Key_Escape);
            EXPECT_FALSE(window->isVisible());
            // Does nothing when Esc has worked; when it has not, it lets the next control still
            // start from a closed window.
            window->close();
        }
    }
    EXPECT_TRUE(previewed().isEmpty()) << previewed().join(u' ').toStdString();
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// The warehouse list of the report window is chosen from, not filled in: Tab goes on to the
// next control and Shift+Tab back to it, and neither changes the warehouse.
TEST_F(SelectionTest, TabPassesThroughTheWarehouseListWithoutChangingTheWarehouse)
{
    sel->show();
    QApplication::setActiveWindow(sel.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(sel.get()));
    sel->SkladGrid->setFocus();
    // Row 0 is the first warehouse. The number is compared after each key, because a grid that
    // took Tab as a move to the next cell or row would change the current record.
    ASSERT_EQ(dm2->SkaldTable->recNo(), 0);
    key(sel->SkladGrid, Qt::Key_Tab);
    QWidget *next = QApplication::focusWidget();
    ASSERT_NE(next, nullptr);
    EXPECT_NE(next, sel->SkladGrid);
    // The focus may land on a control inside the group list rather than on the list itself, hence
    // the test by ancestry.
    EXPECT_TRUE(sel->KategList->isAncestorOf(next)) << next->metaObject()->className();
    EXPECT_EQ(dm2->SkaldTable->recNo(), 0);
    // Qt reports Shift+Tab as its own key, Key_Backtab, with the Shift modifier set.
    key(next, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), sel->SkladGrid);
    EXPECT_EQ(dm2->SkaldTable->recNo(), 0);
    sel->close();
}

TEST(PeriodText, LatinCShortDatesAndTheSeparatorOfTheReport)
{
    // Called directly with two dates, without a window or a database, so this needs no fixture.
    const QDate a(2000, 12, 1), b(2000, 12, 31);
    EXPECT_EQ(dispatch::periodText(a, b, dispatch::Separator::OneBlank), QStringLiteral("c 01.12.2000 по 31.12.2000"));
    EXPECT_EQ(dispatch::periodText(a, b, dispatch::Separator::TwoBlanks), QStringLiteral("c 01.12.2000  по 31.12.2000"));
    // Compared as a single character because the Latin and the Cyrillic letter look the same on
    // screen, and a mix-up in the strings above would be hard to see.
    EXPECT_EQ(dispatch::periodText(a, b, dispatch::Separator::OneBlank).at(0), QChar(u'c'));
}

// ------------------------------------------------------------------ marks

// A list of every client of big books reads a page of them when its window is made (at the
// program's start) and the rest as it is scrolled: End, Page Down and the bar all reach the
// last client, whose name the last panel shows.
TEST_F(SelectionTest, ALongListReadsItsRowsAsTheyAreScrolledTo)
{
    {
        // The inner block ends the statement and the action before the list is read. Parameters
        // are numbered from 1, and reset() is needed before the statement can run with the next
        // row.
        auto add = t.db->prepare(QStringLiteral("INSERT INTO CLIENT (CLIENT, ADRESS, SEL) VALUES (?1, ?2, ?3)"));
        Database::Action act(*t.db);
        for (int i = 1; i <= 3000; ++i) {
            add.bind(1, QStringLiteral("ООО «Покупатель %1»").arg(i, 4, 10, QLatin1Char('0')));
            add.bind(2, QStringLiteral("170100, г. Тверь, ул. Центральная, д. %1, офис %2").arg(i % 97).arg(i % 13));
            add.bind(3, i % 3 == 0 ? QStringLiteral("Y") : QStringLiteral("N"));
            add.run();
            add.reset();
        }
        // Called once after the loop, so the 3000 inserts are kept as one action rather than one
        // by one.
        act.commit();
    }
    // 3002 here: the 3000 added and the two from the seed. Record numbers start at 0, so the last
    // one is 3001.
    const qint64 all = t.scalar(QStringLiteral("SELECT COUNT(*) FROM CLIENT"));
    Dataset *ds = cli->List->dataSource()->dataset();
    // Reopened because the dataset was opened in SetUp, before the new clients existed; reopening
    // also drops the rows read so far.
    ds->close();
    ds->open();
    TSelClientForm fresh;
    SelectionList *list = fresh.List;
    ASSERT_EQ(list->dataSource()->dataset(), ds);
    EXPECT_LT(ds->rowCount(), 1000) << "made, the window reads a page of the clients, not all of them";
    fresh.show();
    list->setFocus();
    const int n = list->visibleRows();
    // Reads the bottom panel on screen, which holds the last client only when the list is scrolled
    // fully down.
    auto lastShown = [&] { return list->nameEdit(n - 1)->text(); };
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(ds->rowCount(), all);
    EXPECT_EQ(ds->recNo(), all - 1);
    EXPECT_EQ(lastShown(), ds->fieldByName(QStringLiteral("CLIENT")).value().toString());
    const QString last = lastShown();

    // Reopened before each way of scrolling, so that the rows End has already read do not make
    // Page Down or the bar succeed for free.
    ds->close();
    ds->open();
    QTest::keyClick(list, Qt::Key_Home);
    EXPECT_LT(ds->rowCount(), 1000);
    // Page Down stops at the last record. The bound on i only ends the loop if the list gets
    // stuck, and the check below then reports it.
    for (int i = 0; i < all && ds->recNo() < all - 1; ++i)
        QTest::keyClick(list, Qt::Key_PageDown);
    EXPECT_EQ(ds->recNo(), all - 1) << "Page Down reaches the last client";
    EXPECT_EQ(lastShown(), last);

    ds->close();
    ds->open();
    auto *bar = list->findChild<QScrollBar *>();
    ASSERT_TRUE(bar);
    // The bar's maximum grows as more rows are read, so one jump to the maximum is not enough. The
    // loop repeats it until the top row is the count less the visible rows, the furthest useful
    // position.
    for (int i = 0; i < all && bar->value() < all - n; ++i)
        bar->setValue(bar->maximum());
    EXPECT_EQ(bar->maximum(), all - n) << "the bar grows to the whole list and no further";
    EXPECT_EQ(list->topRow(), all - n);
    EXPECT_EQ(lastShown(), last);
}

TEST_F(SelectionTest, CheckBoxesWriteYAndNAndAPendingTickCountsForTheReport)
{
    ReportKind = QStringLiteral("Приход по товару");
    // Reads the row count at preview time, after the dispatch has posted the tick and opened the
    // query.
    spy("TovPrihodForm").snapshot = [this] { return QString::number(dm4->TovarPrihodQry->rowCount()); };
    // Group "Крупы" is current: Гречка and Рис are listed.
    tick(sel->TovarList, QStringLiteral("Гречка"), true);
    // The tick is so far only in the dataset: it is in edit mode, while the database still has
    // NULL. The button has to post it, or the report would run without the goods just ticked.
    EXPECT_TRUE(dm2->TovarTable->editing());
    EXPECT_EQ(scalar(QStringLiteral("SELECT IFNULL(\"SELECT\", 'null') FROM TOVAR WHERE ID_TOVAR = 1")), QStringLiteral("null"));
    sel->Button2->click();
    EXPECT_EQ(scalar(QStringLiteral("SELECT \"SELECT\" FROM TOVAR WHERE ID_TOVAR = 1")), QStringLiteral("Y"));
    // Гречка and Мука, received on the 1st and the 10th from the marked supplier.
    EXPECT_EQ(spy("TovPrihodForm").seen, QStringList{QStringLiteral("4")});

    // Unticking writes 'N' and does not go back to the NULL the row had at first.
    tick(sel->TovarList, QStringLiteral("Гречка"), false);
    dm2->TovarTable->post();
    EXPECT_EQ(scalar(QStringLiteral("SELECT \"SELECT\" FROM TOVAR WHERE ID_TOVAR = 1")), QStringLiteral("N"));

    // The supplier list: Опт unticked and Отчет pressed at once.
    ReportKind = QStringLiteral("Приход по дате и поставщику");
    spy("DataPostRepForm").snapshot = [this] { return QString::number(dm4->DataPostQry->rowCount()); };
    // Опт was the only marked supplier, so the report must come out with no rows. If the pending
    // change were not posted first, the old mark would still bring in the receipts.
    tick(post->List, QStringLiteral("Опт"), false);
    post->Button1->click();
    EXPECT_EQ(scalar(QStringLiteral("SELECT SEL FROM POSTAVS WHERE ID_POSTAVSHIK = 1")), QStringLiteral("N"));
    EXPECT_EQ(spy("DataPostRepForm").seen, QStringList{QStringLiteral("0")});

    // The warehouse list of FinSelForm, posted by Печать.
    ReportKind = QStringLiteral("Закупочные цены");
    tick(fin->SkladList, QStringLiteral("Северный"), true);
    // For this kind the button saves the warehouse ticks and opens the next window instead of
    // previewing, so the result is checked in the database and by that window's visibility.
    fin->Button2->click();
    EXPECT_EQ(scalar(QStringLiteral("SELECT \"SELECT\" FROM SKLAD WHERE ID_SKLAD = 2")), QStringLiteral("Y"));
    EXPECT_TRUE(sel->isVisible()); // handed on to SelPrintForm
    EXPECT_TRUE(fin->SkladList->checkBox(1)->isChecked());
    EXPECT_FALSE(fin->SkladList->checkBox(0)->isChecked());
    sel->close();
}

TEST_F(SelectionTest, BulkButtonsMarkTheGoodsOfMarkedGroupsOnly)
{
    // Puts the marks of the four goods into one string in id order, with '-' for NULL. The inner
    // query does the sorting, so that the marks are joined in that order.
    auto marks = [this] {
        return scalar(QStringLiteral("SELECT group_concat(IFNULL(\"SELECT\", '-'), '') FROM "
                                     "(SELECT \"SELECT\" FROM TOVAR ORDER BY ID_TOVAR)"));
    };
    // Only "Соль" of the other warehouse is marked: nothing of the current lists changes.
    sel->SelAllBtn->click();
    // Goods 4, Соль, changes from NULL to 'Y' through its marked group, although that group
    // belongs to the warehouse not shown. Goods 1 to 3 stay as seeded, Мука with its own earlier
    // 'Y'.
    EXPECT_EQ(marks(), QStringLiteral("-NYY"));
    // A group ticked and not yet posted counts.
    tick(sel->KategList, QStringLiteral("Крупы"), true);
    // The pending tick on Крупы has to be posted before the goods are updated, since the update
    // goes by the groups' marks; goods 1 and 2 then join in.
    sel->SelAllBtn->click();
    EXPECT_EQ(scalar(QStringLiteral("SELECT SEL FROM \"GROUP\" WHERE ID_KATEG = 1")), QStringLiteral("Y"));
    EXPECT_EQ(marks(), QStringLiteral("YYYY"));
    // The reopened goods list shows the new marks.
    EXPECT_TRUE(sel->TovarList->checkBox(0)->isChecked());
    EXPECT_TRUE(sel->TovarList->checkBox(1)->isChecked());
    sel->UnselAllBtn->click();
    // Goods 1, 2 and 4 are in marked groups and become 'N'. Мука keeps its 'Y', as its group
    // Мучное is marked 'N': clearing is limited to marked groups just as marking is.
    EXPECT_EQ(marks(), QStringLiteral("NNYN"));
    EXPECT_FALSE(sel->TovarList->checkBox(0)->isChecked());
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

// ------------------------------------------------------------------ dispatch

struct Case {
    // The text put into ReportKind, by which the dispatch chooses what to run; it has to match to
    // the letter.
    const char *kind;
    const char *window;
    const char *via; // the second window whose Отчет runs it, or null
    const char *query; // the data module query the kind reads
    // Whether the period text has two blanks before 'по' or one.
    bool twoBlanks;
};

TEST_F(SelectionTest, EachKindPreparesItsQueryAndPreviewsItsWindow)
{
    // The financial summary is left out, as it starts from FinSelForm and has its own test. Each
    // kind has a window of its own, so a preview in the wrong window shows up by name.
    const Case cases[] = {
        {"Сводная ведомость", "SumRep", nullptr, "SvodQry", false},
        {"Карточка товара", "KartRepForm", nullptr, "SvodQry", false},
        {"Закупочные цены", "ZakPriceListForm", nullptr, "PriceListQry", false},
        {"Продажные цены", "ProdPriceListForm", nullptr, "PriceListQry", false},
        {"Обе цены", "AllListForm", nullptr, "PriceListQry", false},
        {"Приход по товару", "TovPrihodForm", nullptr, "TovarPrihodQry", true},
        {"Расход по товару", "TovRashodForm", nullptr, "TovarRashodQry", true},
        {"Приход по поставщику и дате", "PostavRepForm", "post", "ClientPrihodQry", true},
        {"Приход по дате и поставщику", "DataPostRepForm", "post", "DataPostQry", true},
        {"Приход по поставщику и товару", "PostavshikTovForm", "post", "PostavTovQry", true},
        {"Расход по клиенту и дате", "ClientRepForm", "cli", "ClientRashodQry", true},
        {"Расход по дате и клиенту", "DataClientRepForm", "cli", "DataClientQry", true},
        {"Расход по клиенту и товару", "ClientTovForm", "cli", "ClientTovQry", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        // The spies live for the whole test, so records of the previous kind are cleared before
        // previewed() is read again.
        for (auto &[name, s] : spies)
            s->seen.clear();
        const QString queryName = QString::fromLatin1(c.query);
        // Found by object name in one data module and then in the other, so the table above need
        // not say which module owns the query.
        Query *q = dm4->findChild<Query *>(queryName);
        if (!q)
            q = dm3->findChild<Query *>(queryName);
        ASSERT_NE(q, nullptr) << c.query;
        // These two queries are not asked for period parameters here: the snapshot puts '-' in
        // their place, while the period text is still checked.
        const bool noPeriod = queryName == QLatin1String("PriceListQry") || queryName == QLatin1String("SvodQry");
        // Several kinds share a query. Closing it first means that 'open' in the snapshot can come
        // only from this run.
        q->close();
        SpyWindow &target = spy(c.window);
        // Captures the locals of this pass by reference, so it may run only during this pass. That
        // holds because no later kind previews the same window.
        target.snapshot = [&] {
            return QStringLiteral("%1|%2|%3").arg(q->active() ? QStringLiteral("open") : QStringLiteral("closed")).arg(target.period).arg(
                noPeriod
                    ? QStringLiteral("-")
                    : q->paramValue(QStringLiteral("START_PERIOD")).toDate().toString(Qt::ISODate) + QLatin1Char('/') +
                          q->paramValue(QStringLiteral("END_PERIOD")).toDate().toString(Qt::ISODate));
        };
        ReportKind = QString::fromUtf8(c.kind);
        // For kinds without a second window this already previews. For the others it opens the
        // partner window, and nothing may be previewed until that window's own button is pressed.
        sel->Button2->click();
        if (c.via) {
            // The cast gives both branches of the conditional the common base type, which the
            // compiler would not find from two sibling classes.
            PartnerSelectionForm *second = QLatin1String(c.via) == QLatin1String("cli")
                                               ? static_cast<PartnerSelectionForm *>(cli.get())
                                               : post.get();
            PartnerSelectionForm *other = second == cli.get() ? static_cast<PartnerSelectionForm *>(post.get()) : cli.get();
            EXPECT_TRUE(second->isVisible());
            EXPECT_FALSE(other->isVisible());
            EXPECT_TRUE(previewed().isEmpty());
            // The other window's Отчет does not run this kind.
            other->Button1->click();
            EXPECT_TRUE(previewed().isEmpty());
            second->Button1->click();
            second->close();
        }
        const QString period = c.twoBlanks ? QStringLiteral("c 01.03.2024  по 10.03.2024")
                                           : QStringLiteral("c 01.03.2024 по 10.03.2024");
        const QString params = noPeriod
                                   ? QStringLiteral("-")
                                   : QStringLiteral("2024-03-01/2024-03-10");
        EXPECT_EQ(previewed(), QStringList{QString::fromLatin1(c.window)});
        // A single entry also shows that the report was previewed exactly once. For an ordinary
        // sales kind by client it reads 'open|c 01.03.2024  по 10.03.2024|2024-03-01/2024-03-10'.
        EXPECT_EQ(target.seen, QStringList{QStringLiteral("open|%1|%2").arg(period, params)});
    }
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(SelectionTest, BothPeriodEndsAreIncluded)
{
    // Written straight to the database, so there is no pending edit; with Мука marked by the seed,
    // both goods that appear in the documents now count.
    t.exec(QStringLiteral("UPDATE TOVAR SET \"SELECT\" = 'Y' WHERE ID_TOVAR = 1"));
    ReportKind = QStringLiteral("Расход по клиенту и дате");
    spy("ClientRepForm").snapshot = [this] {
        QStringList q;
        // Fetches the rest first, because rowCount() counts the rows read so far and not those
        // still waiting in the query.
        dm4->ClientRashodQry->fetchAll();
        for (int r = 0; r < dm4->ClientRashodQry->rowCount(); ++r)
            q << dm4->ClientRashodQry->cell(r, dm4->ClientRashodQry->fieldIndex(u"KOLVO_TOVAR")).toString();
        // Sorted so that the check depends on which rows are there and not on the order the query
        // gives them.
        q.sort();
        return q.join(QLatin1Char(','));
    };
    cli->Button1->click();
    // Гречка and Мука on the 1st (quantity 1) and the 10th (2); the 11th is outside.
    EXPECT_EQ(spy("ClientRepForm").seen, QStringList{QStringLiteral("1,1,2,2")});
}

TEST_F(SelectionTest, TheMovementTableIsRefilledBeforeThePreview)
{
    ReportKind = QStringLiteral("Сводная ведомость");
    spy("SumRep").snapshot = [this] {
        dm4->SvodQry->fetchAll();
        // Compares the work table itself with the query that reads it, and counts the old row
        // separately, so a failure shows which of the steps went wrong.
        return QStringLiteral("%1 rows, %2 open, stale %3")
            .arg(scalar(QStringLiteral("SELECT COUNT(*) FROM SVOD")))
            .arg(dm4->SvodQry->rowCount())
            .arg(scalar(QStringLiteral("SELECT COUNT(*) FROM SVOD WHERE ID_TOVAR = 99")));
    };
    // Мука alone is marked: one receipt and one sale on the 1st and on the 10th.
    sel->Button2->click();
    // One marked item, one receipt and one sale on each of two days make 2 x 2 = 4 rows. The stale
    // row is gone, so the table was emptied before filling.
    EXPECT_EQ(spy("SumRep").seen, QStringList{QStringLiteral("4 rows, 4 open, stale 0")});

    // A start after the end leaves the table empty and still previews.
    sel->StartPeriod->setDate(march10.addDays(1));
    sel->Button2->click();
    EXPECT_EQ(spy("SumRep").seen.last(), QStringLiteral("0 rows, 0 open, stale 0"));
}

TEST_F(SelectionTest, FinanceSummaryRefillsItsTableAndSetsItsCaptions)
{
    // The update goes past the open dataset, so the warehouse table is reopened to show the new
    // mark.
    t.exec(QStringLiteral("UPDATE SKLAD SET \"SELECT\" = 'Y' WHERE ID_SKLAD = 1"));
    dm2->SkaldTable->reopen();
    fin->StartPeriod->setDate(march1);
    fin->EndPeriod->setDate(march10);
    // The pickers of SelPrintForm do not count for the finance summary.
    sel->StartPeriod->setDate(QDate(2020, 1, 1));
    SpyWindow &money = spy("MoneyRepForm");
    money.snapshot = [&] {
        QStringList out;
        // The list of totals is added item by item, so the joined text has the period, four
        // totals, the row count, the count of stale rows and the latest date, eight parts in all.
        out << money.period << money.totals;
        dm1->FinanceQry->fetchAll();
        out << QString::number(dm1->FinanceQry->rowCount());
        out << scalar(QStringLiteral("SELECT COUNT(*) FROM FINANCE WHERE ID_SKLAD = 99"));
        out << scalar(QStringLiteral("SELECT MAX(FIN_DATE) FROM FINANCE"));
        return out.join(QLatin1Char('|'));
    };
    ReportKind = QStringLiteral("Финансы");
    fin->Button2->click();
    // Two receipts, one payment, two day totals, two period totals; grand totals ignore the period.
    EXPECT_EQ(money.seen, QStringList{QStringLiteral("c 01.03.2024 по 10.03.2024|1150,25|1,5|30|0,3|7|0|2024-03-10")});
    EXPECT_FALSE(sel->isVisible());
    EXPECT_EQ(previewed(), QStringList{QStringLiteral("MoneyRepForm")});

    // No warehouse ticked: empty captions, empty table.
    t.exec(QStringLiteral("UPDATE SKLAD SET \"SELECT\" = 'N'"));
    fin->Button2->click();
    // The four totals are empty texts rather than zeros, and the last part is empty because MAX
    // over no rows is NULL.
    EXPECT_EQ(money.seen.last(), QStringLiteral("c 01.03.2024 по 10.03.2024|||||0|0|"));
}

TEST_F(SelectionTest, AKindAWindowDoesNotHandleDoesNothing)
{
    // A kind that belongs to another window, an unknown one and an empty one must all pass without
    // a preview, an error or a newly opened window.
    for (const char *kind : {"Финансы", "Неизвестный отчет", ""}) {
        ReportKind = QString::fromUtf8(kind);
        sel->Button2->click();
        cli->Button1->click();
        post->Button1->click();
    }
    // The receipt kinds in the client window and the sales kinds in the supplier window.
    ReportKind = QStringLiteral("Приход по поставщику и товару");
    cli->Button1->click();
    ReportKind = QStringLiteral("Расход по товару");
    cli->Button1->click();
    post->Button1->click();
    ReportKind = QStringLiteral("Расход по клиенту и товару");
    post->Button1->click();
    EXPECT_TRUE(previewed().isEmpty());
    // The one row left by the seed is still there, so no unhandled kind emptied or refilled the
    // movement table.
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM SVOD")), QStringLiteral("1"));
    EXPECT_FALSE(cli->isVisible());
    EXPECT_FALSE(post->isVisible());
    EXPECT_FALSE(dm4->TovarRashodQry->active());
    EXPECT_TRUE(dialogs.errors.isEmpty());
}

TEST_F(SelectionTest, AFailingStatementShowsTheErrorAndNothingIsPreviewed)
{
    t.exec(QStringLiteral("DROP TABLE SVOD"));
    t.exec(QStringLiteral("DROP TABLE FINANCE"));
    ReportKind = QStringLiteral("Сводная ведомость");
    sel->Button2->click();
    // ASSERT rather than EXPECT, because the next line reads the first element of the list.
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_FALSE(dialogs.errors[0].isEmpty());
    ReportKind = QStringLiteral("Финансы");
    fin->Button2->click();
    // One more error and no preview: the failure stops each report, and the second one still runs
    // after the first has failed.
    EXPECT_EQ(dialogs.errors.size(), 2);
    EXPECT_TRUE(previewed().isEmpty());
}

// The program's own report windows get the texts through their own calls.
TEST(ReportCaptions, TheProgramsReportWindowsReceiveTheirTexts)
{
    // Works without the fixture, so the names are resolved by the program's own lookup and not by
    // the spies.
    TSumRep sum;
    TMoneyRepForm money;
    SumRep = &sum;
    MoneyRepForm = &money;
    dispatch::ReportTarget *s = dispatch::reportWindow(QStringLiteral("SumRep"));
    dispatch::ReportTarget *m = dispatch::reportWindow(QStringLiteral("MoneyRepForm"));
    ASSERT_TRUE(s && m);
    s->setPeriodText(QStringLiteral("c 01.03.2024 по 10.03.2024"));
    m->setPeriodText(QStringLiteral("c 02.03.2024 по 10.03.2024"));
    // The second and third texts are checked below by the captions they end up in, which fixes the
    // order of the arguments.
    m->setGrandTotals(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3,5"), QString());
    EXPECT_EQ(sum.periodText(), QStringLiteral("c 01.03.2024 по 10.03.2024"));
    EXPECT_EQ(money.caption(QStringLiteral("PeriodLbl")), QStringLiteral("c 02.03.2024 по 10.03.2024"));
    EXPECT_EQ(money.caption(QStringLiteral("PrihUsdLbl")), QStringLiteral("2"));
    EXPECT_EQ(money.caption(QStringLiteral("RashRubLbl")), QStringLiteral("3,5"));
    // Both windows are locals of this test, so the globals have to be cleared before they go out
    // of scope.
    SumRep = nullptr;
    MoneyRepForm = nullptr;
    // A window still missing, or not created: nothing to drive.
    EXPECT_EQ(dispatch::reportWindow(QStringLiteral("SumRep")), nullptr);
    EXPECT_EQ(dispatch::reportWindow(QStringLiteral("НетТакого")), nullptr);
    // Has no check of its own: the call passes if it returns, since a null window must simply be
    // skipped.
    dispatch::previewWithPeriod(nullptr, QStringLiteral("x"));
}

} // namespace
