// The universal transfer document of sales documents entered through the sales rules: every
// figure on the pages and in the PDF a reader extracts is set against the stored lines and
// header, for status 1 and 2, lines without VAT and at 22 %, and a document of many pages.
#include "Dat_mod1.h"
#include "DisplayMask.h"
#include "FormsFixture.h"
#include "Modules.h"
#include "Query.h"
#include "ReportRender.h"
#include "UpdForm.h"

#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <map>

namespace varnok::testing {
namespace {

// Left edges of the table's columns on the page: the 10 mm margin, then the widths.
const double widths[] = {8, 14, 33, 10, 9, 14, 14, 16, 20, 12, 11, 17, 20, 10, 13, 17, 8, 13, 18};
// The values index widths, so the names must stay in the order of the columns from left to right.
// C13 is 18, the last of the 19 widths.
enum Col { A, B, C1, C1a, C2, C2a, C3, C4, C5, C6, C7, C8, C9, C10, C10a, C11, C12, C12a, C13 };
// Adds the widths to the left of column i to the margin: B starts at 10 + 8 = 18 mm, C1 at 10 + 8
// + 14 = 32 mm. The argument may be 19, one past C13, and then gives the table's right edge at 287
// mm; cell() relies on this for the last column.
Coord colX(int i)
{
    double x = 10;
    for (int c = 0; c < i; ++c)
        x += widths[c];
    return mm(x);
}

// The text of each page as a PDF reader extracts it, blanks removed.
QStringList pdfPages(const report::ReportDocument &doc)
{
    // The folder goes with its contents when the function returns, so the PDF must be read through
    // before that.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("upd.pdf"));
    // A failed export gives an empty list, and expectFigures() then stops where it compares the
    // list's size with the page count.
    if (!report::exportPdf(doc, pdf))
        return {};
    QStringList out;
    for (int p = 1; p <= doc.pageCount(); ++p) {
        // The same number after -f and -l limits pdftotext to one page, and the final dash sends
        // the text to standard output. Pages count from 1 here and from 0 in the returned list.
        QProcess proc;
        proc.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"),
                                                  QString::number(p), QStringLiteral("-l"), QString::number(p), pdf,
                                                  QStringLiteral("-")});
        proc.waitForFinished(-1);
        // Extraction may break a cell's text into words and lines, so blanks, line ends and
        // no-break spaces all go. A text looked up in the result has to be stripped the same way
        // first.
        out << QString::fromUtf8(proc.readAllStandardOutput()).remove(u' ').remove(u'\n').remove(QChar(0xa0));
    }
    return out;
}

QString money(double v) { return report::formatMasked(v, QStringLiteral("0.00")); }
// Rounds a half away from zero: 0.125 becomes 12.5, then 13, then 0.13.
double cents(double v) { return std::round(v * 100) / 100; }

// A page's cell: the text whose box starts on the row at y within the column.
std::optional<PageItem> cell(const report::ReportPage &page, Coord y, int col)
{
    // The first match in the page's order wins. A text belongs to the column its left edge lies
    // in, the left border included and the right one not, so a text that runs on into the next
    // column is still found in its own.
    for (const PageItem &it : page.items())
        if (it.kind == PageItem::Kind::Text && std::abs(it.y - y) < mm(0.6) && it.x >= colX(col) &&
            it.x < colX(col + 1))
            return it;
    return std::nullopt;
}

// A line read back from the database, as the page must show it. The figures stay QVariant because
// a null nds means a line without VAT, which prints differently from a rate of 0 %.
struct StoredLine {
    QString name, shifr, unit, country;
    QVariant kolvo, summa, nds, summaNds;
};

struct UpdTest : ::testing::Test {
    // Members are destroyed in reverse order, so with t declared first the modules go before the
    // database they were built on.
    TempDatabase t;
    std::unique_ptr<Modules> m;

