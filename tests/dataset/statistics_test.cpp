// A big file opened without planner statistics gets them, so that a period's report starts
// from the period's documents instead of walking every product's whole history.
#include "Database.h"
#include "TempDatabase.h"

#include <gtest/gtest.h>
#include <random>

using namespace varnok;
using varnok::testing::TempDatabase;

namespace {

// Ten years of sales, most lines on a few products; every product ticked for the report.
void fillTenYears(Database &db)
{
    // A fixed seed gives the same spread of lines on every run, so the planner is judged on the
    // same data.
    std::mt19937 rnd(11);
    Database::Action act(db);
    for (int s = 1; s <= 5; ++s) {
        db.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD, \"SELECT\") VALUES ('Склад №0%1', 'Y')").arg(s));
        for (int g = 0; g < 4; ++g)
            db.exec(QStringLiteral("INSERT INTO \"GROUP\" (NAME_KATEG, ID_SKLAD) VALUES ('Группа %1', %2)").arg(g).arg(s));
    }
    for (int c = 0; c < 50; ++c)
        db.exec(QStringLiteral("INSERT INTO CLIENT (CLIENT, SEL) VALUES ('ООО «Клиент %1»', 'Y')").arg(c));
    auto good = db.prepare(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, \"SELECT\") VALUES (?1, ?2, 'Y')"));
    for (int i = 0; i < 2000; ++i) {
        good.bind(1, QStringLiteral("Товар %1").arg(i, 6, 10, QLatin1Char('0')));
        // Five stores with four groups each make 20 groups, and i % 20 puts 100 products into each
        // of them.
        good.bind(2, 1 + i % 20);
        good.run();
        good.reset();
    }
    auto doc = db.prepare(QStringLiteral("INSERT INTO DOC_SALE (DATA_SALE, ID_CLIENT, CLIENT) VALUES (?1, ?2, 'ООО')"));
    for (int d = 0; d < 3650; ++d) {
        doc.bind(1, QDate(2000, 1, 3).addDays(d).toString(Qt::ISODate));
        doc.bind(2, 1 + d % 50);
        doc.run();
        doc.reset();
    }
    auto line = db.prepare(QStringLiteral("INSERT INTO TOV_SALE (ID_SALE, ID_TOVAR, KOLVO_TOVAR, PRICE, SUMMA, COUNTRY) "
                                          "VALUES (?1, ?2, 3, 125000.5, 375001.5, 'Россия')"));
    for (int l = 0; l < 60000; ++l) {
        line.bind(1, 1 + l * 3650 / 60000);
        // Half the lines fall on the first 20 products, about 1500 each; the rest go over all
        // 2000, about 15 each. This skew makes a walk by product costly.
        line.bind(2, rnd() % 2 ? 1 + int(rnd() % 20) : 1 + int(rnd() % 2000));
        line.run();
        line.reset();
    }
    act.commit();
}

QStringList plan(Database &db, const QString &sql)
{
    // SQLite only plans the statement, so :A and :B can stay unbound. Column 3 of a plan row is
    // the readable detail, which names the index used.
    QStringList out;
    auto st = db.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    while (st.step())
        out << st.value(3).toString();
    return out;
}

TEST(Statistics, ABigFileWithoutStatisticsGetsThemAndPlansByDate)
{
    TempDatabase t;
    fillTenYears(*t.db);
    // The statistics must be gone before the file is opened again, or the rows counted below could
    // come from an earlier open.
    t.exec(QStringLiteral("DROP TABLE IF EXISTS sqlite_stat1"));
    t.reopen();
    EXPECT_GT(t.scalar(QStringLiteral("SELECT count(*) FROM sqlite_stat1 WHERE tbl = 'TOV_SALE'")), 0);
    const QStringList steps =
        plan(*t.db, QStringLiteral("SELECT T.NAME_TOVAR, L.KOLVO_TOVAR, D.DATA_SALE FROM SKLAD S "
                                   "JOIN \"GROUP\" G ON G.ID_SKLAD = S.ID_SKLAD JOIN TOVAR T ON T.ID_KATEG = G.ID_KATEG "
                                   "JOIN TOV_SALE L ON L.ID_TOVAR = T.ID_TOVAR JOIN DOC_SALE D ON D.ID_SALE = L.ID_SALE "
                                   "JOIN CLIENT C ON C.ID_CLIENT = D.ID_CLIENT "
                                   "WHERE T.\"SELECT\" = 'Y' AND C.SEL = 'Y' AND D.DATA_SALE BETWEEN :A AND :B "
                                   "ORDER BY T.ID_TOVAR, D.DATA_SALE, L.ID_TOVAR_SALE"));
    // The year's documents by their date index, their lines by document; no product's whole history.
    const std::string shown = steps.join(QLatin1Char('\n')).toStdString();
    // filter() matches substrings, so an index name is found inside a step's longer text. On
    // failure the whole plan is printed.
    EXPECT_EQ(steps.filter(QLatin1String("DOC_SALE_DATA_SALE")).size(), 1) << shown;
    EXPECT_EQ(steps.filter(QLatin1String("TOV_SALE_ID_SALE")).size(), 1) << shown;
    EXPECT_TRUE(steps.filter(QLatin1String("TOV_SALE_ID_TOVAR")).isEmpty()) << shown;
}

TEST(Statistics, ASmallFileIsLeftAsItIs)
{
    TempDatabase t;
    t.exec(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR) VALUES ('Гвоздь')"));
    t.reopen();
    // The query looks for the table itself, so even an empty sqlite_stat1 would fail the test.
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1'")), 0);
}

} // namespace
