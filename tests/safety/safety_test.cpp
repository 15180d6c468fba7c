// The database file as the office meets it: copied while the program runs, its journal removed,
// opened by a second copy, locked, on a full or read-only disk, backed up and restored.
#include "DatabaseLock.h"
#include "DiskFaults.h"
#include "CheckDatabase.h"
#include "CliRun.h"
#include "DatabaseBackup.h"
#include "SchemaUpgrade.h"
#include "Modules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <cmath>
#include <csignal>
#include <map>
#include <optional>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace varnok;
using namespace varnok::testing;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

// The books a case works on: the SQLite file named, or on the test server the database its
// alias names.
void openBooks(Database &db, const QString &fileOrServer)
{
    // Set before either way of opening, so that the connection knows the table definitions from
    // the start.
    db.setSchema(&schema());
    if (Database::isServerAlias(fileOrServer))
        db.openAlias(fileOrServer);
    else
        db.openFile(fileOrServer);
}

// A firm's catalogue with large prices and one sales document to post lines into.
void seed(TempDatabase &t)
{
    // These four stocks, for products 1 to 4, must match startStock below: problemsIn subtracts
    // the sold quantities from that table and compares the result with what is stored.
    seedCatalogue(t, {1'250'000.0, 480'000.0, 96'500.0, 12'000.0});
    // With a single document, moving to the first one is enough to choose where the lines go.
    t.exec(QStringLiteral("INSERT INTO DOC_SALE (DATA_SALE, CLIENT, ID_CLIENT) VALUES ('2026-03-02', 'ООО \"Ромашка\"', 1)"));
}

// Posts one sales line through the rules; popular products come up more often.
void postLine(TDataModule2 &dm2, int n)
{
    // Of eight posts in a row, four sell product 1, two sell product 2, and products 3 and 4 get
    // one each.
    static const int popularity[] = {1, 1, 1, 1, 2, 2, 3, 4};
    // The caller must have made a document current in DocTable; nothing here chooses one.
    Table *line = dm2.SaleTable;
    line->append();
    line->fieldByName(u"ID_TOVAR").setAsInteger(popularity[n % 8]);
    line->fieldByName(u"PRICE").setAsFloat(125'430.5 + n);
    // The quantity runs from 1 to 5 and starts over. For n = 7 the line is product 4, price
    // 125437.5, quantity 1 + 7 % 5 = 3.
    line->fieldByName(u"KOLVO_TOVAR").setAsFloat(1 + n % 5);
    // Throws DataError when the post is refused and leaves the appended row pending, so a caller
    // that wants to go on has to cancel it, as Office::post does.
    line->post();
}

// Reads one number through a connection of its own, so it sees what is committed in the file and
// not what another connection still holds in memory. Gives -1 when the query has no row, and lets
// DataError through when the file cannot be read.
qint64 scalarIn(const QString &file, const QString &sql)
{
    Database db;
    db.setSchema(&schema());
    db.openFile(file);
    auto st = db.prepare(sql);
    return st.step() ? st.int64(0) : -1;
}

// SQLite names its side files after the database with a suffix such as -journal, -wal or -shm,
// which the pattern covers. The result is bare file names, so a caller that removes them has to
// add the folder.
QStringList companions(const QString &file)
{
    const QFileInfo fi(file);
    return fi.dir().entryList({fi.fileName() + QStringLiteral("-*")}, QDir::Files | QDir::Hidden);
}

// The stock is summed in hundredths as an integer, so two files can be compared exactly: the
// seeded 1838500 units read as 183850000.
const QString stockSql = QStringLiteral("SELECT CAST(sum(OSTATOK) * 100 AS INTEGER) FROM TOVAR");
const QString linesSql = QStringLiteral("SELECT count(*) FROM TOV_SALE");

// ---------------------------------------------------------------- the file alone

// Between actions nothing stored may live outside varnok.sqlite: a copy of that one file,
// taken while the program still has it open, holds every post.
TEST(FileAlone, ACopyTakenWhileOpenHoldsEveryPost)
{
    if (onServer())
        GTEST_SKIP() << "the SQLite file and its journal";
    TempDatabase t;
    seed(t);
    QTemporaryDir copies;
    Modules m(t);
    // Makes the seeded document current, so that the posted lines have a document to belong to.
    m.dm2->DocTable->first();
    for (int n = 0; n < 12; ++n) {
        postLine(*m.dm2, n);
        // In the rollback-journal mode SQLite deletes the journal when it commits. A side file
        // found here would mean that a transaction is still open or that the journal mode is
        // another one.
        EXPECT_TRUE(companions(t.path()).isEmpty()) << "after post " << n << ": " << s(companions(t.path()).join(' '));
        const QString copy = copies.path() + QStringLiteral("/copy%1.sqlite").arg(n);
        // A plain file copy, without SQLite's help. It can hold a whole database just because no
        // transaction is running at this moment.
        ASSERT_TRUE(QFile::copy(t.path(), copy));
        EXPECT_EQ(scalarIn(copy, linesSql), n + 1) << "copy after post " << n;
        EXPECT_EQ(scalarIn(copy, stockSql), t.scalar(stockSql)) << "copy after post " << n;
    }
}

// A journal file removed by hand between actions takes nothing with it.
TEST(FileAlone, RemovingJournalFilesBetweenActionsLosesNothing)
{
    if (onServer())
        GTEST_SKIP() << "the SQLite file and its journal";
    TempDatabase t;
    seed(t);
    qint64 stock = 0;
    {
        // The modules go out of scope before the database is reopened below, so none of them is
        // left on the old connection.
        Modules m(t);
        m.dm2->DocTable->first();
        for (int n = 0; n < 8; ++n) {
            postLine(*m.dm2, n);
            // As a rule there is nothing to remove after a commit; the loop deletes whatever is
            // there, as a tidy user might.
            for (const QString &f : companions(t.path()))
                QFile::remove(QFileInfo(t.path()).dir().filePath(f));
            // Another connection, as a backup tool would open, sees the post at once.
            EXPECT_EQ(scalarIn(t.path(), linesSql), n + 1) << "after post " << n;
        }
        stock = t.scalar(stockSql);
    }
    // A new connection has no cached pages, so the counts below come from the file itself.
    t.reopen();
    EXPECT_EQ(t.scalar(linesSql), 8);
    EXPECT_EQ(t.scalar(stockSql), stock);
}

// A file left in write-ahead-log mode by an older build is switched over when opened, and what
// its log held is kept.
TEST(FileAlone, AFileInWalModeIsSwitchedOverOnOpen)
{
    if (onServer())
        GTEST_SKIP() << "the SQLite file and its journal";
    TempDatabase t;
    seed(t);
    // The program's connection is closed first, so that the raw ones below have the file to
    // themselves.
    t.db.reset();
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(t.path().toUtf8().constData(), &raw), SQLITE_OK);
    // With automatic checkpoints off, committing the insert leaves its row in the log and does not
    // move it into the main file.
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                                "INSERT INTO SKLAD (NAME_SKALD) VALUES ('Северный')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The shell of a crash: the log still holds the row when the next connection comes.
    sqlite3 *second = nullptr;
    ASSERT_EQ(sqlite3_open(t.path().toUtf8().constData(), &second), SQLITE_OK);
    sqlite3_close(raw);
    sqlite3_close(second);
    t.reopen();
    // In this mode the journal exists just for the length of a transaction, which the two tests
    // above depend on.
    EXPECT_EQ(t.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD WHERE NAME_SKALD = 'Северный'")), 1);
    EXPECT_TRUE(companions(t.path()).isEmpty()) << s(companions(t.path()).join(' '));
}

// ---------------------------------------------------------------- a second copy

// A child process that claims the database and waits to be killed; the old way is a copy of
// the program that claimed with QLockFile.
struct LockingChild {
    pid_t pid = -1;
    explicit LockingChild(const QString &file, bool oldWay = false)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            std::optional<DatabaseLock> lock;
            QLockFile old(DatabaseLock::lockFileOf(file));
            if (oldWay) {
                if (!old.tryLock(0))
                    _exit(4);
            } else {
                lock.emplace(file);
            }
            if (write(fds[1], "L", 1) != 1)
                _exit(3);
            for (;;)
                pause();
        }
        close(fds[1]);
        char c = 0;
        if (read(fds[0], &c, 1) != 1 || c != 'L')
            pid = -1;
        close(fds[0]);
    }
    void crash()
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        pid = -1;
    }
    ~LockingChild()
    {
        if (pid > 0)
            crash();
    }
};

