// The kinds of users on a server: what each may do, refused by the server itself, whoever asks
// (the program's data layer, varnok-cli, psql); and the user commands around them.
#include "CliRun.h"
#include "LockDate.h"
#include "Modules.h"
#include "Roles.h"
#include "Returns.h"
#include "StockDocuments.h"
#include "Table.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace varnok;
using namespace varnok::testing;

namespace {

// The data layer's wording for a statement the server refused. Tests match it at the start of the
// message, which tells a refusal from any other error, such as a broken constraint.
const QString refusalHead = QStringLiteral("Недостаточно прав:");

// A database on the test server with one login of each kind. Logins are the cluster's, so their
// names carry the database's, and they go with the fixture.
class RolesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here leaves t null, and TearDown runs all the same, which is why it looks at t
        // first.
        if (!onServer())
            GTEST_SKIP() << "roles exist on a server only";
        t = std::make_unique<TempDatabase>();
        seedCatalogue(*t, {500.0, 250.0});
        t->exec(QStringLiteral("INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD, CLIENT, ID_CLIENT) VALUES ('2026-04-10', '131', "
                               "'ООО \"Ромашка\"', 1)"));
        // Three of product 1, whose stock is 500. The line is inserted directly, and the return
        // made from it later brings the stock to 503, so the seeded sale itself has not lowered
        // it.
        t->exec(QStringLiteral("INSERT INTO TOV_SALE (NAME_TOVAR, ID_TOVAR, PRICE, ID_SALE, KOLVO_TOVAR) VALUES "
                               "('Товар 01', 1, 125750.5, 1, 3)"));
        t->exec(QStringLiteral("INSERT INTO DOC_PRIH (DATE_PRIHOD, N_NAKLAD_PRIHOD, POSTAVSHIK) VALUES ('2026-04-02', "
                               "'81', 'АО \"Поставка\"')"));
        t->exec(QStringLiteral("INSERT INTO KASSA (DATE_KASSA) VALUES ('2026-04-01')"));
        // One login per role, made after the tables and rows they will work on. TearDown drops
        // them by the same naming functions.
        for (const UserRoleInfo &r : userRoles())
            addServerUser(*t->db, login(r.role), r.role, QStringLiteral("Пароль-%1-83461").arg(r.key));
    }
    void TearDown() override
    {
        if (!t)
            return;
        // The name is needed after t is gone, to build the role names; the connection then goes to
        // the postgres database, as the test's own no longer exists.
        const QString name = t->server->name();
        t.reset(); // the database first: the groups hold its grants
        Database admin;
        admin.openAlias(testServer() + QStringLiteral(" dbname=postgres"));
        // Each role has a login, a group and possibly a second login. IF EXISTS covers the second
        // ones, which only some tests make, and logins a test has already removed.
        for (const UserRoleInfo &r : userRoles())
            for (const QString &role : {login(name, r.role), groupRoleName(name, r.role), extra(name, r.role)})
                admin.exec(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(role));
    }
    static QString login(const QString &database, UserRole role)
    {
        // varnok_t_ab12 gives uab12_seller. loginNameProblem refuses names such as
        // varnok_firm_seller and 2sklad, so the prefix goes and a u comes in front, in case the
        // rest begins with a digit.
        return database.mid(QStringLiteral("varnok_t_").size()) .prepend(QStringLiteral("u")) + u'_' +
               userRoleInfo(role).key;
    }
    static QString extra(const QString &database, UserRole role) { return login(database, role) + QStringLiteral("_2"); }
    QString login(UserRole role) const { return login(t->server->name(), role); }
    QString aliasOf(const QString &user) const { return t->alias() + QStringLiteral(" user=") + user; }
    // Each call opens a new connection under the role's login, and the caller owns it. In the
    // tests they are locals, so they end before TearDown drops the database and the logins.
    std::unique_ptr<Database> as(UserRole role) const
    {
        auto db = std::make_unique<Database>();
        db->setSchema(&schema());
        db->openAlias(aliasOf(login(role)));
        return db;
    }
    // Runs one statement; empty when it went through, else the error's message.
    static QString attempt(Database &db, const QString &sql)
    {
        try {
            // The statement is stepped to its end and committed, so its effect stays for later
            // statements and is visible to the owner's connection. An error leaves the block
            // before commit(), and the same connection is used again for the next statement.
            Database::Action act(db);
            auto st = db.prepare(sql);
            while (st.step()) {
            }
            act.commit();
            return {};
        } catch (const DataError &e) {
            return e.message();
        }
    }
    std::unique_ptr<TempDatabase> t;
};

// One statement with its expected outcome. The same text goes through the data layer and through
// psql, so it must be valid in both; the quoted GROUP is the one difference, handled where psql is
// started.
struct Case {
    UserRole role;
    const char *sql;
    bool allowed;
};

constexpr UserRole A = UserRole::Administrator, B = UserRole::Accountant, K = UserRole::Storekeeper,
                   S = UserRole::Seller;

