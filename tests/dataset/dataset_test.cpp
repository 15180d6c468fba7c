/*
 * Drives the dataset layer against a temporary database: tables, queries, fields, master-detail
 * links and transactions. Most tests seed rows with plain SQL, act through a Table or Query, then
 * check both what the dataset shows and what SQL finds stored, because the two can differ after a
 * refused write. Later tests open a second connection on the same database to play another
 * workstation that locks, changes or deletes rows. Expected keys such as 1, 2 and 3 come from the
 * order of insertion into tables that start empty, so reordering the seed rows changes the
 * expected values.
 */
#include "DataSource.h"
#include "LockDate.h"
#include "Query.h"
#include "Table.h"
#include "TempDatabase.h"

#include <QLocale>
#include <gtest/gtest.h>

using namespace varnok;
using varnok::testing::TempDatabase;

namespace {

// The test framework builds a new fixture object for each test, so the temporary database and its
// row keys start afresh and no test sees another's rows.
struct DatasetTest : ::testing::Test {
    // Number parsing and display depend on this default: with it "12,5" reads as 12.5 and is shown
    // as "12,50". It is process-wide, so it is set before each test rather than once.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    TempDatabase t;
    // Dereferenced at each call, so it gives the database the pointer holds at that moment.
    Database &db() { return *t.db; }
};

// Collects one column from the first row to the last, in the dataset's own order. It moves the
// cursor and leaves it on the last row, so a test that cares about the current row has to check it
// before calling this, or place the cursor again afterwards.
QStringList column(Dataset &ds, const char *field)
{
    // The walk starts with first(), which stores or cancels a pending row like any other move.
    QStringList out;
    ds.first();
    // The loop below reads a field before it asks for the next row, so an empty dataset has to
    // leave here.
    if (ds.isEmpty())
        return out;
    do
        out << ds.fieldByName(QString::fromLatin1(field)).asString();
    while (ds.next());
    return out;
}

TEST_F(DatasetTest, TableNamesMatchWithoutCaseOrExtension)
{
    // The same two tables are reached with and without the extension, in different cases, and with
    // the name already quoted. GROUP is also an SQL keyword, so it opens only if the generated SQL
    // quotes it.
    for (const char *name : {"TOVAR.db", "Tovar.DB", "TOVAR", "\"Group\"", "GROUP.db"}) {
        Table tbl(db(), QStringLiteral("T"), QString::fromLatin1(name));
        EXPECT_NO_THROW(tbl.open()) << name;
    }
}

TEST_F(DatasetTest, MissingTableOrColumnNamesWhatIsMissing)
{
    // The lock date's triggers on the cash entries read KASSA: an older build's file had none.
    for (const char *entry : {"VH", "IS"})
        for (const char *event : {"INS", "UPD", "DEL"})
            if (!t.isServer())
                t.exec(QStringLiteral("DROP TRIGGER IF EXISTS ZAPRET_%1_KASSA_%2").arg(QLatin1String(entry), QLatin1String(event)));
    // Dropped behind the dataset's back, so the failure has to come from open() and not from
    // building the Table.
    t.exec(QStringLiteral("DROP TABLE KASSA"));
    {
        Table kassa(db(), QStringLiteral("KassaTable"), QStringLiteral("Kassa.db"));
        // Caught by hand rather than with EXPECT_THROW, because the text of the error is checked
        // too.
        try {
            kassa.open();
            FAIL() << "opened a missing table";
        } catch (const DataError &e) {
            // The name is expected as the caller wrote it, "Kassa.db" with its extension, not as
            // the SQL name KASSA.
            EXPECT_TRUE(e.message().contains(QStringLiteral("Kassa.db"))) << e.message().toStdString();
        }
    }
    // SELECT is both a column name here and an SQL keyword, hence the quotes.
    t.exec(QStringLiteral("ALTER TABLE SKLAD DROP COLUMN \"SELECT\""));
    // The database is opened again after the change, and the table below is built on the pointer's
    // present value.
    t.reopen();
    Table sklad(*t.db, QStringLiteral("SkaldTable"), QStringLiteral("SKLAD.db"));
    try {
        sklad.open();
        FAIL() << "opened a table without a column";
    } catch (const DataError &e) {
        // The column's name has to be in the message, so that a user with a damaged or older
        // database can report what is absent.
        EXPECT_TRUE(e.message().contains(QStringLiteral("SELECT"))) << e.message().toStdString();
    }
}

TEST_F(DatasetTest, OpeningRefusesWhatIsNotADatabaseAndCreatesNothing)
{
    QTemporaryDir dir;
    Database other;
    // One path serves both halves of the test: first nothing exists there, then a file with
    // foreign content does.
    const QString missing = dir.path() + QStringLiteral("/varnok.sqlite");
    EXPECT_THROW(other.openFile(missing), DataError);
    // SQLite by default creates a file that does not exist when asked to open it, which would
    // leave an empty database behind a mistyped path. The check after the exception catches that.
    EXPECT_FALSE(QFile::exists(missing));
    QFile junk(missing);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 4096 bytes of one letter have a plausible size but no SQLite header.
    junk.write(QByteArray(4096, 'x'));
    junk.close();
    EXPECT_THROW(other.openFile(missing), DataError);
    QFile again(missing);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    // Refusing is not enough: the foreign file must come through the attempt byte for byte.
    EXPECT_EQ(again.readAll(), QByteArray(4096, 'x'));
}

// Walks one table through its states: Inactive, Browse, Insert, back to Browse, then Edit. After
// each way of leaving an edit it asks the database itself whether the row was stored: post() and a
// move store a modified row, while cancel() and close() drop it.
TEST_F(DatasetTest, StatesAndImplicitPost)
{
    Table sklad(db(), QStringLiteral("SkaldTable"), QStringLiteral("SKLAD.db"));
    EXPECT_EQ(sklad.state(), Dataset::State::Inactive);
    sklad.open();
    EXPECT_EQ(sklad.state(), Dataset::State::Browse);
    EXPECT_TRUE(sklad.isEmpty());
    sklad.post(); // nothing in browse
    sklad.edit(); // an empty dataset starts an insert
    EXPECT_EQ(sklad.state(), Dataset::State::Insert);
    sklad.fieldByName(u"NAME_SKALD").setAsString(QStringLiteral("Основной"));
    sklad.post();
    EXPECT_EQ(sklad.state(), Dataset::State::Browse);
    sklad.append();
    sklad.fieldByName(u"NAME_SKALD").setAsString(QStringLiteral("Второй"));
    sklad.first(); // implicit post of a modified row
    // Two rows prove that the move posted the second one, since post() was not called for it.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD")), 2);
    sklad.append();
    sklad.first(); // an untouched new row is cancelled
    // The count stays at two: an appended row in which nothing was typed leaves no blank record
    // when the cursor moves on.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD")), 2);
    sklad.edit();
    sklad.fieldByName(u"NAME_SKALD").setAsString(QStringLiteral("Главный"));
    sklad.close(); // closing discards the unposted row
    // Sorted by rowid so that the first value is the first warehouse, the one whose edit close()
    // threw away.
    EXPECT_EQ(t.value(QStringLiteral("SELECT NAME_SKALD FROM SKLAD ORDER BY rowid")).toString(),
              QStringLiteral("Основной"));
    sklad.open();
    sklad.edit();
    sklad.fieldByName(u"NAME_SKALD").setAsString(QStringLiteral("Главный"));
    sklad.cancel();
    EXPECT_EQ(sklad.fieldByName(u"NAME_SKALD").asString(), QStringLiteral("Основной"));
    // After cancel() the dataset is back in Browse, where a field refuses a new value. Writing
    // needs edit(), insert() or append() first.
    EXPECT_THROW(sklad.fieldByName(u"NAME_SKALD").setAsString(QStringLiteral("x")), DataError);
}

TEST_F(DatasetTest, DeleteRules)
{
    Table sklad(db(), QStringLiteral("SkaldTable"), QStringLiteral("SKLAD.db"));
    sklad.open();
    int deletes = 0;
    // Counts only deletions that reach a stored row. The failed call on the empty table and the
    // dropped new row must both leave it at 0.
    sklad.BeforeDelete = [&](Dataset &) { ++deletes; };
    EXPECT_THROW(sklad.remove(), DataError); // empty
    sklad.insert();
    sklad.fieldByName(u"NAME_SKALD").setAsString(QStringLiteral("А"));
    sklad.remove(); // in insert: only drops the new row
    EXPECT_EQ(deletes, 0);
    EXPECT_EQ(sklad.state(), Dataset::State::Browse);
    EXPECT_TRUE(sklad.isEmpty());
    sklad.insert();
    sklad.fieldByName(u"NAME_SKALD").setAsString(QStringLiteral("А"));
    sklad.post();
    sklad.remove();
    EXPECT_EQ(deletes, 1);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD")), 0);
}

// Each handler writes its name to a log before it may throw, so refused attempts are logged too.
// The order of the final log is therefore the order in which the dataset called the handlers, and
// the state checks in between show that a throwing Before handler stops the operation before it
// changes anything.
TEST_F(DatasetTest, EventOrderAndFailingBeforeEventsLeaveTheState)
{
    Table sklad(db(), QStringLiteral("SkaldTable"), QStringLiteral("SKLAD.db"));
    sklad.open();
    QStringList log;
    bool failPost = false, failEdit = false, failDelete = false;
    sklad.BeforeEdit = [&](Dataset &) { log << "BeforeEdit"; if (failEdit) throw DataError("edit refused"); };
    sklad.BeforePost = [&](Dataset &) { log << "BeforePost"; if (failPost) throw DataError("post refused"); };
    // The dataset has already returned to Browse when AfterPost runs, so a handler may start a new
    // edit from there.
    sklad.AfterPost = [&](Dataset &d) { log << "AfterPost"; EXPECT_EQ(d.state(), Dataset::State::Browse); };
    sklad.BeforeDelete = [&](Dataset &) { log << "BeforeDelete"; if (failDelete) throw DataError("no"); };
    sklad.AfterDelete = [&](Dataset &) { log << "AfterDelete"; };
    sklad.AfterCancel = [&](Dataset &) { log << "AfterCancel"; };
    sklad.insert();
    sklad.fieldByName(u"NAME_SKALD").setAsString(QStringLiteral("А"));
    sklad.post();
    sklad.edit();
    sklad.fieldByName(u"NAME_SKALD").setAsString(QStringLiteral("Б"));
    failPost = true;
    EXPECT_THROW(sklad.post(), DataError);
    EXPECT_EQ(sklad.state(), Dataset::State::Edit);
    // The typed value survives the refusal, so the user can correct it instead of typing it again.
    EXPECT_EQ(sklad.fieldByName(u"NAME_SKALD").asString(), QStringLiteral("Б"));
    // Needed before the next step: the row is still in Edit, and the refused edit() below has to
    // start from Browse.
    sklad.cancel();
    failEdit = true;
    EXPECT_THROW(sklad.edit(), DataError);
    EXPECT_EQ(sklad.state(), Dataset::State::Browse);
    failDelete = true;
    EXPECT_THROW(sklad.remove(), DataError);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD")), 1);
    failDelete = false;
    sklad.remove();
    // Traced: the insert gives BeforePost AfterPost, with no BeforeEdit. The edit gives
    // BeforeEdit, its refused post BeforePost, and the cancel AfterCancel. Then come the refused
    // edit and the refused deletion, one entry each, and the final deletion adds BeforeDelete
    // AfterDelete.
    EXPECT_EQ(log.join(QLatin1Char(' ')),
              QStringLiteral("BeforePost AfterPost BeforeEdit BeforePost AfterCancel BeforeEdit BeforeDelete "
                             "BeforeDelete AfterDelete"));
}

// Follows the link in both directions. The master's moves refilter the detail and first store its
// pending row, and a new detail row makes the master store itself so that there is a key to copy.
TEST_F(DatasetTest, MasterDetailFollowsTheMasterAndNewRowsTakeTheLink)
{
    t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Первый'), ('Второй')"));
    // The categories of warehouse 1 surround that of warehouse 2, so a correct detail has to
    // filter and cannot just take neighbouring rows.
    t.exec(QStringLiteral("INSERT INTO \"GROUP\" (NAME_KATEG, ID_SKLAD) VALUES ('а1', 1), ('б2', 2), ('а2', 1)"));
    Table sklad(db(), QStringLiteral("SkaldTable"), QStringLiteral("SKLAD.db"));
    DataSource skladSr(QStringLiteral("SkladSr"), &sklad);
    Table kateg(db(), QStringLiteral("KategTable"), QStringLiteral("GROUP.db"));
    kateg.setIndexFields({QStringLiteral("ID_SKLAD")});
    kateg.setMasterSource(&skladSr, QStringLiteral("ID_SKLAD"));
    // Opened before its master on purpose: the detail is empty until the master opens, and is then
    // filled without another open().
    kateg.open();
    EXPECT_TRUE(kateg.isEmpty()); // master closed
    sklad.open();
    EXPECT_EQ(column(kateg, "NAME_KATEG"), (QStringList{"а1", "а2"}));
    sklad.next();
    EXPECT_EQ(column(kateg, "NAME_KATEG"), (QStringList{"б2"}));
    kateg.append();
    kateg.fieldByName(u"NAME_KATEG").setAsString(QStringLiteral("б3"));
    // The key was copied when the row was appended, before anything was posted. The test sets only
    // the name.
    EXPECT_EQ(kateg.fieldByName(u"ID_SKLAD").asInteger(), 2);
    sklad.prior(); // the master's move posts the detail's modified row first
    // The row is stored under warehouse 2, where it was typed, although the master now stands on
    // warehouse 1.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT ID_SKLAD FROM \"GROUP\" WHERE NAME_KATEG = 'б3'")), 2);
    EXPECT_EQ(column(kateg, "NAME_KATEG"), (QStringList{"а1", "а2"}));
    // A new, unsaved master row has no stored key: its detail is empty and refuses rows.
    sklad.append();
    EXPECT_TRUE(kateg.isEmpty());
    try {
        kateg.append();
        ADD_FAILURE() << "a detail row without its master";
    } catch (const DataError &e) {
        // Said in the user's words, not by the datasets' names.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Сначала заполните и сохраните основную запись")))
            << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(QStringLiteral("Table"))) << e.message().toStdString();
    }
    // A typed master row is stored before its first detail row.
    sklad.fieldByName(u"NAME_SKALD").setAsString(QStringLiteral("Третий"));
    kateg.append();
    EXPECT_EQ(sklad.state(), Dataset::State::Browse);
    // Warehouses 1 and 2 exist already, so the row that append() made the master store gets key 3,
    // and the detail row takes it at once.
    EXPECT_EQ(kateg.fieldByName(u"ID_SKLAD").asInteger(), 3);
}