QString lockRefusal(const QString &file)
{
    // Tries the claim and gives it up at once when it is granted. An empty result therefore means
    // that the database was free, and it is free again after the call.
    try {
        DatabaseLock second(file);
    } catch (const DataError &e) {
        return e.message();
    }
    return {};
}

TEST(SecondCopy, IsRefusedWithTheDatabaseNamedWhileTheFirstRuns)
{
    if (onServer())
        GTEST_SKIP() << "the claim on the SQLite file; a server's books are shared";
    TempDatabase t;
    {
        DatabaseLock first(t.path());
        // A claim made by this very process counts as held elsewhere too, so one process can play
        // both copies of the program.
        EXPECT_TRUE(DatabaseLock::heldElsewhere(t.path()));
        const QString why = lockRefusal(t.path());
        EXPECT_TRUE(why.contains(t.path())) << s(why);
        EXPECT_TRUE(why.contains(QStringLiteral("уже открыта другой копией программы"))) << s(why);
    }
    EXPECT_FALSE(DatabaseLock::heldElsewhere(t.path()));
    EXPECT_TRUE(lockRefusal(t.path()).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(DatabaseLock::lockFileOf(t.path()))); // nothing left behind
}

TEST(SecondCopy, ALockLeftByACrashedCopyIsTakenOver)
{
    if (onServer())
        GTEST_SKIP() << "the claim on the SQLite file; a server's books are shared";
    TempDatabase t;
    LockingChild child(t.path());
    // The test must stop here without a child, since crash() below passes pid straight to kill.
    ASSERT_GT(child.pid, 0);
    EXPECT_TRUE(DatabaseLock::heldElsewhere(t.path()));
    const QString why = lockRefusal(t.path());
    // The refusal gives the process number of the holder, so the user can find the copy that is in
    // the way.
    EXPECT_TRUE(why.contains(QString::number(child.pid))) << s(why);
    child.crash();
    ASSERT_TRUE(QFileInfo::exists(DatabaseLock::lockFileOf(t.path()))); // the crash left it
    // The file by itself is not a claim; the process that wrote it has to be alive. Taking over
    // needs no deletion by hand.
    EXPECT_FALSE(DatabaseLock::heldElsewhere(t.path()));
    EXPECT_TRUE(lockRefusal(t.path()).isEmpty());
}

// During an upgrade one workstation may still run the copy that claimed with QLockFile: the
// two refuse each other, and each takes over what the other left when it was killed.
TEST(SecondCopy, ACopyClaimingTheOldWayAndThisOneRefuseEachOther)
{
    if (onServer())
        GTEST_SKIP() << "the claim on the SQLite file; a server's books are shared";
    TempDatabase t;
    {
        LockingChild old(t.path(), true);
        ASSERT_GT(old.pid, 0);
        EXPECT_TRUE(DatabaseLock::heldElsewhere(t.path()));
        const QString why = lockRefusal(t.path());
        EXPECT_TRUE(why.contains(QString::number(old.pid))) << s(why);
        old.crash();
        EXPECT_TRUE(lockRefusal(t.path()).isEmpty());
    }
    LockingChild ours(t.path());
    ASSERT_GT(ours.pid, 0);
    QLockFile old(DatabaseLock::lockFileOf(t.path()));
    EXPECT_FALSE(old.tryLock(0));
    EXPECT_EQ(old.error(), QLockFile::LockFailedError);
    qint64 pid = 0;
    QString host, program;
    ASSERT_TRUE(old.getLockInfo(&pid, &host, &program));
    EXPECT_EQ(pid, ours.pid);
    EXPECT_EQ(host, QSysInfo::machineHostName());
    ours.crash();
    EXPECT_TRUE(old.tryLock(0)) << "a killed holder's file is stale to the old way too";
}

