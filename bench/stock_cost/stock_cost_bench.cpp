// The cost reports on ten years of books: a one-year «Валовая прибыль» for all goods and
// «Остатки с оценкой» on the last day, as the selection window runs them (the cost pass, the
// preview window up to its first page painted, then every page laid out), beside a bare pass:
// sqlite3 stepping the same rows in the same order and applying the same rule in a few lines of
// plain C++, nothing else. Each run is a process of its own, so its peak memory is its own.
// Run with QT_QPA_PLATFORM=offscreen. Set VARNOK_BENCH_DB to a folder made by
// `varnok-cli init && varnok-cli demo --big`; otherwise one is made in a temporary folder.
#include "BenchSupport.h"
#include "CostReports.h"
#include "Database.h"
#include "Graf_mod.h"
#include "Kopecks.h"
#include "ReportPreview.h"
#include "Schema.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using namespace varnok;
using varnok::bench::bigDemoFolder;

namespace {

// Full path of the SQLite file, not its folder: a child process takes it from its last argument,
// the parent builds it from the demo folder.
QString tenYears;
// The margin case steps movements up to the end of 2005, the stock value case four years further.
const QDate yearStart(2005, 1, 1), yearEnd(2005, 12, 31), lastDay(2009, 12, 31);

struct Figures {
    double shown = 0, all = 0, peakMb = 0;
    int pages = 0;
    double check = 0; // the total cost or value, kopecks: ours and bare must agree
};
// Keyed by case name, with " bare" added for the plain pass. measure() fills it and main() looks
// up both keys, so the two must spell them alike.
std::map<std::string, Figures> figures;

// Takes the kernel's high-water mark, which does not fall when memory is freed, so the reading
// covers whatever the process did before the call. The value is in kB: "VmHWM: 204800 kB" gives
// 200. Without /proc the result is 0.
double peakMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0;
}

// Notes that a paint event reached the watched widget and lets it through by returning false. The
// flag goes up just before the widget draws, but a loop that tests it after processEvents() sees
// it once the drawing is done.
class PaintWatch : public QObject {
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// ---------------------------------------------------------------- the bare pass

// The rule in plain arrays, product by key: quantity, value in kopecks, the last known average.
struct Bare {
    // The average is kept as value over quantity (avgV / avgQ) rather than as a price, so nothing
    // is rounded until a cost is taken. It is refreshed only while stock is above zero and so
    // outlives an emptied shelf.
    std::vector<double> q, avgV, avgQ, card;
    std::vector<long long> v;
    // Cost of a transfer's outgoing line by document and line, held until the matching arrival
    // takes it.
    std::map<std::pair<long long, long long>, long long> transfers;
    long long costOfSales = 0;

