// The journal and document windows of the warehouse documents, used by keyboard alone.
#include "StockFixture.h"

#include "DBGrid.h"
#include "PageText.h"
#include "Returns.h"
#include "Query.h"
#include "ReportRunner.h"
#include "StockJournal.h"
#include "Table.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>
#include <QLabel>
#include <QLocale>
#include <QLineEdit>

using namespace varnok;
using namespace varnok::testing;

namespace {

// Drives the journal and document windows of the stock documents with key presses and checks each
// outcome in the widgets, in the SQL tables and in the messages that dialogs collects. The usual
// path is a journal for one document kind, Insert on its grid, the window taken from
// journal.document(), a code, a quantity, then F9. Windows must be active before focus and keys
// are used on them. A menu or picker holds up the key press that opened it, so its own keys are
// put on a timer beforehand. Typed input that should be stored goes through typeIn, which ends
// with Return.
struct StockWindows : StockFixture {
    // Gathers the texts of error messages and questions. The lists grow through a test, so a step
    // that provokes an error clears them before the next check for an empty list.
    Dialogs dialogs;
    // STOCK_SHOTS names a folder: the windows are saved there as pictures to look at.
    void shot(QWidget *w, const char *name)
    {
        // With the variable unset the folder name is empty and nothing is written, so an ordinary
        // run leaves no files behind.
        const QString dir = qEnvironmentVariable("STOCK_SHOTS");
        if (!dir.isEmpty())
            w->grab().save(dir + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".png"));
    }
    // Return is what makes the code field look up its goods and the grid store its cell. Tests
    // about unfinished input call typeText alone, which leaves the cell's editor open.
    void typeIn(QWidget *w, const QString &text)
    {
        typeText(w, text);
        key(w, Qt::Key_Return);
    }
    // Keys for the menu that opens next (a picker's list), sent once it is up.
    void inNextMenu(std::vector<int> keys)
    {
        // The keys are captured by value because this method has returned long before the timer
        // fires. Call it before the key that opens the menu: that key press does not come back
        // until the menu closes. If no popup is up after 50 ms, no key is sent and the checks that
        // follow fail.
        QTimer::singleShot(50, [keys] {
            if (QWidget *popup = QApplication::activePopupWidget())
                for (int k : keys)
                    QTest::keyClick(popup, Qt::Key(k));
        });
    }
};

// Follows one write-off from Insert to posting and back. Product 1 starts at 120 and product 3 at
// 14, and every stock figure below is counted from these.
TEST_F(StockWindows, AWriteOffIsMadeFoundByCodeCountedAndPostedByKeyboard)
{
    // The journal is told which kind of document it works with; the same window class serves
    // write-offs, stocktakings, transfers and returns in the tests below.
    StockJournalForm journal(*t.db, writeOffKind());
    journal.show();
    journal.grid()->setFocus();
    key(journal.grid(), Qt::Key_Insert);
    // Insert has already made the document and opened its window by the time the key call returns.
    // The pointer is asserted, not just expected, since everything after it goes through it.
    StockDocumentForm *doc = journal.document();
    ASSERT_NE(doc, nullptr);
    // Qt gives the keyboard to a widget only within the active window, so the focus changes below
    // would have no effect before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc));
    EXPECT_EQ(doc->header()->fieldByName(u"DATA_SPIS").asDate(), QDate::currentDate());
    // A code typed (or scanned) adds the line and leaves the keyboard on its quantity.
    doc->codeField()->setFocus();
    // The lookup is by the goods' code here; the same field takes a part of the name further down.
    typeIn(doc->codeField(), QStringLiteral("КР-0101"));
    ASSERT_EQ(doc->lines()->rowCount(), 1);
    // The current column is compared by its field name, so the check holds wherever the quantity
    // column stands in the grid.
    EXPECT_EQ(doc->grid()->columns()[doc->grid()->currentIndex().column()].field, QStringLiteral("KOLVO"));
    // No click or focus change comes first: the line just added must already have its quantity
    // cell current.
    typeIn(doc->grid(), QStringLiteral("12"));
    EXPECT_EQ(t.value(QStringLiteral("SELECT KOLVO FROM TOV_SPIS")).toDouble(), 12);
    // The sum is stored along with the quantity: 12 at 61,40 makes 736,80.
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("SELECT SUMMA FROM TOV_SPIS")).toDouble(), 12 * 61.40);
    // Part of a name: the only match is taken.
    doc->codeField()->setFocus();
    typeIn(doc->codeField(), QStringLiteral("сахар"));
    ASSERT_EQ(doc->lines()->rowCount(), 2);
    typeIn(doc->grid(), QStringLiteral("2"));
    // The totals count lines, not units: two lines here, though they hold 12 + 2 = 14 units.
    EXPECT_TRUE(doc->totals()->text().contains(QStringLiteral("Строк: 2"))) << doc->totals()->text().toStdString();
    shot(doc, "write-off");
    // On a document not yet posted F9 posts it; on a posted one the same key takes the posting
    // back, as the journal does below.
    key(doc->grid(), Qt::Key_F9);
    EXPECT_EQ(dialogs.errors, QStringList());
    EXPECT_TRUE(isPosted(*t.db, writeOffKind(), doc->doc()));
    // 120 less the 12 written off.
    EXPECT_EQ(stock(1), 108);
    // The goods found by «сахар» are product 3: 14 less 2.
    EXPECT_EQ(stock(3), 12);
    // A posted document's lines are not typed over.
    typeText(doc->grid(), QStringLiteral("5"));
    key(doc->grid(), Qt::Key_Return);
    // Still 12 + 2. Had the 5 replaced either quantity, the sum would be 17 or 7.
    EXPECT_EQ(t.value(QStringLiteral("SELECT SUM(KOLVO) FROM TOV_SPIS")).toDouble(), 14);
    // Closes the document's window, after which the journal's row must show the new state.
    // journal.document() goes on returning this document, and the check after the next F9 uses
    // that.
    doc->accept();
    journal.grid()->setFocus();
    EXPECT_EQ(journal.journal()->fieldByName(u"POSTED").asString(), QStringLiteral("Да"));
    shot(&journal, "write-off-journal");
    key(journal.grid(), Qt::Key_F9); // taken back from the journal
    EXPECT_FALSE(isPosted(*t.db, writeOffKind(), journal.document()->doc()));
    // Taking the posting back returns the 12 units.
    EXPECT_EQ(stock(1), 120);
    EXPECT_EQ(problems(), QStringList());
}

