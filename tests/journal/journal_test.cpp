/*
 * Makes writes against a temporary database and compares the rows they leave in JURNAL with the
 * expected text, so the journal's triggers are judged by their effect. The fixture sets an
 * identity and seeds a catalogue, and that seeding is journaled too; a test therefore takes
 * lastId() as a mark, writes through SQL, the program's tables or the engine's shell, and reads
 * entriesAfter(mark). problems() tells whether the chain of checksums still holds. The last tests
 * rebuild the journal in a database that lacks it and run the `journal` command over the collected
 * rows.
 */
#include "CliRun.h"
#include "Journal.h"
#include "LockDate.h"
#include "Modules.h"

#include <QFile>
#include <QTemporaryDir>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <memory>
#include <utility>

using namespace varnok;
using namespace varnok::testing;

namespace {

// On a file the entries carry this login; on a server they carry the session's user instead, which
// is why tests compare with programUser() and not with this constant.
const QString who = QStringLiteral("ivanova");
const QString where = QStringLiteral("KASSA-2");
// Stands in an entry when the writer gave no identity, as with the engine's shell.
const QString unknown = QStringLiteral("неизвестно");

// One JURNAL row as entriesAfter() reads it; the order of the members must match the order of the
// values pushed there.
struct Entry {
    QString user, station, table, action, changes;
    // Kept as QVariant so that a NULL document can be told from document 0: rows of TOVAR or
    // CLIENT belong to no document and must read back as null.
    QVariant key, doc;
};

struct JournalTest : ::testing::Test {
    // Held by pointer because a plain member would be constructed before SetUp() runs, and so
    // before the identity is set.
    std::unique_ptr<TempDatabase> t;
    void SetUp() override
    {
        setJournalIdentity(who, where);
        t = std::make_unique<TempDatabase>();
        // The cases count on the rows made here: client 1, goods 1 and 2, warehouse 1, one group
        // and one firm. A new group, for example, is expected to get key 2.
        seedCatalogue(*t, {500.0, 250.0});
    }
    void TearDown() override { t.reset(); }
    // Gives 0 for an empty journal, so the result can be used as a mark in either case.
    qint64 lastId() { return t->scalar(QStringLiteral("SELECT coalesce(max(ID_JURNAL), 0) FROM JURNAL")); }
    // Returns the entries written after the mark, the marked one excluded. They come in key order,
    // so got[0] is the earliest write and tests may index by the order of their statements.
    std::vector<Entry> entriesAfter(qint64 id)
    {
        std::vector<Entry> out;
        auto st = t->db->prepare(QStringLiteral("SELECT USER_NAME, RAB_MESTO, TABLICA, DEISTVIE, IZMENENIA, ID_ZAPIS, ID_DOC "
                                                "FROM JURNAL WHERE ID_JURNAL > ?1 ORDER BY ID_JURNAL"));
        st.bind(1, id);
        while (st.step())
            out.push_back({st.value(0).toString(), st.value(1).toString(), st.value(2).toString(), st.value(3).toString(),
                           st.value(4).toString(), st.value(5), st.value(6)});
        return out;
    }
    // The user the server knows this connection by; on a file, the login the program passes.
    QString programUser() { return t->isServer() ? t->value(QStringLiteral("SELECT session_user")).toString() : who; }
    // The engine's own shell, which knows nothing of the program.
    std::pair<int, QString> shell(const QString &sql)
    {
        // Runs one command in a process of its own and returns its exit code with what it wrote to
        // the error stream, where the text of a refusal is looked for.
        const QString tool = QStandardPaths::findExecutable(t->isServer() ? QStringLiteral("psql") : QStringLiteral("sqlite3"));
        // EXPECT and not ASSERT: a fatal assertion can be used only in a function that returns
        // void.
        EXPECT_FALSE(tool.isEmpty());
        QProcess p;
        // -X keeps a personal start-up file from changing the result, and ON_ERROR_STOP, like
        // -bail for the file engine, stops at the first failing statement instead of running on.
        if (t->isServer())
            p.start(tool, {QStringLiteral("-X"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                           QStringLiteral("-d"), t->alias(), QStringLiteral("-c"), sql});
        else
            p.start(tool, {QStringLiteral("-bail"), t->path(), sql});
        // The exit code and the error text mean something only once the process has ended; the
        // limit of 30 seconds keeps a stuck tool from hanging the run.
        p.waitForFinished(30000);
        return {p.exitCode(), QString::fromUtf8(p.readAllStandardError())};
    }
    // An empty list means the chain is unbroken; otherwise each string describes a broken place.
    QStringList problems() { return journalProblems(*t->db); }
};

// A statement in an action of its own, and the entry it leaves (null: none).
struct Case {
    const char *sql;
    const char *table;
    const char *action; // empty: no entry
    // Expected ID_ZAPIS, the key of the written row itself. For a line of a document it differs
    // from doc: the cash entry below has key 1 and belongs to day 7.
    qint64 key;
    qint64 doc; // 0: none
    // An insert or a delete lists "field: value" pairs joined by "; ", an update lists only the
    // changed fields as "old → new". A field that was empty leaves nothing before the arrow, hence
    // the two spaces in "ADRESS:  → ...".
    const char *changes;
};
// The cases share one database and run in this order, each building on the rows left by those
// above. The sale line goes in with price 125750.5 and quantity 3, is updated to 126000 and 4, and
// its delete must list the new values. The total 504000 (4 × 126000) put into the header leaves no
// entry, and the header's later delete does not list it either. The line is deleted before its
// header, so that the header's delete leaves a single entry. Insert a case only where the keys and
// values after it still hold.
const Case cases[] = {
    {"INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD, CLIENT, ID_CLIENT) VALUES ('2026-04-10', '131', 'ООО \"Ромашка\"', 1)",
     "DOC_SALE", "добавление", 1, 1, "DATA_SALE: 2026-04-10; N_NAKLAD: 131; CLIENT: ООО \"Ромашка\"; ID_CLIENT: 1"},
    {"INSERT INTO TOV_SALE (NAME_TOVAR, ID_TOVAR, PRICE, ID_SALE, KOLVO_TOVAR) VALUES ('Товар 01', 1, 125750.5, 1, 3)",
     "TOV_SALE", "добавление", 1, 1, "NAME_TOVAR: Товар 01; ID_TOVAR: 1; PRICE: 125750.5; ID_SALE: 1; KOLVO_TOVAR: 3"},
    {"UPDATE TOV_SALE SET KOLVO_TOVAR = 4, PRICE = 126000 WHERE ID_TOVAR_SALE = 1", "TOV_SALE", "изменение", 1, 1,
     "PRICE: 125750.5 → 126000; KOLVO_TOVAR: 3 → 4"},
    // The totals and marks the rules keep are no change of their own.
    {"UPDATE TOVAR SET OSTATOK = 7, \"SELECT\" = '+' WHERE ID_TOVAR = 2", "", "", 0, 0, ""},
    {"UPDATE DOC_SALE SET DOC_SUMMA = 504000 WHERE ID_SALE = 1", "", "", 0, 0, ""},
    {"UPDATE CLIENT SET INN = INN", "", "", 0, 0, ""},
    {"UPDATE CLIENT SET ADRESS = '117218, г. Москва, ул. Кржижановского, д. 14, корп. 3, офис 512' WHERE ID_CLIENT = 1",
     "CLIENT", "изменение", 1, 0, "ADRESS:  → 117218, г. Москва, ул. Кржижановского, д. 14, корп. 3, офис 512"},
    {"UPDATE TOVAR SET NAME_TOVAR = 'Крупа гречневая ядрица, 800 г', PRICE_RASH = 98.4 WHERE ID_TOVAR = 2", "TOVAR",
     "изменение", 2, 0, "NAME_TOVAR: Товар 02 → Крупа гречневая ядрица, 800 г; PRICE_RASH: 25.5 → 98.4"},
    {"UPDATE FIRMA SET DIREKTOR = 'Петров П. П.'", "FIRMA", "изменение", 1, 0, "DIREKTOR:  → Петров П. П."},
    {"DELETE FROM TOV_SALE WHERE ID_TOVAR_SALE = 1", "TOV_SALE", "удаление", 1, 1,
     "NAME_TOVAR: Товар 01; ID_TOVAR: 1; PRICE: 126000; ID_SALE: 1; KOLVO_TOVAR: 4"},
    {"INSERT INTO VH_KASSA (ID_KASSA, OT_KOGO, VHOD_ZA_CHTO, VHOD_SUMMA) VALUES (7, 'Иванов И. И.', 'за товар', 377251.5)",
     "VH_KASSA", "добавление", 1, 7, "ID_KASSA: 7; OT_KOGO: Иванов И. И.; VHOD_ZA_CHTO: за товар; VHOD_SUMMA: 377251.5"},
    {"INSERT INTO \"GROUP\" (NAME_KATEG, ID_SKLAD) VALUES ('Бакалея', 1)", "GROUP", "добавление", 2, 0,
     "NAME_KATEG: Бакалея; ID_SKLAD: 1"},
    {"DELETE FROM DOC_SALE WHERE ID_SALE = 1", "DOC_SALE", "удаление", 1, 1,
     "DATA_SALE: 2026-04-10; N_NAKLAD: 131; CLIENT: ООО \"Ромашка\"; ID_CLIENT: 1"},
};

TEST_F(JournalTest, EachWriteIsRecordedWithWhoWhereAndWhatChanged)
{
    for (const Case &c : cases) {
        // Taken anew for each case, so that only this statement's entries are compared.
        const qint64 before = lastId();
        {
            // The block ends the action before the journal is read, so the entries seen are those
            // of a committed write.
            Database::Action act(*t->db);
            t->exec(QString::fromUtf8(c.sql));
            act.commit();
        }
        const auto got = entriesAfter(before);
        // A case with no action expects silence: either only derived fields were written, or the
        // value was set to what it already was, as in INN = INN.
        if (!*c.action) {
            EXPECT_TRUE(got.empty()) << c.sql << " -> " << (got.empty() ? "" : got[0].changes.toStdString());
            continue;
        }
        // Fatal, because got[0] is read next and must exist. It also catches a write that is
        // recorded twice.
        ASSERT_EQ(got.size(), 1u) << c.sql;
        const Entry &e = got[0];
        EXPECT_EQ(e.user, programUser()) << c.sql;
        EXPECT_EQ(e.station, where) << c.sql;
        EXPECT_EQ(e.table, QString::fromLatin1(c.table)) << c.sql;
        // The action is Cyrillic text and needs decoding from UTF-8; the table names are plain
        // ASCII, for which Latin-1 is enough.
        EXPECT_EQ(e.action, QString::fromUtf8(c.action)) << c.sql;
        EXPECT_EQ(e.key.toLongLong(), c.key) << c.sql;
        if (c.doc)
            EXPECT_EQ(e.doc.toLongLong(), c.doc) << c.sql;
        else
            EXPECT_TRUE(e.doc.isNull()) << c.sql;
        EXPECT_EQ(e.changes, QString::fromUtf8(c.changes)) << c.sql;
    }
    EXPECT_EQ(problems(), QStringList());
}

// Every table of the list has its three triggers: a row added and removed leaves two entries.
TEST_F(JournalTest, EveryJournaledTableRecordsInsertAndDelete)
{
    // Counts the tables really tried; the check after the loop keeps the test from passing when
    // too many are skipped.
    int checked = 0;
    for (const JournaledTable &j : journaledTables()) {
        // A listed table that the schema does not define cannot be written to, so it is passed
        // over.
        if (!schema().table(j.table))
            continue;
        ++checked;
        const qint64 before = lastId();
        // Using rowid spares the test from knowing the name of each table's key column.
        const QString key = QStringLiteral("rowid");
        // DEFAULT VALUES needs no column names, so one statement fits tables of different shapes.
        t->exec(QStringLiteral("INSERT INTO \"%1\" DEFAULT VALUES").arg(j.table));
        const qint64 row = t->scalar(QStringLiteral("SELECT max(%1) FROM \"%2\"").arg(key, j.table));
        // The two-argument arg() fills %1 and %2 together, and the second call then fills %3 with
        // the number.
        t->exec(QStringLiteral("DELETE FROM \"%1\" WHERE %2 = %3").arg(j.table, key).arg(row));
        const auto got = entriesAfter(before);
        // Exactly two: a third entry would mean that something besides the insert and the delete
        // was recorded for this table.
        ASSERT_EQ(got.size(), 2u) << j.table.toStdString();
        EXPECT_EQ(got[0].action, journalInsertText()) << j.table.toStdString();
        EXPECT_EQ(got[1].action, journalDeleteText()) << j.table.toStdString();
        EXPECT_EQ(got[1].table, j.table);
        EXPECT_EQ(got[1].key.toLongLong(), row) << j.table.toStdString();
    }
    EXPECT_GE(checked, 25);
}

// What the sales page does: a line picked, then its quantity typed; and the lock date moved.
TEST_F(JournalTest, TheProgramsPostsAndTheLockDateAreRecorded)
{
    Modules m(*t);
    TDataModule2 &dm = *m.dm2;
    dm.DocTable->open();
    dm.DocTable->append();
    // The date goes in as a user types it, with a two-digit year.
    dm.DocTable->fieldByName(u"DATA_SALE").setAsString(QStringLiteral("15.04.26"));
    dm.DocTable->fieldByName(u"ID_CLIENT").setAsInteger(1);
    dm.DocTable->post();
    // Read after the post, when the new document has its key; the line's entry must point to the
    // same number.
    const qint64 doc = dm.DocTable->fieldByName(u"ID_SALE").asInteger();
    // The mark comes after the header's post, which leaves the line's insert as the first entry to
    // look at.
    const qint64 before = lastId();
    Table *s = dm.SaleTable;
    s->open();
    s->append();
    s->fieldByName(u"ID_TOVAR").setAsInteger(1);
    s->fieldByName(u"PRICE").setAsFloat(125750.5);
    s->post();
    // The quantity is posted separately, so it must appear as an update from empty to 3 and not as
    // part of the insert.
    s->edit();
    s->fieldByName(u"KOLVO_TOVAR").setAsFloat(3);
    s->post();
    auto got = entriesAfter(before);
    // At least two, not exactly two: the posts may lead to further writes by the program's rules.
    // For the same reason the quantity's update is searched for below instead of being taken by
    // index.
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got.front().table, QStringLiteral("TOV_SALE"));
    EXPECT_EQ(got.front().action, journalInsertText());
    EXPECT_EQ(got.front().doc.toLongLong(), doc);
    EXPECT_TRUE(got.front().changes.contains(QStringLiteral("PRICE: 125750.5"))) << got.front().changes.toStdString();
    bool quantity = false;
    for (const Entry &e : got)
        quantity |= e.table == u"TOV_SALE" && e.action == journalUpdateText() && e.changes.contains(QStringLiteral("KOLVO_TOVAR:  → 3"));
    EXPECT_TRUE(quantity);
    for (const Entry &e : got) {
        EXPECT_EQ(e.user, programUser());
        EXPECT_EQ(e.station, where);
    }