// Each role's allowed and refused work, one statement each, as the program and the shell send it.
const Case cases[] = {
    // The seller: clients and sales, goods and stock read without what they cost.
    {S, "SELECT ID_TOVAR, NAME_TOVAR, PRICE_RASH, OSTATOK FROM TOVAR", true},
    {S, "SELECT PRICE_PRIH FROM TOVAR", false},
    {S, "SELECT * FROM TOVAR", false},
    {S, "UPDATE TOVAR SET OSTATOK = OSTATOK - 2 WHERE ID_TOVAR = 1", true},
    {S, "UPDATE TOVAR SET PRICE_RASH = 1 WHERE ID_TOVAR = 1", false},
    {S, "INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG) VALUES ('Свой товар', 1)", false},
    {S, "INSERT INTO CLIENT (CLIENT, ADRESS) VALUES ('ИП Сергеев', 'г. Самара, ул. Ленинградская, д. 104, кв. 17')", true},
    {S, "INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD, CLIENT, ID_CLIENT) VALUES ('2026-04-11', '132', 'ООО \"Ромашка\"', 1)", true},
    {S, "INSERT INTO TOV_SALE (NAME_TOVAR, ID_TOVAR, PRICE, ID_SALE, KOLVO_TOVAR) VALUES ('Товар 02', 2, 98400, 1, 2)", true},
    {S, "UPDATE DOC_SALE SET DATA_SALE = '2026-04-12' WHERE ID_SALE = 1", true},
    {S, "DELETE FROM TOV_SALE WHERE ID_SALE = 1", true},
    {S, "SELECT ID_TOVAR, KOLVO, VID FROM DVIG_TOV", true},
    {S, "SELECT PRICE FROM DVIG_TOV", false},
    {S, "SELECT KOLVO FROM STOCK_MOVES", true},
    {S, "SELECT PRICE FROM STOCK_MOVES", false},
    {S, "UPDATE DVIG_TOV SET KOLVO = 0", false},
    {S, "INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, VID) VALUES ('2026-04-02', 1, 5, 'KORR')", false},
    {S, "SELECT * FROM TOV_PRIH", false},
    {S, "INSERT INTO DOC_PRIH (DATE_PRIHOD, N_NAKLAD_PRIHOD) VALUES ('2026-04-03', '82')", false},
    {S, "SELECT * FROM KASSA", false},
    {S, "INSERT INTO VH_KASSA (ID_KASSA, VHOD_SUMMA) VALUES (1, 5000)", false},
    {S, "SELECT * FROM TOV_INV", false},
    {S, "SELECT DATA_ZAPRET FROM ZAPRET", true},
    {S, "INSERT INTO DOC_VOZP (DATA_VOZP, N_VOZP, ID_SALE, ID_CLIENT) VALUES ('2026-04-20', '3', 1, 1)", true},
    {S, "SELECT * FROM TOV_VOZV", false},
    {S, "INSERT INTO DOC_VOZV (DATA_VOZV, N_VOZV, ID_PRIHOD_DOC) VALUES ('2026-04-20', '2', 1)", false},
    {S, "INSERT INTO ZAPRET (DATA_ZAPRET) VALUES ('2026-03-31')", false},
    // The storekeeper: goods, warehouses, receipts and warehouse documents; sales read only.
    {K, "SELECT PRICE_PRIH FROM TOVAR", true},
    {K, "INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, PRICE_PRIH, PRICE_RASH) VALUES ('Гречка ядрица, 800 г', 1, 104.5, 139)", true},
    {K, "INSERT INTO SKLAD (NAME_SKALD) VALUES ('Северный')", true},
    {K, "INSERT INTO \"GROUP\" (NAME_KATEG, ID_SKLAD) VALUES ('Макароны', 1)", true},
    {K, "INSERT INTO POSTAVS (POSTAVSHIK) VALUES ('ООО \"Оптторг\"')", true},
    {K, "INSERT INTO DOC_PRIH (DATE_PRIHOD, N_NAKLAD_PRIHOD) VALUES ('2026-04-03', '82')", true},
    {K, "INSERT INTO TOV_PRIH (NAME_TOVAR, ID_TOVAR, PRICE_TOVAR, ID_PRIHOD_DOC, KOLVO_TOVAR) VALUES ('Товар 01', 1, 104500, 1, 10)", true},
    {K, "INSERT INTO DOC_SPIS (DATA_SPIS, N_SPIS, ID_SKLAD) VALUES ('2026-04-12', '8', 1)", true},
    {K, "INSERT INTO PRICH_SPIS (NAME_PRICH) VALUES ('бой при разгрузке')", true},
    {K, "INSERT INTO DOC_INV (DATA_INV, TIME_INV, N_INV, ID_SKLAD) VALUES ('2026-04-30', '18:00', '4', 1)", true},
    {K, "INSERT INTO DOC_PEREM (DATA_PEREM, N_PEREM, ID_SKLAD, ID_SKLAD_TO) VALUES ('2026-04-02', '2', 1, 1)", true},
    {K, "INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, VID) VALUES ('2026-04-02', 1, 1, 'KORR')", true},
    {K, "DELETE FROM SVOD", true},
    {K, "SELECT * FROM TOV_SALE", true},
    {K, "INSERT INTO DOC_VOZV (DATA_VOZV, N_VOZV, ID_PRIHOD_DOC) VALUES ('2026-04-20', '2', 1)", true},
    {K, "SELECT * FROM TOV_VOZP", true},
    {K, "INSERT INTO DOC_VOZP (DATA_VOZP, N_VOZP, ID_SALE) VALUES ('2026-04-20', '3', 1)", false},
    {K, "INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD) VALUES ('2026-04-11', '132')", false},
    {K, "DELETE FROM TOV_SALE", false},
    {K, "UPDATE CLIENT SET ADRESS = 'г. Тверь' WHERE ID_CLIENT = 1", false},
    {K, "SELECT * FROM KASSA", false},
    {K, "SELECT * FROM PRIH_MON", false},
    {K, "DELETE FROM FINANCE", false},
    {K, "UPDATE ZAPRET SET DATA_ZAPRET = NULL", false},
    // The accountant: the cash book, every document, the lock date.
    {B, "INSERT INTO KASSA (DATE_KASSA) VALUES ('2026-04-02')", true},
    {B, "INSERT INTO IS_KASSA (ID_KASSA, KOMU, ISHOD_SUMMA) VALUES (1, 'Сидоров С. С.', 150000)", true},
    {B, "INSERT INTO PRIH_MON (ID_SKLAD, DATA_MONEY_PRIH, PRIH_MONEY_RUB) VALUES (1, '2026-04-05', 310000)", true},
    {B, "DELETE FROM FINANCE", true},
    {B, "INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD) VALUES ('2026-04-11', '133')", true},
    {B, "UPDATE TOV_PRIH SET PRICE_TOVAR = 104000", true},
    {B, "INSERT INTO ZAPRET (DATA_ZAPRET) VALUES ('2026-03-31')", true},
    {B, "SELECT PRICE FROM DVIG_TOV", true},
    {B, "TRUNCATE DVIG_TOV", false},
    // The administrator: everything in the tables, yet no table emptied past its triggers.
    {A, "UPDATE FIRMA SET ADRESS = 'г. Москва, ул. Большая Дмитровка, д. 32, стр. 1'", true},
    {A, "DELETE FROM KASSA WHERE DATE_KASSA = '2026-04-01'", true},
    {A, "INSERT INTO TOV_SPIS (ID_SPIS, ID_TOVAR, KOLVO, PRICE) VALUES (1, 2, 1, 87300)", true},
    {A, "TRUNCATE TOV_SALE", false},
    // The journal of changes: read by those who answer for the books, written by its triggers only.
    {A, "SELECT USER_NAME, TABLICA FROM JURNAL", true},
    {B, "SELECT USER_NAME, TABLICA FROM JURNAL", true},
    {K, "SELECT USER_NAME FROM JURNAL", false},
    {S, "SELECT USER_NAME FROM JURNAL", false},
    {A, "DELETE FROM JURNAL", false},
    {A, "INSERT INTO JURNAL (TABLICA, USER_NAME) VALUES ('KASSA', 'кто-то')", false},
    {B, "UPDATE JURNAL SET USER_NAME = 'кто-то'", false},
    {S, "INSERT INTO JURNAL (TABLICA, USER_NAME) VALUES ('KASSA', 'кто-то')", false},
};