// Two of the four goods differ from the book figures, one up and one down by the same 3 units.
// Their prices differ, so surplus and shortage mixed up would show in the sums.
TEST_F(StockWindows, AStocktakingIsFilledCountedAndPostedAndItsTotalsShowSurplusAndShortage)
{
    StockJournalForm journal(*t.db, stocktakingKind());
    journal.show();
    journal.grid()->setFocus();
    key(journal.grid(), Qt::Key_Insert);
    StockDocumentForm *doc = journal.document();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc));
    // Puts the warehouse's goods into the document, four lines, before any count is typed.
    doc->fill();
    ASSERT_EQ(doc->lines()->rowCount(), 4);
    // Against the book: 117 for 120 is a shortage of 3, 83 for 80 is a surplus of 3, and 14 for 14
    // is no difference.
    const std::pair<const char *, const char *> counts[] = {{"КР-0101", "117"}, {"КР-0102", "83"}, {"БК-0201", "14"}};
    for (const auto &[code, qty] : counts) {
        // Typing the quantity leaves the keyboard in the grid on the first pass, so the code field
        // is given it explicitly each time.
        doc->codeField()->setFocus();
        // The codes hold Cyrillic letters and need UTF-8 decoding; the quantities are plain
        // digits.
        typeIn(doc->codeField(), QString::fromUtf8(code));
        typeIn(doc->grid(), QString::fromLatin1(qty));
    }
    doc->codeField()->setFocus();
    // The fourth line is found by name. Its 300 agrees with the book, which is why neither total
    // below goes beyond 3 units.
    typeIn(doc->codeField(), QStringLiteral("Соль"));
    typeIn(doc->grid(), QStringLiteral("300"));
    EXPECT_EQ(dialogs.errors, QStringList());
    // 83 - 80 = 3 units at 74,15 make 222,45.
    EXPECT_TRUE(doc->totals()->text().contains(QStringLiteral("Излишки: 3 на сумму 222,45"))) << doc->totals()->text().toStdString();
    // 120 - 117 = 3 units at 61,40 make 184,20. Surplus and shortage are kept apart and not set
    // off against each other.
    EXPECT_TRUE(doc->totals()->text().contains(QStringLiteral("Недостача: 3 на сумму 184,20"))) << doc->totals()->text().toStdString();
    shot(doc, "stocktaking");
    key(doc->grid(), Qt::Key_F9);
    EXPECT_EQ(dialogs.errors, QStringList());
    // Posting brings the stock to the counted figure, down from 120 here and up from 80 for
    // product 2.
    EXPECT_EQ(stock(1), 117);
    EXPECT_EQ(stock(2), 83);
    EXPECT_EQ(problems(), QStringList());
}

// F9 goes by what the window shows: a document another workstation posted since is refused,
// not un-posted under the user who meant to post it.
TEST_F(StockWindows, F9OnADocumentAnotherWorkstationPostedMeanwhileIsRefused)
{
    // The document is made directly in the database, with one line of 5 units of product 1,
    // because the window must open on one that already exists.
    const qint64 id = writeOff(QStringLiteral("2026-03-02"));
    line(writeOffKind(), id, 1, 5, QStringLiteral("порча"));
    // Opened while the document is still unposted. That is the state the window goes on showing,
    // and the one F9 is judged by.
    StockDocumentForm form(*t.db, writeOffKind(), id);
    form.show();
    StockDocumentForm *doc = &form;
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc));
    {
        // A second connection plays the other workstation. The block ends its life before F9 is
        // pressed, so it is not in the way of what the form does next.
        auto other = t.another();
        ASSERT_TRUE(postStockDocument(*other, writeOffKind(), id).posted);
    }
    doc->grid()->setFocus();
    key(doc->grid(), Qt::Key_F9);
    EXPECT_EQ(dialogs.errors, QStringList{QStringLiteral("Запись изменена другим пользователем")});
    // Still posted: the refused F9 did not turn into taking the posting back.
    EXPECT_TRUE(isPosted(*t.db, writeOffKind(), id));
    // 120 - 5, taken off once. Posting twice would give 110, un-posting 120.
    EXPECT_EQ(stock(1), 115);
}

// The refusal comes at F9, after the line has been entered; the document stays unposted and can
// still be worked on.
TEST_F(StockWindows, ATransferToTheSameWarehouseIsRefusedWithTheReason)
{
    StockJournalForm journal(*t.db, transferKind());
    journal.show();
    journal.grid()->setFocus();
    key(journal.grid(), Qt::Key_Insert);
    StockDocumentForm *doc = journal.document();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc));
    // The destination is set in the table behind the window's back, equal to the sending
    // warehouse. There is no WHERE because this is the one transfer in the database.
    t.exec(QStringLiteral("UPDATE DOC_PEREM SET ID_SKLAD_TO = 1"));
    // The window read its header before the UPDATE; without a refresh it would go on with the old
    // destination.
    doc->header()->refresh();
    doc->codeField()->setFocus();
    typeIn(doc->codeField(), QStringLiteral("КР-0102"));
    // Gives the document a line with a quantity, so that the warehouses are the reason left to
    // refuse it.
    typeIn(doc->grid(), QStringLiteral("5"));
    shot(doc, "transfer");
    key(doc->grid(), Qt::Key_F9);
    EXPECT_EQ(dialogs.errors, QStringList{QStringLiteral("Перемещение: склад-получатель совпадает со складом-отправителем")});
    EXPECT_FALSE(isPosted(*t.db, transferKind(), doc->doc()));
    // A code the warehouse does not have is told.
    dialogs.errors.clear();
    // The keyboard was last in the grid, and a code has to be typed into the code field.
    doc->codeField()->setFocus();
    typeIn(doc->codeField(), QStringLiteral("НЕТ-1"));
    EXPECT_EQ(dialogs.errors, QStringList{QStringLiteral("На складе нет товара с шифром или наименованием «НЕТ-1»")});
}

