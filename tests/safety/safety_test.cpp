// The database file as the office meets it: copied while the program runs, its journal removed,
// opened by a second copy, locked, on a full or read-only disk, backed up and restored.
#include "Modules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace varnok;
using namespace varnok::testing;

namespace {

std::string s(const QString &q) { return q.toStdString(); }

// A firm's catalogue with large prices and one sales document to post lines into.
void seed(TempDatabase &t)
{
    seedCatalogue(t, {1'250'000.0, 480'000.0, 96'500.0, 12'000.0});
    t.exec(QStringLiteral("INSERT INTO DOC_SALE (DATA_SALE, CLIENT, ID_CLIENT) VALUES ('2026-03-02', 'ООО \"Ромашка\"', 1)"));
}

// Posts one sales line through the rules; popular products come up more often.
void postLine(Modules &m, int n)
{
    static const int popularity[] = {1, 1, 1, 1, 2, 2, 3, 4};
    Table *line = m.dm2->SaleTable;
    line->append();
    line->fieldByName(u"ID_TOVAR").setAsInteger(popularity[n % 8]);
    line->fieldByName(u"PRICE").setAsFloat(125'430.5 + n);
    line->fieldByName(u"KOLVO_TOVAR").setAsFloat(1 + n % 5);
    line->post();
}

qint64 scalarIn(const QString &file, const QString &sql)
{
    Database db;
    db.setSchema(&schema());
    db.openFile(file);
    auto st = db.prepare(sql);
    return st.step() ? st.int64(0) : -1;
}

QStringList companions(const QString &file)
{
    const QFileInfo fi(file);
    return fi.dir().entryList({fi.fileName() + QStringLiteral("-*")}, QDir::Files | QDir::Hidden);
}

const QString stockSql = QStringLiteral("SELECT CAST(sum(OSTATOK) * 100 AS INTEGER) FROM TOVAR");
const QString linesSql = QStringLiteral("SELECT count(*) FROM TOV_SALE");

// ---------------------------------------------------------------- the file alone

// Between actions nothing stored may live outside varnok.sqlite: a copy of that one file,
// taken while the program still has it open, holds every post.
TEST(FileAlone, ACopyTakenWhileOpenHoldsEveryPost)
{
    TempDatabase t;
    seed(t);
    QTemporaryDir copies;
    Modules m(t);
    m.dm2->DocTable->first();
    for (int n = 0; n < 12; ++n) {
        postLine(m, n);
        EXPECT_TRUE(companions(t.path()).isEmpty()) << "after post " << n << ": " << s(companions(t.path()).join(' '));
        const QString copy = copies.path() + QStringLiteral("/copy%1.sqlite").arg(n);
        ASSERT_TRUE(QFile::copy(t.path(), copy));
        EXPECT_EQ(scalarIn(copy, linesSql), n + 1) << "copy after post " << n;
        EXPECT_EQ(scalarIn(copy, stockSql), t.scalar(stockSql)) << "copy after post " << n;
    }
}

// A journal file removed by hand between actions takes nothing with it.
TEST(FileAlone, RemovingJournalFilesBetweenActionsLosesNothing)
{
    TempDatabase t;
    seed(t);
    qint64 stock = 0;
    {
        Modules m(t);
        m.dm2->DocTable->first();
        for (int n = 0; n < 8; ++n) {
            postLine(m, n);
            for (const QString &f : companions(t.path()))
                QFile::remove(QFileInfo(t.path()).dir().filePath(f));
            // Another connection, as a backup tool would open, sees the post at once.
            EXPECT_EQ(scalarIn(t.path(), linesSql), n + 1) << "after post " << n;
        }
        stock = t.scalar(stockSql);
    }
    t.reopen();
    EXPECT_EQ(t.scalar(linesSql), 8);
    EXPECT_EQ(t.scalar(stockSql), stock);
}

// A file left in write-ahead-log mode by an older build is switched over when opened, and what
// its log held is kept.
TEST(FileAlone, AFileInWalModeIsSwitchedOverOnOpen)
{
    TempDatabase t;
    seed(t);
    t.db.reset();
    sqlite3 *raw = nullptr;
    ASSERT_EQ(sqlite3_open(t.path().toUtf8().constData(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                                "INSERT INTO SKLAD (NAME_SKALD) VALUES ('Северный')",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The shell of a crash: the log still holds the row when the next connection comes.
    sqlite3 *second = nullptr;
    ASSERT_EQ(sqlite3_open(t.path().toUtf8().constData(), &second), SQLITE_OK);
    sqlite3_close(raw);
    sqlite3_close(second);
    t.reopen();
    EXPECT_EQ(t.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("delete"));
    EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM SKLAD WHERE NAME_SKALD = 'Северный'")), 1);
    EXPECT_TRUE(companions(t.path()).isEmpty()) << s(companions(t.path()).join(' '));
}

} // namespace