// The detail's pending row is posted before the master's cursor moves, so an exception from that
// post passes out through the master's next() with both datasets where they were. Moving first
// would leave the typed category under the wrong warehouse.
TEST_F(DatasetTest, ARefusedDetailPostStopsTheMastersMove)
{
    t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Первый'), ('Второй')"));
    t.exec(QStringLiteral("INSERT INTO \"GROUP\" (NAME_KATEG, ID_SKLAD) VALUES ('а1', 1)"));
    Table sklad(db(), QStringLiteral("SkaldTable"), QStringLiteral("SKLAD.db"));
    DataSource skladSr(QStringLiteral("SkladSr"), &sklad);
    Table kateg(db(), QStringLiteral("KategTable"), QStringLiteral("GROUP.db"));
    kateg.setMasterSource(&skladSr, QStringLiteral("ID_SKLAD"));
    sklad.open();
    kateg.open();
    kateg.BeforePost = [](Dataset &) { throw DataError(QStringLiteral("нельзя")); };
    kateg.edit();
    kateg.fieldByName(u"NAME_KATEG").setAsString(QStringLiteral("а2"));
    // The exception is thrown by the detail's handler, although the call is made on the master.
    EXPECT_THROW(sklad.next(), DataError);
    EXPECT_EQ(sklad.fieldByName(u"NAME_SKALD").asString(), QStringLiteral("Первый"));
    EXPECT_EQ(kateg.state(), Dataset::State::Edit);
    EXPECT_EQ(kateg.fieldByName(u"NAME_KATEG").asString(), QStringLiteral("а2"));
}

