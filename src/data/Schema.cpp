/*
 * Describes the program's tables as data and applies that description to a database. build() lists
 * the base tables, each feature brings its own, and both are joined into lists made on first use
 * and kept for the life of the process, so pointers into them stay good. Creating, checking and
 * upgrading walk these same lists: tables come first, then the views, triggers and functions,
 * which are dropped and made again as a set. The public functions that write wrap their steps in a
 * Database::Action and commit last; these actions nest.
 */
#include "Schema.h"
#include "Engine.h"
#include "Journal.h"
#include "LockDate.h"
#include "Roles.h"
#include "StockSchema.h"
#include "FirmDetails.h"
#include "ReturnSchema.h"
#include "SchemaFields.h"

#include <QHash>
#include <algorithm>

namespace varnok {

namespace {

using namespace columns;

// Each entry gives the canonical name, the name users see, the fields in order and the indexes.
// The order of entries is the order in which createTables() makes the tables. Links between tables
// are plain integer columns; no foreign key is declared here.
std::vector<TableDef> build()
{
    std::vector<TableDef> t;
    // The column is spelled NAME_SKALD here but NAME_SKLAD in FINANCE and SVOD, so a query must
    // use the spelling of its own table.
    t.push_back({"SKLAD", "SKLAD.db", {autoinc("ID_SKLAD"), name("NAME_SKALD", 20), str("SELECT", 1)}, {}});
    t.push_back({"GROUP", "GROUP.db",
                 {autoinc("ID_KATEG"), name("NAME_KATEG", 30), str("SEL", 1), integer("ID_SKLAD")},
                 {idx("GROUP_ID_SKLAD", {"ID_SKLAD"})}});
    // SELECT is an SQL keyword, as is the table name GROUP above, so statements have to quote
    // both. The kept() columns are left to the program's rules: OSTATOK is not for a user to type
    // in.
    t.push_back({"TOVAR", "TOVAR.db",
                 {autoinc("ID_TOVAR"), name("NAME_TOVAR", 200), kept(str("SELECT", 1)), integer("ID_KATEG"),
                  str("SHIFR", 15), money("PRICE_PRIH", "0.00"), money("PRICE_RASH", "0.00"),
                  str("ED_IZM", 10), memo("COMMENT"), kept(flt("OSTATOK", "0.00"))},
                 {idx("TOVAR_KATEG_NAME", {"ID_KATEG", "NAME_TOVAR"}), idx("TOVAR_SELECT", {"SELECT"})}});
    // The counter is the second field here, not the first, so code must find a key by its type and
    // not by its position.
    t.push_back({"DEKLAR", "DEKLAR.db",
                 {str("N_DECLAR", 30), autoinc("ID_DECLAR"), integer("ID_TOVAR")},
                 {idx("DEKLAR_ID_TOVAR", {"ID_TOVAR"})}});
    t.push_back({"CLIENT", "Client.db",
                 {autoinc("ID_CLIENT"), name("CLIENT", 100), str("ADRESS", 150), str("TELEPHONE", 15),
                  str("FAX", 15), str("REKVEZIT", 250), str("BIK", 15), str("INN", 15), str("KOD_OKPO", 15),
                  str("KOD_OKONH", 15), str("MAN", 30), str("DOCUMENT", 30), str("SEL", 1)},
                 {idx("CLIENT_CLIENT", {"CLIENT"})}});
    t.push_back({"POSTAVS", "POSTAVS.db",
                 {autoinc("ID_POSTAVSHIK"), name("POSTAVSHIK", 100), str("ADRESS", 150), str("TELEPHONE", 15),
                  str("FAX", 15), str("REKVEZIT", 250), str("BIK", 15), str("INN", 15), str("KOD_OKPO", 15),
                  str("KOD_OKONH", 15), str("SEL", 1)},
                 {idx("POSTAVS_POSTAVSHIK", {"POSTAVSHIK"})}});
    t.push_back({"FIRMA", "FIRMA.DB",
                 {name("FIRMA", 50), str("ADRESS", 100), str("TELEPHON", 10), str("FAX", 10), str("REKVEZIT", 200),
                  str("BIK", 20), str("INN", 20), str("KOD_OKPO", 20), str("KOD_OKONH", 20), str("DIREKTOR", 30),
                  str("BUHGALTER", 30), kept(str("SEL", 1))},
                 {}});
    // The document's totals and the sum in words are kept() columns, written by the rules and not
    // by hand. The client's name is stored as text beside ID_CLIENT.
    t.push_back({"DOC_SALE", "DOC_SALE.db",
                 {autoinc("ID_SALE"), date("DATA_SALE", true), str("N_FAKTURA", 10), str("N_NAKLAD", 10),
                  str("N_ORDER", 10), name("CLIENT", 50), kept(money("DOC_SUMMA", "0.00")),
                  kept(money("DOC_NDS", "0.00")), kept(money("DOC_ALL_SUMMA", "0.00")), kept(str("SUMMA_STRING", 200)),
                  integer("ID_CLIENT"), kept(money("DOC_NALOG", "0.00"))},
                 {idx("DOC_SALE_DATA_SALE", {"DATA_SALE"}), idx("DOC_SALE_ID_CLIENT", {"ID_CLIENT"})}});
    t.push_back({"TOV_SALE", "TOV_SALE.db",
                 {autoinc("ID_TOVAR_SALE"), name("NAME_TOVAR", 200), integer("ID_TOVAR"), money("PRICE", "0.00"),
                  integer("ID_SALE"), money("SUMMA", "0.00"), flt("NDS"), money("SUMMA_NDS", "0.00"),
                  money("ALL_SUMMA", "0.00"), flt("NALOG"), money("SUMMA_NALOG", "0.00"), str("COUNTRY", 20),
                  str("N_DECLAR", 30), integer("OSTATOK"), flt("KOLVO_TOVAR", "0.00")},
                 // By product with the document: a walk over the goods meets each document's date
                 // before it reads the line. The one on the product alone stays: a product's lines
                 // in the order they were written come from it without a sort.
                 {idx("TOV_SALE_ID_SALE", {"ID_SALE"}), idx("TOV_SALE_ID_TOVAR", {"ID_TOVAR"}),
                  idx("TOV_SALE_TOVAR_SALE", {"ID_TOVAR", "ID_SALE"})}});
    t.push_back({"DOC_PRIH", "Doc_prih.db",
                 {autoinc("ID_PRIHOD_DOC"), date("DATE_PRIHOD", true), str("N_NAKLAD_PRIHOD", 10),
                  name("POSTAVSHIK", 100), integer("ID_POSTAVSHIK")},
                 {idx("DOC_PRIH_DATE_PRIHOD", {"DATE_PRIHOD"}), idx("DOC_PRIH_ID_POSTAVSHIK", {"ID_POSTAVSHIK"})}});
    t.push_back({"TOV_PRIH", "TOV_PRIH.db",
                 {autoinc("ID_TOVAR_PRIHOD"), name("NAME_TOVAR", 100), integer("ID_TOVAR"),
                  money("PRICE_TOVAR", "0.00"), integer("ID_PRIHOD_DOC"), money("SUMMA", "0.00"),
                  flt("KOLVO_TOVAR", "0.00")},
                 {idx("TOV_PRIH_ID_PRIHOD_DOC", {"ID_PRIHOD_DOC"}), idx("TOV_PRIH_ID_TOVAR", {"ID_TOVAR"}),
                  idx("TOV_PRIH_TOVAR_DOC", {"ID_TOVAR", "ID_PRIHOD_DOC"})}});
    t.push_back({"KASSA", "Kassa.db",
                 {autoinc("ID_KASSA"), date("DATE_KASSA", true), kept(money("VHOD_OSTATOK")), kept(money("ISHOD_OSTATOK")),
                  kept(money("PRIHOD_OBOROT")), kept(money("RASHOD_OBOROT"))},
                 {idx("KASSA_DATE_KASSA", {"DATE_KASSA"})}});
    t.push_back({"VH_KASSA", "Vh_kassa.DB",
                 {autoinc("ID_VHOD_KASSA"), integer("ID_KASSA"), str("OT_KOGO", 50), str("VHOD_ZA_CHTO", 150),
                  money("VHOD_SUMMA")},
                 // The book net sums every entry after each post: a narrow index makes that scan cheap.
                 {idx("VH_KASSA_ID_KASSA", {"ID_KASSA"}), idx("VH_KASSA_SUMMA", {"VHOD_SUMMA"})}});
    t.push_back({"IS_KASSA", "Is_kassa.DB",
                 {autoinc("ID_ISHOD_KASSA"), integer("ID_KASSA"), str("KOMU", 50), str("ISHOD_ZA_CHTO", 150),
                  money("ISHOD_SUMMA")},
                 {idx("IS_KASSA_ID_KASSA", {"ID_KASSA"}), idx("IS_KASSA_SUMMA", {"ISHOD_SUMMA"})}});
    t.push_back({"PRIH_MON", "Prih_mon.DB",
                 {autoinc("ID_MONEY_PRIH"), integer("ID_SKLAD"), date("DATA_MONEY_PRIH", true),
                  money("PRIH_MONEY_RUB", "0.00"), money("PRIH_MONEY_USD", "0.00"), money("PRIH_KURS", "0.00"),
                  str("ZA_CHTO_MONEY_PRIH", 50), str("COMMENT_MONEY_PRIH", 100)},
                 {idx("PRIH_MON_ID_SKLAD", {"ID_SKLAD"}), idx("PRIH_MON_DATA", {"DATA_MONEY_PRIH"})}});
    t.push_back({"RASH_MON", "Rash_mon.DB",
                 {autoinc("ID_RASHOD_MONEY"), integer("ID_SKLAD"), date("DATA_RASH_MONEY", true),
                  money("RASH_MONEY_RUB", "0.00"), money("RASH_MONEY_USD", "0.00"), money("RASH_KURS", "0.00"),
                  str("ZA_CHTO_MONEY_RASH", 50), str("COMMENT_MONEY_RASH", 100)},
                 {idx("RASH_MON_ID_SKLAD", {"ID_SKLAD"}), idx("RASH_MON_DATA", {"DATA_RASH_MONEY"})}});
    // FINANCE and SVOD have neither a counter nor an index, and they carry names beside the ids,
    // so their rows can be read without a join but have no key of their own.
    t.push_back({"FINANCE", "FINANCE.DB",
                 {integer("ID_SKLAD"), name("NAME_SKLAD", 20), date("FIN_DATE"), money("MONEY_RUB"),
                  money("MONEY_USD"), money("KURS"), str("ZA_CHTO", 50), str("COMMENT", 100), str("PRIZN", 20)},
                 {}});
    t.push_back({"SVOD", "SVOD.db",
                 {integer("ID_SKLAD"), name("NAME_SKLAD", 20), integer("ID_KATEG"), name("NAME_KATEG", 30),
                  integer("ID_TOVAR"), name("NAME_TOVAR", 200), str("SHIFR", 15), str("ED_IZM", 10),
                  flt("OSTATOK"), date("DATA_PRIHOD"), flt("KOLVO_PRIHOD"), flt("PRICE_PRIHOD"),
                  name("POSTAV", 100), str("NAKLAD_PRIHOD", 10), date("DATA_RASHOD"), flt("KOLVO_RASHOD"),
                  flt("PRICE_RASHOD"), name("CLIENT", 100), str("NAKLAD_RASHOD", 10), date("ALL_DATA")},
                 {}});
    return t;
}

// Finds a table's definition by name. It stores pointers into the lists behind allTables(), which
// are static and never changed after they are built, so the pointers outlive any caller's use of
// them.
class Provider : public SchemaProvider {
public:
    Provider()
    {
        // insert() replaces an equal key, so a feature table named like an earlier one would hide
        // it. Table names must be unique across all features.
        for (const TableDef *t : allTables())
            byName_.insert(t->name, t);
    }
    const TableDef *table(const QString &canonicalName) const override
    {
        // The key is raised to upper case, so "tovar" finds TOVAR, while a display name such as
        // "Client.db" finds nothing. An unknown name gives a null pointer, which the caller has to
        // check.
        return byName_.value(canonicalName.toUpper(), nullptr);
    }

private:
    QHash<QString, const TableDef *> byName_;
};

} // namespace

const std::vector<TableDef> &schemaTables()
{
    static const std::vector<TableDef> tables = build();
    return tables;
}

const std::vector<SchemaFeature> &schemaFeatures()
{
    // Each feature's list lives beside its rules; they are named here in creation order.
    static const std::vector<SchemaFeature> features = [] {
        // The order decides more than the messages: objects are made in it and dropped in reverse,
        // and addMissingTables() runs a feature's hooks before the tables of later features exist.
        // A feature that builds on another must stand after it.
        std::vector<SchemaFeature> f;
        f.push_back(stockFeature());
        f.push_back(firmDetailsFeature());
        f.push_back(lockDateFeature());
        f.push_back(returnsFeature());
        f.push_back(journalFeature());
        return f;
    }();
    return features;
}

const std::vector<TableDef> &addedTables()
{
    // These are copies of the features' definitions, and allTables() points at the copies, not
    // into the features.
    static const std::vector<TableDef> tables = [] {
        std::vector<TableDef> t;
        for (const SchemaFeature &f : schemaFeatures())
            t.insert(t.end(), f.tables.begin(), f.tables.end());
        return t;
    }();
    return tables;
}

const std::vector<const TableDef *> &allTables()
{
    // Taking addresses is sound only because both source lists are static and never grow again; a
    // vector that reallocated would leave these pointers dangling.
    static const std::vector<const TableDef *> tables = [] {
        std::vector<const TableDef *> t;
        for (const TableDef &d : schemaTables())
            t.push_back(&d);
        for (const TableDef &d : addedTables())
            t.push_back(&d);
        return t;
    }();
    return tables;
}

// Built anew on each call, because the statements differ by engine. A feature may leave `objects`
// empty, and calling an empty std::function would throw, hence the test.
std::vector<SchemaObject> schemaObjects(bool server)
{
    std::vector<SchemaObject> out;
    for (const SchemaFeature &f : schemaFeatures())
        if (f.objects) {
            std::vector<SchemaObject> o = f.objects(server);
            out.insert(out.end(), o.begin(), o.end());
        }
    return out;
}

const SchemaProvider &schema()
{
    static const Provider provider;
    return provider;
}

QStringList createStatements(const TableDef &t) { return sqliteCreateStatements(t); }

QStringList indexesAddedLater()
{
    // These repeat index names given in build(); an index renamed there has to be renamed here
    // too.
    return {QStringLiteral("TOV_SALE_TOVAR_SALE"), QStringLiteral("TOV_PRIH_TOVAR_DOC")};
}

QStringList startupTables()
{
    // Display names, in the same letter case as the second field of each entry in build(). FINANCE
    // and SVOD are not among them.
    return {QStringLiteral("TOVAR.db"), QStringLiteral("DOC_SALE.db"), QStringLiteral("TOV_SALE.db"),
            QStringLiteral("Client.db"), QStringLiteral("FIRMA.DB"), QStringLiteral("GROUP.db"),
            QStringLiteral("DEKLAR.db"), QStringLiteral("SKLAD.db"), QStringLiteral("Prih_mon.DB"),
            QStringLiteral("Rash_mon.DB"), QStringLiteral("POSTAVS.db"), QStringLiteral("Doc_prih.db"),
            QStringLiteral("TOV_PRIH.db"), QStringLiteral("Kassa.db"), QStringLiteral("Vh_kassa.DB"),
            QStringLiteral("Is_kassa.DB")};
}

} // namespace varnok

