// The header of a warehouse document in its window, typed by keyboard: the date, number, time,
// commission and the person responsible are stored on Enter and the keyboard moves on; a date
// outside the period the books hold and a time that is not one are refused with the reason; a
// posted document's header is read only, and one another workstation posted meanwhile is refused.
#include "StockFixture.h"

#include "DBGrid.h"
#include "DataControls.h"
#include "StockJournal.h"
#include "Table.h"
#include "WidgetTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>

using namespace varnok;
using namespace varnok::testing;

namespace {

struct StockHeader : StockFixture {
    Dialogs dialogs;
    DBEdit *field(StockDocumentForm &f, const QString &name)
    {
        auto *e = f.findChild<DBEdit *>(name);
        EXPECT_NE(e, nullptr) << name.toStdString();
        return e;
    }
    // Into the field as the user types over it, then Enter.
    void typeOver(DBEdit *e, const QString &text)
    {
        e->setFocus();
        QTest::keyClick(e, Qt::Key_A, Qt::ControlModifier);
        typeText(e, text);
        key(e, Qt::Key_Return);
    }
    QString stored(const StockDocKind &k, qint64 doc, const char *column)
    {
        return t.value(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = %4").arg(QString::fromLatin1(column), k.docTable, k.docKey).arg(doc))
            .toString();
    }
};

TEST_F(StockHeader, TheHeaderIsTypedByKeyboardAndStoredOnEnter)
{
    const StockDocKind &k = stocktakingKind();
    const qint64 doc = count(QStringLiteral("2026-03-02"), QStringLiteral("18:00"));
    StockDocumentForm form(*t.db, k, doc);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    struct Case {
        const char *field, *typed, *column, *stored;
    } cases[] = {
        {"DATA_INV", "15032026", "DATA_INV", "2026-03-15"},
        {"TIME_INV", "19:45", "TIME_INV", "19:45"},
        {"N_INV", "И-15", "N_INV", "И-15"},
        {"MOL", "Смирнов Павел Андреевич, заведующий складом", "MOL", "Смирнов Павел Андреевич, заведующий складом"},
        {"KOMISSIA", "Петров И. С.; Кузнецова О. В.; Орлов Е. Н.", "KOMISSIA", "Петров И. С.; Кузнецова О. В.; Орлов Е. Н."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.field);
        DBEdit *e = field(form, QString::fromLatin1(c.field));
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(e->isReadOnly());
        typeOver(e, QString::fromUtf8(c.typed));
        EXPECT_EQ(dialogs.errors, QStringList());
        EXPECT_EQ(stored(k, doc, c.column), QString::fromUtf8(c.stored));
        EXPECT_NE(QApplication::focusWidget(), e) << "Enter moves on";
    }
    // Refused with the reason, the stored header as it was.
    const struct {
        const char *field, *typed, *message;
    } refusals[] = {
        {"DATA_INV", "01012099", "Инвентаризация: дата 01.01.2099 вне допустимого периода (с 01.01.1950 по 31.12.2049)"},
        {"TIME_INV", "25:99", "Инвентаризация: время «25:99» — часы и минуты, например 18:30"},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.field);
        dialogs.errors.clear();
        typeOver(field(form, QString::fromLatin1(r.field)), QString::fromUtf8(r.typed));
        ASSERT_EQ(dialogs.errors.size(), 1);
        EXPECT_EQ(dialogs.errors.front(), QString::fromUtf8(r.message));
        EXPECT_EQ(stored(k, doc, "DATA_INV"), QStringLiteral("2026-03-15"));
        EXPECT_EQ(stored(k, doc, "TIME_INV"), QStringLiteral("19:45"));
        // «Закрыть» keeps the window with the reason; Esc leaves the header as stored.
        dialogs.errors.clear();
        form.accept();
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(dialogs.errors.size(), 1);
        form.grid()->setFocus();
        key(form.grid(), Qt::Key_Escape);
        EXPECT_FALSE(form.isVisible());
        EXPECT_FALSE(form.header()->editing());
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    }
    // A change typed and left by «Закрыть» is stored.
    DBEdit *mol = field(form, QStringLiteral("MOL"));
    mol->setFocus();
    QTest::keyClick(mol, Qt::Key_A, Qt::ControlModifier);
    typeText(mol, QStringLiteral("Белова Т. П."));
    mol->commit(); // as leaving the field for the button does
    form.accept();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(stored(k, doc, "MOL"), QStringLiteral("Белова Т. П."));
}

TEST_F(StockHeader, APostedDocumentsHeaderIsReadOnlyAndOnePostedMeanwhileIsRefused)
{
    const StockDocKind &k = writeOffKind();
    const qint64 doc = writeOff(QStringLiteral("2026-03-02"));
    line(k, doc, 1, 5, QStringLiteral("порча"));
    StockDocumentForm form(*t.db, k, doc);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    DBEdit *number = field(form, QStringLiteral("N_SPIS"));
    ASSERT_NE(number, nullptr);
    EXPECT_FALSE(number->isReadOnly());
    // Another workstation posts it while the window shows the draft.
    ASSERT_TRUE(postStockDocument(*t.another(), k, doc).posted);
    typeOver(number, QStringLiteral("С-99"));
    ASSERT_EQ(dialogs.errors.size(), 1);
    EXPECT_EQ(dialogs.errors.front(), QStringLiteral("Списание проведено: документ нельзя изменить, пока проведение не отменено"));
    EXPECT_EQ(stored(k, doc, "N_SPIS"), QStringLiteral("1"));
    form.header()->cancel();
    form.close();

    // Shown posted, its fields take no typing; taken back by F9, they do again.
    StockDocumentForm again(*t.db, k, doc);
    again.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&again));
    for (DBEdit *e : again.findChildren<DBEdit *>())
        EXPECT_TRUE(e->isReadOnly()) << e->objectName().toStdString();
    again.grid()->setFocus();
    key(again.grid(), Qt::Key_F9);
    ASSERT_FALSE(isPosted(*t.db, k, doc));
    DBEdit *shown = field(again, QStringLiteral("N_SPIS"));
    EXPECT_FALSE(shown->isReadOnly());
    typeOver(shown, QStringLiteral("С-99"));
    EXPECT_EQ(stored(k, doc, "N_SPIS"), QStringLiteral("С-99"));
    again.grid()->setFocus();
    key(again.grid(), Qt::Key_F9);
    ASSERT_TRUE(isPosted(*t.db, k, doc));
    EXPECT_TRUE(shown->isReadOnly());
    EXPECT_EQ(dialogs.errors.size(), 1u);
    EXPECT_EQ(problems(), QStringList());
}

