// varnok-cli copy: a whole database into an empty one, checked before it counts as done.
#include "CheckDatabase.h"
#include "CliRun.h"
#include "CopyCommand.h"
#include "Database.h"
#include "DatabaseLock.h"
#include "DemoWriter.h"
#include "Schema.h"
#include "TempDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>
#include <functional>
#include <memory>
#include <random>

using namespace varnok;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

std::unique_ptr<Database> openFolder(const QString &folder, bool create = false)
{
    auto db = std::make_unique<Database>();
    db->setSchema(&schema());
    db->openAlias(folder, create);
    return db;
}

qint64 scalar(Database &db, const QString &sql)
{
    auto st = db.prepare(sql);
    return st.step() ? st.int64(0) : -1;
}

QString quoted(const QString &n) { return QLatin1Char('"') + n + QLatin1Char('"'); }

// Every stored value of a table with its rowid, in rowid order.
std::vector<QVariantList> dump(Database &db, const TableDef &t)
{
    QStringList cols{QStringLiteral("rowid")};
    for (const FieldDef &f : t.fields)
        cols << quoted(f.name);
    auto st = db.prepare(QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(cols.join(QLatin1Char(',')), quoted(t.name)));
    std::vector<QVariantList> rows;
    while (st.step()) {
        QVariantList r;
        for (int c = 0; c < st.columnCount(); ++c)
            r << st.value(c);
        rows.push_back(r);
    }
    return rows;
}

