// The printed forms of the warehouse documents: every figure of every line, the totals and the
// totals in words on the pages and in the PDF text a reader extracts, set against the stored
// document, for each form; a document of a hundred lines over pages; varnok-cli's files.
#include "AmountInWords.h"
#include "Cli.h"
#include "DisplayMask.h"
#include "FormsFixture.h"
#include "ReportRender.h"
#include "StockDocuments.h"
#include "StockForms.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <functional>
#include <map>

namespace varnok::testing {
namespace {

// The columns' widths of each form's table, in mm from the 10 mm margin.
const std::map<StockForm, std::vector<double>> widths = {
    {StockForm::CountSheet, {10, 95, 24, 14, 16, 22, 22, 27, 22, 25}},
    {StockForm::CountBlank, {10, 118, 26, 14, 17, 24, 32, 36}},
    {StockForm::Variance, {10, 100, 24, 14, 16, 26, 30, 26, 31}},
    {StockForm::WriteOff, {10, 90, 24, 16, 14, 45, 22, 26, 30}},
    {StockForm::Transfer, {10, 110, 26, 18, 14, 30, 32, 37}},
};
// Left edge of column i, counted from 0: the 10 mm margin plus the widths of the columns before
// it. For the count sheet colX(f, 2) is 10 + 10 + 95 = 115 mm. An i equal to the number of columns
// is allowed and gives the table's right edge, 287 mm for these widths; cell() needs that as the
// bound of the last column. A larger i would read past the vector.
Coord colX(StockForm f, int i)
{
    double x = 10;
    for (int c = 0; c < i; ++c)
        x += widths.at(f)[size_t(c)];
    return mm(x);
}

// Exports the document to a PDF and reads it back with pdftotext, one string per page with its
// blanks and line ends taken out. A failed export gives an empty list, which expectFigures() sees
// as a wrong page count.
QStringList pdfPages(const report::ReportDocument &doc)
{
    // The directory and the PDF in it are removed on return, so the text has to be read before
    // that.
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("form.pdf"));
    if (!report::exportPdf(doc, pdf))
        return {};
    QStringList out;
    // pdftotext counts pages from 1, and -f and -l with the same number limit a run to that page.
    // The list's index is therefore the page's index in doc.pages.
    for (int p = 1; p <= doc.pageCount(); ++p) {
        QProcess proc;
        proc.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), QStringLiteral("-f"),
                                                  QString::number(p), QStringLiteral("-l"), QString::number(p), pdf,
                                                  QStringLiteral("-")});
        // -1 waits without the default limit of 30 seconds.
        proc.waitForFinished(-1);
        // Where a reader puts blanks and line breaks depends on how the text was laid out, so they
        // are dropped here; a name wrapped over several lines then still matches as one run of
        // characters.
        out << QString::fromUtf8(proc.readAllStandardOutput()).remove(u' ').remove(u'\n').remove(QChar(0xa0));
    }
    return out;
}
// Brings an expected text to the form pdfPages() gives: without ordinary and no-break blanks. Both
// sides must be stripped alike or the search in the PDF text fails.
QString squeezed(QString s) { return s.remove(u' ').remove(QChar(0xa0)); }

// A quantity (to the gram) times a price (to the kopeck), in whole kopecks, half away from
// zero: the product is exact in integers, as a bookkeeper would work it out.
double times(double q, double price)
{
    // Thousandths of a unit times kopecks gives thousandths of a kopeck. The sign of q is dropped,
    // and callers rely on that when they pass a shortage as a negative difference; the price is
    // expected not to be negative.
    const qint64 n = std::llround(std::abs(q) * 1000) * std::llround(price * 100);
    // Adding 500 before the integer division rounds a half up. 0.25 at 123456.78 is 250 * 12345678
    // = 3086419500, a half kopeck exactly; with 500 added and divided by 1000 it is 3086420, that
    // is 30864.20.
    return double((n + 500) / 1000) / 100;
}
// Rounds a sum to whole kopecks by pricing it at 1. A sum of doubles can lie a hair off its
// kopeck, and that must not reach the amount in words. The sign is lost, as in times().
double cents(double v) { return times(v, 1); }
QString money(double v) { return report::formatMasked(v, QStringLiteral("0.00")); }
// Up to three decimals, without trailing zeros: 3.5 reads 3,5 and 2.125 reads 2,125.
QString qty(double v) { return report::formatMasked(v, QStringLiteral("0.###")); }

// Finds the text in a row's column by position: its y within 0.6 mm of the row's, its left edge
// inside the column. The right edge belongs to the next column, so a text is never counted in two.
// The first match in the page's order is returned, and nothing if the cell has no text.
std::optional<PageItem> cell(const report::ReportPage &page, StockForm f, Coord y, int col)
{
    for (const PageItem &it : page.items())
        if (it.kind == PageItem::Kind::Text && std::abs(it.y - y) < mm(0.6) && it.x >= colX(f, col) &&
            it.x < colX(f, col + 1))
            return it;
    return std::nullopt;
}

// A line as stored, with what the forms print from it.
struct Stored {
    // The code is the product's id where the product has no code of its own; the reason is filled
    // for the write-off alone.
    QString name, code, unit, reason;
    // A null q means the line has not been counted, which differs from a count of 0, so it is kept
    // as a QVariant and tested with isNull() before use.
    QVariant q, book; // the counted (or the line's) quantity, the book quantity
    double price = 0;
};

