// A spooled query (a report's) must give exactly the rows the same query read at once gives,
// through the dataset and through its walk, without the walk filling the dataset, and must
// leave no temporary table behind.
#include "Query.h"
#include "SkewedSales.h"
#include "TempDatabase.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QLocale>
#include <QThread>
#include <gtest/gtest.h>
#include <memory>
#include <random>

using namespace varnok;
using varnok::testing::bestSellerSkewed;
using varnok::testing::lookAlikeNames;
using varnok::testing::TempDatabase;

namespace {

struct SpoolTest : ::testing::Test {
    TempDatabase t;
    Database &db() { return *t.db; }
    static constexpr int products = 300;
    static constexpr int lines = 2500;

    // Skewed sales of a year: product 1 carries most lines, names differ only in case, some
    // dates are empty, amounts run to six digits and more.
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        std::mt19937 rnd(11);
        Database::Action act(db());
        auto good = db().prepare(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, SHIFR) VALUES (?1, ?2, ?3)"));
        const QStringList &names = lookAlikeNames();
        for (int i = 0; i < products; ++i) {
            good.bind(1, names[i % names.size()] + QString::number(i / 7));
            good.bind(2, 1 + i % 3);
            good.bind(3, QStringLiteral("Ш-%1").arg(i + 1));
            good.run();
            good.reset();
        }
        auto doc = db().prepare(QStringLiteral("INSERT INTO DOC_SALE (DATA_SALE, N_NAKLAD, CLIENT) VALUES (?1, ?2, ?3)"));
        for (int d = 0; d < 400; ++d) {
            doc.bind(1, d % 13 == 0 ? QVariant() : QVariant(QDate(2024, 1, 1).addDays(d % 366).toString(Qt::ISODate)));
            doc.bind(2, QString::number(d + 1));
            doc.bind(3, QStringLiteral("ООО «Клиент %1»").arg(d % 23));
            doc.run();
            doc.reset();
        }
        auto line = db().prepare(QStringLiteral("INSERT INTO TOV_SALE (ID_SALE, ID_TOVAR, KOLVO_TOVAR, PRICE, SUMMA) "
                                                "VALUES (?1, ?2, ?3, ?4, ?5)"));
        for (int l = 0; l < lines; ++l) {
            const int tovar = bestSellerSkewed(rnd, products);
            const double price = 1000 + (rnd() % 90000000) / 100.0;
            const int kolvo = 1 + int(rnd() % 40);
            line.bind(1, 1 + int(rnd() % 400));
            line.bind(2, tovar);
            line.bind(3, kolvo);
            line.bind(4, price);
            line.bind(5, price * kolvo);
            line.run();
            line.reset();
        }
        act.commit();
    }

    static QString text(const QVariant &v) { return v.isNull() ? QStringLiteral("<null>") : v.toString(); }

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
                r << text(ds.field(c).value());
            out << r.join(QLatin1Char('|'));
        } while (ds.next());
        return out;
    }

    // Up to n more rows of a walk, as text, onto seen; the first columns of each row.
    static void take(QueryWalk &walk, int columns, QStringList &seen, qsizetype n)
    {
        for (qsizetype i = 0; i < n && walk.next(); ++i) {
            QStringList r;
            for (int col = 0; col < columns; ++col)
                r << text(walk.value(col));
            seen << r.join(QLatin1Char('|'));
        }
    }

    // The rows as text, read through a walk of the query; fields looked up by name.
    static QStringList walked(Query &q, bool once = false)
    {
        QStringList out;
        auto w = q.walk(once);
        EXPECT_TRUE(w) << q.sql().toStdString();
        if (!w)
            return out;
        while (w->next()) {
            QStringList r;
            for (int c = 0; c < q.fieldCount(); ++c)
                r << text(w->value(w->fieldIndex(q.fieldDef(c).name)));
            out << r.join(QLatin1Char('|'));
        }
        EXPECT_FALSE(w->next()) << "a finished walk starts again";
        return out;
    }

    // SQLite's spools are temporary tables, a server's are held cursors.
    qint64 spoolTables()
    {
        return t.scalar(t.isServer() ? QStringLiteral("SELECT count(*) FROM pg_cursors WHERE name LIKE 'varnok_spool%'")
                                     : QStringLiteral("SELECT count(*) FROM sqlite_temp_master WHERE type = 'table'"));
    }

    void setParams(Query &q, int tovar, const QDate &from, const QDate &to)
    {
        q.setParam(QStringLiteral("ID_TOVAR"), tovar);
        q.setParam(QStringLiteral("START_PERIOD"), from);
        q.setParam(QStringLiteral("END_PERIOD"), to);
    }
};

