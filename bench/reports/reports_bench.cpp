// Report queries on ten years of books against the same report on a database holding only the
// year asked for, and against bare SQLite reading the same rows by the best plan: the period's
// documents first, then their lines, goods, groups and warehouses.
// Set VARNOK_BENCH_DB to a folder made by `varnok-cli init && varnok-cli demo --big`; otherwise
// one is made in a temporary folder. The one-year database is cut from a copy of it.
#include "BenchSupport.h"
#include "Graf_mod.h"
#include "Schema.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

using namespace varnok;
using varnok::bench::bigDemoFolder;
using varnok::bench::median;

namespace {

// Both stay empty until main fills them. The benchmarks are registered before main runs, so the
// wrappers below read the paths only when they are called.
QString tenYears, oneYear; // database files
// Year-month-day text sorts in date order, and BETWEEN takes in both end days. The same two values
// cut the small database and bound every timed query, so both databases are asked for the same
// period.
const QString yearStart = QStringLiteral("2005-01-01"), yearEnd = QStringLiteral("2005-12-31");
// Keyed by report and variant, such as "summary ten" or "movement bare". main rebuilds these keys
// from pieces, so a name changed in a benchmark must change there too.
std::map<std::string, std::vector<double>> samples; // milliseconds per run

// The goods, warehouses and partners a user would tick: every tenth product (the best-seller
// among them), every warehouse, client and supplier.
void markForReports(Database &db)
{
    // IDs 1, 11 and 21 get 'Y', while 12 gives remainder 2 and gets an empty string. Every row is
    // written, so ticks left from earlier use don't change the selection. SELECT is quoted because
    // it is an SQL keyword.
    db.exec(QStringLiteral("UPDATE TOVAR SET \"SELECT\" = CASE WHEN ID_TOVAR % 10 = 1 THEN 'Y' ELSE '' END"));
    db.exec(QStringLiteral("UPDATE SKLAD SET \"SELECT\" = 'Y'"));
    db.exec(QStringLiteral("UPDATE CLIENT SET SEL = 'Y'"));
    db.exec(QStringLiteral("UPDATE POSTAVS SET SEL = 'Y'"));
}

// A copy of the books holding only the year: the same goods and partners, the year's documents.
void cutOneYear(const QString &from, const QString &to)
{
    // QFile::copy refuses to overwrite, so an existing target has to go first.
    QFile::remove(to);
    if (!QFile::copy(from, to))
        qFatal("cannot copy %s", qPrintable(from));
    Database db;
    db.setSchema(&schema());
    db.openFile(to);
    // Starts with a space because it is appended straight after a column name. A row with a NULL
    // date would stay, since NOT BETWEEN then yields NULL and not true.
    const QString outside = QStringLiteral(" NOT BETWEEN '%1' AND '%2'").arg(yearStart, yearEnd);
    db.exec(QStringLiteral("DELETE FROM DOC_SALE WHERE DATA_SALE") + outside);
    // Lines carry no date of their own here, so they are found by their missing document. The
    // documents must therefore be deleted first.
    db.exec(QStringLiteral("DELETE FROM TOV_SALE WHERE ID_SALE NOT IN (SELECT ID_SALE FROM DOC_SALE)"));
    db.exec(QStringLiteral("DELETE FROM DOC_PRIH WHERE DATE_PRIHOD") + outside);
    db.exec(QStringLiteral("DELETE FROM TOV_PRIH WHERE ID_PRIHOD_DOC NOT IN (SELECT ID_PRIHOD_DOC FROM DOC_PRIH)"));
    // Rebuilds the file without the pages freed by the deletes. ANALYZE follows, so that the
    // planner's statistics describe the one year left and not the ten copied.
    db.exec(QStringLiteral("VACUUM"));
    db.exec(QStringLiteral("ANALYZE"));
}

// An open database with the data module built on it. dm is declared after db so that it is
// destroyed first, while the database it was given still exists.
struct Books {
    Database db;
    std::unique_ptr<TDataModule4> dm;
    explicit Books(const QString &file)
    {
        db.setSchema(&schema());
        db.openFile(file);
        dm = std::make_unique<TDataModule4>(db);
    }
};

void record(const std::string &name, double ms) { samples[name].push_back(ms); }

// Called once before the timed loop, whose repeated exec calls rely on the values staying set.
void setPeriod(std::initializer_list<Statement *> sts)
{
    for (Statement *st : sts) {
        st->setParam(QStringLiteral("START_PERIOD"), yearStart);
        st->setParam(QStringLiteral("END_PERIOD"), yearEnd);
    }
}

// The summary statement's fill as its window runs it: clear, receipts, sales, then the rows read.
void summaryFill(benchmark::State &state, const QString &file, const char *name)
{
    Books b(file);
    TDataModule4 &dm = *b.dm;
    setPeriod({dm.InsPrih, dm.InsRash});
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Clearing comes first in every run, otherwise the inserts would add to the previous run's
        // rows and each run would read more.
        dm.ClearSvod->exec();
        dm.InsPrih->exec();
        dm.InsRash->exec();
        dm.SvodQry->close();
        dm.SvodQry->open();
        // Reads to the last row inside the timed span, as the bare variant does, so the two times
        // compare like with like.
        dm.SvodQry->fetchAll();
        rows = dm.SvodQry->rowCount();
        record(name, t.nsecsElapsed() / 1e6);
    }
    state.counters["rows"] = rows;
}