// Checks that a product made by posting a transfer lands in the group picked on the document, and
// that no new group appears beside it.
TEST_F(StockWindows, ATransferMakesTheProductsTheDestinationLacksInTheGroupChosenOnIt)
{
    StockJournalForm journal(*t.db, transferKind());
    journal.show();
    journal.grid()->setFocus();
    key(journal.grid(), Qt::Key_Insert);
    StockDocumentForm *doc = journal.document();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc));
    // The two lists are found by object name, which is the name of the header field each one
    // edits.
    auto *to = doc->findChild<QComboBox *>(QStringLiteral("ID_SKLAD_TO"));
    auto *group = doc->findChild<QComboBox *>(QStringLiteral("ID_KATEG_TO"));
    ASSERT_TRUE(to && group);
    to->setFocus();
    // Down on a closed combo box moves to the next entry without opening the list. The choice must
    // reach the header field at once, with no Return.
    key(to, Qt::Key_Down); // «Северный»
    EXPECT_EQ(doc->header()->fieldByName(u"ID_SKLAD_TO").asInteger(), 2);
    QStringList groups;
    for (int i = 0; i < group->count(); ++i)
        groups << group->itemText(i);
    // Choosing the warehouse has refilled the second list: first the entry for a group of the same
    // name, then the destination's own group.
    EXPECT_EQ(groups, (QStringList{"группа того же названия", "Крупы"}));
    group->setFocus();
    // One step down from the first entry is «Крупы», whose id in the destination warehouse is 3.
    key(group, Qt::Key_Down);
    EXPECT_EQ(doc->header()->fieldByName(u"ID_KATEG_TO").asInteger(), 3);
    doc->codeField()->setFocus();
    typeIn(doc->codeField(), QStringLiteral("БК-0201"));
    typeIn(doc->grid(), QStringLiteral("4"));
    key(doc->grid(), Qt::Key_F9);
    EXPECT_EQ(dialogs.errors, QStringList());
    // The sent product is number 3 itself, so it is excluded by id. The other row with the same
    // code is the one posting made, and it must be in group 3.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT ID_KATEG FROM TOVAR WHERE SHIFR = 'БК-0201' AND ID_TOVAR <> 3")), 3);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM \"GROUP\"")), 3) << "no group made";
    // 14 less the 4 sent away.
    EXPECT_EQ(stock(3), 10);
    EXPECT_EQ(problems(), QStringList());
}

// A customer return by keyboard: the sale picked by its number, a line from its lines, the
// quantity typed and capped, «брак» chosen, the money back, F9.
TEST_F(StockWindows, ACustomerReturnIsMadeFromASaleByKeyboardAndPosted)
{
    // Product 1, ten units at 100 each; the cap on the return and the refund below are counted
    // from this sale.
    sell("10.02.26", 1, 10);
    // A second sale gives the picker's filter something to leave out.
    sell("11.02.26", 2, 5);
    t.exec(QStringLiteral("UPDATE DOC_SALE SET N_NAKLAD = '2041', CLIENT = 'ООО «Вега»' WHERE DATA_SALE = '2026-02-10'"));
    // Read after the sales, since the return is to be compared with the stock they left.
    const double before = stock(1);
    StockJournalForm journal(*t.db, returnInKind());
    journal.show();
    journal.grid()->setFocus();
    // Null and -1 mean the timer found no picker, which tells that failure apart from a picker
    // with an empty list.
    ReturnSourcePicker *seen = nullptr;
    int listed = -1;
    // The picker is modal and runs inside the Insert key press, so its keys are arranged first.
    // Capturing locals by reference works because they are still alive while that key press is
    // running.
    QTimer::singleShot(50, [&] {
        auto *picker = qobject_cast<ReturnSourcePicker *>(QApplication::activeModalWidget());
        if (!picker)
            return;
        // Kept just to be compared with null afterwards; the picker may be gone by then.
        seen = picker;
        typeText(picker->filter(), QStringLiteral("2041"));
        listed = picker->list()->rowCount();
        shot(picker, "return-in-picker");
        // Return in the filter takes the sale found, without moving to the list.
        QTest::keyClick(picker->filter(), Qt::Key_Return);
    });
    key(journal.grid(), Qt::Key_Insert);
    ASSERT_NE(seen, nullptr);
    EXPECT_EQ(listed, 1);
    StockDocumentForm *doc = journal.document();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc));
    // The labels are found by object name and must show the client and the sale as picked.
    EXPECT_EQ(doc->findChild<QLabel *>(QStringLiteral("Partner"))->text(), QStringLiteral("ООО «Вега»"));
    EXPECT_EQ(doc->findChild<QLabel *>(QStringLiteral("Source"))->text(), QStringLiteral("№ 2041 от 10.02.2026"));
    // Insert offers the sale's lines; the one taken leaves the keyboard on its quantity.
    doc->grid()->setFocus();
    // The menu opens with its first line ready to take, so a single Return is enough.
    inNextMenu({Qt::Key_Return});
    key(doc->grid(), Qt::Key_Insert);
    ASSERT_EQ(doc->lines()->rowCount(), 1);
    EXPECT_EQ(doc->grid()->columns()[doc->grid()->currentIndex().column()].field, QStringLiteral("KOLVO"));
    // Over the cap on purpose: 10 sold less 0 returned leaves 10, and 12 is refused as soon as it
    // is entered.
    typeIn(doc->grid(), QStringLiteral("12"));
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains(QStringLiteral("продано 10, уже возвращено 0; вернуть можно не больше 10, а в документе 12")))
        << dialogs.errors[0].toStdString();
    dialogs.errors.clear();
    // Drops the refused text, so that the 4 is typed into a fresh cell and not after the 12.
    key(doc->grid(), Qt::Key_Escape);
    typeIn(doc->grid(), QStringLiteral("4"));
    EXPECT_EQ(dialogs.errors, QStringList());
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("SELECT KOLVO FROM TOV_VOZP")).toDouble(), 4);
    EXPECT_TRUE(doc->totals()->text().contains(QStringLiteral("Итого 400,00"))) << doc->totals()->text().toStdString();
    // Where the goods go: Ctrl+Enter on the column, «брак».
    int place = 0;
    // The column is looked up by field name, since its place in the grid is not fixed here.
    for (int c = 0; c < doc->grid()->columns().size(); ++c)
        if (doc->grid()->columns()[c].field == QLatin1String("KUDA"))
            place = c;
    doc->grid()->setFocus();
    doc->grid()->setCurrentIndex(doc->grid()->model()->index(0, place));
    // Down then Return takes the second entry of the list, «брак».
    inNextMenu({Qt::Key_Down, Qt::Key_Return});
    key(doc->grid(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(t.value(QStringLiteral("SELECT KUDA FROM TOV_VOZP")).toString(), QStringLiteral("брак"));
    doc->moneyBack()->setFocus();
    // Space ticks the box, and the mark must be in the table at once, before posting reads it.
    key(doc->moneyBack(), Qt::Key_Space);
    EXPECT_EQ(t.value(QStringLiteral("SELECT VOZVRAT_DENEG FROM DOC_VOZP")).toString(), QStringLiteral("+"));
    shot(doc, "return-in");
    doc->grid()->setFocus();
    key(doc->grid(), Qt::Key_F9);
    EXPECT_EQ(dialogs.errors, QStringList());
    EXPECT_TRUE(isPosted(*t.db, returnInKind(), doc->doc()));
    EXPECT_EQ(stock(1), before) << "defective goods do not come back to the stock";
    // 4 units at 100 go out of the cash book. The refund is made although the goods are defective
    // and stay out of the stock.
    EXPECT_NEAR(t.value(QStringLiteral("SELECT SUM(ISHOD_SUMMA) FROM IS_KASSA")).toDouble(), 400, 1e-9);
    // Once posted, the refund can no longer be switched on or off.
    EXPECT_FALSE(doc->moneyBack()->isEnabled());
    doc->accept();
    journal.grid()->setFocus();
    EXPECT_EQ(journal.journal()->fieldByName(u"PARTNER").asString(), QStringLiteral("ООО «Вега»"));
    EXPECT_EQ(journal.journal()->fieldByName(u"SOURCE_DATE").asString(), QStringLiteral("10.02.2026"));
    shot(&journal, "return-in-journal");
    // A second return of the line: what is left, and no more.
    journal.chooseSource = [&] { return t.scalar(QStringLiteral("SELECT ID_SALE FROM DOC_SALE WHERE N_NAKLAD = '2041'")); };
    key(journal.grid(), Qt::Key_Insert);
    // The journal has a new document, so the pointer is taken again; the earlier one must not be
    // used from here on.
    doc = journal.document();
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc));
    doc->codeField()->setFocus();
    typeIn(doc->codeField(), QStringLiteral("гречка"));
    // One over what is left: 10 sold less the 4 of the first, posted return makes 6.
    typeIn(doc->grid(), QStringLiteral("7"));
    ASSERT_EQ(dialogs.errors.size(), 1) << dialogs.errors.join(QStringLiteral(" / ")).toStdString();
    EXPECT_TRUE(dialogs.errors[0].contains(QStringLiteral("продано 10, уже возвращено 4; вернуть можно не больше 6, а в документе 7")))
        << dialogs.errors[0].toStdString();
    EXPECT_EQ(problems(), QStringList());
}