// Checks the sort order of text inside a compound index. The rows are identified by SHIFR, because
// three names differ at most in case.
TEST_F(DatasetTest, RussianOrderWithoutCaseAndTiesInCreationOrder)
{
    t.exec(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, SHIFR) VALUES "
                          "('яблоко', 1, '1'), ('Ёж', 1, '2'), ('арбуз', 1, '3'), ('Банан', 1, '4'), "
                          "('банан', 1, '5'), ('Ель', 1, '6'), ('Банан', 1, '7'), (NULL, 1, '8'), ('Вишня', 2, '9')"));
    Table tovar(db(), QStringLiteral("TovarTable"), QStringLiteral("TOVAR.db"));
    tovar.setIndexFields({QStringLiteral("ID_KATEG"), QStringLiteral("NAME_TOVAR")});
    tovar.open();
    // Category 1 comes first as a block: the empty name (8), арбуз (3), the three bananas in
    // creation order (4, 5, 7), Ёж (2), Ель (6) and яблоко (1). Вишня (9) is last only because its
    // category is 2. By raw character codes Ё would precede А, and capitals would precede small
    // letters.
    EXPECT_EQ(column(tovar, "SHIFR"), (QStringList{"8", "3", "4", "5", "7", "2", "6", "1", "9"}));
}

// Checks that reading page by page neither skips nor repeats a row, even when many rows share a
// sort value and the first of them have none.
TEST_F(DatasetTest, PagesThroughLargeTablesAndPlacesPostedRows)
{
    // One action around the 3000 inserts makes them a single transaction, instead of one for each
    // row.
    Database::Action act(db());
    auto st = db().prepare(QStringLiteral("INSERT INTO DOC_SALE (DATA_SALE, N_FAKTURA) VALUES (?1, ?2)"));
    for (int i = 0; i < 3000; ++i) {
        // Every seventh row, from 0 to 2996, has no date, which makes 429 empty ones. The others
        // are spread over 50 days from 1 January to 19 February 2025, so each date occurs many
        // times and page borders can fall between equal dates.
        st.bind(1, i % 7 == 0 ? QVariant() : QVariant(QDate(2025, 1, 1).addDays(i % 50)));
        st.bind(2, QString::number(i));
        st.run();
        // The prepared statement is run again with new values, so it is reset after each run.
        st.reset();
    }
    act.commit();
    Table doc(db(), QStringLiteral("DocTable"), QStringLiteral("DOC_SALE.db"));
    doc.setIndexFields({QStringLiteral("DATA_SALE")});
    doc.open();
    EXPECT_LT(doc.rowCount(), 3000); // only the first page is read
    QDate prev;
    int count = 0, nulls = 0;
    qint64 prevId = 0;
    do {
        QDate d = doc.fieldByName(u"DATA_SALE").asDate();
        qint64 id = doc.fieldByName(u"ID_SALE").asInteger();
        if (!d.isValid()) {
            ++nulls;
            // While only empty dates have been seen, count equals nulls - 1: the first row has
            // count 0 and nulls 1. An empty date after a dated row breaks the equality.
            EXPECT_EQ(count, nulls - 1) << "empty dates come first";
        } else {
            // Equal dates must come in rising key order. Without that tie-break the border between
            // two pages would not be well defined.
            EXPECT_TRUE(!prev.isValid() || prev < d || (prev == d && prevId < id));
        }
        // Keeps the last real date, so the first dated row has nothing to be compared with and
        // passes.
        prev = d.isValid() ? d : prev;
        prevId = id;
        ++count;
    } while (doc.next());
    // Going through next() to the end has to bring in the later pages as well.
    EXPECT_EQ(count, 3000);
    // Moving a row's date re-sorts it; the cursor stays on it.
    doc.moveTo(10);
    // Row 10 lies among the 429 undated ones, so the new date takes it from near the top to the
    // very end.
    const qint64 id = doc.fieldByName(u"ID_SALE").asInteger();
    doc.edit();
    doc.fieldByName(u"DATA_SALE").setAsDate(QDate(2030, 1, 1));
    doc.post();
    EXPECT_EQ(doc.fieldByName(u"ID_SALE").asInteger(), id);
    // 2030 is later than any seeded date, so the row is now the last one and has no successor.
    EXPECT_FALSE(doc.next());
}