    // Both helpers go through roundToKopecks(), which takes roubles: this one is given kopecks,
    // the next one roubles.
    static long long round(double k) { return roundToKopecks(k / 100.0).total; }
    static long long roubles(double r) { return roundToKopecks(r).total; }
    // A negative n gives a negative value, which is how stock below zero is valued. With 1250
    // kopecks over 1 piece, 3 pieces come to 3750 and -3 to -3750.
    long long atAvg(size_t p, double n) const { return avgQ[p] > 0 ? round(avgV[p] * n / avgQ[p]) : 0; }
    long long out(size_t p, double n)
    {
        // Enough in stock: the goods leave at their share of the value, and the last of them take
        // whatever is left, so no stray kopeck stays behind. With 3 pieces worth 1000, selling 1
        // costs 333 and selling the other 2 costs 667.
        if (q[p] >= n && q[p] > 0) {
            const long long c = q[p] == n ? v[p] : round(double(v[p]) * n / q[p]);
            v[p] -= c;
            q[p] -= n;
            if (q[p] > 0)
                avgV[p] = double(v[p]), avgQ[p] = q[p];
            return c;
        }
        // Short stock: what is there leaves at its full value and the missing part at the last
        // average. With 2 pieces worth 600, taking 5 costs 600 + 900 = 1500 and leaves -3 pieces
        // worth -900. If the stock was already negative, the whole quantity goes at the average.
        const double have = std::max(q[p], 0.0);
        const long long c = (have > 0 ? v[p] : 0) + atAvg(p, n - have);
        q[p] -= n;
        v[p] = atAvg(p, q[p]);
        return c;
    }
    void in(size_t p, double n, long long w)
    {
        // An arrival on negative stock first covers the shortage, and only the remainder keeps its
        // share of the incoming value. With -3 pieces, 5 arriving for 2000 leave 2 worth 2000 * 2
        // / 5 = 800. The cost already charged for the shortage is not revised.
        if (q[p] >= 0) {
            q[p] += n;
            v[p] += w;
        } else {
            q[p] += n;
            v[p] = q[p] <= 0 ? atAvg(p, q[p]) : round(double(w) * q[p] / n);
        }
        if (q[p] > 0)
            avgV[p] = double(v[p]), avgQ[p] = q[p];
    }
};

// Kinds as the statement numbers them: OPEN PRIH SALE KORR INV SPIS PER_OUT PER_IN VOZ_IN VOZ_OUT.
const char *bareSql =
    "SELECT M.ID_TOVAR, M.KOLVO, M.PRICE, CASE M.VID WHEN 'OPEN' THEN 0 WHEN 'PRIH' THEN 1 WHEN 'SALE' THEN 2 "
    "WHEN 'PER_OUT' THEN 6 WHEN 'PER_IN' THEN 7 ELSE 3 END, M.ID_DOC, M.ID_LINE, "
    "CASE WHEN M.DATA_DVIG >= ?2 THEN 1 ELSE 0 END, S.ALL_SUMMA, D.ID_CLIENT "
    "FROM STOCK_MOVES M LEFT JOIN TOV_SALE S ON M.VID = 'SALE' AND M.DATA_DVIG >= ?2 AND S.ID_TOVAR_SALE = M.ID_LINE "
    "LEFT JOIN DOC_SALE D ON D.ID_SALE = S.ID_SALE WHERE M.DATA_DVIG <= ?1 ORDER BY M.DATA_DVIG, M.ID_DVIG";

double barePass(sqlite3 *db, const QDate &from, const QDate &until, bool stockValue)
{
    Bare b;
    size_t n = 0;
    {
        sqlite3_stmt *c;
        sqlite3_prepare_v2(db, "SELECT MAX(ID_TOVAR) FROM TOVAR", -1, &c, nullptr);
        sqlite3_step(c);
        // The arrays are indexed by ID_TOVAR itself, hence one more than the largest ID. An empty
        // table gives NULL, read as 0, so n is 1.
        n = size_t(sqlite3_column_int64(c, 0)) + 1;
        sqlite3_finalize(c);
    }
    b.q.assign(n, 0);
    b.v.assign(n, 0);
    b.avgV.assign(n, 0);
    // A divisor of 1 lets the card price, in kopecks, serve as the average until stock first rises
    // above zero.
    b.avgQ.assign(n, 1);
    b.card.assign(n, 0);
    sqlite3_stmt *cards;
    sqlite3_prepare_v2(db, "SELECT ID_TOVAR, PRICE_PRIH FROM TOVAR", -1, &cards, nullptr);
    while (sqlite3_step(cards) == SQLITE_ROW)
    {
        const size_t p = size_t(sqlite3_column_int64(cards, 0));
        b.card[p] = sqlite3_column_double(cards, 1);
        b.avgV[p] = b.card[p] * 100.0;
    }
    sqlite3_finalize(cards);

    std::vector<long long> revenue(n, 0), cost(n, 0);
    sqlite3_stmt *st;
    if (sqlite3_prepare_v2(db, bareSql, -1, &st, nullptr) != SQLITE_OK)
        qFatal("bare: %s", sqlite3_errmsg(db));
    // ISO dates compare as text in calendar order. Movements before `from` are stepped as well,
    // since the averages depend on them; `from` merely marks which sales count.
    const QByteArray untilIso = until.toString(Qt::ISODate).toLatin1(), fromIso = from.toString(Qt::ISODate).toLatin1();
    sqlite3_bind_text(st, 1, untilIso.constData(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, fromIso.constData(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const size_t p = size_t(sqlite3_column_int64(st, 0));
        const double q = sqlite3_column_double(st, 1), price = sqlite3_column_double(st, 2);
        const int kind = sqlite3_column_int(st, 3);
        // Also keeps an ID beyond the arrays out; a negative one becomes a huge size_t and is
        // skipped too.
        if (q == 0 || p >= n)
            continue;
        if (q < 0) {
            // Outgoing movements carry a negative quantity, while out() expects a positive one.
            const long long c = b.out(p, -q);
            if (kind == 6)
                b.transfers[{sqlite3_column_int64(st, 4), sqlite3_column_int64(st, 5)}] = c;
            // Sales before the period still change stock and average above, but add nothing to the
            // totals.
            if (kind == 2 && sqlite3_column_int(st, 6)) {
                cost[p] += c;
                revenue[p] += Bare::roubles(sqlite3_column_double(st, 7));
                benchmark::DoNotOptimize(sqlite3_column_int64(st, 8));
            }
            continue;
        }
        // Arrivals without a price of their own, such as corrections, come in at the current
        // average. Receipts use their price, and opening stock falls back to the card price when
        // it has none.
        long long w = b.atAvg(p, q);
        if (kind == 1)
            w = Bare::roubles(q * price);
        else if (kind == 0)
            w = Bare::roubles(q * (price > 0 ? price : b.card[p]));
        else if (kind == 7) {
            // The arrival takes over the cost its outgoing line left with, so a transfer neither
            // makes nor loses value. This relies on the outgoing row being stepped first;
            // otherwise the average stands.
            auto it = b.transfers.find({sqlite3_column_int64(st, 4), sqlite3_column_int64(st, 5)});
            if (it != b.transfers.end()) {
                w = it->second;
                b.transfers.erase(it);
            }
        }
        b.in(p, q, w);
    }
    sqlite3_finalize(st);
    long long total = 0;
    for (size_t p = 0; p < n; ++p)
        total += stockValue ? b.v[p] : cost[p];
    return double(total);
}

// ---------------------------------------------------------------- one run

struct Case {
    const char *name;
    CostReport report;
    QDate from, to;
};
// A child process gets its case as an index into this array, and the BM_ functions below pass 0
// and 1, so the order here must match them.
const Case cases[] = {
    {"margin, one year, all goods", CostReport::MarginByGoods, yearStart, yearEnd},
    {"stock value, last day, all goods", CostReport::StockValue, lastDay, lastDay},
};

// Prints "shown-ms all-ms peak-mb pages check".
int runOne(int index, const std::string &mode)
{
    const Case &c = cases[index];
    Database db;
    db.setSchema(&schema());
    db.openFile(tenYears);
    // The report covers marked products, while the bare pass takes the whole table; marking every
    // product lets their totals be compared. It is done before the timer starts.
    db.exec(QStringLiteral("UPDATE TOVAR SET \"SELECT\" = 'Y'"));
    QElapsedTimer t;
    double shown = 0, all = 0, check = 0;
    int pages = 0;
    if (mode == "bare") {
        t.start();
        check = barePass(db.handle(), c.from, c.to, c.report == CostReport::StockValue);
        // The bare pass paints nothing, so one time stands for both figures.
        shown = all = t.nsecsElapsed() / 1e6;
    } else {
        TDataModule4 dm(db);
        DataModule4 = &dm;
        t.start();
        CostReportForm form(db, c.report, c.from, c.to);
        // Goes to stderr because the parent parses stdout; measure() forwards stderr to the
        // terminal.
        if (qEnvironmentVariableIsSet("VARNOK_BENCH_STAGES"))
            std::fprintf(stderr, "figures %.1f ms, peak %.1f MB\n", t.nsecsElapsed() / 1e6, peakMb());
        report::ReportJob job = form.job();
        report::PreviewWindow preview(job);
        PaintWatch watch;
        // Installed before show(), so the first paint cannot be missed.
        preview.view()->viewport()->installEventFilter(&watch);
        preview.show();
        while (!watch.painted)
            QApplication::processEvents();
        shown = t.nsecsElapsed() / 1e6;
        while (!preview.layoutFinished())
            QApplication::processEvents();
        all = t.nsecsElapsed() / 1e6;
        pages = preview.pageCount();
        // The global points at a local object and must not outlive this block.
        DataModule4 = nullptr;
        // The figures again, outside the timing, for the comparison with the bare pass.
        const std::vector<qint64> goods = markedGoods(db);
        const CostFigureSet f = c.report == CostReport::StockValue ? stockValueFigures(db, goods, c.to)
                                                                   : marginFigures(db, goods, c.from, c.to, false);
        for (const auto &[id, x] : f.lines)
            check += double(c.report == CostReport::StockValue ? x.value : x.cost);
    }
    // measure() splits this line at spaces and reads the fields by position, so both must change
    // together.
    std::printf("%f %f %f %d %.0f\n", shown, all, peakMb(), pages, check);
    return 0;
}

void measure(benchmark::State &state, int index, const std::string &mode)
{
    const std::string name = std::string(cases[index].name) + (mode == "ours" ? "" : " bare");
    Figures &f = figures[name];
    for (auto _ : state) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With the program name these four arguments make the argc of 5 that main() tests for.
        p.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--run"), QString::number(index), QString::fromStdString(mode), tenYears});
        p.waitForFinished(-1);
        const QStringList v = QString::fromLatin1(p.readAllStandardOutput()).split(u' ', Qt::SkipEmptyParts);
        if (p.exitCode() != 0 || v.size() < 5)
            qFatal("the run of %s failed", name.c_str());
        // Times come from the child's own timer, so starting the process and opening the books
        // stay out of them.
        f.shown = v[0].toDouble();
        f.all = v[1].toDouble();
        f.peakMb = v[2].toDouble();
        f.pages = v[3].toInt();
        f.check = v[4].trimmed().toDouble();
    }
    state.counters["shown_ms"] = f.shown;
    state.counters["peak_mb"] = f.peakMb;
}

void BM_MarginYear(benchmark::State &s) { measure(s, 0, "ours"); }
void BM_MarginYearBare(benchmark::State &s) { measure(s, 0, "bare"); }
void BM_StockValueLastDay(benchmark::State &s) { measure(s, 1, "ours"); }
void BM_StockValueLastDayBare(benchmark::State &s) { measure(s, 1, "bare"); }

BENCHMARK(BM_MarginYear)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_MarginYearBare)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StockValueLastDay)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_StockValueLastDayBare)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // Handled before the demo folder and the benchmark library, so a child does its one run and
    // exits.
    if (argc == 5 && std::string(argv[1]) == "--run") {
        tenYears = QString::fromLocal8Bit(argv[4]);
        return runOne(std::atoi(argv[2]), argv[3]);
    }
    // Must live until the last child has finished, since the books may lie in it and are removed
    // with it.
    QTemporaryDir big;
    tenYears = bigDemoFolder(big) + QStringLiteral("/varnok.sqlite");
    // The file read once before any run, so that neither side pays for a cold disk cache.
    {
        QFile f(tenYears);
        if (f.open(QIODevice::ReadOnly))
            while (!f.read(1 << 20).isEmpty()) {
            }
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nOne run each, every product marked, ten years of books. Ours: the cost pass and the preview "
                "until its first page is painted, then every page laid out. Bare: sqlite3 stepping the same rows "
                "in the same order and applying the same rule.\n");
    for (const Case &c : cases) {
        // A benchmark left out by a filter has no entry, and operator[] then gives zeros; hence
        // the guards on the ratios. The totals are whole kopecks, so comparing doubles for
        // equality is exact below 2^53.
        const Figures &o = figures[c.name], &b = figures[std::string(c.name) + " bare"];
        std::printf("%-34s pages %5d\n"
                    "    first page shown %8.1f ms | bare pass %8.1f ms | ratio %5.2f\n"
                    "    all pages laid out %8.1f ms | ratio to bare %5.2f\n"
                    "    peak memory %6.1f MB | bare %6.1f MB\n"
                    "    total %s %.0f kopecks | bare %.0f%s\n",
                    c.name, o.pages, o.shown, b.all, b.all > 0 ? o.shown / b.all : 0.0, o.all,
                    b.all > 0 ? o.all / b.all : 0.0, o.peakMb, b.peakMb,
                    c.report == CostReport::StockValue ? "value" : "cost", o.check, b.check,
                    o.check == b.check ? " (agree)" : " (DIFFER)");
    }
    return 0;
}
