#pragma once
#include "FieldDef.h"

#include <QStringList>
#include <vector>

namespace varnok {

// The eighteen tables of the program: every field in order with its type, width, display
// format and entry mask.
const std::vector<TableDef> &schemaTables();
const SchemaProvider &schema();

// A table and its indexes as SQLite stores them (the creation itself goes through the
// database's engine: varnok-cli only, the program never creates a table).
QStringList createStatements(const TableDef &table);

// Indexes added after files were in use: a file without them is sound, only some reports are
// slower on it, and `varnok-cli upgrade` adds them.
QStringList indexesAddedLater();

// The tables the program opens at start-up, as users know them.
QStringList startupTables();

} // namespace varnok

namespace varnok {
class Database;
// Creates the eighteen tables in an empty database in one transaction.
// Refuses a database that already has tables.
void createTables(Database &db);
} // namespace varnok