// A parameter takes its value from the source's field of the same name. A value set by code takes
// precedence over it.
TEST_F(DatasetTest, QueryParametersComeFromTheSourceRowUnlessSetByCode)
{
    t.exec(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR) VALUES ('а'), ('б')"));
    t.exec(QStringLiteral("INSERT INTO TOV_SALE (ID_TOVAR, SUMMA) VALUES (1, 10), (1, 5.5), (2, 7)"));
    Table tovar(db(), QStringLiteral("TovarTable"), QStringLiteral("TOVAR.db"));
    DataSource tovarSr(QStringLiteral("TovarSr"), &tovar);
    Query q(db(), QStringLiteral("Q"));
    q.setSql(QStringLiteral("SELECT SUM(SUMMA), count(*) AS N FROM TOV_SALE WHERE ID_TOVAR = :ID_TOVAR"));
    q.setDataSource(&tovarSr);
    tovar.open();
    q.open();
    // An aggregate without an alias is found as "SUM OF SUMMA". For product 1 the sum is 10 + 5.5.
    EXPECT_DOUBLE_EQ(q.fieldByName(u"SUM OF SUMMA").asFloat(), 15.5);
    tovar.next(); // the query follows the source's current row
    EXPECT_DOUBLE_EQ(q.fieldByName(u"SUM OF SUMMA").asFloat(), 7.0);
    q.setParam(QStringLiteral("ID_TOVAR"), 1);
    q.reopen();
    // The source still stands on product 2, which has one sale. Two rows show that the value set
    // by code was used.
    EXPECT_EQ(q.fieldByName(u"N").asInteger(), 2);
    EXPECT_THROW(q.edit(), DataError); // a plain query result is read-only
}

// Naming an update table turns a query result into an editable one. Without it edit() throws, as
// the test before this one shows.
TEST_F(DatasetTest, LiveQueryResultCanBeEdited)
{
    t.exec(QStringLiteral("INSERT INTO DEKLAR (N_DECLAR, ID_TOVAR) VALUES ('10101', 5), ('20202', 6)"));
    Query q(db(), QStringLiteral("SelectDeclQry"));
    q.setSql(QStringLiteral("SELECT * FROM DEKLAR WHERE ID_TOVAR = :ID_TOVAR"));
    q.setUpdateTable(QStringLiteral("DEKLAR.db"));
    q.setParam(QStringLiteral("ID_TOVAR"), 5);
    q.open();
    // SELECT * must show three fields, so any extra field in the live result would break this
    // count.
    ASSERT_EQ(q.fieldCount(), 3);
    q.edit();
    q.fieldByName(u"N_DECLAR").setAsString(QStringLiteral("10101/1"));
    q.post();
    EXPECT_EQ(t.value(QStringLiteral("SELECT N_DECLAR FROM DEKLAR WHERE ID_TOVAR = 5")).toString(),
              QStringLiteral("10101/1"));
    // The query is not reopened: the row on the screen has to show the posted value by itself.
    EXPECT_EQ(q.fieldByName(u"N_DECLAR").asString(), QStringLiteral("10101/1"));
}

// A value that cannot be converted is refused and the old one stays, while text that is too long
// is cut without an error. The one row is posted at the end, so the refused attempts must not
// prevent storing it.
TEST_F(DatasetTest, FieldValuesAreCheckedAndCut)
{
    Table doc(db(), QStringLiteral("DocTable"), QStringLiteral("DOC_SALE.db"));
    doc.open();
    doc.insert();
    Field &date = doc.fieldByName(u"DATA_SALE");
    date.setAsString(QStringLiteral("01.02.03"));
    // Day first, then month: 1 February, not 2 January.
    EXPECT_EQ(date.asDate(), QDate(2003, 2, 1));
    // A day that February lacks, two parts instead of three, a half-blank input mask, letters, and
    // a 32nd day.
    for (const char *bad : {"31.02.25", "1.2", "__.__.__x", "ab.cd.ef", "32.01.24"}) {
        EXPECT_THROW(date.setAsString(QString::fromLatin1(bad)), DataError) << bad;
        EXPECT_EQ(date.asDate(), QDate(2003, 2, 1)) << bad;
    }
    Field &sum = doc.fieldByName(u"DOC_SUMMA");
    sum.setAsString(QStringLiteral("12,5"));
    EXPECT_THROW(sum.setAsString(QStringLiteral("двенадцать")), DataError);
    // The refused word leaves the 12.5 accepted just before.
    EXPECT_DOUBLE_EQ(sum.asFloat(), 12.5);
    EXPECT_EQ(sum.displayText(), QStringLiteral("12,50"));
    Field &client = doc.fieldByName(u"CLIENT");
    // The letter takes two bytes in UTF-8, so getting 50 letters back shows that the column's
    // width counts characters and not bytes.
    client.setAsString(QString(300, QChar(0x0416)));
    EXPECT_EQ(client.asString(), QString(50, QChar(0x0416)));
    doc.fieldByName(u"ID_CLIENT").setAsString(QStringLiteral(""));
    EXPECT_TRUE(doc.fieldByName(u"ID_CLIENT").isNull());
    // A null number reads as 0, so only isNull() tells it from a stored zero.
    EXPECT_EQ(doc.fieldByName(u"ID_CLIENT").asInteger(), 0);
    // The number is above 2147483647 and would not fit a 32-bit integer. It must be refused rather
    // than wrapped round to another client's key.
    EXPECT_THROW(doc.fieldByName(u"ID_CLIENT").setAsString(QStringLiteral("99999999999")), DataError);
    doc.post();
    EXPECT_EQ(t.value(QStringLiteral("SELECT DATA_SALE FROM DOC_SALE")).toString(), QStringLiteral("2003-02-01"));
}

TEST(TwoDigitYear, WindowFromFiftyYearsBackToFortyNineAhead)
{
    // A fixed day is passed to the parser, so the expected years do not shift as the calendar
    // moves on.
    const QDate today(2026, 12, 20);
    // With 2026 as the current year the window runs from 1976 to 2075: 75 becomes 2026 + 49 and 76
    // becomes 2026 - 50. Whole years count, so 31.12.75 still falls in 2075 although today is 20
    // December. A year written with four digits is taken as it stands.
    struct Case { const char *text; int year; } cases[] = {
        {"01.02.03", 2003}, {"31.12.75", 2075}, {"01.01.76", 1976}, {"01.01.26", 2026}, {"01.01.99", 1999},
        {"01.01.00", 2000}, {"05.06.2031", 2031}};
    for (const auto &c : cases) {
        bool ok = false;
        QDate d = fieldtext::parseDate(QString::fromLatin1(c.text), &ok, today);
        EXPECT_TRUE(ok) << c.text;
        EXPECT_EQ(d.year(), c.year) << c.text;
    }
}