// A file left by a killed copy of another user, which this one may not write to, is no claim.
TEST(SecondCopy, AFileLeftByAnotherUsersCrashedCopyIsTakenOver)
{
    if (onServer())
        GTEST_SKIP() << "the claim on the SQLite file; a server's books are shared";
    if (geteuid() == 0)
        GTEST_SKIP() << "root may write to every file";
    TempDatabase t;
    const QString lockFile = DatabaseLock::lockFileOf(t.path());
    {
        QFile f(lockFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("1\nvarnok\nother\n");
    }
    ASSERT_TRUE(QFile::setPermissions(lockFile, QFileDevice::ReadOwner | QFileDevice::ReadOther));
    EXPECT_FALSE(DatabaseLock::heldElsewhere(t.path()));
    {
        DatabaseLock lock(t.path());
        EXPECT_TRUE(DatabaseLock::heldElsewhere(t.path()));
    }
    EXPECT_FALSE(QFileInfo::exists(lockFile));
}

// ---------------------------------------------------------------- the fault table

const std::map<qint64, double> startStock = {{1, 1'250'000.0}, {2, 480'000.0}, {3, 96'500.0}, {4, 12'000.0}};

// What is wrong with the stored books: the file's own check, the stock against the sold lines,
// the header total against its lines.
QStringList problemsIn(const QString &file)
{
    Database db;
    openBooks(db, file);
    QStringList out = cli::databaseProblems(db);
    // Starts from the seeded stock and takes off what the stored lines sold. After five posts
    // product 1 has sold 1 + 2 + 3 + 4 = 10 and product 2 has sold 5, so 1249990 and 479995 are
    // expected. Since the lines in the file are the measure, it does not matter how many posts
    // were tried or by which Office.
    std::map<qint64, double> expect = startStock;
    {
        auto st = db.prepare(QStringLiteral("SELECT ID_TOVAR, sum(KOLVO_TOVAR) FROM TOV_SALE GROUP BY ID_TOVAR"));
        while (st.step())
            expect[st.int64(0)] -= st.value(1).toDouble();
    }
    auto st = db.prepare(QStringLiteral("SELECT ID_TOVAR, OSTATOK FROM TOVAR"));
    // A product that startStock does not know is expected to have zero stock, because the map
    // creates a missing entry as 0.
    while (st.step())
        if (std::abs(st.value(1).toDouble() - expect[st.int64(0)]) > 1e-6)
            out << QStringLiteral("товар %1: остаток %2, ожидался %3").arg(st.int64(0)).arg(st.value(1).toDouble()).arg(expect[st.int64(0)]);
    // Both sides turn NULL into 0, so a document without lines and without a total agrees with
    // itself. Differences up to half a hundredth pass as rounding.
    auto doc = db.prepare(QStringLiteral("SELECT coalesce(D.DOC_SUMMA, 0) - coalesce((SELECT sum(SUMMA) FROM TOV_SALE T "
                                         "WHERE T.ID_SALE = D.ID_SALE), 0) FROM DOC_SALE D"));
    while (doc.step())
        if (std::abs(doc.value(0).toDouble()) > 0.005)
            out << QStringLiteral("итог документа расходится со строками на %1").arg(doc.value(0).toDouble());
    return out;
}

// The program's side of one case: the file, its connection and the sales module with its rules.
struct Office {
    QString file;
    std::unique_ptr<Database> db;
    // Declared after the connection it works on, so it is destroyed before it.
    std::unique_ptr<TDataModule2> dm2;
    // Counts accepted posts and also serves as the number of the next line. A refused line is
    // therefore tried again with the same product, price and quantity.
    int posted = 0;

    // Throws DataError when the file cannot be opened for work; the read-only case below counts on
    // that.
    explicit Office(const QString &f) : file(f)
    {
        db = std::make_unique<Database>();
        openBooks(*db, file);
        dm2 = std::make_unique<TDataModule2>(*db);
        // Needed before the first post: the rules are what bring the stock and the document total
        // along with a line, and problemsIn checks both.
        installSalesRules(*dm2);
        dm2->DocTable->first();
    }
    // One post; false (and the row given up, as the user does after the message) when refused.
    bool post(QString *why = nullptr)
    {
        try {
            postLine(*dm2, posted);
            // Reached when the post went through; a throw skips it, so posted keeps step with the
            // rows stored.
            ++posted;
            return true;
        } catch (const DataError &e) {
            if (why)
                *why = e.message();
            // Without the cancel the refused row would still be pending when the next post appends
            // its own.
            dm2->SaleTable->cancel();
            return false;
        }
    }
    qint64 lines() const
    {
        auto st = db->prepare(linesSql);
        return st.step() ? st.int64(0) : -1;
    }
    // Module first, then connection, the same order as in destruction. A second call does nothing,
    // but after the first one post and lines have no objects to work with.
    void close()
    {
        dm2.reset();
        db.reset();
    }
};

// One row of the table. Inside run the office already holds five posted lines, and run may close
// it; the caller closes it once more and then checks the stored books.
struct FaultCase {
    const char *name;
    bool fileOnly; // the folder, the disk, the file's claim and journal: a server has none of them
    qint64 diskBytes; // > 0: the database sits on a small disk of its own
    // Runs the fault against the office; returns false when it cannot be arranged here.
    std::function<bool(Office &, SmallDisk *disk)> run;
};

void fillDisk(const QString &folder)
{
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'z');
    // QFile buffers what it is given, so write alone could succeed on a full disk; flush brings
    // the failure out. The filler stays behind and the caller has to delete it to get the space
    // back.
    while (filler.write(block) == block.size() && filler.flush()) {
    }
}

TEST(FaultTable, EveryFaultLeavesTheBooksWholeAndTheFileSound)
{
    const std::vector<FaultCase> cases = {
        {"another program holds a write lock during a post", false, 0, [](Office &o, SmallDisk *) {
             // Taken before the attempt, to show that the refused post added no line.
             const qint64 before = o.posted;
             QString why;
             if (onServer()) {
                 // Another workstation's action keeps every other writer out of the lines.
                 Database other;
                 openBooks(other, o.file);
                 // The action keeps the table locked until its commit below, after the post has
                 // been refused.
                 Database::Action holding(other);
                 other.lockTable(QStringLiteral("TOV_SALE"));
                 // Shortens the office's wait for the lock, so the refusal comes soon and before
                 // the other side lets go.
                 o.db->setLockWait(150);
                 EXPECT_FALSE(o.post(&why));
                 holding.commit();
             } else {
                 sqlite3 *other = nullptr;
                 EXPECT_EQ(sqlite3_open(o.file.toUtf8().constData(), &other), SQLITE_OK);
                 // In rollback-journal mode this shuts other connections out of reading as well as
                 // writing. The lines can therefore be counted just after the COMMIT below.
                 EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
                 EXPECT_FALSE(o.post(&why));
                 sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
                 sqlite3_close(other);
             }
             EXPECT_FALSE(why.isEmpty());
             EXPECT_EQ(o.lines(), before);
             EXPECT_TRUE(o.post()) << "the lock is gone";
             return true;
         }},
        {"a read-only folder", true, 4 << 20, [](Office &o, SmallDisk *disk) {
             o.close(); // a disk with files open for writing cannot turn read-only
             if (!disk->makeReadOnly())
                 return false;
             // Claiming the database needs a file written beside it, so a read-only disk shows
             // itself before the database is even opened.
             const QString lockWhy = lockRefusal(o.file);
             EXPECT_TRUE(lockWhy.contains(QStringLiteral("только для чтения"))) << s(lockWhy);
             try {
                 // The constructor is expected to throw; the next statement runs only when the
                 // open succeeded after all.
                 Office again(o.file);
                 ADD_FAILURE() << "opened for writing on a read-only disk";
             } catch (const DataError &e) {
                 EXPECT_TRUE(e.message().contains(QStringLiteral("только для чтения"))) << s(e.message());
                 // A read-only disk must not be reported as a damaged file, which could send the
                 // user off to restore a backup for nothing.
                 EXPECT_FALSE(e.message().contains(QStringLiteral("не является базой данных"))) << s(e.message());
             }
             disk->makeWritable();
             Office again(o.file);
             EXPECT_TRUE(again.post()) << "writable again";
             return true;
         }},
        {"a second copy of the program", true, 0, [](Office &o, SmallDisk *) {
             // An Office opens the database without claiming it, so the claim can be taken here
             // while its connection is open, and the posting below goes on under it.
             DatabaseLock first(o.file);
             EXPECT_FALSE(lockRefusal(o.file).isEmpty());
             EXPECT_TRUE(o.post());
             return true;
         }},
        {"journal files removed between posts", true, 0, [](Office &o, SmallDisk *) {
             for (int i = 0; i < 3; ++i) {
                 for (const QString &f : companions(o.file))
                     QFile::remove(QFileInfo(o.file).dir().filePath(f));
                 EXPECT_TRUE(o.post());
             }
             return true;
         }},
        {"the disk fills up", true, 1 << 20, [](Office &o, SmallDisk *disk) {
             if (disk->mounted()) {
                 fillDisk(disk->path());
             } else {
                 // No disk of its own here: the file may not grow past its present size.
                 auto pages = o.db->prepare(QStringLiteral("PRAGMA page_count"));
                 EXPECT_TRUE(pages.step());
                 // The limit belongs to this connection. A write that needs one page more then
                 // fails with SQLite's error for a full disk, the same one a full volume gives.
                 o.db->exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages.int64(0)));
             }
             QString why;
             int refusedAt = -1;
             // Posts can succeed for a while, as long as the pages already in the file have room.
             // The first refusal ends the loop, and the bound of 3000 keeps it finite if none
             // comes.
             for (int i = 0; i < 3000 && refusedAt < 0; ++i)
                 if (!o.post(&why))
                     refusedAt = i;
             EXPECT_GE(refusedAt, 0) << "the disk never filled";
             EXPECT_TRUE(why.contains(QStringLiteral("На диске нет места"))) << s(why);
             // The refused post must leave nothing half done: the stored lines equal the accepted
             // posts.
             EXPECT_EQ(o.lines(), o.posted);
             QFile::remove(disk->path() + QStringLiteral("/filler"));
             // Lifts the page limit so that the file can grow again. Both this and the removal of
             // the filler run whichever way the shortage was arranged; the one not needed does no
             // harm.
             o.db->exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));
             EXPECT_TRUE(o.post()) << "space again";
             return true;
         }},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Moves on to the next case; a skip here would end the whole test together with the cases
        // that a server can run.
        if (c.fileOnly && onServer())
            continue;
        TempDatabase t;
        seed(t);
        // The seeding connection is closed, so the file can be copied and the Office is its single
        // user when the fault begins.
        t.db.reset();
        std::unique_ptr<SmallDisk> disk;
        QString file = t.isServer() ? t.alias() : t.path();
        if (c.diskBytes > 0) {
            // Lives until the end of the loop body, since problemsIn still reads the file on it
            // after the office has closed.
            disk = std::make_unique<SmallDisk>(t.dir.path(), c.diskBytes);
            file = disk->path() + QStringLiteral("/varnok.sqlite");
            ASSERT_TRUE(QFile::copy(t.path(), file));
        }
        bool arranged = false;
        {
            Office o(file);
            // The lines posted beforehand give the fault something to damage: stock, totals and
            // rows that must all still agree afterwards.
            for (int i = 0; i < 5; ++i)
                ASSERT_TRUE(o.post());
            arranged = c.run(o, disk.get());
            o.close();
        }
        if (!arranged) {
            // A fault that this machine cannot stage is noted on the console and does not fail the
            // test; the books are then not examined.
            std::printf("[  NOTE    ] %s: cannot be arranged on this machine\n", c.name);
            continue;
        }
        // Looked at through a fresh connection once the office is closed, so the verdict rests on
        // what was stored.
        const QStringList problems = problemsIn(file);
        EXPECT_TRUE(problems.isEmpty()) << s(problems.join(QStringLiteral("; ")));
    }
}