void expectSameContents(Database &a, Database &b)
{
    for (const TableDef &t : schemaTables()) {
        const auto x = dump(a, t), y = dump(b, t);
        ASSERT_EQ(x.size(), y.size()) << s(t.name);
        for (size_t i = 0; i < x.size(); ++i)
            ASSERT_EQ(x[i], y[i]) << s(t.name) << " row " << i;
    }
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// A firm's books with a few best sellers and a long tail, six- and seven-digit sums, and gaps
// in every kind of key: documents deleted with their lines, goods never sold removed, and
// rows of the tables that have no counter of their own.
void writeSkewed(Database &db)
{
    std::mt19937 rnd(160316);
    Database::Action act(db);
    {
        cli::DemoWriter w(db);
        const qint64 sklad[] = {w.warehouse(QStringLiteral("Основной склад")), w.warehouse(QStringLiteral("Склад №2"))};
        std::vector<qint64> groups;
        for (int g = 0; g < 6; ++g)
            groups.push_back(w.group(QStringLiteral("Группа %1").arg(g + 1), sklad[g % 2]));
        constexpr int goods = 400;
        for (int i = 0; i < goods; ++i) {
            const int kopecks = std::uniform_int_distribution<int>(1500000, 90000000)(rnd);
            w.good(groups[size_t(i) % groups.size()], QStringLiteral("Станок %1 «Ёрш-%2»").arg(i + 1).arg(i % 17),
                   QStringLiteral("С-%1").arg(i + 1, 5, 10, QLatin1Char('0')), QStringLiteral("шт"), kopecks / 100.0,
                   std::round(kopecks * 1.3) / 100.0, i % 9 == 0 ? QStringLiteral("Под заказ") : QString());
            if (i % 4 == 0)
                w.declaration(w.goodId(i), QStringLiteral("10130030/150303/%1").arg(i + 1, 7, 10, QLatin1Char('0')));
        }
        std::vector<double> weight(goods);
        for (int i = 0; i < goods; ++i)
            weight[size_t(i)] = 1.0 / std::pow(i + 1, 1.2);
        std::discrete_distribution<int> popular(weight.begin(), weight.end());

        cli::Partner p;
        p.address = QStringLiteral("170100, г. Тверь, ул. Советская, д. 3");
        p.inn = QStringLiteral("6901234567");
        std::vector<qint64> clients, suppliers;
        for (int i = 0; i < 12; ++i) {
            p.name = QStringLiteral("ООО «Клиент %1»").arg(i + 1);
            clients.push_back(w.client(p));
            p.name = QStringLiteral("АО «Завод %1»").arg(i + 1);
            suppliers.push_back(w.supplier(p));
        }
        const QDate first(2003, 1, 9);
        for (int r = 0; r < 40; ++r) {
            const qint64 doc = w.receipt(first.addDays(r), QStringLiteral("П-%1").arg(r + 1), suppliers[size_t(r) % 12]);
            for (int l = 0; l < 15; ++l)
                w.receiptLine(doc, w.goodId(l % 2 ? popular(rnd) : (r * 15 + l) % goods), 50 + l);
        }
        for (int d = 0; d < 160; ++d) {
            const QString n = QString::number(d + 1);
            const qint64 doc = w.sale(first.addDays(d / 4), n, n, n, clients[size_t(d) % 12]);
            const int lines = d % 37 == 0 ? 60 : 3 + d % 9;
            for (int l = 0; l < lines; ++l)
                w.saleLine(doc, w.goodId(popular(rnd)), 1 + l % 4, l % 5 ? 20.0 : 10.0, d % 2 ? 5.0 : 0.0,
                           QStringLiteral("Россия"));
        }
        for (int d = 0; d < 30; ++d) {
            std::vector<cli::CashEntry> in, out;
            for (int i = 0; i < 1 + d % 4; ++i)
                in.push_back({QStringLiteral("ООО «Клиент %1»").arg(i + 1), QStringLiteral("Оплата по счёту"),
                              std::uniform_int_distribution<int>(10000000, 250000000)(rnd) / 100.0});
            out.push_back({QStringLiteral("Иванов И. И."), QStringLiteral("Хозяйственные расходы"), 123456.78 + d});
            w.cashDay(first.addDays(d), in, out);
        }
        cli::Firm firm;
        firm.name = QStringLiteral("ООО «Тверьстанкоторг»");
        firm.director = QStringLiteral("Козлов П. Р.");
        firm.printed = true;
        w.firm(firm);
        w.moneyIn(sklad[0], first, 1250000.50, 0, 0, QStringLiteral("Выручка"), {});
        w.moneyOut(sklad[1], first.addDays(3), 987654.32, 1000, 31.5, QStringLiteral("Закупка"), {});
        w.finish();
    }
    // Gaps: every seventh sales document with its lines, and the last one; goods nobody bought.
    db.exec(QStringLiteral("DELETE FROM TOV_SALE WHERE ID_SALE % 7 = 3 OR ID_SALE = (SELECT max(ID_SALE) FROM DOC_SALE)"));
    db.exec(QStringLiteral("DELETE FROM DOC_SALE WHERE ID_SALE % 7 = 3 OR ID_SALE = (SELECT max(ID_SALE) FROM DOC_SALE)"));
    db.exec(QStringLiteral("DELETE FROM TOVAR WHERE ID_TOVAR % 5 = 1 AND ID_TOVAR NOT IN (SELECT ID_TOVAR FROM TOV_SALE) "
                           "AND ID_TOVAR NOT IN (SELECT ID_TOVAR FROM TOV_PRIH)"));
    for (int i = 0; i < 40; ++i)
        db.exec(QStringLiteral("INSERT INTO FINANCE (ID_SKLAD, NAME_SKLAD, FIN_DATE, MONEY_RUB, ZA_CHTO, PRIZN) "
                               "VALUES (%1, 'Основной склад', '2003-02-%2', %3, 'Выручка', 'приход')")
                    .arg(1 + i % 2)
                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                    .arg(100000 + i * 12345.67, 0, 'f', 2));
    db.exec(QStringLiteral("DELETE FROM FINANCE WHERE rowid % 3 = 0"));
    act.commit();
}

enum class Books { Sample, Skewed };

struct CopyTest : ::testing::Test {
    QTemporaryDir tmp;
    QString out, err;
    std::unique_ptr<varnok::testing::ServerDatabase> server;
    // The database a copy goes to and comes back from: a database of its own on the test
    // server when the tests run against one, else another folder.
    QString middle()
    {
        if (!varnok::testing::onServer())
            return folder("m");
        if (!server)
            server = std::make_unique<varnok::testing::ServerDatabase>();
        return server->alias();
    }
    QString folder(const char *name) const { return tmp.path() + QLatin1Char('/') + QLatin1String(name); }
    QString file(const char *name) const { return folder(name) + QStringLiteral("/varnok.sqlite"); }
    int run(const QStringList &args) { return varnok::testing::runCli(args, out, err); }
    int copy(const QString &from, const QString &to) { return run({QStringLiteral("copy"), from, to}); }

    void SetUp() override { ASSERT_TRUE(tmp.isValid()); }
    void TearDown() override { qunsetenv(Database::aliasName); }

    void make(const char *name, Books books)
    {
        qputenv(Database::aliasName, folder(name).toLocal8Bit());
        ASSERT_EQ(run({QStringLiteral("init")}), 0) << s(err);
        if (books == Books::Sample) {
            ASSERT_EQ(run({QStringLiteral("demo")}), 0) << s(err);
        } else {
            auto db = openFolder(folder(name));
            writeSkewed(*db);
        }
        qunsetenv(Database::aliasName);
    }
};

// ---------------------------------------------------------------- a good copy

struct BooksCase {
    const char *name;
    Books books;
};

class CopyBooks : public CopyTest, public ::testing::WithParamInterface<BooksCase> {};

TEST_P(CopyBooks, TheWayThereAndBackKeepsEveryRowWithItsRowidAndNewRowsComeAfterThem)
{
    make("a", GetParam().books);
    const QString there = middle();
    ASSERT_EQ(copy(folder("a"), there), 0) << s(err);
    EXPECT_TRUE(out.contains(QStringLiteral("сверены с базой и совпадают"))) << s(out);
    auto a = openFolder(folder("a")), m = openFolder(there);
    EXPECT_TRUE(out.contains(folder("a")) && out.contains(m->displayName())) << s(out);
    EXPECT_EQ(cli::databaseProblems(*m), QStringList());
    // The books are not empty, and the links have something to point at.
    for (const char *t : {"TOVAR", "DOC_SALE", "TOV_SALE", "TOV_PRIH", "KASSA", "VH_KASSA", "FIRMA"})
        EXPECT_GT(scalar(*m, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QLatin1String(t))), 0) << t;
    expectSameContents(*a, *m);
    EXPECT_EQ(scalar(*m, QStringLiteral("SELECT count(*) FROM TOV_SALE JOIN DOC_SALE USING (ID_SALE) "
                                        "JOIN TOVAR USING (ID_TOVAR)")),
              scalar(*a, QStringLiteral("SELECT count(*) FROM TOV_SALE")));

    // And back into a folder: what comes back is what went.
    ASSERT_EQ(copy(there, folder("back")), 0) << s(err);
    auto back = openFolder(folder("back"));
    EXPECT_EQ(cli::databaseProblems(*back), QStringList());
    expectSameContents(*a, *back);

    // Each copy's own next keys: a new row of every table lands after the copied ones.
    for (Database *db : {m.get(), back.get()}) {
        Database::Action act(*db);
        for (const TableDef &t : schemaTables()) {
            const qint64 last = scalar(*db, QStringLiteral("SELECT coalesce(max(rowid), 0) FROM %1").arg(quoted(t.name)));
            db->exec(QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(t.name)));
            EXPECT_GT(db->lastInsertRowId(), last) << s(db->displayName()) << ": " << s(t.name);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Books, CopyBooks,
                         ::testing::Values(BooksCase{"Sample", Books::Sample}, BooksCase{"Skewed", Books::Skewed}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(CopyTest, ABackupFileIsASourceToo)
{
    if (varnok::testing::onServer())
        GTEST_SKIP() << "the folder and file of the SQLite engine";
    make("a", Books::Skewed);
    qputenv(Database::aliasName, folder("a").toLocal8Bit());
    const QString copyFile = tmp.path() + QStringLiteral("/books.sqlite");
    ASSERT_EQ(run({QStringLiteral("backup"), copyFile}), 0) << s(err);
    ASSERT_EQ(copy(copyFile, folder("c")), 0) << s(err);
    auto a = openFolder(folder("a")), c = openFolder(folder("c"));
    expectSameContents(*a, *c);
}

TEST_F(CopyTest, HelpListsTheCommandWithAnExample)
{
    ASSERT_EQ(run({QStringLiteral("--help")}), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("copy FROM TO"))) << s(out);
    EXPECT_TRUE(out.simplified().contains(QStringLiteral("например: varnok-cli copy "))) << s(out);
}

// ---------------------------------------------------------------- refusals

TEST_F(CopyTest, RefusesATargetWithTablesAndLeavesItUntouched)
{
    if (varnok::testing::onServer())
        GTEST_SKIP() << "the folder and file of the SQLite engine";
    make("a", Books::Sample);
    struct Case {
        const char *name;
        Books books; // of the target
        bool rows;
    };
    for (const Case &c : {Case{"empty tables", Books::Sample, false}, Case{"books", Books::Skewed, true}}) {
        SCOPED_TRACE(c.name);
        const QString target = folder(c.rows ? "full" : "tables");
        if (c.rows) {
            make("full", c.books);
        } else {
            qputenv(Database::aliasName, target.toLocal8Bit());
            ASSERT_EQ(run({QStringLiteral("init")}), 0);
            qunsetenv(Database::aliasName);
        }
        const QString targetFile = target + QStringLiteral("/varnok.sqlite");
        const QByteArray before = fileHash(targetFile);
        ASSERT_FALSE(before.isEmpty());
        EXPECT_EQ(copy(folder("a"), target), 1);
        EXPECT_TRUE(err.contains(QStringLiteral("уже содержит таблицы"))) << s(err);
        EXPECT_TRUE(err.contains(targetFile)) << s(err);
        EXPECT_TRUE(out.isEmpty()) << s(out);
        EXPECT_EQ(fileHash(targetFile), before);
    }
    // The source itself named twice, under two spellings.
    EXPECT_EQ(copy(folder("a"), folder("a") + QStringLiteral("/../a/")), 2);
    EXPECT_TRUE(err.contains(QStringLiteral("и как источник, и как копия"))) << s(err);
}

TEST_F(CopyTest, RefusesASourceTheProgramHasOpenAndCreatesNothing)
{
    if (varnok::testing::onServer())
        GTEST_SKIP() << "the folder and file of the SQLite engine";
    make("a", Books::Sample);
    const DatabaseLock program(file("a"));
    EXPECT_EQ(copy(folder("a"), folder("b")), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("открыта программой"))) << s(err);
    EXPECT_FALSE(QFileInfo::exists(folder("b")));
}

TEST_F(CopyTest, RefusesADamagedSource)
{
    if (varnok::testing::onServer())
        GTEST_SKIP() << "the folder and file of the SQLite engine";
    make("a", Books::Sample);
    {
        auto a = openFolder(folder("a"));
        a->exec(QStringLiteral("DROP TABLE KASSA"));
    }
    EXPECT_EQ(copy(folder("a"), folder("b")), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("Kassa.db"))) << s(err);
    EXPECT_FALSE(QFileInfo::exists(folder("b")));
}

