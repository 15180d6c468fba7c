/*
 * Turns four user roles into rights on a PostgreSQL server. Per database there is one group role
 * for a user role, and a login has a user role by being a member of that group. The access list is
 * translated into grants, row policies and function settings for the groups, so the groups must
 * exist and the session must own the tables before grants are applied. Functions that change users
 * do their checks first and then work inside a Database::Action that ends with commit. Privileges
 * goes the other way and asks the server what the connected session may really do.
 */
#include "Roles.h"
#include "Schema.h"
#include "StockSchema.h"

#include "Database.h"
#include "Engine.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>
#include <optional>

namespace varnok {

namespace {

// One-letter names keep the access list below readable as columns.
constexpr Access N = Access::None, R = Access::Read, W = Access::Write;

QString currentDatabase(Database &db)
{
    auto st = db.prepare(QStringLiteral("SELECT current_database()"));
    return st.step() ? st.value(0).toString() : QString();
}

// Comes first in the functions that manage users, because what follows reads server catalogs such
// as pg_roles, which a file database does not have.
void requireServer(Database &db)
{
    if (!db.isServer())
        throw DataError(QStringLiteral("У базы данных в файле %1 один пользователь: роли и пользователи бывают только у "
                                       "базы данных на сервере.")
                            .arg(db.displayName()));
}

// The pointer is dereferenced without a check, so the database must have an engine by the time
// this is called.
Engine &engineOf(Database &db) { return *db.engine(); }
// A quoted identifier is case-sensitive in PostgreSQL. The access list spells tables in upper case
// while the catalog holds them in lower case, so callers lower-case table and column names before
// quoting.
QString ident(Database &db, const QString &name) { return engineOf(db).quotedIdentifier(name); }

// The result is indexed by size_t(role) throughout the code, which holds only while userRoles()
// lists the roles in the order of the enum's values.
std::vector<QString> groupNames(Database &db)
{
    const QString name = currentDatabase(db);
    std::vector<QString> out;
    for (const UserRoleInfo &r : userRoles())
        out.push_back(groupRoleName(name, r.role));
    return out;
}

// Roles belong to the whole server, not to one database, so this also finds a login made for
// another database. The name is compared exactly, with its case.
bool roleExists(Database &db, const QString &role)
{
    auto st = db.prepare(QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?1"));
    st.bind(1, role);
    return st.step();
}

// A partial set counts as missing. createUserRoles() then adds only the groups that are not there
// yet.
bool groupsExist(Database &db)
{
    for (const QString &g : groupNames(db))
        if (!roleExists(db, g))
            return false;
    return true;
}

// Only the tables' owner (or a member of the owner's role) can grant them.
bool ownsTables(Database &db)
{
    // The table tovar stands for the whole schema here. If it does not exist the query gives no
    // row and the answer is false.
    auto st = db.prepare(QStringLiteral("SELECT pg_has_role(c.relowner, 'USAGE') FROM pg_class c WHERE c.relnamespace = "
                                        "current_schema()::regnamespace AND c.relname = 'tovar'"));
    return st.step() && st.value(0).toBool();
}

// Trigger functions that write a table the user who set them off may not write: the stock
// ledger's rows that a sales line makes. They run with the owner's rights, on the program's own
// schema only (not a table of the same name that a session made for itself).
const QStringList &definerFunctions()
{
    // Compared with pg_proc.proname exactly, so the names stay in lower case, as the server stores
    // them.
    static const QStringList names = {QStringLiteral("dvig_tov_sale"), QStringLiteral("dvig_doc_sale_date"),
                                      QStringLiteral("dvig_tov_prih"), QStringLiteral("dvig_doc_prih_date")};
    return names;
}

// The program's tables and views that exist in the schema, in lower case.
QSet<QString> storedRelations(Database &db)
{
    // The kinds are ordinary tables, views and partitioned tables; sequences and indexes are left
    // out.
    QSet<QString> out;
    auto st = db.prepare(QStringLiteral("SELECT c.relname FROM pg_class c WHERE c.relnamespace = "
                                        "current_schema()::regnamespace AND c.relkind IN ('r', 'v', 'p')"));
    while (st.step())
        out.insert(st.value(0).toString());
    return out;
}

// Joins the defined tables with names that occur only in the access list. The contains() test
// keeps a name found in both from being granted twice.
QStringList programRelations()
{
    QStringList names;
    for (const TableDef *t : allTables())
        names << t->name;
    for (const TableAccess &a : tableAccess())
        if (!names.contains(a.table))
            names << a.table;
    return names;
}

// Names come back as stored and in table order. System columns have numbers below 1, and a dropped
// column keeps its row in pg_attribute, so both must be filtered out or a later GRANT would name a
// column that cannot be granted.
QStringList storedColumns(Database &db, const QString &table)
{
    QStringList out;
    auto st = db.prepare(QStringLiteral("SELECT a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid "
                                        "WHERE c.relnamespace = current_schema()::regnamespace AND c.relname = ?1 "
                                        "AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"));
    st.bind(1, table.toLower());
    while (st.step())
        out << st.value(0).toString();
    return out;
}

// Follows the dependency the server records between a table and the sequence behind its serial or
// identity column, so sequence names need not be known here.
QStringList sequencesOf(Database &db, const QString &table)
{
    QStringList out;
    auto st = db.prepare(QStringLiteral("SELECT s.relname FROM pg_class s JOIN pg_depend d ON d.objid = s.oid AND "
                                        "d.classid = 'pg_class'::regclass JOIN pg_class t ON t.oid = d.refobjid WHERE "
                                        "s.relkind = 'S' AND t.relname = ?1 AND t.relnamespace = current_schema()::regnamespace"));
    st.bind(1, table.toLower());
    while (st.step())
        out << st.value(0).toString();
    return out;
}

QString columnList(Database &db, const QStringList &columns)
{
    QStringList q;
    for (const QString &c : columns)
        q << ident(db, c.toLower());
    return q.join(QStringLiteral(", "));
}

// Rebuilds the groups' rights on one table from nothing. In PostgreSQL a REVOKE on the table also
// takes away the column grants, so a rule that has been narrowed leaves no old right behind. It
// equally removes the seller's extra rights on the ledger, which is why sellerLedgerRows() has to
// run afterwards.
void grantTable(Database &db, const QString &table, bool view, const std::vector<QString> &groups)
{
    const QString t = ident(db, table.toLower());
    QStringList all;
    for (const QString &g : groups)
        all << ident(db, g);
    db.exec(QStringLiteral("REVOKE ALL ON %1 FROM %2").arg(t, all.join(QStringLiteral(", "))));
    // Stays null for a table that is not in the list; then no column limits apply and accessOf()
    // falls back to its default.
    const TableAccess *rule = nullptr;
    for (const TableAccess &a : tableAccess())
        if (a.table == table)
            rule = &a;
    QStringList writers;
    for (const UserRoleInfo &r : userRoles()) {
        const QString g = ident(db, groups[size_t(r.role)]);
        const Access access = accessOf(r.role, table);
        // Write access to a view falls through to the read branch below and yields SELECT only.
        if (access == Access::Write && !view) {
            db.exec(QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON %1 TO %2").arg(t, g));
            writers << g;
            continue;
        }
        if (access == Access::None)
            continue;
        // SQL has no grant for "all columns but these", so the readable ones are listed: for
        // TOVAR, the stored columns without PRICE_PRIH. A column added to the table later stays
        // closed to the seller until the grants are applied again, and SELECT * on such a table is
        // refused to him.
        if (r.role == UserRole::Seller && rule && !rule->sellerHidden.isEmpty()) {
            QStringList shown;
            for (const QString &c : storedColumns(db, table))
                if (!rule->sellerHidden.contains(c.toUpper()))
                    shown << c;
            db.exec(QStringLiteral("GRANT SELECT (%1) ON %2 TO %3").arg(columnList(db, shown), t, g));
        } else {
            db.exec(QStringLiteral("GRANT SELECT ON %1 TO %2").arg(t, g));
        }
        // Adds to read access the right to change single columns: for TOVAR the seller may update
        // OSTATOK and nothing else. A seller with Write access never gets here, because the loop
        // has already continued.
        if (r.role == UserRole::Seller && rule && !rule->sellerWrites.isEmpty())
            db.exec(QStringLiteral("GRANT UPDATE (%1) ON %2 TO %3").arg(columnList(db, rule->sellerWrites), t, g));
    }
    if (writers.isEmpty())
        return;
    // Inserting a row draws its number from the sequence, which needs a right of its own; without
    // it a writer's INSERT into a table with a serial column fails.
    for (const QString &s : sequencesOf(db, table))
        db.exec(QStringLiteral("GRANT USAGE, SELECT ON SEQUENCE %1 TO %2").arg(ident(db, s), writers.join(QStringLiteral(", "))));
}

QString currentSchema(Database &db)
{
    auto st = db.prepare(QStringLiteral("SELECT current_schema()"));
    return st.step() ? st.value(0).toString() : QStringLiteral("public");
}

// A customer return is the seller's, and its posting writes and takes back its own rows of the
// stock ledger: the seller may insert and delete those rows only, by the server's row rules.
// Everyone else's rights over the ledger stay whole.
void sellerLedgerRows(Database &db, const std::vector<QString> &groups)
{
    // Once row security is on, a row that no policy admits is closed, so the other three groups
    // need the policy varnok_rows just to keep what they had. The table's owner is exempt unless
    // row security is forced, so functions running with the owner's rights still write any row.
    const QString t = ident(db, QStringLiteral("dvig_tov"));
    const QString kinds = QStringLiteral("vid IN ('%1', '%2')").arg(stockkind::returnIn, stockkind::returnDefect);
    const QString seller = ident(db, groups[size_t(UserRole::Seller)]);
    QStringList others;
    for (const UserRoleInfo &r : userRoles())
        if (r.role != UserRole::Seller)
            others << ident(db, groups[size_t(r.role)]);
    db.exec(QStringLiteral("ALTER TABLE %1 ENABLE ROW LEVEL SECURITY").arg(t));
    // CREATE POLICY fails if the name is taken; dropping first lets the grants be applied
    // repeatedly.
    for (const char *p : {"varnok_rows", "varnok_seller_read", "varnok_seller_returns", "varnok_seller_takeback"})
        db.exec(QStringLiteral("DROP POLICY IF EXISTS %1 ON %2").arg(QString::fromLatin1(p), t));
    db.exec(QStringLiteral("CREATE POLICY varnok_rows ON %1 TO %2 USING (true) WITH CHECK (true)")
                .arg(t, others.join(QStringLiteral(", "))));
    db.exec(QStringLiteral("CREATE POLICY varnok_seller_read ON %1 FOR SELECT TO %2 USING (true)").arg(t, seller));
    // INSERT is checked on the new row (WITH CHECK), DELETE on the existing one (USING). There is
    // no UPDATE policy for the seller. A DELETE aimed at rows of another kind raises no error, it
    // simply does not see them.
    db.exec(QStringLiteral("CREATE POLICY varnok_seller_returns ON %1 FOR INSERT TO %2 WITH CHECK (%3)").arg(t, seller, kinds));
    db.exec(QStringLiteral("CREATE POLICY varnok_seller_takeback ON %1 FOR DELETE TO %2 USING (%3)").arg(t, seller, kinds));
    // Policies only narrow rights and grant none, so the table right is needed as well. The list
    // gives the seller Read on the ledger, so grantTable() has granted neither this nor the
    // sequences.
    db.exec(QStringLiteral("GRANT INSERT, DELETE ON %1 TO %2").arg(t, seller));
    for (const QString &s : sequencesOf(db, QStringLiteral("DVIG_TOV")))
        db.exec(QStringLiteral("GRANT USAGE, SELECT ON SEQUENCE %1 TO %2").arg(ident(db, s), seller));
}

// Both callers make sure beforehand that the groups exist and that the session owns the tables.
// The order matters inside: table grants start with a REVOKE, so the ledger's special rights
// follow them.
void applyGrants(Database &db)
{
    const std::vector<QString> groups = groupNames(db);
    QStringList all;
    for (const QString &g : groups)
        all << ident(db, g);
    const QString schemaName = ident(db, currentSchema(db));
    db.exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schemaName, all.join(QStringLiteral(", "))));
    // A GRANT on a relation that does not exist is an error, so names from the program's lists are
    // first matched, in lower case, with what the schema really holds.
    const QSet<QString> stored = storedRelations(db);
    QSet<QString> views;
    for (const SchemaObject &o : schemaObjects(true))
        if (o.kind == SchemaObject::Kind::View)
            views.insert(o.name.toLower());
    for (const QString &table : programRelations())
        if (stored.contains(table.toLower()))
            grantTable(db, table, views.contains(table.toLower()), groups);
    if (stored.contains(QStringLiteral("dvig_tov")))
        sellerLedgerRows(db, groups);
    // The ledger's functions get the owner's rights; every function with them (the journal's
    // too) looks in the program's schema only, never first in a session's own temporary tables.
    const QStringList wanted = definerFunctions();
    // The cast to regprocedure gives the name with its argument types, which ALTER FUNCTION needs
    // to tell overloads apart. Functions that already run with the owner's rights are picked up
    // too, whatever their name.
    auto st = db.prepare(QStringLiteral("SELECT p.oid::regprocedure::text, p.proname, p.prosecdef FROM pg_proc p "
                                        "WHERE p.pronamespace = current_schema()::regnamespace ORDER BY p.proname"));
    QStringList signatures;
    while (st.step())
        if (st.value(2).toBool() || wanted.contains(st.value(1).toString()))
            signatures << st.value(0).toString();
    // Unless search_path names pg_temp, the server looks for tables there first; naming it last is
    // what puts it behind the program's schema.
    for (const QString &fn : signatures)
        db.exec(QStringLiteral("ALTER FUNCTION %1 SECURITY DEFINER SET search_path = %2, pg_temp").arg(fn, schemaName));
}

struct Member {
    QString login;
    UserRole role;
};

// The login's membership in this database's groups, if it has one.
std::optional<Member> memberOf(Database &db, const QString &login)
{
    // A login in two groups of this database appears twice in serverUsers(), sorted by group name,
    // and the first entry is taken: accountant before administrator.
    for (const ServerUser &u : serverUsers(db))
        if (u.login == login)
            return Member{u.login, u.role};
    return std::nullopt;
}

// The name's form is checked before the lookup, so a mistyped name gets the precise message and
// not "not a user".
Member requireMember(Database &db, const QString &login)
{
    const QString problem = loginNameProblem(login);
    if (!problem.isEmpty())
        throw DataError(problem);
    std::optional<Member> m = memberOf(db, login);
    if (!m)
        throw DataError(QStringLiteral("«%1» не пользователь базы данных %2 (команда varnok-cli users list называет их).")
                            .arg(login, db.displayName()));
    return *m;
}

int administrators(Database &db)
{
    int n = 0;
    for (const ServerUser &u : serverUsers(db))
        n += u.role == UserRole::Administrator;
    return n;
}

// Meant to be called before the membership is touched: with two administrators the count is 2 and
// one may go, with one the count is 1 and the call throws. Members of the other roles pass without
// a count.
void refuseLastAdministrator(Database &db, const Member &m)
{
    if (m.role == UserRole::Administrator && administrators(db) <= 1)
        throw DataError(QStringLiteral("«%1» — последний администратор базы данных %2: сначала назначьте другого "
                                       "администратора (varnok-cli users add ИМЯ --role administrator).")
                            .arg(m.login, db.displayName()));
}

QString currentLogin(Database &db)
{
    // session_user is the login that connected and does not change with SET ROLE, unlike
    // current_user.
    auto st = db.prepare(QStringLiteral("SELECT session_user"));
    return st.step() ? st.value(0).toString() : QString();
}

// The SQL that sets a password carries this verifier in place of the password itself. Callers
// fetch it before opening their Action, so the message that nothing has been changed holds true.
QString verifier(Database &db, const QString &login, const QString &password)
{
    if (password.isEmpty())
        throw DataError(QStringLiteral("Пустой пароль не принимается."));
    const QString v = engineOf(db).passwordVerifier(login, password);
    if (v.isEmpty())
        throw DataError(QStringLiteral("Сервер базы данных %1 не дал зашифровать пароль; ничего не изменено.").arg(db.displayName()));
    return v;
}

// An administrator creates and removes logins; the server lets only a role with CREATEROLE.
QString creatorAttribute(UserRole role)
{
    return role == UserRole::Administrator ? QStringLiteral("CREATEROLE") : QStringLiteral("NOCREATEROLE");
}

} // namespace

// The order is part of the contract: userRoleInfo() and the vectors from groupNames() are indexed
// by the enum's value. The keys become part of the group names on the server, so renaming one
// would cut existing users off from their group.
const std::vector<UserRoleInfo> &userRoles()
{
    static const std::vector<UserRoleInfo> roles = {
        {UserRole::Administrator, QStringLiteral("administrator"), QStringLiteral("администратор")},
        {UserRole::Accountant, QStringLiteral("accountant"), QStringLiteral("бухгалтер")},
        {UserRole::Storekeeper, QStringLiteral("storekeeper"), QStringLiteral("кладовщик")},
        {UserRole::Seller, QStringLiteral("seller"), QStringLiteral("продавец")},
    };
    return roles;
}

// Exact match on the key, case included; an unknown key gives nullopt.
std::optional<UserRole> userRoleByKey(const QString &key)
{
    for (const UserRoleInfo &r : userRoles())
        if (r.key == key)
            return r.role;
    return std::nullopt;
}

const UserRoleInfo &userRoleInfo(UserRole role) { return userRoles()[size_t(role)]; }

// For a database shop the seller's group is varnok_shop_seller, 18 bytes. PostgreSQL cuts
// identifiers at 63 bytes, which would lose the role key at the end, so a longer name takes the
// form with a hash.
QString groupRoleName(const QString &database, UserRole role)
{
    const QString key = userRoleInfo(role).key;
    const QString full = QStringLiteral("varnok_%1_%2").arg(database.toLower(), key);
    if (full.toUtf8().size() <= 63)
        return full;
    // The hash keeps apart long names that agree in the part left after cutting. For administrator
    // the fixed parts take 7 + 1 + 8 + 1 + 13 = 30 bytes, so 33 remain for the head; a 50-letter
    // Latin name is cut to 33 letters, a Cyrillic one sooner, at two bytes a letter.
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(database.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
    QString head = database.toLower();
    // varnok_ + head + _ + hash + _ + key within 63 bytes, cut on a whole character.
    while (head.size() > 0 && QStringLiteral("varnok_%1_%2_%3").arg(head, hash, key).toUtf8().size() > 63)
        head.chop(1);
    return QStringLiteral("varnok_%1_%2_%3").arg(head, hash, key);
}

// Names are matched exactly, so they stay in upper case. The first optional list holds columns
// hidden from the seller, the second those he may update; grantTable() heeds them only where the
// seller's access is Read.
const std::vector<TableAccess> &tableAccess()
{
    // One line a table; the administrator and the accountant write every table not listed.
    static const std::vector<TableAccess> list = {
        //  table        admin acct store seller
        {QStringLiteral("SKLAD"), W, W, W, R},
        {QStringLiteral("GROUP"), W, W, W, R},
        // The seller sees no purchase price; a sale moves «Остаток».
        {QStringLiteral("TOVAR"), W, W, W, R, {QStringLiteral("PRICE_PRIH")}, {QStringLiteral("OSTATOK")}},
        {QStringLiteral("DEKLAR"), W, W, W, R},
        {QStringLiteral("CLIENT"), W, W, R, W},
        {QStringLiteral("POSTAVS"), W, W, W, N},
        {QStringLiteral("FIRMA"), W, W, R, R},
        {QStringLiteral("FIRMA_DOP"), W, W, R, R},
        {QStringLiteral("OKEI"), W, W, R, R},
        {QStringLiteral("OKSM"), W, W, R, R},
        {QStringLiteral("DOC_SALE"), W, W, R, W},
        {QStringLiteral("TOV_SALE"), W, W, R, W},
        {QStringLiteral("DOC_PRIH"), W, W, W, N},
        {QStringLiteral("TOV_PRIH"), W, W, W, N},
        // The cash book and the money registers, with the finance summary built from them.
        {QStringLiteral("KASSA"), W, W, N, N},
        {QStringLiteral("VH_KASSA"), W, W, N, N},
        {QStringLiteral("IS_KASSA"), W, W, N, N},
        {QStringLiteral("PRIH_MON"), W, W, N, N},
        {QStringLiteral("RASH_MON"), W, W, N, N},
        {QStringLiteral("FINANCE"), W, W, N, N},
        // Rebuilt by the summary statement and the product card, which show purchase prices.
        {QStringLiteral("SVOD"), W, W, W, N},
        // The stock ledger: the seller reads quantities, not the prices they left at.
        {QStringLiteral("DVIG_TOV"), W, W, W, R, {QStringLiteral("PRICE")}},
        {QStringLiteral("STOCK_MOVES"), R, R, R, R, {QStringLiteral("PRICE")}},
        {QStringLiteral("TOV_KORR"), W, W, W, N},
        {QStringLiteral("DOC_INV"), W, W, W, N},
        {QStringLiteral("TOV_INV"), W, W, W, N},
        {QStringLiteral("DOC_SPIS"), W, W, W, N},
        {QStringLiteral("TOV_SPIS"), W, W, W, N},
        {QStringLiteral("PRICH_SPIS"), W, W, W, N},
        {QStringLiteral("DOC_PEREM"), W, W, W, N},
        {QStringLiteral("TOV_PEREM"), W, W, W, N},
        // Returns: from customers the seller's, to suppliers (at purchase prices) the storekeeper's.
        {QStringLiteral("DOC_VOZP"), W, W, R, W},
        {QStringLiteral("TOV_VOZP"), W, W, R, W},
        {QStringLiteral("DOC_VOZV"), W, W, W, N},
        {QStringLiteral("TOV_VOZV"), W, W, W, N},
        // The journal of changes: written by its triggers alone, read by those who answer for the books.
        {QStringLiteral("JURNAL"), R, R, N, N},
        {QStringLiteral("JURNAL_SUM"), R, R, N, N},
        // The lock date: every role reads it (its triggers do), only these two move it.
        {QStringLiteral("ZAPRET"), W, W, R, R},
    };
    return list;
}

// A table missing from the list is closed to the storekeeper and the seller, so a new table they
// work with needs its own line.
Access accessOf(UserRole role, const QString &table)
{
    for (const TableAccess &a : tableAccess())
        if (a.table == table)
            switch (role) {
            case UserRole::Administrator:
                return a.administrator;
            case UserRole::Accountant:
                return a.accountant;
            case UserRole::Storekeeper:
                return a.storekeeper;
            case UserRole::Seller:
                return a.seller;
            }
    return role == UserRole::Administrator || role == UserRole::Accountant ? Access::Write : Access::None;
}

} // namespace varnok

namespace varnok {

// Can be run again: existing groups are kept and only the grants are renewed. The groups are
// NOLOGIN because they only carry rights. If the session does not own the tables, the exception
// leaves before commit() is reached.
void createUserRoles(Database &db)
{
    requireServer(db);
    Database::Action act(db);
    const std::vector<QString> groups = groupNames(db);
    for (const QString &g : groups)
        if (!roleExists(db, g))
            db.exec(QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(ident(db, g)));
    if (!ownsTables(db))
        throw DataError(QStringLiteral("Права на таблицы базы данных %1 даёт их владелец: первого пользователя добавляет "
                                       "он.")
                            .arg(db.displayName()));
    applyGrants(db);
    act.commit();
}

// Does nothing, without an error, where roles are not in use or the session may not grant. The
// server test stands first because the other two query server catalogs. Tables and columns added
// since the last run get their rights here.
void reapplyRoleGrants(Database &db)
{
    if (!db.isServer() || !groupsExist(db) || !ownsTables(db))
        return;
    Database::Action act(db);
    applyGrants(db);
    act.commit();
}

// Gives one entry per membership, so a login in two groups is listed twice. The four placeholders
// must match the number of roles in userRoles().
std::vector<ServerUser> serverUsers(Database &db)
{
    requireServer(db);
    const std::vector<QString> groups = groupNames(db);
    auto st = db.prepare(QStringLiteral("SELECT m.rolname, g.rolname, m.rolcanlogin FROM pg_auth_members a "
                                        "JOIN pg_roles g ON g.oid = a.roleid JOIN pg_roles m ON m.oid = a.member "
                                        "WHERE g.rolname IN (?1, ?2, ?3, ?4) ORDER BY m.rolname, g.rolname"));
    for (int i = 0; i < 4; ++i)
        st.bind(i + 1, groups[size_t(i)]);
    std::vector<ServerUser> out;
    while (st.step()) {
        const QString group = st.value(1).toString();
        for (const UserRoleInfo &r : userRoles())
            if (groups[size_t(r.role)] == group)
                out.push_back({st.value(0).toString(), r.role, st.value(2).toBool()});
    }
    return out;
}

// Returns an empty string when the name is fit. The pattern admits only ASCII, so the length in
// characters equals the length in bytes that the server limits to 63. The prefix varnok_ is
// refused because the group roles use it.
QString loginNameProblem(const QString &login)
{
    static const QRegularExpression shape(QStringLiteral("^[a-z][a-z0-9_]*$"));
    if (login.isEmpty())
        return QStringLiteral("Не указано имя пользователя.");
    if (!shape.match(login).hasMatch())
        return QStringLiteral("Имя пользователя «%1» не подходит: латинские строчные буквы, цифры и «_», первой — буква.")
            .arg(login);
    if (login.size() > 63)
        return QStringLiteral("Имя пользователя «%1» длиннее 63 знаков.").arg(login);
    if (login.startsWith(QLatin1String("pg_")) || login.startsWith(QLatin1String("varnok_")) ||
        login == QLatin1String("public") || login == QLatin1String("none"))
        return QStringLiteral("Имя «%1» сервер оставляет для себя; выберите другое.").arg(login);
    return {};
}

void addServerUser(Database &db, const QString &login, UserRole role, const QString &password)
{
    requireServer(db);
    const QString problem = loginNameProblem(login);
    if (!problem.isEmpty())
        throw DataError(problem);
    if (roleExists(db, login))
        throw DataError(QStringLiteral("На сервере базы данных %1 уже есть роль «%2»; выберите другое имя.")
                            .arg(db.displayName(), login));
    // The last step that can refuse before anything is changed.
    const QString v = verifier(db, login, password);
    Database::Action act(db);
    // The first user of a database brings its groups into being. createUserRoles() opens an Action
    // of its own inside this one.
    if (!groupsExist(db))
        createUserRoles(db);
    // INHERIT lets the login use its group's rights without SET ROLE. CREATE ROLE takes no bound
    // parameters, so the verifier goes in as a quoted literal.
    db.exec(QStringLiteral("CREATE ROLE %1 LOGIN INHERIT %2 PASSWORD %3")
                .arg(ident(db, login), creatorAttribute(role), engineOf(db).quotedLiteral(v)));
    db.exec(QStringLiteral("GRANT %1 TO %2").arg(ident(db, groupRoleName(currentDatabase(db), role)), ident(db, login)));
    act.commit();
}

void setServerUserRole(Database &db, const QString &login, UserRole role)
{
    requireServer(db);
    const Member m = requireMember(db, login);
    if (m.role == role)
        return;
    // Only a change away from administrator can leave the database without one.
    if (role != UserRole::Administrator)
        refuseLastAdministrator(db, m);
    Database::Action act(db);
    const std::vector<QString> groups = groupNames(db);
    db.exec(QStringLiteral("REVOKE %1 FROM %2").arg(ident(db, groups[size_t(m.role)]), ident(db, login)));
    db.exec(QStringLiteral("GRANT %1 TO %2").arg(ident(db, groups[size_t(role)]), ident(db, login)));
    // CREATEROLE is an attribute and is not inherited through membership, so it must be set on, or
    // taken from, the login itself.
    db.exec(QStringLiteral("ALTER ROLE %1 %2").arg(ident(db, login), creatorAttribute(role)));
    act.commit();
}

void setServerUserPassword(Database &db, const QString &login, const QString &password)
{
    requireServer(db);
    // Called for its exception alone: it keeps the command to this database's users, as ALTER ROLE
    // would accept other roles on the server too.
    requireMember(db, login);
    const QString v = verifier(db, login, password);
    Database::Action act(db);
    db.exec(QStringLiteral("ALTER ROLE %1 PASSWORD %2").arg(ident(db, login), engineOf(db).quotedLiteral(v)));
    act.commit();
}

// Returns true if the login itself was dropped, false if it only lost its place in this database.
bool removeServerUser(Database &db, const QString &login)
{
    requireServer(db);
    const Member m = requireMember(db, login);
    if (login == currentLogin(db))
        throw DataError(QStringLiteral("«%1» — пользователь, под которым выполняется команда; его удаляет другой "
                                       "администратор.")
                            .arg(login));
    refuseLastAdministrator(db, m);
    Database::Action act(db);
    db.exec(QStringLiteral("REVOKE %1 FROM %2").arg(ident(db, groupNames(db)[size_t(m.role)]), ident(db, login)));
    // A login that belongs to nothing else (as `users add` makes them) goes with its membership.
    auto others = db.prepare(QStringLiteral("SELECT 1 FROM pg_auth_members a JOIN pg_roles m ON m.oid = a.member "
                                            "WHERE m.rolname = ?1"));
    others.bind(1, login);
    // Asked after the REVOKE, so the membership just removed no longer counts. A login that is
    // also in another database's group still has a row here and is kept.
    const bool dropped = !others.step();
    if (dropped)
        db.exec(QStringLiteral("DROP ROLE %1").arg(ident(db, login)));
    act.commit();
    return dropped;
}

// Only the flag is set; the can... methods test it first, so the empty sets are not consulted.
Privileges Privileges::everything()
{
    Privileges p;
    p.all_ = true;
    return p;
}

// Takes a snapshot of the rights in force for the session, group rights included; grants made
// later are not seen until it is called again.
Privileges Privileges::of(Database &db)
{
    if (!db.isServer())
        return everything();
    Privileges p;
    // One readable column is enough for reading, but writing needs INSERT, UPDATE and DELETE on
    // the whole table. So the seller, who may update only OSTATOK in TOVAR, reads that table but
    // does not count as writing it, and neither does he for the ledger, where UPDATE is lacking.
    auto st = db.prepare(QStringLiteral("SELECT c.relname, has_any_column_privilege(c.oid, 'SELECT'), "
                                        "has_table_privilege(c.oid, 'INSERT') AND has_table_privilege(c.oid, 'UPDATE') "
                                        "AND has_table_privilege(c.oid, 'DELETE') FROM pg_class c WHERE c.relnamespace = "
                                        "current_schema()::regnamespace AND c.relkind IN ('r', 'v', 'p')"));
    while (st.step()) {
        const QString t = st.value(0).toString().toUpper();
        if (st.value(1).toBool())
            p.read_ << t;
        if (st.value(2).toBool())
            p.write_ << t;
    }
    // Collects closed columns only for tables that are readable in part, as entries like
    // TOVAR.PRICE_PRIH; wholly closed tables are already refused by canRead().
    auto cols = db.prepare(QStringLiteral("SELECT c.relname, a.attname FROM pg_attribute a JOIN pg_class c ON c.oid = "
                                          "a.attrelid WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind "
                                          "IN ('r', 'v', 'p') AND a.attnum > 0 AND NOT a.attisdropped AND "
                                          "has_any_column_privilege(c.oid, 'SELECT') AND NOT has_column_privilege(c.oid, "
                                          "a.attnum, 'SELECT')"));
    while (cols.step())
        p.hiddenColumns_ << cols.value(0).toString().toUpper() + QLatin1Char('.') + cols.value(1).toString().toUpper();
    return p;
}

bool Privileges::canRead(const QString &table) const { return all_ || read_.contains(table.toUpper()); }
bool Privileges::canWrite(const QString &table) const { return all_ || write_.contains(table.toUpper()); }
// Answers from the list of closed columns, so a column name that does not exist in a readable
// table also gives true.
bool Privileges::canReadColumn(const QString &table, const QString &column) const
{
    return all_ || (canRead(table) && !hiddenColumns_.contains(table.toUpper() + QLatin1Char('.') + column.toUpper()));
}

} // namespace varnok