// The sales document keeps fifty letters of the client's name: the picker finds the sale by any
// part of the name the client card holds, and the windows show it whole.
TEST_F(StockWindows, AReturnFindsAndNamesTheClientByTheWholeName)
{
    // Well over fifty letters. The part typed into the filter below comes after the fiftieth, so a
    // search in the sale's own copy of the name could not find it.
    const QString name = QStringLiteral("Общество с ограниченной ответственностью «Торгово-промышленная компания "
                                        "„Северо-Западный продовольственный альянс“»");
    // Both sales belong to the one client, so a search by name should list two.
    sell("10.02.26", 1, 10);
    sell("11.02.26", 2, 5);
    t.exec(QStringLiteral("UPDATE CLIENT SET CLIENT = '%1' WHERE ID_CLIENT = 1").arg(name));
    // The stored copy is cut as the sales document would cut it; here it ends at «Торгово-».
    t.exec(QStringLiteral("UPDATE DOC_SALE SET CLIENT = '%1'").arg(name.left(50)));
    // One sale gets a number, by which it is chosen later without the picker.
    t.exec(QStringLiteral("UPDATE DOC_SALE SET N_NAKLAD = '7731' WHERE DATA_SALE = '2026-02-10'"));
    StockJournalForm journal(*t.db, returnInKind());
    journal.show();
    journal.grid()->setFocus();
    int listed = -1;
    QString shown;
    QTimer::singleShot(50, [&] {
        auto *picker = qobject_cast<ReturnSourcePicker *>(QApplication::activeModalWidget());
        if (!picker)
            return;
        typeText(picker->filter(), QStringLiteral("продовольственный альянс"));
        listed = picker->list()->rowCount();
        // An empty list has no item to read, so the text is taken only if a row is there;
        // otherwise the comparison below fails instead of the program.
        if (listed > 0)
            shown = picker->list()->item(0, 2)->text();
        typeText(picker->filter(), QStringLiteral("»"));
        // Leaves without choosing. This pass is about the list alone, and the document is made by
        // the second Insert.
        QTest::keyClick(picker->filter(), Qt::Key_Escape);
    });
    key(journal.grid(), Qt::Key_Insert);
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(shown, name);
    journal.chooseSource = [&] { return t.scalar(QStringLiteral("SELECT ID_SALE FROM DOC_SALE WHERE N_NAKLAD = '7731'")); };
    // With chooseSource set, the sale comes from that function and no picker has to be answered.
    key(journal.grid(), Qt::Key_Insert);
    StockDocumentForm *doc = journal.document();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc));
    // The window takes the name from the client card; the sale itself holds just the first fifty
    // letters.
    EXPECT_EQ(doc->findChild<QLabel *>(QStringLiteral("Partner"))->text(), name);
    doc->accept();
    journal.grid()->setFocus();
    EXPECT_EQ(journal.journal()->fieldByName(u"PARTNER").asString(), name);
    EXPECT_EQ(dialogs.errors, QStringList());
}

