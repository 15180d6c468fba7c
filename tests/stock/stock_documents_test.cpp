/*
 * Exercises stocktakings, write-offs and transfers end to end against the fixture's database. A
 * test usually records sales or receipts, drafts a document with the fixture's helpers, posts or
 * unposts it through the shared functions, then compares the resulting stock. Posting has two ways
 * to stop: it throws a message, which refused() captures, or it returns an unposted outcome naming
 * goods that moved. Most tests also expect problems() to come back empty, so that a right total
 * with an inconsistent ledger still fails.
 */
#include "StockFixture.h"

#include "Kopecks.h"
#include "LockDate.h"
#include "Schema.h"

#include <QDateTime>

using namespace varnok;
using namespace varnok::testing;

namespace {

using StockDocs = StockFixture;

// The kind is what lets one set of post, unpost and delete functions serve all three documents; it
// also carries the line table and key column names that the upgrade test puts into its SQL.
const StockDocKind &inv = stocktakingKind();
const StockDocKind &spis = writeOffKind();
const StockDocKind &perem = transferKind();

TEST_F(StockDocs, TheCountTakesTheBookQuantityAsOfItsDateNotTodays)
{
    // Product 1 starts at 120. The sale of 5 on the 10th precedes the count, so its book quantity
    // is 115, while the sale of 3 on the 12th lowers only today's stock, to 112.
    sell("10.03.26", 1, 5);
    sell("12.03.26", 1, 3); // the morning after the count: not in its book quantity
    receive("05.03.26", 2, 10);
    const qint64 doc = count(QStringLiteral("2026-03-11"), QStringLiteral("18:00"));
    EXPECT_EQ(fillStocktaking(*t.db, doc), 4);
    EXPECT_EQ(book(doc, 1), 115);
    EXPECT_EQ(book(doc, 2), 90);
    EXPECT_EQ(stock(1), 112);
    // Filled again: nothing doubled, the counted quantity kept.
    counted(doc, 1, 110);
    // The return value is the number of lines added, so a second fill over the same goods gives 0.
    // The 110 typed in between must survive it.
    EXPECT_EQ(fillStocktaking(*t.db, doc), 0);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM TOV_INV")), 4);
    EXPECT_EQ(t.value(QStringLiteral("SELECT KOLVO_FAKT FROM TOV_INV WHERE ID_TOVAR = 1")).toDouble(), 110);
    // Only the marked groups: «Крупы» of the first warehouse.
    const qint64 marked = count(QStringLiteral("2026-03-11"), QStringLiteral("18:00"), 1, "-");
    EXPECT_EQ(fillStocktaking(*t.db, marked), 2);
    // A product added by hand after the fill gets its book quantity as of the count too.
    const qint64 other = count(QStringLiteral("2026-03-11"), QStringLiteral("18:00"), 2);
    EXPECT_EQ(fillStocktaking(*t.db, other), 0);
    // The fill of this count found no goods, so the line exists only because it was added by hand.
    // Its 115 again leaves out the sale of the 12th.
    addStocktakingLine(*t.db, other, 1);
    EXPECT_EQ(book(other, 1), 115);
}

TEST_F(StockDocs, WithinTheCountsDayWhatWasWrittenBeforeItsTimeCounts)
{
    // The clock is read once, so the sale's date and both counts' dates and times come from the
    // same moment.
    const QDateTime now = QDateTime::currentDateTime();
    const QString today = now.date().toString(QStringLiteral("dd.MM.yy"));
    // The temporary byte array lives until the end of this full expression, so the pointer stays
    // valid for the call; it must not be stored and used later.
    sell(today.toLatin1().constData(), 1, 4);
    const qint64 before = count(now.date().toString(Qt::ISODate), QStringLiteral("00:00"));
    fillStocktaking(*t.db, before);
    EXPECT_EQ(book(before, 1), 120) << "written after the count's time";
    // Close to midnight, adding a minute would wrap the time to 00:00 while the date stayed
    // today's, and the sale would then fall after the count. The format drops seconds, yet the
    // result is still later than now: 14:05:30 gives 14:06.
    if (now.time() < QTime(23, 58)) {
        const qint64 after = count(now.date().toString(Qt::ISODate), now.addSecs(60).toString(QStringLiteral("HH:mm")));
        fillStocktaking(*t.db, after);
        EXPECT_EQ(book(after, 1), 116) << "written before the count's time";
    }
}

TEST_F(StockDocs, PostingWritesTheDifferencesAndUnpostingTakesThemBack)
{
    const qint64 doc = count(QStringLiteral("2026-03-11"), QStringLiteral("18:00"));
    fillStocktaking(*t.db, doc);
    counted(doc, 1, 117);   // shortage of 3
    counted(doc, 2, 82.5);  // surplus of 2.5
    // Products 3 and 4 are counted exactly at their book quantities. They still need a figure,
    // since a line without one is refused at posting.
    counted(doc, 3, 14);
    counted(doc, 4, 300);
    const PostOutcome r = postStockDocument(*t.db, inv, doc);
    EXPECT_TRUE(r.posted);
    EXPECT_EQ(stock(1), 117);
    EXPECT_EQ(stock(2), 82.5);
    // Four lines were counted but only two differ, -3 and +2.5; a zero difference writes no
    // movement. The movements carry the count's date, not the day of posting.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM STOCK_MOVES WHERE VID = 'INV' AND DATA_DVIG = '2026-03-11'")), 2);
    EXPECT_TRUE(isPosted(*t.db, inv, doc));
    EXPECT_EQ(problems(), QStringList());
    EXPECT_EQ(refused([&] { postStockDocument(*t.db, inv, doc); }), QStringLiteral("Инвентаризация уже проведено"));
    // Once posted, the document is closed to editing, refilling and deletion until it is unposted;
    // the checkDraft call at the end of the test shows that unposting reopens it.
    EXPECT_FALSE(refused([&] { checkDraft(*t.db, inv, doc); }).isEmpty());
    EXPECT_FALSE(refused([&] { fillStocktaking(*t.db, doc); }).isEmpty());
    EXPECT_FALSE(refused([&] { deleteStockDocument(*t.db, inv, doc); }).isEmpty());

    unpostStockDocument(*t.db, inv, doc);
    EXPECT_EQ(stock(1), 120);
    EXPECT_EQ(stock(2), 80);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM STOCK_MOVES WHERE VID = 'INV'")), 0);
    EXPECT_EQ(problems(), QStringList());
    EXPECT_NO_THROW(checkDraft(*t.db, inv, doc));
}

// Sales after the count: posting names the goods and lets the user choose; either way it adds
// a difference and never overwrites the later movements.
TEST_F(StockDocs, GoodsThatMovedAfterTheCountAreNamedAndEitherChoiceKeepsTheLedgerWhole)
{
    // Both passes share one database, so the second starts from the first one's result of 112, not
    // from 120. The expectations are therefore relative to the stock read in each pass.
    for (const MovedGoods choice : {MovedGoods::KeepCounted, MovedGoods::TakeNewBook}) {
        SCOPED_TRACE(int(choice));
        const qint64 doc = count(QStringLiteral("2026-03-11"), QStringLiteral("18:00"));
        fillStocktaking(*t.db, doc);
        // Every line gets its book quantity as the counted one, so posting is not refused for
        // missing figures and product 1 is the one left with a difference.
        t.exec(QStringLiteral("UPDATE TOV_INV SET KOLVO_FAKT = KOLVO_UCH WHERE ID_INV = %1").arg(doc));
        counted(doc, 1, stock(1) - 2); // two short at the count
        const double before = stock(1);
        sell("13.03.26", 1, 6);
        // With no choice given, goods that moved do not raise an error: posting returns with
        // posted false, the names in moved, and the document still a draft, ready for a second
        // call with a choice.
        const PostOutcome asked = postStockDocument(*t.db, inv, doc);
        EXPECT_FALSE(asked.posted);
        EXPECT_EQ(asked.moved, QStringList{QStringLiteral("Гречка ядрица, 800 г")});
        EXPECT_FALSE(isPosted(*t.db, inv, doc));
        ASSERT_TRUE(postStockDocument(*t.db, inv, doc, choice).posted);
        // KeepCounted, first pass: 120 in stock, 118 counted, 6 sold later, giving 112.
        // TakeNewBook, second pass: 112 in stock, 110 counted, 106 left after the sale, so posting
        // has to add 4 to arrive at the counted 110.
        if (choice == MovedGoods::KeepCounted)
            EXPECT_EQ(stock(1), before - 2 - 6); // the count as of its time, the sale after it
        else
            EXPECT_EQ(stock(1), before - 2); // the count held the sale already
        EXPECT_EQ(problems(), QStringList());
    }
}

// A receipt dated before the count entered after the fill: the posting takes the book
// quantity anew, so the difference is the count's.
TEST_F(StockDocs, ADocumentDatedBackAfterTheFillDoesNotLeaveAWrongBookQuantity)
{
    const qint64 doc = count(QStringLiteral("2026-03-11"), QStringLiteral("18:00"));
    fillStocktaking(*t.db, doc);
    t.exec(QStringLiteral("UPDATE TOV_INV SET KOLVO_FAKT = KOLVO_UCH WHERE ID_INV = %1").arg(doc));
    counted(doc, 2, 95);
    receive("01.03.26", 2, 15);
    const PostOutcome asked = postStockDocument(*t.db, inv, doc);
    EXPECT_EQ(asked.moved, QStringList{QStringLiteral("Рис круглозёрный, 900 г")});
    // The fill stored 80; the receipt of 15 dated before the count makes the book quantity 95,
    // equal to what was counted, so the difference is zero. Keeping the stored 80 would add 15
    // again and leave 110.
    ASSERT_TRUE(postStockDocument(*t.db, inv, doc, MovedGoods::KeepCounted).posted);
    EXPECT_EQ(book(doc, 2), 95);
    EXPECT_EQ(stock(2), 95);
    EXPECT_EQ(problems(), QStringList());
}

TEST_F(StockDocs, AWriteOffLowersStockAndBeyondWhatIsOnHandIsRefusedNamingBothFigures)
{
    const qint64 doc = writeOff(QStringLiteral("2026-03-11"));
    line(spis, doc, 1, 12, QStringLiteral("бой"));
    line(spis, doc, 3, 2.5, QStringLiteral("порча"));
    ASSERT_TRUE(postStockDocument(*t.db, spis, doc).posted);
    // 120 less 12 is 108, and for product 3, 14 less 2.5 is 11.5.
    EXPECT_EQ(stock(1), 108);
    EXPECT_EQ(stock(3), 11.5);
    EXPECT_EQ(problems(), QStringList());
    unpostStockDocument(*t.db, spis, doc);
    EXPECT_EQ(stock(1), 120);

    // What was on hand at the document's date counts, not today's: a receipt after it does not help.
    receive("20.03.26", 3, 100);
    const qint64 big = writeOff(QStringLiteral("2026-03-11"));
    line(spis, big, 3, 10);
    line(spis, big, 3, 5); // two lines of one product add up
    // Either line alone would fit into the 14 on hand on 11.03; only their sum of 15 exceeds it.
    // The later receipt of 100 is not counted, though today's stock would cover the write-off.
    EXPECT_EQ(refused([&] { postStockDocument(*t.db, spis, big); }),
              QStringLiteral("Списание: товара «Сахар-песок, мешок 50 кг» на 11.03.2026 в наличии 14, а в документе 15"));
    EXPECT_EQ(problems(), QStringList());
}

TEST_F(StockDocs, ATransferMovesOutAndInAndMakesTheReceivingProductWhereThereIsNone)
{
    const qint64 doc = transfer(QStringLiteral("2026-03-11"));
    line(perem, doc, 2, 30);
    ASSERT_TRUE(postStockDocument(*t.db, perem, doc).posted);
    EXPECT_EQ(stock(2), 50);
    // Made in the group of the same name in «Северный», like the sending one, declarations too.
    auto st = t.db->prepare(QStringLiteral("SELECT T.ID_TOVAR, T.NAME_TOVAR, T.SHIFR, T.ED_IZM, T.PRICE_PRIH, T.PRICE_RASH, "
                                           "T.COMMENT, T.OSTATOK, G.ID_KATEG, (SELECT N_DECLAR FROM DEKLAR D WHERE D.ID_TOVAR = "
                                           "T.ID_TOVAR) FROM TOVAR T JOIN \"GROUP\" G ON G.ID_KATEG = T.ID_KATEG WHERE G.ID_SKLAD = 2"));
    ASSERT_TRUE(st.step());
    // The id is kept because the receiving product is created by the posting, and the later stock
    // checks need it.
    const qint64 to = st.int64(0);
    EXPECT_EQ(st.value(1).toString(), QStringLiteral("Рис круглозёрный, 900 г"));
    EXPECT_EQ(st.value(2).toString(), QStringLiteral("КР-0102"));
    EXPECT_EQ(st.value(3).toString(), QStringLiteral("шт"));
    EXPECT_DOUBLE_EQ(st.value(4).toDouble(), 74.15);
    EXPECT_EQ(st.value(6).toString(), QStringLiteral("Хранить в сухом месте"));
    EXPECT_EQ(st.value(7).toDouble(), 30);
    // Group 3 is the one already present in the destination warehouse; the product goes into it
    // instead of a new group.
    EXPECT_EQ(st.int64(8), 3);
    EXPECT_EQ(st.value(9).toString(), QStringLiteral("10130030/220103/0002048"));
    // A second row would mean that the posting made more than one product in the receiving
    // warehouse.
    EXPECT_FALSE(st.step());
    EXPECT_EQ(problems(), QStringList());

    // The next transfer finds it by its code; a group missing in the destination is made.
    const qint64 next = transfer(QStringLiteral("2026-03-12"));
    line(perem, next, 2, 5);
    line(perem, next, 3, 4);
    ASSERT_TRUE(postStockDocument(*t.db, perem, next).posted);
    // The 5 join the earlier 30 on the same product, matched by code, so no second rice appears
    // there.
    EXPECT_EQ(stock(to), 35);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM \"GROUP\" WHERE ID_SKLAD = 2 AND NAME_KATEG = 'Бакалея'")), 1);
    // Four products at the start, plus the rice from the first transfer and the sugar from the
    // second.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM TOVAR")), 6);

    // Undone newest first: the sending product goes from 45 to 50 to 80, the receiving one from 35
    // to 30 to 0.
    unpostStockDocument(*t.db, perem, next);
    unpostStockDocument(*t.db, perem, doc);
    EXPECT_EQ(stock(2), 80);
    EXPECT_EQ(stock(to), 0);
    EXPECT_EQ(problems(), QStringList());
}