// Sorted results of the shapes the reports use: names in Russian order, keys that repeat,
// computed columns, descending order, a period that finds nothing.
const char *const sortedQueries[] = {
    "SELECT T.NAME_TOVAR, T.SHIFR, L.KOLVO_TOVAR, L.PRICE, D.DATA_SALE, D.CLIENT FROM TOVAR T "
    "JOIN TOV_SALE L ON L.ID_TOVAR = T.ID_TOVAR JOIN DOC_SALE D ON D.ID_SALE = L.ID_SALE "
    "WHERE D.DATA_SALE BETWEEN :START_PERIOD AND :END_PERIOD "
    "ORDER BY T.NAME_TOVAR COLLATE RU, T.ID_TOVAR, D.DATA_SALE, L.ID_TOVAR_SALE",
    "SELECT D.CLIENT, L.KOLVO_TOVAR * L.PRICE AS AMOUNT, L.KOLVO_TOVAR + 0.5 AS HALF, D.DATA_SALE FROM DOC_SALE D "
    "JOIN TOV_SALE L ON L.ID_SALE = D.ID_SALE WHERE L.ID_TOVAR = :ID_TOVAR "
    "ORDER BY D.CLIENT COLLATE RU, D.DATA_SALE DESC, L.ID_TOVAR_SALE",
    "SELECT ID_KATEG, COUNT(*) AS N, SUM(SUMMA) AS S FROM TOV_SALE L JOIN TOVAR T USING (ID_TOVAR) "
    "GROUP BY ID_KATEG ORDER BY S DESC",
    "SELECT L.ID_TOVAR_SALE, L.SUMMA FROM TOV_SALE L JOIN DOC_SALE D ON D.ID_SALE = L.ID_SALE "
    "WHERE D.DATA_SALE BETWEEN :END_PERIOD AND :START_PERIOD ORDER BY L.SUMMA",
};

TEST_F(SpoolTest, SpooledResultsGiveTheRowsReadAtOnceWithoutHoldingThem)
{
    for (const char *sql : sortedQueries) {
        Query whole(db(), QStringLiteral("Whole")), spooled(db(), QStringLiteral("Spooled"));
        spooled.setSpooled(true);
        for (Query *q : {&whole, &spooled}) {
            q->setSql(QString::fromUtf8(sql));
            setParams(*q, 1, QDate(2024, 2, 1), QDate(2024, 11, 30));
            q->open();
        }
        const QStringList expected = rows(whole);
        const int held = spooled.rowCount();
        EXPECT_EQ(walked(spooled), expected) << sql;
        // The walk reads the spool itself: the dataset holds what it held, its cursor stays.
        EXPECT_EQ(spooled.rowCount(), held) << sql;
        EXPECT_EQ(spooled.recNo(), expected.isEmpty() ? -1 : 0) << sql;
        if (expected.size() > 200) {
            EXPECT_LT(held, expected.size() / 2) << "read at once: " << sql;
        }
        EXPECT_EQ(rows(spooled), expected) << sql;
        EXPECT_EQ(walked(spooled), expected) << "a second walk: " << sql;
        // The field types are the ones the dataset read at once has.
        ASSERT_EQ(spooled.fieldCount(), whole.fieldCount()) << sql;
        for (int c = 0; c < whole.fieldCount(); ++c)
            EXPECT_EQ(spooled.fieldDef(c).type, whole.fieldDef(c).type) << sql << " field " << c;
    }
    EXPECT_EQ(spoolTables(), 0) << "every spool is dropped with its query";
}

TEST_F(SpoolTest, AWalkKeepsTheRowsOfItsOpenAndItsSpoolUntilItEnds)
{
    const QString sql = QString::fromUtf8(sortedQueries[1]);
    Query whole(db(), QStringLiteral("Whole")), spooled(db(), QStringLiteral("Spooled"));
    whole.setSql(sql);
    spooled.setSql(sql);
    spooled.setSpooled(true);
    setParams(whole, 1, {}, {});
    whole.open();
    const QStringList best = rows(whole);
    whole.close();
    setParams(whole, 2, {}, {});
    whole.open();
    const QStringList other = rows(whole);
    ASSERT_GT(best.size(), 1000);
    ASSERT_FALSE(other.isEmpty());
    ASSERT_NE(best, other);

    setParams(spooled, 1, {}, {});
    spooled.open();
    auto walk = spooled.walk();
    ASSERT_TRUE(walk);
    QStringList seen;
    take(*walk, 4, seen, 700); // past the first page of the walk
    // The query is opened again on another product while the walk is half-way.
    spooled.close();
    setParams(spooled, 2, {}, {});
    spooled.open();
    EXPECT_EQ(spoolTables(), 2);
    EXPECT_EQ(rows(spooled), other);
    EXPECT_EQ(walked(spooled), other);
    take(*walk, 4, seen, best.size());
    EXPECT_EQ(seen, best) << "the walk kept to the rows of its own open";
    walk.reset();
    EXPECT_EQ(spoolTables(), 1);
    spooled.close();
    EXPECT_EQ(spoolTables(), 0);
}

