/*
 * Exercises returns of goods against their original documents, customer returns against a sale and
 * supplier returns against a receipt, on a live database. A typical test writes a sale through the
 * sales datasets, creates a return from it, adds or fills lines, posts, and then reads stock,
 * goods movement, document totals and cash back by SQL. Posting is the pivot: a draft's quantities
 * do not use up a line for other returns, a posted return's do, and un-posting frees them again.
 * Refusals are caught as message text and compared with the expected words, with a text snapshot
 * of the tables taken before and after to show that nothing moved. Two tests post from two
 * threads, each on its own connection, to check the caps and the cash day under contention.
 */
#include "StockFixture.h"

#include "AmountInWords.h"
#include "Kopecks.h"
#include "Returns.h"
#include "ReturnGuards.h"
#include "Schema.h"

#include <QThread>
#include <atomic>
#include <thread>

using namespace varnok;
using namespace varnok::testing;

namespace {

struct ReturnsTest : StockFixture {
    // Keys of one receipt line and one sale line, both of product 1, written for each test. The
    // guard test works on these directly; the others write their own documents.
    qint64 sale = 0, saleLine = 0, receipt = 0, receiptLine = 0;

    void SetUp() override
    {
        StockFixture::SetUp();
        // The documents go in by plain SQL, so no sales or receipt rule runs and no stock moves by
        // itself. The 40 received less the 10 sold is the 30 added to product 1's stock at the
        // end; changing a quantity here means changing that figure too.
        receipt = insert(QStringLiteral("INSERT INTO DOC_PRIH (DATE_PRIHOD, N_NAKLAD_PRIHOD, POSTAVSHIK, ID_POSTAVSHIK) "
                                        "VALUES ('2026-02-02', 'П-311', 'АО «Мельница»', 1)"),
                         {});
        receiptLine = insert(QStringLiteral("INSERT INTO TOV_PRIH (NAME_TOVAR, ID_TOVAR, PRICE_TOVAR, ID_PRIHOD_DOC, "
                                            "KOLVO_TOVAR) VALUES ('Гречка ядрица, 800 г', 1, 61.40, ?1, 40)"),
                             {receipt});
        sale = insert(QStringLiteral("INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD, CLIENT, ID_CLIENT) "
                                     "VALUES ('2026-02-10', '1187', 'ООО «Вега»', 1)"),
                      {});
        saleLine = insert(QStringLiteral("INSERT INTO TOV_SALE (NAME_TOVAR, ID_TOVAR, PRICE, ID_SALE, NDS, NALOG, "
                                         "KOLVO_TOVAR) VALUES ('Гречка ядрица, 800 г', 1, 96.30, ?1, 20, NULL, 10)"),
                          {sale});
        // Written past the rules: «Остаток» follows the lines as the rules would move it.
        t.exec(QStringLiteral("UPDATE TOVAR SET OSTATOK = OSTATOK + 30 WHERE ID_TOVAR = 1"));
    }
    struct SaleLine {
        qint64 good;
        double price, qty;
        // Variants, so that a line can have no rate at all (null) as distinct from a rate of 0.
        // The two must stay apart up to the document totals, where a tax sum may itself be null.
        QVariant nds, nalog;
    };
    // A sales document through the sales rules, as the main window writes one.
    qint64 saleDoc(const char *date, const std::vector<SaleLine> &lines)
    {
        TDataModule2 &dm = *m->dm2;
        // The header is posted before any line is appended: ID_SALE is read from the posted
        // record, and the lines go into the detail dataset of the record the header stands on. The
        // header stays current afterwards, so consecutive calls each append a new document.
        dm.DocTable->append();
        dm.DocTable->fieldByName(u"DATA_SALE").setAsString(QString::fromLatin1(date));
        dm.DocTable->fieldByName(u"ID_CLIENT").setAsInteger(1);
        dm.DocTable->fieldByName(u"CLIENT").setAsString(QStringLiteral("ООО «Вега»"));
        dm.DocTable->fieldByName(u"N_NAKLAD").setAsString(QStringLiteral("2041"));
        dm.DocTable->post();
        const qint64 doc = dm.DocTable->fieldByName(u"ID_SALE").asInteger();
        for (const SaleLine &l : lines) {
            dm.SaleTable->append();
            dm.SaleTable->fieldByName(u"ID_TOVAR").setAsInteger(l.good);
            dm.SaleTable->fieldByName(u"NAME_TOVAR").setAsString(
                t.value(QStringLiteral("SELECT NAME_TOVAR FROM TOVAR WHERE ID_TOVAR = %1").arg(l.good)).toString());
            dm.SaleTable->fieldByName(u"PRICE").setAsFloat(l.price);
            dm.SaleTable->fieldByName(u"KOLVO_TOVAR").setAsFloat(l.qty);
            // Passed as a variant, not through setAsFloat as the price is, so a null rate reaches
            // the table as null and does not become 0.
            dm.SaleTable->fieldByName(u"NDS").setValue(l.nds);
            dm.SaleTable->fieldByName(u"NALOG").setValue(l.nalog);
            dm.SaleTable->post();
        }
        return doc;
    }
    // What a refused action must leave exactly as it was.
    QString books()
    {
        QString out;
        // Each query is ordered by its key, so two snapshots of unchanged tables give the same
        // text and can be compared as strings. A table that a refused action might touch has to be
        // listed here, or a change in it goes unnoticed.
        for (const char *q : {"SELECT ID_TOVAR, OSTATOK FROM TOVAR ORDER BY ID_TOVAR",
                              "SELECT ID_DVIG, ID_TOVAR, KOLVO, VID FROM DVIG_TOV ORDER BY ID_DVIG",
                              "SELECT ID_VOZP, PROVEDEN, DOC_SUMMA, ID_ISHOD_KASSA FROM DOC_VOZP ORDER BY ID_VOZP",
                              "SELECT ID_VOZV, PROVEDEN, DOC_SUMMA FROM DOC_VOZV ORDER BY ID_VOZV",
                              "SELECT ID_TOV_VOZP, KOLVO, SUMMA FROM TOV_VOZP ORDER BY ID_TOV_VOZP",
                              "SELECT ID_KASSA, DATE_KASSA, VHOD_OSTATOK, ISHOD_OSTATOK, RASHOD_OBOROT FROM KASSA ORDER BY ID_KASSA",
                              "SELECT ID_ISHOD_KASSA, ISHOD_SUMMA FROM IS_KASSA ORDER BY ID_ISHOD_KASSA"}) {
            auto st = t.db->prepare(QString::fromLatin1(q));
            while (st.step()) {
                // A null value adds an empty field, so null and 0 give different text. The
                // separator after each value keeps neighbours apart: 1 and 12 do not read like 11
                // and 2.
                for (int i = 0; i < st.columnCount(); ++i)
                    out += st.value(i).toString() + QLatin1Char('|');
                out += QLatin1Char('\n');
            }
        }
        return out;
    }
    QString refusal(const std::function<void()> &f)
    {
        // Only DataError counts as a refusal. Another exception passes through and fails the test,
        // so a broken query of another kind is not taken for the expected answer. An empty result
        // means the action went through and its changes stay, unlike in tryWrite.
        try {
            f();
        } catch (const DataError &e) {
            return e.message();
        }
        return {};
    }
    qint64 lineOf(qint64 doc, int n)
    {
        // The position n counts from 0 in key order, which is the order saleDoc posted the lines:
        // 0 is the first line of its list, 1 the second.
        return t.scalar(QStringLiteral("SELECT ID_TOVAR_SALE FROM TOV_SALE WHERE ID_SALE = %1 ORDER BY ID_TOVAR_SALE LIMIT 1 OFFSET %2")
                            .arg(doc)
                            .arg(n));
    }
    // A message of the write's refusal, empty when it went through (then taken back).
    QString tryWrite(const QString &sql)
    {
        try {
            // The action is left without a commit on both paths, and that is what takes the write
            // back. Cases can therefore run one after another on the same rows, a successful
            // DELETE included, without spoiling the next one.
            Database::Action act(*t.db);
            t.exec(sql);
            return {};
        } catch (const DataError &e) {
            return e.message();
        }
    }
};

// Another tool's writes on the original documents meet the same guards as the program's.
TEST_F(ReturnsTest, OriginalLinesAReturnRefersToCannotGoOrShrinkBelowTheReturned)
{
    // Written as already posted and past the posting rules, so 4 of the 10 sold count as returned
    // while no stock or movement row exists. What is under test is the guard on the original line,
    // which needs just the mark and the line's quantity.
    const qint64 in = insert(QStringLiteral("INSERT INTO DOC_VOZP (DATA_VOZP, N_VOZP, ID_SALE, ID_CLIENT, CLIENT, PROVEDEN) "
                                            "VALUES ('2026-02-12', 'В-7', ?1, 1, 'ООО «Вега»', '+')"),
                             {sale});
    insert(QStringLiteral("INSERT INTO TOV_VOZP (ID_VOZP, ID_TOVAR_SALE, ID_TOVAR, PRICE, KOLVO) VALUES (?1, ?2, 1, 96.30, 4)"),
           {in, saleLine});
    // PROVEDEN is null, so this one is a draft: its 15 units do not hold the receipt's quantity
    // yet, though the line it points to already cannot be deleted.
    const qint64 out = insert(QStringLiteral("INSERT INTO DOC_VOZV (DATA_VOZV, N_VOZV, ID_PRIHOD_DOC, PROVEDEN) "
                                             "VALUES ('2026-02-14', 'ВП-2', ?1, NULL)"),
                              {receipt});
    insert(QStringLiteral("INSERT INTO TOV_VOZV (ID_VOZV, ID_TOVAR_PRIHOD, ID_TOVAR, PRICE, KOLVO) VALUES (?1, ?2, 1, 61.40, 15)"),
           {out, receiptLine});
    struct Case {
        QString sql;
        const char *refusedBy; // the return the refusal names, or nothing
    };
    const QString s = QString::number(saleLine), r = QString::number(receiptLine);
    // The sale line has 4 posted units against it, so 3 is refused and 4, the exact limit, passes;
    // null is refused like a quantity too small. The price is free, but the product is not, since
    // the return's line names the same product. The order matters: entries 0 and 7 are used again
    // by index after the loop.
    const Case cases[] = {
        {QStringLiteral("UPDATE TOV_SALE SET KOLVO_TOVAR = 3 WHERE ID_TOVAR_SALE = ") + s, "Возврат от покупателя"},
        {QStringLiteral("UPDATE TOV_SALE SET KOLVO_TOVAR = NULL WHERE ID_TOVAR_SALE = ") + s, "Возврат от покупателя"},
        {QStringLiteral("UPDATE TOV_SALE SET KOLVO_TOVAR = 4 WHERE ID_TOVAR_SALE = ") + s, nullptr},
        {QStringLiteral("UPDATE TOV_SALE SET PRICE = 99 WHERE ID_TOVAR_SALE = ") + s, nullptr},
        {QStringLiteral("UPDATE TOV_SALE SET ID_TOVAR = 2 WHERE ID_TOVAR_SALE = ") + s, "Возврат от покупателя"},
        {QStringLiteral("DELETE FROM TOV_SALE WHERE ID_TOVAR_SALE = ") + s, "Возврат от покупателя"},
        {QStringLiteral("DELETE FROM DOC_SALE WHERE ID_SALE = %1").arg(sale), "Возврат от покупателя"},
        // The supplier return is a draft: it has taken nothing back yet, but it refers to the line.
        {QStringLiteral("UPDATE TOV_PRIH SET KOLVO_TOVAR = 1 WHERE ID_TOVAR_PRIHOD = ") + r, nullptr},
        {QStringLiteral("DELETE FROM TOV_PRIH WHERE ID_TOVAR_PRIHOD = ") + r, "Возврат поставщику"},
        {QStringLiteral("DELETE FROM DOC_PRIH WHERE ID_PRIHOD_DOC = %1").arg(receipt), "Возврат поставщику"},
    };
    for (const Case &c : cases) {
        const QString message = tryWrite(c.sql);
        // An unexpected pass gives an empty message, which does not contain the return's name, so
        // it fails here as well as a wrong refusal does.
        if (c.refusedBy) {
            EXPECT_TRUE(message.contains(QString::fromUtf8(c.refusedBy))) << c.sql.toStdString() << " -> " << message.toStdString();
        } else {
            EXPECT_EQ(message, QString()) << c.sql.toStdString();
        }
    }
    if (t.isServer()) { // the server names the document
        EXPECT_TRUE(tryWrite(cases[0].sql).contains(QStringLiteral("№ В-7 от 12.02.2026")));
    }
    // Once the return is posted, the receipt line is held at what it took back.
    t.exec(QStringLiteral("UPDATE DOC_VOZV SET PROVEDEN = '+' WHERE ID_VOZV = %1").arg(out));
    // The same write that passed while the return was a draft: 1 is now below the 15 taken back,
    // so it is refused. Posting the return is the one thing that changed in between.
    EXPECT_TRUE(tryWrite(cases[7].sql).contains(QStringLiteral("Возврат поставщику")));
    // Exactly the returned quantity is still allowed; the limit itself is not a violation.
    EXPECT_EQ(tryWrite(QStringLiteral("UPDATE TOV_PRIH SET KOLVO_TOVAR = 15 WHERE ID_TOVAR_PRIHOD = ") + r), QString());
    // Without returns the lines are free, negative quantities included.
    t.exec(QStringLiteral("DELETE FROM TOV_VOZP"));
    // The lines go while their headers stay, which shows that it is a return's lines, not its
    // header, that hold the original ones.
    t.exec(QStringLiteral("DELETE FROM TOV_VOZV"));
    EXPECT_EQ(tryWrite(QStringLiteral("UPDATE TOV_SALE SET KOLVO_TOVAR = -2 WHERE ID_TOVAR_SALE = ") + s), QString());
    EXPECT_EQ(tryWrite(QStringLiteral("DELETE FROM TOV_SALE WHERE ID_TOVAR_SALE = ") + s), QString());
}

// A whole sale returned gives back the sale's own figures, to the kopeck, and the goods.
TEST_F(ReturnsTest, AFullReturnGivesBackTheSalesFiguresAndTheGoods)
{
    // Stands for a missing rate. In the line-by-line count below, a comparison with a null tax sum
    // is not true in SQL, so lines without NDS drop out of it and the expected count covers just
    // the lines with a rate: one of the two in the second sale.
    const QVariant none;
    // The lists mix rates, null rates, a zero NALOG, a price with a half kopeck (61.405) and very
    // small and large sums, so that a total computed in another order or rounded at another step
    // than the sale's would differ by a kopeck somewhere.
    const std::vector<std::vector<SaleLine>> sales = {
        {{1, 96.30, 12, 20, none}, {2, 118.45, 7, 10, none}, {3, 3906.25, 3, 20, 5}},
        {{4, 23.63, 41, none, none}, {1, 99.99, 17, 20, 0}},
        {{3, 125750.55, 1, 20, 5}, {2, 0.07, 3, 18, 3}},
        {{1, 61.405, 9, 7, none}, {4, 18.90, 33, 5, none}},
        // Goods sold by weight: the sale moved each line's whole units, the return moves them back.
        {{1, 123456.78, 2.375, 20, none}, {2, 74.15, 1.5, none, none}, {4, 18.90, 0.5, 10, none}, {3, 3125, 3.5, 20, 5}},
    };
    const QDate day(2026, 2, 20);
    for (size_t i = 0; i < sales.size(); ++i) {
        // Taken before the sale, not after it: the sale lowers the stock and the full return must
        // bring it back to this figure. Product n is kept at index n - 1.
        std::vector<double> stockBefore;
        for (qint64 g = 1; g <= 4; ++g)
            stockBefore.push_back(stock(g));
        const qint64 sold = saleDoc("20.02.26", sales[i]);
        const qint64 ret = createReturn(*t.db, returnInKind(), sold, day);
        // The return value is the number of lines filled. A new return has none, so here it equals
        // the number of lines in the sale.
        EXPECT_EQ(fillReturn(*t.db, returnInKind(), ret), int(sales[i].size()));
        ASSERT_TRUE(postStockDocument(*t.db, returnInKind(), ret).posted);
        for (const char *f : {"DOC_SUMMA", "DOC_NDS", "DOC_NALOG", "DOC_ALL_SUMMA"}) {
            const QVariant a = t.value(QStringLiteral("SELECT %1 FROM DOC_SALE WHERE ID_SALE = %2").arg(QString::fromLatin1(f)).arg(sold));
            const QVariant b = t.value(QStringLiteral("SELECT %1 FROM DOC_VOZP WHERE ID_VOZP = %2").arg(QString::fromLatin1(f)).arg(ret));
            EXPECT_EQ(a.isNull(), b.isNull()) << "sale " << i << " " << f;
            // Compared as whole kopecks, since the two sums may be added up differently and need
            // not be equal to the last bit of a double.
            EXPECT_EQ(roundToKopecks(a.toDouble()).total, roundToKopecks(b.toDouble()).total) << "sale " << i << " " << f;
        }
        EXPECT_EQ(t.value(QStringLiteral("SELECT SUMMA_STRING FROM DOC_VOZP WHERE ID_VOZP = %1").arg(ret)).toString(),
                  t.value(QStringLiteral("SELECT SUMMA_STRING FROM DOC_SALE WHERE ID_SALE = %1").arg(sold)).toString());
        // Each line as sold: the client, price and both rates.
        EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM TOV_VOZP R JOIN TOV_SALE S ON S.ID_TOVAR_SALE = R.ID_TOVAR_SALE "
                                          "WHERE R.ID_VOZP = %1 AND R.PRICE = S.PRICE AND R.KOLVO = S.KOLVO_TOVAR AND "
                                          "(R.NDS = S.NDS OR (R.NDS IS NULL AND S.NDS IS NULL)) AND "
                                          "(R.NALOG = S.NALOG OR (R.NALOG IS NULL AND S.NALOG IS NULL)) AND "
                                          "abs(R.SUMMA_NDS - S.SUMMA_NDS) < 0.000001")
                              .arg(ret)),
                  qint64(std::count_if(sales[i].begin(), sales[i].end(), [](const SaleLine &l) { return !l.nds.isNull(); })))
            << "sale " << i;
        EXPECT_EQ(t.value(QStringLiteral("SELECT CLIENT FROM DOC_VOZP WHERE ID_VOZP = %1").arg(ret)).toString(), QStringLiteral("ООО «Вега»"));
        for (qint64 g = 1; g <= 4; ++g)
            EXPECT_DOUBLE_EQ(stock(g), stockBefore[size_t(g - 1)]) << "sale " << i << " product " << g;
        // The consistency check runs after each sale, so a discrepancy is reported by the sale
        // that caused it and does not carry over to the next.
        EXPECT_EQ(problems(), QStringList());
    }
}

