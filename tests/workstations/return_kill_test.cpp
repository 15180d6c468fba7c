// A workstation killed (SIGKILL) in the middle of posting or un-posting a return leaves the
// books wholly as they were before the action or wholly as they are after it: the stock, the
// ledger, the return's state, its cash entry and the day's balances; `check` finds nothing once
// they are opened again, and the same action then goes through as if nothing had happened.
#include "CashDay.h"
#include "CheckDatabase.h"
#include "SharedBooks.h"
#include "StockDocuments.h"
#include "TempDatabase.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>
#include <map>
#include <tuple>

using namespace varnok;
using namespace varnok::testing;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

// The shared books with money in the cash book on both days, and for an un-posting the return
// posted first.
void seed(Database &db, const StockDocKind &k, qint64 doc, bool posted)
{
    books::seed(db);
    {
        Database::Action act(db);
        db.exec(QStringLiteral("INSERT INTO VH_KASSA (ID_KASSA, OT_KOGO, VHOD_ZA_CHTO, VHOD_SUMMA) VALUES "
                               "(1, 'Иванов Иван Иванович', 'за товар по накладной 1187', 348250.50), "
                               "(2, 'ООО \"Заря\"', 'оплата по счёту 2041', 1125000)"));
        db.exec(QStringLiteral("INSERT INTO IS_KASSA (ID_KASSA, KOMU, ISHOD_ZA_CHTO, ISHOD_SUMMA) VALUES "
                               "(1, 'Петров Пётр Петрович', 'аванс на командировку', 45000)"));
        recomputeCashDay(db, 1);
        recomputeCashDay(db, 2);
        act.commit();
    }
    if (posted)
        postStockDocument(db, k, doc);
}

// What the action may change, without the keys and times a second run gives otherwise.
QString dump(Database &db)
{
    QString out;
    for (const char *q : {"SELECT ID_TOVAR, OSTATOK FROM TOVAR ORDER BY ID_TOVAR",
                          "SELECT VID, ID_DOC, ID_LINE, ID_TOVAR, DATA_DVIG, KOLVO, PRICE FROM DVIG_TOV "
                          "ORDER BY VID, ID_DOC, ID_LINE, ID_TOVAR, DATA_DVIG",
                          "SELECT R.ID_VOZP, R.PROVEDEN, R.DOC_SUMMA, K.DATE_KASSA, I.ISHOD_SUMMA, I.KOMU, I.ISHOD_ZA_CHTO "
                          "FROM DOC_VOZP R LEFT JOIN KASSA K ON K.ID_KASSA = R.ID_KASSA "
                          "LEFT JOIN IS_KASSA I ON I.ID_ISHOD_KASSA = R.ID_ISHOD_KASSA ORDER BY R.ID_VOZP",
                          "SELECT ID_VOZV, PROVEDEN, DOC_SUMMA FROM DOC_VOZV ORDER BY ID_VOZV",
                          "SELECT K.DATE_KASSA, I.KOMU, I.ISHOD_ZA_CHTO, I.ISHOD_SUMMA FROM IS_KASSA I "
                          "LEFT JOIN KASSA K ON K.ID_KASSA = I.ID_KASSA ORDER BY K.DATE_KASSA, I.ISHOD_ZA_CHTO",
                          "SELECT DATE_KASSA, PRIHOD_OBOROT, RASHOD_OBOROT, ISHOD_OSTATOK, VHOD_OSTATOK FROM KASSA "
                          "ORDER BY DATE_KASSA, ID_KASSA"}) {
        auto st = db.prepare(QString::fromLatin1(q));
        while (st.step()) {
            for (int i = 0; i < st.columnCount(); ++i)
                out += st.value(i).toString() + QLatin1Char('|');
            out += QLatin1Char('\n');
        }
        out += QStringLiteral("--\n");
    }
    return out;
}

// What `check` says, empty when it finds nothing.
std::string checkProblems(Database &db) { return s((cli::databaseProblems(db) + cli::bookProblems(db)).join(u'\n')); }

struct Opened {
    Database db;
    explicit Opened(const QString &alias)
    {
        db.setSchema(&schema());
        db.openAlias(alias); // on SQLite the first to open the file after a kill puts back what was half written
    }
};

void act(Database &db, const StockDocKind &k, qint64 doc, bool post)
{
    if (post)
        postStockDocument(db, k, doc);
    else
        unpostStockDocument(db, k, doc);
}

struct KillCase {
    const char *name;
    const char *kind; // vozp, vozv
    bool post;        // false: un-post
    qint64 doc;
    const char *at; // the statement the workstation stops before ("-": after the commit)
    int nth;
};