// A scanner types the 13 digits and Enter a few milliseconds apart into whatever has the
// keyboard: after the quantity of a scanned line the keyboard is back in the code field, so the
// next scan takes its line. Quantities show as typed, the totals in words whole, and the lines
// Insert offers keep their figures in view however long the names.
TEST_F(StockWindows, AReturnIsScannedLineByLineAndShowsItsFiguresWhole)
{
    // Long enough to push figures out of a menu or a column if nothing held it back.
    const QString longName = QStringLiteral("Станок токарно-винторезный настольный с числовым программным управлением, "
                                            "модель ТВ-16, в комплекте с трёхкулачковым патроном и набором резцов, паспорт");
    t.exec(QStringLiteral("UPDATE TOVAR SET SHIFR = '4600123410005' WHERE ID_TOVAR = 1"));
    t.exec(QStringLiteral("UPDATE TOVAR SET SHIFR = '4600123410012', NAME_TOVAR = '%1' WHERE ID_TOVAR = 2").arg(longName));
    // The goods were changed by SQL, so the open table is read again before sales are made from
    // it.
    m->dm2->TovarTable->refresh();
    sell("10.02.26", 1, 10);
    sell("10.02.26", 2, 5);
    // A quantity with three decimals, to show whether the grid rounds it.
    sell("10.02.26", 3, 2.375);
    // A large price makes the totals in words run over more than one line.
    t.exec(QStringLiteral("UPDATE TOV_SALE SET PRICE = 987654.37, NDS = 20"));
    // A sale's line has its own copy of the name, so the goods' row alone is not enough.
    t.exec(QStringLiteral("UPDATE TOV_SALE SET NAME_TOVAR = '%1' WHERE ID_TOVAR = 2").arg(longName));
    const qint64 sale = t.scalar(QStringLiteral("SELECT min(ID_SALE) FROM DOC_SALE"));
    // Moves all three lines under the oldest sale, so that one return can take them all.
    t.exec(QStringLiteral("UPDATE TOV_SALE SET ID_SALE = %1").arg(sale));
    StockJournalForm journal(*t.db, returnInKind());
    journal.show();
    journal.chooseSource = [&] { return sale; };
    journal.grid()->setFocus();
    key(journal.grid(), Qt::Key_Insert);
    StockDocumentForm *doc = journal.document();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc));
    // Each key goes to whatever has the keyboard at that moment, looked up anew. If the focus
    // strayed between digits, the code would be split between widgets, just as with a real
    // scanner.
    auto scan = [&](const char *code) {
        for (const char *c = code; *c; ++c) {
            QTest::keyClick(focused(doc), *c);
            // Lets the event loop run between digits, so focus changes waiting in it take effect
            // in mid-scan as they would at a real desk.
            QTest::qWait(5);
        }
        QTest::keyClick(focused(doc), Qt::Key_Return);
    };
    // F3 brings the keyboard to the code field for the first scan; the second scan gets no such
    // help.
    key(doc, Qt::Key_F3);
    scan("4600123410005");
    typeIn(doc->grid(), QStringLiteral("2,5"));
    QTest::qWait(20); // the storekeeper takes the next item
    EXPECT_EQ(QApplication::focusWidget(), doc->codeField());
    scan("4600123410012");
    typeIn(doc->grid(), QStringLiteral("1"));
    ASSERT_EQ(dialogs.errors, QStringList());
    QStringList taken;
    // Read in the order the lines were added. The Russian locale writes 2.5 as 2,5, which is the
    // form compared below.
    for (auto st = t.db->prepare(QStringLiteral("SELECT SHIFR, KOLVO FROM TOV_VOZP ORDER BY ID_TOV_VOZP")); st.step();)
        taken << st.value(0).toString() + QLatin1Char(' ') + QLocale(QLocale::Russian).toString(st.value(1).toDouble());
    EXPECT_EQ(taken, (QStringList{QStringLiteral("4600123410005 2,5"), QStringLiteral("4600123410012 1")}));
    // Two lines are there from the scans; filling brings in the third line of the sale.
    doc->fill();
    ASSERT_EQ(doc->lines()->rowCount(), 3);
    int qty = 0;
    // Finds the quantity column by its field.
    for (int c = 0; c < doc->grid()->columns().size(); ++c)
        if (doc->grid()->columns()[c].field == QLatin1String("KOLVO"))
            qty = c;
    // The line filled from the sale carries its whole 2.375, shown with all three decimals.
    EXPECT_EQ(doc->grid()->model()->index(2, qty).data().toString(), QStringLiteral("2,375"));
    // The text offered for editing has the decimal comma too, so it reads as it was typed.
    EXPECT_EQ(doc->grid()->model()->index(0, qty).data(Qt::EditRole).toString(), QStringLiteral("2,5"));
    // The thirteen digits of a bar code are seen whole.
    EXPECT_GT(doc->grid()->columnWidth(0), doc->grid()->fontMetrics().horizontalAdvance(QStringLiteral("4600123410005")));
    // Six-digit sums: the totals in words take more than a line, all shown, on a smaller screen too.
    doc->resize(900, 560);
    // The resize reaches the layout through the event loop; measured earlier, the label would
    // still have its old size.
    QApplication::processEvents();
    EXPECT_TRUE(doc->totals()->text().contains(QStringLiteral("копе"))) << doc->totals()->text().toStdString();
    // heightForWidth is the height the wrapped text needs at the label's present width. Anything
    // less would hide its last line.
    EXPECT_GE(doc->totals()->height(), doc->totals()->heightForWidth(doc->totals()->width()))
        << "the totals in words are cut: " << doc->totals()->text().toStdString();
    shot(doc, "return-in-scanned");
    // Insert: every line with what it sold and what came back, inside the screen.
    QStringList offered;
    // Zero until a menu is measured. The check for more than zero keeps the width limit from
    // passing when no menu came up.
    int menuWidth = 0, screenWidth = 0;
    // inNextMenu cannot serve here, because the menu's texts and size have to be read before it
    // closes.
    QTimer::singleShot(50, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (QAction *a : menu->actions())
                offered << a->text();
            menuWidth = menu->sizeHint().width();
            screenWidth = menu->screen()->availableGeometry().width();
            // Closes the menu without taking a line, so the document stays as it was.
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
    doc->grid()->setFocus();
    key(doc->grid(), Qt::Key_Insert);
    // All three lines are offered although the document already holds each of them.
    ASSERT_EQ(offered.size(), 3);
    // The second line has a return in this very document, but as a draft it does not count: 5
    // sold, 0 returned.
    EXPECT_TRUE(offered[1].endsWith(QStringLiteral("продано 5, возвращено 0"))) << offered[1].toStdString();
    EXPECT_GT(menuWidth, 0);
    // Three quarters of the screen's usable width is the limit, whatever the length of the name.
    EXPECT_LE(menuWidth, screenWidth * 3 / 4) << offered[1].toStdString();
    EXPECT_EQ(dialogs.errors, QStringList());
}

