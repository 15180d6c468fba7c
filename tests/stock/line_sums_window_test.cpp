// The sums the warehouse documents store are the ones their forms print, to the kopeck: each
// line's and the document's total, for lines typed in the window and for lines another tool
// wrote and the posting summed, with quantities and prices where a double product goes astray.
#include "StockFixture.h"

#include "DBGrid.h"
#include "DisplayMask.h"
#include "Kopecks.h"
#include "PageText.h"
#include "Query.h"
#include "ReportRunner.h"
#include "Returns.h"
#include "StockForms.h"
#include "StockJournal.h"
#include "Table.h"
#include "WidgetTestSupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <cmath>
#include <map>
#include <memory>
#include <vector>

using namespace varnok;
using namespace varnok::testing;

namespace {

// A figure as written, "1 234,567", in whole 10^-places.
qint64 scaled(const QString &written, int places)
{
    const QString s = QString(written).remove(u' ');
    const qsizetype comma = s.indexOf(u',');
    const QString whole = comma < 0 ? s : s.left(comma);
    QString frac = comma < 0 ? QString() : s.mid(comma + 1);
    frac = frac.leftJustified(places, u'0');
    qint64 v = whole.toLongLong();
    for (int i = 0; i < places; ++i)
        v = v * 10 + (frac[i].unicode() - '0');
    return v;
}

struct Case {
    const char *quantity, *price;
    // Grams times kopecks to the kopeck, worked out from the digits alone.
    qint64 kopecks() const
    {
        const __int128 n = static_cast<__int128>(scaled(QString::fromUtf8(quantity), 3)) * scaled(QString::fromUtf8(price), 2);
        return static_cast<qint64>((n + 500) / 1000);
    }
};
const Case awkward[] = {
    {"0,333", "0,01"},      {"0,333", "19,99"},      {"0,333", "123 456,78"},     {"2,675", "0,01"},
    {"2,675", "19,99"},     {"2,675", "123 456,78"}, {"1 234,567", "0,01"},       {"1 234,567", "19,99"},
    {"1 234,567", "123 456,78"}, {"85,5", "158 039,77"}, {"0,5", "0,01"},       {"0,1", "0,05"},
    {"1,5", "0,03"},        {"0,007", "0,07"},
};
constexpr int cases = int(std::size(awkward));
constexpr double opening = 5000;

QString written(const char *s) { return QString::fromUtf8(s).remove(u' '); }
double figure(const char *s) { return double(scaled(QString::fromUtf8(s), 3)) / 1000; }
QString money(double v) { return report::formatMasked(v, QStringLiteral("0.00")); }
// As the window's totals write it: "1 234,56".
QString shown(double v) { return QLocale(QLocale::Russian).toString(v, 'f', 2); }
qint64 kop(const QVariant &v) { return roundToKopecks(v.toDouble()).total; }

struct LineSums : StockFixture {
    Dialogs dialogs;
    qint64 firstGood = 0;

    void SetUp() override
    {
        StockFixture::SetUp();
        // A product of its own for each case, at the case's price, with stock enough.
        firstGood = t.scalar(QStringLiteral("SELECT MAX(ID_TOVAR) FROM TOVAR")) + 1;
        for (int i = 0; i < cases; ++i)
            good(1, QStringLiteral("Товар %1").arg(i + 1, 2, 10, QLatin1Char('0')).toUtf8().constData(),
                 QStringLiteral("АК-%1").arg(i + 1, 2, 10, QLatin1Char('0')).toUtf8().constData(),
                 figure(awkward[i].price), opening);
    }
    qint64 goodOf(int i) const { return firstGood + i; }
    QString code(int i) const { return QStringLiteral("АК-%1").arg(i + 1, 2, 10, QLatin1Char('0')); }

