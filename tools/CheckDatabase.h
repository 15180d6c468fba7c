#pragma once
#include <QStringList>

namespace varnok {
class Database;
}

namespace varnok::cli {

// What is wrong with an open database, one readable line per fault: SQLite's integrity check,
// the old form that declared the program's own collation, then missing tables, missing columns, missing indexes (but those added later), extra tables and extra columns
// against the program's eighteen tables. Empty when everything is in order.
QStringList databaseProblems(Database &db);

// What is wrong in the books themselves, though the file is sound and may be copied: a product
// whose «Остаток» is not the sum of its stock ledger rows (naming both figures), a receipt or
// sales line whose ledger row is missing or differs. Empty when they agree.
QStringList bookProblems(Database &db);

// What is sound but could be better, one line each, with the command that does it: indexes
// added since the database was made. Empty when there is nothing.
QStringList databaseAdvice(Database &db);

} // namespace varnok::cli
