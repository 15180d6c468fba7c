#pragma once
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>
#include <vector>

namespace varnok {
class Database;
struct TableDef;
} // namespace varnok

namespace varnok::cli {

// What the check of a copy compares of one table, read the same way from either database:
// the number of rows, the sum of every money and quantity column in hundredths, and a
// checksum of the key, the links and those columns, taken in key order.
struct TableTally {
    qint64 rows = 0;
    std::vector<qint64> sums; // in the order of tallyColumns()
    quint64 checksum = 0;
};

// The money and quantity columns a tally sums.
QStringList tallyColumns(const TableDef &table);
// The rows are read `pageRows` at a time, so that no engine holds a whole big table in memory.
TableTally tallyTable(Database &db, const TableDef &table, int pageRows = 5000);
// One line per difference between the tallies of `original` and `copy`, naming the table.
QStringList tallyDifferences(const TableDef &table, const TableTally &original, const TableTally &copy);

// Copies every table of the program from `from` into `to`, which must have no tables: the
// tables are created through `to`'s engine, the rows read `pageRows` at a time and written with
// their rowids in batches of `batchRows`, all in one action on `to`, which commits only when both
// sides' tallies agree.
// Throws DataError on a refusal, a failure or a difference, and `to` keeps no table then.
// `copied` hears of every table when its rows are in.
struct CopiedTable {
    QString table; // as users know it
    qint64 rows = 0;
};
std::vector<CopiedTable> copyDatabase(Database &from, Database &to, int batchRows = 200, int pageRows = 5000,
                                      const std::function<void(const CopiedTable &)> &copied = {});

} // namespace varnok::cli