// What a line's cell must read, column by column; empty: the cell stays empty.
using Expect = std::vector<std::pair<int, std::function<QString(const Stored &)>>>;

// The code expected beside a unit's name. It covers the units of the goods in SetUp(); for a unit
// that is missing here the cell is expected to be empty, so a new unit in the goods needs its
// entry.
const std::map<QString, QString> okei = {{QStringLiteral("шт"), QStringLiteral("796")},
                                         {QStringLiteral("кг"), QStringLiteral("166")},
                                         {QStringLiteral("упак"), QStringLiteral("778")}};

// One side of the variance: sign 1 gives the surplus, -1 the shortage, and the side that does not
// apply stays empty. 118 counted against 120 gives nothing for 1 and 2 for -1. A null count would
// read as 0 and look like a shortage of the whole book quantity; stored() leaves such lines out
// for this form.
QString diffQty(const Stored &l, int sign)
{
    const double d = sign * (l.q.toDouble() - l.book.toDouble());
    return d > 0 ? qty(d) : QString();
}
// Prices the difference itself instead of subtracting two rounded amounts, which could be a kopeck
// apart from it: 1.5 at 123456.78 is 185185.17.
QString diffSum(const Stored &l, int sign)
{
    const double d = sign * (l.q.toDouble() - l.book.toDouble());
    return d > 0 ? money(times(d, l.price)) : QString();
}

// Which figure belongs in which column of a form, with columns counted from 0 as in colX(). Column
// 0, the line's number, is missing here because expectFigures() uses it to find the rows. The
// lambdas capture nothing, so they stay valid after the return.
Expect expectations(StockForm f)
{
    auto name = [](const Stored &l) { return l.name; };
    auto code = [](const Stored &l) { return l.code; };
    auto unit = [](const Stored &l) { return l.unit; };
    auto code2 = [](const Stored &l) { return okei.count(l.unit) ? okei.at(l.unit) : QString(); };
    auto price = [](const Stored &l) { return money(l.price); };
    // A line not counted leaves its quantity and its amount empty, while a counted 0 is still
    // formatted as a figure.
    auto q = [](const Stored &l) { return l.q.isNull() ? QString() : qty(l.q.toDouble()); };
    auto qsum = [](const Stored &l) { return l.q.isNull() ? QString() : money(times(l.q.toDouble(), l.price)); };
    // For cells that must stay blank even though the stored line has a count.
    auto none = [](const Stored &) { return QString(); };
    switch (f) {
    case StockForm::CountSheet:
        // Columns 6 and 7 are the count and its amount, 8 and 9 the book's quantity and amount.
        return {{1, name}, {2, code}, {3, code2}, {4, unit}, {5, price}, {6, q}, {7, qsum},
                {8, [](const Stored &l) { return qty(l.book.toDouble()); }},
                {9, [](const Stored &l) { return money(times(l.book.toDouble(), l.price)); }}};
    case StockForm::CountBlank:
        // The blank is printed from the same stocktaking as the count sheet, but its columns for
        // the count are left to be filled in by hand, so a stored count showing up there is a
        // failure.
        return {{1, name}, {2, code}, {3, code2}, {4, unit}, {5, price}, {6, none}, {7, none}};
    case StockForm::Variance:
        // Surplus in columns 5 and 6, shortage in 7 and 8; a line fills one pair and leaves the
        // other empty.
        return {{1, name}, {2, code}, {3, code2}, {4, unit},
                {5, [](const Stored &l) { return diffQty(l, 1); }}, {6, [](const Stored &l) { return diffSum(l, 1); }},
                {7, [](const Stored &l) { return diffQty(l, -1); }}, {8, [](const Stored &l) { return diffSum(l, -1); }}};
    case StockForm::WriteOff:
        // Here and in the transfer the unit's name comes before its code, the other way round from
        // the stocktaking's forms.
        return {{1, name}, {2, code}, {3, unit}, {4, code2}, {5, [](const Stored &l) { return l.reason; }},
                {6, q}, {7, price}, {8, qsum}};
    case StockForm::Transfer:
        return {{1, name}, {2, code}, {3, unit}, {4, code2}, {5, q}, {6, price}, {7, qsum}};
    }
    return {};
}

// A database with the firm, two warehouses, four products and one head of each document, without
// lines. Each test gets a fresh one, so the documents have the id 1 that line(), stored() and the
// tests use. Tests add lines with line() or typicalDocument(), then compare the printed forms
// through expectFigures(), which reads the expected lines back with stored().
struct StockForms : ::testing::Test {
    TempDatabase t;

    const QString longName = QStringLiteral(
        "Кабель силовой медный ВВГнг(А)-LS 5х16 мм² в ПВХ-оболочке, не распространяющий горение, барабан 500 м, "
        "ГОСТ 31996-2012");

