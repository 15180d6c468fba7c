// The cash entry a customer return gave money back by belongs to the return: the cash book's
// rules, plain SQL and another tool all leave it, and its day, as the posting wrote them, while
// un-posting the return still takes it away.
#include "StockFixture.h"

#include "Journal.h"
#include "LockDate.h"
#include "Returns.h"

#include <QProcess>
#include <QStandardPaths>

using namespace varnok;
using namespace varnok::testing;

namespace {

const QString client = QStringLiteral("ООО «Торговый дом «Северо-Западная продовольственная компания»»");

QString entryWords(const QString &named)
{
    return QStringLiteral("Запись внесена возвратом от покупателя%1: её нельзя изменить или удалить; измените или "
                          "отмените проведение возврата")
        .arg(named);
}

QString dayWords(const QString &named)
{
    return QStringLiteral("В кассовом дне есть запись возврата от покупателя%1: день нельзя удалить или перенести на "
                          "другую дату; отмените проведение возврата")
        .arg(named);
}

struct ReturnCashTest : StockFixture {
    qint64 sold = 0, ret = 0, entry = 0, own = 0, day = 0, later = 0;
    QString named; // « № 3 от 16.02.2026»

    void SetUp() override
    {
        StockFixture::SetUp();
        t.exec(QStringLiteral("UPDATE CLIENT SET CLIENT = '%1' WHERE ID_CLIENT = 1").arg(client));
        // Twelve bags of sugar at 12 500,00 through the sales rules: 150 000,00.
        TDataModule2 &dm = *m->dm2;
        dm.DocTable->append();
        dm.DocTable->fieldByName(u"DATA_SALE").setAsString(QStringLiteral("10.02.26"));
        dm.DocTable->fieldByName(u"ID_CLIENT").setAsInteger(1);
        dm.DocTable->fieldByName(u"CLIENT").setAsString(client);
        dm.DocTable->fieldByName(u"N_NAKLAD").setAsString(QStringLiteral("2041"));
        dm.DocTable->post();
        sold = dm.DocTable->fieldByName(u"ID_SALE").asInteger();
        dm.SaleTable->append();
        dm.SaleTable->fieldByName(u"ID_TOVAR").setAsInteger(3);
        dm.SaleTable->fieldByName(u"NAME_TOVAR").setAsString(QStringLiteral("Сахар-песок, мешок 50 кг"));
        dm.SaleTable->fieldByName(u"PRICE").setAsFloat(12500.00);
        dm.SaleTable->fieldByName(u"KOLVO_TOVAR").setAsFloat(12);
        dm.SaleTable->fieldByName(u"NDS").setAsFloat(20);
        dm.SaleTable->post();
        const qint64 line = t.scalar(QStringLiteral("SELECT ID_TOVAR_SALE FROM TOV_SALE WHERE ID_SALE = %1").arg(sold));

        t.exec(QStringLiteral("INSERT INTO KASSA (DATE_KASSA) VALUES ('2026-02-16'), ('2026-02-17')"));
        day = t.scalar(QStringLiteral("SELECT ID_KASSA FROM KASSA WHERE DATE_KASSA = '2026-02-16'"));
        later = t.scalar(QStringLiteral("SELECT ID_KASSA FROM KASSA WHERE DATE_KASSA = '2026-02-17'"));
        t.exec(QStringLiteral("INSERT INTO VH_KASSA (ID_KASSA, OT_KOGO, VHOD_ZA_CHTO, VHOD_SUMMA) "
                              "VALUES (%1, 'Иванов И. И.', 'за товар по накладной № 2039', 250000)")
                   .arg(day));
        t.exec(QStringLiteral("INSERT INTO IS_KASSA (ID_KASSA, KOMU, ISHOD_ZA_CHTO, ISHOD_SUMMA) "
                              "VALUES (%1, 'Сидоров С. С.', 'аванс на командировку', 12500)")
                   .arg(day));
        own = t.scalar(QStringLiteral("SELECT max(ID_ISHOD_KASSA) FROM IS_KASSA"));

        ret = createReturn(*t.db, returnInKind(), sold, QDate(2026, 2, 16));
        addReturnLine(*t.db, returnInKind(), ret, line, 12);
        t.exec(QStringLiteral("UPDATE DOC_VOZP SET VOZVRAT_DENEG = '+' WHERE ID_VOZP = %1").arg(ret));
        ASSERT_TRUE(postStockDocument(*t.db, returnInKind(), ret).posted);
        entry = t.scalar(QStringLiteral("SELECT ID_ISHOD_KASSA FROM DOC_VOZP WHERE ID_VOZP = %1").arg(ret));
        ASSERT_GT(entry, own);
        named = QStringLiteral(" № %1 от 16.02.2026")
                    .arg(t.value(QStringLiteral("SELECT N_VOZP FROM DOC_VOZP WHERE ID_VOZP = %1").arg(ret)).toString());
    }
    // The cash book and the return's marks, as a refused write must leave them.
    QString books()
    {
        QString out;
        for (const char *q : {"SELECT ID_KASSA, DATE_KASSA, VHOD_OSTATOK, ISHOD_OSTATOK, PRIHOD_OBOROT, RASHOD_OBOROT FROM KASSA "
                              "ORDER BY ID_KASSA",
                              "SELECT ID_ISHOD_KASSA, ID_KASSA, KOMU, ISHOD_ZA_CHTO, ISHOD_SUMMA FROM IS_KASSA ORDER BY ID_ISHOD_KASSA",
                              "SELECT ID_VOZP, PROVEDEN, ID_KASSA, ID_ISHOD_KASSA FROM DOC_VOZP ORDER BY ID_VOZP"}) {
            auto st = t.db->prepare(QString::fromLatin1(q));
            while (st.step()) {
                for (int i = 0; i < st.columnCount(); ++i)
                    out += st.value(i).toString() + QLatin1Char('|');
                out += QLatin1Char('\n');
            }
        }
        return out;
    }
    QString refusal(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const DataError &e) {
            return e.message();
        }
        return {};
    }
    // The write's refusal, empty when it went through (then taken back).
    QString tryWrite(const QString &sql)
    {
        return refusal([&] {
            Database::Action act(*t.db);
            t.exec(sql);
        });
    }
    double figure(const char *sql) { return t.value(QString::fromUtf8(sql).arg(day)).toDouble(); }
};

