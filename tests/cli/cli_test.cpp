/*
 * Runs the varnok command-line tool against a database made afresh for each test and judges it by
 * exit code, printed text and what is left in storage. The fixture puts the database's alias into
 * the environment, from which the tool picks it up, whether it is called through runCli or started
 * as the built binary with QProcess. Tests then open the same database themselves to compare rows,
 * recompute sums or spoil something before the next command. Most commands need init first, and
 * demo needs a database that is initialised but still without rows. The same tests serve SQLite
 * and a server; those that touch the database file itself are skipped on the server.
 */
#include "AmountInWords.h"
#include "CheckDatabase.h"
#include "CliRun.h"
#include "Database.h"
#include "Engine.h"
#include "Field.h"
#include "Schema.h"
#include "TempDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <memory>

using namespace varnok;

namespace {

// A folder of its own for every test, named through the alias as the tool reads it.
struct CliTest : ::testing::Test {
    // Holds the database folder and the files that tests print or back up to; QTemporaryDir
    // removes it all when the fixture is destroyed.
    QTemporaryDir tmp;
    // Only a path is built here. Nothing in the fixture creates the folder, so a test may start by
    // asserting that it is absent, and a test that plants its own file has to call mkpath first.
    QString folder() const { return tmp.path() + QStringLiteral("/db"); }
    QString file() const { return folder() + QStringLiteral("/varnok.sqlite"); }
    // Filled through run(). Tests read them right after the command they judge, before the next
    // run() reuses them.
    QString out, err;

    // On the test server: an empty database of its own, which the alias names instead.
    std::unique_ptr<varnok::testing::ServerDatabase> server;
    // Falls back to the folder while server is null, so server has to be set before the alias is
    // first asked for.
    QString alias() const { return server ? server->alias() : folder(); }

    // The order matters: alias() gives the server's database only once the object exists.
    // Exporting the variable earlier would point the tool at the local folder while the test
    // believed it was on the server.
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        if (varnok::testing::onServer())
            server = std::make_unique<varnok::testing::ServerDatabase>();
        // The variable belongs to the whole process, so child processes started by QProcess
        // inherit it as well and work on the same database.
        qputenv(Database::aliasName, alias().toLocal8Bit());
    }
    // What a test of the file on disk needs; the server has no file.
    bool fileOnly() const { return server != nullptr; }
    // Without this the alias of a finished test would stay in the environment for whatever runs
    // next in this process.
    void TearDown() override { qunsetenv(Database::aliasName); }

    int run(const QStringList &args) { return varnok::testing::runCli(args, out, err); }
    // The order is fixed, because demo fills only a database that init has already given its
    // tables. The function returns void because the ASSERT macros of gtest leave through a plain
    // return.
    void initAndDemo()
    {
        ASSERT_EQ(run({QStringLiteral("init")}), 0) << err.toStdString();
        ASSERT_EQ(run({QStringLiteral("demo")}), 0) << err.toStdString();
    }
    // Gives the caller a connection with the schema attached. Tests keep it in a block of its own
    // when a command follows, so that it is closed before the tool, or a direct write to the file,
    // touches the same database.
    std::unique_ptr<Database> openDb()
    {
        auto db = std::make_unique<Database>();
        db->setSchema(&schema());
        db->openAlias(alias());
        return db;
    }
    // Every row of every table, whichever the engine.
    QByteArray rowsHash() const
    {
        // Opens a separate connection without a schema: the table names come from the database
        // itself, so tables outside the schema are hashed too.
        Database db;
        db.openAlias(alias());
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (const QString &t : db.tableNames()) {
            // Ordering by rowid makes the hash depend on the contents and not on the order in
            // which the engine happens to return rows. The name is quoted because one of the
            // tables is called GROUP, a keyword.
            auto st = db.prepare(QStringLiteral("SELECT * FROM \"%1\" ORDER BY rowid").arg(t));
            h.addData(t.toUtf8());
            // The separator after each value keeps column borders in the hash: without it the rows
            // "ab", "c" and "a", "bc" would give the same bytes.
            while (st.step())
                for (int c = 0; c < st.columnCount(); ++c)
                    h.addData(st.value(c).toString().toUtf8() + '\x1f');
        }
        return h.result();
    }
    // The stored state: the file's bytes, on the server every row of every table.
    QByteArray fileHash() const
    {
        if (server)
            return rowsHash();
        // A file that cannot be opened gives an empty array, and two of those compare equal. That
        // is why a test may first assert that the hash taken before the command is not empty.
        QFile f(file());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }
};

// Reads the first column of the first row. A query without rows gives -1, which cannot be mistaken
// for a count of 0.
qint64 scalar(Database &db, const QString &sql)
{
    auto st = db.prepare(sql);
    return st.step() ? st.int64(0) : -1;
}

// Lets QString values be streamed into gtest messages and compared with readable output on
// failure.
std::string s(const QString &q) { return q.toStdString(); }

// ---------------------------------------------------------------- init

TEST_F(CliTest, InitCreatesTheEighteenTablesInAMissingFolder)
{
    if (fileOnly())
        GTEST_SKIP() << "the folder and file of the SQLite engine";
    // A precondition and not a result: if the folder were already there, the test would no longer
    // show that init creates it.
    ASSERT_FALSE(QFileInfo::exists(folder()));
    ASSERT_EQ(run({QStringLiteral("init")}), 0) << s(err);
    ASSERT_TRUE(QFileInfo(file()).isFile());
    auto db = openDb();
    // The lookup goes by display name and throws when a table is not found, so each missing table
    // is reported by its own name.
    for (const TableDef *t : allTables())
        EXPECT_NO_THROW(db->tableDef(t->displayName)) << s(t->displayName);
    EXPECT_EQ(schemaTables().size(), 18u);
    // Tables whose names begin with sqlite are the engine's own bookkeeping and are left out of
    // the count. The file is compared with allTables(), while the figure 18 applies to
    // schemaTables().
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                         "AND name NOT LIKE 'sqlite%'")),
              qint64(allTables().size()));
    // The code books start with their units and countries; the firm's details are the user's.
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM OKEI")), 11);
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT KOD_OKSM FROM OKSM WHERE NAME_OKSM = 'Россия'")), 643);
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM FIRMA_DOP")), 0);
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM SKLAD")), 0);
}