    // One warehouse, one group, one firm, one client and four products, which the tests name by ID
    // 1 to 4 in the order of the insert. The modules are made last, when the rows they work on are
    // already there.
    void SetUp() override
    {
        t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Центральный')"));
        t.exec(QStringLiteral("INSERT INTO \"GROUP\" (NAME_KATEG, ID_SKLAD) VALUES ('Бытовая химия', 1)"));
        t.exec(QStringLiteral(
            "INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, SHIFR, ED_IZM, PRICE_RASH, OSTATOK) VALUES "
            "('Мыло хозяйственное 72%', 1, 'БХ-0102', 'шт.', 48.5, 10000), "
            "('Сода пищевая', 1, 'ПП-0330', 'кг', 96, 10000), "
            "('Салфетки бумажные', 1, '', 'упак', 35.2, 10000), "
            "('Поддон деревянный', 1, 'ТР-0001', 'ящик', 750, 10000)"));
        t.exec(QStringLiteral("INSERT INTO CLIENT (CLIENT, ADRESS, INN) VALUES ('ООО «Вега»', "
                              "'170100, г. Тверь, ул. Советская, д. 12, офис 305', '6901012345')"));
        t.exec(QStringLiteral("INSERT INTO FIRMA (FIRMA, ADRESS, INN, DIREKTOR, BUHGALTER, SEL) VALUES "
                              "('ООО «Варнок-Трейд»', '170100, г. Тверь, ул. Новоторжская, д. 6', '6901054321', "
                              "'Соколов А.В.', 'Белова Т.П.', '+')"));
        // The rowid is taken from FIRMA itself, which ties the extra details to the firm just
        // inserted. STAVKA_NDS is the rate a line gets when line() is given none.
        t.exec(QStringLiteral("INSERT INTO FIRMA_DOP (ID_FIRMA, KPP, DOLZHNOST, STAVKA_NDS) "
                              "SELECT rowid, '695001001', 'Генеральный директор', '22' FROM FIRMA"));
        m = std::make_unique<Modules>(t);
    }

    // Enters the sales document through the module's table rather than by SQL, so the sales rules
    // apply. The tests call it before line(). The date is typed with a two-digit year: 14.01.27
    // must come out as 14.01.2027.
    void header(const char *date, const char *faktura, const char *naklad, const char *order)
    {
        Table *d = m->dm2->DocTable;
        d->append();
        d->fieldByName(u"DATA_SALE").setAsString(QString::fromLatin1(date));
        d->fieldByName(u"N_FAKTURA").setAsString(QString::fromUtf8(faktura));
        d->fieldByName(u"N_NAKLAD").setAsString(QString::fromUtf8(naklad));
        d->fieldByName(u"N_ORDER").setAsString(QString::fromUtf8(order));
        d->fieldByName(u"ID_CLIENT").setAsInteger(1);
        d->fieldByName(u"CLIENT").setAsString(QStringLiteral("ООО «Вега»"));
        d->post();
    }
    // A line as the pickers and the grid enter it; a rate left alone is the firm's 22 %.
    void line(int product, double kolvo, double price, std::optional<QVariant> nds, const char *country)
    {
        // Neither the document's ID nor the amounts are set here, though stored() selects by
        // ID_SALE and reads SUMMA and SUMMA_NDS. The modules fill them in, and that is why the
        // line goes through SaleTable.
        Table *s = m->dm2->SaleTable;
        s->append();
        s->fieldByName(u"ID_TOVAR").setAsInteger(product);
        s->fieldByName(u"NAME_TOVAR")
            .setAsString(t.value(QStringLiteral("SELECT NAME_TOVAR FROM TOVAR WHERE ID_TOVAR = %1").arg(product)).toString());
        s->fieldByName(u"PRICE").setAsFloat(price);
        s->fieldByName(u"KOLVO_TOVAR").setAsFloat(kolvo);
        // Three cases: nullopt leaves the field alone and the firm's rate stands, a null QVariant
        // stores a line without VAT, and a number, 0 included, stores that rate.
        if (nds)
            s->fieldByName(u"NDS").setValue(*nds);
        s->fieldByName(u"COUNTRY").setAsString(QString::fromUtf8(country));
        s->post();
    }

