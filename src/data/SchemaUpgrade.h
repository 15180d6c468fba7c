#pragma once
#include <QStringList>

namespace varnok {

class Database;

// Older files declared the program's own Russian collation on their name columns and indexes,
// so no other SQLite tool could check, sort or copy them. These find and remove it.

// The tables and indexes whose stored definition still names it; empty for a file in the
// present form.
QStringList objectsWithOwnCollation(Database &db);
// Rewrites those tables and indexes without it, keeping every row, row id and counter, in one
// transaction. Returns the number of tables and indexes rewritten.
int dropOwnCollation(Database &db);

} // namespace varnok