TEST_F(CliTest, InitRefusesADatabaseWithTablesAndLeavesItAlone)
{
    ASSERT_EQ(run({QStringLiteral("init")}), 0);
    {
        // The block closes the connection before the file is hashed and init runs again. The row
        // gives the test something to lose: a database rebuilt by init would come back with SKLAD
        // empty.
        auto db = openDb();
        db->exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Склад')"));
    }
    const QByteArray before = fileHash();
    ASSERT_FALSE(before.isEmpty());
    EXPECT_NE(run({QStringLiteral("init")}), 0);
    EXPECT_TRUE(err.contains(QStringLiteral("уже содержит таблицы"))) << s(err);
    EXPECT_EQ(fileHash(), before);
    EXPECT_EQ(scalar(*openDb(), QStringLiteral("SELECT count(*) FROM SKLAD")), 1);
}

TEST_F(CliTest, InitRefusesAFileThatIsNotADatabase)
{
    if (fileOnly())
        GTEST_SKIP() << "the folder and file of the SQLite engine";
    QDir().mkpath(folder());
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The text is repeated far past the 100 bytes of an SQLite header. A zero-length file would
    // not do, since SQLite accepts that as a new, empty database.
    f.write(QByteArray("это не база данных, а текст, который нельзя затирать\n").repeated(100));
    f.close();
    const QByteArray before = fileHash();
    EXPECT_NE(run({QStringLiteral("init")}), 0);
    EXPECT_TRUE(err.contains(QStringLiteral("не является базой данных"))) << s(err);
    EXPECT_EQ(fileHash(), before);
}

// ---------------------------------------------------------------- demo

TEST_F(CliTest, DemoNeedsAnInitialisedDatabaseAndCreatesNothing)
{
    if (fileOnly())
        GTEST_SKIP() << "the folder and file of the SQLite engine";
    // Here demo runs without init. It has to name the folder it looked in and must not create it
    // as a side effect of opening the database.
    EXPECT_NE(run({QStringLiteral("demo")}), 0);
    EXPECT_TRUE(err.contains(folder())) << s(err);
    EXPECT_FALSE(QFileInfo::exists(folder()));
}

TEST_F(CliTest, DemoRefusesADatabaseWithRows)
{
    initAndDemo();
    // Taken after the first demo, so equality afterwards shows that the refused second run added
    // nothing, not even part of a sample.
    const QByteArray before = fileHash();
    EXPECT_NE(run({QStringLiteral("demo")}), 0);
    EXPECT_TRUE(err.contains(QStringLiteral("уже содержит записи"))) << s(err);
    EXPECT_EQ(fileHash(), before);
}

TEST_F(CliTest, DemoHasTheSampleOfAFirm)
{
    initAndDemo();
    auto db = openDb();
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM SKLAD")), 2);
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM TOVAR")), 30);
    // Every product has a group of an existing warehouse, a code, a unit and both prices.
    EXPECT_EQ(scalar(*db, QStringLiteral(
                              "SELECT count(*) FROM TOVAR t JOIN \"GROUP\" g ON g.ID_KATEG = t.ID_KATEG "
                              "JOIN SKLAD s ON s.ID_SKLAD = g.ID_SKLAD WHERE t.SHIFR <> '' AND t.ED_IZM <> '' "
                              "AND t.PRICE_PRIH > 0 AND t.PRICE_RASH > t.PRICE_PRIH")),
              30);
    // Looks for selling prices with kopecks: 12.50 becomes 1250, and 1250 % 100 is 50, while 12.00
    // leaves 0. At least one such price must be in the sample.
    EXPECT_GT(scalar(*db, QStringLiteral("SELECT count(*) FROM TOVAR WHERE PRICE_RASH * 100 % 100 <> 0")), 0);
    EXPECT_GT(scalar(*db, QStringLiteral("SELECT count(*) FROM DEKLAR d JOIN TOVAR t ON t.ID_TOVAR = d.ID_TOVAR")), 0);
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM FIRMA WHERE SEL = '+'")), 1);
    EXPECT_GT(scalar(*db, QStringLiteral("SELECT count(*) FROM FIRMA")), 1);
    EXPECT_GT(scalar(*db, QStringLiteral("SELECT count(*) FROM CLIENT WHERE INN <> '' AND REKVEZIT <> ''")), 1);
    EXPECT_GT(scalar(*db, QStringLiteral("SELECT count(*) FROM POSTAVS WHERE INN <> '' AND REKVEZIT <> ''")), 1);
    // Documents point at stored partners and carry their names as the pickers copy them.
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM DOC_SALE d LEFT JOIN CLIENT c ON c.ID_CLIENT = "
                                         "d.ID_CLIENT WHERE c.ID_CLIENT IS NULL OR d.CLIENT <> substr(c.CLIENT, 1, 50)")),
              0);
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM DOC_PRIH d LEFT JOIN POSTAVS p ON p.ID_POSTAVSHIK = "
                                         "d.ID_POSTAVSHIK WHERE p.ID_POSTAVSHIK IS NULL OR d.POSTAVSHIK <> p.POSTAVSHIK")),
              0);
    // The lines that agree with their product are counted against all lines. Equal counts mean
    // that no line has lost its product or carries another price or name.
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM TOV_SALE l JOIN TOVAR t ON t.ID_TOVAR = l.ID_TOVAR "
                                         "WHERE l.PRICE = t.PRICE_RASH AND l.NAME_TOVAR = t.NAME_TOVAR")),
              scalar(*db, QStringLiteral("SELECT count(*) FROM TOV_SALE")));
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM TOV_PRIH l JOIN TOVAR t ON t.ID_TOVAR = l.ID_TOVAR "
                                         "WHERE l.PRICE_TOVAR = t.PRICE_PRIH AND l.SUMMA = l.KOLVO_TOVAR * l.PRICE_TOVAR")),
              scalar(*db, QStringLiteral("SELECT count(*) FROM TOV_PRIH")));
    EXPECT_GT(scalar(*db, QStringLiteral("SELECT count(*) FROM TOV_SALE")), 10);
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM TOV_SALE l LEFT JOIN DOC_SALE d ON d.ID_SALE = l.ID_SALE "
                                         "WHERE d.ID_SALE IS NULL")),
              0);
    // Both registers must mention both warehouses; rows that point at a warehouse not in SKLAD do
    // not count towards the 2.
    for (const char *reg : {"PRIH_MON", "RASH_MON"})
        EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(DISTINCT ID_SKLAD) FROM %1 WHERE ID_SKLAD IN "
                                             "(SELECT ID_SKLAD FROM SKLAD)").arg(QLatin1String(reg))),
                  2)
            << reg;
}