// At most what the line sold less what the posted returns took back; the refusal gives both.
TEST_F(ReturnsTest, AReturnIsCappedAtWhatTheLineSoldLessEarlierReturns)
{
    // The second line is never returned; it is there so that the cap has to be worked out for the
    // line and not for the whole sale.
    const qint64 sold = saleDoc("10.02.26", {{1, 96.30, 10, 20, {}}, {2, 74.15, 3, 20, {}}});
    const qint64 line = lineOf(sold, 0);
    const QDate day(2026, 2, 15);
    const qint64 first = createReturn(*t.db, returnInKind(), sold, day);
    addReturnLine(*t.db, returnInKind(), first, line, 6);
    // Posted, these 6 begin to count, leaving 10 - 6 = 4 for later returns. Without this post the
    // refusal below would not come, as another draft's quantity is not counted.
    ASSERT_TRUE(postStockDocument(*t.db, returnInKind(), first).posted);
    const qint64 second = createReturn(*t.db, returnInKind(), sold, day);
    // Typed on the line: refused at once.
    EXPECT_TRUE(refusal([&] { addReturnLine(*t.db, returnInKind(), second, line, 5); })
                    .contains(QStringLiteral("продано 10, уже возвращено 6; вернуть можно не больше 4, а в документе 5")));
    // Written past the window: the posting refuses it, the books as they were.
    const qint64 l2 = addReturnLine(*t.db, returnInKind(), second, line);
    // Plain SQL goes round the check made when a line is added, so the posting has to work out the
    // cap again: 4.5 is above the 4 left. The message writes the number with a decimal comma.
    t.exec(QStringLiteral("UPDATE TOV_VOZP SET KOLVO = 4.5 WHERE ID_TOV_VOZP = %1").arg(l2));
    const QString was = books();
    const QString message = refusal([&] { postStockDocument(*t.db, returnInKind(), second); });
    EXPECT_TRUE(message.contains(QStringLiteral("продано 10, уже возвращено 6"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("а в документе 4,5"))) << message.toStdString();
    EXPECT_EQ(books(), was);
    // Exactly what is left. The refused posting left the document a draft, so the same one can be
    // corrected and posted.
    t.exec(QStringLiteral("UPDATE TOV_VOZP SET KOLVO = 4 WHERE ID_TOV_VOZP = %1").arg(l2));
    EXPECT_TRUE(postStockDocument(*t.db, returnInKind(), second).posted);
    // The draft's own lines count as well, and an un-posting frees what it took back.
    const qint64 third = createReturn(*t.db, returnInKind(), sold, day);
    // The two posted returns have taken 6 + 4 = 10, all that was sold, so even one unit is too
    // many.
    EXPECT_TRUE(refusal([&] { addReturnLine(*t.db, returnInKind(), third, line, 1); }).contains(QStringLiteral("не больше 0")));
    // Un-posting leaves the first return's line in place but stops counting it: 10 - 4 = 6 are
    // free, and the third return takes just that.
    unpostStockDocument(*t.db, returnInKind(), first);
    addReturnLine(*t.db, returnInKind(), third, line, 6);
    EXPECT_TRUE(postStockDocument(*t.db, returnInKind(), third).posted);
    // The first return still holds its 6 units as a draft, but 4 + 6 = 10 are taken back again by
    // the other two. Posting anew goes through the same cap as a first posting.
    EXPECT_TRUE(refusal([&] { postStockDocument(*t.db, returnInKind(), first); }).contains(QStringLiteral("уже возвращено 10")));
    EXPECT_DOUBLE_EQ(returnedQuantity(*t.db, ReturnedFrom::Sale, line), 10);
    EXPECT_EQ(problems(), QStringList());
}

// Bad input refused with its reason, nothing changed.
TEST_F(ReturnsTest, BadReturnsAreRefusedAndChangeNothing)
{
    const qint64 sold = saleDoc("10.02.26", {{1, 96.30, 10, 20, {}}});
    // A second sale, whose line serves below as one that does not belong to the return.
    const qint64 other = saleDoc("11.02.26", {{2, 74.15, 3, 20, {}}});
    const qint64 ret = createReturn(*t.db, returnInKind(), sold, QDate(2026, 2, 12));
    const qint64 line = addReturnLine(*t.db, returnInKind(), ret, lineOf(sold, 0), 2);
    // Each setup spoils one value of the draft and its undo restores that value, so a case meets
    // one reason for refusal and the next starts from a good draft. An undo has to match the
    // values the return was made with: 2 units, dated 12.02.2026.
    struct Case {
        const char *setup, *undo;
        QString words;
    };
    const Case cases[] = {
        {"UPDATE DOC_VOZP SET DATA_VOZP = '2026-02-09' WHERE ID_VOZP = %1", "UPDATE DOC_VOZP SET DATA_VOZP = '2026-02-12' WHERE ID_VOZP = %1",
         QStringLiteral("дата возврата 09.02.2026 раньше даты документа продажи № 2041 (10.02.2026)")},
        {"UPDATE DOC_VOZP SET ID_SALE = NULL WHERE ID_VOZP = %1", "UPDATE DOC_VOZP SET ID_SALE = {sold} WHERE ID_VOZP = %1",
         QStringLiteral("не указан документ продажи")},
        {"UPDATE TOV_VOZP SET KOLVO = -1 WHERE ID_VOZP = %1", "UPDATE TOV_VOZP SET KOLVO = 2 WHERE ID_VOZP = %1",
         QStringLiteral("недопустимое количество товара «Гречка ядрица, 800 г»: -1")},
        {"UPDATE TOV_VOZP SET KOLVO = NULL WHERE ID_VOZP = %1", "UPDATE TOV_VOZP SET KOLVO = 2 WHERE ID_VOZP = %1",
         QStringLiteral("не введено количество товара")},
        {"UPDATE TOV_VOZP SET KUDA = 'в подвал' WHERE ID_VOZP = %1", "UPDATE TOV_VOZP SET KUDA = 'на склад' WHERE ID_VOZP = %1",
         QStringLiteral("указано «в подвал»")},
        {"UPDATE DOC_VOZP SET DATA_VOZP = NULL WHERE ID_VOZP = %1", "UPDATE DOC_VOZP SET DATA_VOZP = '2026-02-12' WHERE ID_VOZP = %1",
         QStringLiteral("не указана дата")},
    };
    // The undo of the missing-sale case writes this same key back, so the return has to refer to
    // it from the start.
    ASSERT_EQ(t.scalar(QStringLiteral("SELECT ID_SALE FROM DOC_VOZP WHERE ID_VOZP = %1").arg(ret)), sold);
    for (const Case &c : cases) {
        t.exec(QString::fromUtf8(c.setup).arg(ret));
        // Taken after the setup, so the deliberate damage is part of the snapshot and the
        // comparison shows just what the refused posting did.
        const QString was = books();
        const QString message = refusal([&] { postStockDocument(*t.db, returnInKind(), ret); });
        EXPECT_TRUE(message.startsWith(QStringLiteral("Возврат от покупателя"))) << message.toStdString();
        EXPECT_TRUE(message.contains(c.words)) << message.toStdString();
        EXPECT_EQ(books(), was) << c.setup;
        // The return's key goes in first through %1, then {sold} is replaced. The marker is not a
        // numbered one because only one of the statements has it.
        t.exec(QString::fromUtf8(c.undo).arg(ret).replace(QStringLiteral("{sold}"), QString::number(sold)));
    }
    // A line of another sale, put in by hand, is no line of this return's sale.
    EXPECT_TRUE(refusal([&] { addReturnLine(*t.db, returnInKind(), ret, lineOf(other, 0), 1); })
                    .contains(QStringLiteral("не относится к документу продажи")));
    // The product is changed along with the line key, so the row agrees with the other sale's line
    // and the sale it comes from is all that is wrong with it.
    t.exec(QStringLiteral("UPDATE TOV_VOZP SET ID_TOVAR_SALE = %1, ID_TOVAR = 2 WHERE ID_TOV_VOZP = %2").arg(lineOf(other, 0)).arg(line));
    EXPECT_TRUE(refusal([&] { postStockDocument(*t.db, returnInKind(), ret); }).contains(QStringLiteral("не взята из документа продажи № 2041")));
    // Puts the row back as it was; the successful posting after it shows that none of the refusals
    // left the document in a state that blocks it.
    t.exec(QStringLiteral("UPDATE TOV_VOZP SET ID_TOVAR_SALE = %1, ID_TOVAR = 1 WHERE ID_TOV_VOZP = %2").arg(lineOf(sold, 0)).arg(line));
    EXPECT_TRUE(postStockDocument(*t.db, returnInKind(), ret).posted);
    // Posted, it is not changed, posted again or deleted.
    const QString closed = refusal([&] { addReturnLine(*t.db, returnInKind(), ret, lineOf(sold, 0), 1); });
    EXPECT_TRUE(closed.contains(QStringLiteral("проведён"))) << closed.toStdString();
    EXPECT_TRUE(refusal([&] { postStockDocument(*t.db, returnInKind(), ret); }).contains(QStringLiteral("уже проведён")));
    EXPECT_TRUE(refusal([&] { deleteStockDocument(*t.db, returnInKind(), ret); }).contains(QStringLiteral("отмените проведение")));
    // With false as the last argument, a return that is already posted is refused as changed by
    // another user, not as already posted as in the call without it. Both refuse, but the words
    // tell the user different things.
    EXPECT_EQ(refusal([&] { postStockDocument(*t.db, returnInKind(), ret, MovedGoods::Ask, false); }),
              QStringLiteral("Запись изменена другим пользователем"));
}

// «брак»: returned and written off by the one posting; the sellable stock does not rise.
TEST_F(ReturnsTest, DefectiveGoodsAreReturnedAndWrittenOffAtOnce)
{
    const qint64 sold = saleDoc("10.02.26", {{1, 96.30, 10, 20, {}}, {2, 74.15, 8, 20, {}}});
    // Read after the sale, so the defective line is expected to leave its product at this figure
    // and the sound one to add its 2 units.
    const double s1 = stock(1), s2 = stock(2);
    const qint64 ret = createReturn(*t.db, returnInKind(), sold, QDate(2026, 2, 13));
    const qint64 bad = addReturnLine(*t.db, returnInKind(), ret, lineOf(sold, 0), 3);
    addReturnLine(*t.db, returnInKind(), ret, lineOf(sold, 1), 2);
    // The destination is set per line, so one return can send one product back to stock and write
    // another off. It has to be set before posting, which makes the movement rows from it.
    t.exec(QStringLiteral("UPDATE TOV_VOZP SET KUDA = 'брак' WHERE ID_TOV_VOZP = %1").arg(bad));
    ASSERT_TRUE(postStockDocument(*t.db, returnInKind(), ret).posted);
    // The 3 units come in and go out by the same posting, 3 - 3 = 0, so the stock ends where it
    // was although the goods were returned.
    EXPECT_DOUBLE_EQ(stock(1), s1);
    EXPECT_DOUBLE_EQ(stock(2), s2 + 2);
    // Lists the return's movement rows in the order they were written. The VID filter is needed
    // beside the document key, because keys of other document kinds may have the same number; the
    // date is cut to ten characters so that a time part does not matter.
    auto rows = [&] {
        QStringList out;
        auto st = t.db->prepare(QStringLiteral("SELECT VID, ID_TOVAR, KOLVO, DATA_DVIG FROM DVIG_TOV WHERE ID_DOC = ?1 AND VID LIKE 'VOZ%' "
                                               "ORDER BY ID_DVIG"));
        st.bind(1, ret);
        while (st.step())
            out << QStringLiteral("%1 %2 %3 %4").arg(st.value(0).toString()).arg(st.int64(1)).arg(st.value(2).toDouble()).arg(st.value(3).toString().left(10));
        return out;
    };
    // Both lines are entered in full first, the defective one included, and its write-off follows
    // as a row of its own with a negative quantity. The date is the return's, not the day the test
    // runs.
    EXPECT_EQ(rows(), (QStringList{QStringLiteral("VOZ_IN 1 3 2026-02-13"), QStringLiteral("VOZ_IN 2 2 2026-02-13"),
                                   QStringLiteral("VOZ_BRAK 1 -3 2026-02-13")}));
    // The defective units count as returned all the same.
    EXPECT_DOUBLE_EQ(returnedQuantity(*t.db, ReturnedFrom::Sale, lineOf(sold, 0)), 3);
    EXPECT_EQ(problems(), QStringList());
    unpostStockDocument(*t.db, returnInKind(), ret);
    // The write-off row goes together with the incoming ones. Were it left behind, product 1 would
    // end 3 units short.
    EXPECT_EQ(rows(), QStringList());
    EXPECT_DOUBLE_EQ(stock(1), s1);
    EXPECT_DOUBLE_EQ(stock(2), s2);
    EXPECT_EQ(problems(), QStringList());
}

// The money back: an entry out of the cash day of the return's date, the day's balances by
// the cash book's rule; un-posting takes the entry away and the balances back.
TEST_F(ReturnsTest, MoneyBackIsACashEntryOfTheReturnsDay)
{
    const qint64 sold = saleDoc("10.02.26", {{3, 3906.25, 4, 20, 5}, {1, 96.30, 12, 20, {}}});
    t.exec(QStringLiteral("INSERT INTO KASSA (DATE_KASSA) VALUES ('2026-02-14'), ('2026-02-16')"));
    // The keys 1 and 2 are those of the two days just inserted, so this relies on the cash book
    // being empty at this point.
    t.exec(QStringLiteral("INSERT INTO VH_KASSA (ID_KASSA, OT_KOGO, VHOD_ZA_CHTO, VHOD_SUMMA) VALUES (1, 'Иванов И. И.', 'за товар', 250000), "
                          "(2, 'Петров П. П.', 'за товар', 48000)"));
    t.exec(QStringLiteral("INSERT INTO IS_KASSA (ID_KASSA, KOMU, ISHOD_ZA_CHTO, ISHOD_SUMMA) VALUES (2, 'Сидоров С. С.', 'аванс', 12500)"));
    struct Case {
        QDate date;
        bool dayThere;
    };
    // The first date has a cash day already, the second has none and makes the posting create it.
    // Each round ends by un-posting and deleting its return, so both work with the same units of
    // the sale and the same starting cash.
    for (const Case &c : {Case{QDate(2026, 2, 16), true}, Case{QDate(2026, 2, 18), false}}) {
        const qint64 ret = createReturn(*t.db, returnInKind(), sold, c.date);
        addReturnLine(*t.db, returnInKind(), ret, lineOf(sold, 0), 1);
        addReturnLine(*t.db, returnInKind(), ret, lineOf(sold, 1), 5);
        t.exec(QStringLiteral("UPDATE DOC_VOZP SET VOZVRAT_DENEG = '+' WHERE ID_VOZP = %1").arg(ret));
        const qint64 days = t.scalar(QStringLiteral("SELECT count(*) FROM KASSA"));
        ASSERT_TRUE(postStockDocument(*t.db, returnInKind(), ret).posted);
        const double back = 3906.25 + 5 * 96.30; // 4 387,75
        EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM KASSA")), days + (c.dayThere ? 0 : 1));
        const qint64 kassa = t.scalar(QStringLiteral("SELECT ID_KASSA FROM KASSA WHERE DATE_KASSA = '%1'").arg(c.date.toString(Qt::ISODate)));
        EXPECT_EQ(t.scalar(QStringLiteral("SELECT ID_KASSA FROM DOC_VOZP WHERE ID_VOZP = %1").arg(ret)), kassa);
        // Joined through the key the posting stored in the return, and limited to the expected
        // day, so an entry with the right sum but no link, or on another day, is not found.
        auto entry = t.db->prepare(QStringLiteral("SELECT I.KOMU, I.ISHOD_ZA_CHTO, I.ISHOD_SUMMA FROM IS_KASSA I JOIN DOC_VOZP R ON "
                                                  "R.ID_ISHOD_KASSA = I.ID_ISHOD_KASSA WHERE R.ID_VOZP = ?1 AND I.ID_KASSA = ?2"));
        entry.bind(1, ret);
        entry.bind(2, kassa);
        ASSERT_TRUE(entry.step());
        EXPECT_EQ(entry.value(0).toString(), QStringLiteral("ООО «Вега»"));
        EXPECT_TRUE(entry.value(1).toString().contains(QStringLiteral("продажа № 2041 от 10.02.2026"))) << entry.value(1).toString().toStdString();
        EXPECT_NEAR(entry.value(2).toDouble(), back, 0.001);
        // Ends the read on this connection before the un-posting below deletes the very row it
        // stands on.
        entry.reset();
        // Queries afresh on each call, so the same lambda gives the day's figures both after the
        // posting and after the un-posting.
        auto day = [&](const char *f) {
            return t.value(QStringLiteral("SELECT %1 FROM KASSA WHERE ID_KASSA = %2").arg(QString::fromLatin1(f)).arg(kassa)).toDouble();
        };
        // For the 16th the day takes in 48 000 and pays out 12 500 + 4 387.75 = 16 887.75; for the
        // 18th it takes in nothing and pays out 4 387.75.
        const double dayIn = c.dayThere ? 48000 : 0, dayOut = (c.dayThere ? 12500 : 0) + back;
        // Balances run across all the days so far, so the closing one is 298 000 - 16 887.75 = 281
        // 112.25 on either date.
        const double allIn = 298000, allOut = 12500 + back;
        EXPECT_NEAR(day("PRIHOD_OBOROT"), dayIn, 0.001);
        EXPECT_NEAR(day("RASHOD_OBOROT"), dayOut, 0.001);
        EXPECT_NEAR(day("ISHOD_OSTATOK"), allIn - allOut, 0.001);
        // The opening balance is the closing one with the day's own turnover taken off: 281 112.25
        // - 48 000 + 16 887.75 = 250 000 on the 16th, and 281 112.25 + 4 387.75 = 285 500 on the
        // 18th.
        EXPECT_NEAR(day("VHOD_OSTATOK"), allIn - allOut - dayIn + dayOut, 0.001);
        unpostStockDocument(*t.db, returnInKind(), ret);
        // What remains is the advance entered by hand.
        EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM IS_KASSA")), 1);
        EXPECT_TRUE(t.value(QStringLiteral("SELECT ID_ISHOD_KASSA FROM DOC_VOZP WHERE ID_VOZP = %1").arg(ret)).isNull());
        EXPECT_NEAR(day("RASHOD_OBOROT"), c.dayThere ? 12500 : 0, 0.001);
        // The day is still there to be read, also where the posting created it: un-posting removes
        // the entry and recalculates the balance to 285 500, but keeps the day.
        EXPECT_NEAR(day("ISHOD_OSTATOK"), 298000 - 12500, 0.001);
        deleteStockDocument(*t.db, returnInKind(), ret);
    }
    // Without the option no money moves.
    const qint64 ret = createReturn(*t.db, returnInKind(), sold, QDate(2026, 2, 16));
    addReturnLine(*t.db, returnInKind(), ret, lineOf(sold, 0), 1);
    ASSERT_TRUE(postStockDocument(*t.db, returnInKind(), ret).posted);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM IS_KASSA")), 1);
}

// To the supplier: at most what the line received less earlier returns, and what is on hand.
TEST_F(ReturnsTest, ASupplierReturnIsCappedByTheReceiptAndByTheStockOnHand)
{
    // Sugar: 14 opening, 40 received on 02.02, 50 sold on 05.02: 4 on hand from then.
    const qint64 prih = insert(QStringLiteral("INSERT INTO DOC_PRIH (DATE_PRIHOD, N_NAKLAD_PRIHOD, POSTAVSHIK, ID_POSTAVSHIK) "
                                              "VALUES ('2026-02-02', 'П-312', 'АО «Сахарный завод»', 1)"),
                               {});
    TDataModule1 &dm = *m->dm1;
    // The receipt was inserted by SQL, so the dataset is read again before it is moved to that
    // row. The line is then added through the receipt's own rules, which raise the stock from 14
    // to 54.
    dm.DocPrihodTable->refresh();
    ASSERT_TRUE(dm.DocPrihodTable->moveToRowId(prih));
    dm.TovarPrihodTable->append();
    dm.TovarPrihodTable->fieldByName(u"ID_TOVAR").setAsInteger(3);
    dm.TovarPrihodTable->fieldByName(u"NAME_TOVAR").setAsString(QStringLiteral("Сахар-песок, мешок 50 кг"));
    dm.TovarPrihodTable->fieldByName(u"PRICE_TOVAR").setAsFloat(3125);
    dm.TovarPrihodTable->fieldByName(u"KOLVO_TOVAR").setAsFloat(40);
    dm.TovarPrihodTable->post();
    const qint64 line = t.scalar(QStringLiteral("SELECT ID_TOVAR_PRIHOD FROM TOV_PRIH WHERE ID_PRIHOD_DOC = %1").arg(prih));
    ASSERT_DOUBLE_EQ(stock(3), 54);
    saleDoc("05.02.26", {{3, 3906.25, 50, 20, {}}});
    // Two returns from one receipt on either side of the sale of 05.02: on the 4th 54 bags are on
    // hand, on the 9th only 4. The same goods are thus plentiful for one and short for the other.
    const qint64 early = createReturn(*t.db, returnOutKind(), prih, QDate(2026, 2, 4));
    const qint64 late = createReturn(*t.db, returnOutKind(), prih, QDate(2026, 2, 9));
    EXPECT_EQ(t.value(QStringLiteral("SELECT POSTAVSHIK FROM DOC_VOZV WHERE ID_VOZV = %1").arg(late)).toString(), QStringLiteral("АО «Сахарный завод»"));
    // One more than the 40 received is refused as the line is added, from the receipt alone.
    EXPECT_TRUE(refusal([&] { addReturnLine(*t.db, returnOutKind(), late, line, 41); })
                    .contains(QStringLiteral("по строке прихода № П-312 «Сахар-песок, мешок 50 кг» получено 40, уже возвращено 0")));
    // Ten are within the 40 received, so the line is accepted although only 4 are on hand. Stock
    // is checked at posting, as the refusal below shows.
    addReturnLine(*t.db, returnOutKind(), late, line, 10);
    const QString was = books();
    EXPECT_TRUE(refusal([&] { postStockDocument(*t.db, returnOutKind(), late); })
                    .contains(QStringLiteral("товара «Сахар-песок, мешок 50 кг» на 09.02.2026 в наличии 4, а в документе 10")));
    EXPECT_EQ(books(), was);
    // Before the sale there was enough.
    addReturnLine(*t.db, returnOutKind(), early, line, 30);
    ASSERT_TRUE(postStockDocument(*t.db, returnOutKind(), early).posted);
    // The posting looked at the stock on the return's date, 54 - 30 = 24, and passed; the later
    // sale of 50 then takes the current figure to 4 - 30 = -26. A negative stock is the expected
    // outcome here, not a failed check.
    EXPECT_DOUBLE_EQ(stock(3), -26);
    // The sum is 30 bags at the receipt's price of 3 125.
    EXPECT_NEAR(t.value(QStringLiteral("SELECT DOC_SUMMA FROM DOC_VOZV WHERE ID_VOZV = %1").arg(early)).toDouble(), 93750, 1e-6);
    EXPECT_EQ(t.value(QStringLiteral("SELECT SUMMA_STRING FROM DOC_VOZV WHERE ID_VOZV = %1").arg(early)).toString(), AmountInWords(93750));
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM DVIG_TOV WHERE VID = 'VOZ_OUT' AND ID_DOC = %1 AND KOLVO = -30 AND PRICE = 3125").arg(early)), 1);
    // Now 30 + 11 = 41 exceeds the receipt, and the stock is short as well. The message is about
    // the receipt, so that cap is reported ahead of the stock on hand.
    t.exec(QStringLiteral("UPDATE TOV_VOZV SET KOLVO = 11 WHERE ID_VOZV = %1").arg(late));
    EXPECT_TRUE(refusal([&] { postStockDocument(*t.db, returnOutKind(), late); }).contains(QStringLiteral("получено 40, уже возвращено 30")));
    unpostStockDocument(*t.db, returnOutKind(), early);
    EXPECT_DOUBLE_EQ(stock(3), 4);
    EXPECT_EQ(problems(), QStringList());
}

// «Заполнить» after a line was taken by Insert but its quantity not typed: that line gets what
// is left of it as well, the quantities typed stay.
TEST_F(ReturnsTest, FillGivesALineWithoutAQuantityWhatIsLeft)
{
    const qint64 sold = saleDoc("10.02.26", {{1, 96.30, 10, 20, {}}, {2, 74.15, 8.5, 20, {}}, {4, 18.90, 3, {}, {}}});
    const qint64 first = createReturn(*t.db, returnInKind(), sold, QDate(2026, 2, 11));
    // Leaves 10 - 3 = 7 of the first line, so the fill below cannot simply copy the quantity sold.
    addReturnLine(*t.db, returnInKind(), first, lineOf(sold, 0), 3);
    ASSERT_TRUE(postStockDocument(*t.db, returnInKind(), first).posted);
    const qint64 ret = createReturn(*t.db, returnInKind(), sold, QDate(2026, 2, 12));
    // Called without a quantity, the line is added with none, as when the user has picked it but
    // typed nothing yet.
    const qint64 empty = addReturnLine(*t.db, returnInKind(), ret, lineOf(sold, 0));
    const qint64 typed = addReturnLine(*t.db, returnInKind(), ret, lineOf(sold, 1), 2);
    // The line without a quantity gets its 7 and the third sale line is added with 3. The typed
    // line is neither raised to the 8.5 left nor added a second time, so it is not counted.
    EXPECT_EQ(fillReturn(*t.db, returnInKind(), ret), 2) << "one line filled, one added";
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("SELECT KOLVO FROM TOV_VOZP WHERE ID_TOV_VOZP = %1").arg(empty)).toDouble(), 7);
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("SELECT KOLVO FROM TOV_VOZP WHERE ID_TOV_VOZP = %1").arg(typed)).toDouble(), 2);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM TOV_VOZP WHERE ID_VOZP = %1").arg(ret)), 3);
    // The totals follow the filled lines while the return is still a draft: 674.10 + 148.30 +
    // 56.70 = 879.10.
    EXPECT_NEAR(t.value(QStringLiteral("SELECT DOC_SUMMA FROM DOC_VOZP WHERE ID_VOZP = %1").arg(ret)).toDouble(),
                7 * 96.30 + 2 * 74.15 + 3 * 18.90, 0.005);
    ASSERT_TRUE(postStockDocument(*t.db, returnInKind(), ret).posted);
    EXPECT_EQ(problems(), QStringList());
}

