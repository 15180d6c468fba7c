#pragma once
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace varnok {

class Database;

// Who may do what on a database server. Each database has four group roles of its own, one per
// kind of user; a login is a member of one of them and has exactly its privileges, granted on
// the tables by the server (so psql under that login is refused as the program is). A file has
// one user, who may do everything.
enum class UserRole { Administrator, Accountant, Storekeeper, Seller };

struct UserRoleInfo {
    UserRole role;
    QString key;   // as varnok-cli takes it: administrator, accountant, ...
    QString title; // as the user reads it: администратор, бухгалтер, ...
};
const std::vector<UserRoleInfo> &userRoles();
std::optional<UserRole> userRoleByKey(const QString &key);
const UserRoleInfo &userRoleInfo(UserRole role);

// The group role of a kind of user in the database named `database`: varnok_<database>_<key>,
// or, where that passes the server's 63 bytes, the name's head with a hash of the whole, so
// that two databases of one cluster never share a group.
QString groupRoleName(const QString &database, UserRole role);

// What a kind of user may do with one table (or view) of the program.
enum class Access { None, Read, Write };
struct TableAccess {
    QString table;                 // canonical (upper case) name
    Access administrator, accountant, storekeeper, seller;
    // For the seller: columns of a table it reads that it may not see (purchase prices and
    // costs), and columns it may change although it only reads the table.
    QStringList sellerHidden = {};
    QStringList sellerWrites = {};
};
// Every table of the program that a role other than the administrator and the accountant may
// touch, and what each may do; a table not named here is theirs alone. Tables of features not
// yet in the database are passed over.
const std::vector<TableAccess> &tableAccess();
Access accessOf(UserRole role, const QString &table);

// Makes the four group roles of the database where they are missing (the server must let the
// login create roles) and grants every table to them as tableAccess() says. Run by the owner
// of the tables: only they can grant. One action.
void createUserRoles(Database &db);
// Grants the tables anew where the database has its group roles and the login owns the
// tables (after `init`, `upgrade` or `copy` made tables or objects); nothing otherwise.
void reapplyRoleGrants(Database &db);

struct ServerUser {
    QString login;
    UserRole role;
    bool canLogin = true;
};
// The logins that are members of the database's groups, by name.
std::vector<ServerUser> serverUsers(Database &db);

// A login's name as users add it: Latin lower-case letters, digits and '_', starting with a
// letter, at most 63; empty when it is acceptable, else why not (Russian).
QString loginNameProblem(const QString &login);

// The user commands. Each is one action and throws DataError with the Russian reason.
// addServerUser creates a new login (never takes over an existing role) with its password.
void addServerUser(Database &db, const QString &login, UserRole role, const QString &password);
void setServerUserRole(Database &db, const QString &login, UserRole role);
void setServerUserPassword(Database &db, const QString &login, const QString &password);
// Returns whether the login itself was dropped (it belonged to nothing else).
bool removeServerUser(Database &db, const QString &login);

// What the login of this connection may do, asked of the server once (on a file: everything).
class Privileges {
public:
    static Privileges everything();
    static Privileges of(Database &db);
    bool canRead(const QString &table) const;
    bool canWrite(const QString &table) const; // insert, update and delete
    bool canReadColumn(const QString &table, const QString &column) const;
    bool all() const { return all_; }

private:
    bool all_ = false;
    QStringList read_, write_, hiddenColumns_; // "TABLE" and "TABLE.COLUMN", upper case
};

} // namespace varnok