    // The lines' stored sums in line order, and what the form prints for them and in total.
    std::vector<QVariant> stored(const StockDocKind &k, qint64 doc, const char *field)
    {
        std::vector<QVariant> out;
        auto st = t.db->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ?1 ORDER BY %4")
                                    .arg(QString::fromLatin1(field), k.lineTable, k.docKey, k.lineKey));
        st.bind(1, doc);
        while (st.step())
            out.push_back(st.value(0));
        return out;
    }
    struct Printed {
        std::vector<QVariant> lines;
        std::map<QString, QVariant> totals;
    };
    Printed printed(StockForm f, qint64 doc, std::vector<const char *> lineColumns, std::vector<const char *> totals)
    {
        Printed p;
        std::unique_ptr<Query> q(makeStockFormQuery(*t.db, f));
        q->setParam(QStringLiteral("ID"), doc);
        q->open();
        StockFormReader r;
        r.setQuery(*t.db, f, q.get(), doc);
        for (bool row = r.first(); row; row = r.next())
            for (const char *c : lineColumns) {
                const QVariant v = r.value(QString(), QString::fromLatin1(c));
                if (!v.toString().isEmpty())
                    p.lines.push_back(v);
            }
        for (const char *c : totals)
            p.totals[QString::fromLatin1(c)] = r.value(QString(), QString::fromLatin1(c));
        return p;
    }
    // The journal's «Сумма» of the document, as its row shows it.
    QString journalSum(const StockDocKind &k, qint64 doc)
    {
        StockJournalForm journal(*t.db, k);
        Query *rows = journal.journal();
        for (rows->first(); !rows->eof(); rows->next())
            if (rows->fieldByName(u"ID_DOC").asInteger() == doc)
                return rows->fieldByName(u"SUMMA").asString();
        return {};
    }
    void typeIn(QWidget *w, const QString &text)
    {
        typeText(w, text);
        key(w, Qt::Key_Return);
    }

    // Every case typed into the window of a new write-off or transfer: the product by its code,
    // the quantity as written.
    qint64 typed(const StockDocKind &k)
    {
        const qint64 doc = k.id == StockDocKind::Id::WriteOff ? writeOff(QStringLiteral("2026-03-02"))
                                                              : transfer(QStringLiteral("2026-03-02"));
        StockDocumentForm form(*t.db, k, doc);
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
        for (int i = 0; i < cases; ++i) {
            form.codeField()->setFocus();
            typeIn(form.codeField(), code(i));
            typeIn(form.grid(), written(awkward[i].quantity));
        }
        EXPECT_EQ(dialogs.errors, QStringList());
        EXPECT_EQ(int(stored(k, doc, "KOLVO").size()), cases);
        // What the window says the document comes to.
        const QVariant total = t.value(QStringLiteral("SELECT SUM(SUMMA) FROM %1 WHERE %2 = %3").arg(k.lineTable, k.docKey).arg(doc));
        EXPECT_TRUE(form.totals()->text().contains(shown(total.toDouble()))) << form.totals()->text().toStdString();
        return doc;
    }

    // The stored lines and total against the digits' products and the printed ones.
    void expectPrintedAsStored(const StockDocKind &k, StockForm f, qint64 doc)
    {
        const std::vector<QVariant> sums = stored(k, doc, "SUMMA");
        const Printed p = printed(f, doc, {"SUMMA_L"}, {"T_COUNTED_SUM"});
        ASSERT_EQ(int(sums.size()), cases);
        ASSERT_EQ(int(p.lines.size()), cases);
        qint64 total = 0;
        for (int i = 0; i < cases; ++i) {
            SCOPED_TRACE(std::string(awkward[i].quantity) + " x " + awkward[i].price);
            EXPECT_EQ(kop(sums[i]), awkward[i].kopecks());
            EXPECT_EQ(sums[i].toDouble(), p.lines[i].toDouble()) << "stored and printed differ";
            total += awkward[i].kopecks();
        }
        EXPECT_EQ(kop(p.totals.at(QStringLiteral("T_COUNTED_SUM"))), total);
        EXPECT_EQ(kop(t.value(QStringLiteral("SELECT SUM(SUMMA) FROM %1 WHERE %2 = %3").arg(k.lineTable, k.docKey).arg(doc))), total);
        EXPECT_EQ(journalSum(k, doc), money(double(total) / 100));
        // And on the page, each figure as the stored sum reads.
        const QStringList page = flatTexts(stockFormPages(*t.db, f, doc));
        for (const QVariant &s : sums)
            EXPECT_TRUE(page.contains(money(s.toDouble()))) << money(s.toDouble()).toStdString();
        EXPECT_TRUE(page.contains(money(double(total) / 100))) << money(double(total) / 100).toStdString();
    }
};