TEST_F(CliTest, DemoStockIsWhatTheDocumentsMovedInWholeUnits)
{
    initAndDemo();
    auto db = openDb();
    // Product key to net whole units, built from receipts, sales and openings, and compared at the
    // end with the stored OSTATOK.
    QHash<qint64, qint64> moved;
    bool halves = false;
    for (const auto &[table, sign] : {std::pair{"TOV_PRIH", 1}, std::pair{"TOV_SALE", -1}}) {
        auto st = db->prepare(QStringLiteral("SELECT ID_TOVAR, KOLVO_TOVAR FROM %1").arg(QLatin1String(table)));
        while (st.step()) {
            const double k = st.value(1).toDouble();
            // Turns true at the first quantity with a fraction. If the sample held whole numbers
            // only, the check of the rounding below would prove nothing.
            halves |= k != std::floor(k);
            // Each line is rounded before it is added, not the total. With halves going to the
            // even number, two sales of 2.5 take 2 + 2 = 4 units from stock, whereas rounding
            // their sum would take 5.
            moved[st.int64(0)] += sign * fieldtext::roundHalfEven(k);
        }
    }
    EXPECT_TRUE(halves) << "no fractional quantity exercises the rounding";
    // What a few products held before the first document: the ledger's openings, dated before it.
    int openings = 0;
    {
        // The third column is 1 only when the opening is earlier than both the first receipt and
        // the first sale. Openings have to be added to moved, or products that held stock
        // beforehand would seem to have too much.
        auto open = db->prepare(QStringLiteral("SELECT ID_TOVAR, KOLVO, DATA_DVIG < (SELECT min(DATE_PRIHOD) FROM DOC_PRIH) "
                                               "AND DATA_DVIG < (SELECT min(DATA_SALE) FROM DOC_SALE) FROM STOCK_MOVES "
                                               "WHERE VID = 'OPEN'"));
        while (open.step()) {
            ++openings;
            moved[open.int64(0)] += open.int64(1);
            EXPECT_EQ(open.int64(2), 1) << "an opening dated after the first document";
        }
    }
    EXPECT_GT(openings, 0);
    auto st = db->prepare(QStringLiteral("SELECT ID_TOVAR, OSTATOK FROM TOVAR"));
    int goods = 0;
    while (st.step()) {
        ++goods;
        const double onHand = st.value(1).toDouble();
        // A product without any movement is absent from the hash, and value() gives 0 for it, so
        // its stored stock has to be 0 too.
        EXPECT_EQ(onHand, double(moved.value(st.int64(0)))) << "product " << st.int64(0);
        EXPECT_GE(onHand, 0);
    }
    EXPECT_EQ(goods, 30);
}

TEST_F(CliTest, DemoSalesLinesAndTotalsFollowTheSalesRule)
{
    initAndDemo();
    auto db = openDb();
    struct Totals {
        double summa = 0, nds = 0, all = 0, nalog = 0;
    };
    // Sums the lines by document key. It is filled in the first loop and compared with the
    // document headers in the second, so the lines must be read first.
    QHash<qint64, Totals> byDoc;
    int lines = 0;
    auto st = db->prepare(QStringLiteral("SELECT ID_SALE, KOLVO_TOVAR, PRICE, NDS, NALOG, SUMMA, SUMMA_NALOG, SUMMA_NDS, "
                                         "ALL_SUMMA FROM TOV_SALE ORDER BY ID_TOVAR_SALE"));
    while (st.step()) {
        ++lines;
        const double k = st.value(1).toDouble(), p = st.value(2).toDouble();
        const double nds = st.value(3).toDouble(), nalog = st.value(4).toDouble();
        // Both taxes are contained in the price and are taken out one after the other, NALOG first
        // and NDS from what remains. For a line of 1260 with NALOG 5 and NDS 20: 1260 / 105 * 5 =
        // 60, then 1200 / 120 * 20 = 200, which leaves 1000 for ALL_SUMMA.
        const double summaNalog = ((k * p) / (100 + nalog)) * nalog;
        const double summaNds = (((k * p) - summaNalog) / (100 + nds)) * nds;
        // These comparisons are exact, so the formulas above must keep their order of operations.
        // An algebraically equal form, such as multiplying before dividing, may differ in the last
        // bit and fail.
        EXPECT_EQ(st.value(5).toDouble(), k * p);
        EXPECT_EQ(st.value(6).toDouble(), summaNalog);
        EXPECT_EQ(st.value(7).toDouble(), summaNds);
        EXPECT_EQ(st.value(8).toDouble(), (k * p - summaNalog) - summaNds);
        Totals &t = byDoc[st.int64(0)];
        t.summa += st.value(5).toDouble();
        t.nalog += st.value(6).toDouble();
        t.nds += st.value(7).toDouble();
        t.all += st.value(8).toDouble();
    }
    ASSERT_GT(lines, 0);
    EXPECT_GT(scalar(*db, QStringLiteral("SELECT count(*) FROM TOV_SALE WHERE NALOG > 0")), 0);

    auto docs = db->prepare(QStringLiteral("SELECT ID_SALE, DOC_SUMMA, DOC_NDS, DOC_ALL_SUMMA, DOC_NALOG, SUMMA_STRING "
                                           "FROM DOC_SALE"));
    int n = 0;
    while (docs.step()) {
        ++n;
        // A document without lines gets a Totals of zeros here, which the next assertion catches.
        const Totals t = byDoc.value(docs.int64(0));
        ASSERT_GT(t.summa, 0) << "document without lines";
        // A tolerance is used for the totals, unlike the lines, because a sum of doubles depends
        // on the order of adding.
        EXPECT_NEAR(docs.value(1).toDouble(), t.summa, 1e-9);
        EXPECT_NEAR(docs.value(2).toDouble(), t.nds, 1e-9);
        EXPECT_NEAR(docs.value(3).toDouble(), t.all, 1e-9);
        EXPECT_NEAR(docs.value(4).toDouble(), t.nalog, 1e-9);
        // The words are built from the stored DOC_SUMMA, so the text and the figure of a document
        // have to agree with each other.
        EXPECT_EQ(s(docs.value(5).toString()), s(AmountInWords(docs.value(1).toDouble())));
    }
    EXPECT_GT(n, 3);
    // Each document was found to have lines; equal counts add the converse, that no line belongs
    // to a document that is missing.
    EXPECT_EQ(n, byDoc.size());
}