TEST_F(CopyTest, RefusesADatabaseWithTablesAndLeavesItsRowsAlone)
{
    make("a", Books::Skewed);
    const QString target = middle();
    qputenv(Database::aliasName, target.toLocal8Bit());
    ASSERT_EQ(run({QStringLiteral("init")}), 0) << s(err);
    ASSERT_EQ(run({QStringLiteral("demo")}), 0) << s(err);
    qunsetenv(Database::aliasName);
    std::vector<std::vector<QVariantList>> before;
    QString shown;
    {
        auto m = openFolder(target);
        shown = m->displayName();
        for (const TableDef &t : schemaTables())
            before.push_back(dump(*m, t));
    }
    // Named with a password, the target is refused without showing it.
    const QString secret = QStringLiteral("Tajna-1503");
    const QString withPassword = varnok::testing::onServer() ? target + QStringLiteral(" password=") + secret : target;
    EXPECT_EQ(copy(folder("a"), withPassword), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("уже содержит таблицы"))) << s(err);
    EXPECT_TRUE(err.contains(shown)) << s(err);
    EXPECT_FALSE(err.contains(secret)) << s(err);
    auto m = openFolder(target);
    size_t i = 0;
    for (const TableDef &t : schemaTables())
        EXPECT_EQ(dump(*m, t), before[i++]) << s(t.name);
}

