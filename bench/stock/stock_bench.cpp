// The stock ledger on the big data set, ours beside the bare SQLite statements doing the same
// work, in one run: `check`'s comparison of every «Остаток» with its ledger rows, and a
// stocktaking of a warehouse of 100 000 goods filled and posted, and «Остатки на дату» of that
// warehouse read whole, beside the faster of two bare plans for the same rows.
// Set VARNOK_BENCH_DB to a folder made by `varnok-cli init && varnok-cli demo --big`; otherwise
// one is made in a temporary folder. The books are copied first: the bench gathers every group
// into the first warehouse, so that its stocktaking counts all 100 000 goods.
#include "BenchSupport.h"
#include "Database.h"
#include "LedgerReports.h"
#include "Schema.h"
#include "StockDocuments.h"
#include "StockLedger.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

using namespace varnok;
using varnok::bench::bigDemoFolder;
using varnok::bench::median;

namespace {

QString books; // the copy
std::map<std::string, std::vector<double>> samples, ratios;

struct Books {
    Database db;
    Books()
    {
        db.setSchema(&schema());
        db.openAlias(books);
    }
    qint64 scalar(const QString &sql)
    {
        auto st = db.prepare(sql);
        return st.step() ? st.int64(0) : -1;
    }
    qint64 newCount()
    {
        db.exec(QStringLiteral("INSERT INTO DOC_INV (DATA_INV, TIME_INV, N_INV, ID_SKLAD, VSE_GROUP) VALUES "
                               "('2008-06-30', '18:00', 'Б-1', 1, '+')"));
        return db.lastInsertRowId();
    }
    void drop(qint64 doc)
    {
        if (isPosted(db, stocktakingKind(), doc))
            unpostStockDocument(db, stocktakingKind(), doc);
        deleteStockDocument(db, stocktakingKind(), doc);
    }
};

double us(const QElapsedTimer &t) { return t.nsecsElapsed() / 1000.0; }

// Ours and bare take turns, each first in every other pair; the pair's own ratio is kept.
void paired(benchmark::State &state, const char *name, const std::function<double()> &ours,
            const std::function<double()> &bare)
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
        samples[std::string(name) + " ours"].push_back(a);
        samples[std::string(name) + " bare"].push_back(b);
        ratios[name].push_back(a / b);
        state.SetIterationTime((a + b) / 1e6);
    }
    state.counters["ours_ms"] = median(samples[std::string(name) + " ours"]) / 1000;
    state.counters["bare_ms"] = median(samples[std::string(name) + " bare"]) / 1000;
    state.counters["ratio"] = median(ratios[name]);
}

const QString asOf = QStringLiteral("COALESCE((SELECT SUM(R.KOLVO) FROM DVIG_TOV R WHERE R.ID_TOVAR = T.ID_TOVAR AND "
                                    "(R.DATA_DVIG, R.STAMP) <= ('2008-06-30', '2008-06-30 18:00:59')), 0)");

void BM_Check(benchmark::State &state)
{
    Books b;
    paired(
        state, "check",
        [&] {
            QElapsedTimer t;
            t.start();
            const QStringList p = stockLedgerProblems(b.db);
            if (!p.isEmpty())
                qFatal("the books do not agree with their ledger: %s", qPrintable(p.first()));
            return us(t);
        },
        [&] {
            // Bare: the one comparison of every «Остаток» with the sum of its rows.
            QElapsedTimer t;
            t.start();
            b.scalar(QStringLiteral("SELECT count(*) FROM TOVAR T LEFT JOIN (SELECT ID_TOVAR, SUM(KOLVO) AS S FROM DVIG_TOV "
                                    "GROUP BY ID_TOVAR) AS L ON L.ID_TOVAR = T.ID_TOVAR WHERE "
                                    "abs(COALESCE(T.OSTATOK, 0) - COALESCE(L.S, 0)) > 0.0000005"));
            return us(t);
        });
}

