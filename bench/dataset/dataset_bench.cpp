// The dataset layer against bare SQLite on the scale data set (varnok-cli demo --big):
//  1. open a table dataset on the 1 000 000 sales lines and read its first 50 rows;
//  2. a master move that refetches a detail of 1 000 lines, read to the end;
//  3. the post of one edited row.
// Each pair runs on one connection; the summary at the end puts them side by side.
//
// The data set is made once in a temporary folder, or taken from the folder that the
// environment variable VARNOK_BENCH_DB names (made there when that folder has no database).
#include "DataSource.h"
#include "Database.h"
#include "DemoData.h"
#include "Query.h"
#include "Schema.h"
#include "Table.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <sqlite3.h>

using namespace varnok;

namespace {

// Points at main's own connection. It is set once the file is open and before findRows, and every
// helper and benchmark here goes through it, so no Bare may be built earlier.
Database *db = nullptr;
// Filled by findRows. main refuses to run with fewer than two, because a master move needs a
// different document to go to.
QList<qint64> bigDocs; // sales documents with 1 000 lines
// Rowid that PostOneRow_Bare updates; restoreEditedRow later writes editedCountry back into it.
qint64 editedRow = 0;
QString editedCountry;

constexpr int firstRows = 50;
// Both bare line queries select this one list, so they read rows of the same width.
const QString lineColumns = QStringLiteral(
    "rowid, NAME_TOVAR, ID_TOVAR, PRICE, ID_SALE, SUMMA, NDS, SUMMA_NDS, ALL_SUMMA, NALOG, SUMMA_NALOG, "
    "COUNTRY, N_DECLAR, OSTATOK, KOLVO_TOVAR, ID_TOVAR_SALE");

// A statement of our own on the same connection, without the layer in between.
struct Bare {
    // Owned here and finalized by the destructor, so a Bare must not be copied and has to end
    // before the connection closes.
    sqlite3_stmt *st = nullptr;
    explicit Bare(const QString &sql)
    {
        // The length handed to SQLite is in bytes, hence the size of the UTF-8 text and not of the
        // QString. The text is needed only during the prepare call.
        const QByteArray text = sql.toUtf8();
        // The persistent flag tells SQLite that the statement will be kept and rerun many times.
        if (sqlite3_prepare_v3(db->handle(), text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &st,
                               nullptr) != SQLITE_OK)
            db->fail();
    }
    // Finalizing a null statement does nothing.
    ~Bare() { sqlite3_finalize(st); }
};

// Touches every column of the current row the way a reader of the values would.
qint64 readColumns(sqlite3_stmt *st)
{
    // The sum has no meaning of its own; it makes each value really get fetched. NULLs and blobs
    // add nothing.
    qint64 sum = 0;
    const int n = sqlite3_column_count(st);
    for (int c = 0; c < n; ++c) {
        switch (sqlite3_column_type(st, c)) {
        case SQLITE_INTEGER: sum += sqlite3_column_int64(st, c); break;
        case SQLITE_FLOAT: sum += qint64(sqlite3_column_double(st, c)); break;
        // Adds the first byte and the byte length: "Россия" is 12 bytes starting with 208, so it
        // adds 220. Empty text still has its terminating zero to read.
        case SQLITE_TEXT: sum += *sqlite3_column_text(st, c) + sqlite3_column_bytes(st, c); break;
        default: break;
        }
    }
    return sum;
}

// The layer's counterpart of readColumns. Strings add their length in characters here ("Россия"
// adds 6), so the sums of the two sides differ and are not to be compared.
qint64 readFields(Dataset &ds)
{
    qint64 sum = 0;
    for (int c = 0; c < ds.fieldCount(); ++c) {
        const QVariant v = ds.field(c).value();
        sum += v.typeId() == QMetaType::QString ? v.toString().size() : v.toLongLong();
    }
    return sum;
}

// Checks a result code and does not step anything itself: a row or a normal end passes, any other
// code goes to db->fail().
void step(int rc)
{
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        db->fail();
}

// ---------------------------------------------------------------- 1. open and first rows

void OpenFirst50_Table(benchmark::State &state)
{
    int held = 0;
    for (auto _ : state) {
        // Built inside the loop, so each iteration pays for creating, opening and destroying the
        // table as well as for the reads.
        Table t(*db, QStringLiteral("SaleTable"), QStringLiteral("TOV_SALE.db"));
        t.setIndexFields({QStringLiteral("ID_SALE")});
        t.open();
        qint64 sum = 0;
        // Counts to fifty without testing for the end. main has already required two documents of
        // 1000 lines, so the table has at least 2000.
        for (int i = 0; i < firstRows; ++i) {
            sum += readFields(t);
            t.next();
        }
        benchmark::DoNotOptimize(sum);
        held = t.rowCount();
    }
    state.counters["rows_held"] = held;
}

void OpenFirst50_Bare(benchmark::State &state)
{
    // Prepared once outside the timed loop, so compiling the SQL is not in the figure. The rowid
    // settles the order among lines of the same sale.
    Bare b(QStringLiteral("SELECT %1 FROM TOV_SALE ORDER BY ID_SALE, rowid LIMIT ?1").arg(lineColumns));
    for (auto _ : state) {
        sqlite3_bind_int(b.st, 1, firstRows);
        qint64 sum = 0;
        int rc;
        while ((rc = sqlite3_step(b.st)) == SQLITE_ROW)
            sum += readColumns(b.st);
        // The loop ends on any code other than a row; this tells a normal end from an error.
        step(rc);
        // A statement must be reset before its parameters can be bound again in the next
        // iteration.
        sqlite3_reset(b.st);
        benchmark::DoNotOptimize(sum);
    }
}

// ---------------------------------------------------------------- 2. master move, detail of 1 000

void MasterMove1000_Table(benchmark::State &state)
{
    // The keys are integers read from the database, joined straight into the IN list: 5 and 9 give
    // "IN (5,9)".
    QStringList ids;
    for (qint64 id : bigDocs)
        ids << QString::number(id);
    Query docs(*db, QStringLiteral("DocQry"));
    docs.setSql(QStringLiteral("SELECT ID_SALE, DATA_SALE, CLIENT FROM DOC_SALE WHERE ID_SALE IN (%1) ORDER BY ID_SALE")
                    .arg(ids.join(QLatin1Char(','))));
    DataSource docSr(QStringLiteral("DocSr"), &docs);
    Table lines(*db, QStringLiteral("SaleTable"), QStringLiteral("TOV_SALE.db"));
    lines.setIndexFields({QStringLiteral("ID_SALE")});
    lines.setMasterSource(&docSr, QStringLiteral("ID_SALE"));
    // The master is opened first so that there is a current document when the detail opens.
    docs.open();
    lines.open();
    int read = 0;
    for (auto _ : state) {
        // Past the last document the move wraps to the first. With a single document this would
        // stay on the same record and no move would be measured.
        if (!docs.next())
            docs.first();
        qint64 sum = 0;
        read = 0;
        // Reads before moving, which needs at least one detail line; findRows picked only
        // documents with exactly 1000.
        do {
            sum += readFields(lines);
            ++read;
        } while (lines.next());
        benchmark::DoNotOptimize(sum);
    }
    // Lines read in the last iteration; it should equal the bare side's counter, or the two did
    // different work.
    state.counters["rows"] = read;
}

void MasterMove1000_Bare(benchmark::State &state)
{
    Bare b(QStringLiteral("SELECT %1 FROM TOV_SALE WHERE ID_SALE = ?1 ORDER BY rowid").arg(lineColumns));
    int next = 0, read = 0;
    for (auto _ : state) {
        sqlite3_bind_int64(b.st, 1, bigDocs[next]);
        // Cycles through the documents as the table version does: with three of them the indexes
        // go 0, 1, 2, 0.
        next = (next + 1) % int(bigDocs.size());
        qint64 sum = 0;
        read = 0;
        int rc;
        while ((rc = sqlite3_step(b.st)) == SQLITE_ROW) {
            sum += readColumns(b.st);
            ++read;
        }
        step(rc);
        sqlite3_reset(b.st);
        benchmark::DoNotOptimize(sum);
    }
    state.counters["rows"] = read;
}

// ---------------------------------------------------------------- 3. post of one row

const QString countries[] = {QStringLiteral("Россия"), QStringLiteral("Беларусь")};

// Opens the table once and times only edit, set and post, on the row that is current after
// opening.
void PostOneRow_Table(benchmark::State &state)
{
    Table t(*db, QStringLiteral("SaleTable"), QStringLiteral("TOV_SALE.db"));
    t.setIndexFields({QStringLiteral("ID_SALE")});
    t.open();
    int i = 0;
    for (auto _ : state) {
        t.edit();
        // The first pass writes element 1, the next element 0, and so on, so after the first pass
        // each post changes the stored value.
        t.fieldByName(u"COUNTRY").setAsString(countries[++i % 2]);
        t.post();
    }
}

void PostOneRow_Bare(benchmark::State &state)
{
    // IMMEDIATE takes the write lock at the start, and each iteration is a whole transaction with
    // its own commit.
    Bare begin(QStringLiteral("BEGIN IMMEDIATE")), commit(QStringLiteral("COMMIT"));
    Bare update(QStringLiteral("UPDATE TOV_SALE SET COUNTRY = ?1 WHERE rowid = ?2"));
    int i = 0;
    for (auto _ : state) {
        step(sqlite3_step(begin.st));
        sqlite3_reset(begin.st);
        const QByteArray c = countries[++i % 2].toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the binding does not depend on the
        // local array.
        sqlite3_bind_text(update.st, 1, c.constData(), int(c.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(update.st, 2, editedRow);
        step(sqlite3_step(update.st));
        sqlite3_reset(update.st);
        // Marks the run as failed but goes on to the commit, so the transaction is not left open.
        if (sqlite3_changes(db->handle()) != 1)
            state.SkipWithError("row not updated");
        step(sqlite3_step(commit.st));
        sqlite3_reset(commit.st);
    }
}

// ---------------------------------------------------------------- the data set

QString prepareDataSet(std::unique_ptr<QTemporaryDir> &tmp)
{
    // An unset and an empty variable are treated alike. The temporary folder belongs to the caller
    // through tmp, so it outlives this function.
    QString folder = qEnvironmentVariable("VARNOK_BENCH_DB");
    if (folder.isEmpty()) {
        tmp = std::make_unique<QTemporaryDir>();
        folder = tmp->path();
    }
    QDir().mkpath(folder);
    const QString file = folder + QStringLiteral("/varnok.sqlite");
    // Only the file's existence is tested; whether its contents suit the bench shows later, when
    // main counts the documents.
    if (!QFileInfo::exists(file)) {
        std::fprintf(stderr, "Создаю большой набор данных в %s ...\n", qPrintable(folder));
        QElapsedTimer timer;
        timer.start();
        // Lives only in this block, so it is gone before main opens the file on its own
        // connection.
        Database make;
        make.setSchema(&schema());
        make.openFile(file, true);
        createTables(make);
        cli::loadDemo(make, true);
        std::fprintf(stderr, "Набор данных создан за %.1f с\n", timer.elapsed() / 1000.0);
    }
    return file;
}

void findRows()
{
    auto st = db->prepare(QStringLiteral("SELECT ID_SALE FROM TOV_SALE GROUP BY ID_SALE HAVING count(*) = 1000"));
    while (st.step())
        bigDocs << st.int64(0);
    // The first line in the same order as OpenFirst50_Bare reads them, remembered with its country
    // before a benchmark changes it.
    auto first = db->prepare(QStringLiteral("SELECT rowid, COUNTRY FROM TOV_SALE ORDER BY ID_SALE, rowid LIMIT 1"));
    first.step();
    editedRow = first.int64(0);
    editedCountry = first.value(1).toString();
}

// Must run after the benchmarks while the connection is still open; it matters when the folder is
// kept for later runs.
void restoreEditedRow()
{
    auto st = db->prepare(QStringLiteral("UPDATE TOV_SALE SET COUNTRY = ?1 WHERE rowid = ?2"));
    st.bind(1, editedCountry);
    st.bind(2, editedRow);
    st.run();
}

// Keeps every run's time per iteration for the summary.
class Collector : public benchmark::ConsoleReporter {
public:
    // Keyed by function name, in microseconds; a repeated run replaces the earlier figure.
    std::map<std::string, double> micros;
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // Failed runs and aggregates such as means are left out. Milliseconds are scaled, 2.5
        // becoming 2500; any other unit is taken as microseconds, the one registered in main.
        for (const Run &r : runs)
            if (!r.error_occurred && r.aggregate_name.empty())
                micros[r.run_name.function_name] =
                    r.GetAdjustedRealTime() * (r.time_unit == benchmark::kMillisecond ? 1000.0 : 1.0);
    }
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Declared before the connection, so it is destroyed after it: the database is closed before
    // its folder is removed.
    std::unique_ptr<QTemporaryDir> tmp;
    Database connection;
    connection.setSchema(&schema());
    try {
        connection.openFile(prepareDataSet(tmp));
        db = &connection;
        findRows();
    } catch (const DataError &e) {
        std::fprintf(stderr, "Ошибка: %s\n", qPrintable(e.message()));
        return 1;
    }
    if (bigDocs.size() < 2) {
        std::fprintf(stderr, "В наборе данных нет двух документов по 1000 строк\n");
        return 1;
    }

    // ours and bare must match the registered names exactly, since they look up the collected
    // times; target is the highest ratio allowed.
    struct Pair {
        const char *what, *ours, *bare;
        double target;
    };
    const Pair pairs[] = {
        {"открытие + первые 50 строк из 1 000 000", "OpenFirst50_Table", "OpenFirst50_Bare", 5},
        {"переход по основной записи, 1000 строк", "MasterMove1000_Table", "MasterMove1000_Bare", 3},
        {"сохранение одной изменённой записи", "PostOneRow_Table", "PostOneRow_Bare", 3},
    };
    benchmark::RegisterBenchmark("OpenFirst50_Table", OpenFirst50_Table)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("OpenFirst50_Bare", OpenFirst50_Bare)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("MasterMove1000_Table", MasterMove1000_Table)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("MasterMove1000_Bare", MasterMove1000_Bare)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PostOneRow_Table", PostOneRow_Table)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("PostOneRow_Bare", PostOneRow_Bare)->Unit(benchmark::kMicrosecond);

    Collector reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    restoreEditedRow();

    // Padded as QStrings: the names are Cyrillic, and printf counts bytes.
    auto cell = [](const QString &text, int width, bool left = false) {
        // Pads by characters: "операция" is 8 letters but 16 bytes, so a printf width of 42 would
        // add 26 spaces where 34 are needed.
        return (left ? text.leftJustified(width) : text.rightJustified(width)).toUtf8();
    };
    // The byte arrays are temporaries that live until the whole printf call ends, so their
    // pointers hold for it.
    std::printf("\n%s %s %s %s %s\n", cell(QStringLiteral("операция"), 42, true).constData(),
                cell(QStringLiteral("наш, мкс"), 10).constData(), cell(QStringLiteral("SQLite, мкс"), 12).constData(),
                cell(QStringLiteral("отношение"), 10).constData(), cell(QStringLiteral("цель"), 6).constData());
    for (const Pair &p : pairs) {
        auto o = reporter.micros.find(p.ours), b = reporter.micros.find(p.bare);
        // A pair with a side missing, filtered out on the command line or failed, is skipped.
        if (o == reporter.micros.end() || b == reporter.micros.end())
            continue;
        // With 12 µs against 5 µs the ratio is 2.40, within a target of 3 but not of 2.
        const double ratio = o->second / b->second;
        std::printf("%s %s %s %s %s %s\n", cell(QString::fromUtf8(p.what), 42, true).constData(),
                    cell(QString::number(o->second, 'f', 1), 10).constData(),
                    cell(QString::number(b->second, 'f', 1), 12).constData(),
                    cell(QString::number(ratio, 'f', 2) + QLatin1Char('x'), 10).constData(),
                    cell(QStringLiteral("≤ %1x").arg(p.target), 6).constData(),
                    ratio <= p.target ? "" : "ЦЕЛЬ НЕ ДОСТИГНУТА");
    }
    benchmark::Shutdown();
    // A missed target only prints its mark; the exit code stays 0.
    return 0;
}
