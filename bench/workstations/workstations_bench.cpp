// Sales lines per second on a server database from one workstation and from four at once, each
// a process of its own posting through the data modules and rules (the whole cascade) on a
// product and a document of its own. Four should come near four times one: the cascade of a line
// touches only its own product and document.
//
// VARNOK_BENCH_PG names the server database (a connection string); an empty one gets the shared
// books first. Without it the bench says so and skips.
//
// The bench is also the workstation: `workstations_bench --post ID LINES` opens VARNOK_BENCH_PG,
// says "ready", waits for a line on its input, posts and says "done". Only the posting is timed:
// starting a process and opening the data modules is not what is being compared.
#include "BenchSupport.h"
#include "SharedBooks.h"
#include "Workstation.h"

#include "AmountInWords.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>

using namespace varnok;
using namespace varnok::testing;
using varnok::bench::median;

namespace {

constexpr int maxWorkstations = 4;
constexpr int linesEach = 250;
static_assert(maxWorkstations <= books::products);

QString server;
std::map<int, std::vector<double>> rates; // lines per second by workstations

// A workstation's document: the shared books hold three, the fourth is added here.
void prepareServer()
{
    Database db;
    db.setSchema(&schema());
    db.openAlias(server);
    if (db.tableNames().isEmpty()) {
        createTables(db);
        books::seed(db);
    }
    auto count = db.prepare(QStringLiteral("SELECT COUNT(*) FROM DOC_SALE"));
    const qint64 have = count.step() ? count.int64(0) : 0;
    count.reset();
    Database::Action act(db);
    for (qint64 d = have + 1; d <= maxWorkstations; ++d)
        db.exec(QStringLiteral("INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD, ID_CLIENT, CLIENT, SUMMA_STRING) "
                               "VALUES ('2026-03-%1', '%2', 1, 'ООО \"Заря\"', '%3')")
                    .arg(10 + d)
                    .arg(books::headerToken(int(d)), AmountInWords(0)));
    act.commit();
}

// Every round posts into empty documents: a document the earlier rounds filled would make each
// line's totals dearer, and the later rounds slower for that alone. Straight SQL, untimed; the
// stock the lines took stays taken, which changes no cost.
void clearLines()
{
    Database db;
    db.setSchema(&schema());
    db.openAlias(server);
    db.exec(QStringLiteral("DELETE FROM TOV_SALE"));
}

// One workstation: product and document ID, LINES lines of varied quantity and price.
int post(int id, int lines)
{
    try {
        Workstation w(server);
        Table *doc = w.dm2->DocTable;
        Table *sale = w.dm2->SaleTable;
        doc->refresh();
        if (!doc->moveToRowId(id))
            throw DataError(QStringLiteral("документ %1 не найден").arg(id));
        std::puts("ready");
        std::fflush(stdout);
        char go[16];
        if (!std::fgets(go, sizeof go, stdin))
            return 1;
        static const double quantities[] = {1, 2, 2.5, 3, 3.5, 7, 12, 40};
        for (int n = 0; n < lines; ++n) {
            sale->append();
            sale->fieldByName(u"ID_TOVAR").setAsInteger(id);
            sale->fieldByName(u"PRICE").setAsFloat(125'000 + 37.5 * (n % 400));
            sale->fieldByName(u"KOLVO_TOVAR").setAsFloat(quantities[n % 8]);
            sale->fieldByName(u"NDS").setAsFloat(20);
            sale->fieldByName(u"NALOG").setAsFloat(5);
            sale->fieldByName(u"N_DECLAR").setAsString(QStringLiteral("b%1-%2").arg(id).arg(n));
            sale->post();
        }
        std::puts("done");
        std::fflush(stdout);
        return 0;
    } catch (const DataError &e) {
        std::fprintf(stderr, "workstation %d: %s\n", id, qPrintable(e.message()));
        return 1;
    }
}

// Starts the workstations, waits until each has its data modules open, lets them all go at
// once and times them until the last has posted its lines.
void BM_Workstations(benchmark::State &state)
{
    const int count = int(state.range(0));
    for (auto _ : state) {
        clearLines();
        std::vector<std::unique_ptr<QProcess>> ws;
        for (int i = 1; i <= count; ++i) {
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--post"), QString::number(i), QString::number(linesEach)});
            ws.push_back(std::move(p));
        }
        for (auto &p : ws) {
            while (!p->canReadLine() && p->waitForReadyRead(120'000)) {
            }
            if (p->readLine().trimmed() != "ready") {
                state.SkipWithError("a workstation did not open the books");
                return;
            }
        }
        QElapsedTimer t;
        t.start();
        for (auto &p : ws) {
            p->write("go\n");
            p->waitForBytesWritten();
        }
        bool ok = true;
        for (auto &p : ws)
            ok = p->waitForFinished(600'000) && p->exitStatus() == QProcess::NormalExit && p->exitCode() == 0 && ok;
        const double seconds = t.nsecsElapsed() / 1e9;
        if (!ok) {
            state.SkipWithError("a workstation failed");
            return;
        }
        state.SetIterationTime(seconds);
        rates[count].push_back(count * linesEach / seconds);
    }
    state.counters["lines_per_s"] = median(rates[count]);
    state.SetItemsProcessed(state.iterations() * count * linesEach);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    server = qEnvironmentVariable("VARNOK_BENCH_PG");
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == QLatin1String("--post"))
        return server.isEmpty() ? 2 : post(args[2].toInt(), args[3].toInt());
    if (server.isEmpty()) {
        std::puts("workstations_bench: VARNOK_BENCH_PG is not set, skipping (it names the server database)");
        return 0;
    }
    prepareServer();
    for (int count : {1, maxWorkstations})
        benchmark::RegisterBenchmark("BM_Workstations", BM_Workstations)->Arg(count)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double one = median(rates[1]), four = median(rates[maxWorkstations]);
    std::printf("\nMedian sales lines per second, %d lines each:\n", linesEach);
    std::printf("1 workstation   %8.1f\n%d workstations  %8.1f\nratio           %8.2f\n", one, maxWorkstations, four,
                one > 0 ? four / one : 0.0);
    return 0;
}