// A receipt of goods by weight brought its whole units: all of it goes back to the supplier even
// with only those on hand, and the stock is what it was before the receipt.
TEST_F(ReturnsTest, AFractionalReceiptGoesBackWholeAsItCameIn)
{
    const double before = stock(4);
    const qint64 prih = insert(QStringLiteral("INSERT INTO DOC_PRIH (DATE_PRIHOD, N_NAKLAD_PRIHOD, POSTAVSHIK, ID_POSTAVSHIK) "
                                              "VALUES ('2026-02-03', 'П-313', 'АО «Соляной двор»', 1)"),
                               {});
    TDataModule1 &dm = *m->dm1;
    dm.DocPrihodTable->refresh();
    ASSERT_TRUE(dm.DocPrihodTable->moveToRowId(prih));
    // The lines keep their fractions, 57.75 together, but the stock rises by each line's whole
    // units: 50 and 7.
    for (double q : {50.5, 7.25}) {
        dm.TovarPrihodTable->append();
        dm.TovarPrihodTable->fieldByName(u"ID_TOVAR").setAsInteger(4);
        dm.TovarPrihodTable->fieldByName(u"NAME_TOVAR").setAsString(QStringLiteral("Соль поваренная, 1 кг"));
        dm.TovarPrihodTable->fieldByName(u"PRICE_TOVAR").setAsFloat(18.9);
        dm.TovarPrihodTable->fieldByName(u"KOLVO_TOVAR").setAsFloat(q);
        dm.TovarPrihodTable->post();
    }
    ASSERT_DOUBLE_EQ(stock(4), before + 50 + 7);
    // Only what came in is on hand.
    t.exec(QStringLiteral("INSERT INTO DOC_SPIS (DATA_SPIS, N_SPIS, ID_SKLAD) VALUES ('2026-02-03', '1', 1)"));
    const qint64 spis = t.scalar(QStringLiteral("SELECT max(ID_SPIS) FROM DOC_SPIS"));
    // Writes off all that was there before the receipt, leaving the 57 that came in. The return's
    // document quantity of 57.75 is then above the stock on hand, which is the case under test.
    line(writeOffKind(), spis, 4, before);
    ASSERT_TRUE(postStockDocument(*t.db, writeOffKind(), spis).posted);
    ASSERT_DOUBLE_EQ(stock(4), 57);
    const qint64 ret = createReturn(*t.db, returnOutKind(), prih, QDate(2026, 2, 5));
    EXPECT_EQ(fillReturn(*t.db, returnOutKind(), ret), 2);
    // Passes because what is compared with the stock is the 57 units the return will move, not the
    // 57.75 in its lines. Going through refusal makes a failure show its message.
    ASSERT_EQ(refusal([&] { postStockDocument(*t.db, returnOutKind(), ret); }), QString());
    EXPECT_DOUBLE_EQ(stock(4), 0);
    EXPECT_EQ(problems(), QStringList());
    // Brings the 57 back and makes the return a draft again, so that it can be posted once more
    // against a smaller stock.
    unpostStockDocument(*t.db, returnOutKind(), ret);
    EXPECT_DOUBLE_EQ(stock(4), 57);
    // More than came in is still refused by what is on hand.
    const qint64 spis2 = insert(QStringLiteral("INSERT INTO DOC_SPIS (DATA_SPIS, N_SPIS, ID_SKLAD) VALUES ('2026-02-04', '2', 1)"), {});
    // One unit less on hand, dated before the return so that it counts on the return's date: 56 do
    // not cover the 57 to be moved. The message gives the document's own 57.75.
    line(writeOffKind(), spis2, 4, 1);
    ASSERT_TRUE(postStockDocument(*t.db, writeOffKind(), spis2).posted);
    EXPECT_TRUE(refusal([&] { postStockDocument(*t.db, returnOutKind(), ret); })
                    .contains(QStringLiteral("товара «Соль поваренная, 1 кг» на 05.02.2026 в наличии 56, а в документе 57,75")));
    EXPECT_DOUBLE_EQ(stock(4), 56);
    EXPECT_EQ(problems(), QStringList());
}