QString roleKey(UserRole r) { return userRoleInfo(r).key; }

TEST_F(RolesTest, EachRoleIsAllowedItsWorkAndRefusedTheRestThroughTheDataLayer)
{
    for (const UserRoleInfo &r : userRoles()) {
        // One connection serves all statements of the role, in the order of the table. Allowed
        // ones are committed and the database is shared by the roles, so a new entry has to work
        // with the rows that earlier ones added or deleted, as the seller does in TOV_SALE.
        auto db = as(r.role);
        for (const Case &c : cases) {
            if (c.role != r.role)
                continue;
            const QString said = attempt(*db, QString::fromUtf8(c.sql));
            if (c.allowed) {
                EXPECT_TRUE(said.isEmpty()) << r.key.toStdString() << ": " << c.sql << "\n" << said.toStdString();
            } else {
                // A failure of another kind does not count: the message must begin as a refusal
                // and name the login.
                EXPECT_TRUE(said.startsWith(refusalHead)) << r.key.toStdString() << ": " << c.sql << "\n" << said.toStdString();
                EXPECT_TRUE(said.contains(login(r.role))) << said.toStdString();
                // The table refused is named where the statement has one.
                const QString table = QRegularExpression(QStringLiteral("(?:FROM|INTO|UPDATE|TRUNCATE) \"?([A-Z_]+)"))
                                          .match(QString::fromUtf8(c.sql))
                                          .captured(1);
                // Only statements without a comma are held to the table's name. SELECT * FROM
                // KASSA must be answered with KASSA in the message; the seller's INSERT INTO
                // VH_KASSA, with its list of columns, is passed over here.
                if (!table.isEmpty() && !QString::fromUtf8(c.sql).contains(u',')) {
                    EXPECT_TRUE(said.contains(table)) << said.toStdString();
                }
            }
        }
    }
}

