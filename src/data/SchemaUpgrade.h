#pragma once
#include <QStringList>
#include <vector>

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

// The indexes added after files were in use (see indexesAddedLater) that the database lacks.
struct MissingIndex {
    QString table; // canonical names
    QString index;
    QStringList fields;
};
std::vector<MissingIndex> indexesToAdd(Database &db);
// Makes them, with their planner statistics, in one transaction; returns how many were made.
int addIndexes(Database &db);

} // namespace varnok