// The journal by keyboard: Ctrl+F and a number, a date or a part of the client's name narrow
// it with every column still shown, Enter opens the one found; a draft is deleted after the
// question, a posted one refused; a new document takes the number after the largest, not one a
// document still has.
TEST_F(StockWindows, AReturnsJournalFindsOpensAndDeletesByKeyboard)
{
    sell("10.02.26", 1, 10);
    sell("11.02.26", 2, 5);
    t.exec(QStringLiteral("INSERT INTO CLIENT (CLIENT) VALUES ('ИП Морозов Алексей Николаевич')"));
    t.exec(QStringLiteral("UPDATE DOC_SALE SET ID_CLIENT = 2, CLIENT = 'ИП Морозов Алексей Николаевич' WHERE DATA_SALE = '2026-02-11'"));
    const qint64 vega = t.scalar(QStringLiteral("SELECT ID_SALE FROM DOC_SALE WHERE ID_CLIENT = 1"));
    const qint64 morozov = t.scalar(QStringLiteral("SELECT ID_SALE FROM DOC_SALE WHERE ID_CLIENT = 2"));
    // The three returns get the numbers 1, 2 and 3 in this order. The searches, the deletion and
    // the next number below depend on it.
    const qint64 a = createReturn(*t.db, returnInKind(), vega, QDate(2026, 2, 12));
    const qint64 b = createReturn(*t.db, returnInKind(), morozov, QDate(2026, 2, 13));
    const qint64 c = createReturn(*t.db, returnInKind(), vega, QDate(2026, 2, 14));
    // Just the middle one is filled and posted. The other two have no lines, so the journal shows
    // them with a sum of 0,00.
    fillReturn(*t.db, returnInKind(), b);
    ASSERT_TRUE(postStockDocument(*t.db, returnInKind(), b).posted);
    StockJournalForm journal(*t.db, returnInKind());
    journal.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&journal));
    journal.grid()->setFocus();
    // Reads the grid as it stands at each call, one string a row with cells joined by a bar. A
    // column lost in filtering would change the string, so the comparisons cover columns as well
    // as rows.
    auto rows = [&] {
        QStringList out;
        const QAbstractItemModel *model = journal.grid()->model();
        for (int r = 0; r < model->rowCount(); ++r) {
            QStringList cells;
            for (int col = 0; col < model->columnCount(); ++col)
                cells << model->index(r, col).data().toString();
            out << cells.join(u'|');
        }
        return out;
    };
    EXPECT_EQ(rows().size(), 3);
    key(journal.grid(), Qt::Key_F, Qt::ControlModifier);
    // The field is taken as whatever has the keyboard after Ctrl+F, which checks the shortcut at
    // the same time.
    auto *field = qobject_cast<QLineEdit *>(QApplication::focusWidget());
    ASSERT_NE(field, nullptr) << "Ctrl+F goes to the find field";
    struct Case {
        const char *typed;
        QStringList shown;
    };
    // The sum is 5 units at 100. The gap before the sale's date is its number, which this sale
    // does not have.
    const QString morozovRow = QStringLiteral("13.02.2026|2|ИП Морозов Алексей Николаевич||11.02.2026|Да|500,00");
    // The 3 finds document 3 and not the one dated 13.02.2026, so a bare number is not matched
    // inside dates. Names are found whatever the case of the letters, several rows come newest
    // first, and no match leaves the grid empty.
    const Case cases[] = {
        {"морозов", {morozovRow}},
        {"13.02.2026", {morozovRow}},
        {"3", {QStringLiteral("14.02.2026|3|ООО «Вега»||10.02.2026||0,00")}},
        {"вега", {QStringLiteral("14.02.2026|3|ООО «Вега»||10.02.2026||0,00"), QStringLiteral("12.02.2026|1|ООО «Вега»||10.02.2026||0,00")}},
        {"Петров", {}},
    };
    for (const Case &k : cases) {
        // Without this each search would be added to the text of the one before.
        field->clear();
        typeText(field, QString::fromUtf8(k.typed));
        EXPECT_EQ(rows(), k.shown) << k.typed;
    }
    field->clear();
    typeText(field, QStringLiteral("морозов"));
    // The first Return moves from the field to the grid and keeps the filter; the second, in the
    // grid, opens the document found.
    key(field, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), journal.grid());
    key(journal.grid(), Qt::Key_Return);
    ASSERT_NE(journal.document(), nullptr);
    EXPECT_EQ(journal.document()->doc(), b);
    journal.document()->accept();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&journal));
    // The posted one is refused, the drafts go after the question.
    journal.grid()->setFocus();
    // The row is still the posted document, since the search for «морозов» has not been lifted.
    key(journal.grid(), Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors[0].contains(QStringLiteral("проведён"))) << dialogs.errors[0].toStdString();
    dialogs.errors.clear();
    key(journal.grid(), Qt::Key_F, Qt::ControlModifier);
    // Esc in the find field lifts the filter, which the next steps need in order to reach the
    // drafts.
    key(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(rows().size(), 3) << "Esc shows the whole journal again";
    // The newest come first, so the last row is the oldest document, number 1.
    key(journal.grid(), Qt::Key_End, Qt::ControlModifier);
    key(journal.grid(), Qt::Key_Delete, Qt::ControlModifier);
    // One question in all: the posted document was refused without asking.
    EXPECT_EQ(dialogs.questions, QStringList{QStringLiteral("Удалить документ «Возврат от покупателя» № 1 от 12.02.2026?")});
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM DOC_VOZP WHERE ID_VOZP = %1").arg(a)), 0);
    EXPECT_EQ(rows().size(), 2);
    journal.chooseSource = [&] { return vega; };
    key(journal.grid(), Qt::Key_Insert);
    ASSERT_NE(journal.document(), nullptr);
    // The largest number is 3, so the next is 4. Two documents are left, and counting them would
    // give 3, which one of them still has.
    EXPECT_EQ(journal.document()->header()->fieldByName(u"N_VOZP").asString(), QStringLiteral("4"));
    // The draft with number 3 was not touched by deleting the other one.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM DOC_VOZP WHERE ID_VOZP = %1").arg(c)), 1);
    EXPECT_EQ(dialogs.errors, QStringList());
}