// The original documents refuse, through their own rules, what would undo a return.
TEST_F(ReturnsTest, TheSalesAndReceiptRulesRefuseWhatAReturnHolds)
{
    const qint64 sold = saleDoc("10.02.26", {{1, 96.30, 10, 20, {}}});
    const qint64 ret = createReturn(*t.db, returnInKind(), sold, QDate(2026, 2, 12));
    addReturnLine(*t.db, returnInKind(), ret, lineOf(sold, 0), 6);
    ASSERT_TRUE(postStockDocument(*t.db, returnInKind(), ret).posted);
    // The number is given by createReturn, so it is read back and not assumed when the expected
    // wording is built.
    const QString number = t.value(QStringLiteral("SELECT N_VOZP FROM DOC_VOZP WHERE ID_VOZP = %1").arg(ret)).toString();
    const QString named = QStringLiteral("«Возврат от покупателя» № %1 от 12.02.2026").arg(number);
    TDataModule2 &dm = *m->dm2;
    // Reads the sale again and stands on it, so that the detail dataset shows its line and the
    // deletions below are aimed at this sale.
    dm.DocTable->refresh();
    ASSERT_TRUE(dm.DocTable->moveToRowId(sold));
    dm.SaleTable->first();
    const QString was = books();
    dm.SaleTable->edit();
    dm.SaleTable->fieldByName(u"KOLVO_TOVAR").setAsFloat(5);
    const QString below = refusal([&] { dm.SaleTable->post(); });
    EXPECT_TRUE(below.contains(named) && below.contains(QStringLiteral("возвращено 6"))) << below.toStdString();
    // The refused post leaves the dataset in its edit, so the edit is dropped before the deletion
    // is tried; otherwise the typed 5 would still be pending.
    dm.SaleTable->cancel();
    EXPECT_TRUE(refusal([&] { dm.SaleTable->remove(); }).contains(named));
    EXPECT_TRUE(refusal([&] { dm.DocTable->remove(); }).contains(named));
    EXPECT_EQ(books(), was);
    dm.SaleTable->refresh();
    dm.SaleTable->edit();
    // Exactly the returned quantity goes through: a sale line may shrink to what was taken back,
    // but not below it.
    dm.SaleTable->fieldByName(u"KOLVO_TOVAR").setAsFloat(6);
    dm.SaleTable->post();
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("SELECT KOLVO_TOVAR FROM TOV_SALE WHERE ID_SALE = %1").arg(sold)).toDouble(), 6);
    EXPECT_EQ(problems(), QStringList());
}

