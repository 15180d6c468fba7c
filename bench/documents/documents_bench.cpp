// The cost of one user action with its whole cascade on the big data set, beside the bare SQLite
// statements that do the same work; the cash post also on a book of 500 000 entries.
// Set VARNOK_BENCH_DB to a folder made by
// `varnok-cli init && varnok-cli demo --big`; otherwise one is made in a temporary folder.
// With VARNOK_BENCH_PG naming a server database (a connection string), the sales-line post is
// also measured there, beside bare libpq doing the same statements; an empty database first
// gets the big data set through `varnok-cli copy`.
// Ours and bare take turns iteration by iteration, so both meet the same load; beside the two
// medians the summary gives the median of the pairs' own ratios and their range.
#include "BenchSupport.h"
#include "CashRules.h"
#include "DocumentRules.h"
#include "Schema.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <libpq-fe.h>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

using namespace varnok;
using varnok::bench::bigDemoFolder;
using varnok::bench::median;

namespace {

QString folder;
QString server; // VARNOK_BENCH_PG, loaded with the big data set; empty: SQLite only
QString busyFolder; // the same books with ten times the cash entries
std::map<std::string, std::vector<double>> samples; // microseconds per iteration

// A copy of the books whose cash days hold ten times the entries: 300 000 in, 200 000 out.
QString makeBusyBook(QTemporaryDir &tmp)
{
    const QString to = tmp.path() + QStringLiteral("/varnok.sqlite");
    if (!QFile::copy(folder + QStringLiteral("/varnok.sqlite"), to))
        qFatal("cannot copy the books");
    Database db;
    db.setSchema(&schema());
    db.openFile(to);
    Database::Action act(db);
    for (const char *t : {"VH_KASSA (ID_KASSA, OT_KOGO, VHOD_ZA_CHTO, VHOD_SUMMA)",
                          "IS_KASSA (ID_KASSA, KOMU, ISHOD_ZA_CHTO, ISHOD_SUMMA)"}) {
        const QString table = QString::fromLatin1(t).section(QLatin1Char(' '), 0, 0);
        const QString cols = QString::fromLatin1(t).section(QLatin1Char(' '), 1).remove(QLatin1Char('(')).remove(QLatin1Char(')'));
        db.exec(QStringLiteral("CREATE TEMP TABLE ONE_DAY AS SELECT %1 FROM %2").arg(cols, table));
        for (int i = 0; i < 9; ++i)
            db.exec(QStringLiteral("INSERT INTO %1 SELECT %2 FROM ONE_DAY").arg(QString::fromLatin1(t), cols));
        db.exec(QStringLiteral("DROP TABLE ONE_DAY"));
    }
    act.commit();
    db.exec(QStringLiteral("ANALYZE"));
    auto n = db.prepare(QStringLiteral("SELECT (SELECT count(*) FROM VH_KASSA) + (SELECT count(*) FROM IS_KASSA)"));
    if (!n.step() || n.int64(0) < 500000)
        qFatal("the busy book has fewer than 500 000 entries");
    return tmp.path();
}

struct World {
    Database db;
    std::unique_ptr<TDataModule2> dm2;
    std::unique_ptr<TDataModule3> dm3;
    explicit World(const QString &alias = folder)
    {
        db.setSchema(&schema());
        db.openAlias(alias);
        dm2 = std::make_unique<TDataModule2>(db);
        installSalesRules(*dm2);
        dm3 = std::make_unique<TDataModule3>(db);
        installCashRules(*dm3);
        dm2->DocTable->moveTo(100);
        if (dm2->SaleTable->isEmpty())
            qFatal("the data set has no sales line under document 100");
        // The goods grid's current product is the best-seller, whose histories are the longest.
        auto best = db.prepare(QStringLiteral("SELECT ID_TOVAR FROM TOV_SALE GROUP BY ID_TOVAR ORDER BY count(*) DESC LIMIT 1"));
        if (!best.step() || best.int64(0) != dm2->TovarTable->fieldByName(u"ID_TOVAR").asInteger())
            qFatal("the goods grid's current product is not the best-seller: make the data with demo --big");
    }
};

void record(const char *name, double us) { samples[name].push_back(us); }

std::map<std::string, std::vector<double>> pairRatios; // ours over bare, pair by pair

// One run of a measured action, in microseconds; what it sets up first is not counted.
using Step = std::function<double()>;

// Ours and the bare statements take turns iteration by iteration, each going first in every
// other pair, so that a change in the machine's load falls on both alike; the pair's own ratio
// is kept beside the two times.
void runPaired(benchmark::State &state, const Step &ours, const Step &bare, const char *oursName, const char *bareName)
{
    bool oursFirst = true;
    for (auto _ : state) {
        double a, b;
        if (oursFirst) {
            a = ours();
            b = bare();
        } else {
            b = bare();
            a = ours();
        }
        oursFirst = !oursFirst;
        record(oursName, a);
        record(bareName, b);
        pairRatios[oursName].push_back(b > 0 ? a / b : 0.0);
        state.SetIterationTime((a + b) / 1e6);
    }
    state.counters["ours_us"] = median(samples[oursName]);
    state.counters["bare_us"] = median(samples[bareName]);
    state.counters["ratio"] = median(pairRatios[oursName]);
}

double elapsedUs(const QElapsedTimer &t) { return t.nsecsElapsed() / 1000.0; }

// The program's post of a line of document 100 and, for the bare side, another line of the
// same document with its product: the two sides must not write the same row, or the program
// would rightly refuse its post as changed by another user.
struct SalesLineSetup {
    qint64 line, doc, tovar, kateg;
    qint64 shown; // the goods grid's current product, whose histories every post refreshes
};

SalesLineSetup bareSalesLine(World &w)
{
    SalesLineSetup s;
    s.doc = w.dm2->DocTable->currentRowId();
    s.kateg = w.dm2->KategTable->fieldByName(u"ID_KATEG").asInteger();
    s.shown = w.dm2->TovarTable->fieldByName(u"ID_TOVAR").asInteger();
    auto other = w.db.prepare(QStringLiteral("SELECT rowid, ID_TOVAR FROM TOV_SALE WHERE ID_SALE = ?1 AND rowid <> ?2 "
                                             "ORDER BY rowid LIMIT 1"));
    other.bind(1, s.doc);
    other.bind(2, w.dm2->SaleTable->currentRowId());
    if (!other.step())
        qFatal("document 100 has a single line: the bare side needs another");
    s.line = other.int64(0);
    s.tovar = other.int64(1);
    return s;
}

// Edit a line's quantity and post it: line sums, header totals and words, stock, goods reopen,
// history refresh, all in one transaction.
Step postSalesLineStep(World &w)
{
    return [&w, q = 1.0]() mutable {
        Table *line = w.dm2->SaleTable;
        QElapsedTimer t;
        t.start();
        line->edit();
        line->fieldByName(u"KOLVO_TOVAR").setAsFloat(q);
        line->post();
        q = q == 1 ? 2 : 1;
        return elapsedUs(t);
    };
}

// The same statements as the bare SQLite post below, straight through libpq over the server's
// socket: each prepared once, as the engine does, and run with text parameters. Orders put
// NULLs first, as SQLite sorts them and as the server's indexes are made, or no index could
// hand the rows out in order.
class BarePg {
public:
    explicit BarePg(const QString &conninfo) : conn_(PQconnectdb(conninfo.toUtf8().constData()))
    {
        if (PQstatus(conn_) != CONNECTION_OK)
            qFatal("libpq: %s", PQerrorMessage(conn_));
        // As the engine's connection: a generic plan of a prepared history read cannot see the
        // LIMIT and would sort the best-seller's whole history for one screen.
        exec("SET plan_cache_mode = force_custom_plan");
    }
    ~BarePg() { PQfinish(conn_); }
    BarePg(const BarePg &) = delete;
    BarePg &operator=(const BarePg &) = delete;

