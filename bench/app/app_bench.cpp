// Start-up to the main window shown, measured on the whole process (wall time from the spawn
// to the first paint of the main window, and the process' peak resident memory), beside a bare
// process doing the same floor of work: the application created, the start-up datasets' first
// pages and queries run as plain SQLite, an empty main window shown. The SQL alone is
// measured too. VARNOK_DB names the data set
// (varnok-cli demo --big); run under Xvfb or with QT_QPA_PLATFORM=offscreen.
// The same two probes also run on a uniform copy of that data set, made in a temporary folder:
// every sales and receipt line moved to a product drawn evenly (line k to the k * 7919-th
// product modulo the goods count), so each product holds the same number of lines and no
// best-seller is left. The start-up on the skewed data should cost what it costs there.
// BM_StartupBesideBare starts the two probes in turns within one run and prints their medians,
// their processor time to the first paint and the machine's load: the figure to report.
#include "BareStartupSql.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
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
    double cpuMs = 0; // the process' own processor time to the first paint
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
    long long shown = 0, cpu = 0;
    if (std::getenv("VARNOK_BENCH_DEBUG"))
        std::fprintf(stderr, "probe: status %d, output \"%s\"\n", status, text.c_str());
    if (std::sscanf(text.c_str(), "shown %lld cpu %lld", &shown, &cpu) == 2 && WIFEXITED(status) &&
        WEXITSTATUS(status) == 0) {
        r.ok = true;
        r.shownSeconds = double(shown - start) / 1e9;
        r.peakMb = double(ru.ru_maxrss) / 1024.0;
        r.cpuMs = double(cpu) / 1e6;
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
double uniformShown = 1e9, uniformPeak = 0, uniformBareShown = 1e9, uniformBarePeak = 0;
std::string uniformFolder; // the uniform copy, empty when it could not be made

bool execAll(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) == SQLITE_OK)
        return true;
    std::fprintf(stderr, "%s: %s\n", sql, error ? error : "?");
    sqlite3_free(error);
    return false;
}