TEST_F(CliTest, DemoCashDaysFollowTheCashRule)
{
    initAndDemo();
    auto db = openDb();
    double bookIn = 0, bookOut = 0;
    int days = 0;
    // The total() function gives 0.0 for a day without vouchers, where sum() would give null. The
    // rows must come in date order, because the loop carries the balance from one day to the next.
    auto st = db->prepare(QStringLiteral(
        "SELECT k.ID_KASSA, k.VHOD_OSTATOK, k.ISHOD_OSTATOK, k.PRIHOD_OBOROT, k.RASHOD_OBOROT, "
        "(SELECT total(VHOD_SUMMA) FROM VH_KASSA v WHERE v.ID_KASSA = k.ID_KASSA), "
        "(SELECT total(ISHOD_SUMMA) FROM IS_KASSA i WHERE i.ID_KASSA = k.ID_KASSA) "
        "FROM KASSA k ORDER BY k.DATE_KASSA"));
    QDate previous;
    while (st.step()) {
        ++days;
        const double dayIn = st.value(5).toDouble(), dayOut = st.value(6).toDouble();
        bookIn += dayIn;
        bookOut += dayOut;
        EXPECT_NEAR(st.value(3).toDouble(), dayIn, 1e-9);
        EXPECT_NEAR(st.value(4).toDouble(), dayOut, 1e-9);
        // The closing balance is everything received so far less everything paid out. With 500 in
        // and 200 out on the first day it is 300; with 100 in and 50 out on the second it is 350.
        EXPECT_NEAR(st.value(2).toDouble(), bookIn - bookOut, 1e-6);
        // The opening balance is the closing one with the day's own movement undone: on that
        // second day 350 - 100 + 50 = 300, the first day's closing.
        EXPECT_NEAR(st.value(1).toDouble(), bookIn - bookOut - dayIn + dayOut, 1e-6);
    }
    EXPECT_GE(days, 3);
    EXPECT_GT(scalar(*db, QStringLiteral("SELECT count(*) FROM VH_KASSA")), 0);
    EXPECT_GT(scalar(*db, QStringLiteral("SELECT count(*) FROM IS_KASSA")), 0);
    // Each day's opening balance is the previous day's closing one.
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM KASSA a JOIN KASSA b ON b.ID_KASSA = a.ID_KASSA + 1 "
                                         "WHERE abs(b.VHOD_OSTATOK - a.ISHOD_OSTATOK) > 1e-6")),
              0);
}

// ---------------------------------------------------------------- check

// A copy by hand, of a folder's file or of a server's database: an SQLite file with every row,
// its rowid and its figures, that check passes.
TEST_F(CliTest, BackupHoldsEveryRowOfTheDatabase)
{
    initAndDemo();
    {
        auto db = openDb();
        db->exec(QStringLiteral("DELETE FROM TOV_SALE WHERE ID_TOVAR_SALE = 2")); // a gap in the keys
        // A large amount with kopecks has to reach the copy without losing digits.
        db->exec(QStringLiteral("UPDATE KASSA SET VHOD_OSTATOK = 1234567.89 WHERE ID_KASSA = 1"));
    }
    const QString target = tmp.path() + QStringLiteral("/copy.sqlite");
    ASSERT_EQ(run({QStringLiteral("backup"), target}), 0) << s(err);
    EXPECT_TRUE(out.contains(target)) << s(out);
    auto source = openDb();
    Database copy;
    copy.setSchema(&schema());
    copy.openFile(target);
    EXPECT_TRUE(cli::databaseProblems(copy).isEmpty()) << s(cli::databaseProblems(copy).join(QLatin1Char('\n')));
    for (const TableDef &t : schemaTables()) {
        // One query per table sums up its contents for comparison. The sum of rowid shows
        // renumbering that a count would miss: keys 1 and 3 add up to 4, but 1 and 2 to 3. Numeric
        // fields are summed, and for the others the values that are not null are counted; coalesce
        // turns the null sum of an empty table into 0.
        QStringList cols{QStringLiteral("count(*)"), QStringLiteral("coalesce(sum(rowid), 0)")};
        for (const FieldDef &f : t.fields)
            if (f.isNumeric())
                cols << QStringLiteral("coalesce(sum(\"%1\"), 0)").arg(f.name);
            else
                cols << QStringLiteral("count(\"%1\")").arg(f.name);
        const QString sql = QStringLiteral("SELECT %1 FROM \"%2\"").arg(cols.join(QStringLiteral(", ")), t.name);
        auto a = source->prepare(sql), b = copy.prepare(sql);
        ASSERT_TRUE(a.step());
        ASSERT_TRUE(b.step());
        // Compared with the small tolerance of EXPECT_DOUBLE_EQ, since the two databases may add
        // the same doubles in a different order.
        for (int c = 0; c < int(cols.size()); ++c)
            EXPECT_DOUBLE_EQ(a.value(c).toDouble(), b.value(c).toDouble()) << s(t.name) << " " << s(cols[c]);
    }
    EXPECT_GT(scalar(copy, QStringLiteral("SELECT count(*) FROM TOV_SALE")), 0);
    // The copy goes on giving new keys after the largest one it holds.
    const qint64 last = scalar(copy, QStringLiteral("SELECT max(ID_TOVAR) FROM TOVAR"));
    copy.exec(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR) VALUES ('Новый товар')"));
    EXPECT_GT(copy.lastInsertRowId(), last);
}

TEST_F(CliTest, CheckPassesOnFreshAndSampleDatabases)
{
    ASSERT_EQ(run({QStringLiteral("init")}), 0);
    EXPECT_EQ(run({QStringLiteral("check")}), 0) << s(err);
    EXPECT_TRUE(out.contains(QStringLiteral("База данных в порядке"))) << s(out);
    // A new database has all its indexes, so check must have no advice to give.
    EXPECT_FALSE(out.contains(QStringLiteral("Совет"))) << s(out);
    ASSERT_EQ(run({QStringLiteral("demo")}), 0);
    EXPECT_EQ(run({QStringLiteral("check")}), 0) << s(err);
}