// Two workstations returning the same line at once cannot together take back more than it sold.
TEST_F(ReturnsTest, TwoWorkstationsReturningOneLineAtOnceStayWithinTheSale)
{
    const qint64 sold = saleDoc("10.02.26", {{1, 96.30, 10, 20, {}}});
    const qint64 line = lineOf(sold, 0);
    const qint64 a = createReturn(*t.db, returnInKind(), sold, QDate(2026, 2, 12));
    const qint64 b = createReturn(*t.db, returnInKind(), sold, QDate(2026, 2, 12));
    // Each draft is within the cap alone, 6 of 10, but together they would take 12. Both lines can
    // be added because neither return is posted yet.
    addReturnLine(*t.db, returnInKind(), a, line, 6);
    addReturnLine(*t.db, returnInKind(), b, line, 6);
    // Each thread gets its own connection, as two workstations would have. The fixture's
    // connection is not used while the threads run.
    auto first = t.another(), second = t.another();
    std::atomic<bool> firstAtCap{false};
    // The first holds on just before it reads what was returned, long enough for the second
    // to come to the same point if nothing kept it out.
    first->setFaultInjector([&](const QString &q) {
        // Recognises the cap query by a piece of its text, so it must change along with that
        // query: the main thread waits for this flag without a time limit. The exchange lets only
        // the first match sleep.
        if (q.contains(QStringLiteral("SUM(L.KOLVO) FROM TOV_VOZP L JOIN TOV_SALE S")) && !firstAtCap.exchange(true))
            QThread::msleep(400);
        return false;
    });
    // Each thread writes only its own element, and the main thread reads them after both joins, so
    // no lock is needed. The exceptions are caught inside the threads because one leaving a
    // std::thread ends the program.
    QString messages[2];
    bool posted[2] = {false, false};
    std::thread one([&] {
        try {
            posted[0] = postStockDocument(*first, returnInKind(), a).posted;
        } catch (const DataError &e) {
            messages[0] = e.message();
        }
    });
    // The second posting starts only when the first is known to be inside its own, so the overlap
    // does not depend on how fast the threads start.
    while (!firstAtCap)
        QThread::msleep(1);
    std::thread two([&] {
        try {
            posted[1] = postStockDocument(*second, returnInKind(), b).posted;
        } catch (const DataError &e) {
            messages[1] = e.message();
        }
    });
    one.join();
    two.join();
    EXPECT_TRUE(posted[0]) << messages[0].toStdString();
    EXPECT_FALSE(posted[1]);
    // The second sees the first's 6 as already returned, so it read the quantity after the first
    // had finished. Had both read 0, both would have passed.
    EXPECT_TRUE(messages[1].contains(QStringLiteral("продано 10, уже возвращено 6"))) << messages[1].toStdString();
    EXPECT_DOUBLE_EQ(returnedQuantity(*t.db, ReturnedFrom::Sale, line), 6);
    EXPECT_EQ(problems(), QStringList());
}