// A live result is edited in place and is read as before; a result the plan could read in key
// order is spooled all the same, so its walk leaves the dataset alone too.
TEST_F(SpoolTest, LiveResultsAreNotSpooledOrderedOnesAre)
{
    const char *const ordered =
        "SELECT KOLVO_TOVAR, SUMMA FROM TOV_SALE WHERE ID_TOVAR = :ID_TOVAR ORDER BY ID_TOVAR_SALE";
    struct Case {
        const char *sql;
        const char *updateTable;
        bool spooled;
    };
    const Case cases[] = {
        {ordered, "", true},
        {ordered, "TOV_SALE", false},
        {"SELECT NAME_TOVAR, SHIFR FROM TOVAR ORDER BY NAME_TOVAR COLLATE RU DESC", "TOVAR", false},
    };
    for (const Case &c : cases) {
        Query q(db(), QStringLiteral("Q")), whole(db(), QStringLiteral("Whole"));
        q.setSpooled(true);
        for (Query *x : {&q, &whole}) {
            x->setSql(QString::fromUtf8(c.sql));
            x->setUpdateTable(QString::fromUtf8(c.updateTable));
            x->setParam(QStringLiteral("ID_TOVAR"), 1);
            x->open();
        }
        EXPECT_EQ(bool(q.walk()), c.spooled) << c.sql;
        EXPECT_EQ(spoolTables(), c.spooled ? 1 : 0) << c.sql;
        const int held = q.rowCount();
        if (c.spooled) {
            EXPECT_EQ(walked(q), rows(whole)) << c.sql;
            EXPECT_EQ(q.rowCount(), held) << c.sql;
        }
        EXPECT_EQ(rows(q), rows(whole)) << c.sql;
    }
    Query closed(db(), QStringLiteral("Closed"));
    closed.setSpooled(true);
    closed.setSql(QString::fromUtf8(sortedQueries[0]));
    EXPECT_FALSE(closed.walk());
}

// The report's order by product, from the period's documents; and its lead: the same rows in
// the same order, reached from the goods in turn.
const char *const byProduct =
    "SELECT T.ID_TOVAR, T.NAME_TOVAR, L.KOLVO_TOVAR, L.PRICE, D.DATA_SALE, D.CLIENT, L.ID_TOVAR_SALE "
    "FROM DOC_SALE D JOIN TOV_SALE L ON L.ID_SALE = D.ID_SALE JOIN TOVAR T ON T.ID_TOVAR = L.ID_TOVAR "
    "WHERE D.DATA_SALE BETWEEN :START_PERIOD AND :END_PERIOD ORDER BY T.ID_TOVAR, D.DATA_SALE, L.ID_TOVAR_SALE";
const char *const byProductLead =
    "SELECT T.ID_TOVAR, T.NAME_TOVAR, L.KOLVO_TOVAR, L.PRICE, D.DATA_SALE, D.CLIENT, L.ID_TOVAR_SALE "
    "FROM TOVAR T CROSS JOIN TOV_SALE L ON L.ID_TOVAR = T.ID_TOVAR CROSS JOIN DOC_SALE D ON D.ID_SALE = L.ID_SALE "
    "WHERE D.DATA_SALE BETWEEN :START_PERIOD AND :END_PERIOD ORDER BY T.ID_TOVAR, D.DATA_SALE, L.ID_TOVAR_SALE";

// A led result gives the rows of the query read at once, through the dataset and its walk:
// the first page from the lead without spooling anything, the rest from a spool begun after it.
// A lead that does not pay is not read; a lead that gives every row leaves nothing to spool.
// A server's lead is the result's own text, planned for its first rows: always read there.
TEST_F(SpoolTest, ALedResultGivesItsFirstPageFromTheLeadAndTheRestFromTheSpool)
{
    struct Case {
        const char *what;
        QDate from, to;
        const char *worth;
        bool led;       // the lead is read
        bool longer;    // more rows than the lead's first page
        bool broken = false; // the lead names an index the file lacks
    } cases[] = {
        {"a year", QDate(2024, 1, 1), QDate(2024, 12, 31), "", true, true},
        {"a year, the lead paying", QDate(2024, 1, 1), QDate(2024, 12, 31),
         "SELECT count(*) > 10 FROM DOC_SALE WHERE DATA_SALE BETWEEN :START_PERIOD AND :END_PERIOD", true, true},
        {"a year, the lead not paying", QDate(2024, 1, 1), QDate(2024, 12, 31),
         "SELECT count(*) > 100000 FROM DOC_SALE WHERE DATA_SALE BETWEEN :START_PERIOD AND :END_PERIOD", false, true},
        {"a fortnight", QDate(2024, 3, 1), QDate(2024, 3, 14), "", true, false},
        {"nothing", QDate(2030, 1, 1), QDate(2030, 12, 31), "", true, false},
        {"a lead this file cannot run", QDate(2024, 1, 1), QDate(2024, 12, 31), "", false, true, true},
        {"a worth this file cannot tell", QDate(2024, 1, 1), QDate(2024, 12, 31), "SELECT NO_SUCH_COLUMN", false,
         true},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.what);
        c.led = c.led || t.isServer();
        Query whole(db(), QStringLiteral("Whole")), led(db(), QStringLiteral("Led"));
        whole.setSql(QString::fromUtf8(byProduct));
        led.setSql(QString::fromUtf8(byProduct));
        led.setSpooled(true);
        QString lead = QString::fromUtf8(byProductLead);
        if (c.broken)
            lead.replace(QStringLiteral("FROM TOVAR T"), QStringLiteral("FROM TOVAR T INDEXED BY NO_SUCH_INDEX"));
        led.setLead(lead, QString::fromUtf8(c.worth));
        setParams(whole, 0, c.from, c.to);
        setParams(led, 0, c.from, c.to);
        whole.open();
        const QStringList expected = rows(whole);
        ASSERT_EQ(expected.size() > 512, c.longer) << expected.size();

        led.open();
        EXPECT_EQ(spoolTables(), c.led ? 0 : 1) << "the open reads the lead, not the whole result";
        auto walk = led.walk();
        ASSERT_TRUE(walk);
        QStringList seen;
        take(*walk, led.fieldCount(), seen, 512);
        EXPECT_EQ(spoolTables(), c.led ? 0 : 1) << "the first page is read without spooling";
        take(*walk, led.fieldCount(), seen, expected.size());
        EXPECT_EQ(seen, expected);
        EXPECT_EQ(spoolTables(), c.longer || !c.led ? 1 : 0);
        walk.reset();
        EXPECT_EQ(rows(led), expected);
        EXPECT_EQ(walked(led), expected) << "a second walk";
        ASSERT_EQ(led.fieldCount(), whole.fieldCount());
        for (int col = 0; col < led.fieldCount(); ++col)
            EXPECT_EQ(led.fieldDef(col).type, whole.fieldDef(col).type) << col;
    }
    EXPECT_EQ(spoolTables(), 0);
}

