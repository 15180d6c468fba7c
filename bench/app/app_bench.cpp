// Start-up to the main window shown, measured on the whole process (wall time from the spawn
// to the first paint of the main window, and the process' peak resident memory), beside a bare
// process doing the same floor of work: the application created, the start-up datasets' first
// pages and queries run as plain SQLite, an empty main window shown. The SQL alone is
// measured too. VARNOK_DB names the data set
// (varnok-cli demo --big); run under Xvfb or with QT_QPA_PLATFORM=offscreen.
#include "BareStartupSql.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <ctime>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

long long nowNs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (long long)ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

std::string dbFile()
{
    const char *alias = std::getenv("VARNOK_DB");
    return std::string(alias ? alias : ".") + "/varnok.sqlite";
}

struct Run {
    double shownSeconds = 0;
    double peakMb = 0;
    bool ok = false;
};

Run startOnce(const char *probe)
{
    Run r;
    int out[2];
    if (pipe(out) != 0)
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    char *args[] = {const_cast<char *>(probe), nullptr};
    const long long start = nowNs();
    pid_t pid = 0;
    if (posix_spawn(&pid, probe, &fa, nullptr, args, environ) != 0)
        return r;
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    rusage ru{};
    wait4(pid, &status, 0, &ru);
    long long shown = 0;
    if (std::getenv("VARNOK_BENCH_DEBUG"))
        std::fprintf(stderr, "probe: status %d, output \"%s\"\n", status, text.c_str());
    if (std::sscanf(text.c_str(), "shown %lld", &shown) == 1 && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        r.ok = true;
        r.shownSeconds = double(shown - start) / 1e9;
        r.peakMb = double(ru.ru_maxrss) / 1024.0;
    }
    return r;
}

bool bareStartup()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(dbFile().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    const bool ok = varnok::bench::runBareStartupSql(db);
    sqlite3_close(db);
    return ok;
}

double bestShown = 1e9, worstPeak = 0, bestBare = 1e9, bestBareShown = 1e9, bareProbePeak = 0;

void BM_StartupToMainWindowShown(benchmark::State &state)
{
    for (auto _ : state) {
        const Run r = startOnce(VARNOK_PROBE);
        if (!r.ok) {
            state.SkipWithError("the program did not start (VARNOK_DB? a display?)");
            return;
        }
        state.SetIterationTime(r.shownSeconds);
        bestShown = std::min(bestShown, r.shownSeconds);
        worstPeak = std::max(worstPeak, r.peakMb);
        state.counters["peak_MB"] = r.peakMb;
    }
}
BENCHMARK(BM_StartupToMainWindowShown)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The floor: a process that creates the application, runs the same SQL and shows an empty
// main window on the same display.
void BM_BareStartupToWindowShown(benchmark::State &state)
{
    for (auto _ : state) {
        const Run r = startOnce(VARNOK_BARE_PROBE);
        if (!r.ok) {
            state.SkipWithError("the bare probe did not start (VARNOK_DB? a display?)");
            return;
        }
        state.SetIterationTime(r.shownSeconds);
        bestBareShown = std::min(bestBareShown, r.shownSeconds);
        bareProbePeak = std::max(bareProbePeak, r.peakMb);
        state.counters["peak_MB"] = r.peakMb;
    }
}
BENCHMARK(BM_BareStartupToWindowShown)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_BareSqliteStartup(benchmark::State &state)
{
    for (auto _ : state) {
        const long long t0 = nowNs();
        if (!bareStartup()) {
            state.SkipWithError("bare start-up queries failed");
            return;
        }
        const double s = double(nowNs() - t0) / 1e9;
        state.SetIterationTime(s);
        bestBare = std::min(bestBare, s);
    }
}
BENCHMARK(BM_BareSqliteStartup)->UseManualTime()->Iterations(50)->Unit(benchmark::kMillisecond);

} // namespace

// Every normal exit of the program copies the database into backup/; fifty starts of the big
// data set would leave ten copies of it there. A data set kept for benches says so once.
void noExitCopies()
{
    const char *alias = std::getenv("VARNOK_DB");
    const std::string ini = std::string(alias ? alias : ".") + "/varnok.ini";
    if (std::FILE *f = std::fopen(ini.c_str(), "r")) {
        std::fclose(f);
        return;
    }
    if (std::FILE *f = std::fopen(ini.c_str(), "w")) {
        std::fputs("[backup]\nkeep=0\n", f);
        std::fclose(f);
        std::printf("wrote %s: no copies at exit for this data set\n", ini.c_str());
    }
}

int main(int argc, char **argv)
{
    noExitCopies();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (bestShown < 1e9 && bestBareShown < 1e9)
        std::printf("\nstart-up to main window shown: ours %.1f ms (peak %.1f MB)   bare %.1f ms (peak %.1f MB)   "
                    "ratio %.2f\n",
                    bestShown * 1e3, worstPeak, bestBareShown * 1e3, bareProbePeak, bestShown / bestBareShown);
    if (bestBare < 1e9)
        std::printf("the start-up's SQL alone, bare: %.2f ms\n", bestBare * 1e3);
    return 0;
}