TEST_F(StockDocs, RefusalsSayWhyInRussianAndChangeNothing)
{
    // Each action is stored and run later in the loop, so all the drafts below exist before the
    // first refusal is tried.
    struct Case {
        const char *what;
        std::function<void()> act;
        QString message;
    };
    const qint64 same = transfer(QStringLiteral("2026-03-11"), 1, 1);
    line(perem, same, 1, 1);
    const qint64 noCode = transfer(QStringLiteral("2026-03-11"));
    line(perem, noCode, 4, 10);
    const qint64 beyond = transfer(QStringLiteral("2026-03-11"));
    line(perem, beyond, 3, 15);
    // One day before the earliest permitted date, to test the edge of the range.
    const qint64 early = writeOff(QStringLiteral("1949-12-31"));
    line(spis, early, 1, 1);
    const qint64 negative = writeOff(QStringLiteral("2026-03-11"));
    line(spis, negative, 1, -3);
    const qint64 huge = writeOff(QStringLiteral("2026-03-11"));
    line(spis, huge, 1, 1e12);
    const qint64 empty = writeOff(QStringLiteral("2026-03-11"));
    const qint64 gone = writeOff(QStringLiteral("2026-03-11"));
    line(spis, gone, 2, 1);
    const qint64 uncounted = count(QStringLiteral("2026-03-11"), QStringLiteral("18:00"));
    fillStocktaking(*t.db, uncounted);
    // An ordinary draft that could be posted. It serves two cases: a posting refused because of
    // its last argument, and an unposting refused because it was never posted.
    const qint64 stale = writeOff(QStringLiteral("2026-03-11"));
    line(spis, stale, 1, 1);
    const Case cases[] = {
        {"same warehouse", [&] { postStockDocument(*t.db, perem, same); },
         QStringLiteral("Перемещение: склад-получатель совпадает со складом-отправителем")},
        {"no code", [&] { postStockDocument(*t.db, perem, noCode); },
         QStringLiteral("Перемещение: у товара «Соль поваренная, 1 кг» нет шифра; выберите в строке товар-получатель "
                        "склада-получателя")},
        {"beyond stock", [&] { postStockDocument(*t.db, perem, beyond); },
         QStringLiteral("Перемещение: товара «Сахар-песок, мешок 50 кг» на 11.03.2026 в наличии 14, а в документе 15")},
        {"date", [&] { postStockDocument(*t.db, spis, early); },
         QStringLiteral("Списание: дата 31.12.1949 вне допустимого периода (с 01.01.1950 по 31.12.2049)")},
        {"negative", [&] { postStockDocument(*t.db, spis, negative); },
         QStringLiteral("Списание: недопустимое количество товара «Гречка ядрица, 800 г»: -3 (допустимо от 0 до "
                        "1\u00a0000\u00a0000\u00a0000)")},
        {"huge", [&] { postStockDocument(*t.db, spis, huge); },
         QStringLiteral("Списание: недопустимое количество товара «Гречка ядрица, 800 г»: 1\u00a0000\u00a0000\u00a0000\u00a0000 "
                        "(допустимо от 0 до 1\u00a0000\u00a0000\u00a0000)")},
        {"no lines", [&] { postStockDocument(*t.db, spis, empty); }, QStringLiteral("Списание: в документе нет строк")},
        {"not counted", [&] { postStockDocument(*t.db, inv, uncounted); },
         QStringLiteral("Инвентаризация: не введено фактическое количество товара «Гречка ядрица, 800 г» (для товара, "
                        "которого нет, введите 0)")},
        {"deleted product", [&] { postStockDocument(*t.db, spis, gone); },
         QStringLiteral("Списание: товар «Рис круглозёрный, 900 г» удалён из справочника; уберите его строку из документа")},
        {"another workstation", [&] { postStockDocument(*t.db, spis, stale, MovedGoods::Ask, true); },
         QStringLiteral("Запись изменена другим пользователем")},
        {"not posted", [&] { unpostStockDocument(*t.db, spis, stale); }, QStringLiteral("Списание не проведено")},
    };
    for (const Case &c : cases) {
        // QLatin1String compares the text; a plain == on two const char pointers would compare
        // addresses.
        if (QLatin1String(c.what) == QLatin1String("deleted product")) {
            // The deletion itself is the user's; only the posting must change nothing.
            t.exec(QStringLiteral("DELETE FROM TOVAR WHERE ID_TOVAR = 2"));
        }
        EXPECT_EQ(refused(c.act), c.message) << c.what;
    }
}

