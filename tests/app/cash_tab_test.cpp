// The main window's cash tab: the money-out entry a customer return wrote is read-only and says
// whose it is, and the expense cash order of any money-out entry is previewed from the list.
#include "Application.h"
#include "Database.h"
#include "FormClasses.h"
#include "LockDate.h"
#include "MainForm.h"
#include "PageText.h"
#include "PrintMod.h"
#include "ReportRunner.h"
#include "Schema.h"
#include "Returns.h"
#include "StockDocuments.h"
#include "TempDatabase.h"
#include "WidgetTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace varnok;
using varnok::testing::Dialogs;
using varnok::testing::key;
using varnok::testing::TempDatabase;
using varnok::testing::typeText;

namespace {

// Long, with nested quotes, and stored in both CLIENT and DOC_SALE; the printed order is expected
// to begin its payee with this very text.
const QString client = QStringLiteral("ООО «Торговый дом «Северо-Западная продовольственная компания»»");

// Each test gets a temporary database holding one cash day, 16.02.2026, with two money-out
// entries: one inserted by hand and one that came with a posted customer return. The program is
// not started by SetUp, so a test can still read or change the database before calling start().
struct CashTabTest : ::testing::Test {
    TempDatabase t;
    Dialogs dialogs;
    std::unique_ptr<Application> app;
    QByteArray oldAlias;
    // Keys: ret is the return's document, entry the money-out row the return points to, own the
    // row inserted by hand.
    qint64 ret = 0, entry = 0, own = 0;
    QString named;