    void prepare(const char *name, const char *sql, int params)
    {
        PGresult *r = PQprepare(conn_, name, sql, params, nullptr);
        check(r, PGRES_COMMAND_OK);
    }
    void run(const char *name, std::initializer_list<QByteArray> params)
    {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.constData());
        PGresult *r = PQexecPrepared(conn_, name, int(values.size()), values.data(), nullptr, nullptr, 0);
        const ExecStatusType st = PQresultStatus(r);
        check(r, st == PGRES_TUPLES_OK ? PGRES_TUPLES_OK : PGRES_COMMAND_OK);
    }
    QByteArray first(const char *name, std::initializer_list<QByteArray> params)
    {
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.constData());
        PGresult *r = PQexecPrepared(conn_, name, int(values.size()), values.data(), nullptr, nullptr, 0);
        QByteArray v = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0 ? QByteArray(PQgetvalue(r, 0, 0)) : QByteArray();
        check(r, PGRES_TUPLES_OK);
        return v;
    }
    void exec(const char *sql) { check(PQexec(conn_, sql), PGRES_COMMAND_OK); }

private:
    void check(PGresult *r, ExecStatusType want)
    {
        const ExecStatusType got = PQresultStatus(r);
        PQclear(r);
        if (got != want)
            qFatal("libpq: %s", PQerrorMessage(conn_));
    }
    PGconn *conn_;
};

