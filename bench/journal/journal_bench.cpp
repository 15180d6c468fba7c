// What the journal of changes costs a user's action: the program's post of a sales line with
// its whole cascade on the big data set, on the books as they are (every write recorded by the
// triggers, the rows sealed before the commit) beside a copy of the same books whose journal
// triggers are dropped. Set VARNOK_BENCH_DB to a folder made by
// `varnok-cli init && varnok-cli demo --big`; otherwise one is made in a temporary folder.
// The two take turns iteration by iteration, so both meet the same load; the summary gives the
// two medians, their ratio and the median of the pairs' own ratios with its range.
#include "BenchSupport.h"
#include "DocumentRules.h"
#include "Schema.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

using namespace varnok;
using varnok::bench::bigDemoFolder;
using varnok::bench::median;

namespace {

QString withJournal, withoutJournal; // folders
std::vector<double> ours, bare, ratios;

// The same books, their journal's triggers and checksums dropped: nothing is recorded or sealed.
QString copyWithoutJournal(const QString &from, QTemporaryDir &tmp)
{
    const QString to = tmp.path() + QStringLiteral("/varnok.sqlite");
    if (!QFile::copy(from + QStringLiteral("/varnok.sqlite"), to))
        qFatal("cannot copy the books");
    Database db;
    db.setSchema(&schema());
    db.openFile(to);
    QStringList names;
    auto st = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND name LIKE 'JURNAL%'"));
    while (st.step())
        names << st.value(0).toString();
    if (names.isEmpty())
        qFatal("the books have no journal: run varnok-cli upgrade on them first");
    for (const QString &n : names)
        db.exec(QStringLiteral("DROP TRIGGER \"%1\"").arg(n));
    // Without the checksums' table the program has nothing to seal either.
    db.exec(QStringLiteral("DROP TABLE JURNAL_SUM"));
    return tmp.path();
}

struct World {
    Database db;
    std::unique_ptr<TDataModule2> dm2;
    explicit World(const QString &alias)
    {
        db.setSchema(&schema());
        db.openAlias(alias);
        dm2 = std::make_unique<TDataModule2>(db);
        installSalesRules(*dm2);
        dm2->DocTable->moveTo(100);
        if (dm2->SaleTable->isEmpty())
            qFatal("the data set has no sales line under document 100");
    }
    // The quantity of the document's first line typed over and posted, in microseconds.
    double post(double q)
    {
        Table *line = dm2->SaleTable;
        QElapsedTimer t;
        t.start();
        line->edit();
        line->fieldByName(u"KOLVO_TOVAR").setAsFloat(q);
        line->post();
        return t.nsecsElapsed() / 1000.0;
    }
};

void BM_PostSalesLineJournal(benchmark::State &state)
{
    World with(withJournal), without(withoutJournal);
    double q = 1;
    bool withFirst = true;
    for (auto _ : state) {
        double a, b;
        if (withFirst) {
            a = with.post(q);
            b = without.post(q);
        } else {
            b = without.post(q);
            a = with.post(q);
        }
        withFirst = !withFirst;
        q = q == 1 ? 2 : 1;
        ours.push_back(a);
        bare.push_back(b);
        ratios.push_back(b > 0 ? a / b : 0);
        state.SetIterationTime((a + b) / 1e6);
    }
    state.counters["journal_us"] = median(ours);
    state.counters["without_us"] = median(bare);
    state.counters["ratio"] = median(ratios);
}

BENCHMARK(BM_PostSalesLineJournal)->Iterations(300)->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir tmp, copy;
    withJournal = bigDemoFolder(tmp);
    withoutJournal = copyWithoutJournal(withJournal, copy);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (ours.empty())
        return 0;
    std::vector<double> r = ratios;
    std::sort(r.begin(), r.end());
    const double a = median(ours), b = median(bare);
    std::printf("\npost sales line   journal %8.1f us   without %8.1f us   ratio %5.2f   pairs %5.2f (%.2f to %.2f)\n", a,
                b, b > 0 ? a / b : 0.0, median(r), r.front(), r.back());
    return 0;
}