    // Three moves of the lock date give three entries: the first adds the row and shows a plain
    // value, the second shows the old and the new date, and clearing it shows the old date with
    // nothing after the arrow.
    qint64 mark = lastId();
    setLockDate(*t->db, QDate(2026, 3, 31));
    setLockDate(*t->db, QDate(2026, 4, 30));
    setLockDate(*t->db, QDate());
    got = entriesAfter(mark);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].changes, QStringLiteral("DATA_ZAPRET: 2026-03-31"));
    EXPECT_EQ(got[1].changes, QStringLiteral("DATA_ZAPRET: 2026-03-31 → 2026-04-30"));
    EXPECT_EQ(got[2].changes, QStringLiteral("DATA_ZAPRET: 2026-04-30 → "));
    for (const Entry &e : got)
        EXPECT_EQ(e.table, QStringLiteral("ZAPRET"));
    EXPECT_EQ(problems(), QStringList());
}

// Around the program: the write is recorded all the same, the unknown said so; and the
// journal itself cannot be changed or emptied.
TEST_F(JournalTest, TheShellsWritesAreRecordedAndTheJournalRefusesChange)
{
    // Asked for while the connection is open, since on a server the answer comes from a query.
    const QString serverUser = programUser();
    sealJournal(*t->db); // the catalogue was written outside any action
    t->reopen();
    const qint64 before = lastId();
    // Closes the program's connection, so that the shell works on the database without it.
    t->db.reset();
    // The statement is in lower case, yet the entry is expected to say TELEPHONE: the field names
    // in the journal do not follow the spelling of the statement.
    auto [rc, said] = shell(QStringLiteral("UPDATE client SET telephone = '+7 495 123-45-67' WHERE id_client = 1"));
    ASSERT_EQ(rc, 0) << said.toStdString();
    std::tie(rc, said) = shell(QStringLiteral("DELETE FROM tovar WHERE id_tovar = 2"));
    ASSERT_EQ(rc, 0) << said.toStdString();
    QStringList refused = {QStringLiteral("UPDATE jurnal SET user_name = 'kto-to' WHERE id_jurnal = 1"),
                           QStringLiteral("DELETE FROM jurnal WHERE id_jurnal = 1")};
    // The table of checksums is tried only on a file, where it must refuse changes just as the
    // journal does.
    if (!t->isServer())
        refused << QStringLiteral("DELETE FROM jurnal_sum") << QStringLiteral("UPDATE jurnal_sum SET summa = ''");
    for (const QString &sql : refused) {
        std::tie(rc, said) = shell(sql);
        EXPECT_NE(rc, 0) << sql.toStdString();
        // The exit code alone would also be non-zero for a misspelt table; the text proves that
        // the journal's own rule refused the statement.
        EXPECT_TRUE(said.contains(QStringLiteral("Журнал изменений не изменяется"))) << said.toStdString();
    }
    // TRUNCATE does not fire row triggers for DELETE, so it needs a refusal of its own and is
    // tried separately.
    if (t->isServer()) {
        std::tie(rc, said) = shell(QStringLiteral("TRUNCATE jurnal"));
        EXPECT_NE(rc, 0);
    }
    t->reopen();
    const auto got = entriesAfter(before);
    // Only the two accepted writes are there; the refused statements have left no entries.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].changes, QStringLiteral("TELEPHONE:  → +7 495 123-45-67"));
    EXPECT_EQ(got[1].action, journalDeleteText());
    EXPECT_TRUE(got[1].changes.startsWith(QStringLiteral("NAME_TOVAR: Товар 02; ID_KATEG: 1"))) << got[1].changes.toStdString();
    for (const Entry &e : got) {
        // psql logs in as a role the server names; the shell on a file is nobody the file knows.
        EXPECT_EQ(e.user, t->isServer() ? serverUser : unknown);
        EXPECT_EQ(e.station, unknown);
    }
    EXPECT_EQ(t->scalar(QStringLiteral("SELECT count(*) FROM JURNAL WHERE USER_NAME = 'kto-to'")), 0);
    // The program's own statements are refused the same way.
    EXPECT_THROW(t->exec(QStringLiteral("DELETE FROM JURNAL")), DataError);
    // The shell's rows are sealed at the program's next write.
    {
        Database::Action act(*t->db);
        t->exec(QStringLiteral("UPDATE SKLAD SET NAME_SKALD = 'Склад № 2' WHERE ID_SKLAD = 1"));
        act.commit();
    }
    if (!t->isServer()) {
        // The left join keeps entries without a checksum row, so a count of 0 means that the
        // commit above sealed the shell's rows along with its own.
        EXPECT_EQ(t->scalar(QStringLiteral("SELECT count(*) FROM JURNAL j LEFT JOIN JURNAL_SUM s USING (ID_JURNAL) "
                                           "WHERE s.SUMMA IS NULL")),
                  0);
    }
    EXPECT_EQ(problems(), QStringList());
}