    std::vector<StoredLine> stored(qint64 id)
    {
        std::vector<StoredLine> out;
        // The order must be the one the pages number their lines in, since expectFigures() takes
        // number n on the page for element n - 1 here. Lines of the same product share a name, so
        // the line's ID settles their order.
        auto st = t.db->prepare(QStringLiteral(
            "SELECT T.NAME_TOVAR, G.SHIFR, G.ED_IZM, T.COUNTRY, T.KOLVO_TOVAR, T.SUMMA, T.NDS, T.SUMMA_NDS, T.ID_TOVAR "
            "FROM TOV_SALE T JOIN TOVAR G ON G.ID_TOVAR = T.ID_TOVAR WHERE T.ID_SALE = ?1 "
            "ORDER BY T.NAME_TOVAR COLLATE RU, T.ID_TOVAR_SALE"));
        st.bind(1, id);
        // A product whose SHIFR is empty gets its ID_TOVAR instead, which is what column Б prints
        // for it.
        while (st.step())
            out.push_back({st.value(0).toString(),
                           st.value(1).toString().isEmpty() ? st.value(8).toString() : st.value(1).toString(),
                           st.value(2).toString(), st.value(3).toString(), st.value(4), st.value(5), st.value(6),
                           st.value(7)});
        return out;
    }

    report::ReportDocument pages(qint64 id, int status)
    {
        // The document is returned by value, while the query closes and goes when the function
        // ends.
        std::unique_ptr<Query> q(makeUpdQuery(*t.db));
        q->setParam(QStringLiteral("ID_SALE"), id);
        q->open();
        return updPages(*q, status);
    }