// A walk made once to the end reads its rows straight from the statement: the rows, order and
// types of the query read at once, with no spool made for it on SQLite, whether the open read
// a lead first or not; a spool the open has filled already is read as it is. The query's own
// walks and rows are as before afterwards.
TEST_F(SpoolTest, AWalkMadeOnceReadsStraightFromTheStatement)
{
    struct Case {
        const char *what, *sql, *lead;
    } cases[] = {
        {"led", byProduct, byProductLead},
        {"sorted whole at open", sortedQueries[0], ""},
        {"computed columns", sortedQueries[1], ""},
        {"nothing found", sortedQueries[3], ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Query whole(db(), QStringLiteral("Whole")), once(db(), QStringLiteral("Once"));
        for (Query *q : {&whole, &once}) {
            q->setSql(QString::fromUtf8(c.sql));
            setParams(*q, 1, QDate(2024, 1, 1), QDate(2024, 12, 31));
        }
        once.setSpooled(true);
        once.setLead(QString::fromUtf8(c.lead));
        whole.open();
        const QStringList expected = rows(whole);
        once.open();
        const qint64 before = spoolTables();
        if (*c.lead && !t.isServer()) {
            EXPECT_EQ(before, 0) << "the open read the lead alone";
        }
        EXPECT_EQ(walked(once, true), expected);
        // A server's walk reads the held cursor: after a lead's first page the rest is held.
        const qint64 after = t.isServer() && *c.lead && expected.size() > 512 ? 1 : before;
        EXPECT_EQ(spoolTables(), after) << "no spool is made for a walk made once";
        EXPECT_EQ(walked(once), expected) << "a walk of the spool afterwards";
        EXPECT_EQ(rows(once), expected);
        EXPECT_EQ(walked(once, true), expected) << "once more, the spool made meanwhile";
        // A walk made once reads a column of a row when asked for it: some columns alone, from
        // the last, each asked twice, give the same values.
        {
            QStringList part, expectedPart;
            for (const QString &row : expected) {
                const QStringList values = row.split(QLatin1Char('|'));
                QStringList r;
                for (qsizetype col = values.size() - 1; col >= 0; col -= 2)
                    r << values[col];
                expectedPart << r.join(QLatin1Char('|'));
            }
            auto w = once.walk(true);
            ASSERT_TRUE(w);
            while (w->next()) {
                QStringList r;
                for (int col = once.fieldCount() - 1; col >= 0; col -= 2) {
                    const int index = w->fieldIndex(once.fieldDef(col).name);
                    const QString first = text(w->value(index));
                    EXPECT_EQ(text(w->value(index)), first) << "asked again";
                    r << first;
                }
                part << r.join(QLatin1Char('|'));
            }
            EXPECT_EQ(part, expectedPart);
            EXPECT_FALSE(w->value(0).isValid()) << "past the end no row";
        }
        ASSERT_EQ(once.fieldCount(), whole.fieldCount());
        for (int col = 0; col < once.fieldCount(); ++col)
            EXPECT_EQ(once.fieldDef(col).type, whole.fieldDef(col).type) << col;
    }
    EXPECT_EQ(spoolTables(), 0);
}

// A result only walks read reads nothing at its open, neither its lead nor a spool: the walk
// made once then gives the rows, order and types of the query read at once with no spool made
// for it on SQLite; a walk that is not made once fills the spool as before.
TEST_F(SpoolTest, AResultOnlyWalksReadIsNotReadAtItsOpen)
{
    struct Case {
        const char *what, *sql, *lead;
    } cases[] = {
        {"led", byProduct, byProductLead},
        {"sorted whole", sortedQueries[0], ""},
        {"computed columns", sortedQueries[1], ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Query whole(db(), QStringLiteral("Whole")), walked_(db(), QStringLiteral("Walked"));
        for (Query *q : {&whole, &walked_}) {
            q->setSql(QString::fromUtf8(c.sql));
            setParams(*q, 1, QDate(2024, 1, 1), QDate(2024, 12, 31));
        }
        walked_.setSpooled(true);
        walked_.setLead(QString::fromUtf8(c.lead));
        walked_.setWalksOnly(true);
        whole.open();
        const QStringList expected = rows(whole);
        ASSERT_GT(expected.size(), 600) << "more than a page";
        const qint64 before = spoolTables();
        walked_.open();
        EXPECT_TRUE(walked_.active());
        EXPECT_EQ(walked_.rowCount(), 0) << "no row read at the open";
        EXPECT_EQ(spoolTables(), before);
        EXPECT_EQ(walked(walked_, true), expected);
        if (!t.isServer()) {
            EXPECT_EQ(spoolTables(), before) << "no spool for a walk made once";
        }
        EXPECT_EQ(walked(walked_), expected) << "a walk that is not made once fills the spool";
        // The values come typed as the query read at once types its fields.
        {
            auto w = walked_.walk(true);
            ASSERT_TRUE(w && w->next());
            whole.first();
            ASSERT_EQ(walked_.fieldCount(), whole.fieldCount());
            for (int col = 0; col < whole.fieldCount(); ++col)
                EXPECT_EQ(w->value(w->fieldIndex(whole.fieldDef(col).name)).typeId(), whole.field(col).value().typeId())
                    << col;
        }
        // Opened for the dataset's own rows again, it reads them as before.
        walked_.close();
        walked_.setWalksOnly(false);
        walked_.open();
        EXPECT_EQ(rows(walked_), expected);
    }
    EXPECT_EQ(spoolTables(), 0);
}

// The first page and the rest are one state of the books: another workstation's line written
// meanwhile waits until the rest is spooled (at the next read, or when nothing reads on for a
// while), and shows in the next open, not half-way through this one.
TEST_F(SpoolTest, TheLedFirstPageAndTheRestAreOneStateOfTheBooks)
{
    if (t.isServer())
        GTEST_SKIP() << "a server plans the query as written: no lead";
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "query_spool_test";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // for the timer that ends a lead's wait
    }
    Query whole(db(), QStringLiteral("Whole"));
    whole.setSql(QString::fromUtf8(byProduct));
    setParams(whole, 0, QDate(2024, 1, 1), QDate(2024, 12, 31));
    whole.open();
    const QStringList before = rows(whole);
    ASSERT_GT(before.size(), 1024);

    Database other;
    other.setSchema(&schema());
    other.openFile(db().path());
    other.setLockWait(0);
    auto write = [&] {
        try {
            Database::Action act(other);
            other.exec(QStringLiteral("INSERT INTO TOV_SALE (ID_SALE, ID_TOVAR, KOLVO_TOVAR, PRICE, SUMMA) "
                                      "SELECT ID_SALE, 1, 3, 1234567.5, 3703702.5 FROM DOC_SALE "
                                      "WHERE DATA_SALE = (SELECT min(DATA_SALE) FROM DOC_SALE)"));
            act.commit();
            return true;
        } catch (const DataError &e) {
            EXPECT_EQ(e.kind(), DataErrorKind::Busy) << e.message().toStdString();
            return false;
        }
    };

    for (bool readOn : {true, false}) {
        SCOPED_TRACE(readOn ? "the walk reads on" : "nothing reads on");
        Query led(db(), QStringLiteral("Led"));
        led.setSql(QString::fromUtf8(byProduct));
        led.setSpooled(true);
        led.setLead(QString::fromUtf8(byProductLead));
        setParams(led, 0, QDate(2024, 1, 1), QDate(2024, 12, 31));
        whole.close();
        whole.open();
        const QStringList expected = rows(whole);
        led.open();
        auto walk = led.walk();
        QStringList seen;
        take(*walk, led.fieldCount(), seen, 100);
        EXPECT_FALSE(write()) << "the books are held while the first page is read";
        if (readOn) {
            take(*walk, led.fieldCount(), seen, 600);
        } else {
            QElapsedTimer t;
            t.start();
            while (spoolTables() == 0 && t.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_EQ(spoolTables(), 1) << "the rest is spooled when nothing reads on";
        }
        EXPECT_TRUE(write()) << "once the rest is spooled, the books are free";
        take(*walk, led.fieldCount(), seen, expected.size());
        EXPECT_EQ(seen, expected);
        led.close();
        led.open();
        EXPECT_EQ(walked(led), rows(led));
        EXPECT_GT(rows(led).size(), expected.size()) << "the new lines show in the next open";
    }
}

// On a server the first page is read on a connection of its own, whose snapshot the held rest
// then takes: another workstation's lines committed meanwhile (whether the walk reads on at
// once, nothing reads on for a while, or the rest is held already) are not in this report, and
// show in the next open. Nobody waits for the report.
TEST_F(SpoolTest, OnAServerTheReportShowsTheBooksAsTheyStoodAtItsOpen)
{
    if (!t.isServer())
        GTEST_SKIP() << "on a file the lead holds the books instead (above)";
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "query_spool_test";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv); // for the timer that ends a lead's wait
    }
    Database other;
    other.setSchema(&schema());
    other.openAlias(t.alias());
    other.setLockWait(2000);
    int written = 0;
    auto write = [&] {
        Database::Action act(other);
        other.exec(QStringLiteral("INSERT INTO TOV_SALE (ID_SALE, ID_TOVAR, KOLVO_TOVAR, PRICE, SUMMA) "
                                  "SELECT ID_SALE, 1 + ID_SALE % 5, 3, 1234567.5, 3703702.5 FROM DOC_SALE "
                                  "WHERE DATA_SALE BETWEEN '2024-01-01' AND '2024-12-31'"));
        other.exec(QStringLiteral("UPDATE TOV_SALE SET PRICE = PRICE + 1 WHERE ID_TOVAR_SALE % 3 = 0"));
        act.commit();
        ++written;
    };
    enum class When { ReadOn, NothingReadsOn, RestHeld };
    for (When when : {When::ReadOn, When::NothingReadsOn, When::RestHeld}) {
        SCOPED_TRACE(int(when));
        Query whole(db(), QStringLiteral("Whole")), led(db(), QStringLiteral("Led"));
        for (Query *q : {&whole, &led}) {
            q->setSql(QString::fromUtf8(byProduct));
            setParams(*q, 0, QDate(2024, 1, 1), QDate(2024, 12, 31));
        }
        led.setSpooled(true);
        led.setLead(QString::fromUtf8(byProductLead));
        whole.open();
        const QStringList expected = rows(whole);
        ASSERT_GT(expected.size(), 1024);
        led.open();
        auto walk = led.walk();
        QStringList seen;
        take(*walk, led.fieldCount(), seen, when == When::RestHeld ? 700 : 100);
        EXPECT_EQ(spoolTables(), when == When::RestHeld ? 1 : 0);
        ASSERT_NO_THROW(write()) << "the report holds no writer";
        if (when == When::NothingReadsOn) {
            QElapsedTimer clock;
            clock.start();
            while (spoolTables() == 0 && clock.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            EXPECT_EQ(spoolTables(), 1) << "the rest is held when nothing reads on";
        }
        take(*walk, led.fieldCount(), seen, expected.size());
        EXPECT_EQ(seen, expected);
        walk.reset();
        EXPECT_EQ(rows(led), expected) << "the query's own rows";
        EXPECT_EQ(walked(led), expected) << "a second walk";
        led.close();
        led.open();
        whole.close();
        whole.open();
        const QStringList now = rows(whole);
        EXPECT_GT(now.size(), expected.size());
        EXPECT_EQ(walked(led), now) << "the next open shows what was written";
    }
    EXPECT_EQ(written, 3);
}

// A server that ends transactions left idle (idle_in_transaction_session_timeout, set by its
// administrator) does not end a report whose next page is read later than that: the first
// page's transaction is the program's to end.
TEST_F(SpoolTest, OnAServerAReportOutlivesTheLimitOnIdleTransactions)
{
    if (!t.isServer())
        GTEST_SKIP() << "a file has no such limit";
    db().exec(QStringLiteral("ALTER DATABASE %1 SET idle_in_transaction_session_timeout = 200").arg(t.server->name()));
    t.reopen();
    ASSERT_EQ(t.scalar(QStringLiteral("SELECT setting::int FROM pg_settings WHERE name = 'idle_in_transaction_session_timeout'")),
              200);
    Query whole(db(), QStringLiteral("Whole")), led(db(), QStringLiteral("Led"));
    for (Query *q : {&whole, &led}) {
        q->setSql(QString::fromUtf8(byProduct));
        setParams(*q, 0, QDate(2024, 1, 1), QDate(2024, 12, 31));
    }
    led.setSpooled(true);
    led.setLead(QString::fromUtf8(byProductLead));
    whole.open();
    const QStringList expected = rows(whole);
    led.open();
    auto walk = led.walk();
    QStringList seen;
    take(*walk, led.fieldCount(), seen, 100);
    QThread::msleep(700);
    ASSERT_NO_THROW(take(*walk, led.fieldCount(), seen, expected.size()));
    EXPECT_EQ(seen, expected);
}

namespace {

// Sessions of the test's database on the server, this connection's among them; a session just
// ended may show for a moment.
qint64 sessions(TempDatabase &t, qint64 expected)
{
    QElapsedTimer clock;
    clock.start();
    qint64 n = 0;
    do {
        n = t.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"));
        if (n != expected)
            QThread::msleep(20);
    } while (n != expected && clock.elapsed() < 5000);
    return n;
}

} // namespace

// A report closed part-way leaves nothing on the server: the first page's connection ends
// once the rest is held, or with the report; the held rest goes with the report. Where the
// query's connection is inside an action when the rest is held, that connection keeps it and
// ends with the report.
TEST_F(SpoolTest, OnAServerAReportClosedPartWayLeavesNoSessionNorCursor)
{
    if (!t.isServer())
        GTEST_SKIP() << "a file has no sessions";
    struct Case {
        const char *what;
        qint64 read;               // rows read before the close
        bool inAction;             // the rest is held while the connection is in an action
        qint64 openSessions, held; // while the report is open
    } cases[] = {
        {"closed after the first rows", 100, false, 2, 0},
        {"closed after the first page, the rest held", 700, false, 1, 1},
        {"read to the end", 100000, false, 1, 1},
        {"the rest held during an action", 700, true, 2, 0},
    };
    ASSERT_EQ(sessions(t, 1), 1);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Query led(db(), QStringLiteral("Led"));
        led.setSql(QString::fromUtf8(byProduct));
        setParams(led, 0, QDate(2024, 1, 1), QDate(2024, 12, 31));
        led.setSpooled(true);
        led.setLead(QString::fromUtf8(byProductLead));
        led.open();
        auto walk = led.walk();
        QStringList seen;
        {
            std::unique_ptr<Database::Action> act;
            if (c.inAction)
                act = std::make_unique<Database::Action>(db());
            take(*walk, led.fieldCount(), seen, c.read);
            if (act)
                act->commit();
        }
        EXPECT_EQ(sessions(t, c.openSessions), c.openSessions);
        EXPECT_EQ(spoolTables(), c.held);
        walk.reset();
        led.close();
        EXPECT_EQ(sessions(t, 1), 1);
        EXPECT_EQ(spoolTables(), 0);
    }
}

