// The import of a price list of a million goods from CSV into a fresh SQLite book: its time and
// the peak memory of the process, each run in a process of its own so that one run's memory is
// not counted in the next. Beside it the floor: a bare reader that only splits the file's lines
// (and one that also inserts each line with one prepared statement), and the import as it was
// made before, the rows read whole first. Every figure comes with the load average it ran under.
#include "BenchSupport.h"
#include "Database.h"
#include "GoodsImport.h"
#include "Schema.h"
#include "SheetReader.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace varnok;
using varnok::bench::loadAverage;

namespace {

constexpr int goodsCount = 1'000'000;

// A supplier's price list: codes, names of forty to eighty letters, some in quotes with the
// separator inside, units, prices with a decimal comma and grouping blanks.
const QString &priceList()
{
    static QTemporaryDir dir;
    static const QString file = [] {
        const QString path = dir.filePath(QStringLiteral("price.csv"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write("\xEF\xBB\xBF"
                "Шифр;Наименование товара;Ед. изм.;Цена закупочная;Цена продажная\r\n");
        const char *const kinds[] = {"Кабель ВВГнг-LS 3х2,5 ГОСТ, бухта 100 м", "Цемент М500 Д0, мешок 50 кг",
                                     "Плитка керамическая «Севилья» 30х30, бежевая", "Саморез кровельный 4,8х35, цинк",
                                     "Дверь входная металлическая «Страж» 2050х860 правая"};
        const char *const units[] = {"м", "меш", "м2", "уп", "шт"};
        QByteArray chunk;
        for (int i = 0; i < goodsCount; ++i) {
            const int k = i % 5;
            const double buy = 12.5 + (i % 97'000) * 3.25;
            chunk += QStringLiteral("ТВ-%1;\"%2; арт. %3\";%4;%5;%6\r\n")
                         .arg(i, 7, 10, QLatin1Char('0'))
                         .arg(QString::fromUtf8(kinds[k]))
                         .arg(i)
                         .arg(QString::fromUtf8(units[k]))
                         .arg(QLocale(QLocale::Russian, QLocale::Russia).toString(buy, 'f', 2))
                         .arg(QLocale(QLocale::Russian, QLocale::Russia).toString(buy * 1.25, 'f', 2))
                         .toUtf8();
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
        return path;
    }();
    return file;
}

struct Outcome {
    double seconds = 0;
    long peakKb = 0;
    long rows = 0;
    char error[240] = {};
};

// A fresh book with the warehouse and the group the goods go to.
void freshBook(Database &db, const QString &folder)
{
    db.setSchema(&schema());
    db.openFile(folder + QStringLiteral("/varnok.sqlite"), true);
    createTables(db);
    db.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD) VALUES (1, 'Центральный')"));
    db.exec(QStringLiteral("INSERT INTO \"GROUP\" (ID_KATEG, NAME_KATEG, ID_SKLAD) VALUES (1, 'Импорт', 1)"));
}

// Runs `work` in a child process on a fresh book and reports its time and the child's peak
// memory; the book is made before the clock starts.
Outcome inChild(const std::function<long(Database &, QString *)> &work)
{
    Outcome out;
    int fds[2];
    if (pipe(fds) != 0) {
        std::snprintf(out.error, sizeof out.error, "pipe");
        return out;
    }
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Outcome o;
        {
            QTemporaryDir dir;
            Database db;
            QString error;
            try {
                freshBook(db, dir.path());
                const auto start = std::chrono::steady_clock::now();
                o.rows = work(db, &error);
                o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            } catch (const DataError &e) {
                error = e.message();
            }
            std::snprintf(o.error, sizeof o.error, "%s", error.toUtf8().constData());
            rusage usage{};
            getrusage(RUSAGE_SELF, &usage);
            o.peakKb = usage.ru_maxrss;
        }
        const bool sent = write(fds[1], &o, sizeof o) == ssize_t(sizeof o);
        _exit(sent ? 0 : 1);
    }
    close(fds[1]);
    if (pid < 0 || read(fds[0], &out, sizeof out) != ssize_t(sizeof out))
        std::snprintf(out.error, sizeof out.error, "the child gave no figures");
    close(fds[0]);
    if (pid > 0)
        waitpid(pid, nullptr, 0);
    return out;
}

void measure(benchmark::State &state, const std::function<long(Database &, QString *)> &work)
{
    if (priceList().isEmpty()) {
        state.SkipWithError("the price list was not written");
        return;
    }
    Outcome o;
    const double load = loadAverage();
    for (auto _ : state) {
        o = inChild(work);
        if (o.error[0]) {
            state.SkipWithError(o.error);
            return;
        }
        state.SetIterationTime(o.seconds);
    }
    state.counters["rows"] = double(o.rows);
    state.counters["peak_MB"] = double(o.peakKb) / 1024.0;
    state.counters["load"] = load;
}

long importStreaming(Database &db, QString *error, bool dryRun)
{
    const GoodsImportResult r = importGoodsFile(db, priceList(), 1, 1, dryRun);
    if (!r.problems.isEmpty())
        *error = r.problems.first();
    else if (!dryRun && !r.stored)
        *error = QStringLiteral("nothing stored");
    return r.added + r.updated;
}

void BM_ImportMillionGoodsCsv(benchmark::State &state)
{
    measure(state, [](Database &db, QString *error) { return importStreaming(db, error, false); });
}
BENCHMARK(BM_ImportMillionGoodsCsv)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_CheckMillionGoodsCsvDryRun(benchmark::State &state)
{
    measure(state, [](Database &db, QString *error) { return importStreaming(db, error, true); });
}
BENCHMARK(BM_CheckMillionGoodsCsvDryRun)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The rows read whole, then imported: how the import went before it streamed.
void BM_ImportMillionGoodsCsvReadWhole(benchmark::State &state)
{
    measure(state, [](Database &db, QString *error) -> long {
        std::vector<sheet::Row> rows;
        if (!sheet::readSheetFile(priceList(), &rows, error))
            return 0;
        const GoodsImportResult r = importGoods(db, rows, 1, 1, false);
        if (!r.stored)
            *error = r.problems.value(0, QStringLiteral("nothing stored"));
        return r.added;
    });
}
BENCHMARK(BM_ImportMillionGoodsCsvReadWhole)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The floor of reading: lines read and split at the separator, nothing checked (no quotes).
long bareRead(Database *db, QString *error)
{
    QFile f(priceList());
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot open");
        return 0;
    }
    std::optional<Database::Action> act;
    std::optional<SqlStatement> insert;
    if (db) {
        act.emplace(*db);
        insert.emplace(db->prepare(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, SHIFR, ED_IZM, PRICE_PRIH, "
                                                  "PRICE_RASH, OSTATOK) VALUES (?1, 1, ?2, ?3, ?4, ?5, 0)")));
    }
    long rows = 0;
    char line[4096];
    f.readLine(line, sizeof line); // the header
    for (qint64 n; (n = f.readLine(line, sizeof line)) > 0;) {
        const QList<QByteArray> cells = QByteArray::fromRawData(line, n).trimmed().split(';');
        ++rows;
        if (insert && cells.size() >= 5) {
            insert->bind(1, QString::fromUtf8(cells[1]));
            insert->bind(2, QString::fromUtf8(cells[0]));
            insert->bind(3, QString::fromUtf8(cells[2]));
            insert->bind(4, QString::fromUtf8(cells[3]).replace(u',', u'.').toDouble());
            insert->bind(5, QString::fromUtf8(cells[4]).replace(u',', u'.').toDouble());
            insert->run();
            insert->reset();
        }
    }
    insert.reset();
    if (act)
        act->commit();
    return rows;
}

void BM_BareReadMillionLines(benchmark::State &state)
{
    measure(state, [](Database &, QString *error) { return bareRead(nullptr, error); });
}
BENCHMARK(BM_BareReadMillionLines)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_BareReadAndInsertMillionLines(benchmark::State &state)
{
    measure(state, [](Database &db, QString *error) { return bareRead(&db, error); });
}
BENCHMARK(BM_BareReadAndInsertMillionLines)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace

int main(int argc, char **argv)
{
    qputenv("LANG", "ru_RU.UTF-8");
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