void BM_FillStocktaking(benchmark::State &state)
{
    Books b;
    paired(
        state, "fill 100 000 goods",
        [&] {
            const qint64 doc = b.newCount();
            QElapsedTimer t;
            t.start();
            const int n = fillStocktaking(b.db, doc);
            const double e = us(t);
            if (n != 100000)
                qFatal("filled %d lines, not 100 000", n);
            b.drop(doc);
            return e;
        },
        [&] {
            const qint64 doc = b.newCount();
            QElapsedTimer t;
            t.start();
            {
                Database::Action act(b.db);
                b.db.exec(QStringLiteral("INSERT INTO TOV_INV (ID_INV, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, PRICE, KOLVO_UCH) "
                                         "SELECT %1, T.ID_TOVAR, T.NAME_TOVAR, T.SHIFR, T.ED_IZM, T.PRICE_PRIH, %2 FROM TOVAR T "
                                         "JOIN \"GROUP\" G ON G.ID_KATEG = T.ID_KATEG WHERE G.ID_SKLAD = 1")
                              .arg(doc)
                              .arg(asOf));
                act.commit();
            }
            const double e = us(t);
            b.drop(doc);
            return e;
        });
}

void BM_PostStocktaking(benchmark::State &state)
{
    Books b;
    auto counted = [&] {
        const qint64 doc = b.newCount();
        fillStocktaking(b.db, doc);
        // Every fifth product one short, every seventh one over.
        b.db.exec(QStringLiteral("UPDATE TOV_INV SET KOLVO_FAKT = max(KOLVO_UCH - CASE WHEN ID_TOVAR % 5 = 0 THEN 1 WHEN "
                                 "ID_TOVAR % 7 = 0 THEN -1 ELSE 0 END, 0) WHERE ID_INV = %1")
                      .arg(doc));
        return doc;
    };
    paired(
        state, "post 100 000 lines",
        [&] {
            const qint64 doc = counted();
            QElapsedTimer t;
            t.start();
            if (!postStockDocument(b.db, stocktakingKind(), doc, MovedGoods::KeepCounted).posted)
                qFatal("not posted");
            const double e = us(t);
            b.drop(doc);
            return e;
        },
        [&] {
            // Bare: the differences as ledger rows and «Остаток» moved by them.
            const qint64 doc = counted();
            QElapsedTimer t;
            t.start();
            {
                Database::Action act(b.db);
                b.db.exec(QStringLiteral("INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, PRICE, VID, ID_DOC, ID_LINE, STAMP) "
                                         "SELECT '2008-06-30', ID_TOVAR, KOLVO_FAKT - KOLVO_UCH, PRICE, 'INV', ID_INV, ID_TOV_INV, "
                                         "'2027-01-01 00:00:00' FROM TOV_INV WHERE ID_INV = %1 AND KOLVO_FAKT <> KOLVO_UCH")
                              .arg(doc));
                b.db.exec(QStringLiteral("UPDATE TOVAR SET OSTATOK = OSTATOK + S.Q FROM (SELECT ID_TOVAR, SUM(KOLVO) AS Q FROM "
                                         "DVIG_TOV WHERE VID = 'INV' AND ID_DOC = %1 GROUP BY ID_TOVAR) AS S WHERE "
                                         "TOVAR.ID_TOVAR = S.ID_TOVAR")
                              .arg(doc));
                b.db.exec(QStringLiteral("UPDATE DOC_INV SET PROVEDEN = '+' WHERE ID_INV = %1").arg(doc));
                act.commit();
            }
            const double e = us(t);
            b.drop(doc);
            return e;
        });
}

