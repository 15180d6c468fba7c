#pragma once

namespace varnok {
class Database;
}

namespace varnok::cli {

class DemoWriter;

// The small sample: two warehouses, thirty goods, a handful of documents, cash days and
// money-register rows, all in Russian.
void writeSample(DemoWriter &w);

// The scale data set the benchmarks run on: 10 warehouses, 500 groups, 100 000 goods,
// 50 000 sales documents with 1 000 000 lines (ten of them with 1 000 lines each),
// 20 000 receipts with 400 000 lines, 3 650 cash days with 50 000 entries.
void writeBig(DemoWriter &w);

// The database must hold the eighteen tables and no rows; otherwise a DataError says why.
void requireEmptyTables(Database &db);

// Fills an initialised empty database in one transaction.
void loadDemo(Database &db, bool big);

} // namespace varnok::cli