// The bare post reads the histories of the product the program refreshes after a post, the
// goods grid's current one (the best-seller), not those of the edited line's own product: so
// both sides do the same cascade. This makes the comparison honest; it is not meant to slow
// the bare side.
void postSalesLineServer(benchmark::State &state, bool typical)
{
    World w(server);
    if (typical) {
        // A product of middling popularity in the goods grid instead: the histories every post
        // refreshes are those of a typical product.
        auto pick = w.db.prepare(QStringLiteral(
            "SELECT T.rowid FROM TOVAR T JOIN TOV_SALE L ON L.ID_TOVAR = T.ID_TOVAR WHERE T.ID_KATEG = ?1 "
            "GROUP BY T.rowid ORDER BY count(*), T.rowid"));
        pick.bind(1, w.dm2->KategTable->fieldByName(u"ID_KATEG").asInteger());
        std::vector<qint64> byPopularity;
        while (pick.step())
            byPopularity.push_back(pick.int64(0));
        pick.reset();
        if (byPopularity.empty() || !w.dm2->TovarTable->moveToRowId(byPopularity[byPopularity.size() / 2]))
            qFatal("no typical product in the goods grid's group");
    }
    const SalesLineSetup s = bareSalesLine(w);
    BarePg pg(server);
    pg.prepare("line", "UPDATE tov_sale SET kolvo_tovar = $1, summa = $1 * price WHERE rowid = $2", 2);
    pg.prepare("sums", "SELECT sum(summa), sum(summa_nds), sum(all_summa), sum(summa_nalog) FROM tov_sale WHERE id_sale = $1", 1);
    pg.prepare("header", "UPDATE doc_sale SET doc_summa = $1, summa_string = $2 WHERE rowid = $3", 3);
    pg.prepare("stock", "UPDATE tovar SET ostatok = ostatok + $1 WHERE id_tovar = $2", 2);
    pg.prepare("goods", "SELECT rowid, * FROM tovar WHERE id_kateg = $1 ORDER BY name_tovar NULLS FIRST, rowid NULLS FIRST LIMIT 64", 1);
    pg.prepare("sales", "SELECT * FROM doc_sale d JOIN tov_sale t ON d.id_sale = t.id_sale WHERE t.id_tovar = $1 "
                        "ORDER BY t.rowid NULLS FIRST LIMIT 64", 1);
    pg.prepare("receipts", "SELECT * FROM doc_prih d JOIN tov_prih t ON d.id_prihod_doc = t.id_prihod_doc "
                           "WHERE t.id_tovar = $1 ORDER BY t.rowid NULLS FIRST LIMIT 64", 1);
    pg.prepare("declarations", "SELECT * FROM deklar WHERE id_tovar = $1 ORDER BY rowid NULLS FIRST LIMIT 64", 1);
    const QByteArray docId = QByteArray::number(s.doc), tovarId = QByteArray::number(s.tovar),
                     shownId = QByteArray::number(s.shown);
    Step bare = [&, q = 1.0]() mutable {
        QElapsedTimer t;
        t.start();
        pg.exec("BEGIN");
        pg.run("line", {QByteArray::number(q), QByteArray::number(s.line)});
        const QByteArray sum = pg.first("sums", {docId});
        pg.run("header", {sum.isEmpty() ? QByteArray("0") : sum, QByteArrayLiteral("сумма"), docId});
        pg.run("stock", {"1", tovarId});
        pg.run("stock", {"-1", tovarId});
        pg.run("goods", {QByteArray::number(s.kateg)});
        pg.run("sales", {shownId});
        pg.run("receipts", {shownId});
        pg.run("declarations", {shownId});
        pg.exec("COMMIT");
        q = q == 1 ? 2 : 1;
        return elapsedUs(t);
    };
    runPaired(state, postSalesLineStep(w), bare, typical ? "post sales line server typical" : "post sales line server",
              typical ? "post sales line server typical bare" : "post sales line server bare");
}
void BM_PostSalesLineServer(benchmark::State &state) { postSalesLineServer(state, false); }
void BM_PostSalesLineServerTypical(benchmark::State &state) { postSalesLineServer(state, true); }

