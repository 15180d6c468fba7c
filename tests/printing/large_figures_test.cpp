// Amounts from thousands to milliards in every narrow figure cell of the invoice, the
// waybill, the cash receipt order and the cash book page: each prints whole, on the page
// list and in the PDF a reader extracts.
#include "CheckFaktForm.h"
#include "Dat_mod1.h"
#include "DisplayMask.h"
#include "FormsFixture.h"
#include "KassaRepForm.h"
#include "NakladForm.h"
#include "OrderForm.h"
#include "PrintMod.h"
#include "ReportRender.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <cmath>

namespace varnok::testing {
namespace {

// Rounds to whole hundredths, so the doubles kept for the expected strings match the two decimals
// written into the SQL text: 1234.5678 becomes 1234.57.
double cents(double v) { return std::round(v * 100.0) / 100.0; }

// What a PDF reader finds in the file, blanks removed so the tiny sizes' spacing does not matter.
QString pdfText(const report::ReportDocument &doc)
{
    // The directory deletes itself and the PDF in it when the function returns, so the reader
    // process has to finish before that.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("f.pdf"));
    // A failed export gives an empty string, which expectWhole reports as a fatal failure.
    if (!report::exportPdf(doc, pdf))
        return {};
    // The last argument "-" sends the extracted text to standard output. If the program cannot be
    // started nothing is read, and the result is empty just as after a failed export.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), pdf, QStringLiteral("-")});
    p.waitForFinished(-1);
    // Blanks, line ends and no-break spaces all go, so a figure searched for here must have its
    // own blanks removed first.
    return QString::fromUtf8(p.readAllStandardOutput()).remove(u' ').remove(u'\n').remove(QChar(0xa0));
}

// Checks one form in three outputs. The ASSERT lines leave only this helper, so after a fatal
// failure here the calling test still goes on to its next form.
void expectWhole(const report::ReportDocument &doc, const QStringList &figures, const char *form)
{
    ASSERT_GT(doc.pageCount(), 0) << form;
    const QStringList texts = flatTexts(doc);
    const QString pdf = pdfText(doc);
    ASSERT_FALSE(pdf.isEmpty()) << form << ": pdftotext gave nothing";
    const QString plain = report::toPlainText(doc);
    for (const QString &f : figures) {
        // The list search compares complete texts, so a figure cut short or split over two items
        // is not found. The two searches below look for the figure anywhere inside one long
        // string.
        EXPECT_TRUE(texts.contains(f)) << form << ": " << f << " not whole in " << texts;
        EXPECT_TRUE(pdf.contains(QString(f).remove(u' '))) << form << ": " << f << " not in the PDF text";
        EXPECT_TRUE(plain.contains(f)) << form << ": " << f << " not in the text output";
    }
}

// Formats with the same mask as the cell under test, then trims the blanks that the mask adds at
// the end, because the page texts are compared without them.
QString masked(double v, const char *mask) { return report::formatMasked(v, QString::fromLatin1(mask)).trimmed(); }

// SetUp stores document 1 with seven lines, while lines and the doc totals keep the same figures
// as doubles. The expected strings are computed from these, not read back from the database.
struct LargeFigures : ::testing::Test {
    TempDatabase t;
    // One line per power of ten, 10^3 to 10^9; the quantity grows slower so the unit price is large too.
    struct Line {
        // all is the amount before both taxes; nds is 20 % of it and nalog 5 % of it, each rounded
        // to hundredths on its own.
        double kolvo, all, nds, nalog;
    };
    std::vector<Line> lines;
    // Sums of the already rounded line amounts; docSumma is set after the loop as the total of the
    // other three.
    double docAll = 0, docNds = 0, docNalog = 0, docSumma = 0;