TEST_F(CopyTest, NeverShowsAServersPassword)
{
    make("a", Books::Sample);
    const QString secret = QStringLiteral("Tajna-1503");
    QStringList servers{QStringLiteral("postgresql://varnok:%1@/firm?host=%2/none").arg(secret, tmp.path()),
                        QStringLiteral("host=%2/none dbname=firm password=%1").arg(secret, tmp.path())};
    if (varnok::testing::onServer()) // a server that answers, and a database it does not have
        servers << varnok::testing::testServer() + QStringLiteral(" dbname=varnok_absent password=") + secret;
    for (const QString &server : servers) {
        SCOPED_TRACE(s(server));
        EXPECT_EQ(copy(folder("a"), server), 1);
        EXPECT_FALSE(err.contains(secret) || out.contains(secret)) << s(err);
        EXPECT_FALSE(err.isEmpty());
        EXPECT_EQ(copy(server, folder("b")), 1);
        EXPECT_FALSE(err.contains(secret) || out.contains(secret)) << s(err);
        EXPECT_FALSE(QFileInfo::exists(folder("b")));
    }
}

TEST_F(CopyTest, WrongArgumentsAreRefused)
{
    for (const QStringList &args : {QStringList{}, QStringList{QStringLiteral("x")},
                                    QStringList{QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")}}) {
        EXPECT_EQ(run(QStringList{QStringLiteral("copy")} + args), 2) << s(args.join(' '));
        EXPECT_TRUE(err.contains(QStringLiteral("два параметра"))) << s(err);
    }
}

// ---------------------------------------------------------------- all or nothing

// Copies a into b through the library call, b's statements failing where `fails` says.
struct FaultCase {
    const char *name;
    QString sql; // the start of the statement that fails
    int occurrence;
};

class CopyFaults : public CopyTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(CopyFaults, AFailureMidCopyLeavesTheTargetWithoutTables)
{
    make("a", Books::Skewed);
    auto a = openFolder(folder("a"));
    const QByteArray sourceBefore = fileHash(file("a"));
    const QString target = middle();
    {
        auto b = openFolder(target, true);
        int seen = 0;
        b->setFaultInjector([&](const QString &sql) {
            return sql.startsWith(GetParam().sql, Qt::CaseInsensitive) && ++seen == GetParam().occurrence;
        });
        std::vector<QString> copied;
        EXPECT_THROW(cli::copyDatabase(*a, *b, 7, 13, [&](const cli::CopiedTable &t) { copied.push_back(t.table); }),
                     DataError);
        EXPECT_EQ(seen, GetParam().occurrence) << "the fault was never reached";
        EXPECT_EQ(b->tableNames(), QStringList());
    }
    auto b = openFolder(target);
    EXPECT_EQ(b->tableNames(), QStringList());
    EXPECT_EQ(fileHash(file("a")), sourceBefore);
    // And the same target takes the copy afterwards, read in many small pages.
    EXPECT_NO_THROW(cli::copyDatabase(*a, *b, 7, 13));
    expectSameContents(*a, *b);
}

INSTANTIATE_TEST_SUITE_P(
    Points, CopyFaults,
    ::testing::Values(FaultCase{"CreatingATable", QStringLiteral("CREATE TABLE \"TOV_SALE\""), 1},
                      FaultCase{"MidwayThroughTheLines", QStringLiteral("INSERT INTO \"TOV_SALE\""), 40},
                      FaultCase{"InTheLastTable", QStringLiteral("INSERT INTO \"FINANCE\""), 2},
                      FaultCase{"ReadingTheCopyBack", QStringLiteral("SELECT rowid, \"ID_KASSA\""), 1},
                      FaultCase{"AtCommit", QStringLiteral("COMMIT"), 1}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CopyTest, ACopyThatReadsBackDifferentNamesTheTableAndIsNotKept)
{
    make("a", Books::Skewed);
    auto a = openFolder(folder("a"));
    auto b = openFolder(middle(), true);
    // A write that went wrong without an error: one line lost just before the copy is read back.
    bool tampered = false;
    b->setFaultInjector([&](const QString &sql) {
        if (!tampered && sql.startsWith(QStringLiteral("SELECT rowid, \"ID_SKLAD\""))) {
            tampered = true;
            b->exec(QStringLiteral("DELETE FROM TOV_SALE WHERE rowid = (SELECT max(rowid) FROM TOV_SALE)"));
        }
        return false;
    });
    try {
        cli::copyDatabase(*a, *b);
        FAIL() << "the difference went unnoticed";
    } catch (const DataError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("таблица TOV_SALE.db: записей в базе"))) << s(e.message());
        EXPECT_FALSE(e.message().contains(QStringLiteral("TOVAR.db"))) << s(e.message());
    }
    EXPECT_TRUE(tampered);
    EXPECT_EQ(b->tableNames(), QStringList());
}

// ---------------------------------------------------------------- the check itself

// Exchanges one column's values of two rows, so that the column's sum stays as it was.
void swapValues(Database &db, const char *table, const char *column, const QString &rowA, const QString &rowB)
{
    const QString where = QStringLiteral(" FROM \"%1\" WHERE rowid = (%2)").arg(QLatin1String(table));
    auto read = [&](const QString &row) {
        auto st = db.prepare(QStringLiteral("SELECT \"%1\", rowid").arg(QLatin1String(column)) + where.arg(row));
        EXPECT_TRUE(st.step());
        return std::pair{st.value(0), st.int64(1)};
    };
    const auto [a, ra] = read(rowA);
    const auto [b, rb] = read(rowB);
    ASSERT_NE(a, b) << "nothing to exchange";
    auto write = db.prepare(QStringLiteral("UPDATE \"%1\" SET \"%2\" = ?1 WHERE rowid = ?2")
                                .arg(QLatin1String(table), QLatin1String(column)));
    write.bind(1, b);
    write.bind(2, ra);
    write.run();
    write.reset();
    write.bind(1, a);
    write.bind(2, rb);
    write.run();
}

struct Tamper {
    const char *name;
    const char *table;
    std::function<void(Database &)> apply;
    QString says; // the difference named after the table
};

class CopyCheck : public CopyTest, public ::testing::WithParamInterface<Tamper> {};

TEST_P(CopyCheck, FindsTheDifferenceAndNamesItsTable)
{
    make("a", Books::Skewed);
    auto a = openFolder(folder("a"));
    auto b = openFolder(middle(), true);
    cli::copyDatabase(*a, *b);
    for (const TableDef &t : schemaTables())
        ASSERT_EQ(cli::tallyDifferences(t, cli::tallyTable(*a, t), cli::tallyTable(*b, t)), QStringList()) << s(t.name);

    GetParam().apply(*b);
    QStringList all;
    for (const TableDef &t : schemaTables()) {
        // The copy's side read in small pages, the original's whole: the same tally either way.
        const QStringList d = cli::tallyDifferences(t, cli::tallyTable(*a, t), cli::tallyTable(*b, t, 11));
        EXPECT_EQ(d.isEmpty(), t.name != QLatin1String(GetParam().table)) << s(t.name) << ": " << s(d.join('|'));
        for (const QString &line : d)
            EXPECT_TRUE(line.startsWith(QStringLiteral("таблица ") + t.displayName)) << s(line);
        all << d;
    }
    ASSERT_FALSE(all.isEmpty());
    EXPECT_TRUE(all.front().contains(GetParam().says)) << s(all.join('|'));
}

const QString first = QStringLiteral("SELECT min(rowid) FROM \"%1\""), last = QStringLiteral("SELECT max(rowid) FROM \"%1\"");

INSTANTIATE_TEST_SUITE_P(
    Tampers, CopyCheck,
    ::testing::Values(
        Tamper{"ARowLost", "TOV_SALE",
               [](Database &db) { db.exec(QStringLiteral("DELETE FROM TOV_SALE WHERE rowid = (SELECT min(rowid) FROM TOV_SALE)")); },
               QStringLiteral(": записей в базе")},
        Tamper{"AKopeckOff", "TOV_PRIH",
               [](Database &db) {
                   db.exec(QStringLiteral("UPDATE TOV_PRIH SET SUMMA = SUMMA + 0.01 WHERE rowid = (SELECT max(rowid) FROM TOV_PRIH)"));
               },
               QStringLiteral(", поле SUMMA: сумма в базе")},
        Tamper{"TwoLinesSwapTheirDocuments", "TOV_SALE",
               [](Database &db) { swapValues(db, "TOV_SALE", "ID_SALE", first.arg("TOV_SALE"), last.arg("TOV_SALE")); },
               QStringLiteral(": ключи, ссылки")},
        Tamper{"TwoEntriesSwapTheirSums", "VH_KASSA",
               [](Database &db) { swapValues(db, "VH_KASSA", "VHOD_SUMMA", first.arg("VH_KASSA"), last.arg("VH_KASSA")); },
               QStringLiteral(": ключи, ссылки")},
        Tamper{"ANullForAZero", "FINANCE",
               [](Database &db) { db.exec(QStringLiteral("UPDATE FINANCE SET MONEY_USD = 0 WHERE rowid = 1")); },
               QStringLiteral(": ключи, ссылки")},
        Tamper{"ARowRenumbered", "FINANCE",
               [](Database &db) {
                   db.exec(QStringLiteral("UPDATE FINANCE SET rowid = rowid + 1000 WHERE rowid = (SELECT max(rowid) FROM FINANCE)"));
               },
               QStringLiteral(": ключи, ссылки")}),
    [](const auto &info) { return std::string(info.param.name); });

} // namespace
