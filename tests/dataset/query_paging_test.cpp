// Query datasets read by key a page at a time must give the rows, aggregates and parameter
// values that reading the whole result at once gives.
#include "DataSource.h"
#include "KeyPaging.h"
#include "Query.h"
#include "Table.h"
#include "SkewedSales.h"
#include "TempDatabase.h"

#include <QLocale>
#include <algorithm>
#include <gtest/gtest.h>
#include <random>

using namespace varnok;
using varnok::testing::bestSellerSkewed;
using varnok::testing::lookAlikeNames;
using varnok::testing::TempDatabase;

namespace {

// ---------------------------------------------------------------- the shape of a query

struct ShapeCase {
    const char *sql;
    QStringList keys; // empty: must be read at once
};

TEST(KeyPagedSelect, KeysAreTheOrderThenEveryTablesRowid)
{
    const ShapeCase cases[] = {
        {"SELECT A FROM T", {"T.rowid"}},
        {"select a, b from T where a = :A order by b", {"b", "T.rowid"}},
        {"SELECT D.X, T.Y FROM DOC_SALE D JOIN TOV_SALE T ON D.ID_SALE = T.ID_SALE WHERE T.ID_TOVAR = :ID_TOVAR",
         {"T.rowid", "D.rowid"}},
        {"SELECT * FROM A, B AS BB WHERE A.K = BB.K ORDER BY A.N COLLATE RU ASC, BB.M",
         {"A.N COLLATE RU", "BB.M", "A.rowid", "BB.rowid"}},
        {"SELECT C.X FROM CLIENT C INNER JOIN DOC_SALE D USING (ID_CLIENT) CROSS JOIN FIRMA F", {"F.rowid", "D.rowid", "C.rowid"}},
        {"SELECT 'GROUP BY x, SUM(y)' AS G, \"FROM\" FROM \"GROUP\" -- LIMIT 1\n WHERE N = 'a;b'", {"\"GROUP\".rowid"}},
        {"SELECT (SELECT NAME FROM K WHERE K.ID = T.ID) AS N FROM T /* ORDER BY 1 */", {"T.rowid"}},
    };
    for (const auto &c : cases) {
        auto shape = keyPagedSelect(QString::fromUtf8(c.sql));
        ASSERT_TRUE(shape.has_value()) << c.sql;
        EXPECT_EQ(shape->keys, c.keys) << c.sql << "\n got " << shape->keys.join(QLatin1String(" | ")).toStdString();
    }
}

// A few tables with their counter keys: enough to tell which joins fix a row.
class ShapeSchema : public SchemaProvider {
public:
    ShapeSchema()
    {
        auto field = [](const char *name, FieldType type) {
            FieldDef f;
            f.name = QString::fromLatin1(name);
            f.type = type;
            return f;
        };
        auto table = [&](const char *name, const char *key, std::initializer_list<const char *> others) {
            TableDef t;
            t.name = QString::fromLatin1(name);
            t.fields.push_back(field(key, FieldType::AutoInc));
            for (const char *f : others)
                t.fields.push_back(field(f, FieldType::Integer));
            tables_.push_back(std::move(t));
        };
        table("DOC_SALE", "ID_SALE", {"ID_CLIENT"});
        table("TOV_SALE", "ID_TOVAR_SALE", {"ID_SALE", "ID_TOVAR"});
        table("TOVAR", "ID_TOVAR", {"ID_KATEG"});
        table("KATEG", "ID_KATEG", {"ID_SKLAD"});
    }
    const TableDef *table(const QString &name) const override
    {
        for (const auto &t : tables_)
            if (t.name == name)
                return &t;
        return nullptr;
    }

private:
    std::vector<TableDef> tables_;
};

// A rowid goes only where the keys before it already fix its table's row through a join on
// that table's own key: then it cannot change the order. Everywhere else it stays.
TEST(KeyPagedSelect, ARowidTheKeysBeforeItFixIsLeftOut)
{
    const ShapeSchema schema;
    const ShapeCase cases[] = {
        // the history under the goods: each line has one header
        {"SELECT D.X, T.Y FROM DOC_SALE D JOIN TOV_SALE T ON D.ID_SALE = T.ID_SALE WHERE T.ID_TOVAR = :ID_TOVAR",
         {"T.rowid"}},
        {"SELECT D.X FROM DOC_SALE D JOIN TOV_SALE T ON T.ID_SALE = D.ID_SALE AND D.ID_CLIENT = 5 "
         "WHERE T.ID_TOVAR = :T ORDER BY D.DATA_SALE",
         {"D.DATA_SALE", "T.rowid"}},
        {"SELECT * FROM DOC_SALE D JOIN TOV_SALE T ON D.rowid = T.ID_SALE WHERE T.ID_TOVAR = 1", {"T.rowid"}},
        // fixed through another fixed table
        {"SELECT * FROM TOV_SALE T JOIN TOVAR G ON G.ID_TOVAR = T.ID_TOVAR JOIN KATEG K ON K.ID_KATEG = G.ID_KATEG "
         "JOIN DOC_SALE D ON D.ID_SALE = T.ID_SALE WHERE T.ID_SALE = :S",
         {"T.rowid"}},
        // the header's rowid comes first: a header has many lines, nothing is fixed
        {"SELECT * FROM DOC_SALE D JOIN TOV_SALE T ON D.ID_SALE = T.ID_SALE WHERE D.ID_CLIENT = :C",
         {"D.rowid", "T.rowid"}},
        // the product's rowid comes first although the line fixes it: dropping the line's would
        // lose uniqueness, dropping the product's would change the order
        {"SELECT * FROM TOV_SALE T JOIN TOVAR G ON G.ID_TOVAR = T.ID_TOVAR WHERE G.ID_KATEG = :K",
         {"G.rowid", "T.rowid"}},
        // joined on a column that is not a key of either side
        {"SELECT * FROM TOV_SALE T JOIN TOV_SALE U ON U.ID_TOVAR = T.ID_TOVAR WHERE T.ID_SALE = 1",
         {"T.rowid", "U.rowid"}},
        // conditions that do not hold on every row, or are not understood
        {"SELECT * FROM DOC_SALE D JOIN TOV_SALE T ON D.ID_SALE = T.ID_SALE OR D.ID_SALE = 1 WHERE T.ID_TOVAR = 1",
         {"T.rowid", "D.rowid"}},
        {"SELECT * FROM DOC_SALE D JOIN TOV_SALE T ON (D.ID_SALE = T.ID_SALE) WHERE T.ID_TOVAR = 1",
         {"T.rowid", "D.rowid"}},
        {"SELECT * FROM DOC_SALE D JOIN TOV_SALE T ON D.ID_SALE + 0 = T.ID_SALE WHERE T.ID_TOVAR = 1",
         {"T.rowid", "D.rowid"}},
        {"SELECT * FROM DOC_SALE D JOIN TOV_SALE T ON T.ID_SALE BETWEEN 1 AND D.ID_SALE = T.ID_SALE WHERE T.ID_TOVAR = 1",
         {"T.rowid", "D.rowid"}},
        {"SELECT * FROM DOC_SALE D JOIN TOV_SALE T USING (ID_SALE) WHERE T.ID_TOVAR = 1", {"T.rowid", "D.rowid"}},
        {"SELECT * FROM TOV_SALE T, DOC_SALE D WHERE D.ID_SALE = T.ID_SALE AND T.ID_TOVAR = 1", {"T.rowid", "D.rowid"}},
        // a table the schema does not know has no key to join on
        {"SELECT * FROM TOV_SALE T JOIN OTHER O ON O.ID_SALE = T.ID_SALE WHERE T.ID_TOVAR = 1", {"T.rowid", "O.rowid"}},
    };
    for (const auto &c : cases) {
        auto shape = keyPagedSelect(QString::fromUtf8(c.sql), &schema);
        ASSERT_TRUE(shape.has_value()) << c.sql;
        EXPECT_EQ(shape->keys, c.keys) << c.sql << "\n got " << shape->keys.join(QLatin1String(" | ")).toStdString();
    }
}

TEST(KeyPagedSelect, RowsThatBelongTogetherAreReadAtOnce)
{
    for (const char *sql : {
             "SELECT SUM(SUMMA) FROM TOV_SALE WHERE ID_SALE = :ID_SALE",
             "SELECT round(sum(SUMMA), 2) FROM TOV_SALE",
             "SELECT ID_SALE, COUNT(*) FROM TOV_SALE GROUP BY ID_SALE",
             "SELECT DISTINCT ID_TOVAR FROM TOV_SALE",
             "SELECT * FROM TOV_SALE LIMIT 10",
             "SELECT A FROM X UNION SELECT A FROM Y",
             "SELECT * FROM A LEFT JOIN B ON A.K = B.K",
             "SELECT * FROM (SELECT * FROM A) S",
             "SELECT A, B FROM T ORDER BY 2",
             "SELECT A, B + 1 AS C FROM T ORDER BY C",
             "SELECT A FROM T ORDER BY A DESC",
             "SELECT A, row_number() OVER (ORDER BY A) FROM T",
             "WITH W AS (SELECT 1) SELECT * FROM W",
             "SELECT A FROM T WHERE B = 'open quote",
             "UPDATE T SET A = 1",
             "SELECT 1",
         })
        EXPECT_FALSE(keyPagedSelect(QString::fromUtf8(sql)).has_value()) << sql;
}

// ---------------------------------------------------------------- rows read page by page

struct PagingTest : ::testing::Test {
    TempDatabase t;
    Database &db() { return *t.db; }
    static constexpr int products = 400;