// A copy of the data set whose lines are spread evenly over the goods (see the top of the file).
std::string makeUniformCopy()
{
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string pattern = (fs::temp_directory_path(ec) / "varnok-uniform-XXXXXX").string();
    if (ec || !mkdtemp(pattern.data()))
        return {};
    const std::string folder = pattern;
    fs::copy_file(dbFile(), folder + "/varnok.sqlite", ec);
    if (ec) {
        fs::remove_all(folder, ec);
        return {};
    }
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open_v2((folder + "/varnok.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK;
    ok = ok && execAll(db, "BEGIN");
    ok = ok && execAll(db, "CREATE TEMP TABLE GOODS_BY_NO (NO INTEGER PRIMARY KEY, ID_TOVAR INTEGER)");
    ok = ok && execAll(db, "INSERT INTO GOODS_BY_NO SELECT row_number() OVER (ORDER BY ID_TOVAR) - 1, ID_TOVAR FROM TOVAR");
    for (const char *table : {"TOV_SALE", "TOV_PRIH"}) {
        const std::string sql = std::string("UPDATE ") + table +
                                " SET ID_TOVAR = (SELECT G.ID_TOVAR FROM GOODS_BY_NO G WHERE G.NO = " + table +
                                ".rowid * 7919 % (SELECT count(*) FROM GOODS_BY_NO))";
        ok = ok && execAll(db, sql.c_str());
    }
    ok = ok && execAll(db, "COMMIT") && execAll(db, "ANALYZE");
    sqlite3_close(db);
    if (std::FILE *f = std::fopen((folder + "/varnok.ini").c_str(), "w")) {
        std::fputs("[backup]\nkeep=0\n", f);
        std::fclose(f);
    }
    if (!ok)
        fs::remove_all(folder, ec);
    return ok ? folder : std::string();
}

// Runs a probe with VARNOK_DB pointing at folder for the time of the call.
template <class F> void withDataSet(const std::string &folder, F f)
{
    const char *was = std::getenv("VARNOK_DB");
    const std::string saved = was ? was : "";
    setenv("VARNOK_DB", folder.c_str(), 1);
    f();
    if (was)
        setenv("VARNOK_DB", saved.c_str(), 1);
    else
        unsetenv("VARNOK_DB");
}

// The load of this machine swings between runs, so each start on the uniform copy is paired
// with a start on the best-seller data right after it: the two figures meet the same load.
double pairedBestSeller = 1e9;

// One timed start of a probe: its time to the window shown is the iteration's, its best and
// its peak kept for the summary. False (and the bench skipped) when it did not start.
bool takeStart(benchmark::State &state, const Run &r, const char *failure, double &best, double &peak)
{
    if (!r.ok) {
        state.SkipWithError(failure);
        return false;
    }
    state.SetIterationTime(r.shownSeconds);
    best = std::min(best, r.shownSeconds);
    peak = std::max(peak, r.peakMb);
    state.counters["peak_MB"] = r.peakMb;
    return true;
}

void uniformStartup(benchmark::State &state, const char *probe, double &best, double &peak, bool paired)
{
    static const bool made = [] {
        uniformFolder = makeUniformCopy();
        return true;
    }();
    (void)made;
    if (uniformFolder.empty()) {
        state.SkipWithError("no uniform copy of the data set");
        return;
    }
    for (auto _ : state) {
        Run r;
        withDataSet(uniformFolder, [&] { r = startOnce(probe); });
        if (!takeStart(state, r, "the probe did not start on the uniform copy", best, peak))
            return;
        if (paired) {
            const Run skewed = startOnce(probe);
            if (skewed.ok)
                pairedBestSeller = std::min(pairedBestSeller, skewed.shownSeconds);
        }
    }
}

void BM_StartupToMainWindowShown(benchmark::State &state)
{
    for (auto _ : state) {
        if (!takeStart(state, startOnce(VARNOK_PROBE), "the program did not start (VARNOK_DB? a display?)", bestShown,
                       worstPeak))
            return;
    }
}
BENCHMARK(BM_StartupToMainWindowShown)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The floor: a process that creates the application, runs the same SQL and shows an empty
// main window on the same display.
void BM_BareStartupToWindowShown(benchmark::State &state)
{
    for (auto _ : state) {
        if (!takeStart(state, startOnce(VARNOK_BARE_PROBE), "the bare probe did not start (VARNOK_DB? a display?)",
                       bestBareShown, bareProbePeak))
            return;
    }
}
BENCHMARK(BM_BareStartupToWindowShown)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_StartupUniformData(benchmark::State &state)
{
    uniformStartup(state, VARNOK_PROBE, uniformShown, uniformPeak, true);
}
BENCHMARK(BM_StartupUniformData)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

void BM_BareStartupUniformData(benchmark::State &state)
{
    uniformStartup(state, VARNOK_BARE_PROBE, uniformBareShown, uniformBarePeak, false);
}
BENCHMARK(BM_BareStartupUniformData)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

// The two side by side in one run: each round starts ours and the bare one after the other,
// which first in turns, so that both meet the same load of a shared machine; the medians and
// the bests of both are compared.
struct Paired {
    std::vector<double> ours, bare, oursCpu, bareCpu;
    double loadBefore = 0, loadAfter = 0;
} paired;

void BM_StartupBesideBare(benchmark::State &state)
{
    paired.loadBefore = varnok::bench::loadAverage();
    int round = 0;
    for (auto _ : state) {
        Run ours, bare;
        if (round++ % 2 == 0) {
            ours = startOnce(VARNOK_PROBE);
            bare = startOnce(VARNOK_BARE_PROBE);
        } else {
            bare = startOnce(VARNOK_BARE_PROBE);
            ours = startOnce(VARNOK_PROBE);
        }
        if (!ours.ok || !bare.ok) {
            state.SkipWithError("a probe did not start (VARNOK_DB? a display?)");
            return;
        }
        state.SetIterationTime(ours.shownSeconds);
        paired.ours.push_back(ours.shownSeconds * 1e3);
        paired.bare.push_back(bare.shownSeconds * 1e3);
        paired.oursCpu.push_back(ours.cpuMs);
        paired.bareCpu.push_back(bare.cpuMs);
    }
    paired.loadAfter = varnok::bench::loadAverage();
    state.counters["bare_ms"] = varnok::bench::median(paired.bare);
    state.counters["ratio"] = varnok::bench::median(paired.ours) / varnok::bench::median(paired.bare);
}
BENCHMARK(BM_StartupBesideBare)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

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
    if (!uniformFolder.empty())
        std::filesystem::remove_all(uniformFolder);
    if (bestShown < 1e9 && bestBareShown < 1e9)
        std::printf("\nstart-up to main window shown: ours %.1f ms (peak %.1f MB)   bare %.1f ms (peak %.1f MB)   "
                    "ratio %.2f\n",
                    bestShown * 1e3, worstPeak, bestBareShown * 1e3, bareProbePeak, bestShown / bestBareShown);
    if (uniformShown < 1e9 && uniformBareShown < 1e9)
        std::printf("the same on the uniform copy:   ours %.1f ms (peak %.1f MB)   bare %.1f ms (peak %.1f MB)   "
                    "ratio %.2f\n",
                    uniformShown * 1e3, uniformPeak, uniformBareShown * 1e3, uniformBarePeak,
                    uniformShown / uniformBareShown);
    if (pairedBestSeller < 1e9 && uniformShown < 1e9)
        std::printf("ours, starts paired under the same load: best-seller data %.1f ms   uniform copy %.1f ms   "
                    "ratio %.2f\n",
                    pairedBestSeller * 1e3, uniformShown * 1e3, pairedBestSeller / uniformShown);
    if (!paired.ours.empty()) {
        using varnok::bench::median;
        const double bestOurs = *std::min_element(paired.ours.begin(), paired.ours.end());
        const double bestBareProbe = *std::min_element(paired.bare.begin(), paired.bare.end());
        std::printf("side by side, %zu rounds, load %.1f to %.1f: ours %.1f ms (best %.1f)   bare %.1f ms (best %.1f)   "
                    "ratio %.2f (bests %.2f); processor time to the paint ours %.1f ms, bare %.1f ms\n",
                    paired.ours.size(), paired.loadBefore, paired.loadAfter, median(paired.ours), bestOurs,
                    median(paired.bare), bestBareProbe, median(paired.ours) / median(paired.bare),
                    bestOurs / bestBareProbe, median(paired.oursCpu), median(paired.bareCpu));
    }
    if (bestBare < 1e9)
        std::printf("the start-up's SQL alone, bare: %.2f ms\n", bestBare * 1e3);
    return 0;
}