    void SetUp() override
    {
        // The central warehouse becomes 1 and the northern one 2; the groups and the document
        // heads below refer to them by these numbers.
        t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Центральный'), ('Северный')"));
        t.exec(QStringLiteral("INSERT INTO \"GROUP\" (NAME_KATEG, ID_SKLAD) VALUES ('Товары', 1), ('Товары', 2)"));
        auto g = t.db->prepare(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, SHIFR, ED_IZM, PRICE_PRIH, OSTATOK) "
                                              "VALUES (?1, 1, ?2, ?3, ?4, 0)"));
        // The order is the products' ids 1 to 4, by which line() picks them. The last has no code,
        // so its id, 4, is expected in the code column.
        const std::tuple<QString, QVariant, const char *, double> goods[] = {
            {QStringLiteral("Мыло хозяйственное 72%"), QStringLiteral("БХ-0102"), "шт", 48.5},
            {longName, QStringLiteral("КБ-0516"), "шт", 123456.78},
            {QStringLiteral("Сахар-песок"), QStringLiteral("БК-0201"), "кг", 96.4},
            {QStringLiteral("Салфетки бумажные"), QVariant(), "упак", 35.2},
        };
        // One prepared statement serves the four rows; reset() makes it ready for the next set of
        // values.
        for (const auto &[name, code, unit, price] : goods) {
            g.bind(1, name);
            g.bind(2, code);
            g.bind(3, QString::fromUtf8(unit));
            g.bind(4, price);
            g.run();
            g.reset();
        }
        t.exec(QStringLiteral("INSERT INTO FIRMA (FIRMA, ADRESS, INN, KOD_OKPO, DIREKTOR, BUHGALTER, SEL) VALUES "
                              "('ООО «Варнок-Трейд»', '170100, г. Тверь, ул. Новоторжская, д. 6', '6901054321', "
                              "'48765123', 'Соколов А. В.', 'Белова Т. П.', '+')"));
        // Takes the key from the firm's row, so it has to come after that insert.
        t.exec(QStringLiteral("INSERT INTO FIRMA_DOP (ID_FIRMA, KPP, DOLZHNOST) SELECT rowid, '695001001', "
                              "'Генеральный директор' FROM FIRMA"));
        // The commission's names are parted by commas here and by semicolons in the write-off
        // below; the head checks expect single names from both.
        t.exec(QStringLiteral("INSERT INTO DOC_INV (DATA_INV, TIME_INV, N_INV, ID_SKLAD, VSE_GROUP, KOMISSIA, MOL) VALUES "
                              "('2027-03-15', '18:30', 'И-12', 1, '+', 'Петров И. С., Кузнецова О. В., Орлов Е. Н.', "
                              "'Смирнов П. А.')"));
        t.exec(QStringLiteral("INSERT INTO DOC_SPIS (DATA_SPIS, N_SPIS, ID_SKLAD, KOMISSIA) VALUES "
                              "('2027-03-16', 'С-3', 1, 'Петров И. С.; Кузнецова О. В.')"));
        // Goes from warehouse 1 to warehouse 2, so the two warehouse names in the form can be told
        // apart.
        t.exec(QStringLiteral("INSERT INTO DOC_PEREM (DATA_PEREM, N_PEREM, ID_SKLAD, ID_SKLAD_TO) VALUES "
                              "('2027-03-17', 'П-7', 1, 2)"));
    }

    // A line of the form's document for product `good` (1..4): q is the counted quantity of a
    // stocktaking (book its book quantity) or the line's quantity.
    void line(StockForm f, int good, const QVariant &q, double book = 0, const QString &reason = {}, double price = -1)
    {
        // Copies the product's name, code and unit into the line, as a document keeps them. arg()
        // with two arguments fills the lowest free markers, so %2 becomes the document's id 1 and
        // %3 the price with the parameters that follow it. An id that is not in TOVAR would add no
        // line.
        const QString base = QStringLiteral("SELECT %2, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, %3 FROM TOVAR WHERE ID_TOVAR = ?1");
        // A price of 0 or more is written into the statement with two decimals; the default of -1
        // takes the product's own price.
        const QString p = price >= 0 ? QString::number(price, 'f', 2) : QStringLiteral("PRICE_PRIH");
        QString sql;
        if (stockFormInfo(f).kind().id == StockDocKind::Id::Stocktaking)
            sql = QStringLiteral("INSERT INTO TOV_INV (ID_INV, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, PRICE, KOLVO_FAKT, KOLVO_UCH) ") +
                  base.arg(QStringLiteral("1"), p + QStringLiteral(", ?2, ?3"));
        else if (f == StockForm::WriteOff)
            sql = QStringLiteral("INSERT INTO TOV_SPIS (ID_SPIS, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, PRICE, KOLVO, PRICHINA) ") +
                  base.arg(QStringLiteral("1"), p + QStringLiteral(", ?2, ?4"));
        else
            sql = QStringLiteral("INSERT INTO TOV_PEREM (ID_PEREM, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, PRICE, KOLVO) ") +
                  base.arg(QStringLiteral("1"), p + QStringLiteral(", ?2"));
        auto st = t.db->prepare(sql);
        // A null q is stored as null, which is how a line not yet counted is entered.
        st.bind(1, good);
        st.bind(2, q);
        // Parameters ?3 and ?4 stand in the statements of the stocktaking and the write-off
        // respectively. For other forms book and reason are ignored, so callers may pass them
        // regardless.
        if (sql.contains(QLatin1String("?3")))
            st.bind(3, book);
        if (sql.contains(QLatin1String("?4")))
            st.bind(4, reason);
        st.run();
    }

    // The stored lines in the document's order, those that differ for the variance sheet.
    std::vector<Stored> stored(StockForm f)
    {
        const StockDocKind &k = stockFormInfo(f).kind();
        const bool count = k.id == StockDocKind::Id::Stocktaking;
        // A document without a book quantity or a reason selects a constant in its place, so the
        // column numbers below hold for all the forms. The order by the line's key is what the
        // printed numbers are checked against.
        auto st = t.db->prepare(QStringLiteral("SELECT NAME_TOVAR, SHIFR, ID_TOVAR, ED_IZM, PRICE, %1, %2, %3 FROM %4 "
                                               "WHERE %5 = 1 ORDER BY %6")
                                    .arg(count ? QStringLiteral("KOLVO_FAKT") : QStringLiteral("KOLVO"),
                                         count ? QStringLiteral("KOLVO_UCH") : QStringLiteral("0"),
                                         f == StockForm::WriteOff ? QStringLiteral("PRICHINA") : QStringLiteral("''"),
                                         k.lineTable, k.docKey, k.lineKey));
        std::vector<Stored> out;
        while (st.step()) {
            // The values follow the order of Stored's fields, not that of the SELECT: the unit is
            // column 3, the reason 7, the quantities 5 and 6, the price 4.
            Stored l{st.value(0).toString(), st.value(1).toString().trimmed(), st.value(3).toString(), st.value(7).toString(),
                     st.value(5), st.value(6), st.value(4).toDouble()};
            // No code, or one of blanks alone, prints as the product's id.
            if (l.code.isEmpty())
                l.code = st.value(2).toString();
            // The null test comes first, since a null would turn into 0 and pass for a difference.
            // The tolerance is far below a gram and takes up the error of binary fractions. Of the
            // six lines of typicalDocument() four remain: one agrees and one is not counted.
            if (f == StockForm::Variance && (l.q.isNull() || std::abs(l.q.toDouble() - l.book.toDouble()) < 1e-7))
                continue;
            out.push_back(l);
        }
        return out;
    }

    // Every line's cells on the pages and in the PDF, each line once and in order, the «Итого»
    // row of the sums of the printed figures with the last line, the sums in words.
    report::ReportDocument expectFigures(StockForm f)
    {
        // The checks in here are EXPECT, not ASSERT, because a fatal assertion cannot stand in a
        // function that returns a value. Where going on makes no sense the document is returned
        // early.
        const report::ReportDocument doc = stockFormPages(*t.db, f, 1);
        EXPECT_GT(doc.pageCount(), 0);
        const QStringList pdf = pdfPages(doc);
        EXPECT_EQ(pdf.size(), doc.pageCount()) << "pdftotext";
        // The pages of pdf are indexed together with those of doc below, so the counts have to
        // agree first.
        if (pdf.size() != doc.pageCount())
            return doc;
        const std::vector<Stored> lines = stored(f);
        const Expect expect = expectations(f);
        // The last line number met, carried over from page to page, so that numbering must run on
        // across a page break.
        int seen = 0;
        for (int p = 0; p < doc.pageCount(); ++p) {
            const report::ReportPage &page = doc.pages[size_t(p)];
            // The rows of lines start under the column heads' numbers.
            std::optional<Coord> head;
            for (const PageItem &it : page.items())
                if (it.kind == PageItem::Kind::Text && flat(it) == QStringLiteral("Номер по порядку"))
                    head = it.y;
            EXPECT_TRUE(head) << "the column heads on page " << p + 1;
            if (!head)
                continue;
            // A text in column 0 with a whole number in it marks a row. The 16 mm skip the heads
            // and the column numbers beneath them, whose digits would otherwise pass for lines.
            for (const PageItem &it : page.items()) {
                if (it.kind != PageItem::Kind::Text || it.y < *head + mm(16) || it.x < colX(f, 0) || it.x >= colX(f, 1))
                    continue;
                bool isNumber = false;
                const int n = flat(it).toInt(&isNumber);
                if (!isNumber)
                    continue;
                EXPECT_EQ(n, seen + 1) << "lines in order, page " << p + 1;
                // Taken from the page instead of counted up, so one missing line gives one failure
                // and not one for each line after it.
                seen = n;
                // Printed numbers start at 1; one outside the stored lines has been reported above
                // or will be by the final count, and must not be used as an index.
                if (n < 1 || size_t(n) > lines.size())
                    continue;
                const Stored &l = lines[size_t(n - 1)];
                for (const auto &[col, want] : expect) {
                    const QString text = want(l);
                    const auto c = cell(page, f, it.y, col);
                    // An empty cell may be missing from the page or be there with no text; both
                    // are accepted. The message reads *c when the check fails, and it can fail
                    // only if c is set.
                    if (text.isEmpty()) {
                        EXPECT_TRUE(!c || flat(*c).isEmpty()) << "line " << n << " column " << col + 1 << ": " << flat(*c);
                        continue;
                    }
                    EXPECT_TRUE(c) << "line " << n << " column " << col + 1 << " on page " << p + 1;
                    if (!c)
                        continue;
                    EXPECT_EQ(flat(*c), text) << "line " << n << " column " << col + 1;
                    // The PDF text has no positions, so this shows that the figure is on the right
                    // page; that it is in the right cell is shown by the check before.
                    EXPECT_TRUE(pdf[p].contains(squeezed(text))) << text << " not in the PDF of page " << p + 1;
                }
            }
        }
        // The order check cannot notice lines missing after the last one printed; this does.
        EXPECT_EQ(size_t(seen), lines.size()) << "every line once";

        // The totals: the sums of the figures as printed, on the last page.
        double q = 0, s = 0, book = 0, bookSum = 0, plus = 0, plusSum = 0, minus = 0, minusSum = 0;
        // The amounts are rounded line by line and then added, so the total agrees with the column
        // a reader adds up. For the typical count sheet: 5723.00 + 432098.73 + 78638.30 + 30864.20
        // + 204.85 = 547529.08.
        for (const Stored &l : lines) {
            // A line not counted adds nothing to the counted totals, but its book quantity and
            // amount still go into the book's totals below.
            if (!l.q.isNull()) {
                q += l.q.toDouble();
                s += times(l.q.toDouble(), l.price);
            }
            book += l.book.toDouble();
            bookSum += times(l.book.toDouble(), l.price);
            // The surplus and shortage sums are used for the variance sheet alone, where stored()
            // has removed the lines not counted. times() drops the sign, so both sums grow
            // upwards.
            const double d = l.q.toDouble() - l.book.toDouble();
            (d > 0 ? plus : minus) += std::abs(d);
            (d > 0 ? plusSum : minusSum) += times(d, l.price);
        }
        // The figures due in the row of totals, by column, and the texts due below the table, each
        // a figure followed by its words in brackets.
        std::vector<std::pair<int, QString>> totals;
        QStringList words;
        switch (f) {
        case StockForm::CountSheet:
            totals = {{6, qty(q)}, {7, money(s)}, {8, qty(book)}, {9, money(bookSum)}};
            // cents() clears the error of the added doubles before the amount is put into words,
            // and simplified() leaves single blanks, as in the texts taken from the page.
            words = {QStringLiteral("%1 (%2)").arg(lines.size()).arg(NumberInWords(qint64(lines.size()))),
                     QStringLiteral("%1 (%2)").arg(qty(q), QuantityInWords(q)),
                     QStringLiteral("%1 (%2)").arg(money(s), AmountInWords(cents(s)).simplified())};
            break;
        case StockForm::CountBlank:
            // The blank has no figures to add up, so totals stays empty; its «Итого» row must be
            // there all the same.
            words = {QStringLiteral("%1 (%2)").arg(lines.size()).arg(NumberInWords(qint64(lines.size())))};
            break;
        case StockForm::Variance:
            totals = {{5, qty(plus)}, {6, money(plusSum)}, {7, qty(minus)}, {8, money(minusSum)}};
            // The variance sheet puts its two amounts in words, not the number of lines.
            words = {QStringLiteral("%1 (%2)").arg(money(plusSum), AmountInWords(cents(plusSum)).simplified()),
                     QStringLiteral("%1 (%2)").arg(money(minusSum), AmountInWords(cents(minusSum)).simplified())};
            break;
        case StockForm::WriteOff:
            totals = {{6, qty(q)}, {8, money(s)}};
            words = {QStringLiteral("%1 (%2)").arg(lines.size()).arg(NumberInWords(qint64(lines.size()))),
                     QStringLiteral("%1 (%2)").arg(money(s), AmountInWords(cents(s)).simplified())};
            break;
        case StockForm::Transfer:
            totals = {{5, qty(q)}, {7, money(s)}};
            words = {QStringLiteral("%1 (%2)").arg(lines.size()).arg(NumberInWords(qint64(lines.size()))),
                     QStringLiteral("%1 (%2)").arg(money(s), AmountInWords(cents(s)).simplified())};
            break;
        }
        const report::ReportPage &last = doc.pages.back();
        std::optional<PageItem> itogo;
        // The label gives the height of the totals' row; cell() then finds the figures in it by
        // column, as for a line.
        for (const PageItem &it : last.items())
            if (it.kind == PageItem::Kind::Text && flat(it) == QStringLiteral("Итого"))
                itogo = it;
        EXPECT_TRUE(itogo) << "the totals on the last page";
        if (!itogo)
            return doc;
        for (const auto &[col, text] : totals) {
            const auto c = cell(last, f, itogo->y, col);
            EXPECT_TRUE(c) << "total of column " << col + 1;
            if (c) {
                EXPECT_EQ(flat(*c), text) << "total of column " << col + 1;
            }
            EXPECT_TRUE(pdf.back().contains(squeezed(text))) << text;
        }
        const QStringList texts = flatTexts(doc);
        for (const QString &w : words) {
            // On the pages the figure and its words must be one whole text; in the PDF it is
            // enough that the last page contains them.
            EXPECT_TRUE(texts.contains(w)) << w;
            EXPECT_TRUE(pdf.back().contains(squeezed(w))) << w << " in the PDF";
        }
        return doc;
    }

    // A document of the form with the lines of every kind of figure the form must hold.
    void typicalDocument(StockForm f)
    {
        // Products 2 and 3 come twice, so lines of one product must stay separate and not be added
        // together.
        if (stockFormInfo(f).kind().id == StockDocKind::Id::Stocktaking) {
            line(f, 1, 118, 120);         // shortage of 2
            line(f, 2, 3.5, 3.5);         // no difference, long name, six-digit price
            line(f, 3, 815.75, 812.25);   // surplus of 3.5 kg
            line(f, 4, QVariant(), 40);   // not counted yet
            line(f, 2, 0.25, 1.75);       // shortage of 1.5 at 123 456.78
            line(f, 3, 2.125, 0);         // found where the book has none
        } else {
            // The book quantity of 0 is there to reach the reason, which a transfer has no place
            // for. The second reason is long, to try the narrow column.
            const QString reason = f == StockForm::WriteOff ? QStringLiteral("бой") : QString();
            line(f, 1, 48, 0, reason);
            line(f, 2, 2.5, 0, f == StockForm::WriteOff ? QStringLiteral("прочее: повреждено при разгрузке погрузчиком, "
                                                                          "упаковка вскрыта") : QString());
            line(f, 3, 0.75, 0, f == StockForm::WriteOff ? QStringLiteral("истёк срок годности") : QString());
            line(f, 4, 7, 0, reason);
        }
    }
};

