// The server really going away under a workstation: its connection cut by the administrator, the
// server stopped (fast or immediate) in the middle of a post, or restarted while the program sat
// idle. The program runs on a throwaway cluster of its own, so that stopping it disturbs no other
// test; it is stopped and removed at the end whatever happened.
//
// Every post goes through the data modules and their rules. After a fault nothing of the action
// may be stored (line, stock, header totals), the user gets one Russian message without the
// password, the row stays in edit with what was typed, and once the server is back the same post
// goes through on the same connection object, leaving exact stock and totals.
#include "AmountInWords.h"
#include "QtPrint.h"
#include "Table.h"
#include "Workstation.h"
#include "LocaleCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <thread>

using namespace varnok;
using namespace varnok::testing;

namespace {

// ---------------------------------------------------------------- the cluster

QString clusterFolder()
{
    const QString given = qEnvironmentVariable("VARNOK_FAULTS_CLUSTER");
    // Short: the server's socket path must stay under its length limit.
    return given.isEmpty() ? QStringLiteral("/tmp/varnok-faults-%1").arg(QCoreApplication::applicationPid()) : given;
}

// Runs the cluster script; false when it failed (its words are on stderr).
bool cluster(const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PG_SYNCHRONOUS_COMMIT"), QStringLiteral("on")); // a post told done outlives the stop
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(PG_CLUSTER_SCRIPT), args);
    return p.waitForFinished(120'000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

enum class Stop { Fast, Immediate };

bool serverDown(Stop how)
{
    return cluster({QStringLiteral("down"), clusterFolder(),
                    how == Stop::Fast ? QStringLiteral("fast") : QStringLiteral("immediate")});
}
bool serverUp() { return cluster({QStringLiteral("up"), clusterFolder()}); }

// Started before the first test, stopped and removed after the last, failed or not; should the
// program itself crash, CTest's cleanup step stops it.
class ClusterEnvironment : public ::testing::Environment {
public:
    void SetUp() override { ASSERT_TRUE(cluster({QStringLiteral("start"), clusterFolder()})) << "no test cluster"; }
    void TearDown() override { cluster({QStringLiteral("stop"), clusterFolder()}); }
};

// A password the alias carries and no message may show (the cluster trusts its local users, so
// it is never asked for).
const QString secret = QStringLiteral("Сейф-4711");
const QString database = QStringLiteral("faults");

QString serverAlias(const QString &db) { return QStringLiteral("host=%1 user=varnok dbname=%2").arg(clusterFolder(), db); }
QString workstationAlias() { return serverAlias(database) + QStringLiteral(" password=") + secret; }

std::unique_ptr<Database> connect(const QString &db = database)
{
    auto d = std::make_unique<Database>();
    d->setSchema(&schema());
    d->openAlias(serverAlias(db));
    return d;
}

qint64 scalar(Database &db, const QString &sql, const QVariant &arg = {})
{
    auto st = db.prepare(sql);
    if (arg.isValid())
        st.bind(1, arg);
    return st.step() ? st.int64(0) : -1;
}

// ---------------------------------------------------------------- the books

constexpr double openingStock[] = {1'250'000, 380'000, 96'500};
constexpr int products = int(std::size(openingStock));

void seedBooks()
{
    {
        auto admin = connect(QStringLiteral("postgres"));
        admin->exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(database));
        admin->exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8' LOCALE 'C.UTF-8'").arg(database));
    }
    auto db = connect();
    createTables(*db);
    Database::Action act(*db);
    db->exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Центральный')"));
    db->exec(QStringLiteral("INSERT INTO \"GROUP\" (NAME_KATEG, ID_SKLAD) VALUES ('Бакалея', 1)"));
    for (int p = 0; p < products; ++p)
        db->exec(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, PRICE_PRIH, PRICE_RASH, OSTATOK) "
                                "VALUES ('Товар %1', 1, %2, %3, %4)")
                     .arg(p + 1)
                     .arg(14'200.5 * (p + 1))
                     .arg(18'450.75 * (p + 1))
                     .arg(openingStock[p], 0, 'f', 0));
    db->exec(QStringLiteral("INSERT INTO CLIENT (CLIENT, INN) VALUES ('ООО \"Север\"', '6901234567')"));
    db->exec(QStringLiteral("INSERT INTO FIRMA (FIRMA, SEL) VALUES ('ЗАО \"Варнок\"', '+')"));
    act.commit();
}

// What is wrong with the words a user was shown for a lost server; empty when they are right:
// Russian, naming the database as shown (without its password), saying nothing was stored.
QString wrongWords(const QString &message, const QString &shown)
{
    if (message.isEmpty())
        return QStringLiteral("no message: the post went through");
    if (message.contains(secret) || message.contains(QStringLiteral("password"), Qt::CaseInsensitive))
        return QStringLiteral("the password is shown");
    if (!message.startsWith(QStringLiteral("Нет связи с сервером базы данных")))
        return QStringLiteral("not the lost-server words");
    if (!message.contains(QStringLiteral("ничего не сохранено")))
        return QStringLiteral("does not say nothing was stored");
    QString rest = message;
    rest.remove(shown);
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
    if (rest.contains(latin))
        return QStringLiteral("English words besides the database's name");
    return {};
}

// Ends the backend of the connection `pid` and waits until it is gone.
void cutConnection(qint64 pid)
{
    auto admin = connect(QStringLiteral("postgres"));
    auto st = admin->prepare(QStringLiteral("SELECT pg_terminate_backend(?1, 10000)"));
    st.bind(1, pid);
    ASSERT_TRUE(st.step());
    ASSERT_EQ(st.int64(0), 1) << "the backend did not end";
}

// Commits wait for a standby that never answers; that is how a commit the server has made but
// not yet answered is held still to be cut.
bool waitsForAStandby(Database &watch, qint64 pid)
{
    return scalar(watch, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?1 AND wait_event = 'SyncRep'"),
                  pid) == 1;
}

void commitsWaitForAStandby(bool on)
{
    auto admin = connect(QStringLiteral("postgres"));
    admin->exec(on ? QStringLiteral("ALTER SYSTEM SET synchronous_standby_names = 'varnok_nobody'")
                   : QStringLiteral("ALTER SYSTEM RESET synchronous_standby_names"));
    scalar(*admin, QStringLiteral("SELECT 1 FROM pg_reload_conf()"));
    if (!on)
        return;
    // The server takes the setting up a moment later; a commit of a probe's own shows when.
    for (int attempt = 0; attempt < 200; ++attempt) {
        auto probe = connect();
        const qint64 pid = scalar(*probe, QStringLiteral("SELECT pg_backend_pid()"));
        std::thread commit([&] {
            try {
                // Only a transaction that wrote waits.
                Database::Action act(*probe);
                probe->exec(QStringLiteral("UPDATE FIRMA SET FIRMA = FIRMA"));
                act.commit();
            } catch (const DataError &) {
            }
        });
        bool waited = false;
        for (int i = 0; i < 100 && !waited; ++i) {
            waited = waitsForAStandby(*admin, pid);
            if (!waited)
                QThread::msleep(2);
        }
        if (waited)
            cutConnection(pid);
        commit.join();
        if (waited)
            return;
    }
    FAIL() << "commits never came to wait for the standby";
}

struct Line {
    int product;
    double quantity, price;
};

struct ServerFaults : ::testing::Test {
    std::unique_ptr<Workstation> w;
    double sold[products] = {}; // taken from stock by the stored lines
    std::map<qint64, Line> lines; // the stored lines, as posted

