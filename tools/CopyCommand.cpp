// copy: a whole database from one alias to another (a folder or a server, either way round).
#include "CopyCommand.h"
#include "CheckDatabase.h"
#include "Cli.h"

#include "Database.h"
#include "DatabaseLock.h"
#include "Schema.h"

#include <QDir>
#include <QFileInfo>
#include <cmath>
#include <limits>
#include <optional>

namespace varnok::cli {

namespace {

QString quoted(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// The column a table's rows are known by: its counter where it has one (on SQLite that is the
// rowid itself), else the rowid.
QString keyColumn(const TableDef &t)
{
    for (const FieldDef &f : t.fields)
        if (f.type == FieldType::AutoInc)
            return quoted(f.name);
    return QStringLiteral("rowid");
}

bool summed(const FieldDef &f) { return f.type == FieldType::Money || f.type == FieldType::Float; }
bool linked(const FieldDef &f) { return f.type == FieldType::Integer; }

// FNV-1a over 64-bit words: the order of the words counts, so two rows' links swapped show.
struct Checksum {
    quint64 h = 14695981039346656037ull;
    void add(quint64 word)
    {
        for (int i = 0; i < 8; ++i) {
            h ^= (word >> (8 * i)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
};

// Money to hundredths, as it is shown; a null adds nothing to a sum but marks the checksum.
constexpr quint64 nullMark = 0x8000000000000001ull;

QString hundredths(qint64 v)
{
    const qint64 a = v < 0 ? -v : v;
    return QStringLiteral("%1%2.%3")
        .arg(v < 0 ? QStringLiteral("-") : QString())
        .arg(a / 100)
        .arg(a % 100, 2, 10, QLatin1Char('0'));
}

// The columns a copy reads and writes: every field, and the rowid where no counter stands for
// it (on a server the rowid of a table with a counter is computed from the counter).
QStringList copiedColumns(const TableDef &t)
{
    QStringList cols;
    if (keyColumn(t) == QLatin1String("rowid"))
        cols << QStringLiteral("rowid");
    for (const FieldDef &f : t.fields)
        cols << quoted(f.name);
    return cols;
}

// The INSERT of `rows` rows into the table, numbered parameters row after row.
QString insertSql(const TableDef &t, int rows)
{
    const QStringList cols = copiedColumns(t);
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(quoted(t.name), cols.join(QStringLiteral(", ")));
    const qsizetype width = cols.size();
    for (int r = 0; r < rows; ++r) {
        sql += r == 0 ? QStringLiteral("(") : QStringLiteral(", (");
        for (qsizetype c = 0; c < width; ++c)
            sql += (c == 0 ? QStringLiteral("?") : QStringLiteral(", ?")) + QString::number(r * width + c + 1);
        sql += QLatin1Char(')');
    }
    return sql;
}

// Rows read a page at a time in rowid order (on a server the rowid of a table with a counter
// is the counter), so that a big table is never held whole in memory, whichever the engine.
// `row` gets the statement with the rowid in column 0 and `cols` after it.
template <class F> void forEachRow(Database &db, const TableDef &t, const QStringList &cols, int pageRows, F row)
{
    // The page's size is written into the statement: a server plans a prepared statement once
    // for any parameters, and an unknown LIMIT would make it plan for a large part of the table.
    auto page = db.prepare(QStringLiteral("SELECT rowid, %1 FROM %2 WHERE rowid > ?1 ORDER BY rowid LIMIT %3")
                               .arg(cols.join(QStringLiteral(", ")), quoted(t.name))
                               .arg(pageRows));
    qint64 after = std::numeric_limits<qint64>::min();
    for (;;) {
        page.bind(1, after);
        int n = 0;
        while (page.step()) {
            ++n;
            after = page.int64(0);
            row(page);
        }
        page.reset();
        if (n < pageRows)
            return;
    }
}

qint64 copyRows(Database &from, Database &to, const TableDef &t, int batchRows, int pageRows)
{
    const QStringList cols = copiedColumns(t);
    const int width = int(cols.size());
    std::vector<QVariant> batch;
    batch.reserve(size_t(batchRows) * size_t(width));
    qint64 rows = 0;
    auto flush = [&] {
        const int n = int(batch.size()) / width;
        if (n == 0)
            return;
        auto insert = to.prepare(insertSql(t, n));
        for (size_t i = 0; i < batch.size(); ++i)
            insert.bind(int(i) + 1, batch[i]);
        insert.run();
        rows += n;
        batch.clear();
    };
    forEachRow(from, t, cols, pageRows, [&](SqlStatement &read) {
        for (int c = 1; c <= width; ++c)
            batch.push_back(read.value(c));
        if (int(batch.size()) == batchRows * width)
            flush();
    });
    flush();
    return rows;
}

// Puts the bulk-load setting back however the copy ends.
struct BulkLoad {
    Database &db;
    explicit BulkLoad(Database &d) : db(d) { db.setBulkLoad(true); }
    ~BulkLoad()
    {
        try {
            db.setBulkLoad(false);
        } catch (const DataError &) {
            // a lost connection: nothing to put back
        }
    }
};

} // namespace

QStringList tallyColumns(const TableDef &t)
{
    QStringList out;
    for (const FieldDef &f : t.fields)
        if (summed(f))
            out << f.name;
    return out;
}

TableTally tallyTable(Database &db, const TableDef &t, int pageRows)
{
    const QString key = keyColumn(t);
    QStringList cols{key};
    std::vector<bool> isSum{false};
    for (const FieldDef &f : t.fields) {
        if (summed(f) || (linked(f) && quoted(f.name) != key)) {
            cols << quoted(f.name);
            isSum.push_back(summed(f));
        }
    }
    TableTally tally;
    tally.sums.assign(size_t(tallyColumns(t).size()), 0);
    Checksum sum;
    forEachRow(db, t, cols, std::max(1, pageRows), [&](SqlStatement &st) {
        ++tally.rows;
        size_t s = 0;
        for (int c = 0; c < int(cols.size()); ++c) {
            const QVariant v = st.value(c + 1);
            if (v.isNull()) {
                sum.add(nullMark);
                s += isSum[size_t(c)] ? 1 : 0;
                continue;
            }
            if (isSum[size_t(c)]) {
                const qint64 h = std::llround(v.toDouble() * 100.0);
                tally.sums[s++] += h;
                sum.add(quint64(h));
            } else {
                sum.add(quint64(v.toLongLong()));
            }
        }
    });
    tally.checksum = sum.h;
    return tally;
}

QStringList tallyDifferences(const TableDef &t, const TableTally &a, const TableTally &b)
{
    QStringList out;
    if (a.rows != b.rows)
        out << QStringLiteral("таблица %1: записей в базе %2, в копии %3").arg(t.displayName).arg(a.rows).arg(b.rows);
    const QStringList names = tallyColumns(t);
    for (qsizetype i = 0; i < names.size(); ++i)
        if (a.sums[size_t(i)] != b.sums[size_t(i)])
            out << QStringLiteral("таблица %1, поле %2: сумма в базе %3, в копии %4")
                       .arg(t.displayName, names[i], hundredths(a.sums[size_t(i)]), hundredths(b.sums[size_t(i)]));
    if (out.isEmpty() && a.checksum != b.checksum)
        out << QStringLiteral("таблица %1: ключи, ссылки или суммы отдельных записей в копии не те, что в базе")
                   .arg(t.displayName);
    return out;
}

std::vector<CopiedTable> copyDatabase(Database &from, Database &to, int batchRows, int pageRows,
                                      const std::function<void(const CopiedTable &)> &copied)
{
    if (!to.tableNames().isEmpty())
        throw DataError(QStringLiteral("База данных %1 уже содержит таблицы; копия записывается только в пустую "
                                       "базу, она не изменена")
                            .arg(to.displayName()));
    for (const TableDef &t : schemaTables())
        from.tableDef(t.name); // a missing table or column of the source fails here, naming it
    const QStringList older = missingAddedTables(from);
    if (!older.isEmpty())
        throw DataError(QStringLiteral("В базе данных %1 нет таблиц %2: она создана прежней версией программы. "
                                       "Приведите её к новому виду командой varnok-cli upgrade, затем копируйте")
                            .arg(from.displayName(), older.join(QStringLiteral(", "))));
    for (const TableDef &t : addedTables())
        from.tableDef(t.name);

    std::vector<CopiedTable> done;
    // One consistent state of the source for the rows and for their check, whatever other
    // workstations write meanwhile.
    const Database::Snapshot reading(from);
    const BulkLoad bulk(to);
    Database::Action writing(to);
    // The triggers come after the rows: the rows are copied as they stand, not written anew.
    createTables(to, false);
    for (const TableDef *t : allTables()) {
        done.push_back({t->displayName, copyRows(from, to, *t, std::max(1, batchRows), std::max(1, pageRows))});
        to.keysPastStoredRows(t->name);
        if (copied)
            copied(done.back());
    }
    createSchemaObjects(to);
    // Read back inside the action: a copy that differs is never committed.
    QStringList differences;
    for (const TableDef *t : allTables())
        differences << tallyDifferences(*t, tallyTable(from, *t, pageRows), tallyTable(to, *t, pageRows));
    if (!differences.isEmpty())
        throw DataError(QStringLiteral("Копия базы данных %1 не совпала с ней, в %2 ничего не записано: %3")
                            .arg(from.displayName(), to.displayName(), differences.join(QStringLiteral("; "))));
    writing.commit();
    return done;
}

namespace {

// A command-line database: a server alias as it is, else a folder (or an existing database
// file, such as a backup copy) relative to the current folder.
struct Place {
    QString alias;
    bool file = false;
};

Place placeOf(const QString &arg)
{
    if (Database::isServerAlias(arg))
        return {arg.trimmed(), false};
    const QString path = QDir::cleanPath(QDir::current().absoluteFilePath(arg));
    return {path, QFileInfo(path).isFile()};
}

QString fileOf(const Place &p)
{
    return p.file ? p.alias : p.alias + QLatin1Char('/') + QLatin1String(Database::fileName);
}

void openPlace(Database &db, const Place &p, bool create)
{
    db.setSchema(&schema());
    if (p.file)
        db.openFile(p.alias, create);
    else
        db.openAlias(p.alias, create);
}

// A folder's database is claimed for the copy like the program claims it, so that nobody
// writes into the source after its rows were read, nor starts on the half-made target.
std::optional<DatabaseLock> claim(const Database &db)
{
    if (db.isServer())
        return std::nullopt;
    if (DatabaseLock::heldElsewhere(db.path()))
        throw DataError(QStringLiteral("База данных %1 открыта программой; закройте программу и повторите, иначе "
                                       "записанное в ней после копирования в копию не попадёт. Ничего не скопировано.")
                            .arg(db.path()));
    return std::optional<DatabaseLock>(std::in_place, db.path());
}

} // namespace

int copyCommand(const QStringList &args, Output &io)
{
    if (args.size() != 2) {
        io.err << "Команда copy принимает два параметра: откуда и куда копировать базу данных (папку или "
                  "адрес сервера), например: varnok-cli copy ~/.local/share/varnok/db service=firm\n";
        return 2;
    }
    const Place source = placeOf(args[0]), target = placeOf(args[1]);
    if (!Database::isServerAlias(source.alias) && !Database::isServerAlias(target.alias)) {
        const QFileInfo a(fileOf(source)), b(fileOf(target));
        if (a.exists() && b.exists() && a.canonicalFilePath() == b.canonicalFilePath()) {
            io.err << "База данных " << a.filePath() << " указана и как источник, и как копия; ничего не скопировано\n";
            return 2;
        }
    }

    Database from;
    openPlace(from, source, false);
    const auto fromLock = claim(from);
    const QStringList problems = databaseProblems(from);
    if (!problems.isEmpty()) {
        io.err << "В базе данных " << from.displayName() << " найдены ошибки (" << problems.size()
               << "), она не скопирована:\n";
        for (const auto &p : problems)
            io.err << "  - " << p << '\n';
        return 1;
    }

    Database to;
    openPlace(to, target, true);
    const auto toLock = claim(to);
    qint64 rows = 0;
    const auto tables = copyDatabase(from, to, 200, 5000, [&](const CopiedTable &t) { rows += t.rows; });
    to.analyze(); // the planner's statistics of the loaded books, as after a demo load
    for (const CopiedTable &t : tables)
        io.out << "  " << t.table << ": " << t.rows << '\n';
    io.out << "База данных " << from.displayName() << " скопирована в " << to.displayName() << ": таблиц "
           << tables.size() << ", записей " << rows
           << "; число записей и суммы каждой таблицы в копии сверены с базой и совпадают\n";
    return 0;
}

} // namespace varnok::cli