// «Остатки на дату» of the warehouse of all 100 000 goods, every field of every row read as the
// layout reads it. Bare: the same rows in the same order by the per-product sum over the index,
// and by one grouped pass over the ledger joined to the goods; the faster of the two each time.
void BM_StockAt(benchmark::State &state)
{
    Books b;
    const std::vector<qint64> groups = stockAtGroups(b.db, {1});
    const QString date = QStringLiteral("2008-06-30");
    const QStringList fields = {QStringLiteral("ID_SKLAD"), QStringLiteral("NAME_SKALD"), QStringLiteral("ID_KATEG"),
                                QStringLiteral("NAME_KATEG"), QStringLiteral("ID_TOVAR"), QStringLiteral("NAME_TOVAR"),
                                QStringLiteral("SHIFR"), QStringLiteral("ED_IZM"), QStringLiteral("KOLVO"),
                                QStringLiteral("PRICE"), QStringLiteral("SUMMA")};
    const QString grouped =
        QStringLiteral("SELECT S.ID_SKLAD, S.NAME_SKALD, K.ID_KATEG, K.NAME_KATEG, T.ID_TOVAR, T.NAME_TOVAR, T.SHIFR, "
                       "T.ED_IZM, T.PRICE_PRIH, Q.KOLVO FROM (SELECT ID_TOVAR, SUM(KOLVO) AS KOLVO FROM DVIG_TOV "
                       "WHERE DATA_DVIG <= :D GROUP BY ID_TOVAR) AS Q JOIN TOVAR T ON T.ID_TOVAR = Q.ID_TOVAR "
                       "JOIN \"GROUP\" K ON K.ID_KATEG = T.ID_KATEG JOIN SKLAD S ON S.ID_SKLAD = K.ID_SKLAD "
                       "WHERE S.ID_SKLAD = 1 AND Q.KOLVO <> 0 ORDER BY S.ID_SKLAD, K.ID_KATEG, T.NAME_TOVAR, T.ID_TOVAR");
    auto bare = [&](const QString &sql) {
        QElapsedTimer t;
        t.start();
        auto st = b.db.prepare(sql);
        st.bind(QStringLiteral("D"), date);
        qint64 rows = 0;
        double sum = 0;
        while (st.step()) {
            const double q = st.value(9).toDouble();
            if (q == 0)
                continue;
            for (int c = 0; c < 8; ++c)
                benchmark::DoNotOptimize(st.value(c));
            sum += std::round(q * st.value(8).toDouble() * 100) / 100;
            ++rows;
        }
        benchmark::DoNotOptimize(sum);
        if (rows == 0)
            qFatal("no stock on the date");
        return us(t);
    };
    qint64 oursRows = 0;
    paired(
        state, "stock at a date, 100 000 goods",
        [&] {
            QElapsedTimer t;
            t.start();
            StockAtReader reader(b.db, groups, QDate(2008, 6, 30));
            oursRows = 0;
            for (bool on = reader.first(); on; on = reader.next(), ++oursRows)
                for (const QString &f : fields)
                    benchmark::DoNotOptimize(reader.value({}, f));
            return us(t);
        },
        [&] {
            const double perProduct = bare(stockAtSql(groups)), onePass = bare(grouped);
            samples["stock at per product"].push_back(perProduct);
            samples["stock at grouped"].push_back(onePass);
            return std::min(perProduct, onePass);
        });
    state.counters["rows"] = double(oursRows);
    state.counters["per_product_ms"] = median(samples["stock at per product"]) / 1000;
    state.counters["grouped_ms"] = median(samples["stock at grouped"]) / 1000;
}

BENCHMARK(BM_Check)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_FillStocktaking)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_PostStocktaking)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_StockAt)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(6);

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir tmp;
    QTemporaryDir copy;
    const QString from = bigDemoFolder(tmp);
    if (!QFile::copy(from + QStringLiteral("/varnok.sqlite"), copy.path() + QStringLiteral("/varnok.sqlite")))
        qFatal("cannot copy the books");
    books = copy.path();
    {
        Database db;
        db.setSchema(&schema());
        db.openAlias(books);
        db.exec(QStringLiteral("UPDATE \"GROUP\" SET ID_SKLAD = 1"));
        db.analyze();
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double load = varnok::bench::loadAverage();
    std::printf("load average at the end: %.1f\n", load);
    return 0;
}