// With a quantity still being typed in the open document, the journal's Enter on another
// document stores that quantity first, as «Закрыть» would, instead of dropping the window with it.
TEST_F(StockWindows, OpeningAnotherDocumentFromTheJournalKeepsWhatWasTyped)
{
    sell("10.02.26", 1, 10);
    const qint64 sale = t.scalar(QStringLiteral("SELECT ID_SALE FROM DOC_SALE"));
    const qint64 first = createReturn(*t.db, returnInKind(), sale, QDate(2026, 2, 11));
    // A line in the first return gives it a quantity cell to type in; the second stays empty and
    // serves as the other document.
    addReturnLine(*t.db, returnInKind(), first, t.scalar(QStringLiteral("SELECT ID_TOVAR_SALE FROM TOV_SALE")));
    const qint64 second = createReturn(*t.db, returnInKind(), sale, QDate(2026, 2, 12));
    StockJournalForm journal(*t.db, returnInKind());
    journal.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&journal));
    journal.grid()->setFocus();
    // The journal opens on its newest row, so the first return is one step down.
    key(journal.grid(), Qt::Key_Down); // the older one, № 1
    key(journal.grid(), Qt::Key_Return);
    StockDocumentForm *doc = journal.document();
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->doc(), first);
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc));
    QTest::qWait(20);
    doc->activateWindow();
    doc->grid()->setFocus();
    // Column 3 is the quantity, as the KOLVO checks below confirm.
    doc->grid()->setCurrentIndex(doc->grid()->model()->index(0, 3));
    typeText(doc->grid(), QStringLiteral("4"));
    // Without an editor still open the rest would prove nothing about text not yet entered.
    ASSERT_NE(editorIn(doc->grid()), nullptr);
    // The journal, on the other document: what its Enter does.
    journal.refresh(second);
    // Called directly, so no key press or change of focus comes between to close the editor and
    // store the text.
    journal.openCurrent();
    ASSERT_NE(journal.document(), nullptr);
    EXPECT_EQ(journal.document()->doc(), second);
    // Read by the first document's id, because the window now shows the second.
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("SELECT KOLVO FROM TOV_VOZP WHERE ID_VOZP = %1").arg(first)).toDouble(), 4);
    EXPECT_EQ(dialogs.errors, QStringList());
    // F9 with a quantity still in its cell posts that quantity.
    journal.document()->accept();
    // Puts the journal back on the first document, whose line now holds 4.
    journal.refresh(first);
    journal.openCurrent();
    doc = journal.document();
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc));
    QTest::qWait(20);
    doc->activateWindow();
    doc->grid()->setFocus();
    doc->grid()->setCurrentIndex(doc->grid()->model()->index(0, 3));
    typeText(doc->grid(), QStringLiteral("6"));
    ASSERT_NE(editorIn(doc->grid()), nullptr);
    // Also called directly with the editor open: posting itself has to store the text first.
    doc->post();
    EXPECT_EQ(dialogs.errors, QStringList());
    EXPECT_TRUE(isPosted(*t.db, returnInKind(), first));
    // Checked in the record of the movement and not in the line. A 4 here would mean that posting
    // ran ahead of the typed 6.
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("SELECT KOLVO FROM DVIG_TOV WHERE VID = 'VOZ_IN' AND ID_DOC = %1").arg(first)).toDouble(), 6);
}

// To the supplier, from the receipt's lines by «Заполнить», F9 lowers the stock.
TEST_F(StockWindows, ASupplierReturnIsFilledFromTheReceiptAndPosted)
{
    // 30 units of product 2 come in on top of the 80 already there.
    receive("02.02.26", 2, 30);
    t.exec(QStringLiteral("UPDATE DOC_PRIH SET N_NAKLAD_PRIHOD = 'П-77', POSTAVSHIK = 'АО «Мельница»'"));
    StockJournalForm journal(*t.db, returnOutKind());
    journal.show();
    // For a supplier return the source is a receipt, so the function gives a receipt's id.
    journal.chooseSource = [&] { return t.scalar(QStringLiteral("SELECT ID_PRIHOD_DOC FROM DOC_PRIH")); };
    journal.grid()->setFocus();
    key(journal.grid(), Qt::Key_Insert);
    StockDocumentForm *doc = journal.document();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc));
    doc->fill();
    ASSERT_EQ(doc->lines()->rowCount(), 1);
    // Filling takes the received quantity whole; it is lowered by hand below.
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("SELECT KOLVO FROM TOV_VOZV")).toDouble(), 30);
    doc->grid()->setFocus();
    doc->grid()->setCurrentIndex(doc->grid()->model()->index(0, 3));
    typeIn(doc->grid(), QStringLiteral("25"));
    // 25 at 50 make 1250. The thousands are set apart by a no-break space, so an ordinary space in
    // the expected text would not match.
    EXPECT_TRUE(doc->totals()->text().contains(QStringLiteral("Итого 1\u00a0250,00"))) << doc->totals()->text().toStdString();
    shot(doc, "return-out");
    key(doc->grid(), Qt::Key_F9);
    EXPECT_EQ(dialogs.errors, QStringList());
    // The return takes its 25 off, leaving 85 of the 110.
    EXPECT_EQ(stock(2), 80 + 30 - 25);
    EXPECT_EQ(problems(), QStringList());
}

// Ctrl+P in a return's window: its waybill at once; once the money went back from the cash
// book, the waybill or the expense cash order of that entry, chosen from a list by keyboard.
TEST_F(StockWindows, AReturnPrintsItsWaybillAndTheOrderOfItsMoney)
{
    sell("10.02.26", 1, 10);
    t.exec(QStringLiteral("UPDATE DOC_SALE SET N_NAKLAD = '2041', CLIENT = 'ООО «Вега»' WHERE DATA_SALE = '2026-02-10'"));
    QStringList titles, texts;
    // Catches each print job instead of showing it and keeps the previous previewer. The function
    // refers to locals of this test, so the old one has to be put back before they go.
    const JobPreviewer before = setJobPreviewer([&](const report::ReportJob &job) {
        titles << job.title;
        // Titles pile up, while the texts are replaced, so they belong to the last job printed.
        texts = flatTexts(layoutJob(job));
    });
    StockJournalForm journal(*t.db, returnInKind());
    journal.show();
    journal.chooseSource = [&] { return t.scalar(QStringLiteral("SELECT ID_SALE FROM DOC_SALE WHERE N_NAKLAD = '2041'")); };
    journal.grid()->setFocus();
    key(journal.grid(), Qt::Key_Insert);
    StockDocumentForm *doc = journal.document();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc));
    doc->grid()->setFocus();
    inNextMenu({Qt::Key_Return});
    key(doc->grid(), Qt::Key_Insert);
    typeIn(doc->grid(), QStringLiteral("4"));
    ASSERT_EQ(dialogs.errors, QStringList());
    ASSERT_TRUE(doc->findChild<QPushButton *>(QStringLiteral("PrintButton")));
    shot(doc, "return-in-print");
    key(doc, Qt::Key_P, Qt::ControlModifier);
    // One title after one key press: with no money entry yet there is no list to choose from.
    ASSERT_EQ(titles, QStringList{QStringLiteral("Возврат от покупателя")}) << dialogs.errors.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("возврат по накладной № 2041 от 10.02.2026"))) << texts.join(u'|').toStdString();

    doc->moneyBack()->setFocus();
    // The refund has to be ticked before posting, which is when the cash book entry is made.
    key(doc->moneyBack(), Qt::Key_Space);
    doc->grid()->setFocus();
    key(doc->grid(), Qt::Key_F9);
    ASSERT_TRUE(isPosted(*t.db, returnInKind(), doc->doc()));
    const qint64 entry = t.scalar(QStringLiteral("SELECT ID_ISHOD_KASSA FROM DOC_VOZP"));
    // The return keeps the id of its cash book entry; without one there would be no order to
    // print.
    ASSERT_GT(entry, 0);
    doc->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc));
    // With the entry made, Ctrl+P opens a list: the waybill first, the cash order one step down.
    inNextMenu({Qt::Key_Down, Qt::Key_Return});
    key(doc, Qt::Key_P, Qt::ControlModifier);
    // Put back before the assertions, since a failed one leaves the test at once.
    setJobPreviewer(before);
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles.back(), QStringLiteral("Расходный кассовый ордер"));
    EXPECT_TRUE(texts.contains(QStringLiteral("РАСХОДНЫЙ КАССОВЫЙ ОРДЕР")));
    EXPECT_TRUE(texts.contains(QString::number(entry))) << "the entry's number is the order's";
    EXPECT_EQ(dialogs.errors, QStringList());
}

} // namespace