#include "Database.h"

namespace varnok {

namespace {

QString quotedName(const QString &name)
{
    // Embedded quotes are doubled, so a"b becomes "a""b". On PostgreSQL a quoted name also keeps
    // its letter case, which is why SchemaObject::name must already be in the form the engine
    // stores.
    return QLatin1Char('"') + QString(name).replace(QStringLiteral("\""), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Tells by name and kind whether the object is there; its definition is not compared, so an
// outdated view still counts as present.
bool objectExists(Database &db, const SchemaObject &o)
{
    QString sql;
    if (!db.isServer() && o.kind == SchemaObject::Kind::Function)
        return true; // a file keeps no stored functions
    if (!db.isServer()) {
        sql = QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = ?1 AND name = ?2 COLLATE NOCASE");
    } else {
        // Each kind has its own system catalogue. The queries compare ?1 with a constant so that
        // all of them take the same two parameters and the binding below serves every case. The
        // search is limited to the current schema.
        switch (o.kind) {
        case SchemaObject::Kind::View:
            sql = QStringLiteral("SELECT 1 FROM pg_views WHERE schemaname = current_schema() AND ?1 = 'view' "
                                 "AND viewname = lower(?2)");
            break;
        case SchemaObject::Kind::Trigger:
            sql = QStringLiteral("SELECT 1 FROM pg_trigger t JOIN pg_class c ON c.oid = t.tgrelid JOIN pg_namespace n "
                                 "ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND ?1 = 'trigger' "
                                 "AND t.tgname = lower(?2)");
            break;
        case SchemaObject::Kind::Function:
            sql = QStringLiteral("SELECT 1 FROM pg_proc p JOIN pg_namespace n ON n.oid = p.pronamespace "
                                 "WHERE n.nspname = current_schema() AND ?1 = 'function' AND p.proname = lower(?2)");
            break;
        }
    }
    // Indexed by the enum's value, so the order must stay View, Trigger, Function. On a file these
    // words are also the values of sqlite_master.type.
    static const char *const kinds[] = {"view", "trigger", "function"};
    auto st = db.prepare(sql);
    st.bind(1, QString::fromLatin1(kinds[int(o.kind)]));
    st.bind(2, o.name);
    return st.step();
}

void dropObject(Database &db, const SchemaObject &o)
{
    // IF EXISTS lets the same call serve a new database, where nothing is there to drop.
    // PostgreSQL names a trigger together with its table, so o.table must be filled for triggers
    // on a server.
    switch (o.kind) {
    case SchemaObject::Kind::View:
        db.exec(QStringLiteral("DROP VIEW IF EXISTS %1").arg(quotedName(o.name)));
        break;
    case SchemaObject::Kind::Trigger:
        if (db.isServer())
            db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2").arg(quotedName(o.name), quotedName(o.table)));
        else
            db.exec(QStringLiteral("DROP TRIGGER IF EXISTS %1").arg(quotedName(o.name)));
        break;
    // Without an argument list PostgreSQL accepts the name only when a single function bears it,
    // so these functions must not be overloaded.
    case SchemaObject::Kind::Function:
        // Only a server has stored functions; the triggers that call one were dropped before it.
        if (db.isServer())
            db.exec(QStringLiteral("DROP FUNCTION IF EXISTS %1").arg(quotedName(o.name)));
        break;
    }
}

} // namespace

void createSchemaObjects(Database &db)
{
    // One list serves both the dropping and the making, so the two orders mirror each other. Only
    // listed names are touched: an object that a feature stops listing is not dropped here.
    const std::vector<SchemaObject> objects = schemaObjects(db.isServer());
    Database::Action act(db);
    // Dropped in the reverse order of their making, so that nothing is dropped while another
    // still uses it.
    for (auto o = objects.rbegin(); o != objects.rend(); ++o)
        dropObject(db, *o);
    for (const SchemaObject &o : objects)
        for (const QString &sql : o.sql)
            db.exec(sql);
    // Objects made anew carry no grants: the server's roles get theirs again.
    reapplyRoleGrants(db);
    act.commit();
}

void createTables(Database &db, bool withObjects)
{
    {
        // Checked before the action opens, so a refusal has written nothing. Any table is enough
        // to refuse, not just one of the program's own.
        if (!db.tableNames().isEmpty())
            throw DataError(QStringLiteral("База данных %1 уже содержит таблицы; она не изменена").arg(db.displayName()));
    }
    Database::Action act(db);
    // These run before the first table, so that table and index definitions may rely on what they
    // set up.
    for (const auto &sql : db.supportStatements())
        db.exec(sql);
    for (const TableDef *t : allTables())
        for (const auto &sql : db.createStatements(*t))
            db.exec(sql);
    // Without objects, the caller must call createSchemaObjects() itself once its rows are in;
    // triggers made earlier could fire on those rows. Here firstRows runs with the triggers in
    // place, whereas addMissingTables() runs it before they are made, so a firstRows function must
    // give the same result either way.
    if (withObjects) {
        createSchemaObjects(db);
        for (const SchemaFeature &f : schemaFeatures())
            if (f.firstRows)
                f.firstRows(db);
    }
    act.commit();
}

QStringList missingAddedTables(Database &db)
{
    QStringList out;
    // Looks at the features' tables only; a missing base table is not reported here.
    for (const TableDef &t : addedTables())
        if (!db.tableExists(t.name))
            out << t.displayName;
    return out;
}

QStringList missingSchemaObjects(Database &db)
{
    QStringList out;
    for (const SchemaObject &o : schemaObjects(db.isServer()))
        if (!objectExists(db, o))
            out << o.name;
    return out;
}

namespace {

int mendAll(Database &db, bool dry)
{
    int n = 0;
    for (const SchemaFeature &f : schemaFeatures()) {
        // A mend function may query any of its feature's tables, so the feature is passed over
        // until all of them exist. all_of is true for an empty list, so a feature without tables
        // of its own is still mended.
        const bool there = std::all_of(f.tables.begin(), f.tables.end(), [&](const TableDef &t) { return db.tableExists(t.name); });
        if (f.mend && there)
            n += f.mend(db, dry);
    }
    return n;
}

} // namespace

// A dry pass only counts, so it needs no action around it.
int rowsToMend(Database &db) { return mendAll(db, true); }

int mendRows(Database &db)
{
    Database::Action act(db);
    const int n = mendAll(db, false);
    act.commit();
    return n;
}

// Brings an older database up to the present set of tables. Existing tables are left as they are:
// a table that is there but lacks a column is not altered.
int addMissingTables(Database &db)
{
    int added = 0;
    Database::Action act(db);
    for (const SchemaFeature &f : schemaFeatures()) {
        // Kept per feature: if one of three tables was missing, the hooks run once, and they may
        // meet the other two already filled.
        bool any = false;
        for (const TableDef &t : f.tables)
            if (!db.tableExists(t.name)) {
                for (const auto &sql : db.createStatements(t))
                    db.exec(sql);
                ++added;
                any = true;
            }
        // afterAdding comes before firstRows, so it sees the new tables still without their
        // starting rows.
        if (any && f.afterAdding)
            f.afterAdding(db);
        if (any && f.firstRows)
            f.firstRows(db);
    }
    // Done even when no table was added, so an upgrade always refreshes the views and triggers. It
    // has to follow the loop, since an object may use tables of several features.
    createSchemaObjects(db);
    act.commit();
    return added;
}

} // namespace varnok