// Two returns giving money back on a date the cash book has no day for, posted at once from two
// workstations: the day is made once and holds both entries, its balances counting both.
TEST_F(ReturnsTest, TwoReturnsPayingOutOnANewDayAtOnceMakeTheDayOnce)
{
    const qint64 sold = saleDoc("10.02.26", {{1, 96.30, 10, 20, {}}, {3, 3906.25, 4, 20, 5}});
    // A single earlier day with 250 000 taken in, so the new day of the 20th has an opening
    // balance to carry on from.
    t.exec(QStringLiteral("INSERT INTO KASSA (DATE_KASSA) VALUES ('2026-02-14')"));
    t.exec(QStringLiteral("INSERT INTO VH_KASSA (ID_KASSA, OT_KOGO, VHOD_ZA_CHTO, VHOD_SUMMA) VALUES (1, 'Иванов И. И.', 'за товар', 250000)"));
    const qint64 a = createReturn(*t.db, returnInKind(), sold, QDate(2026, 2, 20));
    const qint64 b = createReturn(*t.db, returnInKind(), sold, QDate(2026, 2, 20));
    // Different lines of different goods: nothing of the sale keeps one posting waiting for the other.
    addReturnLine(*t.db, returnInKind(), a, lineOf(sold, 0), 4);
    addReturnLine(*t.db, returnInKind(), b, lineOf(sold, 1), 1);
    // Marks both drafts at once, before either connection starts posting; without the mark no cash
    // entry would be made.
    t.exec(QStringLiteral("UPDATE DOC_VOZP SET VOZVRAT_DENEG = '+'"));
    auto first = t.another(), second = t.another();
    std::atomic<bool> firstAtDay{false};
    // The first holds on just before it makes the day, long enough for the second to look for
    // the day too if nothing kept it out.
    first->setFaultInjector([&](const QString &q) {
        // The flag is raised when the first posting has found no day and is about to insert one,
        // the moment when a second could do the same. The main thread waits for it, so the start
        // of this statement and the test must change together.
        if (q.startsWith(QStringLiteral("INSERT INTO KASSA")) && !firstAtDay.exchange(true))
            QThread::msleep(400);
        return false;
    });
    QString messages[2];
    bool posted[2] = {false, false};
    // The index gives each thread its own result slot, and the document key and connection are
    // passed in, so the two calls share nothing they write to.
    auto post = [&](int i, Database &db, qint64 doc) {
        try {
            posted[i] = postStockDocument(db, returnInKind(), doc).posted;
        } catch (const DataError &e) {
            messages[i] = e.message();
        }
    };
    std::thread one([&] { post(0, *first, a); });
    while (!firstAtDay)
        QThread::msleep(1);
    std::thread two([&] { post(1, *second, b); });
    one.join();
    two.join();
    // Here both must succeed, unlike in the test on one sale line: the second posting has to wait
    // for the day and use it, not fail on it.
    ASSERT_TRUE(posted[0]) << messages[0].toStdString();
    ASSERT_TRUE(posted[1]) << messages[1].toStdString();
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM KASSA WHERE DATE_KASSA = '2026-02-20'")), 1);
    const qint64 day = t.scalar(QStringLiteral("SELECT ID_KASSA FROM KASSA WHERE DATE_KASSA = '2026-02-20'"));
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM DOC_VOZP WHERE ID_KASSA = %1").arg(day)), 2);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM IS_KASSA WHERE ID_KASSA = %1").arg(day)), 2);
    // The first return pays 4 × 96.30 = 385.20 and the second 3 906.25, together 4 291.45. The day
    // opens with 250 000 and closes with 245 708.55; a posting that missed the other's entry would
    // leave one of the two sums out.
    const double out = 4 * 96.30 + 3906.25;
    auto figures = t.db->prepare(QStringLiteral("SELECT RASHOD_OBOROT, ISHOD_OSTATOK, VHOD_OSTATOK FROM KASSA WHERE ID_KASSA = ?1"));
    figures.bind(1, day);
    ASSERT_TRUE(figures.step());
    EXPECT_NEAR(figures.value(0).toDouble(), out, 0.001);
    EXPECT_NEAR(figures.value(1).toDouble(), 250000 - out, 0.001);
    EXPECT_NEAR(figures.value(2).toDouble(), 250000, 0.001);
    EXPECT_EQ(problems(), QStringList());
}