// A tool that goes around the refusal (dropping its triggers) changes or removes rows: the
// chain of checksums names the first row broken.
TEST_F(JournalTest, TheChainNamesTheFirstChangedOrRemovedRow)
{
    if (t->isServer())
        GTEST_SKIP() << "on a server the roles cannot change the journal";
    // Each action sets a different number, from 01 to 06, because an update to the same value
    // would leave no entry.
    for (int i = 1; i <= 6; ++i) {
        Database::Action act(*t->db);
        t->exec(QStringLiteral("UPDATE CLIENT SET TELEPHONE = '+7 495 100-00-%1' WHERE ID_CLIENT = 1").arg(i, 2, 10, QLatin1Char('0')));
        act.commit();
    }
    const qint64 last = lastId();
    // The changes below reach back to last - 4, and these rows must exist. With last = 10 the loop
    // above wrote rows 5 to 10, and the rows touched are 6 to 10.
    ASSERT_GE(last, 10);
    // Without a sound start, the single problem expected after each change would prove nothing.
    ASSERT_EQ(problems(), QStringList());
    const QString base = t->path() + QStringLiteral(".sound");
    // The database is closed first, so that the copied file is complete.
    t->db.reset();
    ASSERT_TRUE(QFile::copy(t->path(), base));
    // Dropped in the same shell call as the change itself. Each round begins with a new copy that
    // has the triggers again, so the DROP statements succeed every time.
    const QString around = QStringLiteral("DROP TRIGGER JURNAL_NO_UPD; DROP TRIGGER JURNAL_NO_DEL; DROP TRIGGER JURNAL_SUM_NO_DEL; ");
    struct Tamper {
        QString sql;
        // The part of the message that names the row. With last = 10, changing rows 6 and 9 must
        // name 6; removing row 7 with its checksum is noticed at row 8; removing row 10 with its
        // checksum must be reported too, though no later row follows it.
        QString said;
    } tampers[] = {
        {QStringLiteral("UPDATE JURNAL SET IZMENENIA = 'TELEPHONE: → +7 495 999-99-99' WHERE ID_JURNAL = %1").arg(last - 2),
         QStringLiteral("запись № %1 изменена").arg(last - 2)},
        {QStringLiteral("UPDATE JURNAL SET USER_NAME = 'petrov' WHERE ID_JURNAL IN (%1, %2)").arg(last - 4).arg(last - 1),
         QStringLiteral("запись № %1 изменена").arg(last - 4)},
        {QStringLiteral("DELETE FROM JURNAL WHERE ID_JURNAL = %1").arg(last - 3), QStringLiteral("запись № %1 удалена").arg(last - 3)},
        {QStringLiteral("DELETE FROM JURNAL WHERE ID_JURNAL = %1; DELETE FROM JURNAL_SUM WHERE ID_JURNAL = %1").arg(last - 3),
         QStringLiteral("перед записью № %1 удалена запись № %2").arg(last - 2).arg(last - 3)},
        {QStringLiteral("DELETE FROM JURNAL WHERE ID_JURNAL = %1; DELETE FROM JURNAL_SUM WHERE ID_JURNAL = %1").arg(last),
         QStringLiteral("запись № %1 удалена").arg(last)},
        {QStringLiteral("DELETE FROM JURNAL_SUM WHERE ID_JURNAL = %1").arg(last - 1),
         QStringLiteral("запись № %1 не заверена").arg(last - 1)},
    };
    // Tells the `check` command, which opens the database itself, which one to use.
    qputenv(Database::aliasName, t->alias().toLocal8Bit());
    for (const Tamper &c : tampers) {
        // QFile::copy() does not overwrite an existing file, so the changed one from the last
        // round has to go first.
        QFile::remove(t->path());
        ASSERT_TRUE(QFile::copy(base, t->path()));
        auto [rc, said] = shell(around + c.sql);
        ASSERT_EQ(rc, 0) << said.toStdString();
        t->reopen();
        const QStringList found = problems();
        // One problem even where two rows were changed: the report stops at the first break.
        ASSERT_EQ(found.size(), 1) << c.sql.toStdString();
        EXPECT_TRUE(found[0].contains(c.said)) << found[0].toStdString() << " / " << c.sql.toStdString();
        // Closed for the command, which opens the file itself, and for the next round, which
        // replaces it.
        t->db.reset();
        QString out, err;
        EXPECT_EQ(runCli({QStringLiteral("check")}, out, err), 1) << c.sql.toStdString();
        EXPECT_TRUE(err.contains(c.said)) << err.toStdString();
    }
    // The environment belongs to the whole process, so the variable must not outlive the test.
    qunsetenv(Database::aliasName);
    t->reopen();
}

