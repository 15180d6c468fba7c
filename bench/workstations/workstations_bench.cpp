// Sales lines per second on a server database from one workstation, from four and from sixteen at
// once, each a process of its own posting through the data modules and rules (the whole cascade)
// on a product and a document of its own. Four should come near four times one and sixteen well
// past ten times: the cascade of a line touches only its own product and document (cash entries,
// which re-sum the whole book, are the one thing that must wait for each other; none are posted
// here). Every figure comes with the load average it was taken under.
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
using varnok::bench::loadAverage;
using varnok::bench::median;

namespace {

constexpr int counts[] = {1, 4, 16};
constexpr int maxWorkstations = 16;
constexpr int linesEach = 200;
constexpr int rounds = 3;

QString server;
std::map<int, std::vector<double>> rates; // lines per second by workstations
std::map<int, std::vector<double>> ratios; // to one, round by round, by workstations

std::vector<double> loads; // the machine's load average at each round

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
    auto goods = db.prepare(QStringLiteral("SELECT COUNT(*) FROM TOVAR"));
    const qint64 products = goods.step() ? goods.int64(0) : 0;
    goods.reset();
    Database::Action act(db);
    // A product of its own for each workstation, as the shared books make theirs.
    for (qint64 p = products + 1; p <= maxWorkstations; ++p) {
        db.exec(QStringLiteral("INSERT INTO TOVAR (ID_TOVAR, NAME_TOVAR, ID_KATEG, PRICE_PRIH, PRICE_RASH, OSTATOK, SHIFR) "
                               "VALUES (%1, 'Товар %1', 1, %2, %3, %4, 'Т-%1')")
                    .arg(p)
                    .arg(1'000 * p + 0.25)
                    .arg(1'250 * p + 0.75)
                    .arg(books::openingStock, 0, 'f', 0));
        db.exec(QStringLiteral("INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, PRICE, VID, STAMP) SELECT '2026-01-01', "
                               "ID_TOVAR, OSTATOK, PRICE_PRIH, 'OPEN', '2026-01-01 08:00:00' FROM TOVAR WHERE ID_TOVAR = %1")
                    .arg(p));
    }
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

// One round: one workstation, then four and sixteen at once. The counts take turns round after
// round, so that a change in the machine's load meanwhile falls on all of them alike rather than
// on whichever count happened to run then.
void BM_Workstations(benchmark::State &state)
{
    for (auto _ : state) {
        double total = 0;
        loads.push_back(loadAverage());
        for (int count : counts) {
            const double seconds = timeWorkstations(count);
            if (seconds < 0) {
                state.SkipWithError("a workstation failed or did not open the books");
                return;
            }
            total += seconds;
            rates[count].push_back(count * linesEach / seconds);
        }
        for (int count : counts)
            ratios[count].push_back(rates[count].back() / rates[1].back());
        state.SetIterationTime(total);
    }
    for (int count : counts)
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
    std::printf("\nMedian sales lines per second over %d rounds, %d lines each (load average %.1f, %.1f to %.1f):\n",
                rounds, linesEach, median(loads), loads.empty() ? 0.0 : *std::min_element(loads.begin(), loads.end()),
                loads.empty() ? 0.0 : *std::max_element(loads.begin(), loads.end()));
    for (int count : counts) {
        std::vector<double> sorted = ratios[count];
        std::sort(sorted.begin(), sorted.end());
        std::printf("%2d workstation%s %8.1f   %5.2f x one (the rounds' own ratios %.2f to %.2f)\n", count,
                    count == 1 ? " " : "s", median(rates[count]), median(ratios[count]),
                    sorted.empty() ? 0.0 : sorted.front(), sorted.empty() ? 0.0 : sorted.back());
    }
    return 0;
}