    // Skewed sales: product 1 carries most lines; some headers are missing, some dates empty,
    // names differ only in case.
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        std::mt19937 rnd(7);
        Database::Action act(db());
        auto good = db().prepare(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, SHIFR) VALUES (?1, ?2, ?3)"));
        const QStringList &names = lookAlikeNames();
        for (int i = 0; i < products; ++i) {
            good.bind(1, names[i % names.size()] + (i < 10 ? QString() : QString::number(i / 10)));
            good.bind(2, 1 + i % 2);
            good.bind(3, QString::number(i + 1));
            good.run();
            good.reset();
        }
        auto doc = db().prepare(QStringLiteral("INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD, CLIENT) VALUES (?1, ?2, ?3)"));
        for (int d = 0; d < 300; ++d) {
            doc.bind(1, d % 11 == 0 ? QVariant() : QVariant(QDate(2024, 1, 1).addDays(d % 40).toString(Qt::ISODate)));
            doc.bind(2, QString::number(d + 1));
            doc.bind(3, QStringLiteral("ООО «Клиент %1»").arg(d % 17));
            doc.run();
            doc.reset();
        }
        auto line = db().prepare(QStringLiteral("INSERT INTO TOV_SALE (ID_SALE, ID_TOVAR, KOLVO_TOVAR, PRICE, SUMMA) "
                                                "VALUES (?1, ?2, ?3, ?4, ?5)"));
        for (int l = 0; l < 3000; ++l) {
            const int tovar = bestSellerSkewed(rnd, products);
            const double price = 1000 + (rnd() % 900000) / 100.0;
            const int kolvo = 1 + int(rnd() % 20);
            line.bind(1, 1 + int(rnd() % 310)); // ten headers out of every 310 do not exist
            line.bind(2, tovar);
            line.bind(3, kolvo);
            line.bind(4, price);
            line.bind(5, price * kolvo);
            line.run();
            line.reset();
        }
        act.commit();
    }

