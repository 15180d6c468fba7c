/*
 * Compares an open database with what the program expects and turns each difference into a
 * readable line. databaseProblems looks at the file and its structure, bookProblems at the stock
 * figures, and databaseAdvice at indexes that would only make reports faster. In the first two a
 * DataError becomes one more line in the result; databaseAdvice lets it pass to its caller.
 */
#include "CheckDatabase.h"

#include "Database.h"
#include "Engine.h"
#include "Schema.h"
#include "SchemaUpgrade.h"
#include "StockLedger.h"

#include <QSet>

namespace varnok::cli {

namespace {

// A database too damaged for the check itself to finish throws instead of returning lines. That is
// told in the same words, and databaseProblems can go on to the structure.
void integrity(Database &db, QStringList &out)
{
    try {
        for (const auto &l : db.integrityProblems())
            out << QStringLiteral("Нарушена целостность файла: %1").arg(l);
    } catch (const DataError &e) {
        out << QStringLiteral("Нарушена целостность файла: %1").arg(e.message());
    }
}

// Lines go straight into the caller's list, so what was found before a DataError stays in it.
// Names are compared in upper case, whatever case the database reports.
void compareWithSchema(Database &db, QStringList &out)
{
    const QStringList stored = db.tableNames();
    QSet<QString> storedUpper;
    for (const auto &s : stored)
        storedUpper.insert(s.toUpper());

    const QStringList later = indexesAddedLater();
    QSet<QString> known;
    for (const TableDef &t : schemaTables()) {
        // Table names are looked up here without conversion, so the schema has to hold them in
        // upper case; field and index names are converted below. A missing table counts as known
        // too.
        known.insert(t.name);
        if (!storedUpper.contains(t.name)) {
            out << QStringLiteral("Нет таблицы %1").arg(t.displayName);
            // One line is enough for a missing table: going on would also report each of its
            // fields and indexes.
            continue;
        }
        QStringList cols;
        for (const StoredColumn &c : db.engine()->columns(t.name))
            cols << c.name.toUpper();
        QSet<QString> expected;
        for (const FieldDef &f : t.fields) {
            expected.insert(f.name.toUpper());
            if (!cols.contains(f.name.toUpper()))
                out << QStringLiteral("В таблице %1 нет поля %2").arg(t.displayName, f.name);
        }
        // Goes through the list rather than a set, so extra fields are told in the order the
        // engine gave them.
        for (const auto &c : cols)
            if (!expected.contains(c))
                out << QStringLiteral("В таблице %1 лишнее поле %2").arg(t.displayName, c);
        // One added since the file was made is told as advice, not as a fault.
        const QStringList indexes = db.engine()->indexNames(t.name);
        // Checked one way only: an index the schema does not name is passed over in silence.
        for (const IndexDef &i : t.indexes)
            if (!indexes.contains(i.name.toUpper()) && !later.contains(i.name))
                out << QStringLiteral("В таблице %1 нет индекса %2 (%3)")
                           .arg(t.displayName, i.name, i.fields.join(QStringLiteral(", ")));
    }
    // The tables added since: one an older database lacks is told once, with the way to add it.
    const QStringList older = missingAddedTables(db);
    if (!older.isEmpty())
        out << QStringLiteral("Нет таблиц %1: база данных создана прежней версией программы; их добавит команда "
                              "varnok-cli upgrade")
                   .arg(older.join(QStringLiteral(", ")));
    // For these tables only missing fields are told, not extra fields or indexes. Adding their
    // names to the known ones keeps the last loop from calling them extra.
    for (const TableDef &t : addedTables()) {
        known.insert(t.name);
        if (!storedUpper.contains(t.name))
            continue;
        QStringList cols;
        for (const StoredColumn &c : db.engine()->columns(t.name))
            cols << c.name.toUpper();
        for (const FieldDef &f : t.fields)
            if (!cols.contains(f.name.toUpper()))
                out << QStringLiteral("В таблице %1 нет поля %2").arg(t.displayName, f.name);
    }
    // A table missing from the eighteen is told above, with the triggers it took along.
    bool eighteen = true;
    for (const TableDef &t : schemaTables())
        eighteen = eighteen && storedUpper.contains(t.name);
    if (older.isEmpty() && eighteen) {
        const QStringList objects = missingSchemaObjects(db);
        if (!objects.isEmpty())
            out << QStringLiteral("Нет представлений или триггеров %1; их восстановит команда varnok-cli upgrade")
                       .arg(objects.join(QStringLiteral(", ")));
    }
    // Runs last, once both groups of tables are in the known set. The message shows the name as it
    // is stored, not its upper-case form.
    for (const auto &s : stored)
        if (!known.contains(s.toUpper()))
            out << QStringLiteral("Лишняя таблица %1").arg(s);
}

} // namespace

// An empty or unreadable list of tables ends the check at once, since the later steps would add
// only consequences of it. After that each step handles its own DataError, so one that fails does
// not stop the next.
QStringList databaseProblems(Database &db)
{
    QStringList out;
    // A database made but never filled (a new one on a server) is not damaged: it holds nothing
    // yet, and the program's own objects are missing only because its tables are.
    try {
        if (db.tableNames().isEmpty()) {
            out << QStringLiteral("В базе данных нет ни одной таблицы. Создайте их командой varnok-cli init или "
                                  "перенесите в неё данные командой varnok-cli copy");
            return out;
        }
    } catch (const DataError &e) {
        out << QStringLiteral("Не удалось прочитать состав таблиц: %1").arg(e.message());
        return out;
    }
    integrity(db, out);
    try {
        const QStringList old = objectsWithOwnCollation(db);
        if (!old.isEmpty())
            out << QStringLiteral("База данных в старом виде: %1 объявляют сортировку RU, которую знает только "
                                  "Varnok, и другие программы SQLite не могут проверить и упорядочить их. "
                                  "Приведите базу к новому виду командой varnok-cli upgrade")
                       .arg(old.join(QStringLiteral(", ")));
    } catch (const DataError &e) {
        out << QStringLiteral("Не удалось прочитать описание таблиц: %1").arg(e.message());
    }
    try {
        compareWithSchema(db, out);
    } catch (const DataError &e) {
        out << QStringLiteral("Не удалось прочитать состав таблиц: %1").arg(e.message());
    }
    return out;
}

// The ledger is compared only when no added table is missing. Otherwise the result is empty, which
// does not mean the books agree; databaseProblems names the missing tables.
QStringList bookProblems(Database &db)
{
    QStringList out;
    try {
        if (missingAddedTables(db).isEmpty())
            out << stockLedgerProblems(db);
    } catch (const DataError &e) {
        out << QStringLiteral("Не удалось сверить остатки с движением товара: %1").arg(e.message());
    }
    return out;
}

// Has no handler of its own: checkCommand catches a DataError from here and goes on without
// advice.
QStringList databaseAdvice(Database &db)
{
    QStringList out;
    for (const MissingIndex &m : indexesToAdd(db)) {
        // The lookup may find no table, and then the line shows the name the index record carries.
        const TableDef *t = schema().table(m.table);
        out << QStringLiteral("В таблице %1 нет индекса %2 (%3), с которым быстрее отчёты за период; "
                              "его добавит команда varnok-cli upgrade")
                   .arg(t ? t->displayName : m.table, m.index, m.fields.join(QStringLiteral(", ")));
    }
    return out;
}

} // namespace varnok::cli
