// The program's SQL, written in SQLite's dialect, as the server engine hands it to PostgreSQL.
#include "PgSql.h"

#include <gtest/gtest.h>

using namespace varnok;

namespace {

struct RewriteCase {
    const char *sql;
    const char *server;
};

TEST(PgRewrite, StatementsKeepTheirMeaningOnTheServer)
{
    const RewriteCase cases[] = {
        // parameters: positional, numbered, named (a name twice keeps its number)
        {"SELECT A FROM T WHERE B = ? AND C = ?", "SELECT A FROM T WHERE B = $1 AND C = $2"},
        {"UPDATE T SET A = ?2 WHERE rowid = ?1", "UPDATE T SET A = $2 WHERE rowid = $1"},
        {"SELECT A FROM T WHERE B BETWEEN :FROM_D AND :TO_D OR C = :FROM_D",
         "SELECT A FROM T WHERE B BETWEEN $1 AND $2 OR C = $1"},
        // literals and comments are left alone, with their look-alikes inside
        {"SELECT 'a ? :b \"C\"' AS X FROM T -- ? :x\n", "SELECT 'a ? :b \"C\"' AS X FROM T -- ? :x\n"},
        {"SELECT A /* ? \"Q\" */ FROM T", "SELECT A /* ? \"Q\" */ FROM T"},
        // quoted ASCII names fold as unquoted ones do; others stay; a collation keeps its name
        {"SELECT \"SELECT\" FROM \"GROUP\" G", "SELECT \"select\" FROM \"group\" G"},
        {"SELECT 1 AS \"Итого\" FROM T", "SELECT 1 AS \"Итого\" FROM T"},
        {"SELECT A FROM T ORDER BY A COLLATE \"C\"", "SELECT A FROM T ORDER BY A COLLATE \"C\" NULLS FIRST"},
        // SQLite's functions and operators
        {"SELECT ifnull(A, 0) AS A FROM T", "SELECT coalesce(A, 0) AS A FROM T"},
        {"SELECT max(A, B) AS M, max(C) AS N FROM T", "SELECT greatest(A, B) AS M, max(C) AS N FROM T"},
        {"SELECT A FROM T WHERE B IS ?1 AND C IS NOT ?2 AND D IS NULL AND E IS NOT NULL",
         "SELECT A FROM T WHERE B IS NOT DISTINCT FROM $1 AND C IS DISTINCT FROM $2 AND D IS NULL AND E IS NOT NULL"},
        {"SELECT group_concat(A) AS G FROM T", "SELECT string_agg(CAST(A AS text), ',') AS G FROM T"},
        {"SELECT * FROM (SELECT A FROM T) LIMIT -1", "SELECT * FROM (SELECT A FROM T) AS _q1 LIMIT ALL"},
        {"SELECT * FROM (SELECT A FROM T) S WHERE A > 0", "SELECT * FROM (SELECT A FROM T) S WHERE A > 0"},
        // NULLs sort first ascending and last descending, as in SQLite
        {"SELECT A FROM T ORDER BY A, B DESC, C ASC LIMIT 5",
         "SELECT A FROM T ORDER BY A NULLS FIRST, B DESC NULLS LAST, C ASC NULLS FIRST LIMIT 5"},
        {"SELECT A FROM T ORDER BY A NULLS LAST", "SELECT A FROM T ORDER BY A NULLS LAST"},
        {"SELECT (SELECT B FROM U ORDER BY B DESC LIMIT 1) AS X FROM T ORDER BY X",
         "SELECT (SELECT B FROM U ORDER BY B DESC NULLS LAST LIMIT 1) AS X FROM T ORDER BY X NULLS FIRST"},
        // result columns that are expressions are named by their text, as SQLite names them
        {"SELECT SUM(SUMMA), T.A, count(*) FROM T", "SELECT SUM(SUMMA) AS \"SUM(SUMMA)\", T.A, count(*) AS \"count(*)\" FROM T"},
        // an INSERT hands back the rowid it gave
        {"INSERT INTO T (A) VALUES (?1);", "INSERT INTO T (A) VALUES ($1) RETURNING rowid"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(pg::rewrite(QString::fromUtf8(c.sql)).text.toStdString(), c.server) << c.sql;
}

TEST(PgRewrite, ParametersAreCountedAndNamedAsSQLiteNumbersThem)
{
    const auto st = pg::rewrite(QStringLiteral("SELECT A FROM T WHERE B = :B AND C = ?3 AND D = :D AND E = :B"));
    EXPECT_EQ(st.parameterCount, 4);
    EXPECT_EQ(st.parameterNames, (QStringList{QStringLiteral("B"), QString(), QString(), QStringLiteral("D")}));
    EXPECT_EQ(st.used, (std::vector<bool>{true, false, true, true}));
    EXPECT_TRUE(pg::rewrite(QStringLiteral("SELECT x::int FROM T")).parameterNames.isEmpty());
}

TEST(PgRewrite, InsertsNameTheirTableAndColumnsAndStarHidesTheServersRowid)
{
    const auto ins = pg::rewrite(QStringLiteral("INSERT INTO \"TOVAR\" (ID_TOVAR, \"NAME_TOVAR\") VALUES (5, 'Сахар')"));
    EXPECT_TRUE(ins.returnsRowid);
    EXPECT_EQ(ins.insertTable, QStringLiteral("tovar"));
    EXPECT_EQ(ins.insertColumns, (QStringList{QStringLiteral("id_tovar"), QStringLiteral("name_tovar")}));
    EXPECT_FALSE(pg::rewrite(QStringLiteral("INSERT INTO T (A) VALUES (1) RETURNING A")).returnsRowid);
    // An insert returning its row with the key first: the rows are the result, the key its id.
    const struct {
        const char *sql;
        bool rowidFirst, rowidAdded;
    } returning[] = {
        {"INSERT INTO T (A) VALUES (1) RETURNING rowid, \"A\"", true, false},
        {"INSERT INTO T DEFAULT VALUES RETURNING ROWID", true, false},
        {"INSERT INTO T (A) VALUES (1) RETURNING A, rowid", false, false},
        {"UPDATE T SET A = 1 WHERE rowid = 2 RETURNING rowid, A", false, false},
        {"INSERT INTO T (A) VALUES (1)", false, true},
    };
    for (const auto &r : returning) {
        const auto st = pg::rewrite(QString::fromUtf8(r.sql));
        EXPECT_EQ(st.returnsRowidFirst, r.rowidFirst) << r.sql;
        EXPECT_EQ(st.returnsRowid, r.rowidAdded) << r.sql;
    }
    EXPECT_TRUE(pg::rewrite(QStringLiteral("SELECT * FROM DEKLAR")).hidesRowid);
    EXPECT_TRUE(pg::rewrite(QStringLiteral("SELECT T.rowid AS \"__ROWID\", * FROM T ORDER BY T.rowid")).hidesRowid);
    EXPECT_FALSE(pg::rewrite(QStringLiteral("SELECT rowid, * FROM T")).hidesRowid);
    EXPECT_FALSE(pg::rewrite(QStringLiteral("SELECT count(*) FROM T")).hidesRowid);
}

TEST(PgRewrite, ResultNamesComeBackAsTheSelectListSpellsThem)
{
    const auto st = pg::rewrite(QStringLiteral("SELECT SUM(A) AS PrihRub, T.Kurs, B FROM T"));
    EXPECT_EQ(pg::resultColumnName(st, "prihrub"), QStringLiteral("PrihRub"));
    EXPECT_EQ(pg::resultColumnName(st, "kurs"), QStringLiteral("Kurs"));
    EXPECT_EQ(pg::resultColumnName(st, "b"), QStringLiteral("B"));
    EXPECT_EQ(pg::resultColumnName(st, "id_tovar"), QStringLiteral("ID_TOVAR"));
    EXPECT_EQ(pg::resultColumnName(st, "SUM(A)"), QStringLiteral("SUM(A)"));
}

} // namespace