TEST_F(RolesTest, PsqlUnderEachRoleIsRefusedTheSameWay)
{
    const QString psql = QStandardPaths::findExecutable(QStringLiteral("psql"));
    // psql has to be on the PATH; without it the test fails instead of being skipped.
    ASSERT_FALSE(psql.isEmpty());
    for (const Case &c : cases) {
        QProcess p;
        // Each case gets a process and a session of its own. -X leaves out the user's startup
        // file, whose settings could change the outcome, and the exit code carries the result.
        p.start(psql, {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                       QStringLiteral("-d"), aliasOf(login(c.role)), QStringLiteral("-c"),
                       // The shell takes a quoted name as written; the program's layer folds it.
                       QString::fromUtf8(c.sql).replace(QStringLiteral("\"GROUP\""), QStringLiteral("\"group\""))});
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString err = QString::fromUtf8(p.readAllStandardError());
        if (c.allowed) {
            EXPECT_EQ(p.exitCode(), 0) << roleKey(c.role).toStdString() << ": " << c.sql << "\n" << err.toStdString();
        } else {
            EXPECT_NE(p.exitCode(), 0) << roleKey(c.role).toStdString() << ": " << c.sql;
            // The three wordings are PostgreSQL's for a right not granted, for something only an
            // owner may do, and for a row that a policy rejects. They are matched in English, so
            // the server has to send its messages in that language.
            EXPECT_TRUE(err.contains(QStringLiteral("permission denied")) || err.contains(QStringLiteral("must be owner")) ||
                        err.contains(QStringLiteral("row-level security")))
                << c.sql << "\n" << err.toStdString();
        }
    }
}

// A sale by the seller still writes the stock ledger's row, which the seller may not write.
TEST_F(RolesTest, TheSellersSaleMovesTheLedgerItMayNotWriteItself)
{
    auto db = as(S);
    ASSERT_EQ(attempt(*db, QStringLiteral("INSERT INTO TOV_SALE (NAME_TOVAR, ID_TOVAR, PRICE, ID_SALE, KOLVO_TOVAR) "
                                          "VALUES ('Товар 02', 2, 98400, 1, 7)")),
              QString());
    // Read over the owner's connection. The seeded sale is of product 1, so the only sale of
    // product 2 is this one, entered in the ledger as -7.
    EXPECT_EQ(t->scalar(QStringLiteral("SELECT SUM(KOLVO) FROM DVIG_TOV WHERE VID = 'SALE' AND ID_TOVAR = 2")), -7);
    EXPECT_TRUE(attempt(*db, QStringLiteral("INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, VID) VALUES "
                                            "('2026-04-02', 2, 7, 'KORR')"))
                    .startsWith(refusalHead));
    // A table of the session's own by the ledger's name is not where the row goes.
    ASSERT_EQ(attempt(*db, QStringLiteral("CREATE TEMP TABLE dvig_tov (x integer)")), QString());
    // PostgreSQL by default looks in the session's temporary schema before the others for a bare
    // table name. A trigger function that relied on that search would write here, and fail on a
    // table whose only column is x.
    ASSERT_EQ(attempt(*db, QStringLiteral("CREATE TEMP TABLE jurnal (x integer)")), QString());
    const qint64 journal = t->scalar(QStringLiteral("SELECT COUNT(*) FROM JURNAL"));
    ASSERT_EQ(attempt(*db, QStringLiteral("UPDATE TOV_SALE SET KOLVO_TOVAR = 9 WHERE ID_TOVAR = 2")), QString());
    // The changed line replaces its ledger amount: -9, and not -16 as it would be if the new
    // quantity were added to the old.
    EXPECT_EQ(t->scalar(QStringLiteral("SELECT SUM(KOLVO) FROM DVIG_TOV WHERE VID = 'SALE' AND ID_TOVAR = 2")), -9);
    // The journal names the seller, not the owner whose rights its trigger has.
    EXPECT_EQ(t->scalar(QStringLiteral("SELECT COUNT(*) FROM JURNAL")), journal + 1);
    // The highest ID_JURNAL is the update's record, since the count has just grown by exactly one.
    EXPECT_EQ(t->value(QStringLiteral("SELECT USER_NAME FROM JURNAL ORDER BY ID_JURNAL DESC LIMIT 1")).toString(), login(S));
}