// The server database of VARNOK_BENCH_PG with the big data set: copied from the folder when it
// has no tables yet.
QString prepareServer(const QString &from)
{
    const QString alias = qEnvironmentVariable("VARNOK_BENCH_PG");
    if (alias.isEmpty())
        return {};
    Database db;
    db.setSchema(&schema());
    db.openAlias(alias);
    if (db.tableNames().isEmpty()) {
        db.close();
        QProcess p;
        p.start(QStringLiteral(VARNOK_CLI), {QStringLiteral("copy"), from, alias});
        p.waitForFinished(-1);
        if (p.exitCode() != 0)
            qFatal("varnok-cli copy failed: %s", p.readAllStandardError().constData());
    }
    return alias;
}

// The reads and writes a line's cascade does, as bare statements.
void bareHeaderTotals(Database &db, qint64 doc)
{
    auto s = db.prepare(QStringLiteral("SELECT SUM(SUMMA), SUM(SUMMA_NDS), SUM(ALL_SUMMA), SUM(SUMMA_NALOG) FROM TOV_SALE WHERE ID_SALE = ?1"));
    s.bind(1, doc);
    s.step();
    const double sum = s.value(0).toDouble();
    s.reset();
    auto h = db.prepare(QStringLiteral("UPDATE DOC_SALE SET DOC_SUMMA = ?1, SUMMA_STRING = ?2 WHERE rowid = ?3"));
    h.bind(1, sum);
    h.bind(2, QStringLiteral("сумма"));
    h.bind(3, doc);
    h.run();
}

void bareGoodsPage(Database &db, qint64 kateg)
{
    auto g = db.prepare(QStringLiteral("SELECT rowid, * FROM TOVAR WHERE ID_KATEG = ?1 ORDER BY NAME_TOVAR, rowid LIMIT 64"));
    g.bind(1, kateg);
    while (g.step()) {
    }
}

// The first screen of each of the product's histories, read by key as a grid reads them.
void bareHistories(Database &db, qint64 tovar)
{
    for (const char *sql : {"SELECT * FROM DOC_SALE D JOIN TOV_SALE T ON D.ID_SALE = T.ID_SALE WHERE T.ID_TOVAR = ?1 "
                            "ORDER BY T.rowid LIMIT 64",
                            "SELECT * FROM DOC_PRIH D JOIN TOV_PRIH T ON D.ID_PRIHOD_DOC = T.ID_PRIHOD_DOC WHERE T.ID_TOVAR = ?1 "
                            "ORDER BY T.rowid LIMIT 64",
                            "SELECT * FROM DEKLAR WHERE ID_TOVAR = ?1 ORDER BY rowid LIMIT 64"}) {
        auto r = db.prepare(QString::fromLatin1(sql));
        r.bind(1, tovar);
        while (r.step()) {
        }
    }
}