// The report relies on plain sorting by the row kind: the daily lines start with a space and so
// come first, then the daily totals, then the totals for the period. A collation that skipped
// leading spaces would mix the daily lines with the period totals.
TEST_F(DatasetTest, FinanceRowKindsSortAsTheReportNeeds)
{
    // Inserted in a different order from the expected one, so the result cannot come from the
    // order of storage.
    const QStringList kinds{"РАСХОД ЗА ПЕРИОД", "ИТОГО РАСХОД ЗА ДЕНЬ", " РАСХОД", "ПРИХОД ЗА ПЕРИОД",
                            "ИТОГО ПРИХОД ЗА ДЕНЬ", " ПРИХОД"};
    for (const auto &k : kinds)
        t.exec(QStringLiteral("INSERT INTO FINANCE (ID_SKLAD, PRIZN) VALUES (1, '%1')").arg(k));
    Query q(db(), QStringLiteral("FinanceQry"));
    // The six rows have the same warehouse and no date given, so the row kind alone decides.
    q.setSql(QStringLiteral("SELECT PRIZN FROM FINANCE ORDER BY ID_SKLAD, FIN_DATE, PRIZN"));
    q.open();
    EXPECT_EQ(column(q, "PRIZN"), (QStringList{" ПРИХОД", " РАСХОД", "ИТОГО ПРИХОД ЗА ДЕНЬ", "ИТОГО РАСХОД ЗА ДЕНЬ",
                                               "ПРИХОД ЗА ПЕРИОД", "РАСХОД ЗА ПЕРИОД"}));
}

// A handler that fails after the row has been written takes back the row itself, a direct SQL
// statement and another dataset's post. The datasets go back as well: the posting one to Edit with
// its typed text, the other to being open on its old row.
TEST_F(DatasetTest, AFailingRuleUndoesTheWholeActionAndEveryDataset)
{
    t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('А'), ('Б')"));
    Table sklad(db(), QStringLiteral("SkaldTable"), QStringLiteral("SKLAD.db"));
    Table other(db(), QStringLiteral("Other"), QStringLiteral("SKLAD.db"));
    Statement bump(db(), QStringLiteral("Bump"));
    bump.setSql(QStringLiteral("UPDATE SKLAD SET \"SELECT\" = 'Y'"));
    sklad.open();
    other.open();
    // The two datasets stand on different rows, so each one's restored position can be told apart.
    other.next();
    // AfterPost touches another dataset and a statement, then fails half way.
    sklad.AfterPost = [&](Dataset &) {
        bump.exec();
        other.edit();
        other.fieldByName(u"NAME_SKALD").setAsString(QStringLiteral("изменён"));
        other.post();
        // Closed inside the failing action, so that reopening it is part of what has to be undone.
        other.close();
        throw DataError(QStringLiteral("сбой посередине"));
    };
    sklad.edit();
    sklad.fieldByName(u"NAME_SKALD").setAsString(QStringLiteral("Новое"));
    try {
        sklad.post();
        FAIL();
    } catch (const DataError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("сбой посередине"));
    }
    // The bump statement had set the column in both rows before the failure.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD WHERE \"SELECT\" IS NOT NULL")), 0);
    EXPECT_EQ(t.value(QStringLiteral("SELECT group_concat(NAME_SKALD) FROM SKLAD")).toString(), QStringLiteral("А,Б"));
    EXPECT_EQ(sklad.state(), Dataset::State::Edit); // for the user to correct or cancel
    EXPECT_EQ(sklad.fieldByName(u"NAME_SKALD").asString(), QStringLiteral("Новое"));
    EXPECT_TRUE(other.active());
    EXPECT_EQ(other.fieldByName(u"NAME_SKALD").asString(), QStringLiteral("Б"));
    sklad.cancel();
    // Cancelling brings back the stored name, so the values from before the edit outlived the
    // failed post.
    EXPECT_EQ(sklad.fieldByName(u"NAME_SKALD").asString(), QStringLiteral("А"));
}

} // namespace

namespace {

// A header whose stored date sorts it elsewhere is still the same header: its lines stay and
// the current line stays current. Another header brings its own lines from the first.
TEST_F(DatasetTest, AMasterSortingElsewhereKeepsTheDetailOnItsRow)
{
    t.exec(QStringLiteral("INSERT INTO DOC_SALE (DATA_SALE) VALUES ('2003-02-03'), ('2003-02-10')"));
    t.exec(QStringLiteral("INSERT INTO TOV_SALE (ID_SALE, NAME_TOVAR) VALUES (1, 'Порошок'), (1, 'Мыло'), "
                          "(1, 'Средство'), (2, 'Щётка')"));
    Table doc(db(), QStringLiteral("DocTable"), QStringLiteral("DOC_SALE.db"));
    doc.setIndexFields({QStringLiteral("DATA_SALE")});
    DataSource docSr(QStringLiteral("DocSr"), &doc);
    Table sale(db(), QStringLiteral("SaleTable"), QStringLiteral("TOV_SALE.db"));
    sale.setIndexFields({QStringLiteral("ID_SALE")});
    sale.setMasterSource(&docSr, QStringLiteral("ID_SALE"));
    doc.open();
    sale.open();
    // The third line is chosen because a detail that was simply reloaded would stand on the first.
    sale.moveTo(2);
    doc.edit();
    doc.fieldByName(u"DATA_SALE").setAsString(QStringLiteral("01.01.04"));
    doc.post();
    // A precondition for what follows: unless the header really moves from place 0 to place 1, the
    // checks below prove nothing.
    ASSERT_EQ(doc.recNo(), 1); // sorted after 10.02.2003
    EXPECT_EQ(sale.fieldByName(u"NAME_TOVAR").asString(), QStringLiteral("Средство"));
    EXPECT_EQ(sale.recNo(), 2);
    EXPECT_EQ(column(sale, "NAME_TOVAR"), (QStringList{"Порошок", "Мыло", "Средство"}));
    doc.first();
    // This is the other header, so its single line is now shown.
    EXPECT_EQ(sale.fieldByName(u"NAME_TOVAR").asString(), QStringLiteral("Щётка"));
    doc.next();
    // Back at the first header, but by way of another one, so the place on the third line is not
    // remembered.
    EXPECT_EQ(sale.recNo(), 0);
}

// The implicit post before a delete or a move may move the cursor (a rule, a re-sort): the row
// deleted, or moved to, is the one chosen, found by its key.
TEST_F(DatasetTest, DeleteAndMoveByKeyReachTheRowChosenWhateverTheImplicitPostMoved)
{
    t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Первый'), ('Второй'), ('Третий')"));
    Table sklad(db(), QStringLiteral("SkaldTable"), QStringLiteral("SKLAD.db"));
    // Moves the cursor to the first row after each post, the worst case for code that remembers a
    // row by its position.
    sklad.AfterPost = [](Dataset &d) { d.first(); };
    sklad.open();
    sklad.moveTo(1);
    sklad.edit();
    sklad.fieldByName(u"NAME_SKALD").setAsString(QStringLiteral("Второй склад"));
    // The deletion first posts the typed name, and the handler then jumps to the first row.
    // Deleting whatever is current at that moment would remove Первый.
    sklad.remove();
    EXPECT_EQ(column(sklad, "NAME_SKALD"), (QStringList{"Первый", "Третий"}));

    sklad.moveTo(1);
    // The key is taken while the cursor is on the row, since its position may change later.
    const qint64 third = sklad.currentRowId();
    sklad.first();
    sklad.edit();
    sklad.fieldByName(u"NAME_SKALD").setAsString(QStringLiteral("Главный"));
    EXPECT_TRUE(sklad.moveToRowId(third));
    EXPECT_EQ(sklad.fieldByName(u"NAME_SKALD").asString(), QStringLiteral("Третий"));
    // The move by key also stored the row being edited, once.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD WHERE NAME_SKALD = 'Главный'")), 1);
    EXPECT_FALSE(sklad.moveToRowId(999));
    // An unknown key returns false and leaves the cursor where it was.
    EXPECT_EQ(sklad.currentRowId(), third);
}

} // namespace