// A database made before the journal gets it from `upgrade`, and records from then on.
TEST_F(JournalTest, UpgradeAddsTheJournalToAnOlderDatabase)
{
    for (const SchemaObject &o : schemaObjects(t->isServer()))
        if (o.name.startsWith(QStringLiteral("JURNAL"), Qt::CaseInsensitive)) {
            // A trigger disappears with the table it is on, but one on another table would outlast
            // the journal, so triggers are dropped by name. The server's syntax also wants the
            // table.
            if (o.kind == SchemaObject::Kind::Trigger)
                t->exec(t->isServer() ? QStringLiteral("DROP TRIGGER %1 ON \"%2\"").arg(o.name, o.table)
                                      : QStringLiteral("DROP TRIGGER %1").arg(o.name));
        }
    t->exec(QStringLiteral("DROP TABLE JURNAL"));
    t->exec(QStringLiteral("DROP TABLE JURNAL_SUM"));
    t->reopen();
    EXPECT_TRUE(missingAddedTables(*t->db).contains(QStringLiteral("JURNAL.db")));
    // Two tables are added, JURNAL and JURNAL_SUM; the next check shows that their triggers came
    // back with them.
    EXPECT_EQ(addMissingTables(*t->db), 2);
    EXPECT_TRUE(missingSchemaObjects(*t->db).isEmpty());
    t->exec(QStringLiteral("UPDATE POSTAVS SET INN = '7712345678' WHERE ID_POSTAVSHIK = 1"));
    t->exec(QStringLiteral("INSERT INTO POSTAVS (POSTAVSHIK, INN) VALUES ('АО \"Поставка\"', '7712345678')"));
    // Reading from 0 takes in the whole new journal. The seeding's entries went with the old
    // table, and the one entry left is the insert's.
    const auto got = entriesAfter(0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].table, QStringLiteral("POSTAVS"));
    EXPECT_EQ(got[0].changes, QStringLiteral("POSTAVSHIK: АО \"Поставка\"; INN: 7712345678"));
}