// On a server, whichever way the alias spells its secrets, check names the database without
// them, when it is in order and when it cannot be reached; libpq's words come apart from the
// Russian sentence.
TEST_F(CliTest, CheckNeverShowsTheServersSecrets)
{
    if (!server)
        GTEST_SKIP() << "a server's connection alias";
    ASSERT_EQ(run({QStringLiteral("init")}), 0) << s(err);
    // The connection string in keyword form; the patterns below take host and user from it as runs
    // of characters without spaces.
    const QString cluster = varnok::testing::testServer();
    const QString host = QRegularExpression(QStringLiteral("host=(\\S+)")).match(cluster).captured(1);
    const QString user = QRegularExpression(QStringLiteral("user=(\\S+)")).match(cluster).captured(1);
    ASSERT_FALSE(host.isEmpty());
    // The cluster trusts its local users: the secrets are carried, never asked for.
    const QStringList secrets{QStringLiteral("S3cret-first"), QStringLiteral("S3cret-second"),
                              QStringLiteral("K3y-phrase"), QStringLiteral("S3cret-file")};
    // Builds three spellings of one connection: a URI with the password as a parameter, a URI with
    // it both before the host and repeated as parameters, and the keyword form with a repeated and
    // quoted password, a key phrase and a password file. QString::arg fills the lowest-numbered
    // markers, so the three arguments go to %1, %2 and %3, and %70 and %77 survive as
    // percent-encoded letters. A fourth argument would overwrite them.
    const auto aliases = [&](const QString &db) {
        return QStringList{
            QStringLiteral("postgresql:///%1?host=%2&user=%3&%70assword=S3cret-first").arg(db, host, user),
            QStringLiteral("postgresql://%3:S3cret-first@/%1?host=%2&password=S3cret-second&pass%77ord=S3cret-second")
                .arg(db, host, user),
            QStringLiteral("%1 dbname=%2 password=S3cret-first password='S3cret-second' sslpassword=K3y-phrase "
                           "passfile=/nowhere/S3cret-file")
                .arg(cluster, db),
        };
    };
    const auto nothingSecret = [&] {
        for (const QString &secret : secrets)
            if (out.contains(secret) || err.contains(secret))
                return false;
        return true;
    };
    for (const QString &alias : aliases(server->name())) {
        SCOPED_TRACE(s(alias));
        // Replaces the alias exported by SetUp; TearDown removes whichever value is there last.
        // The loop variable hides the fixture's alias() inside this loop.
        qputenv(Database::aliasName, alias.toLocal8Bit());
        EXPECT_EQ(run({QStringLiteral("check")}), 0) << s(err);
        // The expected text is itself made by withoutPassword, so this line only shows that the
        // database is named. That no secret is printed is shown separately by nothingSecret().
        EXPECT_TRUE(out.contains(QStringLiteral("База данных в порядке: ") + Database::withoutPassword(alias))) << s(out);
        EXPECT_TRUE(nothingSecret()) << s(out + err);
    }
    for (const QString &alias : aliases(QStringLiteral("varnok_absent"))) {
        SCOPED_TRACE(s(alias));
        qputenv(Database::aliasName, alias.toLocal8Bit());
        EXPECT_EQ(run({QStringLiteral("check")}), 1);
        EXPECT_TRUE(nothingSecret()) << s(out + err);
        // The tool's own sentence and the library's details are expected on separate lines, so
        // each can be judged by its own rule.
        const QStringList lines = err.split(u'\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 2) << s(err);
        // The sentence names the database as shown and says nothing else in English.
        QString sentence = lines[0];
        EXPECT_TRUE(sentence.startsWith(QStringLiteral("Ошибка: Не удалось подключиться"))) << s(err);
        // The name of the database is in Latin letters and may stay, so it is cut out first. Two
        // Latin letters in a row in the rest then count as foreign text.
        sentence.remove(Database::withoutPassword(alias));
        EXPECT_FALSE(sentence.contains(QRegularExpression(QStringLiteral("[A-Za-z]{2,}")))) << s(err);
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Подробности: ")) && lines[1].contains(QLatin1String("varnok_absent")))
            << s(err);
    }
}

// A database made on the server and never filled holds no tables: that is what check says, not
// that it is damaged.
TEST_F(CliTest, CheckOnAnEmptyServerDatabaseSaysItHoldsNoTables)
{
    if (!server)
        GTEST_SKIP() << "a database made on a server";
    // The database exists but init has not been run on it. The answer must be one clear statement
    // with the command to use, neither a damage report nor a list of every missing table.
    EXPECT_EQ(run({QStringLiteral("check")}), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("нет ни одной таблицы"))) << s(err);
    EXPECT_TRUE(err.contains(QStringLiteral("varnok-cli init"))) << s(err);
    EXPECT_FALSE(err.contains(QStringLiteral("целостность"))) << s(err);
    EXPECT_FALSE(err.contains(QStringLiteral("Нет таблицы"))) << s(err);
    ASSERT_EQ(run({QStringLiteral("init")}), 0) << s(err);
    EXPECT_EQ(run({QStringLiteral("check")}), 0) << s(err);
}

TEST_F(CliTest, CheckListsEveryMissingAndExtraPiece)
{
    ASSERT_EQ(run({QStringLiteral("init")}), 0);
    {
        // Five changes that must give exactly five findings, the number expected in brackets at
        // the end. The dropped KASSA therefore has to be reported once, not again for each of its
        // fields.
        auto db = openDb();
        db->exec(QStringLiteral("ALTER TABLE SKLAD DROP COLUMN \"SELECT\""));
        db->exec(QStringLiteral("DROP TABLE KASSA"));
        db->exec(QStringLiteral("ALTER TABLE CLIENT ADD COLUMN EMAIL VARCHAR(50)"));
        // A missing index of this kind is an error and makes check fail, unlike the two indexes of
        // the upgrade test below, whose absence only brings advice.
        db->exec(QStringLiteral("DROP INDEX TOV_SALE_ID_SALE"));
        db->exec(QStringLiteral("CREATE TABLE OLD_PRICES (ID INTEGER)"));
    }
    EXPECT_EQ(run({QStringLiteral("check")}), 1);
    EXPECT_FALSE(out.contains(QStringLiteral("в порядке")));
    for (const QString &expected :
         {QStringLiteral("В таблице SKLAD.db нет поля SELECT"), QStringLiteral("Нет таблицы Kassa.db"),
          QStringLiteral("В таблице Client.db лишнее поле EMAIL"),
          QStringLiteral("В таблице TOV_SALE.db нет индекса TOV_SALE_ID_SALE"),
          QStringLiteral("Лишняя таблица OLD_PRICES")})
        EXPECT_TRUE(err.contains(expected)) << s(expected) << "\n" << s(err);
    EXPECT_TRUE(err.contains(QStringLiteral("(5)"))) << s(err);
}

