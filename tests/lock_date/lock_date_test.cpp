/*
 * Sets a lock date on seeded books and checks that rows dated on or before it cannot be written,
 * whether by plain SQL, by the program's data modules or by the engine's shell, while later rows
 * stay open. seedBooks() fills both sides of the date and sets the lock as its last step.
 * tryWrite() takes each write back, so the statements it runs do not affect one another; the tests
 * of the modules, the command and the shell write directly and check the tables afterwards. The
 * date itself is moved, shown and cleared through setLockDate() and the `lock-date` command.
 */
#include "CliRun.h"
#include "LockDate.h"
#include "Modules.h"

#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <tuple>
#include <utility>

using namespace varnok;
using namespace varnok::testing;

namespace {

// The opening of a refusal, with the date in the form users see. In the table-driven test it must
// be followed by a colon.
const QString closedText = QStringLiteral("Период закрыт по 31.03.2026");

// Books with one document of every dated kind on each side of 31.03.2026: rows 1 are in March
// (the cash day on the 31st itself), rows 2 in April.
void seedBooks(TempDatabase &t)
{
    // Goods, the client and the warehouse come first, since the documents below refer to them by
    // number.
    seedCatalogue(t, {500.0, 250.0});
    // The order matters: keys are given in order of insertion, so the March document of a kind
    // must come before the April one to become row 1, and each document before the lines that name
    // it.
    for (const char *sql : {
             "INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD, CLIENT, ID_CLIENT) VALUES ('2026-03-15', '118', 'ООО \"Ромашка\"', 1)",
             "INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD, CLIENT, ID_CLIENT) VALUES ('2026-04-10', '131', 'ООО \"Ромашка\"', 1)",
             "INSERT INTO TOV_SALE (NAME_TOVAR, ID_TOVAR, PRICE, ID_SALE, KOLVO_TOVAR) VALUES ('Товар 01', 1, 125750.5, 1, 3)",
             "INSERT INTO TOV_SALE (NAME_TOVAR, ID_TOVAR, PRICE, ID_SALE, KOLVO_TOVAR) VALUES ('Товар 02', 2, 98400, 2, 2)",
             "INSERT INTO DOC_PRIH (DATE_PRIHOD, N_NAKLAD_PRIHOD, POSTAVSHIK) VALUES ('2026-03-20', '77', 'АО \"Поставка\"')",
             "INSERT INTO DOC_PRIH (DATE_PRIHOD, N_NAKLAD_PRIHOD, POSTAVSHIK) VALUES ('2026-04-02', '81', 'АО \"Поставка\"')",
             "INSERT INTO TOV_PRIH (NAME_TOVAR, ID_TOVAR, PRICE_TOVAR, ID_PRIHOD_DOC, KOLVO_TOVAR) VALUES ('Товар 01', 1, 104500, 1, 10)",
             "INSERT INTO TOV_PRIH (NAME_TOVAR, ID_TOVAR, PRICE_TOVAR, ID_PRIHOD_DOC, KOLVO_TOVAR) VALUES ('Товар 02', 2, 87300, 2, 4)",
             "INSERT INTO KASSA (DATE_KASSA) VALUES ('2026-03-31')",
             "INSERT INTO KASSA (DATE_KASSA) VALUES ('2026-04-01')",
             "INSERT INTO VH_KASSA (ID_KASSA, OT_KOGO, VHOD_ZA_CHTO, VHOD_SUMMA) VALUES (1, 'Иванов И. И.', 'за товар', 377251.5)",
             "INSERT INTO VH_KASSA (ID_KASSA, OT_KOGO, VHOD_ZA_CHTO, VHOD_SUMMA) VALUES (2, 'Петров П. П.', 'за товар', 196800)",
             "INSERT INTO IS_KASSA (ID_KASSA, KOMU, ISHOD_ZA_CHTO, ISHOD_SUMMA) VALUES (1, 'Сидоров С. С.', 'аванс', 150000)",
             "INSERT INTO IS_KASSA (ID_KASSA, KOMU, ISHOD_ZA_CHTO, ISHOD_SUMMA) VALUES (2, 'Сидоров С. С.', 'аванс', 120000)",
             "INSERT INTO PRIH_MON (ID_SKLAD, DATA_MONEY_PRIH, PRIH_MONEY_RUB, ZA_CHTO_MONEY_PRIH) VALUES (1, '2026-03-05', 250000, 'выручка')",
             "INSERT INTO PRIH_MON (ID_SKLAD, DATA_MONEY_PRIH, PRIH_MONEY_RUB, ZA_CHTO_MONEY_PRIH) VALUES (1, '2026-04-05', 310000, 'выручка')",
             "INSERT INTO RASH_MON (ID_SKLAD, DATA_RASH_MONEY, RASH_MONEY_RUB, ZA_CHTO_MONEY_RASH) VALUES (1, '2026-03-06', 90000, 'аренда')",
             "INSERT INTO RASH_MON (ID_SKLAD, DATA_RASH_MONEY, RASH_MONEY_RUB, ZA_CHTO_MONEY_RASH) VALUES (1, '2026-04-06', 90000, 'аренда')",
             "INSERT INTO DOC_INV (DATA_INV, TIME_INV, N_INV, ID_SKLAD) VALUES ('2026-03-31', '18:00', '3', 1)",
             "INSERT INTO DOC_INV (DATA_INV, TIME_INV, N_INV, ID_SKLAD) VALUES ('2026-04-30', '18:00', '4', 1)",
             "INSERT INTO TOV_INV (ID_INV, ID_TOVAR, PRICE, KOLVO_UCH, KOLVO_FAKT) VALUES (1, 1, 104500, 487, 486)",
             "INSERT INTO TOV_INV (ID_INV, ID_TOVAR, PRICE, KOLVO_UCH, KOLVO_FAKT) VALUES (2, 1, 104500, 486, 486)",
             "INSERT INTO DOC_SPIS (DATA_SPIS, N_SPIS, ID_SKLAD) VALUES ('2026-03-12', '7', 1)",
             "INSERT INTO DOC_SPIS (DATA_SPIS, N_SPIS, ID_SKLAD) VALUES ('2026-04-12', '8', 1)",
             "INSERT INTO TOV_SPIS (ID_SPIS, ID_TOVAR, KOLVO, PRICE, PRICHINA) VALUES (1, 2, 1, 87300, 'бой')",
             "INSERT INTO TOV_SPIS (ID_SPIS, ID_TOVAR, KOLVO, PRICE, PRICHINA) VALUES (2, 2, 1, 87300, 'порча')",
             "INSERT INTO DOC_PEREM (DATA_PEREM, N_PEREM, ID_SKLAD, ID_SKLAD_TO) VALUES ('2026-03-02', '1', 1, 1)",
             "INSERT INTO DOC_PEREM (DATA_PEREM, N_PEREM, ID_SKLAD, ID_SKLAD_TO) VALUES ('2026-04-02', '2', 1, 1)",
             "INSERT INTO TOV_PEREM (ID_PEREM, ID_TOVAR, KOLVO, ID_TOVAR_TO) VALUES (1, 1, 2, 2)",
             "INSERT INTO TOV_PEREM (ID_PEREM, ID_TOVAR, KOLVO, ID_TOVAR_TO) VALUES (2, 1, 2, 2)",
             "INSERT INTO DOC_VOZP (DATA_VOZP, N_VOZP, CLIENT) VALUES ('2026-03-25', '1', 'ООО \"Ромашка\"')",
             "INSERT INTO DOC_VOZP (DATA_VOZP, N_VOZP, CLIENT) VALUES ('2026-04-20', '2', 'ООО \"Ромашка\"')",
             "INSERT INTO TOV_VOZP (ID_VOZP, ID_TOVAR, PRICE, KOLVO) VALUES (1, 1, 125750.5, 1)",
             "INSERT INTO TOV_VOZP (ID_VOZP, ID_TOVAR, PRICE, KOLVO) VALUES (2, 2, 98400, 1)",
             "INSERT INTO DOC_VOZV (DATA_VOZV, N_VOZV, POSTAVSHIK) VALUES ('2026-03-26', '1', 'АО \"Поставка\"')",
             "INSERT INTO DOC_VOZV (DATA_VOZV, N_VOZV, POSTAVSHIK) VALUES ('2026-04-21', '2', 'АО \"Поставка\"')",
             "INSERT INTO TOV_VOZV (ID_VOZV, ID_TOVAR, PRICE, KOLVO) VALUES (1, 1, 104500, 1)",
             "INSERT INTO TOV_VOZV (ID_VOZV, ID_TOVAR, PRICE, KOLVO) VALUES (2, 2, 87300, 1)",
         })
        t.exec(QString::fromUtf8(sql));
    // Last on purpose: with the lock already set, the March rows above would be refused.
    setLockDate(*t.db, QDate(2026, 3, 31));
}

// Writes another tool could make; `refused` when it touches a row dated on or before the lock.
struct Write {
    // Plain SQL in UTF-8, run by tryWrite() against the untouched seeded rows.
    const char *sql;
    bool refused;
};
// The lock covers its own day: 31.03 is refused, also with a time of 23:59, and 01.04 is accepted.
// An update is judged by both the old and the new date, so moving sale 2 from 10.04 to 30.03 is
// refused, and so is moving sale 1 from 15.03 to 15.04. A line has no date and takes its
// document's: changing ID_SALE from 2 to 1 puts it into a March sale and is refused. Since every
// write is taken back, a case may use sale 2 after another has deleted it.
const Write writes[] = {
    {"INSERT INTO DOC_SALE (DATA_SALE, ID_CLIENT) VALUES ('2026-03-31', 1)", true},
    {"INSERT INTO DOC_SALE (DATA_SALE, ID_CLIENT) VALUES ('2026-04-01', 1)", false},
    {"INSERT INTO DOC_SALE (DATA_SALE, ID_CLIENT) VALUES ('2026-03-31 23:59', 1)", true},
    {"UPDATE DOC_SALE SET N_NAKLAD = '119' WHERE ID_SALE = 1", true},
    {"UPDATE DOC_SALE SET N_NAKLAD = '132' WHERE ID_SALE = 2", false},
    {"UPDATE DOC_SALE SET DATA_SALE = '2026-03-30' WHERE ID_SALE = 2", true}, // into the closed period
    {"UPDATE DOC_SALE SET DATA_SALE = '2026-04-15' WHERE ID_SALE = 1", true}, // out of it
    {"DELETE FROM DOC_SALE WHERE ID_SALE = 1", true},
    {"DELETE FROM DOC_SALE WHERE ID_SALE = 2", false},
    {"INSERT INTO TOV_SALE (ID_TOVAR, PRICE, ID_SALE, KOLVO_TOVAR) VALUES (2, 98400, 1, 1)", true},
    {"INSERT INTO TOV_SALE (ID_TOVAR, PRICE, ID_SALE, KOLVO_TOVAR) VALUES (2, 98400, 2, 1)", false},
    {"UPDATE TOV_SALE SET KOLVO_TOVAR = 4 WHERE ID_SALE = 1", true},
    {"UPDATE TOV_SALE SET KOLVO_TOVAR = 1 WHERE ID_SALE = 2", false},
    {"UPDATE TOV_SALE SET ID_SALE = 1 WHERE ID_SALE = 2", true}, // a line moved into a closed document
    {"UPDATE TOV_SALE SET ID_SALE = 2 WHERE ID_SALE = 1", true},
    {"DELETE FROM TOV_SALE WHERE ID_SALE = 1", true},
    {"DELETE FROM TOV_SALE WHERE ID_SALE = 2", false},
    {"INSERT INTO DOC_PRIH (DATE_PRIHOD) VALUES ('2026-01-12')", true},
    {"UPDATE DOC_PRIH SET DATE_PRIHOD = '2026-03-31' WHERE ID_PRIHOD_DOC = 2", true},
    {"UPDATE DOC_PRIH SET N_NAKLAD_PRIHOD = '82' WHERE ID_PRIHOD_DOC = 2", false},
    {"DELETE FROM DOC_PRIH WHERE ID_PRIHOD_DOC = 1", true},
    {"INSERT INTO TOV_PRIH (ID_TOVAR, PRICE_TOVAR, ID_PRIHOD_DOC, KOLVO_TOVAR) VALUES (1, 104500, 1, 2)", true},
    {"UPDATE TOV_PRIH SET PRICE_TOVAR = 1 WHERE ID_PRIHOD_DOC = 1", true},
    {"DELETE FROM TOV_PRIH WHERE ID_PRIHOD_DOC = 1", true},
    {"DELETE FROM TOV_PRIH WHERE ID_PRIHOD_DOC = 2", false},
    {"INSERT INTO KASSA (DATE_KASSA) VALUES ('2026-03-30')", true},
    {"UPDATE KASSA SET ISHOD_OSTATOK = 0 WHERE ID_KASSA = 1", true},
    {"UPDATE KASSA SET ISHOD_OSTATOK = 0 WHERE ID_KASSA = 2", false},
    {"UPDATE KASSA SET DATE_KASSA = '2026-03-29' WHERE ID_KASSA = 2", true},
    {"DELETE FROM KASSA WHERE ID_KASSA = 1", true},
    {"INSERT INTO VH_KASSA (ID_KASSA, VHOD_SUMMA) VALUES (1, 5000)", true},
    {"INSERT INTO VH_KASSA (ID_KASSA, VHOD_SUMMA) VALUES (2, 5000)", false},
    {"UPDATE VH_KASSA SET VHOD_SUMMA = 1 WHERE ID_KASSA = 1", true},
    {"UPDATE VH_KASSA SET ID_KASSA = 1 WHERE ID_KASSA = 2", true},
    {"DELETE FROM VH_KASSA WHERE ID_KASSA = 1", true},
    {"INSERT INTO IS_KASSA (ID_KASSA, ISHOD_SUMMA) VALUES (1, 5000)", true},
    {"UPDATE IS_KASSA SET ISHOD_SUMMA = 1 WHERE ID_KASSA = 1", true},
    {"DELETE FROM IS_KASSA WHERE ID_KASSA = 1", true},
    {"DELETE FROM IS_KASSA WHERE ID_KASSA = 2", false},
    {"INSERT INTO PRIH_MON (ID_SKLAD, DATA_MONEY_PRIH, PRIH_MONEY_RUB) VALUES (1, '2026-02-01', 1)", true},
    {"UPDATE PRIH_MON SET PRIH_MONEY_RUB = 1 WHERE DATA_MONEY_PRIH = '2026-03-05'", true},
    {"UPDATE PRIH_MON SET PRIH_MONEY_RUB = 1 WHERE DATA_MONEY_PRIH = '2026-04-05'", false},
    {"DELETE FROM RASH_MON WHERE DATA_RASH_MONEY = '2026-03-06'", true},
    {"UPDATE RASH_MON SET DATA_RASH_MONEY = '2026-03-06' WHERE DATA_RASH_MONEY = '2026-04-06'", true},
    {"UPDATE DOC_INV SET PROVEDEN = 'Y' WHERE ID_INV = 1", true}, // posting a closed stocktaking
    {"UPDATE DOC_INV SET PROVEDEN = 'Y' WHERE ID_INV = 2", false},
    {"UPDATE TOV_INV SET KOLVO_FAKT = 480 WHERE ID_INV = 1", true},
    {"INSERT INTO TOV_INV (ID_INV, ID_TOVAR, KOLVO_UCH, KOLVO_FAKT) VALUES (1, 2, 0, 1)", true},
    {"INSERT INTO TOV_INV (ID_INV, ID_TOVAR, KOLVO_UCH, KOLVO_FAKT) VALUES (2, 2, 0, 1)", false},
    {"UPDATE DOC_SPIS SET DATA_SPIS = '2026-03-31' WHERE ID_SPIS = 2", true},
    {"DELETE FROM TOV_SPIS WHERE ID_SPIS = 1", true},
    {"DELETE FROM TOV_SPIS WHERE ID_SPIS = 2", false},
    {"UPDATE TOV_PEREM SET ID_PEREM = 1 WHERE ID_PEREM = 2", true},
    {"DELETE FROM DOC_PEREM WHERE ID_PEREM = 1", true},
    {"UPDATE TOV_VOZP SET KOLVO = 2 WHERE ID_VOZP = 1", true},
    {"UPDATE TOV_VOZP SET KOLVO = 2 WHERE ID_VOZP = 2", false},
    {"UPDATE DOC_VOZP SET DATA_VOZP = '2026-03-30' WHERE ID_VOZP = 2", true},
    {"DELETE FROM DOC_VOZV WHERE ID_VOZV = 1", true},
    {"INSERT INTO TOV_VOZV (ID_VOZV, ID_TOVAR, KOLVO) VALUES (1, 1, 1)", true},
    {"INSERT INTO TOV_VOZV (ID_VOZV, ID_TOVAR, KOLVO) VALUES (2, 1, 1)", false},
    // The ledger: a typed correction is dated the day it is typed.
    {"INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, VID) VALUES ('2026-03-31', 1, 5, 'KORR')", true},
    {"INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, VID) VALUES ('2026-04-01', 1, 5, 'KORR')", false},
};

// Each test gets a database of its own with the same books, so a test that moves the date or
// really writes does not disturb the next.
struct LockDateTest : ::testing::Test {
    TempDatabase t;
    void SetUp() override { seedBooks(t); }
    // A write in an action of its own, taken back afterwards: the refusal's message, or empty.
    QString tryWrite(const QString &sql)
    {
        // Only DataError counts as a refusal; an exception of another type passes through and
        // fails the test.
        try {
            // There is no commit, so leaving the block undoes the write even when it was accepted.
            Database::Action act(*t.db);
            t.exec(sql);
            return {};
        } catch (const DataError &e) {
            return e.message();
        }
    }
    // Sale headers and sale lines added together: a number that changes if the shell manages to
    // delete a line.
    qint64 rows() { return t.scalar(QStringLiteral("SELECT (SELECT count(*) FROM TOV_SALE) + (SELECT count(*) FROM DOC_SALE)")); }
};

// Runs the list of writes, then tries to empty each table in lockedTables(). That second part
// needs at least one closed row in every such table, because a delete that meets no row fires no
// row trigger and would look like a missing guard. A table added to the list therefore needs a
// March row in seedBooks().
TEST_F(LockDateTest, EveryDatedTableRefusesWritesOnOrBeforeTheLockDate)
{
    for (const Write &w : writes) {
        // An empty message means the write was accepted, so a single string serves both outcomes.
        const QString message = tryWrite(QString::fromUtf8(w.sql));
        if (w.refused)
            EXPECT_TRUE(message.startsWith(closedText + QLatin1Char(':'))) << w.sql << " -> " << message.toStdString();
        else
            EXPECT_TRUE(message.isEmpty()) << w.sql << " -> " << message.toStdString();
    }
    // Every dated table has its guard: a list entry without triggers would pass the cases above.
    for (const LockedTable &l : lockedTables())
        EXPECT_FALSE(tryWrite(QStringLiteral("DELETE FROM \"%1\"").arg(l.table)).isEmpty()) << l.table.toStdString();
}

// Moves the lock back and then clears it, repeating writes that the seeded date refuses. With the
// lock at 14.03 the sale of 15.03 becomes open, while the receipt of money dated 05.03 stays
// closed until the date is removed.
TEST_F(LockDateTest, MovingOrClearingTheDateOpensThePeriod)
{
    EXPECT_EQ(lockDate(*t.db), QDate(2026, 3, 31));
    // Setting an earlier date is allowed and takes effect at once, with no reopening of the
    // database.
    setLockDate(*t.db, QDate(2026, 3, 14));
    EXPECT_EQ(lockDate(*t.db), QDate(2026, 3, 14));
    EXPECT_EQ(tryWrite(QStringLiteral("UPDATE DOC_SALE SET N_NAKLAD = '119' WHERE ID_SALE = 1")), QString());
    // The refusal must name the new date, which shows that the text follows the stored value.
    EXPECT_TRUE(tryWrite(QStringLiteral("DELETE FROM PRIH_MON WHERE DATA_MONEY_PRIH = '2026-03-05'"))
                    .startsWith(QStringLiteral("Период закрыт по 14.03.2026:")));
    // A null QDate means no lock; lockDate() then gives an invalid date back.
    setLockDate(*t.db, QDate());
    EXPECT_FALSE(lockDate(*t.db).isValid());
    EXPECT_EQ(tryWrite(QStringLiteral("DELETE FROM PRIH_MON WHERE DATA_MONEY_PRIH = '2026-03-05'")), QString());
    // One row keeps the date, however often it moves.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM ZAPRET")), 1);
}

// What the sales and cash pages do: the rules' cascade is refused whole and nothing changes.
TEST_F(LockDateTest, TheProgramsPostsAndDeletesAreRefusedWhole)
{
    Modules m(t);
    TDataModule2 &dm = *m.dm2;
    // Taken before the refused writes, to show that the stock was not recalculated for a change
    // that did not go through.
    const double stockBefore = t.value(QStringLiteral("SELECT OSTATOK FROM TOVAR WHERE ID_TOVAR = 1")).toDouble();
    dm.DocTable->open();
    // Row 1 is the March sale, which the lock covers.
    ASSERT_TRUE(dm.DocTable->moveToRowId(1));
    dm.SaleTable->open();
    // Without a line to edit, the refusal below would not be tested at all.
    ASSERT_FALSE(dm.SaleTable->isEmpty());
    // Written out as try and catch, not EXPECT_THROW, because the message is checked as well as
    // the type.
    try {
        dm.SaleTable->edit();
        dm.SaleTable->fieldByName(u"KOLVO_TOVAR").setAsFloat(5);
        dm.SaleTable->post();
        // Reached only if the post went through; FAIL() ends the test there.
        FAIL() << "a closed line was changed";
    } catch (const DataError &e) {
        EXPECT_TRUE(e.message().startsWith(closedText)) << e.message().toStdString();
    }
    // A refused post leaves the record in edit, so the typed quantity has to be dropped before the
    // document is dealt with.
    dm.SaleTable->cancel();
    // Deleting the document would take its lines and the stock along; the three checks below show
    // that no part of this was done.
    EXPECT_THROW(dm.DocTable->remove(), DataError);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM TOV_SALE WHERE ID_SALE = 1")), 1);
    // Still the seeded 3, not the 5 that was typed.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT KOLVO_TOVAR FROM TOV_SALE WHERE ID_SALE = 1")), 3);
    EXPECT_EQ(t.value(QStringLiteral("SELECT OSTATOK FROM TOVAR WHERE ID_TOVAR = 1")).toDouble(), stockBefore);

    // A new document typed with a closed date is refused at its post; with an open one it stands.
    dm.DocTable->append();
    // Typed with a two-digit year, which puts it in the closed March of 2026.
    dm.DocTable->fieldByName(u"DATA_SALE").setAsString(QStringLiteral("28.03.26"));
    dm.DocTable->fieldByName(u"ID_CLIENT").setAsInteger(1);
    // The refusal does not discard the new record: it stays open for editing, so the next lines
    // correct only the date and post the same record again.
    EXPECT_THROW(dm.DocTable->post(), DataError);
    dm.DocTable->fieldByName(u"DATA_SALE").setAsString(QStringLiteral("01.04.26"));
    EXPECT_NO_THROW(dm.DocTable->post());
    // The two seeded sales and the one corrected here; the refused attempt has left no row.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM DOC_SALE")), 3);

    // A cash entry on the closed day.
    TDataModule3 &cash = *m.dm3;
    cash.KassaTable->open();
    // Cash day 1 is 31.03.2026, the lock date itself, so this also tests the boundary.
    ASSERT_TRUE(cash.KassaTable->moveToRowId(1));
    cash.VhodKassaTable->open();
    // The entry has no date of its own and the test does not set its day: the refusal rests on the
    // entry being tied to the current row of KassaTable.
    cash.VhodKassaTable->append();
    cash.VhodKassaTable->fieldByName(u"OT_KOGO").setAsString(QStringLiteral("Иванов И. И."));
    cash.VhodKassaTable->fieldByName(u"VHOD_SUMMA").setAsFloat(12500);
    EXPECT_THROW(cash.VhodKassaTable->post(), DataError);
    // Drops the refused entry, which is still open for editing.
    cash.VhodKassaTable->cancel();
    // Only the seeded receipt of that day remains.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM VH_KASSA WHERE ID_KASSA = 1")), 1);
}

TEST_F(LockDateTest, CommandShowsSetsAndClearsTheDate)
{
    // The command opens the database by this name, apart from the fixture's own connection, which
    // stays open.
    qputenv(Database::aliasName, t.alias().toLocal8Bit());
    QString out, err;
    // The commands run in this order on one stored date. The second sets 30.04.2026, three refused
    // ones follow, and the sixth must still show 30.04.2026, which proves that a refusal changes
    // nothing. 31.04.2026 is refused because April has 30 days, 2026-04-30 because of its form,
    // and a date together with --clear as one argument too many.
    struct Case {
        QStringList args;
        // 0 when the date is shown, set or cleared, 2 when the arguments are refused.
        int rc;
        const char *said;
    } cases[] = {
        {{}, 0, "Дата запрета изменений: 31.03.2026"},
        {{QStringLiteral("30.04.2026")}, 0, "Дата запрета изменений: 30.04.2026"},
        {{QStringLiteral("31.04.2026")}, 2, "Дата запрета изменений указывается как ДД.ММ.ГГГГ"},
        {{QStringLiteral("2026-04-30")}, 2, "Дата запрета изменений указывается как ДД.ММ.ГГГГ"},
        {{QStringLiteral("01.05.2026"), QStringLiteral("--clear")}, 2, "Лишний аргумент"},
        {{}, 0, "Дата запрета изменений: 30.04.2026"},
        {{QStringLiteral("--clear")}, 0, "Дата запрета изменений не установлена"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(runCli(QStringList{QStringLiteral("lock-date")} + c.args, out, err), c.rc) << err.toStdString();
        // Both streams are searched, so the check does not depend on which one carries the text.
        EXPECT_TRUE((out + err).contains(QString::fromUtf8(c.said))) << (out + err).toStdString();
    }
    // Removed again, because the environment is shared by all tests of the process.
    qunsetenv(Database::aliasName);
    // Read through the fixture's connection, which must see what the command stored.
    EXPECT_FALSE(lockDate(*t.db).isValid());
}

// Around the program: the engine's own shell, which has none of the program's functions.
TEST_F(LockDateTest, TheShellIsRefusedAsWell)
{
    const QString tool = QStandardPaths::findExecutable(t.isServer() ? QStringLiteral("psql") : QStringLiteral("sqlite3"));
    // A missing tool ends the test here; otherwise a failed start could be mistaken for a refusal.
    ASSERT_FALSE(tool.isEmpty());
    // Counted while the connection is still open, for comparison after the shell has finished.
    const qint64 before = rows();
    t.db.reset(); // the file is the shell's alone while it writes
    // Runs one statement outside any action of the program and returns the exit code with the
    // error text. An accepted write therefore stays in the database.
    auto shell = [&](const QString &sql) {
        QProcess p;
        if (t.isServer())
            p.start(tool, {QStringLiteral("-X"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                           QStringLiteral("-d"), t.alias(), QStringLiteral("-c"), sql});
        else
            p.start(tool, {QStringLiteral("-bail"), t.path(), sql});
        // Waits for the end of the process before its results are read, for 30 seconds at most.
        p.waitForFinished(30000);
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardError()));
    };
    auto [rc, said] = shell(QStringLiteral("DELETE FROM tov_sale WHERE id_sale = 1"));
    EXPECT_NE(rc, 0);
    // On a server the refusal names the date; on a file the shell gets a shorter text without it,
    // so the two engines are checked against different strings.
    EXPECT_TRUE(said.contains(t.isServer() ? closedText : QStringLiteral("Период закрыт:"))) << said.toStdString();
    // An open sale moved into the closed period: the shell is held to the new date as well as to
    // the old one.
    std::tie(rc, said) = shell(QStringLiteral("UPDATE doc_sale SET data_sale = '2026-03-01' WHERE id_sale = 2"));
    EXPECT_NE(rc, 0);
    // A write to the open sale must pass, which shows that the refusals above come from the lock
    // and not from a shell that cannot write.
    std::tie(rc, said) = shell(QStringLiteral("UPDATE doc_sale SET n_naklad = '132' WHERE id_sale = 2"));
    EXPECT_EQ(rc, 0) << said.toStdString();
    t.reopen();
    // The refused delete took no line away, and the accepted update changes no count.
    EXPECT_EQ(rows(), before);
    // The March sale still stands with its own date.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM DOC_SALE WHERE DATA_SALE = '2026-03-15'")), 1);
}

} // namespace