void BM_SummaryFillTenYears(benchmark::State &s) { summaryFill(s, tenYears, "summary ten"); }
void BM_SummaryFillOneYear(benchmark::State &s) { summaryFill(s, oneYear, "summary one"); }

// Lines of the period, driven from the documents' dates.
const char *const bareReceipts =
    "FROM DOC_PRIH D CROSS JOIN TOV_PRIH L ON L.ID_PRIHOD_DOC = D.ID_PRIHOD_DOC "
    "CROSS JOIN TOVAR T ON T.ID_TOVAR = L.ID_TOVAR CROSS JOIN \"GROUP\" G ON G.ID_KATEG = T.ID_KATEG "
    "CROSS JOIN SKLAD S ON S.ID_SKLAD = G.ID_SKLAD CROSS JOIN POSTAVS P ON P.ID_POSTAVSHIK = D.ID_POSTAVSHIK "
    "WHERE T.\"SELECT\" = 'Y' AND D.DATE_PRIHOD BETWEEN ?1 AND ?2 ";
// SQLite doesn't reorder tables around CROSS JOIN, so the written order is the plan: dated
// documents on the outside, then their lines. The text ends inside its WHERE clause with a space,
// so callers can append AND or ORDER BY.
const char *const bareSales =
    "FROM DOC_SALE D CROSS JOIN TOV_SALE L ON L.ID_SALE = D.ID_SALE "
    "CROSS JOIN TOVAR T ON T.ID_TOVAR = L.ID_TOVAR CROSS JOIN \"GROUP\" G ON G.ID_KATEG = T.ID_KATEG "
    "CROSS JOIN SKLAD S ON S.ID_SKLAD = G.ID_SKLAD CROSS JOIN CLIENT C ON C.ID_CLIENT = D.ID_CLIENT "
    "WHERE T.\"SELECT\" = 'Y' AND D.DATA_SALE BETWEEN ?1 AND ?2 ";

// Pass false for bindPeriod when the statement has no ?1 and ?2, as with the summary's final
// select.
void runBare(Database &db, const QString &sql, bool bindPeriod = true)
{
    auto st = db.prepare(sql);
    if (bindPeriod) {
        st.bind(1, yearStart);
        st.bind(2, yearEnd);
    }
    qint64 sum = 0;
    // An INSERT does all its work in the first step and returns no row. For a SELECT, every value
    // is converted and its length summed, so the reading can't be skipped or optimized away.
    while (st.step())
        for (int c = 0; c < st.columnCount(); ++c)
            sum += st.value(c).toString().size();
    benchmark::DoNotOptimize(sum);
}

