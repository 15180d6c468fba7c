// Four workstations post into the same books at once, each a process of its own through the
// data modules and rules; then the books must agree with every workstation's log and with the
// rules, and `check` must find nothing. Once more with one workstation killed part way.
#include "CheckDatabase.h"
#include "SharedBooks.h"
#include "TempDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <map>
#include <gtest/gtest.h>

using namespace varnok;
using namespace varnok::testing;

namespace {

constexpr int workstations = 4;
constexpr int steps = 500;
// The workstation to be killed has no end of its own: on a loaded machine it could otherwise
// finish its steps before the test gets round to killing it.
constexpr int untilKilled = 1'000'000;

struct FourWorkstations : ::testing::Test {
    TempDatabase t;
    std::vector<std::unique_ptr<QProcess>> running;

    void SetUp() override
    {
        books::seed(*t.db);
        t.db->close();
    }
    QString logOf(int i) const { return t.dir.filePath(QStringLiteral("workstation-%1.log").arg(i)); }
    // The first workstation takes `firstSteps`, the others `steps` each.
    void startAll(int firstSteps = steps)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(Database::aliasName), t.alias());
        for (int i = 0; i < workstations; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessEnvironment(env);
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QStringLiteral(WORKSTATION_WORKER),
                     {QString::number(i + 1), QString::number(i == 0 ? firstSteps : steps), QString::number(1'000 + i),
                      logOf(i)});
            ASSERT_TRUE(p->waitForStarted()) << p->errorString().toStdString();
            running.push_back(std::move(p));
        }
    }
    int loggedLines(int i) const
    {
        QFile f(logOf(i));
        return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
    }
    void waitAll()
    {
        for (auto &p : running) {
            EXPECT_TRUE(p->waitForFinished(600'000));
            if (p->exitStatus() == QProcess::NormalExit) {
                EXPECT_EQ(p->exitCode(), 0);
            }
        }
    }
    QStringList problems(std::vector<books::Log> &logs)
    {
        for (int i = 0; i < workstations; ++i)
            logs.push_back(books::readLog(logOf(i)));
        Database db; // on SQLite the first to open the file after a kill puts back what was half written
        db.setSchema(&schema());
        db.openAlias(t.alias());
        QStringList out = books::check(db, logs);
        out << cli::databaseProblems(db) << cli::bookProblems(db);
        return out;
    }
};

TEST_F(FourWorkstations, PostingTogetherLeaveTheBooksAsTheRulesAndTheLogsSay)
{
    startAll();
    waitAll();
    std::vector<books::Log> logs;
    const QStringList wrong = problems(logs);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
    int capped = 0;
    std::map<QString, int> returnActions; // table and what was done
    for (const books::Log &l : logs) {
        EXPECT_TRUE(l.unfinished.isEmpty());
        EXPECT_EQ(int(l.writes.size()) + l.refused, steps);
        capped += l.capped;
        for (const books::Write &w : l.writes)
            if (w.table.startsWith(QLatin1String("DOC_VOZ")))
                ++returnActions[w.table + QLatin1Char(' ') + w.op];
    }
    // The returns asked back more than their lines had, and each kind went every way.
    EXPECT_GT(capped, 0);
    for (const char *table : {"DOC_VOZP", "DOC_VOZV"})
        for (const char *op : {"ins", "upd", "post", "unpost", "del"})
            EXPECT_GT(returnActions[QStringLiteral("%1 %2").arg(QLatin1String(table), QLatin1String(op))], 0) << table << ' ' << op;
}

TEST_F(FourWorkstations, AWorkstationKilledPartWayLeavesNothingHalfWritten)
{
    startAll(untilKilled);
    QElapsedTimer waited;
    waited.start();
    while (loggedLines(0) < steps / 2 && waited.elapsed() < 300'000)
        QThread::msleep(5);
    running[0]->kill(); // SIGKILL: no handler runs, whatever it was writing is cut off
    waitAll();
    EXPECT_EQ(running[0]->exitStatus(), QProcess::CrashExit);
    std::vector<books::Log> logs;
    const QStringList wrong = problems(logs);
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(u'\n').toStdString();
    // Killed part way, after a good many actions of its own had gone through.
    EXPECT_GE(int(logs[0].writes.size()) + logs[0].refused, steps / 5);
}

} // namespace