// The count sheet has to stay ahead of the blank and the variance sheet: the loops below fill the
// stocktaking when they reach it, and the other two print what it left.
const StockForm allForms[] = {StockForm::CountSheet, StockForm::CountBlank, StockForm::Variance, StockForm::WriteOff,
                              StockForm::Transfer};

TEST_F(StockForms, EveryFigureOfEveryFormIsTheStoredDocuments)
{
    for (StockForm f : allForms) {
        SCOPED_TRACE(stockFormInfo(f).name.toStdString());
        // The stocktaking's three forms print the one document.
        if (f == StockForm::CountSheet || stockFormInfo(f).kind().id != StockDocKind::Id::Stocktaking)
            typicalDocument(f);
        const report::ReportDocument doc = expectFigures(f);
        // Six lines at most fit on one page. If they do not, the test stops here.
        ASSERT_EQ(doc.pageCount(), 1);
        const QStringList texts = flatTexts(doc);
        // The head: the firm with its codes, the warehouse, the number and the date.
        for (const char *s : {"ООО «Варнок-Трейд», ИНН 6901054321, КПП 695001001, 170100, г. Тверь, ул. Новоторжская, д. 6",
                              "48765123"})
            EXPECT_TRUE(texts.contains(QString::fromUtf8(s))) << s;
        // Texts that must be found whole in the form named beside them.
        struct Head {
            StockForm form;
            std::vector<const char *> texts;
        };
        const Head heads[] = {
            {StockForm::CountSheet, {"ИНВ-3", "0317004", "ИНВЕНТАРИЗАЦИОННАЯ ОПИСЬ", "И-12", "15.03.2027",
                                     "15.03.2027 18:30", "склад «Центральный»", "Смирнов П. А.", "Петров И. С.",
                                     "Кузнецова О. В.", "Орлов Е. Н."}},
            {StockForm::CountBlank, {"ИНВ-3", "ИНВЕНТАРИЗАЦИОННАЯ ОПИСЬ", "И-12", "15.03.2027 18:30", "Смирнов П. А.",
                                     "Петров И. С."}},
            {StockForm::Variance, {"ИНВ-19", "0317020", "СЛИЧИТЕЛЬНАЯ ВЕДОМОСТЬ", "И-12", "15.03.2027 18:30",
                                   "Белова Т. П.", "Смирнов П. А."}},
            {StockForm::WriteOff, {"ТОРГ-16", "0330216", "АКТ", "о списании товаров", "С-3", "16.03.2027",
                                   "Петров И. С.; Кузнецова О. В.", "Петров И. С.", "Кузнецова О. В.",
                                   "Генеральный директор", "Соколов А. В.", "склад «Центральный»"}},
            {StockForm::Transfer, {"ТОРГ-13", "0330213", "НАКЛАДНАЯ", "П-7", "17.03.2027", "склад «Центральный»",
                                   "склад «Северный»", "Отпустил", "Получил"}},
        };
        for (const Head &h : heads) {
            if (h.form != f)
                continue;
            for (const char *s : h.texts)
                EXPECT_TRUE(texts.contains(QString::fromUtf8(s)) || texts.contains(QStringLiteral("Унифицированная форма № ") + QString::fromUtf8(s)))
                    << s << " in " << texts.join(u'|');
        }
        for (const QString &x : texts)
            EXPECT_FALSE(x.contains(QStringLiteral("  "))) << "a double blank: " << x;
    }
}

