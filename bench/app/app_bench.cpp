// Start-up to the main window shown, measured on the whole process (wall time from the spawn
// to the first paint of the main window, and the process' peak resident memory), beside the
// bare SQLite work of the start-up: opening the file and running the start-up datasets'
// first pages and queries with nothing around them. VARNOK_DB names the data set
// (varnok-cli demo --big); run under Xvfb or with QT_QPA_PLATFORM=offscreen.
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

Run startOnce()
{
    Run r;
    int out[2];
    if (pipe(out) != 0)
        return r;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    char *args[] = {const_cast<char *>(VARNOK_PROBE), nullptr};
    const long long start = nowNs();
    pid_t pid = 0;
    if (posix_spawn(&pid, VARNOK_PROBE, &fa, nullptr, args, environ) != 0)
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

// What the data modules read before the main window shows: the first page of each table
// dataset open at start, in its index order (details for the first master row), the goods'
// receipt and sales history of the first product, and the cash sums.
const std::vector<const char *> startupSql = {
    "SELECT rowid, * FROM SKLAD ORDER BY rowid LIMIT 64",
    "SELECT rowid, * FROM \"GROUP\" WHERE ID_SKLAD = (SELECT ID_SKLAD FROM SKLAD ORDER BY rowid LIMIT 1) "
    "ORDER BY rowid LIMIT 64",
    "SELECT rowid, * FROM TOVAR WHERE ID_KATEG = (SELECT ID_KATEG FROM \"GROUP\" ORDER BY ID_SKLAD, rowid LIMIT 1) "
    "ORDER BY NAME_TOVAR, rowid LIMIT 64",
    "SELECT rowid, * FROM DEKLAR WHERE ID_TOVAR = 1 ORDER BY rowid LIMIT 64",
    "SELECT rowid, * FROM DOC_SALE ORDER BY DATA_SALE, rowid LIMIT 64",
    "SELECT rowid, * FROM TOV_SALE WHERE ID_SALE = (SELECT ID_SALE FROM DOC_SALE ORDER BY DATA_SALE, rowid LIMIT 1) "
    "ORDER BY rowid LIMIT 64",
    "SELECT rowid, * FROM CLIENT ORDER BY CLIENT, rowid LIMIT 64",
    "SELECT rowid, * FROM FIRMA ORDER BY rowid LIMIT 64",
    "SELECT rowid, * FROM PRIH_MON WHERE ID_SKLAD = 1 ORDER BY rowid LIMIT 64",
    "SELECT rowid, * FROM RASH_MON WHERE ID_SKLAD = 1 ORDER BY rowid LIMIT 64",
    "SELECT D.DATA_SALE, D.N_NAKLAD, D.CLIENT, T.KOLVO_TOVAR, T.PRICE, T.SUMMA FROM DOC_SALE D "
    "JOIN TOV_SALE T ON D.ID_SALE = T.ID_SALE WHERE T.ID_TOVAR = 1 LIMIT 64",
    "SELECT D.N_NAKLAD_PRIHOD, D.DATE_PRIHOD, D.POSTAVSHIK, T.KOLVO_TOVAR, T.PRICE_TOVAR, T.SUMMA FROM DOC_PRIH D "
    "JOIN TOV_PRIH T ON D.ID_PRIHOD_DOC = T.ID_PRIHOD_DOC WHERE T.ID_TOVAR = 1 LIMIT 64",
    "SELECT rowid, * FROM POSTAVS ORDER BY POSTAVSHIK, rowid LIMIT 64",
    "SELECT rowid, * FROM DOC_PRIH ORDER BY DATE_PRIHOD, rowid LIMIT 64",
    "SELECT rowid, * FROM TOV_PRIH WHERE ID_PRIHOD_DOC = (SELECT ID_PRIHOD_DOC FROM DOC_PRIH ORDER BY DATE_PRIHOD, "
    "rowid LIMIT 1) ORDER BY rowid LIMIT 64",
    "SELECT rowid, * FROM KASSA ORDER BY rowid LIMIT 64",
    "SELECT rowid, * FROM VH_KASSA WHERE ID_KASSA = 1 ORDER BY rowid LIMIT 64",
    "SELECT rowid, * FROM IS_KASSA WHERE ID_KASSA = 1 ORDER BY rowid LIMIT 64",
    "SELECT SUM(VHOD_SUMMA) FROM VH_KASSA WHERE ID_KASSA = 1",
    "SELECT SUM(ISHOD_SUMMA) FROM IS_KASSA WHERE ID_KASSA = 1",
    "SELECT SUM(VHOD_SUMMA) FROM VH_KASSA",
    "SELECT SUM(ISHOD_SUMMA) FROM IS_KASSA",
};

bool bareStartup()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(dbFile().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return false;
    }
    // The tables' name columns use the program's RU collation; bare, a byte order stands in.
    sqlite3_create_collation(db, "RU", SQLITE_UTF8, nullptr, [](void *, int n1, const void *a, int n2, const void *b) {
        const int c = std::memcmp(a, b, size_t(std::min(n1, n2)));
        return c != 0 ? c : n1 - n2;
    });
    bool ok = true;
    for (const char *sql : startupSql) {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s: %s\n", sql, sqlite3_errmsg(db));
            ok = false;
            continue;
        }
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                benchmark::DoNotOptimize(sqlite3_column_text(st, c));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return ok;
}

double bestShown = 1e9, worstPeak = 0, bestBare = 1e9;

void BM_StartupToMainWindowShown(benchmark::State &state)
{
    for (auto _ : state) {
        const Run r = startOnce();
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

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (bestShown < 1e9 && bestBare < 1e9)
        std::printf("\nstart-up to main window shown: best %.1f ms, peak %.1f MB; bare SQLite start-up: best %.2f ms; "
                    "ratio %.0f\n",
                    bestShown * 1e3, worstPeak, bestBare * 1e3, bestShown / bestBare);
    return 0;
}