// A login the server allows one connection only (its connection limit, or a full server) reads
// a big report all the same: the whole result is held at once on its one connection.
TEST_F(SpoolTest, OnAServerWithNoConnectionToSpareTheReportIsHeldWhole)
{
    if (!t.isServer())
        GTEST_SKIP() << "a file has no connections to count";
    const QString login = t.server->name() + QStringLiteral("_one");
    db().exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(login));
    db().exec(QStringLiteral("CREATE ROLE %1 LOGIN CONNECTION LIMIT 1").arg(login));
    db().exec(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(login));
    struct DropRole {
        TempDatabase &t;
        QString login;
        ~DropRole()
        {
            try {
                t.db->exec(QStringLiteral("DROP OWNED BY %1").arg(login));
                t.db->exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(login));
            } catch (const DataError &) {
            }
        }
    } dropRole{t, login};
    Query whole(db(), QStringLiteral("Whole"));
    whole.setSql(QString::fromUtf8(byProduct));
    setParams(whole, 0, QDate(2024, 1, 1), QDate(2024, 12, 31));
    whole.open();
    const QStringList expected = rows(whole);
    ASSERT_GT(expected.size(), 1024);
    {
        Database one;
        one.setSchema(&schema());
        one.openAlias(t.alias() + QStringLiteral(" user=") + login);
        Query led(one, QStringLiteral("Led"));
        led.setSql(QString::fromUtf8(byProduct));
        setParams(led, 0, QDate(2024, 1, 1), QDate(2024, 12, 31));
        led.setSpooled(true);
        led.setLead(QString::fromUtf8(byProductLead));
        led.open();
        EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = '%1'").arg(login)), 1);
        EXPECT_EQ(walked(led), expected);
        EXPECT_EQ(rows(led), expected);
    }
}