// A database made before the lines were indexed by product and document is sound and check
// says so, naming each index it lacks and the command that adds it; upgrade adds just those,
// rows untouched, and then check has nothing more to advise.
TEST_F(CliTest, CheckAdvisesOnIndexesAddedSinceAndUpgradeAddsThem)
{
    initAndDemo();
    const struct {
        QString table, index, fields;
    } later[] = {{QStringLiteral("TOV_SALE"), QStringLiteral("TOV_SALE_TOVAR_SALE"), QStringLiteral("ID_TOVAR, ID_SALE")},
                 {QStringLiteral("TOV_PRIH"), QStringLiteral("TOV_PRIH_TOVAR_DOC"), QStringLiteral("ID_TOVAR, ID_PRIHOD_DOC")}};
    // Positions in later: the first index missing, then the second, then both.
    const std::vector<std::vector<int>> missing = {{0}, {1}, {0, 1}};
    // All rounds share one database. Each starts with both indexes present because the upgrade of
    // the round before put them back, which the assertion on indexNames confirms.
    for (const auto &row : missing) {
        SCOPED_TRACE(row.size() == 2 ? "both" : s(later[row[0]].index));
        {
            auto db = openDb();
            for (const auto &l : later)
                ASSERT_TRUE(db->engine()->indexNames(l.table).contains(l.index)) << "a new database has " << s(l.index);
            for (int i : row)
                db->exec(QStringLiteral("DROP INDEX \"%1\"").arg(later[i].index));
        }
        // The rows are hashed instead of the file, because adding an index changes the file's
        // bytes even when no row changes.
        const QByteArray rows = rowsHash();
        ASSERT_EQ(run({QStringLiteral("check")}), 0) << s(err);
        EXPECT_TRUE(out.contains(QStringLiteral("База данных в порядке"))) << s(out);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(out.contains(QStringLiteral("нет индекса %1 (%2)").arg(later[i].index, later[i].fields)),
                      std::find(row.begin(), row.end(), i) != row.end())
                << s(out);
        // The command is named once for each missing index, so two missing indexes give two
        // mentions.
        EXPECT_EQ(out.count(QStringLiteral("varnok-cli upgrade")), qsizetype(row.size())) << s(out);

        ASSERT_EQ(run({QStringLiteral("upgrade")}), 0) << s(err);
        EXPECT_TRUE(out.contains(QStringLiteral("добавлено индексов: %1").arg(row.size()))) << s(out);
        EXPECT_EQ(rowsHash(), rows);
        {
            auto db = openDb();
            for (const auto &l : later)
                EXPECT_TRUE(db->engine()->indexNames(l.table).contains(l.index)) << s(l.index);
            // The table sqlite_stat1, where ANALYZE keeps its figures, exists only in SQLite,
            // hence the condition.
            if (!server) {
                for (int i : row)
                    EXPECT_GT(scalar(*db, QStringLiteral("SELECT count(*) FROM sqlite_stat1 WHERE idx = '%1'").arg(later[i].index)), 0)
                        << "the new index has its statistics";
            }
        }
        ASSERT_EQ(run({QStringLiteral("check")}), 0) << s(err);
        EXPECT_FALSE(out.contains(QStringLiteral("Совет"))) << s(out);
        ASSERT_EQ(run({QStringLiteral("upgrade")}), 0) << s(err);
        EXPECT_TRUE(out.contains(QStringLiteral("уже в новом виде"))) << s(out);
    }
}

// A draft write-off's line sum stored by an older program as the product of two doubles, a
// kopeck below the printed one: upgrade puts it to the rule, says so, and then has nothing to do.
TEST_F(CliTest, UpgradePutsADraftsLineSumToTheKopeckItsFormPrints)
{
    ASSERT_EQ(run({QStringLiteral("init")}), 0) << s(err);
    {
        auto db = openDb();
        // Warehouse, group, product, document and line go in from parent to child, so that each
        // row refers to one already stored.
        db->exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD) VALUES (1, 'Центральный')"));
        db->exec(QStringLiteral("INSERT INTO \"GROUP\" (ID_KATEG, NAME_KATEG, ID_SKLAD) VALUES (1, 'Кофе', 1)"));
        db->exec(QStringLiteral("INSERT INTO TOVAR (ID_TOVAR, NAME_TOVAR, ID_KATEG, SHIFR, ED_IZM, PRICE_PRIH, OSTATOK) "
                                "VALUES (1, 'Кофе зерновой, мешок 60 кг', 1, 'КФ-0501', 'кг', 158039.77, 0)"));
        db->exec(QStringLiteral("INSERT INTO DOC_SPIS (ID_SPIS, DATA_SPIS, N_SPIS, ID_SKLAD) VALUES (1, '2026-03-11', 'С-1', 1)"));
        // The engine multiplies the two numbers as doubles. The exact product is 13512400.335,
        // right on half a kopeck; the double lies slightly below it and would print as .33, while
        // the rule asks for .34.
        db->exec(QStringLiteral("INSERT INTO TOV_SPIS (ID_SPIS, ID_TOVAR, NAME_TOVAR, ED_IZM, KOLVO, PRICE, SUMMA, PRICHINA) "
                                "VALUES (1, 1, 'Кофе зерновой, мешок 60 кг', 'кг', 85.5, 158039.77, 85.5 * 158039.77, 'порча')"));
    }
    ASSERT_EQ(run({QStringLiteral("upgrade")}), 0) << s(err) << s(out);
    EXPECT_TRUE(out.contains(QStringLiteral("пересчитано сумм строк в непроведённых документах: 1"))) << s(out);
    {
        auto db = openDb();
        auto st = db->prepare(QStringLiteral("SELECT SUMMA FROM TOV_SPIS"));
        ASSERT_TRUE(st.step());
        // Exact equality is meant: upgrade has to store the rounded amount itself, not a product
        // that merely lies close to it.
        EXPECT_EQ(st.value(0).toDouble(), 13512400.34);
    }
    ASSERT_EQ(run({QStringLiteral("upgrade")}), 0) << s(err);
    EXPECT_TRUE(out.contains(QStringLiteral("уже в новом виде"))) << s(out);
}