// The cash book's own datasets: the return's entry is neither edited nor deleted, its day
// neither deleted nor moved, each refusal naming the return; the day's other entries stay open.
TEST_F(ReturnCashTest, TheCashBookRulesRefuseTheReturnsEntryAndItsDay)
{
    TDataModule3 &dm = *m->dm3;
    dm.KassaTable->refresh();
    ASSERT_TRUE(dm.KassaTable->moveToRowId(day));
    ASSERT_TRUE(dm.IshodKassaTable->moveToRowId(entry));
    const QString was = books();
    EXPECT_EQ(refusal([&] { dm.IshodKassaTable->edit(); }), entryWords(named));
    EXPECT_FALSE(dm.IshodKassaTable->editing());
    EXPECT_EQ(refusal([&] { dm.IshodKassaTable->remove(); }), entryWords(named));
    EXPECT_EQ(refusal([&] { dm.KassaTable->remove(); }), dayWords(named));
    dm.KassaTable->edit();
    dm.KassaTable->fieldByName(u"DATE_KASSA").setAsDate(QDate(2026, 2, 18));
    EXPECT_EQ(refusal([&] { dm.KassaTable->post(); }), dayWords(named));
    dm.KassaTable->cancel();
    EXPECT_EQ(books(), was);

    // The other entry of the day is the cash book's as ever; the day's figures count both.
    ASSERT_TRUE(dm.IshodKassaTable->moveToRowId(own));
    dm.IshodKassaTable->edit();
    dm.IshodKassaTable->fieldByName(u"ISHOD_SUMMA").setAsFloat(13750);
    dm.IshodKassaTable->post();
    EXPECT_NEAR(figure("SELECT RASHOD_OBOROT FROM KASSA WHERE ID_KASSA = %1"), 13750 + 150000, 0.001);
    EXPECT_NEAR(figure("SELECT ISHOD_OSTATOK FROM KASSA WHERE ID_KASSA = %1"), 250000 - 13750 - 150000, 0.001);
    dm.IshodKassaTable->append();
    dm.IshodKassaTable->fieldByName(u"KOMU").setAsString(QStringLiteral("Петрова А. Н."));
    dm.IshodKassaTable->fieldByName(u"ISHOD_SUMMA").setAsFloat(100000);
    dm.IshodKassaTable->post();
    dm.IshodKassaTable->remove();
    ASSERT_TRUE(dm.IshodKassaTable->moveToRowId(own));
    dm.IshodKassaTable->remove();
    EXPECT_NEAR(figure("SELECT RASHOD_OBOROT FROM KASSA WHERE ID_KASSA = %1"), 150000, 0.001);
    // A day without a return's entry goes, and may move, as ever.
    ASSERT_TRUE(dm.KassaTable->moveToRowId(later));
    dm.KassaTable->edit();
    dm.KassaTable->fieldByName(u"DATE_KASSA").setAsDate(QDate(2026, 2, 19));
    dm.KassaTable->post();
    dm.KassaTable->remove();
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM KASSA")), 1);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM IS_KASSA WHERE ID_ISHOD_KASSA = %1").arg(entry)), 1);
}