// ---------------------------------------------------------------- varnok-cli on the alias

// A folder of its own, named through the alias as the tool reads it.
struct CliFolder : ::testing::Test {
    QTemporaryDir tmp;
    QString out, err;
    QString folder() const { return tmp.path() + QStringLiteral("/db"); }
    QString file() const { return folder() + QStringLiteral("/varnok.sqlite"); }
    QString backups() const { return folder() + QStringLiteral("/backup"); }
    void SetUp() override
    {
        if (onServer())
            GTEST_SKIP() << "the folder and file of the SQLite engine";
        // The tool finds its database through this environment variable. It holds for the whole
        // process, so TearDown has to remove it before other tests run.
        qputenv(Database::aliasName, folder().toLocal8Bit());
    }
    void TearDown() override { qunsetenv(Database::aliasName); }
    int run(const QStringList &args) { return varnok::testing::runCli(args, out, err); }
    void initAndDemo()
    {
        // The order matters: init creates the database that demo then fills.
        ASSERT_EQ(run({QStringLiteral("init")}), 0) << s(err);
        ASSERT_EQ(run({QStringLiteral("demo")}), 0) << s(err);
    }
};

// Every row of every table, in row order: two files hold the same books when these are equal.
QString dump(const QString &file)
{
    Database db;
    db.setSchema(&schema());
    db.openFile(file);
    QString out;
    for (const TableDef &t : schemaTables()) {
        auto st = db.prepare(QStringLiteral("SELECT rowid, * FROM \"%1\" ORDER BY rowid").arg(t.name));
        while (st.step()) {
            out += t.name;
            for (int c = 0; c < st.columnCount(); ++c)
                out += QLatin1Char('|') + st.value(c).toString();
            out += QLatin1Char('\n');
        }
    }
    // The eighteen's counters: the tables an upgrade adds beside them start their own.
    QStringList eighteen;
    for (const TableDef &t : schemaTables())
        eighteen << t.name;
    auto seq = db.prepare(QStringLiteral("SELECT name, seq FROM sqlite_sequence ORDER BY name"));
    while (seq.step())
        if (eighteen.contains(seq.value(0).toString().toUpper()))
            out += QStringLiteral("seq|%1|%2\n").arg(seq.value(0).toString()).arg(seq.int64(1));
    return out;
}

