// What the engine under the dataset layer promises every caller, whichever engine it is.
#include "Database.h"
#include "DatabaseBackup.h"
#include "Schema.h"
#include "TempDatabase.h"
#include "TextSearch.h"

#include <QRegularExpression>
#include <algorithm>
#include <functional>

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

// The alias is read as libpq reads it: whatever the spelling, no secret option it takes is shown,
// and what is shown reads back to the same connection without them.
TEST(Alias, ShownWithoutPassword)
{
    const struct {
        const char *alias;
        const char *shown;
    } cases[] = {
        // In the URI's user part, and as parameters before, between and after others.
        {"postgresql://clerk:Secret1@books/varnok", "postgresql://clerk@books/varnok"},
        {"postgresql://clerk:p%40ss@books:5433/varnok?sslmode=require",
         "postgresql://clerk@books:5433/varnok?sslmode=require"},
        {"postgresql://clerk@books/varnok?password=Secret1", "postgresql://clerk@books/varnok"},
        {"postgresql://books/varnok?password=Secret1&sslmode=require", "postgresql://books/varnok?sslmode=require"},
        {"postgresql://books/varnok?sslmode=require&password=Secret1", "postgresql://books/varnok?sslmode=require"},
        // Percent-encoded keys and values, which libpq decodes before it logs in.
        {"postgresql:///db?host=/run/postgresql&user=u&%70assword=Secret1", "postgresql://u@/db?host=/run/postgresql"},
        {"postgresql://books/varnok?%70%61%73%73wor%64=Secret1", "postgresql://books/varnok"},
        {"postgresql://books/varnok?pass%77ord=Secret1&application_name=%D0%9A%D0%B0%D1%81%D1%81%D0%B0",
         "postgresql://books/varnok?application_name=Касса"},
        {"postgresql://%63lerk:%53ecret1@books/%D0%A1%D0%BA%D0%BB%D0%B0%D0%B4", "postgresql://clerk@books/Склад"},
        // Repeated keys: every one goes, not only the first.
        {"postgresql://books/varnok?password=Secret1&password=Secret2", "postgresql://books/varnok"},
        {"postgresql://clerk:Secret1@books/varnok?password=Secret2", "postgresql://clerk@books/varnok"},
        {"host=books password=Secret1 password=Secret2 dbname=varnok", "host=books dbname=varnok"},
        // The other secret options.
        {"postgresql://clerk@books/varnok?sslpassword=Secret1&sslmode=verify-full&passfile=/home/clerk/.pgpass-Secret2",
         "postgresql://clerk@books/varnok?sslmode=verify-full"},
        {"host=books sslpassword='Sec ret' passfile=/home/clerk/Secret2 sslkey=/home/clerk/key.pem dbname=varnok",
         "host=books dbname=varnok sslkey=/home/clerk/key.pem"},
        // Keyword strings: quoting, spaces around '=', any case of the scheme.
        {"host=books password=Secret1 dbname=varnok", "host=books dbname=varnok"},
        {"host=books password='Sec ret\\' 1' dbname=varnok", "host=books dbname=varnok"},
        {"dbname = 'Склад фирмы' password = Secret1 user=clerk host=books", "host=books user=clerk dbname='Склад фирмы'"},
        {"service=firm password=Secret1", "service=firm"},
        {"service=firm", "service=firm"},
        {"postgresql://clerk@books/varnok", "postgresql://clerk@books/varnok"},
        {"POSTGRES://clerk:Secret1@[::1]:5433/varnok", "postgres://clerk@[::1]:5433/varnok"},
        // Several servers go among the parameters.
        {"postgresql://clerk:Secret1@books:5432,spare:5433/varnok", "postgresql://clerk@/varnok?host=books,spare&port=5432,5433"},
        // What libpq cannot read, nothing of it is shown.
        {"postgresql://clerk:Secret1@books/varnok?password=%zz", "(строка подключения с ошибкой)"},
        {"host=books password='Secret1", "(строка подключения с ошибкой)"},
        {"PASSWORD = Secret1 service=firm", "(строка подключения с ошибкой)"}, // keys are lower case
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.alias);
        const QString shown = Database::withoutPassword(QString::fromUtf8(c.alias));
        EXPECT_EQ(s(shown), c.shown);
        for (const char *secret : {"Secret1", "Secret2", "Sec ret", "%53ecret1", "pgpass"})
            EXPECT_FALSE(shown.contains(QLatin1String(secret))) << s(shown);
        EXPECT_FALSE(shown.contains(QLatin1String("password"), Qt::CaseInsensitive)) << s(shown);
        // Shown again, it is what it was: libpq reads it to the same options.
        if (!shown.startsWith(u'(')) {
            EXPECT_EQ(s(Database::withoutPassword(shown)), s(shown));
        }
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
    for (const TableDef *td : allTables())
        expected << td->name;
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

// The message is the program's own Russian sentence; the server's English words for the same
// failure are its details, and neither ever carries the alias' password.
TEST_F(EngineTest, TheServersWordsAreTheDetailsNotTheSentence)
{
    if (!t.isServer())
        GTEST_SKIP() << "the server's own words";
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]{2,}"));
    const QString secret = QStringLiteral("Tajna-2027");
    const auto check = [&](const std::function<void()> &action, const QString &shown, const char *serverWord) {
        try {
            action();
            ADD_FAILURE() << "nothing failed";
        } catch (const DataError &e) {
            QString sentence = e.message();
            sentence.remove(shown);
            EXPECT_FALSE(sentence.contains(latin)) << s(e.message());
            EXPECT_TRUE(e.detail().contains(QLatin1String(serverWord))) << s(e.detail());
            EXPECT_FALSE(e.message().contains(secret) || e.detail().contains(secret)) << s(e.message() + e.detail());
        }
    };
    const QString shown = db().displayName();
    check([&] { t.exec(QStringLiteral("UPDATE SKLAD SET NO_SUCH_FIELD = 1")); }, shown, "no_such_field");
    check(
        [&] {
            auto st = db().prepare(QStringLiteral("SELECT NAME_SKALD FROM SKLAD WHERE ID_SKLAD = ?1 / 0"));
            st.bind(1, 12);
            st.step();
        },
        shown, "division by zero");
    {
        Database::Action act(db());
        check([&] { t.exec(QStringLiteral("INSERT INTO NO_SUCH_TABLE VALUES (1)")); }, shown, "no_such_table");
    }
    // A database the server does not have, named with a password.
    const QString absent = varnok::testing::testServer() + QStringLiteral(" dbname=varnok_absent password=") + secret;
    check([&] { Database().openAlias(absent); }, Database::withoutPassword(absent), "varnok_absent");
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

// Nested actions in every shape a rule takes them: each undoes exactly its own part, whether it
// wrote before failing or not, whether the outer action had written anything yet, and however
// deep. (The server gets BEGIN and savepoints only with the statement after them.)
TEST_F(EngineTest, NestedActionsUndoOnlyTheirOwnPart)
{
    Database &d = db();
    auto add = [&](const char *name) {
        auto st = d.prepare(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES (?1)"));
        st.bind(1, QString::fromUtf8(name));
        st.run();
    };
    auto fail = [] { throw DataError(QStringLiteral("правило отказало")); };
    // Runs body as a nested action that fails; the failure stays inside.
    auto failing = [&](const std::function<void()> &body) {
        try {
            Database::Action inner(d);
            body();
            inner.commit();
            ADD_FAILURE() << "the nested action did not fail";
        } catch (const DataError &) {
        }
    };
    auto committed = [&](const std::function<void()> &body) {
        Database::Action inner(d);
        body();
        inner.commit();
    };
    const struct {
        const char *what;
        std::function<void()> body;
        bool outerCommits;
        QStringList stored;
    } cases[] = {
        {"writes, then fails", [&] { add("А"); failing([&] { add("Б"); fail(); }); add("В"); }, true, {"А", "В"}},
        {"fails without writing", [&] { add("А"); failing(fail); add("В"); }, true, {"А", "В"}},
        {"first thing in the action, fails", [&] { failing([&] { add("Б"); fail(); }); add("А"); }, true, {"А"}},
        {"empty, then one refused by the engine",
         [&] {
             committed([] {});
             add("А");
             failing([&] { d.exec(QStringLiteral("INSERT INTO NO_SUCH_TABLE VALUES (1)")); });
             add("В");
         },
         true,
         {"А", "В"}},
        {"innermost kept, its outer one fails",
         [&] {
             add("А");
             failing([&] {
                 add("Б");
                 committed([&] { add("В"); });
                 fail();
             });
             add("Г");
         },
         true,
         {"А", "Г"}},
        {"kept, then an empty one fails", [&] { add("А"); committed([&] { add("Б"); }); failing(fail); }, true, {"А", "Б"}},
        {"kept, the whole action fails", [&] { add("А"); committed([&] { add("Б"); }); }, false, {}},
        {"nothing at all", [] {}, true, {}},
    };
    for (const auto &c : cases) {
        t.exec(QStringLiteral("DELETE FROM SKLAD"));
        {
            Database::Action act(d);
            c.body();
            if (c.outerCommits)
                act.commit();
        }
        QStringList stored;
        auto st = d.prepare(QStringLiteral("SELECT NAME_SKALD FROM SKLAD ORDER BY ID_SKLAD"));
        while (st.step())
            stored << st.value(0).toString();
        st.reset();
        EXPECT_EQ(stored, c.stored) << c.what << ": " << s(stored.join(QLatin1Char('|')));
        // The connection is fit for the next action.
        Database::Action next(d);
        add("проверка");
        next.commit();
        EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD")), c.stored.size() + 1) << c.what;
    }
}

// A part that fails only with the action around it (a rule's post within a post) has no undo
// of its own: should its failure be caught and the action go on, the action cannot commit what
// is left half done, and nothing of it is stored; a savepoint around it still undoes it alone.
TEST_F(EngineTest, APartThatFailsWithItsActionUndoesTheWholeActionEvenWhenCaught)
{
    Database &d = db();
    auto add = [&](const char *name) {
        auto st = d.prepare(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES (?1)"));
        st.bind(1, QString::fromUtf8(name));
        st.run();
    };
    auto part = [&](const std::function<void()> &body) {
        try {
            Database::Action inner(d, Database::Undo::WithOuter);
            body();
            inner.commit();
        } catch (const DataError &) {
        }
    };
    auto stored = [&] {
        QStringList out;
        auto st = d.prepare(QStringLiteral("SELECT NAME_SKALD FROM SKLAD ORDER BY ID_SKLAD"));
        while (st.step())
            out << st.value(0).toString();
        return out.join(u'|');
    };
    const struct {
        const char *what;
        std::function<void()> body;
        bool commits;
        const char *stored;
    } cases[] = {
        {"the part fails after writing", [&] { add("А"); part([&] { add("Б"); throw DataError(QStringLiteral("отказ")); }); add("В"); },
         false, ""},
        {"the engine refuses the part",
         [&] { add("А"); part([&] { d.exec(QStringLiteral("INSERT INTO NO_SUCH_TABLE VALUES (1)")); }); }, false, ""},
        {"a part inside a part fails",
         [&] {
             add("А");
             part([&] { add("Б"); part([&] { throw DataError(QStringLiteral("отказ")); }); add("В"); });
         },
         false, ""},
        {"parts that succeed", [&] { add("А"); part([&] { add("Б"); part([&] { add("В"); }); }); }, true, "А|Б|В"},
        {"a failed part inside an action undone alone",
         [&] {
             add("А");
             try {
                 Database::Action alone(d);
                 add("Б");
                 part([&] { throw DataError(QStringLiteral("отказ")); });
                 alone.commit();
             } catch (const DataError &) {
             }
             add("В");
         },
         true, "А|В"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        t.exec(QStringLiteral("DELETE FROM SKLAD"));
        bool committed = false;
        try {
            Database::Action act(d);
            c.body();
            act.commit();
            committed = true;
        } catch (const DataError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("Ничего не записано")) ||
                        e.message().contains(QStringLiteral("ничего не сохранено")))
                << s(e.message());
        }
        EXPECT_EQ(committed, c.commits);
        EXPECT_EQ(s(stored()), c.stored);
        EXPECT_EQ(d.actionDepth(), 0);
        Database::Action next(d);
        add("проверка");
        next.commit();
    }
}

// Every way a statement reaches the engine tells the window when it begins to wait for another
// workstation's lock: the plain text with BEGIN and a savepoint queued ahead of it, a table's
// and a row's lock, a prepared statement; each then fails as busy, and nothing is stored.
TEST_F(EngineTest, EveryPathTellsAWaitForAnotherWorkstationsLock)
{
    t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Центральный склад')"));
    const qint64 row = t.scalar(QStringLiteral("SELECT rowid FROM SKLAD"));
    int told = 0;
    const LockWaitObserver before = Database::setLockWaitObserver([&] { ++told; });
    db().setLockWait(300);
    const struct {
        const char *path;
        std::function<void(Database &)> action;
    } cases[] = {
        {"plain text after BEGIN", [](Database &d) { d.exec(QStringLiteral("UPDATE SKLAD SET NAME_SKALD = 'Склад №2'")); }},
        {"plain text after a savepoint",
         [](Database &d) {
             Database::Action inner(d);
             d.exec(QStringLiteral("UPDATE SKLAD SET NAME_SKALD = 'Склад №2'"));
             inner.commit();
         }},
        {"a table's lock", [](Database &d) { d.lockTable(QStringLiteral("SKLAD")); }},
        {"a row's lock", [row](Database &d) { d.lockRow(QStringLiteral("SKLAD"), row); }},
        {"a prepared statement",
         [](Database &d) {
             auto st = d.prepare(QStringLiteral("UPDATE SKLAD SET NAME_SKALD = ?1"));
             st.bind(1, QStringLiteral("Склад №3"));
             st.run();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        const std::unique_ptr<Database> other = t.another();
        Database::Action holding(*other);
        other->exec(QStringLiteral("UPDATE SKLAD SET NAME_SKALD = 'Занят' WHERE rowid = %1").arg(row));
        other->lockTable(QStringLiteral("SKLAD"));
        told = 0;
        try {
            Database::Action act(db());
            c.action(db());
            act.commit();
            ADD_FAILURE() << "nothing waited";
        } catch (const DataError &e) {
            EXPECT_EQ(e.kind(), DataErrorKind::Busy) << s(e.message());
        }
        EXPECT_EQ(told, 1);
    }
    Database::setLockWaitObserver(before);
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD WHERE NAME_SKALD = 'Центральный склад'")), 1);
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

// Names where orders tend to part: ё and е, case, hyphens and spaces, digits, Latin among Cyrillic.
const char *const hardNames[] = {
    "ёлка", "Ёлка", "елка", "Елка", "ель", "Ель", "ёж", "еж", "Жук", "жук", "ЖУК", "Я", "я", "а", "А", "Аа",
    "аб", "а б", "а-б", "а-в", "ав", "Абрикос", "абрикос-2", "абрикос 10", "абрикос 2", "Абрикос2", "10 ламп",
    "2 лампы", "Lamp", "lamp", "Zebra", "Ampel", "Ъ", "ъ", "Ь", "Ы", "Э", "Ю", "йогурт", "Иван", "ИВАН",
    "иван-чай", "иванчай", "Шило", "Щука", "Цемент, 50 кг", "Цемент 25 кг", "цемент", "", "Ω", "№5",
};

TEST_F(EngineTest, RussianOrderIsTheProgramsOrder)
{
    Database::Action act(db());
    auto ins = db().prepare(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR) VALUES (?1)"));
    for (const char *n : hardNames) {
        ins.reset();
        ins.bind(1, QString::fromUtf8(n));
        ins.run();
    }
    act.commit();
    QStringList stored;
    auto st = db().prepare(QStringLiteral("SELECT NAME_TOVAR FROM TOVAR ORDER BY NAME_TOVAR COLLATE RU, ID_TOVAR"));
    while (st.step())
        stored << st.value(0).toString();
    QStringList expected;
    for (const char *n : hardNames)
        expected << QString::fromUtf8(n);
    // Equal names (case apart) keep the order they were stored in.
    std::stable_sort(expected.begin(), expected.end(),
                     [](const QString &a, const QString &b) { return russianCollate(a, b) < 0; });
    EXPECT_EQ(stored, expected) << s(stored.join(QLatin1Char('|'))) << "\n" << s(expected.join(QLatin1Char('|')));
}

// The file's collation compares what follows the text two names begin with: names that share a
// long beginning, a letter and the mark that follows it (и and a breve, е and an accent), one
// of two characters outside the basic plane that differ in their second half, sort as whole
// names compared by the program's order do. (The server sorts with its own collation.)
TEST_F(EngineTest, NamesSharingTheirBeginningSortAsWholeNames)
{
    if (t.isServer())
        GTEST_SKIP() << "the server's own collation";
    const char *const names[] = {
        "Товар 000123", "Товар 000124", "Товар 00012", "Товар 0001а", "Товар 0001А", "Товар 0001б", "Товар 0001",
        "иогурт", "и\u0306огурт", "йогурт", "Йогурт", "Е\u0301ль", "Ель", "Ёль", "Еь", "Товар \U0001F600 1",
        "Товар \U0001F601 1", "Товар \U0001F600", "Товар \U0001F600 2", "абрикос 1", "абрикос 1-й", "абрикос 1 й",
        "Ёж морской", "Еж морской", "еж Морской", "ООО «Клиент 1002»", "ООО «Клиент 1002» (филиал)", "ООО «Клиент 100»",
        "ООО \"Клиент 1002\"", "ООО «клиент 1002»", "Цемент М500, 50 кг", "Цемент М500 50 кг", "Цемент М5000",
        "Товар 1", "Товар 10", "Товар 2", "Товар 19", "Товар 100", "Товар 0", "Товар 9", "Товар 09", "Склад №01",
        "Склад №1", "Склад №10", "Склад №02", "Склад №", "Склад №1а", "Склад №1 а", "1", "10", "2", "",
    };
    Database::Action act(db());
    auto ins = db().prepare(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR) VALUES (?1)"));
    for (const char *n : names) {
        ins.reset();
        ins.bind(1, QString::fromUtf8(n));
        ins.run();
    }
    act.commit();
    QStringList stored;
    auto st = db().prepare(QStringLiteral("SELECT NAME_TOVAR FROM TOVAR ORDER BY NAME_TOVAR COLLATE RU, ID_TOVAR"));
    while (st.step())
        stored << st.value(0).toString();
    QStringList expected;
    for (const char *n : names)
        expected << QString::fromUtf8(n);
    std::stable_sort(expected.begin(), expected.end(),
                     [](const QString &a, const QString &b) { return russianCollate(a, b) < 0; });
    EXPECT_EQ(stored, expected) << s(stored.join(QLatin1Char('|'))) << "\n" << s(expected.join(QLatin1Char('|')));
}

TEST_F(EngineTest, SearchFunctionsFoldAsTheListsSearchDoes)
{
    for (const char *n : hardNames) {
        const QString name = QString::fromUtf8(n);
        auto lower = db().prepare(QStringLiteral("SELECT RU_LOWER(?1)"));
        lower.bind(1, name);
        ASSERT_TRUE(lower.step());
        EXPECT_EQ(s(lower.value(0).toString()), s(searchFold(name))) << n;
    }
    const struct {
        const char *text, *part;
        int found;
    } cases[] = {{"Ёлочные игрушки", "ело", 1}, {"ЁЛКА", "ёлк", 1}, {"Сахар-песок", "ПЕСОК", 1},
                 {"Сахар-песок", "соль", 0}, {"Lamp 40W", "lamp 4", 1}, {"что угодно", "", 1}};
    for (const auto &c : cases) {
        auto has = db().prepare(QStringLiteral("SELECT RU_CONTAINS(?1, ?2), RU_CONTAINS(NULL, ?2), RU_LOWER(NULL)"));
        has.bind(1, QString::fromUtf8(c.text));
        has.bind(2, QString::fromUtf8(c.part));
        ASSERT_TRUE(has.step());
        EXPECT_EQ(has.int64(0), c.found) << c.text << " / " << c.part;
        EXPECT_EQ(has.int64(1), 0);
        EXPECT_TRUE(has.value(2).isNull());
    }
}

TEST_F(EngineTest, StoredFiguresComeBackExactly)
{
    const double money[] = {0.1, 1234567.89, 98765432.1, 100000000.01, -2500000.5, 1e15 + 0.5, 0.015};
    Database::Action act(db());
    auto ins = db().prepare(QStringLiteral("INSERT INTO KASSA (DATE_KASSA, VHOD_OSTATOK) VALUES (?1, ?2)"));
    for (double m : money) {
        ins.reset();
        ins.bind(1, QDate(2003, 2, 28));
        ins.bind(2, m);
        ins.run();
    }
    act.commit();
    auto st = db().prepare(QStringLiteral("SELECT DATE_KASSA, VHOD_OSTATOK, ID_KASSA = rowid FROM KASSA ORDER BY ID_KASSA"));
    for (double m : money) {
        ASSERT_TRUE(st.step());
        EXPECT_EQ(s(st.value(0).toString()), "2003-02-28");
        EXPECT_EQ(st.value(1).toDouble(), m); // bit for bit
        EXPECT_EQ(st.value(1).typeId(), QMetaType::Double);
        EXPECT_EQ(st.int64(2), 1);
    }
    EXPECT_FALSE(st.step());
    st.reset();
    const QVariant sum = t.value(QStringLiteral("SELECT sum(ID_KASSA) FROM KASSA"));
    EXPECT_EQ(sum.typeId(), QMetaType::LongLong); // a sum of integers is an integer on both engines
    EXPECT_EQ(sum.toLongLong(), 28);
}

TEST_F(EngineTest, AnExitCopyIsMadeOfAFileOnly)
{
    const QString copy = backup::makeExitCopy(db());
    if (t.isServer()) {
        EXPECT_TRUE(copy.isEmpty()) << s(copy);
    } else {
        EXPECT_TRUE(QFileInfo(copy).isFile()) << s(copy);
        EXPECT_EQ(s(QFileInfo(copy).absolutePath()), s(t.dir.path() + QStringLiteral("/backup")));
    }
}

// The server ends the connection (restarted, or the administrator cut it): the statement fails as
// a lost connection, nothing of an action is kept, and the next statement works again.
TEST_F(EngineTest, ALostConnectionIsItsOwnKindAndIsMadeAgain)
{
    if (!t.isServer())
        GTEST_SKIP() << "a file has no connection to lose";
    t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Центральный')"));
    const qint64 pid = t.scalar(QStringLiteral("SELECT pg_backend_pid()"));
    auto cut = [&] {
        Database admin;
        admin.openAlias(t.alias());
        auto st = admin.prepare(QStringLiteral("SELECT pg_terminate_backend(?1)"));
        st.bind(1, pid);
        ASSERT_TRUE(st.step());
    };
    try {
        Database::Action act(db());
        t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Пропадёт')"));
        cut();
        t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Тоже пропадёт')"));
        act.commit();
        FAIL() << "an action went on over a lost connection";
    } catch (const DataError &e) {
        EXPECT_EQ(e.kind(), DataErrorKind::ConnectionLost) << s(e.message());
        EXPECT_TRUE(e.message().contains(QStringLiteral("Нет связи с сервером"))) << s(e.message());
    }
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD")), 1);
    EXPECT_NE(t.scalar(QStringLiteral("SELECT pg_backend_pid()")), pid);
    Database::Action act(db());
    t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Северный')"));
    act.commit();
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD")), 2);
}

TEST_F(EngineTest, IntegrityProblemsOfAGoodDatabaseAreNone)
{
    EXPECT_TRUE(db().integrityProblems().isEmpty()) << s(db().integrityProblems().join(QLatin1Char('\n')));
}

} // namespace

namespace {

// The failures a user can meet while storing are told in Russian: what went wrong and that
// nothing was stored, naming the table and field a constraint names, never in the engine's
// English.
TEST_F(EngineTest, StoringFailuresAreToldInRussian)
{
    t.exec(QStringLiteral("CREATE UNIQUE INDEX SKLAD_UNIQUE_NAME ON SKLAD (NAME_SKALD)"));
    t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Центральный склад')"));
    if (!t.isServer())
        t.exec(QStringLiteral("CREATE TABLE ORDER_LINE (NAME TEXT NOT NULL, QTY REAL CHECK (QTY >= 0))"));
    struct Case {
        const char *name;
        bool fileOnly; // the server is not given the tables and limits of these
        std::function<void()> setUp;
        const char *sql;
        QStringList said;
    } cases[] = {
        {"a second row with the same unique value", false, {}, "INSERT INTO SKLAD (NAME_SKALD) VALUES ('Центральный склад')",
         {QStringLiteral("Запись не сохранена"), QStringLiteral("SKLAD.NAME_SKALD"), QStringLiteral("уже есть")}},
        {"a required field left empty", true, {}, "INSERT INTO ORDER_LINE (NAME, QTY) VALUES (NULL, 12500)",
         {QStringLiteral("поле ORDER_LINE.NAME должно быть заполнено")}},
        {"a value the table's rule refuses", true, {}, "INSERT INTO ORDER_LINE (NAME, QTY) VALUES ('Мыло', -250000)",
         {QStringLiteral("нарушает правило таблицы")}},
        {"the file may grow no more", true,
         [&] {
             const qint64 pages = t.scalar(QStringLiteral("PRAGMA page_count"));
             t.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages));
         },
         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200) "
         "INSERT INTO ORDER_LINE (NAME, QTY) SELECT hex(randomblob(2000)), i * 1250.5 FROM n",
         {QStringLiteral("нет места"), QStringLiteral("ничего не сохранено")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.fileOnly && t.isServer())
            continue;
        if (c.setUp)
            c.setUp();
        try {
            t.exec(QString::fromUtf8(c.sql));
            ADD_FAILURE() << "stored";
        } catch (const DataError &e) {
            for (const QString &part : c.said)
                EXPECT_TRUE(e.message().contains(part)) << s(e.message());
            for (const char *english : {"constraint", "failed", "full", "database"})
                EXPECT_FALSE(e.message().contains(QLatin1String(english), Qt::CaseInsensitive)) << s(e.message());
        }
    }
}

} // namespace