// Ctrl+P prints the document as stored: a stocktaking's form is chosen from its list by the
// arrows and Enter, a write-off prints its act at once, a document without lines says so.
TEST_F(StockWindows, TheFormsArePrintedByCtrlPAndChosenByKeyboard)
{
    // These outlive both journals below, so the write-off's jobs are caught by the same previewer.
    QStringList titles, texts;
    const JobPreviewer before = setJobPreviewer([&](const report::ReportJob &job) {
        titles << job.title;
        // Replaced at each job. The contains checks below match a whole piece of printed text, not
        // a part of one.
        texts = flatTexts(layoutJob(job));
    });
    StockJournalForm journal(*t.db, stocktakingKind());
    journal.show();
    journal.grid()->setFocus();
    key(journal.grid(), Qt::Key_Insert);
    StockDocumentForm *doc = journal.document();
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(doc));
    doc->fill();
    doc->codeField()->setFocus();
    typeIn(doc->codeField(), QStringLiteral("КР-0102"));
    // The one count typed. It differs from the book by 80 - 77 = 3, so this line belongs on the
    // variance sheet.
    typeIn(doc->grid(), QStringLiteral("77"));
    // One choice from the list: the steps down from its top, the title of the job, the heading on
    // the sheet and a figure that form has to show.
    struct Pick {
        int downs;
        const char *title, *shown, *figure;
    };
    // The variance sheet holds the one line counted: 77 against 80 at 74,15.
    const Pick picks[] = {{0, "Инвентаризационная опись", "ИНВЕНТАРИЗАЦИОННАЯ ОПИСЬ", "77"},
                          {2, "Сличительная ведомость", "СЛИЧИТЕЛЬНАЯ ВЕДОМОСТЬ", "222,45"},
                          {1, "Инвентаризационная опись (бланк для пересчёта)", "ИНВЕНТАРИЗАЦИОННАЯ ОПИСЬ", "74,15"}};
    shot(doc, "stocktaking-print");
    // The blank comes last on purpose, since the check after the loop looks at the texts of the
    // last job.
    for (const Pick &p : picks) {
        // The keys go to the document's window again once the list has closed.
        doc->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(doc));
        bool menuSeen = false;
        // Fires as soon as the menu's own event loop runs. It is set before Ctrl+P, which does not
        // return until the menu has closed.
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            // Remembered so that a form printed without asking is told apart from a wrong choice
            // in the list.
            menuSeen = menu != nullptr;
            if (!menu)
                return;
            for (int i = 0; i < p.downs; ++i)
                QTest::keyClick(menu, Qt::Key_Down);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        key(doc, Qt::Key_P, Qt::ControlModifier);
        EXPECT_TRUE(menuSeen) << p.title;
        // Guards the reading of the last title, which an empty list does not have.
        ASSERT_FALSE(titles.isEmpty()) << p.title << dialogs.errors.join(u'|').toStdString();
        EXPECT_EQ(titles.back(), QString::fromUtf8(p.title));
        EXPECT_TRUE(texts.contains(QString::fromUtf8(p.shown)));
        EXPECT_TRUE(texts.contains(QStringLiteral("Рис круглозёрный, 900 г"))) << texts.join(u'|').toStdString();
        EXPECT_TRUE(texts.contains(QString::fromUtf8(p.figure))) << p.figure;
    }
    // The texts are those of the blank alone, and a count of 77 printed there would give the
    // answer away to whoever counts again.
    EXPECT_FALSE(texts.contains(QStringLiteral("77"))) << "the blank holds no counted figure";
    EXPECT_EQ(dialogs.errors, QStringList());
    doc->accept();

    StockJournalForm spis(*t.db, writeOffKind());
    spis.show();
    spis.grid()->setFocus();
    key(spis.grid(), Qt::Key_Insert);
    ASSERT_TRUE(QTest::qWaitForWindowActive(spis.document()));
    // Drops the stocktaking's titles, so that an empty list means this Ctrl+P printed nothing.
    titles.clear();
    key(spis.document(), Qt::Key_P, Qt::ControlModifier);
    EXPECT_TRUE(titles.isEmpty()) << "nothing to print";
    // The errors were empty up to here, so the one message belongs to the document without lines.
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_TRUE(dialogs.errors.front().contains(QStringLiteral("нет строк"))) << dialogs.errors.front().toStdString();
    spis.document()->codeField()->setFocus();
    typeIn(spis.document()->codeField(), QStringLiteral("КР-0101"));
    typeIn(spis.document()->grid(), QStringLiteral("2,5"));
    // Prints the stored document: the line and its 2,5 are in the table because typeIn ended with
    // Return.
    key(spis.document(), Qt::Key_P, Qt::ControlModifier);
    ASSERT_EQ(titles, QStringList{QStringLiteral("Акт о списании товаров")});
    // The sum on the act is 2,5 at 61,40, which makes 153,50.
    for (const char *s : {"АКТ", "Гречка ядрица, 800 г", "2,5", "153,50"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(s))) << s << " in " << texts.join(u'|').toStdString();
    // Later tests must not reach a previewer that writes into lists this test no longer has.
    setJobPreviewer(before);
}