namespace {

// A post refused once leaves the row in edit with what was typed, still counting as
// modified: the next move stores it rather than dropping it.
TEST_F(DatasetTest, ARefusedPostLeavesTheRowModifiedAndTheNextMoveStoresIt)
{
    t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Первый'), ('Второй')"));
    Table sklad(db(), QStringLiteral("SkaldTable"), QStringLiteral("SKLAD.db"));
    bool refuse = true;
    sklad.BeforePost = [&](Dataset &) {
        // The flag is cleared as it is read, so exactly one post is refused and the next one goes
        // through.
        if (std::exchange(refuse, false))
            throw DataError(QStringLiteral("нельзя"));
    };
    // The same table object goes through both rounds. It is closed at the end of each and opened
    // again, so the second round starts in Browse on the first row.
    for (bool inserting : {false, true}) {
        SCOPED_TRACE(inserting ? "insert" : "edit");
        refuse = true;
        sklad.open();
        if (inserting)
            sklad.append();
        else
            sklad.edit();
        sklad.fieldByName(u"NAME_SKALD").setAsString(inserting ? QStringLiteral("Новый") : QStringLiteral("Главный"));
        EXPECT_THROW(sklad.post(), DataError);
        EXPECT_TRUE(sklad.editing());
        EXPECT_TRUE(sklad.modified());
        // An appended row is left towards the start and the edited first row towards the second,
        // so each move has a row to go to.
        if (inserting)
            sklad.first();
        else
            sklad.next();
        // Exactly one: the retry stores the row and does not store it twice.
        EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD WHERE NAME_SKALD = '%1'")
                               .arg(inserting ? QStringLiteral("Новый") : QStringLiteral("Главный"))),
                  1);
        sklad.close();
    }
}

} // namespace

namespace {

// Another program holds the write lock: the post fails with the Russian message that the
// database is in use and nothing was stored; the row stays in edit as typed and is stored
// once the lock is gone.
TEST_F(DatasetTest, ALockHeldByAnotherProgramRefusesThePostInRussianAndKeepsTheRow)
{
    t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Первый')"));
    // A short wait, so that the post gives up on the lock and returns with an error while this
    // same thread still holds it through the other connection.
    db().setLockWait(100);
    Database other;
    other.setSchema(&schema());
    other.openAlias(t.alias());
    if (t.isServer()) {
        // The server's equivalent of the file's write lock: the table held for writing.
        other.exec(QStringLiteral("BEGIN"));
        // The lock lasts until the transaction ends, hence the BEGIN before it. This mode still
        // lets plain reads through, so the table below can be opened.
        other.exec(QStringLiteral("LOCK TABLE SKLAD IN EXCLUSIVE MODE"));
    } else {
        // Takes SQLite's write lock at once, where a plain BEGIN would wait for the first write.
        // Reading stays possible until the holder commits.
        other.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    Table sklad(db(), QStringLiteral("SkaldTable"), QStringLiteral("SKLAD.db"));
    sklad.open();
    sklad.edit();
    sklad.fieldByName(u"NAME_SKALD").setAsString(QStringLiteral("Северный"));
    try {
        sklad.post();
        ADD_FAILURE() << "posted under another program's lock";
    } catch (const DataError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("занята другой программой"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("ничего не сохранено")));
        // The kind lets a caller recognise a lock without comparing message text.
        EXPECT_EQ(e.kind(), DataErrorKind::Busy);
    }
    EXPECT_EQ(sklad.state(), Dataset::State::Edit);
    EXPECT_TRUE(sklad.modified());
    other.exec(QStringLiteral("COMMIT"));
    // The second post() needs no new typing: the row was left as it was at the refusal.
    sklad.post();
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD WHERE NAME_SKALD = 'Северный'")), 1);
}

} // namespace

namespace {

// A fixture for tests with two connections. It has the same locale and temporary database as the
// first one, and is also the base of the rollback tests below.
struct RowsAsStored : ::testing::Test {
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    TempDatabase t;
    Database &db() { return *t.db; }
    // Another workstation on the same books.
    std::unique_ptr<Database> other()
    {
        // Each call opens one more connection, owned by the caller. Used as a temporary, as in
        // other()->exec(...), it is destroyed when the statement ends and holds nothing
        // afterwards.
        auto o = std::make_unique<Database>();
        o->setSchema(&schema());
        o->openAlias(t.alias());
        return o;
    }
};

// A rule that holds a row for its action reads it again in the same step: what another
// workstation stored shows, nobody else can write the row until the action ends, and an edit
// of it in the action starts from what the action itself has written meanwhile.
TEST_F(RowsAsStored, ARowLockedForAnActionIsReadAgainAndHeld)
{
    t.exec(QStringLiteral("INSERT INTO KASSA (DATE_KASSA, VHOD_OSTATOK) VALUES ('2003-02-03', 125000.5)"));
    Table kassa(db(), QStringLiteral("KassaTable"), QStringLiteral("Kassa.db"));
    kassa.open();
    auto o = other();
    o->setLockWait(100);
    o->exec(QStringLiteral("UPDATE KASSA SET VHOD_OSTATOK = 250000.25"));
    // The dataset still shows what it read at open(). Another connection's write does not reach it
    // by itself, which is why the lock has to read again.
    EXPECT_DOUBLE_EQ(kassa.fieldByName(u"VHOD_OSTATOK").asFloat(), 125000.5);
    {
        Database::Action act(db());
        // Locking and reading belong together: a value read before the lock could be changed again
        // before the rule used it.
        kassa.lockCurrent();
        EXPECT_DOUBLE_EQ(kassa.fieldByName(u"VHOD_OSTATOK").asFloat(), 250000.25);
        try {
            // Refused because the action is still open. This connection's short wait turns the
            // refusal into an error instead of a long pause.
            o->exec(QStringLiteral("UPDATE KASSA SET VHOD_OSTATOK = 1"));
            ADD_FAILURE() << "another connection wrote a row held by an action";
        } catch (const DataError &e) {
            EXPECT_EQ(e.kind(), DataErrorKind::Busy) << e.message().toStdString();
        }
        kassa.edit();
        EXPECT_DOUBLE_EQ(kassa.fieldByName(u"VHOD_OSTATOK").asFloat(), 250000.25);
        kassa.cancel();
        // Written by plain SQL past the dataset, so the next edit() sees 375000.75 only if it
        // reads the row again.
        t.exec(QStringLiteral("UPDATE KASSA SET VHOD_OSTATOK = 375000.75"));
        kassa.edit();
        EXPECT_DOUBLE_EQ(kassa.fieldByName(u"VHOD_OSTATOK").asFloat(), 375000.75);
        kassa.fieldByName(u"ISHOD_OSTATOK").setAsFloat(100000);
        kassa.post();
        act.commit();
    }
    // The post changed another column and must not have put an older opening balance back over the
    // 375000.75.
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("SELECT VHOD_OSTATOK FROM KASSA")).toDouble(), 375000.75);
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("SELECT ISHOD_OSTATOK FROM KASSA")).toDouble(), 100000);
}