TEST_F(LineSums, AWriteOffAndATransferTypedInTheWindowStoreWhatTheirFormsPrint)
{
    for (const StockDocKind *k : {&writeOffKind(), &transferKind()}) {
        SCOPED_TRACE(k->title.toStdString());
        const StockForm f = k->id == StockDocKind::Id::WriteOff ? StockForm::WriteOff : StockForm::Transfer;
        const qint64 doc = typed(*k);
        expectPrintedAsStored(*k, f, doc);
        // Posted, the sums stay as they were.
        const std::vector<QVariant> before = stored(*k, doc, "SUMMA");
        ASSERT_TRUE(postStockDocument(*t.db, *k, doc).posted);
        EXPECT_EQ(stored(*k, doc, "SUMMA"), before);
        expectPrintedAsStored(*k, f, doc);
    }
    EXPECT_EQ(problems(), QStringList());
}

// Lines written around the window carry no sum: the posting stores them by the same rule.
TEST_F(LineSums, ThePostingSumsLinesAnotherToolWroteAsTheFormsPrintThem)
{
    for (const StockDocKind *k : {&writeOffKind(), &transferKind()}) {
        SCOPED_TRACE(k->title.toStdString());
        const StockForm f = k->id == StockDocKind::Id::WriteOff ? StockForm::WriteOff : StockForm::Transfer;
        const qint64 doc = k->id == StockDocKind::Id::WriteOff ? writeOff(QStringLiteral("2026-03-03"))
                                                               : transfer(QStringLiteral("2026-03-03"));
        for (int i = 0; i < cases; ++i)
            line(*k, doc, goodOf(i), figure(awkward[i].quantity), QStringLiteral("порча"));
        // A sum typed over by another tool is put right as well.
        t.exec(QStringLiteral("UPDATE %1 SET SUMMA = KOLVO * PRICE WHERE %2 = %3 AND ID_TOVAR = %4")
                   .arg(k->lineTable, k->docKey).arg(doc).arg(goodOf(9)));
        ASSERT_TRUE(postStockDocument(*t.db, *k, doc).posted);
        expectPrintedAsStored(*k, f, doc);
    }
    EXPECT_EQ(problems(), QStringList());
}

// Counted in the window, surplus on the even cases and shortage on the odd: each line's stored
// difference value is the variance sheet's, the totals are its totals, before and after posting.
TEST_F(LineSums, AStocktakingsDifferencesAreTheVarianceSheetsToTheKopeck)
{
    const qint64 doc = count(QStringLiteral("2026-03-05"), QStringLiteral("18:00"));
    StockDocumentForm form(*t.db, stocktakingKind(), doc);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    form.fill();
    for (int i = 0; i < cases; ++i) {
        const qint64 grams = scaled(QString::fromUtf8(awkward[i].quantity), 3);
        const qint64 counted = qint64(opening) * 1000 + (i % 2 ? -grams : grams);
        form.codeField()->setFocus();
        typeIn(form.codeField(), code(i));
        typeIn(form.grid(), QStringLiteral("%1,%2").arg(counted / 1000).arg(counted % 1000, 3, 10, QLatin1Char('0')));
    }
    ASSERT_EQ(dialogs.errors, QStringList());
    // The fixture's goods are found as the books have them.
    t.exec(QStringLiteral("UPDATE TOV_INV SET KOLVO_FAKT = KOLVO_UCH WHERE ID_INV = %1 AND ID_TOVAR < %2").arg(doc).arg(firstGood));
    auto expectVariance = [&] {
        qint64 surplus = 0, shortage = 0;
        std::vector<qint64> want;
        for (int i = 0; i < cases; ++i) {
            (i % 2 ? shortage : surplus) += awkward[i].kopecks();
            want.push_back(awkward[i].kopecks());
        }
        std::vector<QVariant> sums;
        auto st = t.db->prepare(QStringLiteral("SELECT SUMMA_RAZN FROM TOV_INV WHERE ID_INV = ?1 AND ID_TOVAR >= ?2 ORDER BY ID_TOV_INV"));
        st.bind(1, doc);
        st.bind(2, firstGood);
        while (st.step())
            sums.push_back(st.value(0));
        const Printed p = printed(StockForm::Variance, doc, {"SURPLUS_SUM", "SHORTAGE_SUM"}, {"T_SURPLUS_SUM", "T_SHORTAGE_SUM"});
        ASSERT_EQ(int(sums.size()), cases);
        ASSERT_EQ(int(p.lines.size()), cases); // the fixture's own goods were not counted
        for (int i = 0; i < cases; ++i) {
            SCOPED_TRACE(std::string(awkward[i].quantity) + " x " + awkward[i].price);
            EXPECT_EQ(kop(sums[i]), i % 2 ? -want[size_t(i)] : want[size_t(i)]);
            EXPECT_EQ(std::abs(sums[i].toDouble()), p.lines[i].toDouble()) << "stored and printed differ";
        }
        EXPECT_EQ(kop(p.totals.at(QStringLiteral("T_SURPLUS_SUM"))), surplus);
        EXPECT_EQ(kop(p.totals.at(QStringLiteral("T_SHORTAGE_SUM"))), shortage);
        form.updateTotals();
        const QString totals = form.totals()->text();
        EXPECT_TRUE(totals.contains(QStringLiteral("на сумму %1.  Недостача").arg(shown(double(surplus) / 100)))) << totals.toStdString();
        EXPECT_TRUE(totals.contains(QStringLiteral("на сумму %1.").arg(shown(double(shortage) / 100)))) << totals.toStdString();
        EXPECT_EQ(journalSum(stocktakingKind(), doc), money(double(surplus - shortage) / 100));
    };
    expectVariance();
    // The posting reads the book quantities anew and values the differences by the statement.
    ASSERT_TRUE(postStockDocument(*t.db, stocktakingKind(), doc, MovedGoods::KeepCounted).posted);
    expectVariance();
    EXPECT_EQ(problems(), QStringList());
}