// A customer return posted by the seller writes its ledger rows and takes them back; no other
// ledger row can the seller make or remove.
TEST_F(RolesTest, TheSellerPostsACustomerReturnAndTouchesNoOtherLedgerRow)
{
    auto db = as(S);
    const StockDocKind &k = returnInKind();
    // The order is create, fill, post. The seeded sale has one line of 3, so fillReturn gives 1,
    // posting puts +3 into the ledger under VOZ_IN, and the stock goes from 500 to 503.
    const qint64 doc = createReturn(*db, k, 1, QDate(2026, 4, 20));
    ASSERT_EQ(fillReturn(*db, k, doc), 1);
    postStockDocument(*db, k, doc);
    EXPECT_EQ(t->scalar(QStringLiteral("SELECT SUM(KOLVO) FROM DVIG_TOV WHERE VID = 'VOZ_IN' AND ID_DOC = %1").arg(doc)), 3);
    EXPECT_EQ(t->value(QStringLiteral("SELECT OSTATOK FROM TOVAR WHERE ID_TOVAR = 1")).toDouble(), 503.0);
    unpostStockDocument(*db, k, doc);
    // Unposting removes the rows themselves and leaves no opposite entry, so a count and not a sum
    // is checked.
    EXPECT_EQ(t->scalar(QStringLiteral("SELECT COUNT(*) FROM DVIG_TOV WHERE VID = 'VOZ_IN'")), 0);
    const qint64 rows = t->scalar(QStringLiteral("SELECT COUNT(*) FROM DVIG_TOV"));
    ASSERT_GT(rows, 0);
    // The sale's row stays whatever the seller deletes.
    EXPECT_EQ(attempt(*db, QStringLiteral("DELETE FROM DVIG_TOV")), QString());
    // The DELETE ran without an error and took nothing. Under row-level security, rows a login may
    // not delete are simply not seen by the statement, whereas an INSERT that breaks the policy
    // raises an error, as the loop below expects.
    EXPECT_EQ(t->scalar(QStringLiteral("SELECT COUNT(*) FROM DVIG_TOV")), rows);
    for (const char *kind : {"SALE", "KORR", "PRIH", "OPEN"})
        EXPECT_TRUE(attempt(*db, QStringLiteral("INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, VID) VALUES "
                                                "('2026-04-22', 1, 100, '%1')").arg(QLatin1String(kind)))
                        .startsWith(refusalHead))
            << kind;
    EXPECT_EQ(t->scalar(QStringLiteral("SELECT COUNT(*) FROM DVIG_TOV")), rows);
    // The storekeeper's rights over the ledger are whole.
    EXPECT_EQ(attempt(*as(K), QStringLiteral("DELETE FROM DVIG_TOV WHERE VID = 'SALE'")), QString());
    EXPECT_LT(t->scalar(QStringLiteral("SELECT COUNT(*) FROM DVIG_TOV")), rows);
}

TEST_F(RolesTest, TheLockDateMovesForTheAccountantAndAdministratorOnly)
{
    for (const UserRoleInfo &r : userRoles()) {
        auto db = as(r.role);
        // A date of its own for each role: value 2 gives 3 March. With one common date, a refused
        // role would find the date set by an earlier one and look as if it had been allowed.
        const QDate date(2026, 3, 1 + int(r.role));
        const bool may = r.role == A || r.role == B;
        try {
            setLockDate(*db, date);
            EXPECT_TRUE(may) << r.key.toStdString();
        } catch (const DataError &e) {
            EXPECT_FALSE(may) << r.key.toStdString() << ": " << e.message().toStdString();
            EXPECT_TRUE(e.message().startsWith(refusalHead)) << e.message().toStdString();
        }
        EXPECT_EQ(lockDate(*t->db) == date, may) << r.key.toStdString();
        EXPECT_EQ(lockDate(*db), lockDate(*t->db)) << "every role reads the date";
    }
}

// The program's own dataset over a table: opened, edited and refused as the server says.
TEST_F(RolesTest, AClientPostedByTheSellerIsRefusedToTheStorekeeper)
{
    for (UserRole role : {S, K}) {
        auto db = as(role);
        Table clients(*db, QStringLiteral("ClientTable"), QStringLiteral("Client.db"));
        clients.open();
        clients.insert();
        // The role's key ends the name, so the two attempts cannot be mistaken for each other. The
        // LIKE at the end would find both, and its count of 1 means that only the seller's row was
        // stored.
        clients.fieldByName(u"CLIENT").setAsString(QStringLiteral("ООО \"Волга-Трейд\" %1").arg(roleKey(role)));
        if (role == S) {
            clients.post();
        } else {
            try {
                clients.post();
                ADD_FAILURE() << "the storekeeper posted a client";
            } catch (const DataError &e) {
                EXPECT_TRUE(e.message().startsWith(refusalHead)) << e.message().toStdString();
            }
        }
    }
    EXPECT_EQ(t->scalar(QStringLiteral("SELECT COUNT(*) FROM CLIENT WHERE CLIENT LIKE 'ООО \"Волга-Трейд\"%'")), 1);
}

