// The database file as the office meets it: copied while the program runs, its journal removed,
// opened by a second copy, locked, on a full or read-only disk, backed up and restored.
#include "DatabaseLock.h"
#include "DiskFaults.h"
#include "CheckDatabase.h"
#include "Modules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <cmath>
#include <csignal>
#include <map>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace varnok;
using namespace varnok::testing;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

// A firm's catalogue with large prices and one sales document to post lines into.
void seed(TempDatabase &t)
{
    seedCatalogue(t, {1'250'000.0, 480'000.0, 96'500.0, 12'000.0});
    t.exec(QStringLiteral("INSERT INTO DOC_SALE (DATA_SALE, CLIENT, ID_CLIENT) VALUES ('2026-03-02', 'ООО \"Ромашка\"', 1)"));
}

// Posts one sales line through the rules; popular products come up more often.
void postLine(TDataModule2 &dm2, int n)
{
    static const int popularity[] = {1, 1, 1, 1, 2, 2, 3, 4};
    Table *line = dm2.SaleTable;
    line->append();
    line->fieldByName(u"ID_TOVAR").setAsInteger(popularity[n % 8]);
    line->fieldByName(u"PRICE").setAsFloat(125'430.5 + n);
    line->fieldByName(u"KOLVO_TOVAR").setAsFloat(1 + n % 5);
    line->post();
}

qint64 scalarIn(const QString &file, const QString &sql)
{
    Database db;
    db.setSchema(&schema());
    db.openFile(file);
    auto st = db.prepare(sql);
    return st.step() ? st.int64(0) : -1;
}

QStringList companions(const QString &file)
{
    const QFileInfo fi(file);
    return fi.dir().entryList({fi.fileName() + QStringLiteral("-*")}, QDir::Files | QDir::Hidden);
}

const QString stockSql = QStringLiteral("SELECT CAST(sum(OSTATOK) * 100 AS INTEGER) FROM TOVAR");
const QString linesSql = QStringLiteral("SELECT count(*) FROM TOV_SALE");

// ---------------------------------------------------------------- the file alone

// Between actions nothing stored may live outside varnok.sqlite: a copy of that one file,
// taken while the program still has it open, holds every post.
TEST(FileAlone, ACopyTakenWhileOpenHoldsEveryPost)
{
    TempDatabase t;
    seed(t);
    QTemporaryDir copies;
    Modules m(t);
    m.dm2->DocTable->first();
    for (int n = 0; n < 12; ++n) {
        postLine(*m.dm2, n);
        EXPECT_TRUE(companions(t.path()).isEmpty()) << "after post " << n << ": " << s(companions(t.path()).join(' '));
        const QString copy = copies.path() + QStringLiteral("/copy%1.sqlite").arg(n);
        ASSERT_TRUE(QFile::copy(t.path(), copy));
        EXPECT_EQ(scalarIn(copy, linesSql), n + 1) << "copy after post " << n;
        EXPECT_EQ(scalarIn(copy, stockSql), t.scalar(stockSql)) << "copy after post " << n;
    }
}

// A journal file removed by hand between actions takes nothing with it.
TEST(FileAlone, RemovingJournalFilesBetweenActionsLosesNothing)
{
    TempDatabase t;
    seed(t);
    qint64 stock = 0;
    {
        Modules m(t);
        m.dm2->DocTable->first();
        for (int n = 0; n < 8; ++n) {
            postLine(*m.dm2, n);
            for (const QString &f : companions(t.path()))
                QFile::remove(QFileInfo(t.path()).dir().filePath(f));
            // Another connection, as a backup tool would open, sees the post at once.
            EXPECT_EQ(scalarIn(t.path(), linesSql), n + 1) << "after post " << n;
        }
        stock = t.scalar(stockSql);
    }
    t.reopen();
    EXPECT_EQ(t.scalar(linesSql), 8);
    EXPECT_EQ(t.scalar(stockSql), stock);
}

// A file left in write-ahead-log mode by an older build is switched over when opened, and what
// its log held is kept.
TEST(FileAlone, AFileInWalModeIsSwitchedOverOnOpen)
{
    TempDatabase t;
    seed(t);
    t.db.reset();
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(t.path().toUtf8().constData(), &raw), SQLITE_OK);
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
    EXPECT_EQ(t.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD WHERE NAME_SKALD = 'Северный'")), 1);
    EXPECT_TRUE(companions(t.path()).isEmpty()) << s(companions(t.path()).join(' '));
}

// ---------------------------------------------------------------- a second copy

// A child process that claims the database and waits to be killed.
struct LockingChild {
    pid_t pid = -1;
    explicit LockingChild(const QString &file)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            DatabaseLock lock(file);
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
    try {
        DatabaseLock second(file);
    } catch (const DataError &e) {
        return e.message();
    }
    return {};
}

TEST(SecondCopy, IsRefusedWithTheDatabaseNamedWhileTheFirstRuns)
{
    TempDatabase t;
    {
        DatabaseLock first(t.path());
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
    TempDatabase t;
    LockingChild child(t.path());
    ASSERT_GT(child.pid, 0);
    EXPECT_TRUE(DatabaseLock::heldElsewhere(t.path()));
    const QString why = lockRefusal(t.path());
    EXPECT_TRUE(why.contains(QString::number(child.pid))) << s(why);
    child.crash();
    ASSERT_TRUE(QFileInfo::exists(DatabaseLock::lockFileOf(t.path()))); // the crash left it
    EXPECT_FALSE(DatabaseLock::heldElsewhere(t.path()));
    EXPECT_TRUE(lockRefusal(t.path()).isEmpty());
}

// ---------------------------------------------------------------- the fault table

const std::map<qint64, double> startStock = {{1, 1'250'000.0}, {2, 480'000.0}, {3, 96'500.0}, {4, 12'000.0}};

// What is wrong with the stored books: the file's own check, the stock against the sold lines,
// the header total against its lines.
QStringList problemsIn(const QString &file)
{
    Database db;
    db.setSchema(&schema());
    db.openFile(file);
    QStringList out = cli::databaseProblems(db);
    std::map<qint64, double> expect = startStock;
    {
        auto st = db.prepare(QStringLiteral("SELECT ID_TOVAR, sum(KOLVO_TOVAR) FROM TOV_SALE GROUP BY ID_TOVAR"));
        while (st.step())
            expect[st.int64(0)] -= st.value(1).toDouble();
    }
    auto st = db.prepare(QStringLiteral("SELECT ID_TOVAR, OSTATOK FROM TOVAR"));
    while (st.step())
        if (std::abs(st.value(1).toDouble() - expect[st.int64(0)]) > 1e-6)
            out << QStringLiteral("товар %1: остаток %2, ожидался %3").arg(st.int64(0)).arg(st.value(1).toDouble()).arg(expect[st.int64(0)]);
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
    std::unique_ptr<TDataModule2> dm2;
    int posted = 0;

    explicit Office(const QString &f) : file(f)
    {
        db = std::make_unique<Database>();
        db->setSchema(&schema());
        db->openFile(file);
        dm2 = std::make_unique<TDataModule2>(*db);
        installSalesRules(*dm2);
        dm2->DocTable->first();
    }
    // One post; false (and the row given up, as the user does after the message) when refused.
    bool post(QString *why = nullptr)
    {
        try {
            postLine(*dm2, posted);
            ++posted;
            return true;
        } catch (const DataError &e) {
            if (why)
                *why = e.message();
            dm2->SaleTable->cancel();
            return false;
        }
    }
    qint64 lines() const
    {
        auto st = db->prepare(linesSql);
        return st.step() ? st.int64(0) : -1;
    }
    void close()
    {
        dm2.reset();
        db.reset();
    }
};

struct FaultCase {
    const char *name;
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
    while (filler.write(block) == block.size() && filler.flush()) {
    }
}

TEST(FaultTable, EveryFaultLeavesTheBooksWholeAndTheFileSound)
{
    const std::vector<FaultCase> cases = {
        {"another program holds a write lock during a post", 0, [](Office &o, SmallDisk *) {
             sqlite3 *other = nullptr;
             EXPECT_EQ(sqlite3_open(o.file.toUtf8().constData(), &other), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
             const qint64 before = o.posted;
             QString why;
             EXPECT_FALSE(o.post(&why));
             EXPECT_FALSE(why.isEmpty());
             sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
             sqlite3_close(other);
             EXPECT_EQ(o.lines(), before);
             EXPECT_TRUE(o.post()) << "the lock is gone";
             return true;
         }},
        {"a read-only folder", 4 << 20, [](Office &o, SmallDisk *disk) {
             o.close(); // a disk with files open for writing cannot turn read-only
             if (!disk->makeReadOnly())
                 return false;
             const QString lockWhy = lockRefusal(o.file);
             EXPECT_TRUE(lockWhy.contains(QStringLiteral("только для чтения"))) << s(lockWhy);
             try {
                 Office again(o.file);
                 ADD_FAILURE() << "opened for writing on a read-only disk";
             } catch (const DataError &e) {
                 EXPECT_TRUE(e.message().contains(QStringLiteral("только для чтения"))) << s(e.message());
                 EXPECT_FALSE(e.message().contains(QStringLiteral("не является базой данных"))) << s(e.message());
             }
             disk->makeWritable();
             Office again(o.file);
             EXPECT_TRUE(again.post()) << "writable again";
             return true;
         }},
        {"a second copy of the program", 0, [](Office &o, SmallDisk *) {
             DatabaseLock first(o.file);
             EXPECT_FALSE(lockRefusal(o.file).isEmpty());
             EXPECT_TRUE(o.post());
             return true;
         }},
        {"journal files removed between posts", 0, [](Office &o, SmallDisk *) {
             for (int i = 0; i < 3; ++i) {
                 for (const QString &f : companions(o.file))
                     QFile::remove(QFileInfo(o.file).dir().filePath(f));
                 EXPECT_TRUE(o.post());
             }
             return true;
         }},
        {"the disk fills up", 1 << 20, [](Office &o, SmallDisk *disk) {
             if (disk->mounted()) {
                 fillDisk(disk->path());
             } else {
                 // No disk of its own here: the file may not grow past its present size.
                 auto pages = o.db->prepare(QStringLiteral("PRAGMA page_count"));
                 EXPECT_TRUE(pages.step());
                 o.db->exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages.int64(0)));
             }
             QString why;
             int refusedAt = -1;
             for (int i = 0; i < 3000 && refusedAt < 0; ++i)
                 if (!o.post(&why))
                     refusedAt = i;
             EXPECT_GE(refusedAt, 0) << "the disk never filled";
             EXPECT_TRUE(why.contains(QStringLiteral("full"))) << s(why);
             EXPECT_EQ(o.lines(), o.posted);
             QFile::remove(disk->path() + QStringLiteral("/filler"));
             o.db->exec(QStringLiteral("PRAGMA max_page_count = 1073741823"));
             EXPECT_TRUE(o.post()) << "space again";
             return true;
         }},
    };
    for (const FaultCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDatabase t;
        seed(t);
        t.db.reset();
        std::unique_ptr<SmallDisk> disk;
        QString file = t.path();
        if (c.diskBytes > 0) {
            disk = std::make_unique<SmallDisk>(t.dir.path(), c.diskBytes);
            file = disk->path() + QStringLiteral("/varnok.sqlite");
            ASSERT_TRUE(QFile::copy(t.path(), file));
        }
        bool arranged = false;
        {
            Office o(file);
            for (int i = 0; i < 5; ++i)
                ASSERT_TRUE(o.post());
            arranged = c.run(o, disk.get());
            o.close();
        }
        if (!arranged) {
            std::printf("[  NOTE    ] %s: cannot be arranged on this machine\n", c.name);
            continue;
        }
        const QStringList problems = problemsIn(file);
        EXPECT_TRUE(problems.isEmpty()) << s(problems.join(QStringLiteral("; ")));
    }
}

} // namespace