// A connection the server ends part-way through a report (the first page's, or the query's own
// once the rest is held there) ends the report with the program's Russian words, not a crash;
// the report opened again reads in full.
TEST_F(SpoolTest, OnAServerAReportWhoseConnectionEndsSaysSoInRussian)
{
    if (!t.isServer())
        GTEST_SKIP() << "a file's connection cannot be ended from outside";
    Database other;
    other.setSchema(&schema());
    other.openAlias(t.alias());
    for (const bool queryConnection : {false, true}) {
        SCOPED_TRACE(queryConnection ? "the query's connection" : "the first page's connection");
        Query whole(db(), QStringLiteral("Whole")), led(db(), QStringLiteral("Led"));
        for (Query *q : {&whole, &led}) {
            q->setSql(QString::fromUtf8(byProduct));
            setParams(*q, 0, QDate(2024, 1, 1), QDate(2024, 12, 31));
        }
        led.setSpooled(true);
        led.setLead(QString::fromUtf8(byProductLead));
        whole.open();
        const QStringList expected = rows(whole);
        led.open();
        auto walk = led.walk();
        QStringList seen;
        take(*walk, led.fieldCount(), seen, queryConnection ? 700 : 100);
        const qint64 mine = t.scalar(QStringLiteral("SELECT pg_backend_pid()"));
        auto ended = other.prepare(
            queryConnection ? QStringLiteral("SELECT pg_terminate_backend(?1)")
                            : QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
                                             "WHERE datname = current_database() AND pid <> ?1 AND pid <> pg_backend_pid()"));
        ended.bind(1, mine);
        ASSERT_TRUE(ended.step());
        ended.reset();
        QThread::msleep(200);
        try {
            take(*walk, led.fieldCount(), seen, expected.size());
            ADD_FAILURE() << "the rest was read without its connection";
        } catch (const DataError &e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral("Отчёт не дочитан: прервалась связь с сервером базы данных")))
                << e.message().toStdString();
            EXPECT_FALSE(e.message().contains(QLatin1String("SQLSTATE")));
            EXPECT_EQ(e.kind(), DataErrorKind::ConnectionLost);
        }
        EXPECT_LT(seen.size(), expected.size());
        walk.reset();
        led.close();
        led.open();
        EXPECT_EQ(walked(led), expected) << "opened again";
        led.close();
        EXPECT_EQ(sessions(t, 2), 2) << "this connection and the other's";
    }
}