    void SetUp() override
    {
        // The program finds its database through this environment variable, so it is pointed at
        // the temporary one for the test and put back in TearDown.
        oldAlias = qgetenv(Database::aliasName);
        qputenv(Database::aliasName, t.alias().toLocal8Bit());
        t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD) VALUES (1, 'Основной')"));
        t.exec(QStringLiteral("INSERT INTO \"GROUP\" (ID_KATEG, NAME_KATEG, ID_SKLAD) VALUES (1, 'Бакалея', 1)"));
        t.exec(QStringLiteral("INSERT INTO TOVAR (ID_TOVAR, NAME_TOVAR, ID_KATEG, ED_IZM, PRICE_PRIH, PRICE_RASH, OSTATOK) "
                              "VALUES (1, 'Масло подсолнечное рафинированное, канистра 10 л', 1, 'шт', 3300, 4150.50, 40)"));
        t.exec(QStringLiteral("INSERT INTO CLIENT (ID_CLIENT, CLIENT, MAN, DOCUMENT) VALUES (1, '%1', "
                              "'Кузнецова Ольга Владимировна', 'Паспорт 40 11 123456, выдан ТП № 12 отдела УФМС "
                              "России по Санкт-Петербургу 14.03.2012')")
                   .arg(client));
        t.exec(QStringLiteral("INSERT INTO FIRMA (FIRMA, SEL, DIREKTOR, BUHGALTER) VALUES ('ООО «Варнок-Трейд»', '+', "
                              "'Соколов Андрей Викторович', 'Белова Татьяна Петровна')"));
        t.exec(QStringLiteral("INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, N_NAKLAD, ID_CLIENT, CLIENT) "
                              "VALUES (1, '2026-02-10', '2041', 1, '%1')")
                   .arg(client));
        // 30 cans at 4150.50 make 124515, the sum the return pays back in full and the printed
        // order spells out in words.
        t.exec(QStringLiteral("INSERT INTO TOV_SALE (ID_TOVAR_SALE, NAME_TOVAR, ID_TOVAR, ID_SALE, PRICE, KOLVO_TOVAR, "
                              "SUMMA, NDS) VALUES (1, 'Масло подсолнечное рафинированное, канистра 10 л', 1, 1, 4150.50, "
                              "30, 124515, 20)"));
        t.exec(QStringLiteral("INSERT INTO KASSA (ID_KASSA, DATE_KASSA) VALUES (1, '2026-02-16')"));
        t.exec(QStringLiteral("INSERT INTO IS_KASSA (ID_KASSA, KOMU, ISHOD_ZA_CHTO, ISHOD_SUMMA) "
                              "VALUES (1, 'Сидоров С. С.', 'аванс на командировку', 12500)"));
        // Read while the hand-written row is the only one in IS_KASSA, so the maximum is its key;
        // after the return is posted it would no longer be.
        own = t.scalar(QStringLiteral("SELECT max(ID_ISHOD_KASSA) FROM IS_KASSA"));
        // Thirty cans back, the money from the cash book: 124 515,00.
        ret = createReturn(*t.db, returnInKind(), 1, QDate(2026, 2, 16));
        addReturnLine(*t.db, returnInKind(), ret, 1, 30);
        // Set before posting, while the entry's key is read from the return's row only after it.
        t.exec(QStringLiteral("UPDATE DOC_VOZP SET VOZVRAT_DENEG = '+' WHERE ID_VOZP = %1").arg(ret));
        ASSERT_TRUE(postStockDocument(*t.db, returnInKind(), ret).posted);
        entry = t.scalar(QStringLiteral("SELECT ID_ISHOD_KASSA FROM DOC_VOZP WHERE ID_VOZP = %1").arg(ret));
        // The return's number is read back, not assumed, since createReturn is not given one. The
        // date is the one passed to createReturn above.
        named = QStringLiteral("№ %1 от 16.02.2026")
                    .arg(t.value(QStringLiteral("SELECT N_VOZP FROM DOC_VOZP WHERE ID_VOZP = %1").arg(ret)).toString());
        // Closed so that the program works on the database through its own connection; stored()
        // and entries() reopen this one for the length of a query.
        t.db->close();
    }
    void TearDown() override
    {
        // The program goes first, while the variable still names the temporary database.
        app.reset();
        qputenv(Database::aliasName, oldAlias);
    }
    // Brings up the main window on the tab of the cash lists with the money-out list focused. The
    // window has to be shown and active: the notes' isVisible() and the key hints, which follow
    // the focus, depend on it.
    void start()
    {
        app = std::make_unique<Application>();
        app->start();
        auto *main = static_cast<QWidget *>(MainForm);
        main->show();
        QApplication::setActiveWindow(main);
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        MainForm->PageControl1->setCurrentIndex(3);
        MainForm->DBGrid12->setFocus();
    }
    // The money-out list's row of an entry, made current.
    int goTo(qint64 key)
    {
        // Looks the row up by its key, so the tests do not depend on the list's sort order.
        // Returns -1 and leaves the current row alone when the key is not there. The current cell
        // becomes column 0; a test that needs another column sets the index again with the row
        // returned.
        Dataset *out = MainForm->DBGrid12->dataset();
        const int col = out->fieldIndex(QStringLiteral("ID_ISHOD_KASSA"));
        for (int row = 0; row < out->rowCount(); ++row)
            if (out->cell(row, col).toLongLong() == key) {
                MainForm->DBGrid12->setCurrentIndex(MainForm->DBGrid12->model()->index(row, 0));
                return row;
            }
        return -1;
    }
    // Reads the database itself and not the program's datasets, so a check through it proves that
    // a change was written, or was not.
    QString stored(const QString &sql)
    {
        t.reopen();
        const QString v = t.value(sql).toString();
        t.db->close();
        return v;
    }
    // The money-out entries as stored: who, how much, in key order.
    QStringList entries()
    {
        // One line per entry, such as «Сидоров С. С.|12500.00|1»: payee, amount with two decimals,
        // cash day.
        t.reopen();
        QStringList out;
        {
            // The inner block ends the statement's life before the connection is closed below.
            auto st = t.db->prepare(QStringLiteral("SELECT KOMU, ISHOD_SUMMA, ID_KASSA FROM IS_KASSA ORDER BY ID_ISHOD_KASSA"));
            while (st.step())
                out << st.value(0).toString() + u'|' + QString::number(st.value(1).toDouble(), 'f', 2) + u'|' +
                           st.value(2).toString();
        }
        t.db->close();
        return out;
    }
};

// The whole refusal, which is also the text of the note above the list; the tests compare it word
// for word.
QString entryWords(const QString &named)
{
    return QStringLiteral("Запись внесена возвратом от покупателя %1: её нельзя изменить или удалить; измените или "
                          "отмените проведение возврата")
        .arg(named);
}