void BM_SummaryFillBare(benchmark::State &state)
{
    Books b(tenYears);
    const QString svod = QStringLiteral(
        "INSERT INTO SVOD (ID_SKLAD, NAME_SKLAD, ID_KATEG, NAME_KATEG, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, OSTATOK, ");
    // These nine columns fill the first nine of svod by position, so both lists must keep the same
    // order. The warehouse name is spelt NAME_SKALD in SKLAD but NAME_SKLAD in SVOD.
    const QString goods = QStringLiteral(
        "SELECT S.ID_SKLAD, S.NAME_SKALD, G.ID_KATEG, G.NAME_KATEG, T.ID_TOVAR, T.NAME_TOVAR, T.SHIFR, T.ED_IZM, T.OSTATOK, ");
    const QString prih = svod + QStringLiteral("KOLVO_PRIHOD, PRICE_PRIHOD, DATA_PRIHOD, NAKLAD_PRIHOD, POSTAV, ALL_DATA) ") +
                         goods + QStringLiteral("L.KOLVO_TOVAR, L.PRICE_TOVAR, D.DATE_PRIHOD, D.N_NAKLAD_PRIHOD, D.POSTAVSHIK, D.DATE_PRIHOD ") +
                         QLatin1String(bareReceipts) + QStringLiteral("ORDER BY L.ID_TOVAR_PRIHOD");
    const QString rash = svod + QStringLiteral("KOLVO_RASHOD, PRICE_RASHOD, DATA_RASHOD, NAKLAD_RASHOD, CLIENT, ALL_DATA) ") +
                         goods + QStringLiteral("L.KOLVO_TOVAR, L.PRICE, D.DATA_SALE, D.N_NAKLAD, D.CLIENT, D.DATA_SALE ") +
                         QLatin1String(bareSales) + QStringLiteral("ORDER BY L.ID_TOVAR_SALE");
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        b.db.exec(QStringLiteral("DELETE FROM SVOD"));
        runBare(b.db, prih);
        runBare(b.db, rash);
        runBare(b.db, b.dm->SvodQry->sql(), false);
        record("summary bare", t.nsecsElapsed() / 1e6);
    }
}

// The movement report "by product" of the year: its query read to the end.
void movement(benchmark::State &state, const QString &file, const char *name)
{
    Books b(file);
    Query *q = b.dm->TovarRashodQry;
    q->setParam(QStringLiteral("START_PERIOD"), yearStart);
    q->setParam(QStringLiteral("END_PERIOD"), yearEnd);
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        // Closing first makes each open run the query again.
        q->close();
        q->open();
        q->fetchAll();
        rows = q->rowCount();
        record(name, t.nsecsElapsed() / 1e6);
    }
    state.counters["rows"] = rows;
}

void BM_MovementTenYears(benchmark::State &s) { movement(s, tenYears, "movement ten"); }
void BM_MovementOneYear(benchmark::State &s) { movement(s, oneYear, "movement one"); }

void BM_MovementBare(benchmark::State &state)
{
    Books b(tenYears);
    const QString sql = QStringLiteral(
                            "SELECT S.ID_SKLAD, S.NAME_SKALD, G.ID_KATEG, G.NAME_KATEG, G.SEL, T.ID_TOVAR, T.NAME_TOVAR, "
                            "T.SHIFR, T.OSTATOK, T.\"SELECT\", L.KOLVO_TOVAR, L.PRICE, L.ID_TOVAR_SALE, D.DATA_SALE, "
                            "D.ID_CLIENT, D.CLIENT ") +
                        QLatin1String(bareSales) +
                        QStringLiteral("AND C.SEL = 'Y' ORDER BY T.ID_TOVAR, T.NAME_TOVAR, D.DATA_SALE, L.ID_TOVAR_SALE");
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        runBare(b.db, sql);
        record("movement bare", t.nsecsElapsed() / 1e6);
    }
}

BENCHMARK(BM_SummaryFillTenYears)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SummaryFillOneYear)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SummaryFillBare)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MovementTenYears)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MovementOneYear)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_MovementBare)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    // These folders are removed when the objects go out of scope, so they must outlive the
    // benchmarks.
    QTemporaryDir big, cut;
    tenYears = bigDemoFolder(big) + QStringLiteral("/varnok.sqlite");
    {
        // The inner scope ends this connection before the file is copied. Marking comes before the
        // cut so that both databases have the same goods ticked.
        Database db;
        db.setSchema(&schema());
        db.openFile(tenYears);
        markForReports(db);
    }
    oneYear = cut.path() + QStringLiteral("/varnok.sqlite");
    cutOneYear(tenYears, oneYear);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nMedians, one year (%s .. %s):\n", qPrintable(yearStart), qPrintable(yearEnd));
    for (const char *what : {"summary", "movement"}) {
        const std::string w = what;
        const double ten = median(samples[w + " ten"]), one = median(samples[w + " one"]),
                     bare = median(samples[w + " bare"]);
        // With medians of 120, 100 and 80 ms the ratios are 1.20 and 1.50. A divisor that isn't
        // positive prints 0.00.
        std::printf("%-9s ten-year database %8.1f ms   one-year database %8.1f ms   ratio %5.2f   "
                    "bare on ten years %8.1f ms   ours/bare %5.2f\n",
                    what, ten, one, one > 0 ? ten / one : 0.0, bare, bare > 0 ? ten / bare : 0.0);
    }
    return 0;
}
