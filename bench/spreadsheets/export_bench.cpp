// Reports saved as Excel workbooks by `varnok-cli report ... --xlsx`, each run a process of its
// own, beside a bare process (bare_sheet_export: SQLite stepping the report's statement, each
// row written as read to libxlsxwriter in constant memory) writing the same rows: the
// one-year sales movement by product of all goods, the price list of every product, and ten
// years of the movement (past one sheet). Each round runs the two one after the other, their
// order swapped every round, so both meet the same load; the load average is printed with
// every round. Measured: wall time, the processor time (user and system, which a loaded
// machine disturbs less) and the peak resident memory of the process.
// Set VARNOK_BENCH_DB to a folder made by `varnok-cli init && varnok-cli demo --big`;
// otherwise one is made in a temporary folder. Every product, warehouse and client is ticked.
// VARNOK_BENCH_KEEP keeps the statements and the last workbooks written.
#include "BenchSupport.h"
#include "Database.h"
#include "Graf_mod.h"
#include "PrintMod.h"
#include "Schema.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <vector>

extern char **environ;

using namespace varnok;
using varnok::bench::bigDemoFolder;
using varnok::bench::median;

namespace {

QString folder;    // the books
QString scratch;   // statements and workbooks
std::string movementSql, pricesSql;

struct Run {
    double seconds = 0, cpu = 0, peakMb = 0; // wall time, user and system time of the process
    std::string out;
};

double now()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// Runs a program to its end: its wall time, its peak resident memory, its standard output.
Run spawn(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    const std::string outFile = scratch.toStdString() + "/stdout.txt";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    Run r;
    const double start = now();
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0)
        qFatal("cannot start %s", argv[0]);
    int status = 0;
    rusage use{};
    wait4(pid, &status, 0, &use);
    r.seconds = now() - start;
    posix_spawn_file_actions_destroy(&fa);
    r.peakMb = use.ru_maxrss / 1024.0;
    r.cpu = double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
    QFile f(QString::fromStdString(outFile));
    if (f.open(QIODevice::ReadOnly))
        r.out = f.readAll().toStdString();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        qFatal("%s failed: %s", argv[0], r.out.c_str());
    return r;
}

struct Case {
    const char *name, *kind, *bare;
    const char *from, *to; // dd.MM.yyyy
    const std::string *sql;
};
const Case cases[] = {
    {"movement by product, one year", "out-goods", "movement", "01.01.2005", "31.12.2005", &movementSql},
    {"price list, every product", "prices-both", "prices", "01.01.2005", "31.12.2005", &pricesSql},
    {"movement by product, ten years", "out-goods", "movement", "01.01.2000", "31.12.2009", &movementSql},
};

std::string iso(const char *russian)
{
    const std::string s(russian);
    return s.substr(6, 4) + "-" + s.substr(3, 2) + "-" + s.substr(0, 2);
}

// The number after `label` in a program's output.
long long numberAfter(const std::string &text, const std::string &label)
{
    const size_t at = text.find(label);
    return at == std::string::npos ? -1 : std::atoll(text.c_str() + at + label.size());
}

struct Round {
    double load = 0;
    Run ours, bare;
    long long oursRows = 0, bareRows = 0;
};
std::map<std::string, std::vector<Round>> rounds;

Run runOurs(const Case &c)
{
    const std::string out = scratch.toStdString() + "/ours.xlsx";
    return spawn({VARNOK_CLI, "report", c.kind, "--from", c.from, "--to", c.to, "--xlsx", out});
}

Run runBare(const Case &c)
{
    const std::string sqlFile = scratch.toStdString() + "/" + c.bare + ".sql";
    const std::string out = scratch.toStdString() + "/bare.xlsx";
    return spawn({VARNOK_BARE, c.bare, (folder + QStringLiteral("/varnok.sqlite")).toStdString(), sqlFile, iso(c.from),
                  iso(c.to), out});
}