// A posted row shows what is stored, read back by the write itself: a column the rules keep,
// which another workstation changed meanwhile and this edit did not touch, shows the other's
// value; the other tables' columns of a live result stay as shown.
TEST_F(RowsAsStored, APostedRowShowsWhatIsStored)
{
    t.exec(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, OSTATOK) VALUES ('Цемент М500, 50 кг', 7, 1200)"));
    t.exec(QStringLiteral("INSERT INTO DEKLAR (N_DECLAR, ID_TOVAR) VALUES ('10130010/120403/0004567', 1)"));
    Table tovar(db(), QStringLiteral("TovarTable"), QStringLiteral("TOVAR.db"));
    tovar.open();
    Query decl(db(), QStringLiteral("DeclQry"));
    // Two tables feed the result but only DEKLAR is written, so NAME_TOVAR is for display.
    decl.setSql(QStringLiteral("SELECT DEKLAR.N_DECLAR, T.NAME_TOVAR FROM DEKLAR JOIN TOVAR T ON T.ID_TOVAR = DEKLAR.ID_TOVAR"));
    decl.setUpdateTable(QStringLiteral("DEKLAR.db"));
    decl.open();
    // Both rows enter edit before the other workstation writes, so this edit began with a stock of
    // 1200.
    tovar.edit();
    decl.edit();
    // Another workstation sells: only its stock statement touches OSTATOK.
    other()->exec(QStringLiteral("UPDATE TOVAR SET OSTATOK = OSTATOK - 150"));
    tovar.fieldByName(u"COMMENT").setAsString(QStringLiteral("мешки по 50 кг"));
    tovar.post();
    // 1200 - 150 = 1050. Had the post written back the columns it did not touch, the sale would
    // have been undone and 1200 shown.
    EXPECT_DOUBLE_EQ(tovar.fieldByName(u"OSTATOK").asFloat(), 1050);
    EXPECT_EQ(tovar.fieldByName(u"COMMENT").asString(), QStringLiteral("мешки по 50 кг"));
    decl.fieldByName(u"N_DECLAR").setAsString(QStringLiteral("10130010/120403/0004568"));
    decl.post();
    EXPECT_EQ(decl.fieldByName(u"N_DECLAR").asString(), QStringLiteral("10130010/120403/0004568"));
    EXPECT_EQ(decl.fieldByName(u"NAME_TOVAR").asString(), QStringLiteral("Цемент М500, 50 кг"));
    EXPECT_EQ(t.value(QStringLiteral("SELECT N_DECLAR FROM DEKLAR")).toString(), QStringLiteral("10130010/120403/0004568"));
}

} // namespace