// The stock sqlite3 shell, as a user or a spreadsheet connector would run it.
struct Shell {
    // Stays -1 when the shell is not installed, and is -1 too when it crashed, so comparing with 0
    // covers both.
    int rc = -1;
    QString out, err;
};
Shell shell(const QString &file, const QString &sql)
{
    Shell r;
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (exe.isEmpty()) {
        r.err = QStringLiteral("sqlite3 shell not installed");
        return r;
    }
    QProcess p;
    // The arguments go over as a list with no command interpreter between, so quotes, spaces and
    // Cyrillic letters in them need no escaping.
    p.start(exe, {QStringLiteral("-batch"), file, sql});
    // Waits without a time limit; the exit code and the output are complete only after that.
    p.waitForFinished(-1);
    r.rc = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// ---------------------------------------------------------------- backup

TEST_F(CliFolder, BackupWritesADatedCopyIntoTheBackupFolderOrTheFileNamed)
{
    initAndDemo();
    const QString books = dump(file());
    ASSERT_EQ(run({QStringLiteral("backup")}), 0) << s(err);
    // Looks for copies by the prefix of their names; the exit, replaced and upgrade copies carry
    // prefixes of their own and are asked for separately in the tests below.
    const QStringList made = backup::copies(backups(), QStringLiteral("varnok"));
    ASSERT_EQ(made.size(), 1);
    EXPECT_TRUE(out.contains(made[0])) << s(out);
    EXPECT_TRUE(QFileInfo(made[0]).fileName().contains(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    EXPECT_EQ(dump(made[0]), books);

    // The Cyrillic name also shows that the tool passes such arguments through to the file system
    // unharmed.
    const QString named = tmp.path() + QStringLiteral("/копия.sqlite");
    ASSERT_EQ(run({QStringLiteral("backup"), named}), 0) << s(err);
    EXPECT_EQ(dump(named), books);
    // An existing file is never overwritten.
    const QByteArray before = [&] { QFile f(named); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    // Refused with a non-zero code. The file is then compared byte for byte, which is stricter
    // than comparing its rows.
    EXPECT_NE(run({QStringLiteral("backup"), named}), 0);
    EXPECT_TRUE(err.contains(QStringLiteral("уже есть"))) << s(err);
    QFile f(named);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
}

// A child posts sales lines without pause; every copy taken meanwhile is a sound set of books
// holding at least every line committed before the copy began.
TEST(BackupWhilePosting, EveryCopyIsCompleteAndPassesTheCheck)
{
    if (onServer())
        GTEST_SKIP() << "a copy of the SQLite file taken while it is written";
    TempDatabase t;
    seed(t);
    // An SQLite connection must not be carried across a fork, so this one is closed first and the
    // child opens its own.
    t.db.reset();
    const QString file = t.path();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child does not leave this block while its posts are taken or refused; the kill below
    // ends it. A refusal, met while the parent holds the file, is retried after a millisecond.
    if (pid == 0) {
        Office o(file);
        for (;;)
            if (!o.post())
                usleep(1000);
    }
    QTemporaryDir copies;
    qint64 grew = 0, last = 0;
    for (int round = 0; round < 15; ++round) {
        usleep(30000);
        // Counted before the copy starts and so a lower bound: the child keeps posting, and the
        // copy may well hold more lines.
        qint64 committed = 0;
        try {
            committed = scalarIn(file, linesSql);
        } catch (const DataError &) {
            continue; // the child held the file for longer than the wait
        }
        const QString copy = copies.path() + QStringLiteral("/copy%1.sqlite").arg(round);
        backup::copyFile(file, copy);
        const qint64 inCopy = scalarIn(copy, linesSql);
        EXPECT_GE(inCopy, committed) << "round " << round;
        // Adds 1 when this copy has more lines than the one before. Without such growth the test
        // could pass with an idle child and prove nothing about copying under load.
        grew += inCopy > last;
        last = inCopy;
        const QStringList problems = problemsIn(copy);
        EXPECT_TRUE(problems.isEmpty()) << "round " << round << ": " << s(problems.join(QStringLiteral("; ")));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_GT(grew, 5) << "the child hardly posted while the copies were taken";
}

// A file of many pages, copied while another connection posts without pause: the online copy
// is restarted by every post between its steps and must still finish (at the end in one step),
// holding every line committed before it began and passing the check.
TEST(BackupWhilePosting, ACopyRestartedByAWriterRetriesAndCompletes)
{
    if (onServer())
        GTEST_SKIP() << "a copy of the SQLite file taken while it is written";
    TempDatabase t;
    seed(t);
    // Some forty thousand clients with long addresses: thousands of pages, many steps of the copy.
    t.exec(QStringLiteral("BEGIN"));
    for (int i = 0; i < 40000; ++i)
        t.exec(QStringLiteral("INSERT INTO CLIENT (CLIENT, ADRESS, INN) VALUES ('ООО «Клиент %1»', "
                              "'%2', '77%3')")
                   .arg(i)
                   .arg(QStringLiteral("г. Москва, ул. Большая Дорогомиловская, д. %1, стр. 2, офис 415, "
                                       "вход со двора, третий этаж").arg(i))
                   .arg(i, 8, 10, QLatin1Char('0')));
    t.exec(QStringLiteral("COMMIT"));
    t.db.reset();
    const QString file = t.path();
    ASSERT_GT(QFileInfo(file).size(), qint64(256) * 4096 * 4) << "more pages than a few steps copy";
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        Office o(file);
        o.post();
        if (write(fds[1], "P", 1) != 1)
            _exit(3);
        for (;;)
            o.post();
    }
    close(fds[1]);
    char posting = 0;
    ASSERT_EQ(read(fds[0], &posting, 1), 1);
    close(fds[0]);
    QTemporaryDir copies;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        qint64 committed = 0;
        for (int tries = 0; tries < 50; ++tries) {
            try {
                committed = scalarIn(file, linesSql);
                break;
            } catch (const DataError &) {
                usleep(10000); // the child held the file for longer than the wait
            }
        }
        const QString copy = copies.path() + QStringLiteral("/copy%1.sqlite").arg(round);
        EXPECT_NO_THROW(backup::copyFile(file, copy));
        EXPECT_GE(scalarIn(copy, linesSql), committed);
        EXPECT_EQ(scalarIn(copy, QStringLiteral("SELECT count(*) FROM CLIENT")), 40001);
        const QStringList problems = problemsIn(copy);
        EXPECT_TRUE(problems.isEmpty()) << s(problems.join(QStringLiteral("; ")));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_GT(scalarIn(file, linesSql), 3) << "the child posted while the copies were taken";
}

// The copy at each normal exit: the newest ones are kept, as many as the setting says, and
// the copies made by hand are left alone.
TEST(ExitCopies, TheNewestAreKeptAsTheSettingSays)
{
    if (onServer())
        GTEST_SKIP() << "the exit copies of the SQLite file";
    struct Case {
        const char *setting; // null: no settings file
        int expectKept;
    };
    // Thirteen exits are more than the ten kept by default, so old copies have to go in each case.
    // A word in place of a number falls back to ten, while an explicit 0 keeps none.
    for (const Case c : {Case{nullptr, 10}, Case{"3", 3}, Case{"0", 0}, Case{"много", 10}}) {
        SCOPED_TRACE(c.setting ? c.setting : "no setting");
        TempDatabase t;
        seed(t);
        if (c.setting) {
            // QSettings writes its file at the latest when it is destroyed, at the end of this
            // block, which is before the first exit copy is made.
            QSettings ini(backup::settingsFileOf(t.path()), QSettings::IniFormat);
            ini.setValue(QStringLiteral("backup/keep"), QString::fromUtf8(c.setting));
        }
        const QString folder = backup::folderOf(t.path());
        // Made before the exit copies and so the oldest of them all. A removal that went by age
        // without looking at the prefix would take it first.
        backup::copyTo(*t.db, backup::datedName(folder, QStringLiteral("varnok")));
        QStringList made;
        for (int i = 0; i < 13; ++i) {
            // A new row before each copy makes the copies differ, so the newest can be told by its
            // contents and not just by its name.
            t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Склад %1')").arg(i));
            made << backup::makeExitCopy(*t.db);
        }
        const QStringList kept = backup::copies(folder, QLatin1String(backup::exitPrefix()));
        ASSERT_EQ(kept.size(), c.expectKept);
        // With 3 kept, the names must be those made for i = 10, 11 and 12, and the last of them
        // must hold the row added for 12.
        if (c.expectKept > 0) {
            EXPECT_EQ(kept.join(u' '), made.mid(made.size() - c.expectKept).join(u' ')); // the newest, oldest first
            EXPECT_EQ(scalarIn(kept.back(), QStringLiteral("SELECT count(*) FROM SKLAD WHERE NAME_SKALD = 'Склад 12'")), 1);
        }
        EXPECT_EQ(backup::copies(folder, QStringLiteral("varnok")).size(), 1); // the one made by hand
    }
}

// ---------------------------------------------------------------- restore

// A copy that cannot be written says so in Russian, names the copy and leaves nothing behind.
TEST(ExitCopies, ACopyThatCannotBeWrittenSaysWhyInRussian)
{
    if (onServer())
        GTEST_SKIP() << "the exit copies of the SQLite file";
    TempDatabase t;
    t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Основной склад')"));
    const QString target = backup::datedName(backup::folderOf(t.path()), QStringLiteral("varnok"));
    // A folder at that name stops the copy even for a user whose rights would override a read-only
    // mark.
    ASSERT_TRUE(QDir().mkpath(target + QStringLiteral(".part"))); // where the copy is written first
    try {
        backup::copyTo(*t.db, target);
        ADD_FAILURE() << "a copy was written";
    } catch (const DataError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не удалось сделать резервную копию %1: ").arg(target)))
            << s(e.message());
        EXPECT_TRUE(e.message().endsWith(QStringLiteral("файл базы данных не открывается"))) << s(e.message());
    }
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST_F(CliFolder, RestoreBringsBackTheCopyAndKeepsTheReplacedDatabase)
{
    initAndDemo();
    const QString copy = tmp.path() + QStringLiteral("/понедельник.sqlite");
    ASSERT_EQ(run({QStringLiteral("backup"), copy}), 0) << s(err);
    const QString monday = dump(copy);
    {
        // The block closes this connection before the tool runs, so the restore meets no other
        // user of the file.
        Database db;
        db.setSchema(&schema());
        db.openFile(file());
        db.exec(QStringLiteral("DELETE FROM TOV_SALE WHERE rowid % 2 = 0"));
        db.exec(QStringLiteral("UPDATE TOVAR SET PRICE_RASH = PRICE_RASH * 1000"));
    }
    const QString tuesday = dump(file());
    // Without a difference between the two days the comparisons below would hold even if the
    // restore did nothing.
    ASSERT_NE(tuesday, monday);

    ASSERT_EQ(run({QStringLiteral("restore"), copy}), 0) << s(err);
    EXPECT_EQ(dump(file()), monday);
    const QStringList replaced = backup::copies(backups(), QLatin1String(backup::replacedPrefix()));
    ASSERT_EQ(replaced.size(), 1);
    EXPECT_EQ(dump(replaced[0]), tuesday);
    EXPECT_TRUE(out.contains(copy) && out.contains(replaced[0])) << s(out);
    EXPECT_EQ(dump(copy), monday); // the copy itself is left as it was
    // A journal left beside the restored file would be applied to it at the next open.
    EXPECT_TRUE(companions(file()).isEmpty()) << s(companions(file()).join(' '));
    ASSERT_EQ(run({QStringLiteral("check")}), 0) << s(err);
}

// A copy of the program killed in the middle of an action leaves its journal behind: the
// restored copy must not have it played into it, and the kept database is the one as it stood
// before that action.
TEST_F(CliFolder, RestoreAfterACrashKeepsTheJournalAwayFromTheCopy)
{
    initAndDemo();
    const QString copy = tmp.path() + QStringLiteral("/copy.sqlite");
    ASSERT_EQ(run({QStringLiteral("backup"), copy}), 0) << s(err);
    {
        Database db;
        db.openFile(file());
        // Gives the live database a price that the copy lacks, so the two can be told apart after
        // the restore.
        db.exec(QStringLiteral("UPDATE TOVAR SET PRICE_RASH = 777777.77 WHERE ID_TOVAR = 1"));
    }
    // Has to be read before the crash: opening the file afterwards would itself roll the journal
    // back and use up the state the test needs.
    const QString beforeCrash = dump(file());
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        sqlite3 *raw = nullptr;
        sqlite3_open(file().toUtf8().constData(), &raw);
        // A tiny cache spills the half-done action into the file itself.
        sqlite3_exec(raw, "PRAGMA cache_size=1; BEGIN; UPDATE TOV_SALE SET COUNTRY = 'Разрушено', "
                          "PRICE = PRICE * 1000; UPDATE TOVAR SET OSTATOK = -1;", nullptr, nullptr, nullptr);
        // Sent after both updates have run and with no COMMIT, so the kill arrives in the middle
        // of an open transaction.
        if (write(fds[1], "M", 1) != 1)
            _exit(3);
        for (;;)
            pause();
    }
    close(fds[1]);
    char c = 0;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    close(fds[0]);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    // Makes sure that the crash really left something to recover; without the journal the rest
    // would test an ordinary restore.
    ASSERT_TRUE(QFileInfo::exists(file() + QStringLiteral("-journal"))) << "the crash left no journal";

    ASSERT_EQ(run({QStringLiteral("restore"), copy}), 0) << s(err);
    EXPECT_EQ(dump(file()), dump(copy));
    const QStringList replaced = backup::copies(backups(), QLatin1String(backup::replacedPrefix()));
    ASSERT_EQ(replaced.size(), 1);
    // The kept database has the price 777777.77 but none of the two unfinished updates: its own
    // journal was applied to it, and not to the restored copy.
    EXPECT_EQ(dump(replaced[0]), beforeCrash);
    EXPECT_EQ(run({QStringLiteral("check")}), 0) << s(err);
}

TEST_F(CliFolder, RestoreRefusesWhileTheProgramRunsAndRefusesADamagedCopy)
{
    initAndDemo();
    const QString books = dump(file());
    const QString good = tmp.path() + QStringLiteral("/good.sqlite");
    ASSERT_EQ(run({QStringLiteral("backup"), good}), 0) << s(err);
    {
        // The good copy gets another warehouse name, so a restore that went through by mistake
        // would show in the comparison of the books.
        Database db;
        db.setSchema(&schema());
        db.openFile(good);
        db.exec(QStringLiteral("UPDATE SKLAD SET NAME_SKALD = 'Другой'"));
    }
    const QString noTable = tmp.path() + QStringLiteral("/no-table.sqlite");
    ASSERT_TRUE(QFile::copy(good, noTable));
    {
        Database db;
        // Opened without the table definitions, as plain SQLite data, since the point is to leave
        // a table out.
        db.openFile(noTable);
        db.exec(QStringLiteral("DROP TABLE KASSA"));
    }
    const QString text = tmp.path() + QStringLiteral("/text.sqlite");
    {
        QFile f(text);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("не база данных\n").repeated(500));
    }
    struct Case {
        const char *what;
        QString file;
        bool programRuns;
        const char *inError;
    };
    // The first case uses the sound copy, so the claim is the one thing that can cause its
    // refusal. The other cases run without a claim, so there the copy itself must be the cause.
    for (const Case &c : {Case{"the program has it open", good, true, "уже открыта другой копией"},
                          Case{"a table is missing", noTable, false, "Kassa.db"},
                          Case{"not a database", text, false, "не является базой данных"},
                          Case{"no such file", tmp.path() + QStringLiteral("/нет.sqlite"), false, "нет.sqlite"}}) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop, so the claim is released before the next case begins.
        std::unique_ptr<DatabaseLock> program;
        if (c.programRuns)
            program = std::make_unique<DatabaseLock>(file());
        EXPECT_NE(run({QStringLiteral("restore"), c.file}), 0);
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.inError))) << s(err);
        // A refusal must come before anything is touched: the books are the same and no replaced
        // copy has been set aside.
        EXPECT_EQ(dump(file()), books);
        EXPECT_TRUE(backup::copies(backups(), QLatin1String(backup::replacedPrefix())).isEmpty());
    }
}