// The figures a reader checks by eye: fractional quantities as counted, six-digit amounts.
TEST_F(StockForms, FractionsAndLargeAmountsReadAsWritten)
{
    typicalDocument(StockForm::CountSheet);
    // The expected figures are written out instead of worked out with times(), so they also check
    // the arithmetic the other tests rest on. 1.75 at 123456.78 is 216049.365 and reads 216049,37;
    // 40 not yet counted at 35.20 is the book's 1408,00.
    const QStringList count = flatTexts(stockFormPages(*t.db, StockForm::CountSheet, 1));
    for (const char *s : {"815,75", "812,25", "2,125", "3,5", "0,25", "1,75", "123456,78", "432098,73", "216049,37",
                          "30864,20", "78638,30", "78300,90", "5723,00", "1408,00"})
        EXPECT_TRUE(count.contains(QString::fromUtf8(s))) << s << " in " << count.join(u'|');
    // The last amounts are the totals: surplus 337,40 + 204,85 = 542,25, shortage 97,00 +
    // 185185,17 = 185282,17.
    const QStringList variance = flatTexts(stockFormPages(*t.db, StockForm::Variance, 1));
    // 118 - 120 at 48,50; 815,75 - 812,25 at 96,40; 0,25 - 1,75 at 123 456,78; 2,125 - 0 at 96,40.
    for (const char *s : {"97,00", "337,40", "185185,17", "204,85", "542,25", "185282,17", "1,5"})
        EXPECT_TRUE(variance.contains(QString::fromUtf8(s))) << s << " in " << variance.join(u'|');
    EXPECT_FALSE(variance.contains(QStringLiteral("Салфетки бумажные"))) << "a line not counted has no difference";
    EXPECT_EQ(std::count_if(variance.begin(), variance.end(), [&](const QString &x) { return x == longName; }), 1)
        << "of the long name's two lines only the one that differs";
}

