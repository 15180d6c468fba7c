// Sales lines per second on a server database from one workstation and from two, three and four
// at once, each a process of its own posting through the data modules and rules (the whole cascade) on a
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
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using namespace varnok;
using namespace varnok::testing;
using varnok::bench::median;

namespace {

constexpr int maxWorkstations = 4;
constexpr int linesEach = 400;
constexpr int rounds = 7;
static_assert(maxWorkstations <= books::products);

QString server;
std::map<int, std::vector<double>> rates; // lines per second by workstations
std::vector<double> ratios;                // four to one, round by round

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

// Starts `count` workstations, waits until each has its data modules open, lets them all go at
// once and times them until the last has posted its lines. Seconds; negative when one failed.
double timeWorkstations(int count)
{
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
        if (p->readLine().trimmed() != "ready")
            return -1;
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
    return ok ? seconds : -1;
}

// One round: one workstation, then two, three and four at once. The counts take turns round
// after round, so that a change in the machine's load meanwhile falls on all of them alike
// rather than on whichever count happened to run then.
void BM_Workstations(benchmark::State &state)
{
    for (auto _ : state) {
        double total = 0;
        for (int count = 1; count <= maxWorkstations; ++count) {
            const double seconds = timeWorkstations(count);
            if (seconds < 0) {
                state.SkipWithError("a workstation failed or did not open the books");
                return;
            }
            total += seconds;
            rates[count].push_back(count * linesEach / seconds);
        }
        ratios.push_back(rates[maxWorkstations].back() / rates[1].back());
        state.SetIterationTime(total);
    }
    for (int count = 1; count <= maxWorkstations; ++count)
        state.counters["lines_per_s_" + std::to_string(count)] = median(rates[count]);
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
    benchmark::RegisterBenchmark("BM_Workstations", BM_Workstations)
        ->Iterations(rounds)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double one = median(rates[1]);
    std::printf("\nMedian sales lines per second over %d rounds, %d lines each:\n", rounds, linesEach);
    for (int count = 1; count <= maxWorkstations; ++count) {
        const double r = median(rates[count]);
        std::printf("%d workstation%s %8.1f   %5.2f x one\n", count, count == 1 ? " " : "s", r, one > 0 ? r / one : 0.0);
    }
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    std::printf("ratio           %8.2f   (four to one, median of the rounds' own ratios; %.2f to %.2f)\n",
                median(ratios), sorted.empty() ? 0.0 : sorted.front(), sorted.empty() ? 0.0 : sorted.back());
    return 0;
}