// Customer return 2 gives its money back on a day the cash book does not have yet, so its
// posting makes the day; return 1 has its money on a day with other entries; both bring goods
// back «на склад» and as «брак».
const KillCase cases[] = {
    {"the goods back in the ledger, their write-off as «брак» not yet", "vozp", true, 2, "INSERT INTO DVIG_TOV", 2},
    {"the ledger written, the stock not moved", "vozp", true, 2, "UPDATE TOVAR", 1},
    {"the stock moved, the day made and the money paid out, its balances not written", "vozp", true, 2, "UPDATE KASSA", 1},
    {"everything written but the mark «проведён»", "vozp", true, 2, "UPDATE DOC_VOZP SET PROVEDEN", 1},
    {"at the commit", "vozp", true, 2, "COMMIT", 1},
    {"just after the commit", "vozp", true, 2, "-", 1},
    {"money on a day with other entries: paid out, the day's balances not written", "vozp", true, 1, "UPDATE KASSA", 1},
    {"un-posting: the stock moved back and the entry gone, the day's balances not written", "vozp", false, 1, "UPDATE KASSA", 1},
    {"un-posting: everything taken back but the ledger rows", "vozp", false, 1, "DELETE FROM DVIG_TOV", 1},
    {"un-posting: at the commit", "vozp", false, 1, "COMMIT", 1},
    {"un-posting: just after the commit", "vozp", false, 1, "-", 1},
    {"to the supplier: the ledger written, the stock not moved", "vozv", true, 1, "UPDATE TOVAR", 1},
    {"to the supplier: at the commit", "vozv", true, 1, "COMMIT", 1},
};

TEST(ReturnKilled, PartWayLeavesTheBooksWhollyBeforeOrWhollyAfter)
{
    // The books after each action, done whole on books of their own.
    std::map<std::tuple<QString, bool, qint64>, QString> after;
    for (const KillCase &c : cases) {
        const StockDocKind &k = *stockDocKind(QLatin1String(c.kind));
        QString &want = after[{k.name, c.post, c.doc}];
        if (!want.isEmpty())
            continue;
        TempDatabase reference;
        seed(*reference.db, k, c.doc, !c.post);
        act(*reference.db, k, c.doc, c.post);
        want = dump(*reference.db);
        ASSERT_EQ(checkProblems(*reference.db), "") << c.name;
    }

    for (const KillCase &c : cases) {
        SCOPED_TRACE(c.name);
        const StockDocKind &k = *stockDocKind(QLatin1String(c.kind));
        const QString &whole = after[{k.name, c.post, c.doc}];
        TempDatabase t;
        seed(*t.db, k, c.doc, !c.post);
        const QString before = dump(*t.db);
        ASSERT_NE(s(before), s(whole));
        t.db->close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(Database::aliasName), t.alias());
        QProcess w;
        w.setProcessEnvironment(env);
        w.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        w.start(QStringLiteral(WORKSTATION_WORKER),
                {QStringLiteral("--pause-at"), QLatin1String(c.at), QString::number(c.nth),
                 c.post ? QStringLiteral("post") : QStringLiteral("unpost"), k.name, QString::number(c.doc)});
        ASSERT_TRUE(w.waitForStarted()) << s(w.errorString());
        // It says so once it stands inside the action; a busy machine may take its time.
        QByteArray said;
        QDeadlineTimer deadline(120'000);
        while (!said.contains('\n') && !deadline.hasExpired() && w.state() == QProcess::Running)
            if (w.waitForReadyRead(1'000))
                said += w.readAllStandardOutput();
        said += w.readAllStandardOutput();
        const bool committed = QLatin1String(c.at) == QLatin1String("-");
        ASSERT_TRUE(said.startsWith("PAUSED ")) << said.toStdString();
        // Inside the action it has written rows already: the kill cuts a write in half.
        EXPECT_GT(said.mid(7).trimmed().toLongLong(), 0) << said.toStdString();
        w.kill(); // SIGKILL: no handler runs
        ASSERT_TRUE(w.waitForFinished(60'000));
        EXPECT_EQ(w.exitStatus(), QProcess::CrashExit);
        if (!t.isServer() && !committed) {
            EXPECT_TRUE(QFileInfo::exists(t.path() + QStringLiteral("-journal"))) << "the kill left no journal to put back";
        }

        Opened o(t.alias());
        const QString found = dump(o.db);
        EXPECT_EQ(s(found), s(committed ? whole : before));
        EXPECT_EQ(checkProblems(o.db), "");
        // What was cut off is done again by hand and lands as the whole action would.
        if (!committed) {
            act(o.db, k, c.doc, c.post);
            EXPECT_EQ(s(dump(o.db)), s(whole));
            EXPECT_EQ(checkProblems(o.db), "");
        }
    }
}

} // namespace