// Each role's program starts: the data modules open every dataset, showing no rows where the
// login may not read and no purchase price to the seller.
TEST_F(RolesTest, TheProgramsDatasetsOpenForEveryRole)
{
    for (const UserRoleInfo &r : userRoles()) {
        auto db = as(r.role);
        TDataModule2 dm2(*db);
        installSalesRules(dm2);
        TDataModule1 dm1(*db);
        // The receipt rules need both dm1 and dm2, so they are installed after the two are built.
        installReceiptRules(dm1, dm2);
        TDataModule3 dm3(*db);
        installCashRules(dm3);
        // The seller gets both goods too, although SELECT * on TOVAR is refused to that login: the
        // purchase price comes back null and the rest of the row is filled.
        EXPECT_EQ(dm2.TovarTable->rowCount(), 2) << r.key.toStdString();
        const bool seller = r.role == S;
        EXPECT_EQ(dm2.TovarTable->fieldByName(u"PRICE_PRIH").isNull(), seller) << r.key.toStdString();
        EXPECT_FALSE(dm2.TovarTable->fieldByName(u"PRICE_RASH").isNull());
        EXPECT_EQ(dm2.TovarTable->fieldByName(u"NAME_TOVAR").asString(), QStringLiteral("Товар 01"));
        const bool cash = r.role == A || r.role == B;
        // A table the login may not read opens with no rows instead of failing: KASSA has one row
        // for the administrator and the accountant and none for the others.
        EXPECT_EQ(dm3.KassaTable->rowCount(), cash ? 1 : 0) << r.key.toStdString();
        EXPECT_EQ(dm1.DocPrihodTable->rowCount(), seller ? 0 : 1) << r.key.toStdString();
        EXPECT_EQ(dm2.RashodQry->rowCount(), 1) << r.key.toStdString();
        // unreadable() tells a query the login has no right to from one that is merely empty.
        EXPECT_EQ(dm2.PrihodQry->unreadable(), seller) << r.key.toStdString();
    }
}

TEST_F(RolesTest, TheServerTellsEachLoginWhatItMay)
{
    // Writing means more than a right to some column: the seller may update OSTATOK in TOVAR, yet
    // is expected here with write false. Privileges and the connection's own mayRead and mayWrite
    // must give the same answers.
    const struct {
        UserRole role;
        const char *table;
        bool read, write;
    } expected[] = {
        {S, "TOVAR", true, false}, {S, "DOC_SALE", true, true}, {S, "KASSA", false, false}, {S, "TOV_PRIH", false, false},
        {K, "TOVAR", true, true},  {K, "DOC_SALE", true, false}, {K, "KASSA", false, false}, {K, "DOC_SPIS", true, true},
        {B, "KASSA", true, true},  {B, "ZAPRET", true, true},   {K, "ZAPRET", true, false}, {A, "FINANCE", true, true},
    };
    for (const auto &e : expected) {
        auto db = as(e.role);
        const Privileges p = Privileges::of(*db);
        EXPECT_EQ(p.canRead(QString::fromLatin1(e.table)), e.read) << roleKey(e.role).toStdString() << " " << e.table;
        EXPECT_EQ(p.canWrite(QString::fromLatin1(e.table)), e.write) << roleKey(e.role).toStdString() << " " << e.table;
        EXPECT_EQ(db->mayWrite(QString::fromLatin1(e.table)), e.write) << roleKey(e.role).toStdString() << " " << e.table;
        EXPECT_EQ(db->mayRead(QString::fromLatin1(e.table)), e.read) << roleKey(e.role).toStdString() << " " << e.table;
    }
    EXPECT_FALSE(Privileges::of(*as(S)).canReadColumn(QStringLiteral("TOVAR"), QStringLiteral("PRICE_PRIH")));
    EXPECT_TRUE(Privileges::of(*as(S)).canReadColumn(QStringLiteral("TOVAR"), QStringLiteral("PRICE_RASH")));
    EXPECT_TRUE(Privileges::of(*as(K)).canReadColumn(QStringLiteral("TOVAR"), QStringLiteral("PRICE_PRIH")));
    // The owner's connection may be reported either as unlimited or by its single grants, so both
    // forms are accepted.
    EXPECT_TRUE(Privileges::of(*t->db).all() || Privileges::of(*t->db).canWrite(QStringLiteral("KASSA")));
}

TEST_F(RolesTest, TheLastAdministratorStays)
{
    const QString boss = login(A), second = extra(t->server->name(), A);
    // Gives the message of the DataError, or an empty string when the call went through. A
    // contains() check therefore fails if the command was carried out.
    auto refused = [&](auto &&f) {
        try {
            f();
            return QString();
        } catch (const DataError &e) {
            return e.message();
        }
    };
    // The connection that asks is the database owner's, so the rule holds for it as well as for
    // the role logins. Taking the role away is stopped in the same way as removing the login.
    EXPECT_TRUE(refused([&] { removeServerUser(*t->db, boss); }).contains(QStringLiteral("последний администратор")));
    EXPECT_TRUE(refused([&] { setServerUserRole(*t->db, boss, S); }).contains(QStringLiteral("последний администратор")));
    // The accountant is not the users' keeper.
    auto accountant = as(B);
    const QString said = refused([&] { addServerUser(*accountant, extra(t->server->name(), S), S, QStringLiteral("x-7731")); });
    EXPECT_TRUE(said.startsWith(refusalHead)) << said.toStdString();
    // A second one, made by the first: then either may go, but not both, and nobody removes himself.
    auto bossDb = as(A);
    // From here boss is not alone, so the next refusal has another ground: a login may not remove
    // the one it runs under.
    addServerUser(*bossDb, second, A, QStringLiteral("Второй-пароль-5519"));
    EXPECT_TRUE(refused([&] { removeServerUser(*bossDb, boss); }).contains(QStringLiteral("выполняется команда")));
    // Making the second one an accountant leaves boss as the only administrator, so the removal by
    // the owner two lines on is refused again.
    EXPECT_EQ(refused([&] { setServerUserRole(*bossDb, second, B); }), QString());
    EXPECT_TRUE(refused([&] { removeServerUser(*bossDb, login(B)); }).isEmpty());
    EXPECT_TRUE(refused([&] { removeServerUser(*t->db, boss); }).contains(QStringLiteral("последний администратор")));
    int admins = 0;
    for (const ServerUser &u : serverUsers(*t->db))
        admins += u.role == A;
    EXPECT_EQ(admins, 1);
}