    // Every line's cells and the totals, on the pages and in the PDF text.
    void expectFigures(qint64 id, int status)
    {
        const report::ReportDocument doc = pages(id, status);
        // A failed ASSERT leaves this function only, not the test that called it, so the caller's
        // later checks still run.
        ASSERT_GT(doc.pageCount(), 0);
        const QStringList pdf = pdfPages(doc);
        ASSERT_EQ(pdf.size(), doc.pageCount()) << "pdftotext";
        const std::vector<StoredLine> lines = stored(id);
        // Maps the stored unit to its code and its printed name: "шт." must give 796 and "шт". An
        // empty code means that column 2 stays blank while 2а still shows the unit. A unit missing
        // here makes at() throw, so a new product in SetUp() may need a new entry.
        static const std::map<QString, std::pair<const char *, const char *>> units = {
            {QStringLiteral("шт."), {"796", "шт"}}, {QStringLiteral("кг"), {"166", "кг"}},
            {QStringLiteral("упак"), {"778", "упак"}}, {QStringLiteral("ящик"), {"", "ящик"}}};
        static const std::map<QString, std::pair<const char *, const char *>> countries = {
            {QStringLiteral("Китай"), {"156", "Китай"}}, {QStringLiteral("Россия"), {"643", "Россия"}},
            {QString(), {"", ""}}};
        size_t found = 0;
        for (int p = 0; p < doc.pageCount(); ++p) {
            const report::ReportPage &page = doc.pages[size_t(p)];
            for (const PageItem &it : page.items()) {
                // Rows are found by the number in column А. On the first page everything above 60
                // mm is skipped, because the head of the document stands there; later pages are
                // searched from the top. Texts that are no number from 1 to the count of lines,
                // such as the column's own heading, drop out below.
                if (it.kind != PageItem::Kind::Text || it.x < colX(A) || it.x >= colX(B) || (it.y < mm(60) && p == 0))
                    continue;
                bool isNumber = false;
                const int n = flat(it).toInt(&isNumber);
                if (!isNumber || n < 1 || size_t(n) > lines.size())
                    continue;
                const StoredLine &l = lines[size_t(n - 1)];
                ++found;
                // Column 9 the line's amount with taxes, 8 its VAT, 5 their difference, 4 5 over
                // the quantity: each to the kopeck.
                const double gross = cents(l.summa.toDouble());
                // A line without VAT has no tax, whatever SUMMA_NDS holds. For an amount of 3660
                // with 660 of VAT the net is 3000, and at a quantity of 3 the price in column 4 is
                // 1000.
                const double tax = l.nds.isNull() ? 0 : cents(l.summaNds.toDouble());
                const double net = cents(gross - tax);
                // Pairs of a column and the exact text it must hold. The price is worked out from
                // the rounded net amount, not from the stored PRICE, and the division needs a
                // quantity other than zero.
                std::vector<std::pair<int, QString>> want = {
                    {B, l.shifr},
                    {C2, QString::fromLatin1(units.at(l.unit).first)},
                    {C2a, QString::fromUtf8(units.at(l.unit).second)},
                    {C3, report::formatGeneral(l.kolvo.toDouble())},
                    {C4, money(cents(net / l.kolvo.toDouble()))},
                    {C5, money(net)},
                    {C6, QStringLiteral("без акциза")},
                    {C9, money(gross)},
                };
                // The VAT and country columns are filled in status 1 alone; the check after this
                // loop expects them blank in status 2.
                if (status == 1) {
                    want.push_back({C7, l.nds.isNull() ? QStringLiteral("без НДС") : QStringLiteral("%1%").arg(l.nds.toInt())});
                    want.push_back({C8, l.nds.isNull() ? QStringLiteral("без НДС") : money(tax)});
                    want.push_back({C10, QString::fromLatin1(countries.at(l.country).first)});
                    want.push_back({C10a, QString::fromUtf8(countries.at(l.country).second)});
                }
                for (const auto &[col, text] : want) {
                    const auto c = cell(page, it.y, col);
                    // An empty expected text means that no text item at all may begin in the cell,
                    // not that an empty one is drawn there.
                    if (text.isEmpty()) {
                        // The message is evaluated only when the check fails, and then c holds a
                        // value, so reading it there is sound.
                        EXPECT_FALSE(c) << "line " << n << " column " << col << ": " << flat(*c);
                        continue;
                    }
                    ASSERT_TRUE(c) << "line " << n << " column " << col << " on page " << p + 1;
                    EXPECT_EQ(flat(*c), text) << "line " << n << " column " << col;
                    // The position was checked on the laid-out page; here it is enough that the
                    // same page of the PDF contains the text anywhere, with the blanks taken out
                    // of both.
                    EXPECT_TRUE(pdf[p].contains(QString(text).remove(u' ').remove(QChar(0xa0))))
                        << "line " << n << ": " << text << " not in the PDF text of page " << p + 1;
                }
                if (status == 2) {
                    for (int col : {C7, C8, C10, C10a, C11})
                        EXPECT_FALSE(cell(page, it.y, col)) << "line " << n << " column " << col << " in status 2";
                }
                const auto name = cell(page, it.y, C1);
                ASSERT_TRUE(name);
                EXPECT_EQ(flat(*name), l.name);
            }
        }
        // A line that was skipped or left off the pages shows up as a count that is too small, one
        // numbered twice as a count that is too large.
        EXPECT_EQ(found, lines.size()) << "every line once";

        // The totals are the document's, on the last page with the last line.
        const report::ReportPage &last = doc.pages.back();
        std::optional<PageItem> total;
        // The label fixes the height of the totals row, and the totals are then looked up by
        // column at that height.
        for (const PageItem &it : last.items())
            if (it.kind == PageItem::Kind::Text && flat(it) == QStringLiteral("Всего к оплате (9)"))
                total = it;
        ASSERT_TRUE(total) << "the totals on the last page";
        auto st = t.db->prepare(QStringLiteral("SELECT DOC_SUMMA, DOC_NDS FROM DOC_SALE WHERE ID_SALE = ?1"));
        st.bind(1, id);
        ASSERT_TRUE(st.step());
        // One line with a rate is enough for a VAT total, and 0 % counts as a rate. A document
        // with lines at 0 % only must print 0.00; one whose lines all lack a rate prints «без
        // НДС».
        bool anyVat = false;
        for (const StoredLine &l : lines)
            anyVat = anyVat || !l.nds.isNull();
        const double gross = cents(st.value(0).toDouble()), tax = anyVat ? cents(st.value(1).toDouble()) : 0;
        const std::pair<int, QString> totals[] = {{C5, money(cents(gross - tax))},
                                                  {C8, anyVat ? money(tax) : QStringLiteral("без НДС")},
                                                  {C9, money(gross)}};
        for (const auto &[col, text] : totals) {
            const auto c = cell(last, total->y, col);
            // Status 2 keeps the net and gross totals but has no VAT total, as its lines have no
            // VAT cells.
            if (status == 2 && col == C8) {
                EXPECT_FALSE(c) << "no VAT total in status 2";
                continue;
            }
            ASSERT_TRUE(c) << "total column " << col;
            EXPECT_EQ(flat(*c), text) << "total column " << col;
            EXPECT_TRUE(pdf.back().contains(QString(text).remove(u' ').remove(QChar(0xa0)))) << text;
        }
        // The status box says which document this is.
        std::optional<PageItem> box;
        // The box is recognised by its place, 20 to 35 mm from the left and in the top 30 mm, and
        // by holding a single character.
        for (const PageItem &it : doc.pages.front().items())
            if (it.kind == PageItem::Kind::Text && it.x > mm(20) && it.x < mm(35) && it.y < mm(30) && flat(it).size() == 1)
                box = it;
        ASSERT_TRUE(box);
        EXPECT_EQ(flat(*box), QString::number(status));
        EXPECT_TRUE(pdf.front().contains(QStringLiteral("Статус:"))) << pdf.front().left(300);
    }
};