// Read-only with a note naming the return; typing, F2, Enter and Ctrl+Delete there each say why
// and change nothing, and the day holding it is not deleted; the day's other entry is typed and
// deleted as ever.
TEST_F(CashTabTest, TheEntryAReturnWroteIsReadOnlyAndNamesTheReturn)
{
    // Taken before the program starts, as the state to compare with. In key order was[0] is the
    // hand-written entry and was[1] the return's.
    const QStringList was = entries();
    ASSERT_EQ(was.size(), 2);
    start();
    DBGrid *out = MainForm->DBGrid12;
    // The order counts: the hand-written entry is looked up last and stays current, which the
    // check for a hidden note below relies on.
    const int row = goTo(entry), other = goTo(own);
    ASSERT_GE(row, 0);
    ASSERT_GE(other, 0);
    // Column 2 is the amount. An entry of the same day that no return wrote stays editable, so the
    // refusal belongs to the row and not to the list.
    EXPECT_TRUE(out->model()->flags(out->model()->index(other, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(MainForm->ReturnEntryNote->isVisible());
    goTo(entry);
    for (int c = 0; c < 3; ++c)
        EXPECT_FALSE(out->model()->flags(out->model()->index(row, c)) & Qt::ItemIsEditable) << c;
    EXPECT_TRUE(MainForm->ReturnEntryNote->isVisible());
    EXPECT_EQ(MainForm->ReturnEntryNote->text(), entryWords(named));

    struct Try {
        const char *what;
        std::function<void()> keys;
    };
    // Four ways to start a change or a deletion. The first two are used again below for the cash
    // day, by their index.
    const Try tries[] = {
        {"Ctrl+Delete", [&] { key(out, Qt::Key_Delete, Qt::ControlModifier); }},
        {"typing", [&] { typeText(out, QStringLiteral("9")); }},
        {"F2", [&] { key(out, Qt::Key_F2); }},
        {"Enter", [&] { key(out, Qt::Key_Return); }},
    };
    for (const Try &k : tries) {
        // Emptied before each try, so that the comparison with a list of one also catches a
        // message shown twice or left from the try before.
        dialogs.errors.clear();
        out->setCurrentIndex(out->model()->index(row, 2));
        k.keys();
        EXPECT_EQ(dialogs.errors, QStringList{entryWords(named)}) << k.what;
        // The refusal must come before the dataset enters its edit state, or an unwritten change
        // would be left pending on the row.
        EXPECT_FALSE(out->dataset()->editing()) << k.what;
    }
    // Ctrl+Delete was refused outright: nobody was asked to confirm a deletion that cannot be
    // done.
    EXPECT_TRUE(dialogs.questions.isEmpty());

    // The day holding it is neither deleted nor given another date: refused before any question.
    MainForm->DBGrid10->setFocus();
    EXPECT_FALSE(MainForm->DBGrid10->model()->flags(MainForm->DBGrid10->model()->index(0, 0)) & Qt::ItemIsEditable);
    // Only deletion and typing are tried for the day, the two acts its message names. Just the
    // beginning of the message is compared, as more text may follow it.
    for (const Try &k : {tries[0], tries[1]}) {
        dialogs.errors.clear();
        k.keys();
        ASSERT_EQ(dialogs.errors.size(), 1) << k.what;
        EXPECT_TRUE(dialogs.errors.front().startsWith(QStringLiteral("В кассовом дне есть запись возврата от покупателя %1: день "
                                                                     "нельзя удалить или перенести на другую дату")
                                                          .arg(named)))
            << dialogs.errors.front().toStdString();
    }
    EXPECT_TRUE(dialogs.questions.isEmpty());
    // Compared in the database after all the refusals: both entries are as they were and the cash
    // day is still there.
    EXPECT_EQ(entries(), was);
    EXPECT_EQ(stored(QStringLiteral("SELECT count(*) FROM KASSA")), QStringLiteral("1"));

    // The other entry, by keyboard: its amount typed over, then the entry deleted.
    dialogs.errors.clear();
    out->setFocus();
    // goTo runs first and makes column 0 current; its row is then used to move to the amount.
    out->setCurrentIndex(out->model()->index(goTo(own), 2));
    EXPECT_FALSE(MainForm->ReturnEntryNote->isVisible());
    typeText(out, QStringLiteral("13750"));
    key(out, Qt::Key_Return);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
    // The new amount is stored and the return's entry beside it is untouched.
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("Сидоров С. С.|13750.00|1"), was[1]}));
    out->setCurrentIndex(out->model()->index(goTo(own), 0));
    key(out, Qt::Key_Delete, Qt::ControlModifier);
    // The deletion of an ordinary entry asks exactly once, and the entry is gone afterwards, so
    // the note and the refusals have not disturbed the usual way.
    EXPECT_EQ(dialogs.questions.size(), 1);
    EXPECT_EQ(entries(), QStringList{was[1]});
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

// In a closed period both reasons hold; the closed period is named first, for every entry of
// the day, and the return's note still says whose the entry is.
TEST_F(CashTabTest, AClosedPeriodSpeaksBeforeTheReturn)
{
    {
        // A connection of the test's own, closed at the end of the block and so before the program
        // starts. The lock date 28.02.2026 lies after the cash day of 16.02.2026, which puts both
        // entries in the closed period.
        Database db;
        db.setSchema(&schema());
        db.openAlias(t.alias());
        setLockDate(db, QDate(2026, 2, 28));
    }
    start();
    DBGrid *out = MainForm->DBGrid12;
    // Both entries must give the same first reason, though only one of them belongs to a return.
    for (qint64 k : {entry, own}) {
        dialogs.errors.clear();
        out->setCurrentIndex(out->model()->index(goTo(k), 1));
        typeText(out, QStringLiteral("7"));
        ASSERT_EQ(dialogs.errors.size(), 1);
        EXPECT_TRUE(dialogs.errors.front().startsWith(QStringLiteral("Период закрыт по 28.02.2026"))) << dialogs.errors.front().toStdString();
        // The return's note follows the current row even here: shown for the return's entry,
        // hidden for the other.
        EXPECT_EQ(MainForm->ReturnEntryNote->isVisible(), k == entry);
    }
    EXPECT_TRUE(MainForm->KassaClosedNote->isVisible());
}

// Ctrl+P in the money-out list, the button above it and the list's context-menu command each
// preview the expense cash order of the current entry: the return's and any other alike.
TEST_F(CashTabTest, TheExpenseOrderOfAnyMoneyOutEntryIsPreviewedFromTheList)
{
    start();
    QStringList jobs;
    // Stands in for the preview: lays the job out and records it as title|payee|sum in words. A
    // part whose text is not found stays empty, and if several texts match, the last one counts.
    const JobPreviewer before = setJobPreviewer([&](const report::ReportJob &job) {
        const report::ReportDocument doc = layoutJob(job);
        QStringList texts = varnok::testing::flatTexts(doc);
        QString who, sum;
        for (const QString &s : texts) {
            if (s.startsWith(QStringLiteral("Сидоров")) || s.startsWith(QStringLiteral("ООО «Торговый дом")))
                who = s;
            if (s.startsWith(QStringLiteral("Сто двадцать четыре тысячи")) || s.startsWith(QStringLiteral("Двенадцать тысяч")))
                sum = s;
        }
        jobs << job.title + u'|' + who + u'|' + sum;
    });
    DBGrid *out = MainForm->DBGrid12;
    ASSERT_TRUE(out->actions().contains(MainForm->ExpenseOrderItem));
    EXPECT_EQ(MainForm->ExpenseOrderItem->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
    // The hint is built from the list's own actions, so it also shows that the command is on the
    // list, enabled and visible while the list has the focus.
    EXPECT_TRUE(MainForm->KeyHintsLine->text().contains(QStringLiteral("Ctrl+P — расходный ордер")))
        << MainForm->KeyHintsLine->text().toStdString();
    // The calls below give the four jobs in this order: Ctrl+P on the return's entry, the button
    // on the hand-written one, the menu command on the same entry, and Ctrl+P on a new entry.
    goTo(entry);
    key(out, Qt::Key_P, Qt::ControlModifier);
    goTo(own);
    QTest::mouseClick(MainForm->ExpenseOrderButton, Qt::LeftButton);
    MainForm->ExpenseOrderItem->trigger();
    // A new entry typed and not yet written is written first, then printed.
    out->setFocus();
    out->setCurrentIndex(out->model()->index(goTo(own), 0));
    key(out, Qt::Key_Insert);
    typeText(out, QStringLiteral("Сидоров П. П."));
    // Pressed straight after the typing, with no Enter between, so the command itself has to get
    // the entry written.
    key(out, Qt::Key_P, Qt::ControlModifier);
    // Put back before the assertion on the number of jobs, which may leave the test early: the
    // replacement holds references to local variables.
    setJobPreviewer(before);
    const QString order = QStringLiteral("Расходный кассовый ордер");
    ASSERT_EQ(jobs.size(), 4);
    // The payee's text begins with the client's name and also carries the contact person from
    // CLIENT, which the next check looks for.
    EXPECT_TRUE(jobs[0].startsWith(order + u'|' + client)) << jobs[0].toStdString();
    EXPECT_TRUE(jobs[0].contains(QStringLiteral("Кузнецова Ольга Владимировна"))) << jobs[0].toStdString();
    // 124515 in words, the whole value of the thirty cans returned.
    EXPECT_TRUE(jobs[0].endsWith(QStringLiteral("|Сто двадцать четыре тысячи пятьсот пятнадцать рублей")))
        << jobs[0].toStdString();
    // Compared in full: the hand-written entry prints its own payee and 12500 in words, with
    // nothing of the return's order before it.
    EXPECT_EQ(jobs[1], order + QStringLiteral("|Сидоров С. С.|Двенадцать тысяч пятьсот рублей"));
    EXPECT_EQ(jobs[2], jobs[1]);
    // Ends with an empty sum because only the payee was typed into the new entry.
    EXPECT_EQ(jobs[3], order + QStringLiteral("|Сидоров П. П.|"));
    // The two entries from SetUp and the new one, which shows that printing it has stored it.
    EXPECT_EQ(entries().size(), 3);
    EXPECT_TRUE(dialogs.errors.isEmpty()) << dialogs.errors.join(u'\n').toStdString();
}

} // namespace