// Heads on every page, the totals and the signatures once, on the last page with the last line.
TEST_F(StockForms, AHundredLinesRunOverPagesWithHeadsOnEachAndTheEndWithTheLastLine)
{
    for (StockForm f : allForms) {
        SCOPED_TRACE(stockFormInfo(f).name.toStdString());
        const bool count = stockFormInfo(f).kind().id == StockDocKind::Id::Stocktaking;
        // Each form's document is filled once; the stocktaking's three forms share theirs.
        if (f == StockForm::CountSheet || !count)
            for (int i = 0; i < 100; ++i) {
                // Every fourth line has a book quantity in eighths, the others a whole one from 5
                // up, so taking 2 off never gives a negative count.
                const double book = i % 4 == 0 ? 10 + i * 0.125 : 5 + (i * 37) % 400;
                // In a count the lines go in threes: equal, 1.5 over, 2 short. The 34 lines with i
                // divisible by 3 agree, which leaves 66 for the variance sheet. For the other
                // forms i = 5 gives 1 + 35 % 23 + 0.5 = 13.5.
                const double q = count ? book + (i % 3 == 0 ? 0 : i % 3 == 1 ? 1.5 : -2) : 1 + (i * 7) % 23 + (i % 5 == 0 ? 0.5 : 0);
                // Prices climb from 100.00 to 233473.69, so the columns hold narrow and wide
                // figures.
                line(f, 1 + i % 4, q, book, QStringLiteral("порча"), 100 + 2357.31 * i);
            }
        const report::ReportDocument doc = expectFigures(f);
        ASSERT_GE(doc.pageCount(), 2);
        const int lines = int(stored(f).size());
        // How many texts on page p equal the given one exactly; a longer text containing it does
        // not count.
        auto onPage = [&](int p, const QString &text) {
            int n = 0;
            for (const PageItem &it : doc.pages[size_t(p)].items())
                n += it.kind == PageItem::Kind::Text && flat(it) == text;
            return n;
        };
        // A label from the signatures of the form, used to tell which page they are on.
        const QString signs = f == StockForm::Transfer   ? QStringLiteral("Получил")
                              : f == StockForm::Variance ? QStringLiteral("Бухгалтер")
                                                         : QStringLiteral("Председатель комиссии");
        for (int p = 0; p < doc.pageCount(); ++p) {
            const bool last = p == doc.pageCount() - 1;
            EXPECT_EQ(onPage(p, QStringLiteral("Номер по порядку")), 1) << "page " << p + 1;
            EXPECT_EQ(onPage(p, QStringLiteral("Итого")), last ? 1 : 0) << "page " << p + 1;
            EXPECT_EQ(onPage(p, signs), last ? 1 : 0) << "page " << p + 1;
            EXPECT_EQ(onPage(p, QStringLiteral("Коды")), p == 0 ? 1 : 0) << "the head once, page " << p + 1;
        }
        // Looks for the number of the last stored line, 100 or 66, in the first column of the last
        // page: the totals and signatures must not stand on a page without a line.
        int lastLine = 0;
        for (const PageItem &it : doc.pages.back().items())
            lastLine += it.kind == PageItem::Kind::Text && it.x >= colX(f, 0) && it.x < colX(f, 1) &&
                        flat(it) == QString::number(lines);
        EXPECT_EQ(lastLine, 1) << "the last line with the totals";
        // The sheet is 210 mm high and nothing may reach into its lowest 7 mm; the 1 added allows
        // for rounding in the coordinates.
        for (const auto &page : doc.pages)
            for (const PageItem &it : page.items())
                EXPECT_LE(it.y + it.h, mm(210 - 7) + 1) << flat(it);
    }
}

