// «История» (Ctrl+H) in the window of a warehouse document or a return: the journal of changes
// of that document, its header's and its lines', and of no other; the key is the window's while
// it is in front, though the main window's «История» holds the same key for the whole program.
#include "StockFixture.h"

#include "ChangeJournal.h"
#include "DBGrid.h"
#include "Query.h"
#include "Returns.h"
#include "Roles.h"
#include "Schema.h"
#include "StockJournal.h"
#include "WidgetTestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>

using namespace varnok;
using namespace varnok::testing;

namespace {

struct StockHistory : StockFixture {
    Dialogs dialogs;
    QStringList rolesToDrop; // the cluster's: they go once the database, which holds their grants, is gone
    void TearDown() override
    {
        if (rolesToDrop.isEmpty())
            return;
        m.reset();
        t.db.reset();
        t.server.reset();
        Database admin;
        admin.openAlias(testServer() + QStringLiteral(" dbname=postgres"));
        for (const QString &role : rolesToDrop)
            admin.exec(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(role));
    }
    void typeIn(QWidget *w, const QString &text)
    {
        typeText(w, text);
        key(w, Qt::Key_Return);
    }
    // A new document of the kind with its number; a return is made from a sale or a receipt.
    qint64 make(const StockDocKind &k, const QString &number)
    {
        qint64 doc = 0;
        switch (k.id) {
        case StockDocKind::Id::WriteOff: doc = writeOff(QStringLiteral("2026-03-02")); break;
        case StockDocKind::Id::Transfer: doc = transfer(QStringLiteral("2026-03-02")); break;
        case StockDocKind::Id::Stocktaking: doc = count(QStringLiteral("2026-03-02"), QStringLiteral("18:00")); break;
        case StockDocKind::Id::ReturnIn:
            doc = createReturn(*t.db, k, t.scalar(QStringLiteral("SELECT MAX(ID_SALE) FROM DOC_SALE")), QDate(2026, 3, 2));
            break;
        case StockDocKind::Id::ReturnOut:
            doc = createReturn(*t.db, k, t.scalar(QStringLiteral("SELECT MAX(ID_PRIHOD_DOC) FROM DOC_PRIH")), QDate(2026, 3, 2));
            break;
        }
        t.exec(QStringLiteral("UPDATE %1 SET %2 = '%3' WHERE %4 = %5").arg(k.docTable, k.numberField, number, k.docKey).arg(doc));
        return doc;
    }
};

TEST_F(StockHistory, CtrlHInADocumentsWindowShowsItsOwnHeadersAndLinesChanges)
{
    sell("10.02.26", 1, 10);
    receive("12.02.26", 1, 30);
    // The main window's «История» answers Ctrl+H wherever the keyboard is.
    QWidget mainWindow;
    int mainHistory = 0;
    auto *whole = new QAction(&mainWindow);
    whole->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    whole->setShortcutContext(Qt::ApplicationShortcut);
    QObject::connect(whole, &QAction::triggered, [&] { ++mainHistory; });
    mainWindow.addAction(whole);
    mainWindow.show();

    for (const StockDocKind *k : stockDocKinds()) {
        SCOPED_TRACE(k->title.toStdString());
        const qint64 other = make(*k, QStringLiteral("Другой"));
        const qint64 doc = make(*k, QStringLiteral("1"));
        StockDocumentForm form(*t.db, *k, doc);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // The number changed by another workstation, a line added here by keyboard.
        t.exec(QStringLiteral("UPDATE %1 SET %2 = '7-А' WHERE %3 = %4").arg(k->docTable, k->numberField, k->docKey).arg(doc));
        if (k->id == StockDocKind::Id::Stocktaking)
            form.fill();
        form.codeField()->setFocus();
        typeIn(form.codeField(), QStringLiteral("КР-0101"));
        typeIn(form.grid(), QStringLiteral("3"));
        ASSERT_EQ(dialogs.errors, QStringList());
        ASSERT_TRUE(form.historyButton()->isEnabled());
        EXPECT_TRUE(form.historyButton()->text().contains(QStringLiteral("Ctrl+H")));

        form.grid()->setFocus();
        key(form.grid(), Qt::Key_H, Qt::ControlModifier);
        EXPECT_EQ(mainHistory, 0) << "the key went to the main window's «История»";
        auto *journal = form.findChild<ChangeJournalForm *>(QStringLiteral("ChangeJournalForm"));
        ASSERT_NE(journal, nullptr);
        EXPECT_TRUE(journal->isVisible());
        EXPECT_TRUE(journal->windowTitle().startsWith(QStringLiteral("История"))) << journal->windowTitle().toStdString();
        EXPECT_EQ(journal->docEdit()->text(), QString::number(doc));
        Dataset *rows = journal->rows();
        ASSERT_FALSE(rows->isEmpty());
        QStringList tables;
        bool renamed = false;
        for (rows->first(); !rows->eof(); rows->next()) {
            EXPECT_EQ(rows->fieldByName(u"ID_DOC").asInteger(), doc);
            const QString table = rows->fieldByName(u"TABLICA").asString();
            EXPECT_TRUE(table == k->docTable || table == k->lineTable) << table.toStdString();
            tables << table;
            renamed = renamed || rows->fieldByName(u"IZMENENIA").asString().contains(QStringLiteral("%1: 1 → 7-А").arg(k->numberField));
        }
        EXPECT_TRUE(tables.contains(k->docTable));
        EXPECT_TRUE(tables.contains(k->lineTable)) << "its lines' changes with the header's";
        EXPECT_TRUE(renamed);
        EXPECT_NE(doc, other);
        journal->close();
        // Ctrl+H from the code field, and again once the journal is there: the one journal, shown anew.
        form.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        form.codeField()->setFocus();
        key(form.codeField(), Qt::Key_H, Qt::ControlModifier);
        EXPECT_TRUE(journal->isVisible());
        EXPECT_EQ(form.findChildren<ChangeJournalForm *>().size(), 1);
        EXPECT_EQ(mainHistory, 0);
        journal->close();
    }
    EXPECT_EQ(dialogs.errors, QStringList());
}

// On a server the journal is the accountant's and the administrator's: the storekeeper's window
// offers no «История», and Ctrl+H says why.
TEST_F(StockHistory, TheStorekeeperIsToldTheJournalIsNotTheirs)
{
    if (!onServer())
        GTEST_SKIP() << "roles exist on a server only";
    const QString name = t.server->name();
    const QString login = QStringLiteral("u%1_kladovshik").arg(name.mid(QStringLiteral("varnok_t_").size()));
    addServerUser(*t.db, login, UserRole::Storekeeper, QStringLiteral("Пароль-склад-50417"));
    {
        Database storekeeper;
        storekeeper.setSchema(&schema());
        storekeeper.openAlias(t.alias() + QStringLiteral(" user=") + login);
        const qint64 doc = make(writeOffKind(), QStringLiteral("С-1"));
        StockDocumentForm form(storekeeper, writeOffKind(), doc);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        EXPECT_FALSE(form.historyButton()->isEnabled());
        form.grid()->setFocus();
        key(form.grid(), Qt::Key_H, Qt::ControlModifier);
        EXPECT_EQ(dialogs.errors, QStringList{QStringLiteral("Недостаточно прав: журнал изменений читают бухгалтер и администратор")});
        EXPECT_EQ(form.findChild<ChangeJournalForm *>(), nullptr);
    }
    rolesToDrop = {login, groupRoleName(name, UserRole::Storekeeper)};
}

} // namespace