// An older program stored a line's sum as the product of two doubles: 85,5 x 158 039,77 came to
// 13 512 400,334999..., a kopeck below the printed 13 512 400,34. `upgrade` puts the drafts'
// sums to the rule; what was posted keeps its sums, and a draft the lock date closes is left.
TEST_F(StockDocs, UpgradePutsTheDraftsLineSumsToTheRuleAndLeavesPostedAndClosedOnes)
{
    good(1, "Кофе зерновой, мешок 60 кг", "КФ-0501", 158039.77, 500);
    const qint64 coffee = t.scalar(QStringLiteral("SELECT MAX(ID_TOVAR) FROM TOVAR"));
    const double q = 85.5, oldSum = 85.5 * 158039.77, sum = lineSum(85.5, 158039.77);
    // Guards the test itself: if the plain product and the rule gave the same double, the checks
    // below could not tell a mended sum from an untouched one. The exact product is 13 512
    // 400,335, which the rule rounds up to ,34.
    ASSERT_NE(oldSum, sum);
    ASSERT_EQ(sum, 13512400.34);
    // Recomputes the sums in SQL, as a plain product of doubles, for every line of the given
    // document.
    auto old = [&](const StockDocKind &k, qint64 doc) {
        t.exec(QStringLiteral("UPDATE %1 SET SUMMA = KOLVO * PRICE WHERE %2 = %3").arg(k.lineTable, k.docKey).arg(doc));
    };
    const qint64 closed = writeOff(QStringLiteral("2026-01-15"));
    line(spis, closed, coffee, q, QStringLiteral("порча"));
    old(spis, closed);
    const qint64 posted = writeOff(QStringLiteral("2026-03-10"));
    line(spis, posted, coffee, q, QStringLiteral("бой"));
    ASSERT_TRUE(postStockDocument(*t.db, spis, posted).posted);
    // Done after posting, so that the posted document itself holds the old sum.
    old(spis, posted); // posted by the older program
    const qint64 draft = writeOff(QStringLiteral("2026-03-11"));
    line(spis, draft, coffee, q, QStringLiteral("порча"));
    old(spis, draft);
    const qint64 moving = transfer(QStringLiteral("2026-03-11"));
    line(perem, moving, coffee, q);
    old(perem, moving);
    const qint64 counting = count(QStringLiteral("2026-03-12"), QStringLiteral("10:00"));
    fillStocktaking(*t.db, counting);
    // Counted 85,5 short, valued as the older program valued it.
    t.exec(QStringLiteral("UPDATE TOV_INV SET KOLVO_FAKT = KOLVO_UCH - 85.5, RAZN = -85.5, SUMMA_RAZN = -85.5 * PRICE "
                          "WHERE ID_INV = %1 AND ID_TOVAR = %2").arg(counting).arg(coffee));
    // Set once all documents exist. It closes the write-off of 15 January and leaves the March
    // ones open.
    setLockDate(*t.db, QDate(2026, 1, 31));

    auto sumOf = [&](const StockDocKind &k, qint64 doc) {
        return t.value(QStringLiteral("SELECT SUMMA FROM %1 WHERE %2 = %3").arg(k.lineTable, k.docKey).arg(doc)).toDouble();
    };
    auto countSum = [&] {
        return t.value(QStringLiteral("SELECT SUMMA_RAZN FROM TOV_INV WHERE ID_INV = %1 AND ID_TOVAR = %2").arg(counting).arg(coffee)).toDouble();
    };
    ASSERT_EQ(countSum(), -oldSum);
    // The three are the write-off draft, the transfer draft and the coffee line of the count. The
    // count's other lines have no difference entered and need no mending.
    EXPECT_EQ(rowsToMend(*t.db), 3);
    EXPECT_EQ(mendRows(*t.db), 3);
    EXPECT_EQ(sumOf(spis, draft), sum);
    EXPECT_EQ(sumOf(perem, moving), sum);
    // A shortage is rounded by its size and keeps its sign: -13 512 400,335 becomes -13 512
    // 400,34, not ,33.
    EXPECT_EQ(countSum(), -sum);
    EXPECT_EQ(sumOf(spis, posted), oldSum) << "what was posted stays";
    EXPECT_EQ(sumOf(spis, closed), oldSum) << "the lock date closes it";
    // Mending must be repeatable: a second run finds nothing, and the posted and closed documents
    // are not reported as still waiting.
    EXPECT_EQ(rowsToMend(*t.db), 0);
    EXPECT_EQ(mendRows(*t.db), 0);
    EXPECT_EQ(problems(), QStringList());
}

} // namespace