// The command prints the rows of the period and table asked for, or writes them to a file.
TEST_F(JournalTest, CommandPrintsOrWritesThePeriodAndTableAsked)
{
    // One receipt and one line of it, so that a filter by either table must give exactly one row.
    t->exec(QStringLiteral("INSERT INTO DOC_PRIH (DATE_PRIHOD, N_NAKLAD_PRIHOD, POSTAVSHIK) VALUES ('2026-04-02', '81', 'АО \"Поставка\"')"));
    t->exec(QStringLiteral("INSERT INTO TOV_PRIH (NAME_TOVAR, ID_TOVAR, PRICE_TOVAR, ID_PRIHOD_DOC, KOLVO_TOVAR) "
                           "VALUES ('Товар 02', 2, 87300, 1, 4)"));
    // The entries are stamped with the moment of the write, so the periods are built around the
    // current day.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    const QString tomorrow = QDate::currentDate().addDays(1).toString(QStringLiteral("dd.MM.yyyy"));
    const qint64 all = lastId();
    qputenv(Database::aliasName, t->alias().toLocal8Bit());
    QTemporaryDir files;
    const QString csv = files.filePath(QStringLiteral("журнал.csv"));
    // One command line with its outcome. Exit code 0 goes with printed or written rows, 2 with
    // refused arguments. Table names are accepted with the .db ending and in lower case; DVIG_TOV
    // is refused because it is not journaled.
    struct Cmd {
        QStringList args;
        int rc;
        QString said;
        qint64 rows; // -1: not counted
    } cmds[] = {
        {{}, 0, QStringLiteral("Записей журнала: %1").arg(all), all},
        {{QStringLiteral("--table"), QStringLiteral("TOV_PRIH.db")}, 0, QStringLiteral("KOLVO_TOVAR: 4"), 1},
        {{QStringLiteral("--table"), QStringLiteral("doc_prih")}, 0, QStringLiteral("N_NAKLAD_PRIHOD: 81"), 1},
        {{QStringLiteral("--from"), today, QStringLiteral("--to"), today, QStringLiteral("--table"), QStringLiteral("CLIENT")}, 0,
         QStringLiteral("CLIENT: ООО \"Ромашка\""), 1},
        {{QStringLiteral("--from"), tomorrow}, 0, QStringLiteral("Записей журнала: 0"), 0},
        {{QStringLiteral("--to"), QStringLiteral("01.01.2020")}, 0, QStringLiteral("Записей журнала: 0"), 0},
        {{QStringLiteral("--table"), QStringLiteral("DVIG_TOV")}, 2, QStringLiteral("нет в журнале изменений"), -1},
        {{QStringLiteral("--from"), QStringLiteral("2026-04-01")}, 2, QStringLiteral("ДД.ММ.ГГГГ"), -1},
        {{QStringLiteral("--from"), tomorrow, QStringLiteral("--to"), today}, 2, QStringLiteral("позже"), -1},
        {{QStringLiteral("--csv")}, 2, QStringLiteral("Не указано значение"), -1},
        {{QStringLiteral("--csv"), csv, QStringLiteral("--xlsx"), csv}, 2, QStringLiteral("один файл"), -1},
        {{QStringLiteral("--table"), QStringLiteral("TOVAR"), QStringLiteral("--csv"), csv}, 0,
         QStringLiteral("Записей журнала: 2, записаны в"), -1},
    };
    for (const Cmd &c : cmds) {
        // New strings for each command, so that the text of an earlier one cannot satisfy the
        // check.
        QString out, err;
        EXPECT_EQ(runCli(QStringList{QStringLiteral("journal")} + c.args, out, err), c.rc) << c.args.join(u' ').toStdString() << err.toStdString();
        EXPECT_TRUE((out + err).contains(c.said)) << c.args.join(u' ').toStdString() << ": " << (out + err).toStdString();
        if (c.rows >= 0) {
            // A heading line, a line per entry (changes are one line each), the count.
            EXPECT_EQ(out.count(QLatin1Char('\n')), c.rows + 2) << c.args.join(u' ').toStdString();
        }
    }
    // Written by the last command of the list, the only one that names a single output file and is
    // accepted.
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("Пользователь;Рабочее место;Таблица"))) << text.toStdString();
    // The empty field after the key is the document, which goods do not have. The changes are
    // quoted because they contain the separator ";" themselves.
    EXPECT_TRUE(text.contains(QStringLiteral("TOVAR;1;;добавление;\"NAME_TOVAR: Товар 01; ID_KATEG: 1"))) << text.toStdString();
    // The table filter holds for the file as well as for the printed list.
    EXPECT_FALSE(text.contains(QStringLiteral("CLIENT")));
    qunsetenv(Database::aliasName);
}

} // namespace