// What a backup or restore killed half way leaves is cleared by the next backup or restore:
// unfinished copies, the restore's scratch and incoming files, and the replaced database of a
// restore that never completed. One that completed keeps its replaced copy under its name; a
// copy another process is still writing is left alone.
TEST_F(CliFolder, WhatAKilledBackupOrRestoreLeftIsClearedByTheNextRun)
{
    initAndDemo();
    const QString books = dump(file());
    ASSERT_TRUE(QDir().mkpath(backups()));
    auto make = [](const QString &name, const QByteArray &bytes = QByteArray(70000, 'p')) {
        QFile f(name);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly)) << s(name);
        f.write(bytes);
    };
    const QString pending = backups() + QStringLiteral("/varnok-replaced-2026-12-21-101500.sqlite") +
                            QLatin1String(backup::pendingSuffix());
    struct Case {
        const char *what;
        const char *command;
        bool restoreSwapped; // killed after the copy took the database's place
    };
    for (const Case &c : {Case{"killed before the swap, then a backup", "backup", false},
                          Case{"killed after the swap, then a backup", "backup", true},
                          Case{"killed before the swap, then a restore", "restore", false}}) {
        SCOPED_TRACE(c.what);
        const QStringList leftovers = {
            backups() + QStringLiteral("/varnok-2026-12-21-101000.sqlite.part"),
            backups() + QStringLiteral("/varnok-2026-12-21-101000.sqlite.part-journal"),
            backups() + QStringLiteral("/varnok-exit-2026-12-21-101200.sqlite.part"),
            backup::restoreCheckFileOf(file()),
            backup::restoreCheckFileOf(file()) + QStringLiteral("-journal"),
            backup::restoreCheckFileOf(file()) + QStringLiteral(".part"),
            pending + QStringLiteral(".part"),
        };
        for (const QString &f : leftovers)
            make(f);
        QFile::copy(file(), pending);
        if (!c.restoreSwapped)
            QFile::copy(file(), backup::restoreIncomingOf(file()));
        QString copy;
        if (QLatin1String(c.command) == QLatin1String("backup")) {
            ASSERT_EQ(run({QStringLiteral("backup")}), 0) << s(err);
        } else {
            copy = tmp.path() + QStringLiteral("/copy.sqlite");
            QFile::remove(copy);
            ASSERT_EQ(run({QStringLiteral("backup"), copy}), 0) << s(err);
            // The backup has already cleared them; lay them again for the restore to meet.
            for (const QString &f : leftovers)
                make(f);
            QFile::copy(file(), pending);
            QFile::copy(file(), backup::restoreIncomingOf(file()));
            ASSERT_EQ(run({QStringLiteral("restore"), copy}), 0) << s(err);
        }
        for (const QString &f : leftovers)
            EXPECT_FALSE(QFileInfo::exists(f)) << s(f);
        EXPECT_FALSE(QFileInfo::exists(backup::restoreIncomingOf(file())));
        EXPECT_FALSE(QFileInfo::exists(pending));
        const QStringList replaced = backup::copies(backups(), QLatin1String(backup::replacedPrefix()));
        const int ownReplaced = QLatin1String(c.command) == QLatin1String("restore") ? 1 : 0;
        if (c.restoreSwapped) {
            ASSERT_EQ(replaced.size(), 1);
            EXPECT_EQ(replaced[0], pending.chopped(qsizetype(qstrlen(backup::pendingSuffix()))));
        } else {
            EXPECT_EQ(replaced.size(), ownReplaced) << s(replaced.join(u' '));
        }
        EXPECT_EQ(dump(file()), books);
        for (const QString &f : replaced)
            QFile::remove(f);
    }

    // A copy another process is writing now is its own: only the dead one goes.
    const QString live = backups() + QStringLiteral("/varnok-2026-12-21-110000.sqlite.part");
    const QString dead = backups() + QStringLiteral("/varnok-2026-12-21-100000.sqlite.part");
    make(dead);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        sqlite3 *raw = nullptr;
        sqlite3_open(live.toUtf8().constData(), &raw);
        sqlite3_exec(raw, "PRAGMA cache_size=1; BEGIN EXCLUSIVE; CREATE TABLE T (X); "
                          "INSERT INTO T SELECT randomblob(1000) FROM (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                          "SELECT i + 1 FROM n WHERE i < 200) SELECT i FROM n);", nullptr, nullptr, nullptr);
        if (write(fds[1], "L", 1) != 1)
            _exit(3);
        for (;;)
            pause();
    }
    close(fds[1]);
    char ready = 0;
    ASSERT_EQ(read(fds[0], &ready, 1), 1);
    close(fds[0]);
    EXPECT_EQ(run({QStringLiteral("backup")}), 0) << s(err);
    EXPECT_TRUE(QFileInfo::exists(live));
    EXPECT_FALSE(QFileInfo::exists(dead));
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(run({QStringLiteral("backup")}), 0) << s(err);
    EXPECT_FALSE(QFileInfo::exists(live)) << "its writer is gone";
}

