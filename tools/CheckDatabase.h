#pragma once
#include <QStringList>

namespace varnok {
class Database;
}

namespace varnok::cli {

// What is wrong with an open database, one readable line per fault: SQLite's integrity check,
// the old form that declared the program's own collation, then missing tables, missing columns, missing indexes, extra tables and extra columns
// against the program's eighteen tables. Empty when everything is in order.
QStringList databaseProblems(Database &db);

} // namespace varnok::cli