TEST_F(CliTest, CheckFailsOnADamagedFile)
{
    if (fileOnly())
        GTEST_SKIP() << "the folder and file of the SQLite engine";
    initAndDemo();
    qint64 page = 0, pageSize = 0;
    {
        auto db = openDb();
        // The number of the page where the table's tree begins, counted from 1. The block closes
        // the database before the file is written to directly.
        page = scalar(*db, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'TOV_SALE'"));
        pageSize = scalar(*db, QStringLiteral("PRAGMA page_size"));
    }
    // Page 1 holds the schema. Damage there would test an unreadable database instead of damaged
    // rows.
    ASSERT_GT(page, 1);
    // The schema stays readable; the rows of the sales lines are scribbled over.
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // Makes sure the write below stays inside the file; writing past the end would lengthen it and
    // leave the page intact.
    ASSERT_GE(f.size(), page * pageSize);
    // Page n ends at byte n * pageSize, so this is the middle of the page. For page 5 of 4096
    // bytes the write covers 18432 to 20480. SQLite packs row contents towards the end of a page,
    // which is why the second half is the one to spoil.
    f.seek(page * pageSize - pageSize / 2);
    f.write(QByteArray(int(pageSize / 2), '\x5a'));
    f.close();
    EXPECT_EQ(run({QStringLiteral("check")}), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("Нарушена целостность файла"))) << s(err);
    EXPECT_FALSE(out.contains(QStringLiteral("в порядке")));
}

TEST_F(CliTest, CheckFailsOnAFileThatIsNotADatabase)
{
    if (fileOnly())
        GTEST_SKIP() << "the folder and file of the SQLite engine";
    QDir().mkpath(folder());
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(8192, '\x7f'));
    f.close();
    EXPECT_NE(run({QStringLiteral("check")}), 0);
    EXPECT_TRUE(err.contains(QStringLiteral("не является базой данных"))) << s(err);
}

TEST_F(CliTest, TheToolReportsThroughItsExitCode)
{
    if (fileOnly())
        GTEST_SKIP() << "the folder and file of the SQLite engine";
    QProcess p;
    // The macro has to expand to a string literal, since QStringLiteral accepts nothing else.
    p.setProgram(QStringLiteral(VARNOK_CLI_BINARY));
    p.setArguments({QStringLiteral("check")});
    p.start();
    // The limit is in milliseconds. A false result means that the program did not start or did not
    // finish in time, and its exit code would then mean nothing.
    ASSERT_TRUE(p.waitForFinished(30000));
    // The three codes seen here are 1 when check fails, 0 for success and 2 for a command the tool
    // does not know.
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardError()).contains(folder()));

    p.setArguments({QStringLiteral("init")});
    p.start();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    p.setArguments({QStringLiteral("check")});
    p.start();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(p.readAllStandardOutput()).contains(QStringLiteral("База данных в порядке")));

    p.setArguments({QStringLiteral("frobnicate")});
    p.start();
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 2);
}

// ---------------------------------------------------------------- help

QString collapsed(QString text) { return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" ")); }

TEST_F(CliTest, HelpFitsATerminalAndKeepsEveryCommandWhole)
{
    ASSERT_EQ(run({QStringLiteral("--help")}), 0);
    // One column short of the usual 80, so that a full line does not run into the terminal's edge.
    for (const QString &line : out.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 79) << s(line);
    const QString text = collapsed(out);
    for (const cli::Command &c : cli::commands()) {
        // Rebuilds the entry as name, usage and summary in a row. Both sides have their white
        // space collapsed, so an entry wrapped over several indented lines still matches, but one
        // with a lost or reordered word does not.
        const QString whole = c.name + (c.usage.isEmpty() ? QString() : QLatin1Char(' ') + c.usage) +
                              QLatin1Char(' ') + c.summary;
        EXPECT_TRUE(text.contains(collapsed(whole))) << s(whole) << "\n" << s(out);
    }
}

// ---------------------------------------------------------------- print, through the tool itself

// A line of the tool's stderr is its own Russian text; anything else leaked from a library.
bool allRussian(const QString &err)
{
    // The letter Ё and its small form lie outside the range А to я in Unicode and have to be
    // listed separately. One Cyrillic letter is enough for a line to pass, and empty output passes
    // too.
    static const QRegularExpression cyrillic(QStringLiteral("[А-Яа-яЁё]"));
    for (const QString &line : err.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.contains(cyrillic))
            return false;
    return true;
}

