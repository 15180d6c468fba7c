#pragma once
#include "FieldDef.h"

#include <QStringList>
#include <functional>
#include <vector>

namespace varnok {

class Database;

// A view, trigger or function over the tables. It holds no rows, so `upgrade` may drop and make
// it again; it is made after every table exists.
struct SchemaObject {
    enum class Kind { View, Trigger, Function };
    Kind kind = Kind::View;
    QString name;      // as the engine stores it: upper case on SQLite, lower case on a server
    QString table;     // the table a trigger is on
    QStringList sql;   // the engine's own statements that make it
};

// Tables added beside the eighteen after files were in use, with their views and triggers: one
// feature each (the stock ledger and its documents, the firm's further details, ...). `init`
// creates them with the eighteen, `upgrade` adds those an older database lacks, `check` names a
// missing one, `copy` copies their rows.
struct SchemaFeature {
    QString title;                  // how the messages name it
    std::vector<TableDef> tables;
    // The feature's views, triggers and functions for one engine (server: PostgreSQL).
    std::function<std::vector<SchemaObject>(bool server)> objects;
    // Run by `upgrade` inside its action right after the feature's tables were added to a
    // database that already held the eighteen with their rows (opening rows, say).
    std::function<void(Database &)> afterAdding;
    // The rows a new feature's tables start with (code books): written by `init` and by
    // `upgrade` when it adds the tables, never by `copy`, which carries the source's rows.
    // (Initialised here, so that a feature written as {title, tables, objects, afterAdding} stays whole.)
    std::function<void(Database &)> firstRows = {};
    QStringList seeded = {}; // the tables firstRows fills: `demo` accepts them as they are
    // Rows an older program stored by a rule changed since (a line's sum, say), brought to the
    // present rule by `upgrade` once the tables are there (a file's copy is taken first). With
    // `dry` it only counts them; returns how many rows there are or were put right.
    std::function<int(Database &, bool dry)> mend = {};
};
const std::vector<SchemaFeature> &schemaFeatures();

// The rows every feature's `mend` would put right, and putting them right in one action;
// each returns how many.
int rowsToMend(Database &db);
int mendRows(Database &db);

// The tables of every feature, in creation order.
const std::vector<TableDef> &addedTables();
// The eighteen, then the added ones.
const std::vector<const TableDef *> &allTables();
// Every feature's objects for the engine, in creation order.
std::vector<SchemaObject> schemaObjects(bool server);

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
// Creates the eighteen tables and the added ones in an empty database in one transaction, and,
// with `withObjects`, every view and trigger over them and the code books' first rows (a copy makes the
// objects after the rows and carries the books' rows).
// Refuses a database that already has tables.
void createTables(Database &db, bool withObjects = true);
// Makes every feature's views, triggers and functions, dropping any of the same name first.
void createSchemaObjects(Database &db);
// The features' tables and objects the database lacks (names as users see them).
QStringList missingAddedTables(Database &db);
QStringList missingSchemaObjects(Database &db);
// Adds the missing tables (with their features' first rows) and makes the objects anew, in one
// action; returns how many tables it added.
int addMissingTables(Database &db);
} // namespace varnok