TEST_F(StockForms, NothingToPrintIsRefusedInWords)
{
    // No lines at all, and a count that agrees with the book everywhere.
    for (StockForm f : allForms)
        EXPECT_THROW(checkStockFormPrintable(*t.db, f, 1), DataError) << stockFormInfo(f).name;
    // One line agrees with the book and one is not counted: enough for a count sheet, but neither
    // is a difference.
    line(StockForm::CountSheet, 1, 120, 120);
    line(StockForm::CountSheet, 2, QVariant(), 3);
    EXPECT_NO_THROW(checkStockFormPrintable(*t.db, StockForm::CountSheet, 1));
    // Caught by hand, since the message must also name the missing differences.
    try {
        checkStockFormPrintable(*t.db, StockForm::Variance, 1);
        ADD_FAILURE() << "a count without differences has no variance sheet";
    } catch (const DataError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("расхождений"))) << e.message();
    }
    // There is no document 99, which is refused like an empty one.
    EXPECT_THROW(checkStockFormPrintable(*t.db, StockForm::WriteOff, 99), DataError);
}

TEST(StockFormWords, CountsAndQuantitiesInWords)
{
    // The forms of one, the teens, round numbers and thousands, which take the feminine in «две
    // тысячи». A negative number gives an empty text.
    const std::pair<qint64, const char *> numbers[] = {
        {0, "ноль"}, {1, "один"}, {12, "двенадцать"}, {21, "двадцать один"}, {100, "сто"},
        {2001, "две тысячи один"}, {11000, "одиннадцать тысяч"}, {1000000, "один миллион"}, {-1, ""},
    };
    for (const auto &[n, words] : numbers)
        EXPECT_EQ(NumberInWords(n), QString::fromUtf8(words)) << n;
    // The second argument asks for the feminine: «две», not «два».
    EXPECT_EQ(NumberInWords(22, true), QStringLiteral("двадцать две"));
    // The fraction is read in the smallest of tenths, hundredths and thousandths that holds it. It
    // is rounded to thousandths first, so 3.0004 is plain three; a whole part of 0 is still spoken
    // before a fraction.
    const std::pair<double, const char *> quantities[] = {
        {12, "двенадцать"},
        {2.5, "две целых пять десятых"},
        {1.25, "одна целая двадцать пять сотых"},
        {0.001, "ноль целых одна тысячная"},
        {11.1, "одиннадцать целых одна десятая"},
        {21.75, "двадцать одна целая семьдесят пять сотых"},
        {28974.019, "двадцать восемь тысяч девятьсот семьдесят четыре целых девятнадцать тысячных"},
        {3.0004, "три"},
        {-2, ""},
    };
    for (const auto &[q, words] : quantities)
        EXPECT_EQ(QuantityInWords(q), QString::fromUtf8(words)) << q;
}

