/*
 * Brings an existing database up to the present definitions in two independent steps: it strips
 * the RU collation from stored tables and indexes, and it creates indexes that were added later.
 * Each step pairs a query that only lists what is outstanding with a function that asks the same
 * query first and returns 0 at once when the list is empty. Otherwise the function does all its
 * work under one Database::Action and commits it as its last act.
 */
#include "SchemaUpgrade.h"

#include "Database.h"
#include "Engine.h"
#include "Schema.h"

#include <QRegularExpression>
#include <optional>

namespace varnok {

namespace {

// The leading whitespace is part of the match, so "name TEXT COLLATE RU NOT NULL" becomes "name
// TEXT NOT NULL". The lookahead wants a space, comma, bracket or the end after the name, which
// keeps a longer name such as COLLATE RUS from being cut.
const QRegularExpression &ownCollation()
{
    static const QRegularExpression re(QStringLiteral("\\s+COLLATE\\s+(RU|\"RU\"|'RU'|\\[RU\\]|`RU`)(?=[\\s,)]|$)"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString withoutOwnCollation(QString sql) { return sql.replace(ownCollation(), QString()); }

struct Stored {
    QString type, name, table, sql;
};

// LIKE is only a coarse filter: a definition with COLLATE NOCASE passes it and is then turned away
// by the expression. The result is a full copy, so callers can change the schema without a query
// still reading it.
std::vector<Stored> storedWithOwnCollation(Database &db)
{
    std::vector<Stored> out;
    if (db.isServer())
        return out; // older builds only ever wrote SQLite files
    auto st = db.prepare(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                        "WHERE type IN ('table', 'index') AND sql LIKE '%COLLATE%' ORDER BY rowid"));
    while (st.step()) {
        Stored s{st.value(0).toString(), st.value(1).toString(), st.value(2).toString(), st.value(3).toString()};
        if (ownCollation().match(s.sql).hasMatch())
            out.push_back(std::move(s));
    }
    return out;
}

QString quoted(const QString &name) { return QLatin1Char('"') + QString(name).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"'); }

} // namespace

QStringList objectsWithOwnCollation(Database &db)
{
    QStringList names;
    for (const Stored &s : storedWithOwnCollation(db))
        names << s.name;
    return names;
}

// SQLite cannot alter a column's collation in place, so each table is created anew under a scratch
// name, filled, and renamed over the old one. Indexes whose table was not rebuilt are dealt with
// afterwards.
int dropOwnCollation(Database &db)
{
    const std::vector<Stored> old = storedWithOwnCollation(db);
    if (old.empty())
        return 0;
    Database::Action act(db);
    const QString scratch = QStringLiteral("varnok_upgrade_table");
    for (const Stored &t : old) {
        if (t.type != QLatin1String("table"))
            continue;
        // DROP TABLE also removes the table's row in sqlite_sequence, so the AUTOINCREMENT counter
        // has to be read beforehand.
        std::optional<qint64> counter;
        if (db.tableExists(QStringLiteral("sqlite_sequence"))) {
            auto st = db.prepare(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = ?1"));
            st.bind(1, t.name);
            if (st.step())
                counter = st.int64(0);
        }
        // The indexes vanish with the old table, so their statements are gathered before the drop.
        // Those without SQL are the automatic ones behind UNIQUE and PRIMARY KEY, which CREATE
        // TABLE makes again by itself.
        QStringList indexes;
        {
            auto st = db.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 "
                                                "AND sql IS NOT NULL ORDER BY rowid"));
            st.bind(1, t.name);
            while (st.step())
                indexes << withoutOwnCollation(st.value(0).toString());
        }
        // The columns as declared, after the table's name: "CREATE TABLE x (...)".
        const QString body = withoutOwnCollation(t.sql).mid(t.sql.indexOf(QLatin1Char('(')));
        db.exec(QStringLiteral("CREATE TABLE %1 %2").arg(quoted(scratch), body));
        // SELECT * matches columns by position, which works because the scratch table is built
        // from the same column list.
        db.exec(QStringLiteral("INSERT INTO %1 SELECT * FROM %2").arg(quoted(scratch), quoted(t.name)));
        db.exec(QStringLiteral("DROP TABLE %1").arg(quoted(t.name)));
        db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(quoted(scratch), quoted(t.name)));
        for (const QString &sql : indexes)
            db.exec(sql);
        // Copying sets the counter only to the highest id present: with rows up to 7 and an old
        // counter of 12 it would fall back to 7, and ids 8 to 12 would be given out again. The row
        // is deleted first because sqlite_sequence has no unique key to replace it by.
        if (counter) {
            auto del = db.prepare(QStringLiteral("DELETE FROM sqlite_sequence WHERE name = ?1"));
            del.bind(1, t.name);
            del.run();
            auto ins = db.prepare(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) VALUES (?1, ?2)"));
            ins.bind(1, t.name);
            ins.bind(2, *counter);
            ins.run();
        }
    }
    // Indexes that named it on a table that did not.
    for (const Stored &i : old) {
        if (i.type != QLatin1String("index"))
            continue;
        // An index on a rebuilt table was already made again without the collation in the first
        // loop. SQLite table names ignore case, hence the comparison.
        bool rebuilt = false;
        for (const Stored &t : old)
            rebuilt = rebuilt || (t.type == QLatin1String("table") && t.name.compare(i.table, Qt::CaseInsensitive) == 0);
        if (rebuilt)
            continue;
        db.exec(QStringLiteral("DROP INDEX %1").arg(quoted(i.name)));
        db.exec(withoutOwnCollation(i.sql));
    }
    act.commit();
    return int(old.size());
}

// Tables absent from the database are passed over. Stored names are looked up in upper case, so
// indexNames() has to deliver them that way.
std::vector<MissingIndex> indexesToAdd(Database &db)
{
    std::vector<MissingIndex> out;
    const QStringList later = indexesAddedLater();
    for (const TableDef &t : schemaTables()) {
        if (!db.tableExists(t.name))
            continue;
        const QStringList stored = db.engine()->indexNames(t.name);
        for (const IndexDef &i : t.indexes)
            if (later.contains(i.name) && !stored.contains(i.name.toUpper()))
                out.push_back({t.name, i.name, i.fields});
    }
    return out;
}

int addIndexes(Database &db)
{
    const std::vector<MissingIndex> missing = indexesToAdd(db);
    if (missing.empty())
        return 0;
    // Captures the index name, quoted or bare. CREATE UNIQUE INDEX does not match, so a unique
    // index among the later ones would end in the DataError below.
    static const QRegularExpression head(QStringLiteral("^CREATE\\s+INDEX\\s+\"?([^\"\\s]+)\"?\\s"),
                                         QRegularExpression::CaseInsensitiveOption);
    Database::Action act(db);
    QStringList tables;
    for (const MissingIndex &m : missing) {
        // Always found, since m.table was copied from this same list of tables.
        const TableDef *t = nullptr;
        for (const TableDef &d : schemaTables())
            if (d.name == m.table)
                t = &d;
        // The index's statement as the engine writes it for a new database.
        QString create;
        for (const QString &sql : db.createStatements(*t)) {
            const auto h = head.match(sql);
            if (h.hasMatch() && h.captured(1).compare(m.index, Qt::CaseInsensitive) == 0)
                create = sql;
        }
        // Throwing here skips the commit, so indexes already made in this loop are not committed
        // either.
        if (create.isEmpty())
            throw DataError(QStringLiteral("Не удалось создать индекс %1: нет его описания").arg(m.index));
        db.exec(create);
        if (!tables.contains(m.table))
            tables << m.table;
    }
    // Without statistics of its own the planner would not know what the new index is worth.
    for (const QString &t : tables)
        db.exec(QStringLiteral("ANALYZE %1").arg(quoted(t)));
    act.commit();
    return int(missing.size());
}

} // namespace varnok