// The same work as bare statements: the line, its sums, the header, both stock moves and the
// reads that refresh the goods grid and the histories of the grid's current product (the
// best-seller, as the program refreshes them; see the server post above).
void BM_PostSalesLine(benchmark::State &state)
{
    World w;
    Database &db = w.db;
    const SalesLineSetup s = bareSalesLine(w);
    Step bare = [&, q = 1.0]() mutable {
        QElapsedTimer t;
        t.start();
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        auto u = db.prepare(QStringLiteral("UPDATE TOV_SALE SET KOLVO_TOVAR = ?1, SUMMA = ?1 * PRICE WHERE rowid = ?2"));
        u.bind(1, q);
        u.bind(2, s.line);
        u.run();
        bareHeaderTotals(db, s.doc);
        for (int sign : {1, -1}) {
            auto st = db.prepare(QStringLiteral("UPDATE TOVAR SET OSTATOK = OSTATOK + ?1 WHERE ID_TOVAR = ?2"));
            st.bind(1, sign);
            st.bind(2, s.tovar);
            st.run();
        }
        bareGoodsPage(db, s.kateg);
        bareHistories(db, s.shown);
        db.exec(QStringLiteral("COMMIT"));
        q = q == 1 ? 2 : 1;
        return elapsedUs(t);
    };
    runPaired(state, postSalesLineStep(w), bare, "post sales line", "post sales line bare");
}

// The goods list reopened with the best-seller current, as every stock change does: the goods
// page and the first screen of the product's sales and receipt histories.
void BM_ReopenGoods(benchmark::State &state)
{
    World w;
    const qint64 tovar = w.dm2->TovarTable->fieldByName(u"ID_TOVAR").asInteger();
    const qint64 kateg = w.dm2->KategTable->fieldByName(u"ID_KATEG").asInteger();
    Step ours = [&] {
        QElapsedTimer t;
        t.start();
        w.dm2->TovarTable->reopen();
        return elapsedUs(t);
    };
    Step bare = [&] {
        QElapsedTimer t;
        t.start();
        bareGoodsPage(w.db, kateg);
        bareHistories(w.db, tovar);
        return elapsedUs(t);
    };
    runPaired(state, ours, bare, "reopen goods", "reopen goods bare");
}

// Ours appends a line of product 1 and deletes it; the bare side inserts and deletes its own,
// doing the same work as bare statements: stock back, the goods page read, the line gone, the
// header totals written, the histories of the grid's current product read.
void BM_DeleteSalesLine(benchmark::State &state)
{
    World w;
    Database &db = w.db;
    Table *line = w.dm2->SaleTable;
    const qint64 doc = w.dm2->DocTable->currentRowId();
    const qint64 kateg = w.dm2->KategTable->fieldByName(u"ID_KATEG").asInteger();
    const qint64 shown = w.dm2->TovarTable->fieldByName(u"ID_TOVAR").asInteger();
    Step ours = [&] {
        line->append();
        line->fieldByName(u"ID_TOVAR").setAsInteger(1);
        line->fieldByName(u"PRICE").setAsFloat(10);
        line->fieldByName(u"KOLVO_TOVAR").setAsFloat(1);
        line->post();
        QElapsedTimer t;
        t.start();
        line->remove();
        return elapsedUs(t);
    };
    Step bare = [&] {
        auto ins = db.prepare(QStringLiteral("INSERT INTO TOV_SALE (ID_TOVAR, PRICE, KOLVO_TOVAR, ID_SALE) VALUES (1, 10, 1, ?1)"));
        ins.bind(1, doc);
        ins.run();
        const qint64 added = db.lastInsertRowId();
        QElapsedTimer t;
        t.start();
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        auto back = db.prepare(QStringLiteral("UPDATE TOVAR SET OSTATOK = OSTATOK + 1 WHERE ID_TOVAR = 1"));
        back.run();
        bareGoodsPage(db, kateg);
        auto del = db.prepare(QStringLiteral("DELETE FROM TOV_SALE WHERE rowid = ?1"));
        del.bind(1, added);
        del.run();
        bareHeaderTotals(db, doc);
        bareHistories(db, shown);
        db.exec(QStringLiteral("COMMIT"));
        return elapsedUs(t);
    };
    runPaired(state, ours, bare, "delete sales line", "delete sales line bare");
}