// A wait for another workstation's lock on the first page's connection is told to the window
// as on the query's own, and ends with the same Russian words after the same wait.
TEST_F(SpoolTest, OnAServerTheFirstPagesConnectionTellsItsLockWaits)
{
    if (!t.isServer())
        GTEST_SKIP() << "a file's readers wait for no lock";
    Query led(db(), QStringLiteral("Led"));
    led.setSql(QString::fromUtf8(byProduct));
    setParams(led, 0, QDate(2024, 1, 1), QDate(2024, 12, 31));
    led.setSpooled(true);
    led.setLead(QString::fromUtf8(byProductLead));
    led.open(); // the query's own statement is prepared now, before the lock
    led.close();
    db().setLockWait(300);
    int told = 0;
    const LockWaitObserver before = Database::setLockWaitObserver([&] { ++told; });
    {
        Database other;
        other.setSchema(&schema());
        other.openAlias(t.alias());
        Database::Action act(other);
        other.exec(QStringLiteral("LOCK TABLE TOV_SALE IN ACCESS EXCLUSIVE MODE"));
        // What the query's own connection says of the same wait.
        Query plain(db(), QStringLiteral("Plain"));
        plain.setSql(QString::fromUtf8(sortedQueries[0]));
        setParams(plain, 0, QDate(2024, 1, 1), QDate(2024, 12, 31));
        QString own;
        try {
            plain.open();
            ADD_FAILURE() << "the query read past the lock";
        } catch (const DataError &e) {
            EXPECT_EQ(e.kind(), DataErrorKind::Busy) << e.message().toStdString();
            own = e.message();
        }
        EXPECT_GE(told, 1);
        told = 0;
        try {
            led.open();
            ADD_FAILURE() << "the report read past the lock";
        } catch (const DataError &e) {
            EXPECT_EQ(e.kind(), DataErrorKind::Busy) << e.message().toStdString();
            EXPECT_EQ(e.message(), own);
        }
        EXPECT_GE(told, 1) << "the first page's wait is told";
    }
    Database::setLockWaitObserver(before);
    led.close();
    led.open();
    EXPECT_GT(walked(led).size(), 1024) << "read once the lock is gone";
    led.close();
    EXPECT_EQ(sessions(t, 1), 1);
}

// An action that opens a spooled query and then fails takes the spool's table with it; the
// query put back afterwards reads its rows from a spool of its own.
TEST_F(SpoolTest, ARolledBackActionLeavesTheQueryReadable)
{
    const QString sql = QString::fromUtf8(sortedQueries[0]);
    Query whole(db(), QStringLiteral("Whole")), spooled(db(), QStringLiteral("Spooled"));
    whole.setSql(sql);
    spooled.setSql(sql);
    spooled.setSpooled(true);
    setParams(whole, 1, QDate(2024, 1, 1), QDate(2024, 12, 31));
    setParams(spooled, 1, QDate(2024, 1, 1), QDate(2024, 12, 31));
    whole.open();
    const QStringList expected = rows(whole);
    spooled.open();
    try {
        Database::Action act(db());
        db().exec(QStringLiteral("UPDATE TOV_SALE SET SUMMA = 0"));
        spooled.close();
        spooled.open();
        throw DataError(QStringLiteral("отказ"));
    } catch (const DataError &) {
    }
    ASSERT_TRUE(spooled.active());
    EXPECT_EQ(rows(spooled), expected);
    EXPECT_EQ(walked(spooled), expected);
}

} // namespace