TEST_F(UpdTest, FiguresOfLinesAt22And10PercentAndWithoutVatStatus1And2)
{
    header("14.01.27", "17", "Н-18", "19");
    line(1, 48, 48.5, std::nullopt, "Россия");     // the firm's 22 %
    line(2, 2.5, 96, QVariant(), "Китай");          // «без НДС»
    line(3, 7, 35.2, QVariant(10.0), "");
    line(4, 3, 750, QVariant(0.0), "Китай");        // 0 %, a unit the book lacks
    // line() gave no rate for product 1, so 22 can only have come from the firm's STAVKA_NDS.
    // Without this check the figures below could agree with each other at a wrong rate.
    ASSERT_EQ(t.value(QStringLiteral("SELECT NDS FROM TOV_SALE WHERE ID_TOVAR = 1")).toDouble(), 22);
    expectFigures(1, 1);
    expectFigures(1, 2);

    const report::ReportDocument doc = pages(1, 1);
    ASSERT_EQ(doc.pageCount(), 1);
    const QStringList texts = flatTexts(doc);
    // The seller has a KPP and prints it after the INN with a slash, while the client has none and
    // prints the INN alone. The four lines appear as the range 1–4, and the rates 0%, 10% and 22%
    // each stand in a cell of their own.
    for (const char *s : {"ООО «Варнок-Трейд»", "6901054321/695001001", "он же", "№ 19 от 14.01.2027",
                          "№ п/п 1–4 № Н-18 от 14.01.2027", "6901012345", "Российский рубль, 643",
                          "ООО «Вега», 170100, г. Тверь, ул. Советская, д. 12, офис 305", "Соколов А.В.",
                          "Белова Т.П.", "Генеральный директор", "ООО «Варнок-Трейд», ИНН/КПП 6901054321/695001001",
                          "ООО «Вега», ИНН 6901012345", "0%", "10%", "22%"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(s))) << s << " in " << texts.join(u'|').toStdString();
    // Every numbered item of the header and of the transfer part.
    for (const char *n : {"(1)", "(1а)", "(2)", "(2а)", "(2б)", "(3)", "(4)", "(5)", "(5а)", "(6)", "(6а)", "(6б)", "(7)",
                          "(8)", "[8]", "[9]", "[10]", "[11]", "[12]", "[13]", "[14]", "[15]", "[16]", "[17]", "[18]",
                          "[19]"})
        EXPECT_EQ(texts.count(QString::fromUtf8(n)), 1) << n;
    // Only presence is asked here, not a count of one, because a heading such as "1" is also the
    // number of a line.
    for (const char *h : {"А", "Б", "1", "1а", "2", "2а", "3", "4", "5", "6", "7", "8", "9", "10", "10а", "11", "12",
                          "12а", "13"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(h))) << h;
    // Status 2: no payment document, the rest of the head stays.
    const QStringList second = flatTexts(pages(1, 2));
    // The same order number and date were required in status 1 above, so their absence here comes
    // from the status and not from the data.
    EXPECT_FALSE(second.contains(QStringLiteral("№ 19 от 14.01.2027")));
    EXPECT_TRUE(second.contains(QStringLiteral("№ п/п 1–4 № Н-18 от 14.01.2027")));
}