// `check` finds a posted return whose rows are missing or changed, and rows of a draft.
TEST_F(ReturnsTest, TheCheckFindsReturnRowsThatDoNotMatchTheirLines)
{
    const qint64 sold = saleDoc("10.02.26", {{1, 96.30, 10, 20, {}}});
    const qint64 ret = createReturn(*t.db, returnInKind(), sold, QDate(2026, 2, 12));
    const qint64 line = addReturnLine(*t.db, returnInKind(), ret, lineOf(sold, 0), 3);
    // Makes the line defective before posting, so it has two movement rows, 3 in and 3 out, and
    // each can be damaged by itself.
    t.exec(QStringLiteral("UPDATE TOV_VOZP SET KUDA = 'брак'"));
    ASSERT_TRUE(postStockDocument(*t.db, returnInKind(), ret).posted);
    ASSERT_EQ(problems(), QStringList());
    const QString missing = QStringLiteral("У строки возврата от покупателя № %1 нет своей записи в движении товара").arg(line);
    struct Case {
        const char *fault, *undo;
        QStringList found;
    };
    // A wrong quantity makes the row fail to match its line, so it is reported missing. A row
    // renamed to the supplier kind is reported twice over: missing for its own line, and belonging
    // to no posted line of the other kind. With the return turned into a draft both rows are left
    // without a posted line, hence the same message two times.
    const Case cases[] = {
        {"UPDATE DVIG_TOV SET KOLVO = 2 WHERE VID = 'VOZ_IN'", "UPDATE DVIG_TOV SET KOLVO = 3 WHERE VID = 'VOZ_IN'", {missing}},
        {"UPDATE DVIG_TOV SET VID = 'VOZ_OUT' WHERE VID = 'VOZ_BRAK'", "UPDATE DVIG_TOV SET VID = 'VOZ_BRAK' WHERE VID = 'VOZ_OUT'",
         {missing, QStringLiteral("В движении товара есть запись строки возврата поставщику № %1, которая не проведена или удалена").arg(line)}},
        {"UPDATE DOC_VOZP SET PROVEDEN = NULL", "UPDATE DOC_VOZP SET PROVEDEN = '+'",
         {QStringLiteral("В движении товара есть запись строки возврата от покупателя № %1, которая не проведена или удалена").arg(line),
          QStringLiteral("В движении товара есть запись строки возврата от покупателя № %1, которая не проведена или удалена").arg(line)}},
    };
    for (const Case &c : cases) {
        t.exec(QString::fromUtf8(c.fault));
        QStringList found = problems();
        // Damage to the movement may also put the stock out of step with it; those messages are
        // dropped so that only the ones about the return's rows are compared.
        found.removeIf([](const QString &p) { return p.startsWith(QStringLiteral("Остаток товара")); });
        // Compares the whole list, order and repeats included, so an extra finding fails the case
        // as well as a missing one.
        EXPECT_EQ(found, c.found) << c.fault;
        t.exec(QString::fromUtf8(c.undo));
    }
    EXPECT_EQ(problems(), QStringList());
}

TEST_F(ReturnsTest, TheReturnTablesAreMadeWithTheBooks)
{
    QStringList names;
    for (const TableDef &d : addedTables())
        names << d.name;
    // Looks both in the list of table definitions and in the database itself, since a table may be
    // declared without having been made.
    for (const char *n : {"DOC_VOZP", "TOV_VOZP", "DOC_VOZV", "TOV_VOZV"}) {
        EXPECT_TRUE(names.contains(QString::fromLatin1(n))) << n;
        EXPECT_TRUE(t.db->tableExists(QString::fromLatin1(n))) << n;
    }
    EXPECT_EQ(missingAddedTables(*t.db), QStringList());
    EXPECT_EQ(missingSchemaObjects(*t.db), QStringList());
}

} // namespace