namespace {

// Sales headers as a grid over DOC_SALE shows them, in the order they were stored.
struct TypedRowRollback : RowsAsStored {
    void SetUp() override
    {
        // The base sets the locale, so it is called explicitly. Overriding without it would leave
        // these tests on the default.
        RowsAsStored::SetUp();
        t.exec(QStringLiteral(
            "INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD, DOC_SUMMA, CLIENT) VALUES "
            "('2025-01-15', 'Р-101', 125400.5, 'ООО «Вега», г. Москва, ул. Дорогомиловская, д. 14'), "
            "('2025-02-03', 'Р-102', 348120, 'ИП Соколов А. В., г. Клин, ул. Ленина, д. 3'), "
            "('2025-02-17', 'Р-103', 1200.75, 'ООО «Заря», г. Тверь, ул. Советская, д. 5'), "
            "('2025-03-01', 'Р-104', 987654.32, 'АО «Северсталь-Снаб», г. Череповец')"));
    }
    // Reads one column by SQL and so bypasses the dataset, whose own fields show the typed text
    // even when nothing was stored.
    QString storedText(const char *column, qint64 id)
    {
        return t.value(QStringLiteral("SELECT %1 FROM DOC_SALE WHERE ID_SALE = %2").arg(QLatin1String(column)).arg(id))
            .toString();
    }
};

// Both values differ from those of the seeded rows, so finding one in the table shows that the
// typed row was stored.
const QString typedNumber = QStringLiteral("Р-102/1");
const QString typedClient = QStringLiteral("ООО «Вега-Опт», г. Москва, Варшавское ш., д. 118");

// A post that fails for a cause outside this program is rolled back: the row stays in edit on
// the same row, marked modified, with what was typed. Leaving it posts it again and never
// drops what was typed: while the cause lasts the cursor does not leave, once it is gone the
// row is stored on the way out.
TEST_F(TypedRowRollback, AFailedPostKeepsTheTypedRowAndLeavingItStoresIt)
{
    enum class Cause { OthersLock, LockDate, ChangedByOther };
    const struct {
        const char *name;
        Cause cause;
    } cases[] = {
        {"another workstation holds the table", Cause::OthersLock},
        {"a trigger refuses: the period is closed", Cause::LockDate},
        {"another workstation changed the row and deleted the one before it", Cause::ChangedByOther},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one database, so the row changed by the previous round is put back
        // before the next.
        t.exec(QStringLiteral("UPDATE DOC_SALE SET N_NAKLAD = 'Р-102', CLIENT = 'ИП Соколов А. В., г. Клин, ул. Ленина, "
                              "д. 3', N_ORDER = NULL WHERE ID_SALE = 2"));
        Table docs(db(), QStringLiteral("DocTable"), QStringLiteral("DOC_SALE.db"));
        docs.open();
        docs.moveTo(1);
        ASSERT_EQ(docs.currentRowId(), 2);
        // Taken before the other workstation deletes anything: it is the row on which the cursor
        // must land after leaving.
        const qint64 following = t.scalar(QStringLiteral("SELECT min(ID_SALE) FROM DOC_SALE WHERE ID_SALE > 2"));
        docs.edit();
        docs.fieldByName(u"N_NAKLAD").setAsString(typedNumber);
        docs.fieldByName(u"CLIENT").setAsString(typedClient);

        auto o = other();
        // Owns the other connection's open action, and with it the table lock, until it is reset
        // below. It stays empty in the other two cases.
        std::unique_ptr<Database::Action> holding;
        db().setLockWait(100);
        switch (c.cause) {
        case Cause::OthersLock:
            holding = std::make_unique<Database::Action>(*o);
            o->lockTable(QStringLiteral("DOC_SALE"));
            break;
        case Cause::LockDate:
            // The edited document is dated 3 February 2025, which falls in the period closed up to
            // 10 February.
            setLockDate(*o, QDate(2025, 2, 10));
            break;
        case Cause::ChangedByOther:
            // Touches a column that was not typed into, so both changes can be kept when the row
            // is finally stored.
            o->exec(QStringLiteral("UPDATE DOC_SALE SET N_ORDER = 'З-4471' WHERE ID_SALE = 2"));
            o->exec(QStringLiteral("DELETE FROM DOC_SALE WHERE ID_SALE = (SELECT min(ID_SALE) FROM DOC_SALE)"));
            break;
        }
        // The state required after each refusal: in edit, modified, on the same key, with both
        // typed values shown and the old number still in the table.
        auto stillTyped = [&](const char *when) {
            SCOPED_TRACE(when);
            EXPECT_EQ(docs.state(), Dataset::State::Edit);
            EXPECT_TRUE(docs.modified());
            EXPECT_EQ(docs.currentRowId(), 2);
            EXPECT_EQ(docs.fieldByName(u"N_NAKLAD").asString().toStdString(), typedNumber.toStdString());
            EXPECT_EQ(docs.fieldByName(u"CLIENT").asString().toStdString(), typedClient.toStdString());
            EXPECT_EQ(storedText("N_NAKLAD", 2).toStdString(), "Р-102");
        };
        EXPECT_THROW(docs.post(), DataError);
        stillTyped("after the post");
        // This cause ends with the first refusal, because the row has been read again and the next
        // post would succeed. Trying to leave is therefore expected to fail only in the other two
        // cases.
        if (c.cause == Cause::ChangedByOther) {
            // Read again: the other's order under what was typed, the deleted row gone.
            EXPECT_EQ(docs.fieldByName(u"N_ORDER").asString().toStdString(), "З-4471");
            // The document before it is gone, so the same row has moved from place 1 to place 0.
            EXPECT_EQ(docs.recNo(), 0);
        } else {
            EXPECT_THROW(docs.next(), DataError);
            stillTyped("after trying to leave");
        }

        // The lock goes first and then the lock date is cleared with an empty date. After that
        // neither cause can refuse the post made by next().
        holding.reset();
        setLockDate(*o, QDate());
        EXPECT_TRUE(docs.next());
        EXPECT_EQ(docs.state(), Dataset::State::Browse);
        EXPECT_EQ(docs.currentRowId(), following);
        EXPECT_EQ(storedText("N_NAKLAD", 2).toStdString(), typedNumber.toStdString());
        EXPECT_EQ(storedText("CLIENT", 2).toStdString(), typedClient.toStdString());
        if (c.cause == Cause::ChangedByOther) {
            // The other workstation's order number was not overwritten by the retried post.
            EXPECT_EQ(storedText("N_ORDER", 2).toStdString(), "З-4471");
        }
    }
}

// The row being typed, or the one chosen for deletion, was deleted by another workstation: the
// write is refused, the dataset leaves edit, the row leaves the rows and the cursor is on the
// row nearest to where it stood (the one after it, the one before it when it was the last),
// whatever else the other deleted meanwhile. A refresh that finds the row gone does the same.
TEST_F(TypedRowRollback, ARowDeletedMeanwhileLeavesEditAndTheCursorGoesToTheNearestRow)
{
    enum class Act { Post, Remove, Refresh };
    const struct {
        const char *name;
        Act act;
        qint64 row;          // the row typed into, or chosen
        const char *deleted; // what the other deletes
        // The key expected under the cursor afterwards, or 0 when no row is left. For example,
        // with the cursor on 4 and rows 3 and 4 deleted, nothing follows and the nearest earlier
        // row is 2.
        qint64 nearest;
    } cases[] = {
        {"post, a middle row", Act::Post, 2, "ID_SALE = 2", 3},
        {"post, the last row", Act::Post, 4, "ID_SALE = 4", 3},
        {"post, with the row before it", Act::Post, 2, "ID_SALE IN (1, 2)", 3},
        {"post, the only row left", Act::Post, 4, "ID_SALE > 0", 0},
        {"delete, a middle row", Act::Remove, 3, "ID_SALE = 3", 4},
        {"delete, with the row before it", Act::Remove, 2, "ID_SALE <= 2", 3},
        {"delete, the last row and the one before it", Act::Remove, 4, "ID_SALE >= 3", 2},
        {"refresh, with the row before it", Act::Refresh, 2, "ID_SALE <= 2", 3},
        {"refresh, the last row and the one before it", Act::Refresh, 4, "ID_SALE >= 3", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        t.exec(QStringLiteral("DELETE FROM DOC_SALE"));
        // Keys are given explicitly, because the cases name rows 1 to 4 and automatic numbering
        // might not start again from 1. The one argument fills each %1: key 2 gives the date
        // 2025-02-02 and the number Р-102.
        for (int id = 1; id <= 4; ++id)
            t.exec(QStringLiteral("INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, N_NAKLAD, DOC_SUMMA, CLIENT) VALUES "
                                  "(%1, '2025-02-0%1', 'Р-10%1', %1 * 125400.5, 'ООО «Вега», г. Москва')")
                       .arg(id));
        Table docs(db(), QStringLiteral("DocTable"), QStringLiteral("DOC_SALE.db"));
        docs.open();
        ASSERT_TRUE(docs.moveToRowId(c.row));
        // Only a post needs typed text. The deletion and the refresh start from Browse.
        if (c.act == Act::Post) {
            docs.edit();
            docs.fieldByName(u"N_NAKLAD").setAsString(typedNumber);
        }
        other()->exec(QStringLiteral("DELETE FROM DOC_SALE WHERE %1").arg(QLatin1String(c.deleted)));
        // A refresh has nothing to write, so it finds the row gone without throwing.
        if (c.act == Act::Refresh) {
            docs.refresh();
        } else {
            try {
                c.act == Act::Remove ? docs.remove() : docs.post();
                ADD_FAILURE() << "wrote a row that is gone";
            } catch (const DataError &e) {
                EXPECT_TRUE(e.message().contains(QStringLiteral("удалена"))) << e.message().toStdString();
            }
        }
        EXPECT_EQ(docs.state(), Dataset::State::Browse);
        EXPECT_FALSE(docs.modified());
        EXPECT_EQ(docs.currentRowId(), c.nearest);
        // The dataset's rows have to match the table, including further rows that the other
        // workstation deleted.
        EXPECT_EQ(docs.rowCount(), t.scalar(QStringLiteral("SELECT count(*) FROM DOC_SALE")));
        // The typed row must not come back as a new record.
        EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM DOC_SALE WHERE N_NAKLAD = '%1'").arg(typedNumber)), 0);
        // The next move is a plain move: nothing is left to post.
        EXPECT_NO_THROW(docs.first());
    }
}

} // namespace