// varnok-cli writes each form in every format print knows, and refuses what has nothing to print.
TEST_F(StockForms, CommandLineWritesEveryFormInEveryFormat)
{
    // The arguments of print name no database, so it is passed through the environment and must be
    // set before the first dispatch().
    qputenv("VARNOK_DB", t.alias().toUtf8());
    // One call per stored document; the blank and the variance sheet use the lines entered for the
    // count sheet.
    for (StockForm f : {StockForm::CountSheet, StockForm::WriteOff, StockForm::Transfer})
        typicalDocument(f);
    QString out, err;
    QTextStream o(&out), e(&err);
    cli::Output io{o, e};
    auto file = [&](const QString &name) { return t.dir.filePath(name); };
    // A file that cannot be opened reads as empty, so the checks on its contents fail.
    auto read = [](const QString &name) {
        QFile fl(name);
        return fl.open(QIODevice::ReadOnly) ? fl.readAll() : QByteArray();
    };
    for (StockForm f : allForms) {
        const QString name = stockFormInfo(f).name;
        SCOPED_TRACE(name.toStdString());
        const int rc = cli::dispatch({QStringLiteral("print"), name, QStringLiteral("--doc"), QStringLiteral("1"),
                                      QStringLiteral("--pdf"), file(name + QStringLiteral(".pdf")), QStringLiteral("--txt"),
                                      file(name + QStringLiteral(".txt")), QStringLiteral("--xlsx"),
                                      file(name + QStringLiteral(".xlsx")), QStringLiteral("--csv"),
                                      file(name + QStringLiteral(".csv"))},
                                     io);
        // The stream may still hold the message; without the flush err could be empty when it is
        // read.
        e.flush();
        ASSERT_EQ(rc, 0) << err;
        // A PDF starts with %PDF, and an xlsx file is a ZIP archive, which starts with PK.
        EXPECT_TRUE(read(file(name + QStringLiteral(".pdf"))).startsWith("%PDF"));
        EXPECT_TRUE(read(file(name + QStringLiteral(".xlsx"))).startsWith("PK"));
        const QString txt = QString::fromUtf8(read(file(name + QStringLiteral(".txt"))));
        const QString csv = QString::fromUtf8(read(file(name + QStringLiteral(".csv"))));
        for (const QString &text : {txt, csv}) {
            EXPECT_TRUE(text.contains(QStringLiteral("Мыло хозяйственное 72%")));
            // The variance sheet has no price column, so the soap's shortage is looked for
            // instead: 2 at 48.50 is 97.00.
            EXPECT_TRUE(text.contains(f == StockForm::Variance ? num("97.00") : num("48.50"))) << text.left(2000);
        }
    }
    // A document that is not there, and a variance sheet of a count without differences.
    t.exec(QStringLiteral("UPDATE TOV_INV SET KOLVO_FAKT = KOLVO_UCH"));
    // Three refusals: document 5 does not exist, the count now equals the book on every line, and
    // x is not a number. Each must return 2, say why and leave no file behind.
    for (const QStringList &args : {QStringList{QStringLiteral("print"), QStringLiteral("write-off"), QStringLiteral("--doc"),
                                                QStringLiteral("5"), QStringLiteral("--pdf"), file(QStringLiteral("x.pdf"))},
                                    QStringList{QStringLiteral("print"), QStringLiteral("variance"), QStringLiteral("--doc"),
                                                QStringLiteral("1"), QStringLiteral("--pdf"), file(QStringLiteral("x.pdf"))},
                                    QStringList{QStringLiteral("print"), QStringLiteral("transfer"), QStringLiteral("--doc"),
                                                QStringLiteral("x"), QStringLiteral("--pdf"), file(QStringLiteral("x.pdf"))}}) {
        // Emptied before each call, so that a message from the one before cannot satisfy the
        // check.
        err.clear();
        EXPECT_EQ(cli::dispatch(args, io), 2) << args;
        e.flush();
        EXPECT_FALSE(err.isEmpty()) << args;
        EXPECT_FALSE(QFile::exists(file(QStringLiteral("x.pdf")))) << args;
    }
}

} // namespace
} // namespace varnok::testing
