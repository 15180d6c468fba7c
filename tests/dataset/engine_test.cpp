// What the engine under the dataset layer promises every caller, whichever engine it is.
#include "Database.h"
#include "Schema.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>

using namespace varnok;
using varnok::testing::TempDatabase;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

TEST(Alias, ServerOrFolder)
{
    const struct {
        const char *alias;
        bool server;
    } cases[] = {
        {"postgresql://clerk@books.firm.local/varnok", true},
        {"postgres:///varnok?host=/run/postgresql", true},
        {"POSTGRESQL://books/varnok", true},
        {"service=firm", true},
        {"  host=books dbname=varnok user=clerk", true},
        {"dbname = varnok", true},
        {"/home/clerk/.local/share/varnok/db", false},
        {"books", false},
        {"./db=old", false},
        {"/srv/firm/host=books", false},
        {"postgresql-books", false},
        {"", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Database::isServerAlias(QString::fromUtf8(c.alias)), c.server) << c.alias;
}

TEST(Alias, ShownWithoutPassword)
{
    const struct {
        const char *alias;
        const char *shown;
    } cases[] = {
        {"postgresql://clerk:Secret1@books/varnok", "postgresql://clerk@books/varnok"},
        {"postgresql://clerk:p%40ss@books:5433/varnok?sslmode=require",
         "postgresql://clerk@books:5433/varnok?sslmode=require"},
        {"postgresql://clerk@books/varnok?password=Secret1", "postgresql://clerk@books/varnok"},
        {"postgresql://books/varnok?password=Secret1&sslmode=require", "postgresql://books/varnok?sslmode=require"},
        {"postgresql://books/varnok?sslmode=require&password=Secret1", "postgresql://books/varnok?sslmode=require"},
        {"host=books password=Secret1 dbname=varnok", "host=books dbname=varnok"},
        {"host=books password='Sec ret\\' 1' dbname=varnok", "host=books dbname=varnok"},
        {"PASSWORD = Secret1 service=firm", "service=firm"},
        {"service=firm", "service=firm"},
        {"postgresql://clerk@books/varnok", "postgresql://clerk@books/varnok"},
    };
    for (const auto &c : cases) {
        const QString shown = Database::withoutPassword(QString::fromUtf8(c.alias));
        EXPECT_EQ(s(shown), c.shown) << c.alias;
        EXPECT_FALSE(shown.contains(QLatin1String("Secret1")) || shown.contains(QLatin1String("Sec ret")) ||
                     shown.contains(QLatin1String("p%40ss")))
            << c.alias;
    }
}

TEST(Alias, FolderAliasOpensItsFileAndCreatesOnlyWhenAsked)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + QStringLiteral("/firm/db");
    Database db;
    EXPECT_THROW(db.openAlias(folder), DataError);
    EXPECT_FALSE(QFileInfo::exists(folder));
    db.openAlias(folder, true);
    EXPECT_EQ(s(db.path()), s(folder + QStringLiteral("/varnok.sqlite")));
    EXPECT_EQ(s(db.displayName()), s(db.path()));
    EXPECT_FALSE(db.isServer());
    EXPECT_TRUE(db.tableNames().isEmpty());
}

struct EngineTest : ::testing::Test {
    TempDatabase t;
    Database &db() { return *t.db; }
};

TEST_F(EngineTest, TableNamesAreTheProgramsTablesInOrder)
{
    QStringList expected;
    for (const TableDef &td : schemaTables())
        expected << td.name;
    expected.sort();
    EXPECT_EQ(db().tableNames(), expected);
    t.exec(QStringLiteral("DROP TABLE SVOD"));
    expected.removeAll(QStringLiteral("SVOD"));
    EXPECT_EQ(db().tableNames(), expected);
}

TEST_F(EngineTest, ConstraintFailureIsItsOwnKindAndLeavesTheConnectionUsable)
{
    t.exec(QStringLiteral("CREATE UNIQUE INDEX SKLAD_UNIQUE_NAME ON SKLAD (NAME_SKALD)"));
    t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Центральный склад')"));
    {
        Database::Action act(db());
        auto st = db().prepare(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES (?1)"));
        st.bind(1, QStringLiteral("Склад №2"));
        st.run();
        {
            Database::Action inner(db());
            st.reset();
            st.bind(1, QStringLiteral("Центральный склад"));
            try {
                st.run();
                FAIL() << "a second row with the same name was stored";
            } catch (const DataError &e) {
                EXPECT_EQ(e.kind(), DataErrorKind::Constraint) << s(e.message());
            }
        }
        act.commit();
    }
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD")), 2);
}

TEST_F(EngineTest, FailedActionRollsBackAndTheNextOneWorks)
{
    try {
        Database::Action act(db());
        t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Пропадёт')"));
        t.exec(QStringLiteral("INSERT INTO NO_SUCH_TABLE VALUES (1)"));
        act.commit();
        FAIL() << "a statement on a missing table ran";
    } catch (const DataError &e) {
        EXPECT_EQ(e.kind(), DataErrorKind::Other);
    }
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD")), 0);
    Database::Action act(db());
    t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Останется')"));
    act.commit();
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD")), 1);
}

TEST_F(EngineTest, RowLockIsTakenOnlyInsideAnAction)
{
    t.exec(QStringLiteral("INSERT INTO KASSA (DATE_KASSA, VHOD_OSTATOK) VALUES ('2003-02-03', 125000.5)"));
    const qint64 row = t.scalar(QStringLiteral("SELECT rowid FROM KASSA"));
    EXPECT_THROW(db().lockRow(QStringLiteral("Kassa.db"), row), DataError);
    Database::Action act(db());
    EXPECT_NO_THROW(db().lockRow(QStringLiteral("Kassa.db"), row));
    t.exec(QStringLiteral("UPDATE KASSA SET ISHOD_OSTATOK = 130000.5"));
    act.commit();
    EXPECT_DOUBLE_EQ(t.value(QStringLiteral("SELECT ISHOD_OSTATOK FROM KASSA")).toDouble(), 130000.5);
}

TEST_F(EngineTest, IntegrityProblemsOfAGoodDatabaseAreNone)
{
    EXPECT_TRUE(db().integrityProblems().isEmpty()) << s(db().integrityProblems().join(QLatin1Char('\n')));
}

} // namespace