// Whoever writes: the engine's triggers refuse what would break the link, and pass a write that
// leaves the entry as it was and every write about the book's other rows. A file's trigger has
// fixed words; the server's names the return.
TEST_F(ReturnCashTest, TheDatabaseRefusesWritesThatBreakTheLink)
{
    const QString onEntry = entryWords(t.isServer() ? named : QString());
    const QString onDay = dayWords(t.isServer() ? named : QString());
    struct Case {
        const char *sql;
        int refused; // 0 none, 1 the entry's words, 2 the day's
    };
    const Case cases[] = {
        {"UPDATE IS_KASSA SET ISHOD_SUMMA = 1500000 WHERE ID_ISHOD_KASSA = %1", 1},
        {"UPDATE IS_KASSA SET KOMU = 'Иванов И. И.' WHERE ID_ISHOD_KASSA = %1", 1},
        {"UPDATE IS_KASSA SET ISHOD_ZA_CHTO = NULL WHERE ID_ISHOD_KASSA = %1", 1},
        {"UPDATE IS_KASSA SET ID_KASSA = %4 WHERE ID_ISHOD_KASSA = %1", 1},
        {"UPDATE IS_KASSA SET ISHOD_SUMMA = ISHOD_SUMMA + 1", 1},
        {"DELETE FROM IS_KASSA WHERE ID_ISHOD_KASSA = %1", 1},
        {"DELETE FROM IS_KASSA WHERE ID_KASSA = %3", 1},
        {"DELETE FROM KASSA WHERE ID_KASSA = %3", 2},
        {"DELETE FROM KASSA", 2},
        {"UPDATE KASSA SET DATE_KASSA = '2026-02-18' WHERE ID_KASSA = %3", 2},
        {"UPDATE IS_KASSA SET KOMU = KOMU, ISHOD_SUMMA = ISHOD_SUMMA WHERE ID_ISHOD_KASSA = %1", 0},
        {"UPDATE KASSA SET DATE_KASSA = DATE_KASSA, VHOD_OSTATOK = 0, RASHOD_OBOROT = 0 WHERE ID_KASSA = %3", 0},
        {"UPDATE IS_KASSA SET ISHOD_SUMMA = 14000, KOMU = 'Сидоров С. С.' WHERE ID_ISHOD_KASSA = %2", 0},
        {"DELETE FROM IS_KASSA WHERE ID_ISHOD_KASSA = %2", 0},
        {"UPDATE KASSA SET DATE_KASSA = '2026-02-20' WHERE ID_KASSA = %4", 0},
        {"DELETE FROM KASSA WHERE ID_KASSA = %4", 0},
        {"INSERT INTO IS_KASSA (ID_KASSA, KOMU, ISHOD_SUMMA) VALUES (%3, 'Петрова А. Н.', 100000)", 0},
    };
    const QString was = books();
    for (const Case &c : cases) {
        // %1 the return's entry, %2 the day's other entry, %3 the day, %4 a day without a return.
        QString sql = QString::fromUtf8(c.sql);
        for (auto [mark, key] : {std::pair{"%1", entry}, {"%2", own}, {"%3", day}, {"%4", later}})
            sql.replace(QLatin1String(mark), QString::number(key));
        const QString got = tryWrite(sql);
        EXPECT_EQ(got, c.refused == 1 ? onEntry : c.refused == 2 ? onDay : QString()) << sql.toStdString();
        EXPECT_EQ(books(), was) << sql.toStdString();
    }

    // The engine's own shell, which knows nothing of the program, meets the same refusal.
    const QString tool = QStandardPaths::findExecutable(t.isServer() ? QStringLiteral("psql") : QStringLiteral("sqlite3"));
    ASSERT_FALSE(tool.isEmpty());
    const QString sql = QStringLiteral("DELETE FROM IS_KASSA WHERE ID_ISHOD_KASSA = %1").arg(entry);
    QProcess p;
    if (t.isServer())
        p.start(tool, {QStringLiteral("-X"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"),
                       t.alias(), QStringLiteral("-c"), sql});
    else
        p.start(tool, {QStringLiteral("-bail"), t.path(), sql});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_NE(p.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(onEntry));
    EXPECT_EQ(books(), was);
}

// Un-posting clears the mark and takes the entry away in one action, within the lock date, the
// journal recording both; the day is then the cash book's again, and posting anew guards the
// new entry.
TEST_F(ReturnCashTest, UnpostingTakesTheEntryAwayWithinTheLockDateAndTheJournal)
{
    setLockDate(*t.db, QDate(2026, 2, 28));
    const QString was = books();
    EXPECT_TRUE(refusal([&] { unpostStockDocument(*t.db, returnInKind(), ret); }).startsWith(QStringLiteral("Период закрыт по 28.02.2026")));
    EXPECT_EQ(books(), was);
    setLockDate(*t.db, QDate(2026, 2, 15));

    const qint64 journal = t.scalar(QStringLiteral("SELECT coalesce(max(ID_JURNAL), 0) FROM JURNAL"));
    unpostStockDocument(*t.db, returnInKind(), ret);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM IS_KASSA WHERE ID_ISHOD_KASSA = %1").arg(entry)), 0);
    EXPECT_TRUE(t.value(QStringLiteral("SELECT ID_ISHOD_KASSA FROM DOC_VOZP WHERE ID_VOZP = %1").arg(ret)).isNull());
    EXPECT_TRUE(t.value(QStringLiteral("SELECT ID_KASSA FROM DOC_VOZP WHERE ID_VOZP = %1").arg(ret)).isNull());
    EXPECT_NEAR(figure("SELECT RASHOD_OBOROT FROM KASSA WHERE ID_KASSA = %1"), 12500, 0.001);
    EXPECT_NEAR(figure("SELECT ISHOD_OSTATOK FROM KASSA WHERE ID_KASSA = %1"), 250000 - 12500, 0.001);
    auto logged = [&](const char *table, const QString &action, qint64 key) {
        auto st = t.db->prepare(QStringLiteral("SELECT count(*) FROM JURNAL WHERE ID_JURNAL > ?1 AND TABLICA = ?2 AND "
                                               "DEISTVIE = ?3 AND ID_ZAPIS = ?4"));
        st.bind(1, journal);
        st.bind(2, QString::fromLatin1(table));
        st.bind(3, action);
        st.bind(4, key);
        return st.step() ? st.int64(0) : -1;
    };
    EXPECT_EQ(logged("IS_KASSA", journalDeleteText(), entry), 1);
    EXPECT_GE(logged("DOC_VOZP", journalUpdateText(), ret), 1);
    EXPECT_EQ(tryWrite(QStringLiteral("DELETE FROM KASSA WHERE ID_KASSA = %1").arg(day)), QString());

    // Posted again: a new entry, the return's as the first was.
    ASSERT_TRUE(postStockDocument(*t.db, returnInKind(), ret).posted);
    const qint64 again = t.scalar(QStringLiteral("SELECT ID_ISHOD_KASSA FROM DOC_VOZP WHERE ID_VOZP = %1").arg(ret));
    ASSERT_GT(again, entry);
    EXPECT_EQ(tryWrite(QStringLiteral("DELETE FROM IS_KASSA WHERE ID_ISHOD_KASSA = %1").arg(again)),
              entryWords(t.isServer() ? named : QString()));
    EXPECT_EQ(journalProblems(*t.db), QStringList());
    EXPECT_EQ(problems(), QStringList());
}

} // namespace