    // The rows as text, read through the dataset to its end.
    static QStringList rows(Dataset &ds)
    {
        QStringList out;
        ds.first();
        if (ds.isEmpty())
            return out;
        do {
            QStringList r;
            for (int c = 0; c < ds.fieldCount(); ++c)
                r << ds.field(c).asString();
            out << r.join(QLatin1Char('|'));
        } while (ds.next());
        return out;
    }

    // The same statement read at once, its parameters bound by name.
    QStringList readAtOnce(Query &q, const QString &sql)
    {
        Query all(db(), QStringLiteral("All"));
        all.setSql(QStringLiteral("SELECT * FROM (%1) LIMIT -1").arg(sql)); // a shape read at once
        for (const char *p : {"ID_TOVAR", "K", "ID_SALE"})
            all.setParam(QString::fromLatin1(p), q.paramValue(QString::fromLatin1(p)));
        all.open();
        QStringList out = rows(all);
        // Column types of the direct read come from the same tables, but names may differ.
        EXPECT_EQ(all.fieldCount(), q.fieldCount());
        return out;
    }
};

enum class Read { AtOnce, Paged, AsPlanned };

struct QueryCase {
    const char *sql;
    bool ordered; // whether the order of rows is part of the result
    Read read;    // what open reads: every row, one page, or what the plan allows
};