TEST_F(UpdTest, SixtyLinesRunOverPagesWithTheHeadOnEachAndTheSignaturesWholeOnTheLast)
{
    header("20.03.27", "305", "305", "");
    // The four products take turns, 15 lines each, so the order among lines of one name is tested
    // too. Quantities run from 1 to 23 and prices from 1000 to 82028.83; the last line, 23 ×
    // 82028.83 = 1886663.09, brings amounts of seven digits into the columns.
    for (int i = 0; i < 60; ++i)
        line(1 + i % 4, 1 + (i * 7) % 23, 1000 + 1373.37 * i, std::nullopt, i % 3 ? "Россия" : "Китай");
    expectFigures(1, 1);
    expectFigures(1, 2);
    const report::ReportDocument doc = pages(1, 1);
    // Three pages at least give a first, a middle and a last one, and the loop below expects
    // something different of each.
    ASSERT_GE(doc.pageCount(), 3);
    auto onPage = [&](int p, const QString &text) {
        int n = 0;
        // Adds 1 for each text item equal to the whole text, so "10а" inside a longer text is not
        // counted.
        for (const PageItem &it : doc.pages[size_t(p)].items())
            n += it.kind == PageItem::Kind::Text && flat(it) == text;
        return n;
    };
    for (int p = 0; p < doc.pageCount(); ++p) {
        const bool last = p == doc.pageCount() - 1;
        EXPECT_EQ(onPage(p, QStringLiteral("№ п/п")), 1) << "the column heads on page " << p + 1;
        EXPECT_EQ(onPage(p, QStringLiteral("10а")), 1) << "the column numbers on page " << p + 1;
        EXPECT_EQ(onPage(p, QStringLiteral("Счет-фактура №")), p == 0 ? 1 : 0);
        // The totals, the accountant's signature and the items [10] and [19] must all be on the
        // last page and on no other, which shows that the closing block was not split.
        for (const char *s : {"Всего к оплате (9)", "Главный бухгалтер или иное уполномоченное лицо", "[10]", "[19]"})
            EXPECT_EQ(onPage(p, QString::fromUtf8(s)), last ? 1 : 0) << s << " on page " << p + 1;
    }
    // The last line stands on the page of the totals.
    EXPECT_EQ(onPage(doc.pageCount() - 1, QStringLiteral("60")), 1);
    // No item lies below the page's bottom margin.
    for (const auto &page : doc.pages)
        for (const PageItem &it : page.items())
            EXPECT_LE(it.y + it.h, mm(210 - 7) + 1);
}