    void SetUp() override
    {
        seedBooks();
        w = std::make_unique<Workstation>(workstationAlias());
        Table *doc = w->dm2->DocTable;
        doc->append();
        doc->fieldByName(u"DATA_SALE").setAsDate(QDate(2026, 3, 16));
        doc->fieldByName(u"N_NAKLAD").setAsString(QStringLiteral("Р-3071"));
        doc->fieldByName(u"ID_CLIENT").setAsInteger(1);
        doc->post();
        addLine({1, 30, 18'450.75});
        post(sales());
        addLine({2, 1'200, 36'901.5});
        post(sales());
    }
    void TearDown() override
    {
        if (w)
            w->db.setFaultInjector({});
        w.reset();
        // Whatever a test staged, the next one finds the server up and committing as usual.
        if (!QFileInfo::exists(clusterFolder() + QStringLiteral("/data/postmaster.pid")))
            serverUp();
        commitsWaitForAStandby(false);
    }

    Table *sales() const { return w->dm2->SaleTable; }
    void addLine(const Line &l)
    {
        Table *s = sales();
        s->append();
        s->fieldByName(u"ID_TOVAR").setAsInteger(l.product);
        s->fieldByName(u"PRICE").setAsFloat(l.price);
        s->fieldByName(u"KOLVO_TOVAR").setAsFloat(l.quantity);
        s->fieldByName(u"NDS").setAsFloat(20);
        s->fieldByName(u"NALOG").setAsFloat(5);
    }
    void editLine(qint64 rowid, const Line &l)
    {
        Table *s = sales();
        ASSERT_TRUE(s->moveToRowId(rowid));
        s->edit();
        s->fieldByName(u"ID_TOVAR").setAsInteger(l.product);
        s->fieldByName(u"PRICE").setAsFloat(l.price);
        s->fieldByName(u"KOLVO_TOVAR").setAsFloat(l.quantity);
    }
    // The line typed as a new one, or over the first stored one.
    void typeLine(bool newLine, const Line &l)
    {
        if (newLine)
            addLine(l);
        else
            editLine(lines.begin()->first, l);
    }
    // Posts what the line holds and notes it as stored.
    void post(Table *s)
    {
        const Line l{int(s->fieldByName(u"ID_TOVAR").asInteger()), s->fieldByName(u"KOLVO_TOVAR").asFloat(),
                     s->fieldByName(u"PRICE").asFloat()};
        s->post();
        noteStored(s->currentRowId(), l);
    }
    void noteStored(qint64 rowid, const Line &l)
    {
        // Stock moves by the quantity as a whole number, a half to the even one.
        if (const auto it = lines.find(rowid); it != lines.end())
            sold[it->second.product - 1] -= std::nearbyint(it->second.quantity);
        sold[l.product - 1] += std::nearbyint(l.quantity);
        lines[rowid] = l;
    }
    bool typedValuesKept(const Line &l) const
    {
        Table *s = sales();
        return s->fieldByName(u"ID_TOVAR").asInteger() == l.product && s->fieldByName(u"KOLVO_TOVAR").asFloat() == l.quantity &&
               s->fieldByName(u"PRICE").asFloat() == l.price;
    }

    // What is stored and not as the posts that went through left it, read on a connection of
    // its own; empty when all agrees.
    QStringList storedProblems()
    {
        QStringList out;
        auto db = connect();
        for (int p = 0; p < products; ++p) {
            auto st = db->prepare(QStringLiteral("SELECT OSTATOK FROM TOVAR WHERE ID_TOVAR = ?1"));
            st.bind(1, p + 1);
            if (!st.step() || st.value(0).toDouble() != openingStock[p] - sold[p])
                out << QStringLiteral("товар %1: остаток %2, должно быть %3")
                           .arg(p + 1)
                           .arg(st.value(0).toDouble(), 0, 'f', 3)
                           .arg(openingStock[p] - sold[p], 0, 'f', 3);
        }
        auto st = db->prepare(QStringLiteral("SELECT rowid, ID_TOVAR, KOLVO_TOVAR, PRICE FROM TOV_SALE ORDER BY rowid"));
        size_t n = 0;
        while (st.step()) {
            ++n;
            const auto it = lines.find(st.int64(0));
            if (it == lines.end()) {
                out << QStringLiteral("лишняя строка %1").arg(st.int64(0));
                continue;
            }
            if (st.int64(1) != it->second.product || st.value(2).toDouble() != it->second.quantity ||
                st.value(3).toDouble() != it->second.price)
                out << QStringLiteral("строка %1: %2 × %3 товара %4").arg(st.int64(0)).arg(st.value(2).toDouble()).arg(
                    st.value(3).toDouble()).arg(st.int64(1));
        }
        if (n != lines.size())
            out << QStringLiteral("строк %1, должно быть %2").arg(n).arg(lines.size());
        double total = 0;
        for (const auto &[id, l] : lines)
            total += l.quantity * l.price;
        auto head = db->prepare(QStringLiteral(
            "SELECT D.DOC_SUMMA, D.SUMMA_STRING, (SELECT SUM(SUMMA) FROM TOV_SALE L WHERE L.ID_SALE = D.ID_SALE), "
            "D.DOC_NDS, (SELECT SUM(SUMMA_NDS) FROM TOV_SALE L WHERE L.ID_SALE = D.ID_SALE) FROM DOC_SALE D"));
        if (!head.step())
            return out << QStringLiteral("нет документа");
        const double sum = head.value(2).toDouble();
        if (std::abs(head.value(0).toDouble() - sum) > 1e-6 || std::abs(sum - total) > 1e-6 * std::max(1.0, total))
            out << QStringLiteral("итог %1, строки %2, должно быть %3").arg(head.value(0).toDouble(), 0, 'f', 2).arg(sum, 0, 'f', 2).arg(
                total, 0, 'f', 2);
        if (head.value(1).toString() != AmountInWords(sum))
            out << QStringLiteral("сумма прописью: %1").arg(head.value(1).toString());
        if (std::abs(head.value(3).toDouble() - head.value(4).toDouble()) > 1e-6)
            out << QStringLiteral("НДС %1, строки %2").arg(head.value(3).toDouble()).arg(head.value(4).toDouble());
        return out;
    }
};

// ---------------------------------------------------------------- faults mid-post

enum class Fault {
    Cut,      // the administrator ends the workstation's server process
    StopFast, // the server is shut down, ending every connection
    StopImmediate,
};

const char *faultName(Fault f)
{
    switch (f) {
    case Fault::Cut:
        return "cut";
    case Fault::StopFast:
        return "stop -m fast";
    case Fault::StopImmediate:
        return "stop -m immediate";
    }
    return "?";
}

bool stage(Fault f, qint64 pid)
{
    if (f == Fault::Cut) {
        cutConnection(pid);
        return !::testing::Test::HasFatalFailure();
    }
    return serverDown(f == Fault::StopFast ? Stop::Fast : Stop::Immediate);
}

struct MidPost {
    const char *statement; // the fault comes just before the first statement starting so
    Fault fault;
    bool newLine; // a line being added, else one being changed
};

const MidPost midPost[] = {
    // The line itself, the stock it takes, the header's totals from the stored lines, the end.
    {"UPDATE \"TOV_SALE\"", Fault::Cut, false},
    {"UPDATE TOVAR", Fault::Cut, false},
    {"UPDATE \"DOC_SALE\"", Fault::Cut, false},
    {"COMMIT", Fault::Cut, false},
    {"INSERT INTO \"TOV_SALE\"", Fault::Cut, true},
    {"UPDATE \"DOC_SALE\"", Fault::Cut, true},
    {"UPDATE TOVAR", Fault::StopFast, false},
    {"COMMIT", Fault::StopFast, true},
    {"UPDATE \"DOC_SALE\"", Fault::StopImmediate, false},
    {"UPDATE TOVAR", Fault::StopImmediate, true},
};

TEST_F(ServerFaults, AFaultMidPostStoresNothingKeepsTheRowInEditAndTheSamePostGoesThroughOnceTheServerIsBack)
{
    const QString shown = w->db.displayName();
    ASSERT_FALSE(shown.contains(secret));
    int n = 0;
    for (const MidPost &c : midPost) {
        ++n;
        SCOPED_TRACE(::testing::Message() << faultName(c.fault) << " before " << c.statement
                                          << (c.newLine ? " (new line)" : " (changed line)"));
        const Line typed{1 + n % 2, double(40 + 7 * n), 18'450.75 + 101.25 * n};
        typeLine(c.newLine, typed);
        const Dataset::State state = sales()->state();
        const qint64 pid = scalar(w->db, QStringLiteral("SELECT pg_backend_pid()"));

        bool staged = false, serverGone = false;
        w->db.setFaultInjector([&](const QString &sql) {
            if (!staged && sql.startsWith(QLatin1String(c.statement))) {
                staged = true;
                serverGone = stage(c.fault, pid) && c.fault != Fault::Cut;
            }
            return false;
        });
        const QString why = refusal([&] { sales()->post(); });
        w->db.setFaultInjector({});
        ASSERT_TRUE(staged) << "the post ran no such statement";
        EXPECT_EQ(wrongWords(why, shown), QString()) << why.toStdString();
        EXPECT_EQ(sales()->state(), state);
        EXPECT_TRUE(typedValuesKept(typed));

        if (serverGone) {
            // Posted again while the server is still away: the same words, nothing lost.
            const QString again = refusal([&] { sales()->post(); });
            EXPECT_EQ(wrongWords(again, shown), QString()) << again.toStdString();
            EXPECT_EQ(sales()->state(), state);
            EXPECT_TRUE(typedValuesKept(typed));
            ASSERT_TRUE(serverUp());
        }
        EXPECT_EQ(storedProblems(), QStringList()) << "after the fault";
        // The same workstation, without opening anything again.
        EXPECT_EQ(refusal([&] { post(sales()); }), QString());
        EXPECT_EQ(sales()->state(), Dataset::State::Browse);
        EXPECT_EQ(storedProblems(), QStringList()) << "after the post";
    }
}

// ---------------------------------------------------------------- a fault while waiting for a lock

TEST_F(ServerFaults, AFaultWhileThePostWaitsForAnotherWorkstationsLockStoresNothing)
{
    const QString shown = w->db.displayName();
    const Fault faults[] = {Fault::Cut, Fault::StopFast};
    int n = 0;
    for (const Fault f : faults) {
        ++n;
        SCOPED_TRACE(faultName(f));
        const Line typed{1, double(500 + n), 18'450.75};
        editLine(lines.begin()->first, typed);
        const qint64 pid = scalar(w->db, QStringLiteral("SELECT pg_backend_pid()"));
        // Another workstation holds the product's row in an action of its own.
        auto other = connect();
        std::optional<Database::Action> holding(std::in_place, *other);
        other->lockRow(QStringLiteral("TOVAR"), 1);

        std::atomic<bool> waited = false, staged = false;
        std::thread fault([&] {
            // Once the post waits for the row, the fault comes.
            auto watch = connect(QStringLiteral("postgres"));
            for (int i = 0; i < 4'000 && !waited; ++i) {
                waited = scalar(*watch, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE pid = ?1 AND "
                                                       "wait_event_type = 'Lock'"),
                                pid) == 1;
                if (!waited)
                    QThread::msleep(1);
            }
            watch.reset();
            staged = f == Fault::Cut ? (cutConnection(pid), true) : serverDown(Stop::Fast);
        });
        // A server shutting down ends the other workstation's transaction too, and may let this
        // one's post finish before it ends its connection (seen once in many runs): then the
        // post went through whole, and says so.
        const QString why = refusal([&] { post(sales()); });
        fault.join();
        holding.reset();
        other.reset();
        ASSERT_TRUE(waited) << "the post did not wait for the other workstation's lock";
        ASSERT_TRUE(staged);
        if (f == Fault::Cut || !why.isEmpty()) {
            EXPECT_EQ(wrongWords(why, shown), QString()) << why.toStdString();
            EXPECT_EQ(sales()->state(), Dataset::State::Edit);
            EXPECT_TRUE(typedValuesKept(typed));
        } else {
            EXPECT_EQ(sales()->state(), Dataset::State::Browse);
        }
        if (f != Fault::Cut) {
            ASSERT_TRUE(serverUp());
        }
        EXPECT_EQ(storedProblems(), QStringList()) << "after the fault";
        if (sales()->state() == Dataset::State::Edit) {
            EXPECT_EQ(refusal([&] { post(sales()); }), QString());
        }
        EXPECT_EQ(storedProblems(), QStringList()) << "after the post";
    }
}

// ---------------------------------------------------------------- between actions

// The server restarted (or the connection cut) while the program sat idle: the program finds
// out only when it next speaks to it. Nothing was under way, so that is no reason to refuse
// the user's next post or F5.
TEST_F(ServerFaults, AServerRestartedWhileTheProgramWasIdleIsConnectedToAgainWithoutAWord)
{
    // A setting of the program's own outlives the connection it was made on.
    w->db.setLockWait(2'500);
    auto lockWait = [&] {
        auto st = w->db.prepare(QStringLiteral("SELECT current_setting('lock_timeout')"));
        return st.step() ? st.value(0).toString() : QString();
    };
    const Fault faults[] = {Fault::Cut, Fault::StopFast, Fault::StopImmediate};
    int n = 0;
    for (const Fault f : faults) {
        ++n;
        SCOPED_TRACE(faultName(f));
        const qint64 pid = scalar(w->db, QStringLiteral("SELECT pg_backend_pid()"));
        ASSERT_TRUE(stage(f, pid));
        if (f != Fault::Cut) {
            ASSERT_TRUE(serverUp());
        }
        // Another workstation's line, to be seen on F5.
        {
            auto other = connect();
            other->exec(QStringLiteral("UPDATE TOVAR SET NAME_TOVAR = 'Товар 1 (%1)' WHERE ID_TOVAR = 1").arg(n));
        }
        EXPECT_EQ(refusal([&] { w->dm2->TovarTable->refresh(); }), QString()) << "F5";
        EXPECT_EQ(refusal([&] { ASSERT_TRUE(w->dm2->TovarTable->moveToRowId(1)); }), QString());
        EXPECT_EQ(w->dm2->TovarTable->fieldByName(u"NAME_TOVAR").asString(), QStringLiteral("Товар 1 (%1)").arg(n));

        const qint64 again = scalar(w->db, QStringLiteral("SELECT pg_backend_pid()"));
        ASSERT_TRUE(stage(f, again));
        if (f != Fault::Cut) {
            ASSERT_TRUE(serverUp());
        }
        const Line typed{3, double(12 * n), 52'000.4};
        addLine(typed);
        EXPECT_EQ(refusal([&] { post(sales()); }), QString()) << "post";
        EXPECT_EQ(storedProblems(), QStringList());
        EXPECT_NE(scalar(w->db, QStringLiteral("SELECT pg_backend_pid()")), again);
        EXPECT_EQ(lockWait(), QStringLiteral("2500ms"));
    }
}

TEST_F(ServerFaults, APostWhileTheServerIsDownIsRefusedInRussianAndGoesThroughOnceItIsBack)
{
    const QString shown = w->db.displayName();
    for (const Stop how : {Stop::Fast, Stop::Immediate}) {
        SCOPED_TRACE(how == Stop::Fast ? "fast" : "immediate");
        const Line typed{2, how == Stop::Fast ? 4'500.0 : 45.5, 36'901.5};
        editLine(std::next(lines.begin())->first, typed);
        ASSERT_TRUE(serverDown(how));
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QString why = refusal([&] { sales()->post(); });
            EXPECT_EQ(wrongWords(why, shown), QString()) << why.toStdString();
            EXPECT_EQ(sales()->state(), Dataset::State::Edit);
            EXPECT_TRUE(typedValuesKept(typed));
        }
        // F5 meanwhile says the same and keeps the rows shown.
        const int shownRows = sales()->rowCount();
        sales()->cancel();
        const QString why = refusal([&] { sales()->refresh(); });
        EXPECT_EQ(wrongWords(why, shown), QString()) << why.toStdString();
        EXPECT_EQ(sales()->rowCount(), shownRows);
        ASSERT_TRUE(serverUp());
        editLine(std::next(lines.begin())->first, typed);
        EXPECT_EQ(refusal([&] { post(sales()); }), QString());
        EXPECT_EQ(storedProblems(), QStringList());
    }
}

// ---------------------------------------------------------------- the end of an action

// A rule may go on past a failed statement of its own; when the connection went meanwhile, the
// action's COMMIT must not run on a connection made again, where it would end no transaction
// and report success for what went with the old one.
TEST_F(ServerFaults, AnActionWhoseConnectionWentIsNeverCommittedOnANewConnection)
{
    auto db = connect();
    const qint64 before = scalar(*db, QStringLiteral("SELECT count(*) FROM SKLAD"));
    Database::Action act(*db);
    db->exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Северный')"));
    cutConnection(scalar(*db, QStringLiteral("SELECT pg_backend_pid()")));
    EXPECT_NE(refusal([&] { db->exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Южный')")); }), QString());
    const QString why = refusal([&] { act.commit(); });
    EXPECT_TRUE(why.startsWith(QStringLiteral("Нет связи с сервером базы данных"))) << why.toStdString();
    EXPECT_EQ(scalar(*connect(), QStringLiteral("SELECT count(*) FROM SKLAD")), before);
}

QString settingOf(Database &db, const char *name)
{
    auto st = db.prepare(QStringLiteral("SELECT current_setting('%1')").arg(QLatin1String(name)));
    return st.step() ? st.value(0).toString() : QString();
}

// The server committed, and the connection went before its answer came: cut, the program asks
// the server on a new connection and tells the post as done; stopped, it cannot ask, and says
// that it does not know rather than that nothing was stored.
TEST_F(ServerFaults, ACommitWhoseAnswerIsLostIsToldAsTheServerMadeIt)
{
    const QString shown = w->db.displayName();
    struct Case {
        Fault fault;
        bool newLine;
    } cases[] = {{Fault::Cut, true}, {Fault::Cut, false}, {Fault::StopFast, true}, {Fault::StopFast, false}};
    int n = 0;
    for (const Case &c : cases) {
        ++n;
        SCOPED_TRACE(::testing::Message() << faultName(c.fault) << (c.newLine ? " (new line)" : " (changed line)"));
        const Line typed{1 + n % 2, double(900 + 11 * n) + 0.5, 24'310.2 * n};
        typeLine(c.newLine, typed);
        const Dataset::State state = sales()->state();
        const qint64 pid = scalar(w->db, QStringLiteral("SELECT pg_backend_pid()"));
        commitsWaitForAStandby(true);
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(settingOf(w->db, "synchronous_standby_names"), QStringLiteral("varnok_nobody"));

        std::atomic<bool> waited = false, staged = false;
        std::thread fault([&] {
            auto watch = connect(QStringLiteral("postgres"));
            for (int i = 0; i < 10'000 && !waited; ++i) {
                waited = waitsForAStandby(*watch, pid);
                if (!waited)
                    QThread::msleep(1);
            }
            watch.reset();
            if (c.fault == Fault::Cut) {
                cutConnection(pid);
                commitsWaitForAStandby(false);
                staged = true;
            } else {
                staged = serverDown(Stop::Fast);
            }
        });
        const QString why = refusal([&] { post(sales()); });
        fault.join();
        ASSERT_TRUE(waited) << "the commit did not wait";
        ASSERT_TRUE(staged);
        if (c.fault == Fault::Cut) {
            EXPECT_EQ(why, QString());
            EXPECT_EQ(sales()->state(), Dataset::State::Browse);
        } else {
            EXPECT_TRUE(why.startsWith(QStringLiteral("Связь с сервером базы данных %1 прервалась").arg(shown)))
                << why.toStdString();
            EXPECT_TRUE(why.contains(QStringLiteral("неизвестно, сохранено ли"))) << why.toStdString();
            EXPECT_FALSE(why.contains(secret));
            EXPECT_EQ(sales()->state(), state);
            EXPECT_TRUE(typedValuesKept(typed));
            ASSERT_TRUE(serverUp());
            commitsWaitForAStandby(false);
            // It was stored; F5 shows it.
            sales()->cancel();
            w->dm2->DocTable->refresh();
            auto db = connect();
            const qint64 rowid = c.newLine ? scalar(*db, QStringLiteral("SELECT max(rowid) FROM TOV_SALE"))
                                           : lines.begin()->first;
            noteStored(rowid, typed);
            ASSERT_TRUE(sales()->moveToRowId(rowid));
            EXPECT_TRUE(typedValuesKept(typed));
        }
        EXPECT_EQ(storedProblems(), QStringList());
    }
}

// ---------------------------------------------------------------- a workstation killed mid-post

// The other workstation, a process of its own: changes the quantity of one sales line and posts.
//   server_faults_test --post ALIAS ROWID QUANTITY
int postOneLine(const QStringList &args)
{
    try {
        Workstation other(args.value(2));
        Table *s = other.dm2->SaleTable;
        other.dm2->DocTable->refresh();
        if (!s->moveToRowId(args.value(3).toLongLong()))
            return 3;
        s->edit();
        s->fieldByName(u"KOLVO_TOVAR").setAsFloat(args.value(4).toDouble());
        s->post();
    } catch (const DataError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.message()));
        return 1;
    }
    return 0;
}

const QString killedName = QStringLiteral("varnok_killed");

qint64 killedBackends(Database &watch, const QString &waiting)
{
    return scalar(watch,
                  QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE application_name = ?1") + waiting, killedName);
}

// Four workstations killed at random points are in the several-workstations test; here the
// kill comes where the post has written the line and the header's totals and waits to take the
// stock, so there is something half done to leave behind.
TEST_F(ServerFaults, AWorkstationKilledMidPostLeavesNothingHalfWrittenAndNoLockBehind)
{
    const qint64 line = lines.begin()->first;
    const int product = lines.begin()->second.product;
    auto holder = connect();
    std::optional<Database::Action> holding(std::in_place, *holder);
    holder->lockRow(QStringLiteral("TOVAR"), product);

    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedChannels);
    other.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--post"), serverAlias(database) + QStringLiteral(" application_name=") + killedName,
                 QString::number(line), QStringLiteral("777")});
    ASSERT_TRUE(other.waitForStarted());
    auto watch = connect(QStringLiteral("postgres"));
    bool waiting = false;
    for (int i = 0; i < 20'000 && !waiting && other.state() == QProcess::Running; i += 5) {
        waiting = killedBackends(*watch, QStringLiteral(" AND wait_event_type = 'Lock'")) == 1;
        if (!waiting)
            QThread::msleep(5);
    }
    ASSERT_TRUE(waiting) << "the other workstation's post did not come to wait for the stock";
    // What it has written so far is its own: the line is held by its transaction.
    {
        auto probe = connect();
        probe->setLockWait(50);
        Database::Action act(*probe);
        EXPECT_NE(refusal([&] { probe->lockRow(QStringLiteral("TOV_SALE"), line); }), QString())
            << "the line was not written yet";
    }
    other.kill();
    ASSERT_TRUE(other.waitForFinished(10'000));
    EXPECT_EQ(other.exitStatus(), QProcess::CrashExit);
    holding.reset();
    holder.reset();
    // The server ends the transaction once it finds its workstation gone.
    bool gone = false;
    for (int i = 0; i < 20'000 && !gone; i += 5) {
        gone = killedBackends(*watch, {}) == 0;
        if (!gone)
            QThread::msleep(5);
    }
    ASSERT_TRUE(gone) << "the killed workstation's transaction is still open";
    EXPECT_EQ(storedProblems(), QStringList()) << "after the kill";
    // Nothing of it is left in the way of the workstations still running.
    w->dm2->DocTable->refresh();
    editLine(line, {product, 778, 18'450.75});
    EXPECT_EQ(refusal([&] { post(sales()); }), QString());
    EXPECT_EQ(storedProblems(), QStringList()) << "after the post";
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!useEnvironmentLocale())
        return 1;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    if (app.arguments().value(1) == QLatin1String("--post"))
        return postOneLine(app.arguments());
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new ClusterEnvironment);
    return RUN_ALL_TESTS();
}