// Ours edits the first money-in entry of cash day 10, the bare side another entry of the same
// day (the same row would be refused as changed by another user): the entry, the day's four
// sums and the day's values written.
void postCashEntry(benchmark::State &state, const QString &dir, const char *name, const char *bareName)
{
    World w(dir);
    w.dm3->KassaTable->moveTo(10);
    Table *in = w.dm3->VhodKassaTable;
    if (in->isEmpty())
        qFatal("no money-in entries on cash day 10");
    Database &db = w.db;
    const qint64 day = w.dm3->KassaTable->currentRowId();
    auto other = db.prepare(QStringLiteral("SELECT rowid FROM VH_KASSA WHERE ID_KASSA = "
                                           "(SELECT ID_KASSA FROM KASSA WHERE rowid = ?1) AND rowid <> ?2 LIMIT 1"));
    other.bind(1, day);
    other.bind(2, in->currentRowId());
    if (!other.step())
        qFatal("cash day 10 has a single money-in entry: the bare side needs another");
    const qint64 entry = other.int64(0);
    Step ours = [&, sum = 100.0]() mutable {
        QElapsedTimer t;
        t.start();
        in->edit();
        in->fieldByName(u"VHOD_SUMMA").setAsFloat(sum);
        in->post();
        sum = sum == 100 ? 200 : 100;
        return elapsedUs(t);
    };
    Step bare = [&, sum = 100.0]() mutable {
        QElapsedTimer t;
        t.start();
        db.exec(QStringLiteral("BEGIN IMMEDIATE"));
        auto u = db.prepare(QStringLiteral("UPDATE VH_KASSA SET VHOD_SUMMA = ?1 WHERE rowid = ?2"));
        u.bind(1, sum);
        u.bind(2, entry);
        u.run();
        double v[4] = {};
        int i = 0;
        for (const char *sql : {"SELECT SUM(VHOD_SUMMA) FROM VH_KASSA WHERE ID_KASSA = ?1",
                                "SELECT SUM(ISHOD_SUMMA) FROM IS_KASSA WHERE ID_KASSA = ?1",
                                "SELECT SUM(VHOD_SUMMA) FROM VH_KASSA WHERE ?1 IS NOT NULL",
                                "SELECT SUM(ISHOD_SUMMA) FROM IS_KASSA WHERE ?1 IS NOT NULL"}) {
            auto s = db.prepare(QString::fromLatin1(sql));
            s.bind(1, day);
            s.step();
            v[i++] = s.value(0).toDouble();
        }
        auto k = db.prepare(QStringLiteral("UPDATE KASSA SET PRIHOD_OBOROT = ?1, RASHOD_OBOROT = ?2, ISHOD_OSTATOK = ?3, "
                                           "VHOD_OSTATOK = ?4 WHERE rowid = ?5"));
        k.bind(1, v[0]);
        k.bind(2, v[1]);
        k.bind(3, v[2] - v[3]);
        k.bind(4, v[2] - v[3] - v[0] + v[1]);
        k.bind(5, day);
        k.run();
        db.exec(QStringLiteral("COMMIT"));
        sum = sum == 100 ? 200 : 100;
        return elapsedUs(t);
    };
    runPaired(state, ours, bare, name, bareName);
}

void BM_PostCashEntry(benchmark::State &state) { postCashEntry(state, folder, "post cash entry", "post cash entry bare"); }
void BM_PostCashEntryBusy(benchmark::State &state)
{
    postCashEntry(state, busyFolder, "post cash entry 500k", "post cash entry 500k bare");
}