void measure(benchmark::State &state, int index)
{
    const Case &c = cases[index];
    std::vector<Round> &mine = rounds[c.name];
    for (auto _ : state) {
        Round r;
        double load[1] = {0};
        getloadavg(load, 1);
        r.load = load[0];
        if (mine.size() % 2 == 0) {
            r.ours = runOurs(c);
            r.bare = runBare(c);
        } else {
            r.bare = runBare(c);
            r.ours = runOurs(c);
        }
        r.oursRows = numberAfter(r.ours.out, "Строк таблицы: ");
        r.bareRows = numberAfter(r.bare.out, "");
        std::printf("  %s round %zu (load %.1f): ours %.2f s (cpu %.2f) %.1f MB | bare %.2f s (cpu %.2f) %.1f MB | "
                    "%.2fx (cpu %.2fx)\n",
                    c.name, mine.size() + 1, r.load, r.ours.seconds, r.ours.cpu, r.ours.peakMb, r.bare.seconds,
                    r.bare.cpu, r.bare.peakMb, r.ours.seconds / r.bare.seconds, r.ours.cpu / r.bare.cpu);
        mine.push_back(r);
    }
    std::vector<double> ratio, cpuRatio, peak;
    for (const Round &r : mine) {
        ratio.push_back(r.ours.seconds / r.bare.seconds);
        cpuRatio.push_back(r.ours.cpu / r.bare.cpu);
        peak.push_back(r.ours.peakMb);
    }
    state.counters["ratio"] = median(ratio);
    state.counters["cpu_ratio"] = median(cpuRatio);
    state.counters["peak_mb"] = median(peak);
}

void BM_MovementOneYear(benchmark::State &s) { measure(s, 0); }
void BM_PriceList(benchmark::State &s) { measure(s, 1); }
void BM_MovementTenYears(benchmark::State &s) { measure(s, 2); }
BENCHMARK(BM_MovementOneYear)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_PriceList)->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_MovementTenYears)->Unit(benchmark::kMillisecond)->Iterations(2);

// Ticks everything and keeps the statements the reports read for the bare runs.
void prepare()
{
    Database db;
    db.setSchema(&schema());
    db.openFile(folder + QStringLiteral("/varnok.sqlite"));
    db.exec(QStringLiteral("UPDATE TOVAR SET \"SELECT\" = 'Y'"));
    db.exec(QStringLiteral("UPDATE SKLAD SET \"SELECT\" = 'Y'"));
    db.exec(QStringLiteral("UPDATE CLIENT SET SEL = 'Y'"));
    db.exec(QStringLiteral("UPDATE POSTAVS SET SEL = 'Y'"));
    TDataModule4 dm4(db);
    TDataModule3 dm3(db);
    movementSql = dm4.TovarRashodQry->sql().toStdString();
    pricesSql = dm3.PriceListQry->sql().toStdString();
    for (auto [name, sql] : {std::pair{"movement", &movementSql}, std::pair{"prices", &pricesSql}}) {
        QFile f(scratch + QLatin1Char('/') + QLatin1String(name) + QStringLiteral(".sql"));
        if (!f.open(QIODevice::WriteOnly) || f.write(sql->c_str()) < 0)
            qFatal("cannot write the statement");
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir big, work;
    folder = bigDemoFolder(big);
    scratch = work.path();
    if (qEnvironmentVariableIsSet("VARNOK_BENCH_KEEP")) {
        // The statements and the last workbooks of both sides, to be looked at afterwards.
        work.setAutoRemove(false);
        std::printf("Files kept in %s\n", qPrintable(scratch));
    }
    qputenv("VARNOK_DB", folder.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nMedians of the rounds (ours: varnok-cli report --xlsx; bare: SQL + libxlsxwriter, constant memory):\n");
    for (const Case &c : cases) {
        const std::vector<Round> &rs = rounds[c.name];
        if (rs.empty())
            continue;
        std::vector<double> os, bs, om, bm, ratio, cpuRatio, load;
        for (const Round &r : rs) {
            os.push_back(r.ours.seconds);
            bs.push_back(r.bare.seconds);
            om.push_back(r.ours.peakMb);
            bm.push_back(r.bare.peakMb);
            ratio.push_back(r.ours.seconds / r.bare.seconds);
            cpuRatio.push_back(r.ours.cpu / r.bare.cpu);
            load.push_back(r.load);
        }
        std::printf("%-32s rows ours %lld bare %lld\n"
                    "    ours %6.2f s %6.1f MB | bare %6.2f s %6.1f MB | time %.2fx | cpu %.2fx | load %.1f\n",
                    c.name, rs.back().oursRows, rs.back().bareRows, median(os), median(om), median(bs), median(bm),
                    median(ratio), median(cpuRatio), median(load));
    }
    return 0;
}