TEST_F(CliTest, PrintTellsWhatItCouldNotDoAndLeavesNoFile)
{
    initAndDemo();
    qint64 doc = 0, missingDoc = 0;
    QString cashDay;
    {
        auto db = openDb();
        doc = scalar(*db, QStringLiteral("SELECT min(ID_SALE) FROM DOC_SALE"));
        // Far above the largest key, so no document can have it.
        missingDoc = scalar(*db, QStringLiteral("SELECT max(ID_SALE) + 1000 FROM DOC_SALE"));
        auto st = db->prepare(QStringLiteral("SELECT DATE_KASSA FROM KASSA ORDER BY DATE_KASSA LIMIT 1"));
        ASSERT_TRUE(st.step());
        // The database keeps the day in ISO form, while the tool's --date option is given day,
        // month and year with dots.
        cashDay = QDate::fromString(st.value(0).toString(), Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
        // Makes sure that the date used for the missing cash day is indeed missing from the
        // sample.
        ASSERT_EQ(scalar(*db, QStringLiteral("SELECT count(*) FROM KASSA WHERE DATE_KASSA = '1999-01-01'")), 0);
    }
    ASSERT_GT(doc, 0);
    ASSERT_FALSE(cashDay.isEmpty());
    const QString id = QString::number(doc), missing = QString::number(missingDoc);
    const QString pdf = tmp.filePath(QStringLiteral("out.pdf")), txt = tmp.filePath(QStringLiteral("out.txt"));
    const QString noFolder = tmp.filePath(QStringLiteral("нет такой папки/out.pdf"));
    const QString print = QStringLiteral("print");
    const QString toPdf = QStringLiteral("--pdf"), toTxt = QStringLiteral("--txt"), byDoc = QStringLiteral("--doc");

    // One call of the tool and all that is expected of it. The cases expect code 2 when the
    // requested record does not exist and 1 when the output cannot be written.
    struct Case {
        const char *what;
        QStringList args;
        int rc;
        QString err;      // part of stderr (empty: stderr must be empty)
        QString out;      // part of stdout
        QStringList made; // files that must exist afterwards; pdf and txt otherwise must not
    };
    // The two cases with a bad target also name a good one, and made is empty for them. A failure
    // on one file must therefore leave no other file behind, whichever of the two options comes
    // first.
    const Case cases[] = {
        {"missing invoice", {print, QStringLiteral("invoice"), byDoc, missing, toPdf, pdf, toTxt, txt}, 2,
         QStringLiteral("Нет документа продажи с кодом %1").arg(missing), {}, {}},
        {"missing waybill", {print, QStringLiteral("waybill"), byDoc, missing, toPdf, pdf}, 2,
         QStringLiteral("Нет документа продажи с кодом %1").arg(missing), {}, {}},
        {"missing order", {print, QStringLiteral("order"), byDoc, missing, toTxt, txt}, 2,
         QStringLiteral("Нет документа продажи с кодом %1").arg(missing), {}, {}},
        {"missing cash day", {print, QStringLiteral("cash"), QStringLiteral("--date"), QStringLiteral("01.01.1999"), toPdf, pdf, toTxt, txt}, 2,
         QStringLiteral("Нет кассового дня 01.01.1999"), {}, {}},
        {"pdf into a missing folder", {print, QStringLiteral("invoice"), byDoc, id, toTxt, txt, toPdf, noFolder}, 1,
         QStringLiteral("Не удалось записать файл «%1»: нет папки").arg(noFolder), {}, {}},
        {"text onto a folder", {print, QStringLiteral("cash"), QStringLiteral("--date"), cashDay, toPdf, pdf, toTxt, tmp.path()}, 1,
         QStringLiteral("Не удалось записать файл «%1»: это папка").arg(tmp.path()), {}, {}},
        {"a document that exists", {print, QStringLiteral("waybill"), byDoc, id, toPdf, pdf, toTxt, txt}, 0, {},
         QStringLiteral("Страниц: "), {pdf, txt}},
        {"help", {print, QStringLiteral("--help")}, 0, {}, QStringLiteral("varnok-cli print cash --date"), {}},
    };
    for (const Case &c : cases) {
        // Files left by an earlier case would otherwise be taken for the work of this one.
        QFile::remove(pdf);
        QFile::remove(txt);
        QProcess p;
        // Without a runtime folder Qt warns at start-up; the tool's stderr stays its own.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VARNOK_CLI_BINARY), c.args);
        ASSERT_TRUE(p.waitForFinished(60000)) << c.what;
        const QString o = QString::fromUtf8(p.readAllStandardOutput()), e = QString::fromUtf8(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << c.what;
        EXPECT_EQ(p.exitCode(), c.rc) << c.what << "\n" << s(e);
        if (c.err.isEmpty()) {
            EXPECT_TRUE(e.isEmpty()) << c.what << "\n" << s(e);
        } else {
            EXPECT_TRUE(e.contains(c.err)) << c.what << "\n" << s(e);
        }
        EXPECT_TRUE(allRussian(e)) << c.what << "\n" << s(e);
        // An empty expectation is contained in any text, so cases without one pass here.
        EXPECT_TRUE(o.contains(c.out)) << c.what << "\n" << s(o);
        // The number of pages is announced only after success; a failed call must not report any.
        if (c.rc != 0) {
            EXPECT_FALSE(o.contains(QStringLiteral("Страниц"))) << c.what;
        }
        // Checks both ways at once: files listed in made must exist, and the others must not. The
        // path in the missing folder is in no list, so the tool may not create that folder to
        // satisfy the request.
        for (const QString &f : {pdf, txt, noFolder})
            EXPECT_EQ(QFileInfo(f).isFile(), c.made.contains(f)) << c.what << ' ' << s(f);
    }
}

// Printed dates follow the system's locale; where none is set (a root shell, a bare server) the
// pages read as in Russia rather than with English month names.
TEST_F(CliTest, PrintedDatesAreRussianWhereTheSystemSetsNoLocale)
{
    initAndDemo();
    QDate day;
    {
        auto db = openDb();
        auto st = db->prepare(QStringLiteral("SELECT DATE_KASSA FROM KASSA ORDER BY DATE_KASSA LIMIT 1"));
        ASSERT_TRUE(st.step());
        day = QDate::fromString(st.value(0).toString(), Qt::ISODate);
    }
    ASSERT_TRUE(day.isValid());
    const QString txt = tmp.filePath(QStringLiteral("day.txt"));
    struct Case {
        const char *lang;
        QLocale shown; // the locale whose short date the page must carry
    };
    // The first two settings name no country and must fall back to Russian. The third shows that a
    // locale that was really chosen is still respected.
    const Case cases[] = {
        {"C.UTF-8", QLocale(QLocale::Russian, QLocale::Russia)},
        {"C", QLocale(QLocale::Russian, QLocale::Russia)},
        {"en_US.UTF-8", QLocale(QLocale::English, QLocale::UnitedStates)},
    };
    for (const Case &c : cases) {
        QFile::remove(txt);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The LC_ variables take precedence over LANG, and LANGUAGE may affect the choice as well,
        // so all are cleared to leave LANG in sole control. XDG_RUNTIME_DIR goes for the same
        // reason as in the previous test.
        for (const char *v : {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LANGUAGE", "XDG_RUNTIME_DIR"})
            env.remove(QString::fromLatin1(v));
        env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.lang));
        QProcess p;
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VARNOK_CLI_BINARY),
                {QStringLiteral("print"), QStringLiteral("cash"), QStringLiteral("--date"),
                 day.toString(QStringLiteral("dd.MM.yyyy")), QStringLiteral("--txt"), txt});
        ASSERT_TRUE(p.waitForFinished(60000)) << c.lang;
        ASSERT_EQ(p.exitCode(), 0) << c.lang << "\n" << s(QString::fromUtf8(p.readAllStandardError()));
        QFile f(txt);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << c.lang;
        const QString page = QString::fromUtf8(f.readAll());
        const QString expected = c.shown.toString(day, QLocale::ShortFormat);
        EXPECT_TRUE(page.contains(expected)) << c.lang << ": " << s(expected) << "\n" << s(page.left(600));
        // For the fallback cases the short date of the C locale, with its English month name, must
        // also be absent, so a page carrying both forms fails.
        if (c.shown.language() == QLocale::Russian) {
            const QString english = QLocale::c().toString(day, QLocale::ShortFormat);
            EXPECT_FALSE(page.contains(english)) << c.lang << ": " << s(english);
        }
    }
}

} // namespace