// upgrade and copy make the views and triggers anew: the roles keep what they may do.
TEST_F(RolesTest, ObjectsMadeAnewAreGrantedAgain)
{
    // The right is taken from the group, not from a login, as the grants are held there.
    // addMissingTables finds no table to make and returns 0, yet has to grant again for the insert
    // into TOV_INV to pass.
    t->exec(QStringLiteral("REVOKE ALL ON TOV_INV FROM \"%1\"").arg(groupRoleName(t->server->name(), K)));
    EXPECT_EQ(addMissingTables(*t->db), 0);
    EXPECT_EQ(attempt(*as(K), QStringLiteral("INSERT INTO TOV_INV (ID_INV, ID_TOVAR, KOLVO_FAKT) VALUES (1, 1, 5)")), QString());
    EXPECT_EQ(attempt(*as(S), QStringLiteral("SELECT KOLVO FROM STOCK_MOVES")), QString());
    EXPECT_EQ(attempt(*as(S), QStringLiteral("INSERT INTO TOV_SALE (ID_TOVAR, ID_SALE, KOLVO_TOVAR) VALUES (1, 1, 1)")), QString());
}

// The command, run as a user runs it: the password from the standard input never comes back.
TEST_F(RolesTest, TheUsersCommandShowsNoPassword)
{
    // The output checks look for the word секретный and not the whole password, so a shortened or
    // differently quoted echo is caught as well.
    const QString password = QStringLiteral("Очень-секретный-7#pass");
    const QString newcomer = extra(t->server->name(), K);
    auto cli = [&](const QStringList &args, const QString &input = {}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The database is named through the child's environment, so this process's own is left as
        // it was. The input is closed after writing so the command meets its end, and both outputs
        // are joined because either could show the password.
        env.insert(QString::fromLatin1(Database::aliasName), t->alias());
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VARNOK_CLI_BINARY), args);
        p.write(input.toUtf8());
        p.closeWriteChannel();
        p.waitForFinished(60000);
        return std::make_pair(p.exitCode(), QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()));
    };
    const QStringList add = {QStringLiteral("users"), QStringLiteral("add"), newcomer, QStringLiteral("--role"),
                             QStringLiteral("storekeeper"), QStringLiteral("--password-stdin")};
    auto [rc, said] = cli(add, password + u'\n');
    EXPECT_EQ(rc, 0) << said.toStdString();
    EXPECT_TRUE(said.contains(QStringLiteral("кладовщик")));
    // Again: the name is taken, and the failure does not show the password either.
    auto [rc2, said2] = cli(add, password + u'\n');
    EXPECT_EQ(rc2, 1);
    EXPECT_TRUE(said2.contains(QStringLiteral("уже есть роль"))) << said2.toStdString();
    auto [rc3, said3] = cli({QStringLiteral("users"), QStringLiteral("password"), newcomer, QStringLiteral("--password-stdin")},
                            password + QStringLiteral("-2\n"));
    EXPECT_EQ(rc3, 0) << said3.toStdString();
    auto [rc4, listed] = cli({QStringLiteral("users"), QStringLiteral("list")});
    EXPECT_EQ(rc4, 0);
    EXPECT_TRUE(listed.contains(QRegularExpression(newcomer + QStringLiteral("\\s+кладовщик")))) << listed.toStdString();
    for (const QString &out : {said, said2, said3, listed})
        EXPECT_FALSE(out.contains(QStringLiteral("секретный"))) << out.toStdString();
    // What the server keeps is its verifier, not the password; its log has neither.
    const QString stored = t->value(QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = '%1'").arg(newcomer)).toString();
    // pg_authid is open to superusers only by default, so the connection that read this must have
    // such rights. SCRAM-SHA-256$ is how PostgreSQL begins a stored verifier of that kind.
    EXPECT_TRUE(stored.startsWith(QStringLiteral("SCRAM-SHA-256$"))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("секретный")));
    // The log is sought in the directory given as host, as it is written for a Unix socket:
    // host=/tmp/pg gives /tmp/pg/server.log. Where that file cannot be opened the check is passed
    // over without a failure.
    const QRegularExpressionMatch host = QRegularExpression(QStringLiteral("host=(\\S+)")).match(testServer());
    QFile log(host.captured(1) + QStringLiteral("/server.log"));
    if (log.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("секретный")));
    }
    // The new login works with its role's rights.
    auto db = std::make_unique<Database>();
    db->openAlias(aliasOf(newcomer));
    EXPECT_EQ(attempt(*db, QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Южный')")), QString());
    EXPECT_TRUE(attempt(*db, QStringLiteral("SELECT * FROM KASSA")).startsWith(refusalHead));
}

// Goods loaded with varnok-cli import: the storekeeper's work, refused to the seller.
TEST_F(RolesTest, ImportOfGoodsFollowsTheRole)
{
    QTemporaryDir dir;
    const QString csv = dir.filePath(QStringLiteral("goods.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Semicolons part the columns because the names and the decimal numbers have commas in them,
    // as in 104,50.
    f.write("Шифр;Наименование товара;Ед. изм.;Цена закупочная;Цена продажная\r\n"
            "ГР-800;Гречка ядрица, 800 г;шт;104,50;139,00\r\n"
            "РС-900;Рис круглозёрный, 900 г;шт;96,20;128,00\r\n");
    f.close();
    for (UserRole role : {S, K}) {
        // runCli is given no alias, so the login is passed through the process's environment. It
        // is unset straight after each run so that later tests do not open this database.
        qputenv(Database::aliasName, aliasOf(login(role)).toLocal8Bit());
        QString out, err;
        const int rc = runCli({QStringLiteral("import"), QStringLiteral("goods"), csv, QStringLiteral("--warehouse"),
                               QStringLiteral("1"), QStringLiteral("--group"), QStringLiteral("1")},
                              out, err);
        qunsetenv(Database::aliasName);
        if (role == K) {
            EXPECT_EQ(rc, 0) << err.toStdString();
        } else {
            EXPECT_EQ(rc, 1) << out.toStdString();
            EXPECT_TRUE(err.contains(refusalHead)) << err.toStdString();
        }
    }
    // The seller's run comes first and may leave nothing behind; the two rows are those of the
    // storekeeper's run.
    EXPECT_EQ(t->scalar(QStringLiteral("SELECT COUNT(*) FROM TOVAR WHERE SHIFR IN ('ГР-800', 'РС-900')")), 2);
}

TEST(RolesNames, GroupsOfTwoDatabasesNeverMeet)
{
    // PostgreSQL keeps 63 bytes of an identifier and cuts the rest. These names differ in their
    // 61st letter only, so plain cutting could make the two databases share one group.
    const QString longName = QString(60, u'f');
    const QString a = groupRoleName(longName + QStringLiteral("a"), UserRole::Storekeeper);
    const QString b = groupRoleName(longName + QStringLiteral("b"), UserRole::Storekeeper);
    EXPECT_NE(a, b);
    EXPECT_LE(a.toUtf8().size(), 63);
    EXPECT_TRUE(a.endsWith(QStringLiteral("_storekeeper")));
    EXPECT_EQ(groupRoleName(QStringLiteral("Firm"), UserRole::Seller), QStringLiteral("varnok_firm_seller"));
    EXPECT_NE(groupRoleName(QStringLiteral("firm"), UserRole::Seller), groupRoleName(QStringLiteral("firm"), UserRole::Accountant));
    // Forty Cyrillic letters take 80 bytes in UTF-8, so the limit has to be counted in bytes and
    // not in characters.
    const QString cyr = groupRoleName(QString(40, u'ф'), UserRole::Administrator);
    EXPECT_LE(cyr.toUtf8().size(), 63);
}

TEST(RolesNames, ALoginNameIsCheckedBeforeTheServerSeesIt)
{
    // loginNameProblem returns an empty string for a usable name. The refused ones cover the empty
    // name, a capital, a leading digit, quotes and spaces, letters outside Latin, and names like
    // those PostgreSQL or the group roles use: pg_signal, public, varnok_firm_seller.
    const struct {
        const char *name;
        bool ok;
    } names[] = {{"ivanova", true}, {"sklad_2", true}, {"", false}, {"Ivanova", false}, {"2sklad", false},
                 {"a\"; DROP ROLE x; --", false}, {"pg_signal", false}, {"varnok_firm_seller", false},
                 {"public", false}, {"иванова", false}, {"a b", false}};
    for (const auto &n : names)
        EXPECT_EQ(loginNameProblem(QString::fromUtf8(n.name)).isEmpty(), n.ok) << n.name;
    // One character over PostgreSQL's 63 bytes.
    EXPECT_FALSE(loginNameProblem(QString(64, u'a')).isEmpty());
}

// A file has one user, who may do everything; the user commands say so.
TEST(RolesOnAFile, OneUserMayDoEverything)
{
    if (onServer())
        GTEST_SKIP() << "the file's case";
    TempDatabase t;
    EXPECT_TRUE(Privileges::of(*t.db).all());
    EXPECT_TRUE(Privileges::of(*t.db).canWrite(QStringLiteral("KASSA")));
    qputenv(Database::aliasName, t.alias().toLocal8Bit());
    QString out, err;
    for (const QStringList &args : {QStringList{QStringLiteral("users"), QStringLiteral("list")},
                                    QStringList{QStringLiteral("users"), QStringLiteral("remove"), QStringLiteral("ivan")}}) {
        // Listing is refused just as removing is, with code 1: a file has no server roles to show.
        EXPECT_EQ(runCli(args, out, err), 1);
        EXPECT_TRUE(err.contains(QStringLiteral("один пользователь"))) << err.toStdString();
    }
    qunsetenv(Database::aliasName);
}

} // namespace