    void SetUp() override
    {
        t.exec(QStringLiteral("INSERT INTO CLIENT (ID_CLIENT, CLIENT) VALUES (1, 'ООО «Магазин „Хозяюшка“»')"));
        // The '+' matters: without a firm marked so, the report query is empty and no form prints
        // a page.
        t.exec(QStringLiteral("INSERT INTO FIRMA (FIRMA, SEL) VALUES ('ЗАО «Продавец»', '+')"));
        QStringList values;
        // For k = 3 the quantity is 1 * 7 + 3 = 10, the net amount 1234.57, VAT 246.91 and sales
        // tax 61.73, together 1543.21. For k = 9 the quantity is 7000003.
        for (int k = 3; k <= 9; ++k) {
            Line l;
            l.kolvo = std::pow(10.0, k - 3) * 7 + 3;
            l.all = cents(std::pow(10.0, k) * 1.2345678);
            l.nds = cents(l.all * 0.2);
            l.nalog = cents(l.all * 0.05);
            lines.push_back(l);
            docAll += l.all;
            docNds += l.nds;
            docNalog += l.nalog;
            // Format 'f' with a fixed precision writes all digits; the default format of arg would
            // turn the large amounts into exponent notation.
            values << QStringLiteral("(1, 'Товар %1', %2, %3, %4, 20, %5, %6, 5, %7)")
                          .arg(k)
                          .arg(l.kolvo, 0, 'f', 0)
                          .arg(cents((l.all + l.nds + l.nalog) / l.kolvo), 0, 'f', 2)
                          .arg(l.all + l.nds + l.nalog, 0, 'f', 2)
                          .arg(l.nds, 0, 'f', 2)
                          .arg(l.all, 0, 'f', 2)
                          .arg(l.nalog, 0, 'f', 2);
        }
        // Comes to about 1.71 milliard, a figure of ten digits before the decimal point.
        docSumma = docAll + docNds + docNalog;
        t.exec(QStringLiteral("INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, N_FAKTURA, N_NAKLAD, N_ORDER, CLIENT, "
                              "ID_CLIENT, DOC_SUMMA, DOC_NDS, DOC_ALL_SUMMA, DOC_NALOG, SUMMA_STRING) VALUES "
                              "(1, '2003-02-18', '117', '118', '119', 'ООО «Магазин „Хозяюшка“»', 1, %1, %2, %3, %4, "
                              "'сумма прописью')")
                   .arg(docSumma, 0, 'f', 2)
                   .arg(docNds, 0, 'f', 2)
                   .arg(docAll, 0, 'f', 2)
                   .arg(docNalog, 0, 'f', 2));
        t.exec(QStringLiteral("INSERT INTO TOV_SALE (ID_SALE, NAME_TOVAR, KOLVO_TOVAR, PRICE, SUMMA, NDS, "
                              "SUMMA_NDS, ALL_SUMMA, NALOG, SUMMA_NALOG) VALUES ")
               + values.join(u','));
    }
};

TEST_F(LargeFigures, SalesFormsPrintEveryFigureWhole)
{
    TDataModule2 dm(*t.db);
    // The query is closed, given its document and opened again before any form is laid out, since
    // all three forms read the rows of this one query.
    dm.ReportQry->close();
    dm.ReportQry->setParam(QStringLiteral("ID_SALE"), 1);
    dm.ReportQry->open();

    QStringList invoice, waybill;
    for (const Line &l : lines) {
        const double summa = cents(l.all + l.nds + l.nalog);
        // The invoice's unit price is net of tax, 1234.57 / 10 = 123.46 for the first line, while
        // the waybill below prints the price with both taxes, 1543.21 / 10 = 154.32.
        invoice << masked(l.kolvo, "0   ") << masked(l.all / l.kolvo, "0.00   ") << masked(l.all, "0.00   ")
                << masked(l.nds, "0.00   ") << masked(l.all + l.nds, "0.00   ") << masked(l.nalog, "0.00  ");
        waybill << masked(l.kolvo, "0  ") << masked(cents(summa / l.kolvo), "0.00  ") << masked(summa, "0.00  ");
    }
    invoice << masked(docAll, "0.00") << masked(docNds, "0.00") << masked(docAll + docNds, "0.00")
            << masked(docNalog, "0.00") << masked(docSumma, "0.00");
    waybill << masked(docSumma, "0.00") << masked(docNds, "0.00") << masked(docNalog, "0.00");
    // The order's and the receipt's figures, the receipt's roubles grouped by thousands.
    const QStringList order = {masked(docSumma, "0.00"), masked(docNds, "0.00"), masked(docNalog, "0.00"),
                               masked(std::floor(docSumma), "# ###")};
    // Guards the fixture itself: with smaller totals the checks below would pass without trying
    // the widest figures.
    ASSERT_GT(docSumma, 1e9);

    expectWhole(checkFaktPages(dm), invoice, "invoice");
    expectWhole(nakladPages(dm), waybill, "waybill");
    const auto orderDoc = orderPages(dm);
    expectWhole(orderDoc, order, "order");
    // The order and the receipt print VAT and sales tax each, whole both times.
    const QStringList texts = flatTexts(orderDoc);
    // expectWhole is satisfied by one whole copy, so the second one has to be counted.
    EXPECT_EQ(texts.count(masked(docNds, "0.00")), 2) << texts;
    EXPECT_EQ(texts.count(masked(docNalog, "0.00")), 2) << texts;
}

TEST_F(LargeFigures, CashPagePrintsEveryFigureWhole)
{
    QStringList in, out, figures;
    double sumIn = 0, sumOut = 0;
    for (int k = 3; k <= 9; ++k) {
        // For k = 3 this gives 3141.59 in and 2718.28 out.
        const double a = cents(std::pow(10.0, k) * 3.1415926), b = cents(std::pow(10.0, k) * 2.7182818);
        in << QStringLiteral("(1, 'Клиент %1', 'Оплата', %2)").arg(k).arg(a, 0, 'f', 2);
        out << QStringLiteral("(1, 'Поставщик %1', 'Расчёт', %2)").arg(k).arg(b, 0, 'f', 2);
        figures << masked(a, "0.00  ") << masked(b, "0.00  ");
        sumIn += a;
        sumOut += b;
    }
    // The closing balance follows from the opening one and the two turnovers, about 25.49
    // milliard, so both balances have eleven digits before the decimal point.
    const double start = 25018800119.71, end = start + sumIn - sumOut;
    t.exec(QStringLiteral("INSERT INTO KASSA (ID_KASSA, DATE_KASSA, VHOD_OSTATOK, ISHOD_OSTATOK, PRIHOD_OBOROT, "
                          "RASHOD_OBOROT) VALUES (1, '2003-02-03', %1, %2, %3, %4)")
               .arg(start, 0, 'f', 2)
               .arg(end, 0, 'f', 2)
               .arg(sumIn, 0, 'f', 2)
               .arg(sumOut, 0, 'f', 2));
    t.exec(QStringLiteral("INSERT INTO VH_KASSA (ID_KASSA, OT_KOGO, VHOD_ZA_CHTO, VHOD_SUMMA) VALUES ") + in.join(u','));
    t.exec(QStringLiteral("INSERT INTO IS_KASSA (ID_KASSA, KOMU, ISHOD_ZA_CHTO, ISHOD_SUMMA) VALUES ") + out.join(u','));
    figures << masked(start, "0.00") << masked(end, "0.00") << masked(sumIn, "0.00") << masked(sumOut, "0.00");

    TDataModule3 dm(*t.db);
    // Money in and money out come from separate queries, and both must be open on the same day
    // before the page is laid out.
    for (Query *q : {dm.RepPrihQry, dm.RepRashQry}) {
        q->close();
        q->setParam(QStringLiteral("DATE_KASSA"), QDate(2003, 2, 3));
        q->open();
    }
    expectWhole(kassaPages(dm), figures, "cash page");
}

} // namespace
} // namespace varnok::testing