// A count moved to another date counts against the books of that moment: the lines' book
// quantities, differences and totals follow at once, as the posting would take them.
TEST_F(StockHeader, ACountMovedToAnotherDateTakesThatDatesBookQuantities)
{
    sell("01.03.26", 1, 10);
    const StockDocKind &k = stocktakingKind();
    const qint64 doc = count(QStringLiteral("2026-03-02"), QStringLiteral("18:00"));
    fillStocktaking(*t.db, doc);
    counted(doc, 1, 115);
    StockDocumentForm form(*t.db, k, doc);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.codeField()->setFocus();
    typeText(form.codeField(), QStringLiteral("КР-0101"));
    key(form.codeField(), Qt::Key_Return);
    typeText(form.grid(), QStringLiteral("115"));
    key(form.grid(), Qt::Key_Return);
    EXPECT_EQ(book(doc, 1), 110);
    EXPECT_TRUE(form.totals()->text().contains(QStringLiteral("Излишки: 5"))) << form.totals()->text().toStdString();
    typeOver(field(form, QStringLiteral("DATA_INV")), QStringLiteral("15022026"));
    EXPECT_EQ(dialogs.errors, QStringList());
    EXPECT_EQ(book(doc, 1), 120) << "before the sale";
    EXPECT_EQ(t.value(QStringLiteral("SELECT RAZN FROM TOV_INV WHERE ID_INV = %1 AND ID_TOVAR = 1").arg(doc)).toDouble(), -5);
    EXPECT_TRUE(form.totals()->text().contains(QStringLiteral("Недостача: 5"))) << form.totals()->text().toStdString();
    // Back after the sale's day: the sale is in the book again.
    typeOver(field(form, QStringLiteral("DATA_INV")), QStringLiteral("05032026"));
    EXPECT_EQ(book(doc, 1), 110);
    EXPECT_EQ(form.lines()->fieldByName(u"KOLVO_UCH").asFloat(), 110) << "the grid shows it";
}

} // namespace