// ---------------------------------------------------------------- other SQLite tools

TEST_F(CliFolder, TheStockShellChecksSortsAndCopiesAFreshDatabase)
{
    initAndDemo();
    const Shell check = shell(file(), QStringLiteral("PRAGMA integrity_check;"));
    // If the shell is not installed, the test stops here and shows that as the reason.
    ASSERT_EQ(check.rc, 0) << s(check.err);
    EXPECT_EQ(check.out.trimmed(), QStringLiteral("ok"));
    for (const TableDef &t : schemaTables())
        for (const FieldDef &f : t.fields) {
            // These are the columns the program sorts by its own Russian rules. The stock shell
            // does not have that collation, so sorting there works only if the column is declared
            // without it.
            if (!f.russianCollation)
                continue;
            const Shell sorted = shell(file(), QStringLiteral("SELECT \"%1\" FROM \"%2\" ORDER BY \"%1\" LIMIT 3;")
                                                   .arg(f.name, t.name));
            EXPECT_EQ(sorted.rc, 0) << s(t.name + QLatin1Char('.') + f.name) << ": " << s(sorted.err);
        }
    const QString copy = tmp.path() + QStringLiteral("/vacuumed.sqlite");
    // VACUUM INTO writes the whole database anew into another file. Equal dumps then show that
    // rows, rowids and counters came through.
    const Shell vacuum = shell(file(), QStringLiteral("VACUUM INTO '%1';").arg(copy));
    ASSERT_EQ(vacuum.rc, 0) << s(vacuum.err);
    EXPECT_EQ(dump(copy), dump(file()));
}