// The floor under the cash post: the rule's two whole-book sums alone, no write and no commit.
// Every post pays at least this; at 500 000 entries it is most of the post.
void cashSumsFloor(benchmark::State &state, const QString &dir, const char *name)
{
    World w(dir);
    Database &db = w.db;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        for (const char *sql : {"SELECT SUM(VHOD_SUMMA) FROM VH_KASSA", "SELECT SUM(ISHOD_SUMMA) FROM IS_KASSA"}) {
            auto s = db.prepare(QString::fromLatin1(sql));
            s.step();
            total += s.value(0).toDouble();
        }
        record(name, t.nsecsElapsed() / 1000.0);
    }
    benchmark::DoNotOptimize(total);
}

void BM_CashSumsFloor(benchmark::State &state) { cashSumsFloor(state, folder, "cash whole-book sums"); }
void BM_CashSumsFloorBusy(benchmark::State &state) { cashSumsFloor(state, busyFolder, "cash whole-book sums 500k"); }

BENCHMARK(BM_PostSalesLine)->Iterations(300)->UseManualTime();
BENCHMARK(BM_ReopenGoods)->Iterations(300)->UseManualTime();
BENCHMARK(BM_DeleteSalesLine)->Iterations(300)->UseManualTime();
BENCHMARK(BM_PostCashEntry)->Iterations(300)->UseManualTime();
BENCHMARK(BM_PostCashEntryBusy)->Iterations(300)->UseManualTime();
BENCHMARK(BM_CashSumsFloor)->Iterations(300);
BENCHMARK(BM_CashSumsFloorBusy)->Iterations(300);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir tmp;
    folder = bigDemoFolder(tmp);
    server = prepareServer(folder);
    if (!server.isEmpty()) {
        benchmark::RegisterBenchmark("BM_PostSalesLineServer", BM_PostSalesLineServer)->Iterations(300)->UseManualTime();
        benchmark::RegisterBenchmark("BM_PostSalesLineServerTypical", BM_PostSalesLineServerTypical)
            ->Iterations(300)
            ->UseManualTime();
    }
    QTemporaryDir busy;
    busyFolder = makeBusyBook(busy);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // Benchmarks a filter left out have no row.
    auto row = [](const char *what, const char *ours, const char *bare) {
        if (samples[ours].empty())
            return;
        const double a = median(samples[ours]), b = bare ? median(samples[bare]) : 0;
        std::vector<double> r = pairRatios[ours];
        std::sort(r.begin(), r.end());
        if (bare)
            std::printf("%-22s ours %8.1f us   bare %8.1f us   ratio %5.2f   pairs %5.2f (%.2f to %.2f)\n", what, a, b,
                        b > 0 ? a / b : 0.0, median(r), r.empty() ? 0.0 : r.front(), r.empty() ? 0.0 : r.back());
        else
            std::printf("%-22s ours %8.1f us (median)\n", what, a);
    };
    auto floorRow = [](const char *name) {
        if (samples[name].empty())
            return;
        std::printf("%-22s %19sbare %8.1f us   (the floor under any post)\n", "  its two sums alone", "",
                    median(samples[name]));
    };
    std::printf("\nMedians over the runs above; pairs: the median of each pair's own ratio and its range:\n");
    row("post sales line", "post sales line", "post sales line bare");
    row("reopen goods", "reopen goods", "reopen goods bare");
    row("delete sales line", "delete sales line", "delete sales line bare");
    row("post cash entry", "post cash entry", "post cash entry bare");
    floorRow("cash whole-book sums");
    row("post cash entry 500k", "post cash entry 500k", "post cash entry 500k bare");
    floorRow("cash whole-book sums 500k");
    if (!server.isEmpty()) {
        row("post sales line server", "post sales line server", "post sales line server bare");
        row("  typical product", "post sales line server typical", "post sales line server typical bare");
    }
    const double load = varnok::bench::loadAverage();
    std::printf("load average at the end: %.1f\n", load);
    return 0;
}