TEST_F(PagingTest, PagedQueriesGiveTheRowsReadAtOnce)
{
    const QueryCase cases[] = {
        {"SELECT D.DATA_SALE, D.N_NAKLAD, D.CLIENT, T.ID_TOVAR, T.KOLVO_TOVAR, T.PRICE, T.SUMMA "
         "FROM DOC_SALE D JOIN TOV_SALE T ON D.ID_SALE = T.ID_SALE WHERE T.ID_TOVAR = :ID_TOVAR",
         false, Read::Paged},
        {"SELECT T.KOLVO_TOVAR, T.SUMMA FROM TOV_SALE T WHERE T.ID_TOVAR = :ID_TOVAR ORDER BY T.ID_TOVAR_SALE", true,
         Read::Paged},
        {"SELECT NAME_TOVAR, SHIFR FROM TOVAR WHERE ID_KATEG = :K ORDER BY NAME_TOVAR, ID_TOVAR", true, Read::Paged},
        {"SELECT DATA_SALE, N_NAKLAD FROM DOC_SALE ORDER BY DATA_SALE, ID_SALE", true, Read::Paged},
        {"SELECT D.DATA_SALE, T.SUMMA FROM DOC_SALE D JOIN TOV_SALE T ON D.ID_SALE = T.ID_SALE "
         "WHERE T.ID_TOVAR = :ID_TOVAR ORDER BY D.DATA_SALE, T.SUMMA",
         true, Read::AsPlanned},
        {"SELECT T.SUMMA, T.KOLVO_TOVAR * 2 AS DOUBLE_KOLVO, D.CLIENT FROM TOV_SALE T, DOC_SALE D "
         "WHERE D.ID_SALE = T.ID_SALE AND T.ID_TOVAR = :ID_TOVAR ORDER BY D.CLIENT, T.ID_TOVAR_SALE",
         true, Read::AsPlanned},
        {"SELECT SUM(SUMMA), COUNT(*) AS N FROM TOV_SALE WHERE ID_TOVAR = :ID_TOVAR", true, Read::AtOnce},
        {"SELECT ID_SALE, SUM(SUMMA) AS S FROM TOV_SALE GROUP BY ID_SALE ORDER BY ID_SALE", true, Read::AtOnce},
        {"SELECT DISTINCT KOLVO_TOVAR FROM TOV_SALE WHERE ID_TOVAR = :ID_TOVAR", false, Read::AtOnce},
    };
    for (const auto &c : cases) {
        const QString sql = QString::fromUtf8(c.sql);
        Query q(db(), QStringLiteral("Q"));
        q.setSql(sql);
        q.setParam(QStringLiteral("ID_TOVAR"), 1);
        q.setParam(QStringLiteral("K"), 2);
        q.open();
        QStringList expected = readAtOnce(q, sql);
        ASSERT_GT(expected.size(), c.read == Read::AtOnce ? 0 : 100) << c.sql;
        if (c.read == Read::Paged) {
            EXPECT_LT(q.rowCount(), expected.size()) << "read at once: " << c.sql;
        } else if (c.read == Read::AtOnce) {
            EXPECT_EQ(q.rowCount(), expected.size()) << c.sql;
        }
        QStringList got = rows(q);
        if (!c.ordered) {
            std::sort(got.begin(), got.end());
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(got, expected) << c.sql;
        q.reopen(); // the same rows again, from the first page
        EXPECT_EQ(c.ordered ? rows(q) : [&] { auto r = rows(q); std::sort(r.begin(), r.end()); return r; }(), expected)
            << c.sql;
    }
}

// Where a rowid is left out of the keys, the rows still come in the order every table's rowid
// gives, page after page (joins whose plan would sort are read at once and have no such order).
TEST_F(PagingTest, JoinsPagedWithFewerKeysKeepTheOrderOfEveryRowid)
{
    struct OrderCase {
        const char *select, *from, *where, *order;
        const char *everyKey; // the order with every table's rowid
    };
    const OrderCase cases[] = {
        {"D.DATA_SALE, D.N_NAKLAD, T.KOLVO_TOVAR, T.SUMMA", "DOC_SALE D JOIN TOV_SALE T ON D.ID_SALE = T.ID_SALE",
         "T.ID_TOVAR = :ID_TOVAR", "", "T.rowid, D.rowid"},
        {"D.DATA_SALE, T.SUMMA", "TOV_SALE T JOIN DOC_SALE D ON T.ID_SALE = D.ID_SALE", "T.ID_TOVAR = :ID_TOVAR",
         "T.ID_TOVAR_SALE", "T.ID_TOVAR_SALE, T.rowid, D.rowid"},
        {"G.NAME_TOVAR, D.CLIENT, T.SUMMA",
         "TOV_SALE T JOIN TOVAR G ON G.ID_TOVAR = T.ID_TOVAR JOIN DOC_SALE D ON D.ID_SALE = T.ID_SALE",
         "T.ID_TOVAR = :ID_TOVAR", "", "T.rowid, D.rowid, G.rowid"},
    };
    for (const auto &c : cases) {
        const QString base = QStringLiteral("SELECT %1 FROM %2 WHERE %3")
                                 .arg(QString::fromUtf8(c.select), QString::fromUtf8(c.from), QString::fromUtf8(c.where));
        const QString order = QString::fromUtf8(c.order);
        const QString sql = order.isEmpty() ? base : base + QLatin1String(" ORDER BY ") + order;
        Query q(db(), QStringLiteral("Q"));
        q.setSql(sql);
        q.setParam(QStringLiteral("ID_TOVAR"), 1);
        q.setParam(QStringLiteral("K"), 2);
        q.open();
        Query all(db(), QStringLiteral("All"));
        all.setSql(base + QLatin1String(" ORDER BY ") + QString::fromUtf8(c.everyKey) + QLatin1String(" LIMIT 100000"));
        all.setParam(QStringLiteral("ID_TOVAR"), 1);
        all.setParam(QStringLiteral("K"), 2);
        all.open();
        const QStringList expected = rows(all);
        ASSERT_GT(expected.size(), 100) << c.from;
        EXPECT_LT(q.rowCount(), expected.size()) << "read at once: " << sql.toStdString();
        EXPECT_EQ(rows(q), expected) << sql.toStdString();
    }
}

TEST_F(PagingTest, PagesKeepTheParametersBoundAtOpenAndFollowTheSource)
{
    Table tovar(db(), QStringLiteral("TovarTable"), QStringLiteral("TOVAR.db"));
    DataSource tovarSr(QStringLiteral("TovarSr"), &tovar);
    Query q(db(), QStringLiteral("RashodQry"));
    q.setSql(QStringLiteral("SELECT T.ID_TOVAR, T.SUMMA FROM DOC_SALE D JOIN TOV_SALE T ON D.ID_SALE = T.ID_SALE "
                            "WHERE T.ID_TOVAR = :ID_TOVAR"));
    q.setDataSource(&tovarSr);
    tovar.open();
    q.open();
    const qint64 best = t.scalar(QStringLiteral("SELECT count(*) FROM TOV_SALE T JOIN DOC_SALE D ON D.ID_SALE = T.ID_SALE "
                                                "WHERE T.ID_TOVAR = 1"));
    ASSERT_GT(best, 1000);
    ASSERT_LT(q.rowCount(), best);
    // A parameter set by code takes effect on the next open, not halfway through the rows.
    const qint64 other = t.scalar(QStringLiteral("SELECT T.ID_TOVAR FROM TOV_SALE T JOIN DOC_SALE D ON D.ID_SALE = T.ID_SALE "
                                                 "WHERE T.ID_TOVAR <> 1 GROUP BY 1 ORDER BY count(*) DESC, 1 LIMIT 1"));
    q.setParam(QStringLiteral("ID_TOVAR"), other);
    int n = 0;
    do {
        ASSERT_EQ(q.fieldByName(u"ID_TOVAR").asInteger(), 1) << "row " << n;
        ++n;
    } while (q.next());
    EXPECT_EQ(n, best);
    q.reopen();
    EXPECT_EQ(q.fieldByName(u"ID_TOVAR").asInteger(), other);
    q.clearParams();
    q.reopen();
    EXPECT_EQ(q.fieldByName(u"ID_TOVAR").asInteger(), 1);
    tovar.moveTo(int(other - 1)); // follows the source's current row again
    ASSERT_EQ(tovar.fieldByName(u"ID_TOVAR").asInteger(), other);
    EXPECT_EQ(q.fieldByName(u"ID_TOVAR").asInteger(), other);
    EXPECT_EQ(rows(q).size(), t.scalar(QStringLiteral("SELECT count(*) FROM TOV_SALE T JOIN DOC_SALE D ON D.ID_SALE = T.ID_SALE "
                                                      "WHERE T.ID_TOVAR = %1")
                                           .arg(other)));
}

TEST_F(PagingTest, ScrollingOnAfterWritesShowsEveryRowOnce)
{
    Query q(db(), QStringLiteral("Q"));
    q.setSql(QStringLiteral("SELECT T.ID_TOVAR_SALE, T.SUMMA FROM DOC_SALE D JOIN TOV_SALE T ON D.ID_SALE = T.ID_SALE "
                            "WHERE T.ID_TOVAR = :ID_TOVAR"));
    q.setParam(QStringLiteral("ID_TOVAR"), 1);
    q.open();
    q.moveTo(100);
    // Lines appear and disappear behind the rows not read yet, as another window's post would.
    t.exec(QStringLiteral("DELETE FROM TOV_SALE WHERE ID_TOVAR = 1 AND ID_TOVAR_SALE > 2500"));
    t.exec(QStringLiteral("INSERT INTO TOV_SALE (ID_SALE, ID_TOVAR, SUMMA) VALUES (5, 1, 123456.78), (6, 1, 1)"));
    QSet<qint64> seen;
    q.first();
    do {
        const qint64 id = q.fieldByName(u"ID_TOVAR_SALE").asInteger();
        EXPECT_FALSE(seen.contains(id)) << "row " << id << " twice";
        seen.insert(id);
    } while (q.next());
    const qint64 stored = t.scalar(QStringLiteral("SELECT count(*) FROM TOV_SALE T JOIN DOC_SALE D ON D.ID_SALE = T.ID_SALE "
                                                  "WHERE T.ID_TOVAR = 1"));
    // The rows read before the change were none of those deleted: every stored row shows once.
    EXPECT_EQ(seen.size(), stored);
    EXPECT_TRUE(seen.contains(t.scalar(QStringLiteral("SELECT max(rowid) FROM TOV_SALE"))));
    q.reopen();
    EXPECT_EQ(rows(q).size(), stored);
    t.reopen(); // and from a fresh connection
    Query again(*t.db, QStringLiteral("Q"));
    again.setSql(q.sql());
    again.setParam(QStringLiteral("ID_TOVAR"), 1);
    again.open();
    EXPECT_EQ(rows(again).size(), stored);
}

TEST_F(PagingTest, LiveRowsPostedBeforeTheEndAreShownOnce)
{
    Database::Action act(db());
    auto ins = db().prepare(QStringLiteral("INSERT INTO DEKLAR (N_DECLAR, ID_TOVAR) VALUES (?1, 1)"));
    for (int i = 0; i < 500; ++i) {
        ins.bind(1, QStringLiteral("10130030/%1").arg(i, 6, 10, QLatin1Char('0')));
        ins.run();
        ins.reset();
    }
    act.commit();
    Query q(db(), QStringLiteral("SelectDeclQry"));
    q.setSql(QStringLiteral("SELECT * FROM DEKLAR WHERE ID_TOVAR = :ID_TOVAR"));
    q.setUpdateTable(QStringLiteral("DEKLAR.db"));
    q.setParam(QStringLiteral("ID_TOVAR"), 1);
    q.open();
    ASSERT_LT(q.rowCount(), 500);
    q.moveTo(10);
    q.edit();
    q.fieldByName(u"N_DECLAR").setAsString(QStringLiteral("изменена"));
    q.post();
    EXPECT_EQ(q.fieldByName(u"N_DECLAR").asString(), QStringLiteral("изменена"));
    q.append();
    q.fieldByName(u"N_DECLAR").setAsString(QStringLiteral("новая"));
    q.fieldByName(u"ID_TOVAR").setAsInteger(1);
    q.post();
    EXPECT_EQ(q.fieldByName(u"N_DECLAR").asString(), QStringLiteral("новая"));
    QStringList got = rows(q);
    EXPECT_EQ(got.size(), 501);
    EXPECT_EQ(got.filter(QStringLiteral("изменена")).size(), 1);
    EXPECT_EQ(got.filter(QStringLiteral("новая")).size(), 1);
    EXPECT_EQ(QSet<QString>(got.begin(), got.end()).size(), 501);
}

} // namespace