// An individual entrepreneur signs alone, with the certificate's details; the head and the
// chief accountant's lines stay blank. Who hands the goods over is the firm's choice.
TEST_F(UpdTest, AnEntrepreneurSignsWithTheCertificate)
{
    header("14.01.27", "5", "5", "");
    line(2, 1, 96, std::nullopt, "Россия");
    t.exec(QStringLiteral("UPDATE FIRMA SET DIREKTOR = 'Соколов А.В.'"));
    t.exec(QStringLiteral("UPDATE FIRMA_DOP SET IP = 'Y', SVID_IP = 'серия 69 № 001234567 от 12.03.2015', "
                          "PEREDAL_DOLZH = 'Кладовщик', PEREDAL = 'Орлова Е.С.'"));
    const QStringList texts = flatTexts(pages(1, 1));
    EXPECT_EQ(texts.count(QStringLiteral("Соколов А.В.")), 2) << "the entrepreneur and the one responsible [13]";
    // SetUp() stored this name as the firm's accountant and nothing here clears it, so it is the
    // entrepreneur's mark IP that must keep it off the page.
    EXPECT_FALSE(texts.contains(QStringLiteral("Белова Т.П."))) << "no chief accountant";
    EXPECT_TRUE(texts.contains(QStringLiteral("серия 69 № 001234567 от 12.03.2015")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Кладовщик")));
    EXPECT_TRUE(texts.contains(QStringLiteral("Орлова Е.С.")));
    // A single line is named by its number alone, not as a range 1–1.
    EXPECT_TRUE(texts.contains(QStringLiteral("№ п/п 1 № 5 от 14.01.2027")));
}

// Calls updLine() directly, without a database or pages, so a wrong figure here points to the
// arithmetic and not to the layout.
TEST(UpdFigures, ColumnFourIsColumnFiveOverTheQuantityToTheKopeck)
{
    // The first four fields go in and the last four are expected back. With a quantity of 0 the
    // price must be null, since there is nothing to divide by, while the net still comes out as 50
    // - 9.02 = 40.98. An amount of 100 for 3 gives a price of 33.33.
    struct Case {
        QVariant kolvo, summa, nds, summaNds;
        QVariant price, net, tax, gross;
    } cases[] = {
        {3.0, 3660.0, 22.0, 660.0, 1000.0, 3000.0, 660.0, 3660.0},
        {7.0, 246.4, 10.0, 22.4, 32.0, 224.0, 22.4, 246.4},
        {3.0, 2196.0, 22.0, 396.0, 600.0, 1800.0, 396.0, 2196.0},
        {7.0, 699.93, 10.0, 63.63, 90.9, 636.3, 63.63, 699.93},
        {2.5, 240.0, QVariant(), QVariant(), 96.0, 240.0, QStringLiteral("без НДС"), 240.0},
        {3.0, 100.0, 0.0, 0.0, 33.33, 100.0, 0.0, 100.0},
        {0.0, 50.0, 22.0, 9.016393442622951, QVariant(), 40.98, 9.02, 50.0},
        {1.0, 0.125, 0.0, 0.0, 0.13, 0.13, 0.0, 0.13},
    };
    for (const Case &c : cases) {
        const UpdLine l = updLine(c.kolvo, c.summa, c.nds, c.summaNds);
        for (auto [got, want] : {std::pair{l.price, c.price}, {l.net, c.net}, {l.tax, c.tax}, {l.gross, c.gross}}) {
            EXPECT_EQ(got.isNull(), want.isNull()) << c.summa.toDouble();
            if (want.typeId() == QMetaType::QString) {
                EXPECT_EQ(got.toString(), want.toString());
            } else if (!want.isNull()) {
                EXPECT_DOUBLE_EQ(got.toDouble(), want.toDouble()) << c.summa.toDouble();
            }
        }
    }
}

} // namespace
} // namespace varnok::testing