// The program's own lists still come in Russian alphabetical order regardless of case, also
// past the first page a table reads.
TEST(RussianOrder, TablesSortNamesInRussianOrderPastTheFirstPage)
{
    TempDatabase t;
    const QStringList stems = {QStringLiteral("ёжик"), QStringLiteral("Ель"), QStringLiteral("ЯБЛОКО"),
                               QStringLiteral("арбуз"), QStringLiteral("Жук"), QStringLiteral("еда"),
                               QStringLiteral("Zeta"), QStringLiteral("бор")};
    QStringList names;
    // The stems repeat after 8 names and the numbers after 25. As 8 and 25 share no factor, the
    // 200 names are all different. For i = 1 the name is stem 5 with 01, so the names go in
    // unsorted.
    for (int i = 0; i < 200; ++i)
        names << stems[(i * 5) % stems.size()] + QStringLiteral(" %1").arg(i % 25, 2, 10, QLatin1Char('0'));
    for (const QString &n : names) {
        auto st = t.db->prepare(QStringLiteral("INSERT INTO CLIENT (CLIENT) VALUES (?1)"));
        st.bind(1, n);
        st.run();
    }
    Table clients(*t.db, QStringLiteral("ClientTable"), QStringLiteral("Client.db"));
    // The order is chosen before the table is opened and read.
    clients.setIndexFields({QStringLiteral("CLIENT")});
    clients.open();
    QStringList shown;
    for (clients.first(); !clients.eof(); clients.next())
        shown << clients.fieldByName(u"CLIENT").asString();
    // A row skipped or read twice where one page meets the next would change the count, even if
    // the order still looked right.
    ASSERT_EQ(shown.size(), names.size());
    for (int i = 1; i < shown.size(); ++i)
        ASSERT_LE(russianCollate(shown[i - 1], shown[i]), 0) << s(shown[i - 1]) << " before " << s(shown[i]);
    // By character code the Latin name and the capital Cyrillic ones would come before this
    // lower-case word, so its first place shows that the Russian order is in use.
    EXPECT_TRUE(shown.front().startsWith(QStringLiteral("арбуз"))) << s(shown.front());
}

// ---------------------------------------------------------------- the old form

// The tables as older builds declared them: the program's collation on every name column, and
// none of the indexes added since.
void makeOldForm(const QString &file)
{
    Database db;
    db.setSchema(&schema());
    db.openFile(file, true);
    // The whole set of tables is created in one action; without the commit at the end none of it
    // would stay.
    Database::Action act(db);
    for (const TableDef &t : schemaTables()) {
        // Works on the text of today's statements. The replacement needs a column written exactly
        // as name, VARCHAR and size; if that form changes, nothing is replaced and no old form
        // results, which the integrity check in the test below would show.
        for (QString sql : createStatements(t)) {
            for (const FieldDef &f : t.fields)
                if (f.russianCollation)
                    sql.replace(QStringLiteral("\"%1\" VARCHAR(%2)").arg(f.name).arg(f.size),
                                QStringLiteral("\"%1\" VARCHAR(%2) COLLATE RU").arg(f.name).arg(f.size));
            // Becomes true for a statement that creates one of the later indexes; that statement
            // is then left out.
            bool later = false;
            for (const QString &i : indexesAddedLater())
                later = later || sql.startsWith(QStringLiteral("CREATE INDEX \"%1\" ").arg(i));
            if (!later)
                db.exec(sql);
        }
    }
    act.commit();
}

TEST_F(CliFolder, CheckNamesTheOldFormAndUpgradeConvertsItAfterACopy)
{
    QDir().mkpath(folder());
    makeOldForm(file());
    ASSERT_EQ(run({QStringLiteral("demo")}), 0) << s(err);
    {
        // Rows deleted at the end: the counters must survive the rewrite.
        Database db;
        db.setSchema(&schema());
        db.openFile(file());
        db.exec(QStringLiteral("DELETE FROM TOV_SALE WHERE ID_TOVAR_SALE = (SELECT max(ID_TOVAR_SALE) FROM TOV_SALE)"));
        db.exec(QStringLiteral("DELETE FROM CLIENT WHERE ID_CLIENT = (SELECT max(ID_CLIENT) FROM CLIENT)"));
    }
    ASSERT_NE(shell(file(), QStringLiteral("PRAGMA integrity_check;")).out.trimmed(), QStringLiteral("ok"));
    const QString before = dump(file());

    EXPECT_EQ(run({QStringLiteral("check")}), 1);
    EXPECT_TRUE(err.contains(QStringLiteral("старом виде")) && err.contains(QStringLiteral("varnok-cli upgrade"))) << s(err);
    EXPECT_TRUE(err.contains(QStringLiteral("TOVAR"))) << s(err);
    {
        Database db;
        db.setSchema(&schema());
        db.openFile(file());
        EXPECT_EQ(indexesToAdd(db).size(), 2u);
    }
    EXPECT_TRUE(out.contains(QStringLiteral("TOV_SALE_TOVAR_SALE")) && out.contains(QStringLiteral("TOV_PRIH_TOVAR_DOC")))
        << s(out);
    EXPECT_FALSE(err.contains(QStringLiteral("нет индекса"))) << "a lacking later index is no fault: " << s(err);

    {
        DatabaseLock program(file());
        EXPECT_NE(run({QStringLiteral("upgrade")}), 0);
        EXPECT_TRUE(err.contains(QStringLiteral("уже открыта"))) << s(err);
    }
    ASSERT_EQ(run({QStringLiteral("upgrade")}), 0) << s(err) << s(out);
    const QStringList kept = backup::copies(backups(), QLatin1String(backup::upgradePrefix()));
    ASSERT_EQ(kept.size(), 1);
    EXPECT_TRUE(out.contains(kept[0])) << s(out);
    EXPECT_EQ(dump(kept[0]), before);
    EXPECT_EQ(dump(file()), before);
    ASSERT_EQ(run({QStringLiteral("check")}), 0) << s(err);
    EXPECT_FALSE(out.contains(QStringLiteral("Совет"))) << s(out);
    {
        Database db;
        db.setSchema(&schema());
        db.openFile(file());
        EXPECT_TRUE(indexesToAdd(db).empty());
        // The tables it lacked came with the code books' first rows.
        auto units = db.prepare(QStringLiteral("SELECT count(*) FROM OKEI"));
        ASSERT_TRUE(units.step());
        EXPECT_EQ(units.int64(0), 11);
    }
    const Shell check = shell(file(), QStringLiteral("PRAGMA integrity_check; SELECT count(*) FROM TOVAR ORDER BY NAME_TOVAR;"));
    EXPECT_EQ(check.rc, 0) << s(check.err);
    EXPECT_TRUE(check.out.startsWith(QStringLiteral("ok\n"))) << s(check.out);
    // Once done, a second run changes nothing.
    ASSERT_EQ(run({QStringLiteral("upgrade")}), 0) << s(err);
    EXPECT_TRUE(out.contains(QStringLiteral("уже в новом виде"))) << s(out);
    EXPECT_EQ(backup::copies(backups(), QLatin1String(backup::upgradePrefix())).size(), 1);
}

} // namespace