// A supplier return's lines are summed by the warehouse rule, its header's total from them.
TEST_F(LineSums, ASupplierReturnsLinesAndTotalAreTheDigitsProducts)
{
    TDataModule1 &dm = *m->dm1;
    dm.DocPrihodTable->append();
    dm.DocPrihodTable->fieldByName(u"DATE_PRIHOD").setAsString(QStringLiteral("02.02.26"));
    dm.DocPrihodTable->post();
    for (int i = 0; i < cases; ++i) {
        dm.TovarPrihodTable->append();
        dm.TovarPrihodTable->fieldByName(u"ID_TOVAR").setAsInteger(goodOf(i));
        dm.TovarPrihodTable->fieldByName(u"PRICE_TOVAR").setAsFloat(figure(awkward[i].price));
        dm.TovarPrihodTable->fieldByName(u"KOLVO_TOVAR").setAsFloat(opening);
        dm.TovarPrihodTable->post();
    }
    const qint64 receipt = t.scalar(QStringLiteral("SELECT ID_PRIHOD_DOC FROM DOC_PRIH"));
    const StockDocKind &k = returnOutKind();
    const qint64 doc = createReturn(*t.db, k, receipt, QDate(2026, 2, 10));
    qint64 total = 0;
    for (const ReturnableLine &l : returnableLines(*t.db, k, doc)) {
        const int i = int(l.idTovar - firstGood);
        addReturnLine(*t.db, k, doc, l.line, figure(awkward[i].quantity));
        total += awkward[i].kopecks();
    }
    auto st = t.db->prepare(QStringLiteral("SELECT ID_TOVAR, SUMMA FROM TOV_VOZV WHERE ID_VOZV = ?1"));
    st.bind(1, doc);
    int seen = 0;
    while (st.step()) {
        const int i = int(st.int64(0) - firstGood);
        EXPECT_EQ(kop(st.value(1)), awkward[i].kopecks()) << awkward[i].quantity << " x " << awkward[i].price;
        EXPECT_EQ(st.value(1).toDouble(), lineSum(figure(awkward[i].quantity), figure(awkward[i].price)));
        ++seen;
    }
    EXPECT_EQ(seen, cases);
    const QVariant head = t.value(QStringLiteral("SELECT DOC_SUMMA FROM DOC_VOZV WHERE ID_VOZV = %1").arg(doc));
    EXPECT_EQ(head.toDouble(), double(total) / 100) << "the header's total is whole kopecks";
    ASSERT_TRUE(postStockDocument(*t.db, k, doc).posted);
    EXPECT_EQ(t.value(QStringLiteral("SELECT DOC_SUMMA FROM DOC_VOZV WHERE ID_VOZV = %1").arg(doc)).toDouble(), double(total) / 100);
    EXPECT_EQ(problems(), QStringList());
}

} // namespace
