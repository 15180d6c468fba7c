/*
 * Checks the eight movement reports, four on sales and four on receipts, from database rows to
 * laid out pages. Small hand-computed books check texts, totals and positions; larger generated
 * ones check page breaks, and that reading a query piece by piece gives the same pages as reading
 * it at once. A test closes the member's query, sets the period, opens it and then has the pages
 * laid out from the open query, so that order must be kept. The last part checks that SQLite's
 * query plans do not change with file size or statistics. Sales and receipts get the same rows
 * throughout, which lets both families share their expectations.
 */
#include "ClientRepForm.h"
#include "ClientTovForm.h"
#include "DataClientRepForm.h"
#include "DataPostRepForm.h"
#include "Graf_mod.h"
#include "MovementReports.h"
#include "PostavRepForm.h"
#include "PostavshikTovForm.h"
#include "ReportFixture.h"
#include "ReportLayout.h"
#include "ReportRender.h"
#include "Schema.h"
#include "SkewedSales.h"
#include "TovPrihodForm.h"
#include "TovRashodForm.h"

#include <QFileInfo>
#include <functional>
#include <map>
#include <random>

namespace varnok::testing {
namespace {

// The period of the small fixture; its documents inside the period fall on these two days.
const QDate march1(2024, 3, 1), march2(2024, 3, 2);

// One warehouse and group; Сахар and Мука marked, Соль not. Partners 1 (renamed since its
// documents were written) and 2 marked, 3 not. Sales and receipts carry the same documents and
// lines: one outside the period, one to the unmarked partner, one of the unmarked product, and
// two lines of one product in one document.
struct Movements : ::testing::Test {
    // Declared before dm, because the data module works on this database and has to be destroyed
    // first.
    TempDatabase t;
    std::unique_ptr<TDataModule4> dm;

    void SetUp() override
    {
        t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD) VALUES (1, 'Центральный')"));
        t.exec(QStringLiteral("INSERT INTO \"GROUP\" (ID_KATEG, NAME_KATEG, ID_SKLAD) VALUES (1, 'Крупы', 1)"));
        t.exec(QStringLiteral("INSERT INTO TOVAR (ID_TOVAR, NAME_TOVAR, \"SELECT\", ID_KATEG, SHIFR) VALUES "
                              "(1, 'Сахар', 'Y', 1, 'S-1'), (2, 'Мука', 'Y', 1, 'M-2'), (3, 'Соль', 'N', 1, 'C-3')"));
        // Clients and suppliers are the same three people, so a sales report and its receipts
        // counterpart differ only in wording and number format.
        for (const char *table : {"CLIENT (ID_CLIENT, CLIENT, SEL)", "POSTAVS (ID_POSTAVSHIK, POSTAVSHIK, SEL)"})
            t.exec(QStringLiteral("INSERT INTO %1 VALUES (1, 'Борис Иванов', 'Y'), (2, 'Анна', 'Y'), (3, 'Вера', 'N')")
                       .arg(QLatin1String(table)));
        // The name is the one written in the document. Partner 1 is "Борис Иванов" in the partner
        // tables but "Борис" here, and the reports are expected to print the document's name.
        struct Doc { int id; const char *date; int partner; const char *name; };
        const Doc docs[] = {{1, "2024-03-01", 1, "Борис"}, {2, "2024-03-02", 1, "Борис"}, {3, "2024-03-01", 2, "Анна"},
                            {4, "2024-03-02", 3, "Вера"},  {5, "2024-02-28", 1, "Борис"}};
        for (const auto &d : docs) {
            const QString n = QString::fromUtf8(d.name);
            t.exec(QStringLiteral("INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, ID_CLIENT, CLIENT) VALUES (%1, '%2', %3, '%4')")
                       .arg(d.id).arg(QLatin1String(d.date)).arg(d.partner).arg(n));
            t.exec(QStringLiteral("INSERT INTO DOC_PRIH (ID_PRIHOD_DOC, DATE_PRIHOD, ID_POSTAVSHIK, POSTAVSHIK) "
                                  "VALUES (%1, '%2', %3, '%4')")
                       .arg(d.id).arg(QLatin1String(d.date)).arg(d.partner).arg(n));
        }
        struct Line { int doc, tovar; double kolvo, price; };
        // Amounts inside the period: 2 * 10 = 20 and 1.5 * 20 = 30 in document 1, 2.75 * 4 = 11 in
        // document 2, 15 and 5 in document 3. The lines that must not appear have quantities of
        // 100, 200 and 7, which would stand out in a total.
        const Line lines[] = {{1, 1, 2, 10}, {1, 2, 1.5, 20}, {2, 1, 2.75, 4}, {3, 2, 3, 5},
                              {3, 2, 1, 5},  {4, 1, 100, 1},  {5, 1, 200, 1},  {1, 3, 7, 1}};
        for (const auto &l : lines) {
            t.exec(QStringLiteral("INSERT INTO TOV_SALE (ID_SALE, ID_TOVAR, KOLVO_TOVAR, PRICE) VALUES (%1, %2, %3, %4)")
                       .arg(l.doc).arg(l.tovar).arg(l.kolvo).arg(l.price));
            t.exec(QStringLiteral("INSERT INTO TOV_PRIH (ID_PRIHOD_DOC, ID_TOVAR, KOLVO_TOVAR, PRICE_TOVAR) "
                                  "VALUES (%1, %2, %3, %4)")
                       .arg(l.doc).arg(l.tovar).arg(l.kolvo).arg(l.price));
        }
        dm = std::make_unique<TDataModule4>(*t.db);
    }

    // As the selection windows prepare a member: the query reopened with the period.
    report::ReportDocument run(Movement m, const QDate &from, const QDate &to)
    {
        Query *q = movementQuery(*dm, m);
        q->close();
        q->setParam(QStringLiteral("START_PERIOD"), from);
        q->setParam(QStringLiteral("END_PERIOD"), to);
        q->open();
        return movementPages(m, *dm, period(from, to));
    }
    // Builds the period text once for both the report and the expectations, so spacing and date
    // format cannot differ between them.
    static QString period(const QDate &from, const QDate &to)
    {
        return QStringLiteral("c ") + shortDate(from) + QStringLiteral("  по ") + shortDate(to);
    }
};

// The other four members are receipts.
bool isSales(Movement m)
{
    return m == Movement::ClientDate || m == Movement::DateClient || m == Movement::ClientTovar
        || m == Movement::TovarRashod;
}

// Column heads, passed to outline so that the expected texts can leave them out; isHeading also
// uses them to recognise a line of heads.
const QStringList heads = {QStringLiteral("Шифр"),  QStringLiteral("Наименование"), QStringLiteral("Кол-во"),
                           QStringLiteral("Цена"),  QStringLiteral("Сумма"),        QStringLiteral("Дата"),
                           QStringLiteral("Количество"), QStringLiteral("Клиент"),  QStringLiteral("Поставщик")};

// Expected texts of a member: q(x) a line quantity, t(x) a product's quantity total, {P} the
// partner's word and {1}, {2} the two days; sales print quantities with two decimals, receipts
// whole in the lines and in general format in the totals.
QString expand(QString s, bool sales)
{
    static const QRegularExpression qty(QStringLiteral("([qt])\\(([0-9.]+)\\)"));
    QString out;
    qsizetype at = 0;
    for (auto it = qty.globalMatch(s); it.hasNext();) {
        const auto m = it.next();
        const double v = m.captured(2).toDouble();
        out += s.mid(at, m.capturedStart() - at);
        out += sales ? QString::number(v, 'f', 2)
                     : m.captured(1) == u'q' ? QString::number(qRound(v)) : QString::number(v);
        at = m.capturedEnd();
    }
    out += s.mid(at);
    // The numbers are put into local form before the dates go in, so the dates do not pass through
    // that conversion.
    out = localNumbers(out)
              .replace(QStringLiteral("{по P}"), sales ? QStringLiteral("по клиенту") : QStringLiteral("по поставщику"))
              .replace(QStringLiteral("{P}"), sales ? QStringLiteral("Клиент") : QStringLiteral("Поставщик"))
              .replace(QStringLiteral("{1}"), shortDate(march1))
              .replace(QStringLiteral("{2}"), shortDate(march2));
    return out;
}

// A body is a template for expand and serves two members, one on sales and one on receipts.
struct OutlineCase {
    Movement movement;
    const char *title;
    const char *body;
};

// Grouped by partner, then day. The day totals 50 and 11 add up to 61 for Борис, and Анна's total
// starts again from zero. Борис stands before Анна, so the partners are not sorted by name here.
const char *partnerDate =
    "{P}: | Борис | Дата: | {1} | S-1 | Сахар | q(2) | 10.00 | 20.00 | M-2 | Мука | q(1.5) | 20.00 | 30.00 | "
    "Итого за день: | 50.00 | Дата: | {2} | S-1 | Сахар | q(2.75) | 4.00 | 11.00 | Итого за день: | 11.00 | "
    "Итого {по P}: | 61.00 | {P}: | Анна | Дата: | {1} | M-2 | Мука | q(3) | 5.00 | 15.00 | M-2 | Мука | q(1) | "
    "5.00 | 5.00 | Итого за день: | 20.00 | Итого {по P}: | 20.00";
// The same lines grouped by day, then partner: on the first day 50 and 20 give 70. A partner's
// total belongs to that day alone, so Борис gets 50 and then 11.
const char *datePartner =
    "Дата: | {1} | {P}: | Борис | S-1 | Сахар | q(2) | 10.00 | 20.00 | M-2 | Мука | q(1.5) | 20.00 | 30.00 | "
    "Итого {по P}: | 50.00 | {P}: | Анна | M-2 | Мука | q(3) | 5.00 | 15.00 | M-2 | Мука | q(1) | 5.00 | 5.00 | "
    "Итого {по P}: | 20.00 | Итого за день: | 70.00 | Дата: | {2} | {P}: | Борис | S-1 | Сахар | q(2.75) | 4.00 | "
    "11.00 | Итого {по P}: | 11.00 | Итого за день: | 11.00";
// Partners and products come in order of name here: Анна before Борис, Мука before Сахар.
// Quantities are totalled per product and amounts per product and partner, so Борис has 30 + 31 =
// 61.
const char *partnerTovar =
    "{P}: | Анна | Товар: | Мука | Шифр: | M-2 | {1} | q(3) | 5.00 | 15.00 | {1} | q(1) | 5.00 | 5.00 | "
    "Итого количество: | t(4) | Итого сумма: | 20.00 | Итого сумма {по P}: | 20.00 | {P}: | Борис | Товар: | Мука | "
    "Шифр: | M-2 | {1} | q(1.5) | 20.00 | 30.00 | Итого количество: | t(1.5) | Итого сумма: | 30.00 | Товар: | "
    "Сахар | Шифр: | S-1 | {1} | q(2) | 10.00 | 20.00 | {2} | q(2.75) | 4.00 | 11.00 | Итого количество: | t(4.75) | "
    "Итого сумма: | 31.00 | Итого сумма {по P}: | 61.00";
// Grouped by product alone, with the partner at the end of each line. Receipts print the Мука
// lines as 2, 3 and 1 but their total as 5.5, because the total adds the stored quantities and not
// the rounded ones.
const char *tovar =
    "Товар: | Сахар | Шифр: | S-1 | {1} | q(2) | 10.00 | 20.00 | Борис | {2} | q(2.75) | 4.00 | 11.00 | Борис | "
    "Итого количество: | t(4.75) | Итого сумма: | 31.00 | Товар: | Мука | Шифр: | M-2 | {1} | q(1.5) | 20.00 | "
    "30.00 | Борис | {1} | q(3) | 5.00 | 15.00 | Анна | {1} | q(1) | 5.00 | 5.00 | Анна | Итого количество: | "
    "t(5.5) | Итого сумма: | 50.00";

const OutlineCase outlines[] = {
    {Movement::ClientDate, "Итоговый отчет по расходу в разрезе по клиенту и дате", partnerDate},
    {Movement::DateClient, "Итоговый отчет по расходу в разрезе по дате и клиенту", datePartner},
    {Movement::ClientTovar, "Итоговый отчет по расходу в разрезе по клиенту и товару", partnerTovar},
    {Movement::TovarRashod, "Итоговый отчет по расходу", tovar},
    {Movement::PostavDate, "Итоговый отчет по приходу в разрезе по поставщику и дате", partnerDate},
    {Movement::DatePostav, "Итоговый отчет по приходу в разрезе по дате и поставщику", datePartner},
    {Movement::PostavTovar, "Итоговый отчет по приходу в разрезе по поставщику и товару", partnerTovar},
    {Movement::TovarPrihod, "Итоговый отчет по приходу", tovar},
};

// The three heading texts come first. The body is filled in before it is split, so one template
// string yields one expected text per separator.
QStringList expected(const OutlineCase &c, const QString &period, const char *body)
{
    return QStringList{QString::fromUtf8(c.title), QStringLiteral("за период"), period}
        + expand(QString::fromUtf8(body), isSales(c.movement)).split(QStringLiteral(" | "));
}

TEST_F(Movements, EachMemberGroupsItsLinesWithAmountsAndTotalsResetPerGroup)
{
    for (const auto &c : outlines) {
        const auto doc = run(c.movement, march1, march2);
        EXPECT_EQ(doc.pageCount(), 1);
        // Both lists are joined into one string, so a failure shows the complete sequence.
        EXPECT_EQ(outline(doc, heads).join(u'|'), expected(c, period(march1, march2), c.body).join(u'|')) << c.title;
    }
}

TEST_F(Movements, NothingFoundPrintsTitlePeriodAndOneEmptyLine)
{
    for (const auto &c : outlines) {
        // A reversed period matches no document. The column heads are not passed to outline here,
        // so a printed head would make the comparison fail.
        const auto doc = run(c.movement, march2, march1); // start after end
        EXPECT_EQ(outline(doc).join(u'|'), expected(c, period(march2, march1), "q(0) | 0.00 | 0.00").join(u'|')) << c.title << " — no heads, no footers";
    }
}

// The text right after a caption in painting order, as printed (with the mask's padding).
QString after(const report::ReportDocument &doc, const QString &caption, int nth = 0)
{
    const auto texts = items(doc, PageItem::Kind::Text);
    for (size_t i = 0; i + 1 < texts.size(); ++i)
        if (flat(texts[i]) == caption && nth-- == 0)
            return texts[i + 1].text;
    return QStringLiteral("<none>");
}

TEST_F(Movements, MasksOfQuantitiesAndTotals)
{
    // The trailing spaces belong to the printed text and are compared as well; outline
    // expectations do not show them.
    struct Case { Movement m; const char *line, *qtyTotal, *sum; };
    // The first product: Сахар (2 and 2.75) by product, Анна's Мука (3 and 1) by partner.
    const Case cases[] = {{Movement::TovarRashod, "2.00  ", "4.75  ", "31.00"},
                          {Movement::TovarPrihod, "2  ", "4.75", "31.00"},
                          {Movement::ClientTovar, "3.00  ", "4.00  ", "20.00"},
                          {Movement::PostavTovar, "3  ", "4", "20.00"}};
    for (const auto &c : cases) {
        const auto doc = run(c.m, march1, march2);
        // The quantity follows the day in a line. The period text also contains this date, but the
        // caption must match the complete text, so the heading is passed over.
        EXPECT_EQ(after(doc, shortDate(march1)), localNumbers(QString::fromLatin1(c.line)));
        EXPECT_EQ(after(doc, QStringLiteral("Итого количество:")), localNumbers(QString::fromLatin1(c.qtyTotal)));
        EXPECT_EQ(after(doc, QStringLiteral("Итого сумма:")), localNumbers(QString::fromLatin1(c.sum)));
    }
    // Receipt lines round to whole numbers: 2.75 prints 3.
    const auto doc = run(Movement::PostavDate, march1, march2);
    // The second Сахар is the line of the second day, with a quantity of 2.75.
    EXPECT_EQ(after(doc, QStringLiteral("Сахар"), 1), QStringLiteral("3  "));
    EXPECT_EQ(after(doc, QStringLiteral("Итого за день:")), localNumbers(QStringLiteral("50.00  ")));
}

TEST_F(Movements, ColumnsHeadsAndFootersSitInTheTable)
{
    const auto doc = run(Movement::ClientDate, march1, march2);
    // The table starts 10 mm in from the margin; Сумма is its last 17 %.
    const Coord sumX = mm(10 + 10 + 180 * 0.81), sumW = mm(180 * 0.17);
    const auto head = find(doc, QStringLiteral("Сумма"));
    ASSERT_TRUE(head);
    EXPECT_TRUE(doc.fonts[head->font].bold);
    EXPECT_EQ(head->align, report::HAlign::Center);
    // The frame begins 0.2 mm above the text it holds, hence the offset; the line cells below use
    // the same one.
    EXPECT_TRUE(hasBox(doc, sumX, head->y - mm(0.2), sumW)) << "heads are framed";
    // Three day groups: two for Борис and one for Анна.
    EXPECT_EQ(findAll(doc, QStringLiteral("Сумма")).size(), 3u) << "heads under every day";

    // 30.00 occurs once in this report, as the amount of the Мука line of document 1, so the
    // search cannot hit a total.
    const auto amount = find(doc, localNumbers(QStringLiteral("30.00")));
    ASSERT_TRUE(amount);
    EXPECT_GE(amount->x, sumX);
    EXPECT_LE(amount->x + amount->w, sumX + sumW);
    EXPECT_TRUE(hasBox(doc, sumX, amount->y - mm(0.2), sumW)) << "line cells are framed";

    const auto dayTotal = find(doc, localNumbers(QStringLiteral("50.00")));
    ASSERT_TRUE(dayTotal);
    EXPECT_EQ(dayTotal->x, sumX);
    EXPECT_EQ(dayTotal->w, sumW);
    EXPECT_EQ(dayTotal->align, report::HAlign::Right);
    // Checked at the total's own height, since without a frame there is no offset to allow for.
    EXPECT_FALSE(hasBox(doc, sumX, dayTotal->y, sumW)) << "footers are unframed";
    EXPECT_TRUE(doc.fonts[find(doc, QStringLiteral("Итого за день:"))->font].bold);
    EXPECT_FALSE(doc.fonts[dayTotal->font].bold);

    // The partner's total of the product reports follows its caption, bold.
    const auto tov = run(Movement::ClientTovar, march1, march2);
    const auto caps = findAll(tov, QStringLiteral("Итого сумма по клиенту:"));
    const auto total = findAll(tov, localNumbers(QStringLiteral("61.00")));
    ASSERT_TRUE(caps.size() == 2 && total.size() == 1);
    // The partners are in name order in this report, so the last caption is that of Борис, whose
    // total is 61.
    const auto cap = caps.back(); // Борис's
    EXPECT_EQ(total[0].align, report::HAlign::Left);
    EXPECT_EQ(total[0].y, cap.y);
    // The total must start where its caption ends, give or take a tenth of a millimetre.
    EXPECT_GT(total[0].x, cap.x + cap.w - mm(0.1));
    EXPECT_TRUE(tov.fonts[total[0].font].bold);
}

// The title stands centred on a line of its own; below it "за период" and the dates share one
// line. The three are bold in 11 point, which the font stores as 110 tenths.
TEST_F(Movements, TitleAndPeriodReadAsOneBoldLine)
{
    const auto doc = run(Movement::DatePostav, march1, march2);
    const auto title = find(doc, QStringLiteral("Итоговый отчет по приходу в разрезе по дате и поставщику"));
    const auto za = find(doc, QStringLiteral("за период"));
    const auto per = find(doc, period(march1, march2));
    ASSERT_TRUE(title && za && per);
    EXPECT_EQ(title->align, report::HAlign::Center);
    EXPECT_GT(za->y, title->y);
    EXPECT_EQ(per->y, za->y);
    EXPECT_GT(per->x, za->x + za->w);
    for (const auto &it : {*title, *za, *per}) {
        EXPECT_TRUE(doc.fonts[it.font].bold);
        EXPECT_EQ(doc.fonts[it.font].tenthsPt, 110);
    }
}

TEST_F(Movements, WindowsLayOutTheirQueryWithTheirPeriodText)
{
    // The windows take their data from this global pointer. It is cleared again further down,
    // before the fixture destroys the module it points to.
    DataModule4 = dm.get();
    // Windows are made through functions, so each is built inside the loop, after the global
    // module has been set.
    struct Case { std::function<std::unique_ptr<MovementReportForm>()> make; Movement m; const char *report; };
    const Case cases[] = {
        {[] { return std::make_unique<TClientRepForm>(); }, Movement::ClientDate, "ClientRep"},
        {[] { return std::make_unique<TDataClientRepForm>(); }, Movement::DateClient, "DataClientRep"},
        {[] { return std::make_unique<TClientTovForm>(); }, Movement::ClientTovar, "ClientTovRep"},
        {[] { return std::make_unique<TTovRashodForm>(); }, Movement::TovarRashod, "TovRashRep"},
        {[] { return std::make_unique<TPostavRepForm>(); }, Movement::PostavDate, "PostavDataRep"},
        {[] { return std::make_unique<TDataPostRepForm>(); }, Movement::DatePostav, "DataPostRep"},
        {[] { return std::make_unique<TPostavshikTovForm>(); }, Movement::PostavTovar, "PostTovRep"},
        {[] { return std::make_unique<TTovPrihodForm>(); }, Movement::TovarPrihod, "TovPrihRep"},
    };
    for (const auto &c : cases) {
        // This call also leaves the query open on the period, and the window's job below is laid
        // out from that open query.
        const auto expectedDoc = run(c.m, march1, march2);
        auto form = c.make();
        EXPECT_EQ(form->movement(), c.m);
        form->setPeriodText(period(march1, march2));
        const auto doc = layoutJob(form->job());
        EXPECT_EQ(doc.pages, expectedDoc.pages) << c.report;
        // The period is the third text, after the title and "за период".
        EXPECT_EQ(outline(doc).mid(0, 3).last(), period(march1, march2));
    }
    TClientRepForm form;
    EXPECT_EQ(form.ClientRep.name, QStringLiteral("ClientRep"));
    EXPECT_NE(form.ClientRep.element(QStringLiteral("PeriodLbl")), nullptr);
    DataModule4 = nullptr;
    // Without the data module the report prints empty.
    const QString zero = localNumbers(QStringLiteral("0.00"));
    // No period text was set on this window, so none appears between "за период" and the three
    // zeros of the empty line.
    EXPECT_EQ(outline(layoutJob(form.job())),
              (QStringList{QStringLiteral("Итоговый отчет по расходу в разрезе по клиенту и дате"),
                           QStringLiteral("за период"), zero, zero, zero}));
}

TEST_F(Movements, RendersToPdf)
{
    QTemporaryDir dir;
    // Setting VARNOK_PDF_DIR keeps the files for viewing; the temporary folder is removed at the
    // end of the test.
    const QString out = qEnvironmentVariable("VARNOK_PDF_DIR", dir.path());
    for (Movement m : {Movement::ClientDate, Movement::PostavTovar, Movement::TovarRashod}) {
        const QString file = out + QStringLiteral("/movement%1.pdf").arg(int(m));
        ASSERT_TRUE(report::exportPdf(run(m, march1, march2), file));
        // A rough lower bound that catches an empty or barely started file.
        EXPECT_GT(QFileInfo(file).size(), 1000);
    }
}

// Lines of one page: texts on one row (within half a millimetre), left to right.
std::vector<QStringList> pageLines(const report::ReportDocument &doc, int page)
{
    std::vector<PageItem> texts;
    for (const PageItem &it : doc.pages[size_t(page)].items())
        if (it.kind == PageItem::Kind::Text && !flat(it).isEmpty())
            texts.push_back(it);
    std::stable_sort(texts.begin(), texts.end(),
                     [](const PageItem &a, const PageItem &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
    std::vector<QStringList> out;
    Coord y = 0;
    for (const PageItem &it : texts) {
        // The distance is measured from the first text of the row, not from the previous one.
        // Texts at 20.0, 20.3 and 20.6 mm give two rows, although the third is just 0.3 mm below
        // the second.
        if (out.empty() || it.y - y >= mm(0.5)) {
            out.emplace_back();
            y = it.y;
        }
        out.back() << flat(it);
    }
    return out;
}

// A heading either starts with a group caption or consists of nothing but column heads. One other
// text, such as an amount, makes it an ordinary line. Totals start with "Итого" and so do not
// count as headings.
bool isHeading(const QStringList &line)
{
    static const QStringList captions = {QStringLiteral("Клиент:"), QStringLiteral("Поставщик:"),
                                         QStringLiteral("Дата:"), QStringLiteral("Товар:")};
    if (captions.contains(line.value(0)))
        return true;
    for (const QString &t : line)
        if (!heads.contains(t))
            return false;
    return true;
}

// The rows of a movement fixture, one VALUES list per table; an empty list stores nothing. The
// partners are both the clients and the suppliers, and a line goes into both line tables.
struct MovementRows {
    // Each entry is one bracketed tuple, with its values in the column order of the matching
    // INSERT below.
    QStringList stores, groups, goods, partners, sales, receipts, saleLines, receiptLines;
};

// Writes each table with a single INSERT of many rows, which keeps the large fixtures quick to
// build. Tables that others refer to come first: stores, groups, goods, partners, then documents,
// then lines.
void insertMovementRows(TempDatabase &t, const MovementRows &r)
{
    const std::pair<const char *, const QStringList *> inserts[] = {
        {"INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD, \"SELECT\") VALUES ", &r.stores},
        {"INSERT INTO \"GROUP\" (ID_KATEG, NAME_KATEG, ID_SKLAD, SEL) VALUES ", &r.groups},
        {"INSERT INTO TOVAR (ID_TOVAR, NAME_TOVAR, \"SELECT\", ID_KATEG, SHIFR) VALUES ", &r.goods},
        {"INSERT INTO CLIENT (ID_CLIENT, CLIENT, SEL) VALUES ", &r.partners},
        {"INSERT INTO POSTAVS (ID_POSTAVSHIK, POSTAVSHIK, SEL) VALUES ", &r.partners},
        {"INSERT INTO DOC_SALE (ID_SALE, DATA_SALE, ID_CLIENT, CLIENT) VALUES ", &r.sales},
        {"INSERT INTO DOC_PRIH (ID_PRIHOD_DOC, DATE_PRIHOD, ID_POSTAVSHIK, POSTAVSHIK) VALUES ", &r.receipts},
        {"INSERT INTO TOV_SALE (ID_SALE, ID_TOVAR, KOLVO_TOVAR, PRICE) VALUES ", &r.saleLines},
        {"INSERT INTO TOV_PRIH (ID_PRIHOD_DOC, ID_TOVAR, KOLVO_TOVAR, PRICE_TOVAR) VALUES ", &r.receiptLines},
    };
    for (const auto &[sql, rows] : inserts)
        if (!rows->isEmpty())
            t.exec(QString::fromUtf8(sql) + rows->join(u','));
}

const Movement allMovements[] = {Movement::ClientDate,  Movement::DateClient, Movement::ClientTovar,
                                 Movement::TovarRashod, Movement::PostavDate, Movement::DatePostav,
                                 Movement::PostavTovar, Movement::TovarPrihod};

// The report as the program lays it out from its own query, and laid out from the same query
// read at once: the same pages, at least minPages of them.
void expectPagesOfQueryReadAtOnce(TDataModule4 &dm, Movement m, Query &whole, const QString &period, int minPages)
{
    report::Report r = movementReport(m);
    // The period label is set by hand because this layout does not go through movementPages;
    // without it the first page would differ.
    r.element(QStringLiteral("PeriodLbl"))->text = period;
    DatasetReader atOnce(&whole);
    const auto expected = report::layoutReport(r, &atOnce);
    const auto got = movementPages(m, dm, period);
    ASSERT_GE(expected.pageCount(), minPages) << int(m);
    // Compared on its own first, since two page counts say more in a failure than two unequal
    // documents.
    EXPECT_EQ(got.pageCount(), expected.pageCount()) << int(m);
    EXPECT_TRUE(got == expected) << int(m);
}

// Many partners with from one to seven documents of one to four lines each, on several days:
// pages break at every kind of band in turn.
struct MovementPages : ::testing::Test {
    TempDatabase t;
    std::unique_ptr<TDataModule4> dm;
    void SetUp() override
    {
        t.exec(QStringLiteral("INSERT INTO SKLAD (ID_SKLAD, NAME_SKALD) VALUES (1, 'Центральный')"));
        t.exec(QStringLiteral("INSERT INTO \"GROUP\" (ID_KATEG, NAME_KATEG, ID_SKLAD) VALUES (1, 'Крупы', 1)"));
        QStringList tovar, partners, sales, receipts, saleLines, receiptLines;
        for (int i = 1; i <= 9; ++i)
            tovar << QStringLiteral("(%1, 'Товар %1', 'Y', 1, 'T-%1')").arg(i);
        // Runs on across the partners, so document numbers are unique; sales and receipts use the
        // same ones.
        int doc = 0;
        for (int p = 1; p <= 14; ++p) {
            partners << QStringLiteral("(%1, 'ООО «Магазин „Хозяюшка-%1“»', 'Y')").arg(p);
            // Partner 1 gets 1 + 5 % 7 = 6 documents, partner 4 gets 7 and partner 7 gets 1. The
            // 14 partners run through the cycle twice, which makes 56 documents. The uneven group
            // sizes shift the page breaks from group to group.
            for (int d = 0; d < 1 + (p * 5) % 7; ++d) {
                ++doc;
                // Dates go round the first six days of March, so a partner's documents fall on
                // different days.
                const QString date = QStringLiteral("2024-03-%1").arg(1 + (doc % 6), 2, 10, QChar(u'0'));
                const QString row = QStringLiteral("(%1, '%2', %3, 'ООО «Магазин „Хозяюшка-%3“»')").arg(doc).arg(date).arg(p);
                sales << row;
                receipts << row;
                // One to four lines, going round with the document number, 140 in the end.
                for (int l = 0; l < 1 + (doc * 3) % 4; ++l) {
                    // The square makes a product repeat within a document: document 1 has products
                    // 2, 3, 6 and 2 again. Quantities stay between 10 and 99.
                    const QString line = QStringLiteral("(%1, %2, %3, %4)")
                                             .arg(doc)
                                             .arg(1 + (doc + l * l) % 9)
                                             .arg(10 + (doc * 7 + l) % 90)
                                             .arg(1250.5 + doc * 13);
                    saleLines << line;
                    receiptLines << line;
                }
            }
        }
        // Stores and groups are left empty because SetUp has already inserted them.
        insertMovementRows(t, {{}, {}, tovar, partners, sales, receipts, saleLines, receiptLines});
        dm = std::make_unique<TDataModule4>(*t.db);
    }
};

TEST_F(MovementPages, NoHeadingEndsAPageAndNoTotalOpensOne)
{
    for (Movement m : allMovements) {
        Query *q = movementQuery(*dm, m);
        q->close();
        q->setParam(QStringLiteral("START_PERIOD"), QDate(2024, 3, 1));
        q->setParam(QStringLiteral("END_PERIOD"), QDate(2024, 3, 31));
        q->open();
        const auto doc = movementPages(m, *dm, QStringLiteral("c 01.03.2024 по 31.03.2024"));
        // Fewer pages would leave too few breaks for the checks below to mean much.
        ASSERT_GE(doc.pageCount(), 3) << int(m);
        // For looking at: VARNOK_PDF_DIR receives the pages.
        if (const QString out = qEnvironmentVariable("VARNOK_PDF_DIR"); !out.isEmpty()) {
            EXPECT_TRUE(report::exportPdf(doc, out + QStringLiteral("/pages%1.pdf").arg(int(m))));
        }
        for (int p = 0; p < doc.pageCount(); ++p) {
            const auto got = pageLines(doc, p);
            ASSERT_FALSE(got.empty());
            // Lists the lines of the page for the failure message, since the break can only be
            // judged from what surrounds it.
            std::string where = "member " + std::to_string(int(m)) + ", page " + std::to_string(p + 1) + ":";
            for (const QStringList &l : got)
                where += "\n  " + l.join(QStringLiteral(" | ")).toStdString();
            // A heading at the foot of a page would be cut off from the lines it introduces.
            EXPECT_FALSE(isHeading(got.back())) << where;
            // The first page opens with the title, so the check for a stray total begins with the
            // second.
            if (p > 0) {
                EXPECT_FALSE(got.front().value(0).startsWith(QStringLiteral("Итого"))) << where;
            }
        }
    }
}


// The report's own queries are spooled: the pages are those of the same query read at once,
// and the report leaves the query holding no more rows than its open read.
TEST_F(MovementPages, SpooledQueriesLayOutThePagesOfTheQueryReadAtOnce)
{
    const QString period = QStringLiteral("c 01.03.2024 по 31.03.2024");
    for (Movement m : allMovements) {
        Query *q = movementQuery(*dm, m);
        ASSERT_TRUE(q->spooled()) << int(m);
        // A second query with the same text, read completely into memory, gives the pages to
        // compare with.
        Query whole(*t.db, q->objectName());
        whole.setSql(q->sql());
        // Both are reopened with the same period; one left on another period would give different
        // pages for no real reason.
        for (Query *x : {q, &whole}) {
            x->close();
            x->setParam(QStringLiteral("START_PERIOD"), QDate(2024, 3, 1));
            x->setParam(QStringLiteral("END_PERIOD"), QDate(2024, 3, 31));
            x->open();
        }
        whole.fetchAll();
        // Taken after the open and before the layout, so the check at the end can tell whether the
        // layout added rows to the dataset.
        const int held = q->rowCount();
        // Spooled on both engines: SQLite's temporary table, a server's held cursor. The pages
        // are laid out from the spool, not from rows the dataset holds.
        ASSERT_TRUE(q->walk() != nullptr) << int(m);
        // There must be rows beyond those held, or the layout would not need the spool at all and
        // the test would prove nothing.
        ASSERT_GT(whole.rowCount(), held) << int(m);

        ASSERT_NO_FATAL_FAILURE(expectPagesOfQueryReadAtOnce(*dm, m, whole, period, 3));
        EXPECT_EQ(q->rowCount(), held) << int(m);
    }
}

// Books long enough for a report to run past the first page its lead gives: three years, a
// best-selling product, unmarked goods and partners, partners renamed in later documents, a
// document without date, amounts of six and seven digits.
struct LongMovements : ::testing::Test {
    TempDatabase t;
    std::unique_ptr<TDataModule4> dm;
    void SetUp() override
    {
        QStringList stores, groups, goods, partners, sales, receipts, saleLines, receiptLines;
        for (int s = 1; s <= 2; ++s)
            stores << QStringLiteral("(%1, 'Склад %1', 'Y')").arg(s);
        for (int g = 1; g <= 4; ++g)
            groups << QStringLiteral("(%1, 'Группа %1', %2, 'Y')").arg(g).arg(1 + g % 2);
        const QStringList &names = lookAlikeNames();
        // Products 3, 10, 17 and so on up to 59 are not marked. The number in the name changes
        // every fifth product, so names are close to each other but the code stays unique.
        for (int i = 1; i <= 60; ++i)
            goods << QStringLiteral("(%1, '%2 %3', '%4', %5, 'Ш-%1')")
                         .arg(i)
                         .arg(names[i % names.size()])
                         .arg(i / 5)
                         .arg(i % 7 == 3 ? QString() : QStringLiteral("Y"))
                         .arg(1 + i % 4);
        for (int p = 1; p <= 25; ++p)
            partners << QStringLiteral("(%1, 'ООО «Партнёр %1»', '%2')").arg(p).arg(p % 6 == 5 ? QString() : QStringLiteral("Y"));
        // A fixed seed gives the same books on every run. The draws are taken in sequence, so
        // adding or moving one changes the rows after it.
        std::mt19937 rnd(7);
        for (int d = 1; d <= 1300; ++d) {
            // A step of 37 days has no common factor with 1095, so the first 1095 documents fall
            // on different days over three years, apart from document 17, which has no date.
            // Document 1 is dated 7 February 2023. Number order is therefore not date order, and a
            // query that relied on it would be caught.
            const QString date = d == 17 ? QStringLiteral("NULL")
                                         : QStringLiteral("'%1'").arg(QDate(2023, 1, 1).addDays((d * 37) % 1095).toString(Qt::ISODate));
            const int p = 1 + int(rnd() % 25);
            // Each ninth document carries a changed partner name under the same partner number, so
            // one partner appears with two names.
            const QString row = QStringLiteral("(%1, %2, %3, 'ООО «Партнёр %3»%4')").arg(d).arg(date).arg(p).arg(d % 9 == 0 ? QStringLiteral(" (прежн.)") : QString());
            sales << row;
            receipts << row;
            for (int l = 0; l < 1 + int(rnd() % 9); ++l) {
                // Draws the product with a preference for some of the 60, so that one product's
                // lines can run over many rows.
                const int tovar = bestSellerSkewed(rnd, 60);
                const QString line = QStringLiteral("(%1, %2, %3, %4)")
                                         .arg(d)
                                         .arg(tovar)
                                         .arg(1 + int(rnd() % 40))
                                         .arg(1000 + (rnd() % 90000000) / 100.0, 0, 'f', 2);
                saleLines << line;
                receiptLines << line;
            }
        }
        insertMovementRows(t, {stores, groups, goods, partners, sales, receipts, saleLines, receiptLines});
        dm = std::make_unique<TDataModule4>(*t.db);
    }

    // Closes before setting the parameters and leaves the query open with the new period.
    static void setPeriod(Query &q, const QDate &from, const QDate &to)
    {
        q.close();
        q.setParam(QStringLiteral("START_PERIOD"), from);
        q.setParam(QStringLiteral("END_PERIOD"), to);
        q.open();
    }
    // Reads the open query from its first row to the end, one string per row. Null is written out
    // as a word so that it does not compare equal to an empty value, and the strings keep the
    // order of the rows, which is what the leads are checked for.
    static QStringList rows(Query &q)
    {
        QStringList out;
        for (q.first(); !q.eof(); q.next()) {
            QStringList r;
            for (int c = 0; c < q.fieldCount(); ++c)
                r << (q.field(c).isNull() ? QStringLiteral("<null>") : q.field(c).asString());
            out << r.join(u'|');
        }
        return out;
    }
};

// Each lead reads the rows of its report's query in the same order, for a year and for a few
// days, also in a file made before the lines were indexed by product and document (the goods
// are then walked by product alone); the reports whose order no index gives have none.
TEST_F(LongMovements, EachLeadGivesTheRowsOfItsQueryInItsOrder)
{
    if (t.isServer())
        GTEST_SKIP() << "a server reads the report queries as written";
    // A full year and under three weeks: the lead must give the same order whether the period
    // takes in many rows or few.
    const struct {
        QDate from, to;
    } periods[] = {{QDate(2024, 1, 1), QDate(2024, 12, 31)}, {QDate(2024, 5, 3), QDate(2024, 5, 20)}};
    int led = 0;
    // The present indexes are tried first, because dropping them cannot be undone in this
    // database.
    for (bool older : {false, true}) {
        SCOPED_TRACE(older ? "older indexes" : "present indexes");
        if (older) {
            // The data module is taken down before the indexes are dropped and built again
            // afterwards, so its leads are made for the indexes that remain.
            dm.reset();
            for (const QString &i : indexesAddedLater())
                t.exec(QStringLiteral("DROP INDEX \"%1\"").arg(i));
            dm = std::make_unique<TDataModule4>(*t.db);
        }
        for (Movement m : allMovements) {
            Query *q = movementQuery(*dm, m);
            // The reports sorted by names within a partner are the two without a lead.
            const bool byName = m == Movement::ClientTovar || m == Movement::PostavTovar;
            EXPECT_EQ(q->lead().isEmpty(), byName) << int(m);
            if (q->lead().isEmpty())
                continue;
            ++led;
            const bool byGoods = m == Movement::TovarRashod || m == Movement::TovarPrihod;
            // INDEXED BY makes SQLite reject a statement whose index does not exist, so the lead
            // may name the index only while it is there.
            EXPECT_EQ(q->lead().contains(QStringLiteral("INDEXED BY TOV_")), byGoods && !older) << q->lead().toStdString();
            for (const auto &p : periods) {
                Query whole(*t.db, QStringLiteral("Whole")), lead(*t.db, QStringLiteral("Lead"));
                whole.setSql(q->sql());
                lead.setSql(q->lead());
                setPeriod(whole, p.from, p.to);
                setPeriod(lead, p.from, p.to);
                const QStringList expected = rows(whole);
                // Keeps two empty results from passing as equal.
                EXPECT_GT(expected.size(), 10) << int(m);
                EXPECT_EQ(rows(lead), expected) << int(m) << " from " << p.from.toString(Qt::ISODate).toStdString();
            }
        }
    }
    // Six led reports, each with the present and the older indexes. The count keeps the test from
    // passing by skipping them.
    EXPECT_EQ(led, 12);
}

// A year's report runs past the lead's first page: its pages are those of the query read at
// once, and the first page was read before anything was spooled.
TEST_F(LongMovements, LedReportsLayOutThePagesOfTheQueryReadAtOnce)
{
    const QString period = QStringLiteral("c 01.01.2024 по 31.12.2024");
    for (Movement m : allMovements) {
        Query *q = movementQuery(*dm, m);
        Query whole(*t.db, q->objectName());
        whole.setSql(q->sql());
        setPeriod(whole, QDate(2024, 1, 1), QDate(2024, 12, 31));
        whole.fetchAll();
        // Enough rows to carry the report well past the page that the lead supplies.
        ASSERT_GT(whole.rowCount(), 1100) << int(m);
        setPeriod(*q, QDate(2024, 1, 1), QDate(2024, 12, 31));
        if (!t.isServer()) {
            // SQLite lists a connection's temporary tables here. The check has to come right after
            // the open, because laying out the further pages may spool the query. A query without
            // a lead has its one table from the start.
            EXPECT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM sqlite_temp_master WHERE type = 'table'")),
                      q->lead().isEmpty() ? 1 : 0)
                << int(m) << ": a led query's open spools nothing";
        }
        ASSERT_NO_FATAL_FAILURE(expectPagesOfQueryReadAtOnce(*dm, m, whole, period, 20));
        // Closed so that a spool table does not remain and get counted for the next member:
        // TovarRashod expects none right after ClientTovar, which has one.
        q->close();
    }
}

// ---------------------------------------------------------------- plans

// One year of books, `scale` times the lines: a small shop's file and a big one. Most lines fall
// on a few best-sellers; every document is inside the year.
void fillOneYear(TempDatabase &t, int scale)
{
    QStringList stores, groups, goods, partners, docs, lines;
    for (int s = 1; s <= 4; ++s)
        stores << QStringLiteral("(%1, 'Склад №%1', 'Y')").arg(s);
    for (int g = 1; g <= 16; ++g)
        groups << QStringLiteral("(%1, 'Группа %1', %2, 'Y')").arg(g).arg(1 + g % 4);
    const int products = 20 * scale;
    for (int i = 1; i <= products; ++i)
        goods << QStringLiteral("(%1, 'Товар %1', 'Y', %2, 'Ш-%1')").arg(i).arg(1 + i % 16);
    for (int p = 1; p <= 40; ++p)
        partners << QStringLiteral("(%1, 'ООО «Партнёр %1»', 'Y')").arg(p);
    std::mt19937 rnd(5);
    const int documents = 12 * scale;
    for (int d = 1; d <= documents; ++d) {
        const int p = 1 + int(rnd() % 40);
        // The date is d * 365 / (documents + 1) days after 1 January in whole numbers. As d is at
        // most the number of documents, the result stays below 365 and the date inside 2025: for
        // 12 documents the days run from 28 to 336.
        docs << QStringLiteral("(%1, '%2', %3, 'ООО «Партнёр %3»')")
                    .arg(d)
                    .arg(QDate(2025, 1, 1).addDays(d * 365 / (documents + 1)).toString(Qt::ISODate))
                    .arg(p);
        // Eight lines per document. About half of them go to the first ten products, the rest are
        // spread over the whole range.
        for (int l = 0; l < 8; ++l)
            lines << QStringLiteral("(%1, %2, %3, %4)")
                         .arg(d)
                         .arg(rnd() % 2 ? 1 + int(rnd() % 10) : 1 + int(rnd() % products))
                         .arg(1 + int(rnd() % 40))
                         .arg(1000 + (rnd() % 90000000) / 100.0, 0, 'f', 2);
    }
    // Documents and lines are passed twice, so sales and receipts hold identical data and their
    // plans can be held to the same rules.
    insertMovementRows(t, {stores, groups, goods, partners, docs, docs, lines, lines});
}

// Each row of the plan is one step, and column 3 holds its description. The statement is explained
// and not run, so its parameters need no values.
QStringList planOf(Database &db, const QString &sql)
{
    QStringList out;
    auto st = db.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
    while (st.step())
        out << st.value(3).toString();
    return out;
}

// Every movement report and the movement table's two inserts plan the same on a small file and
// on a big one, with the planner's statistics and without: the period's documents by their date
// index first, their lines by document, then the goods, their groups and warehouses by key. With
// statistics the planner left alone would walk the lines first, once per warehouse.
TEST(MovementPlans, EveryReportStartsFromThePeriodsDocumentsWhateverTheStatistics)
{
    // The plan texts and statistics tables checked here exist only in SQLite.
    if (varnok::testing::onServer())
        GTEST_SKIP() << "SQLite's planner, which the statistics of a file steer";
    std::map<QString, QString> reference; // by query, from the small file without statistics
    for (int scale : {1, 400}) {
        TempDatabase t;
        fillOneYear(t, scale);
        // Without statistics comes first, since the same file is then analyzed for the second
        // pass.
        for (bool analyzed : {false, true}) {
            SCOPED_TRACE(QStringLiteral("%1 lines, %2").arg(96 * scale).arg(analyzed ? "analyzed" : "no statistics").toStdString());
            // On the open connection: opened again, a big file without statistics gets them.
            if (analyzed)
                t.db->analyze();
            else
                t.exec(QStringLiteral("DROP TABLE IF EXISTS sqlite_stat1"));
            // Makes sure that the pass really has the statistics, or the lack of them, that its
            // name says; otherwise the two passes might compare the same state.
            ASSERT_EQ(t.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name = 'sqlite_stat1'")),
                      analyzed ? 1 : 0);
            // Created after the statistics are settled, and anew for each pass.
            TDataModule4 dm(*t.db);
            std::vector<std::pair<QString, QString>> texts{{QStringLiteral("InsPrih"), dm.InsPrih->sql()},
                                                           {QStringLiteral("InsRash"), dm.InsRash->sql()}};
            for (Movement m : allMovements)
                texts.emplace_back(movementQuery(dm, m)->objectName(), movementQuery(dm, m)->sql());
            for (const auto &[name, sql] : texts) {
                const QStringList steps = planOf(*t.db, sql);
                // The table named in the statement decides which index names to expect, which also
                // covers the two inserts, as they are not movements.
                const bool sales = sql.contains(QLatin1String("DOC_SALE"));
                const QString dates = sales ? QStringLiteral("DOC_SALE_DATA_SALE") : QStringLiteral("DOC_PRIH_DATE_PRIHOD");
                const QString byDocument = sales ? QStringLiteral("TOV_SALE_ID_SALE") : QStringLiteral("TOV_PRIH_ID_PRIHOD_DOC");
                // Also protects the access to the first step below from an empty plan.
                ASSERT_GE(steps.size(), 6) << name << steps;
                // The outermost loop must look up the documents by date, so that the work grows
                // with the period and not with the whole file.
                EXPECT_TRUE(steps[0].startsWith(QStringLiteral("SEARCH D USING INDEX ") + dates)) << name << steps;
                // The lines are reached exactly once, by their document. A second search of them
                // would mean that the joins are nested in another way.
                EXPECT_EQ(steps.filter(QRegularExpression(QStringLiteral("^SEARCH L USING INDEX ") + byDocument)).size(), 1)
                    << name << steps;
                // A full pass over a table would go unnoticed on 96 lines but cost dearly on
                // 38400.
                EXPECT_TRUE(steps.filter(QRegularExpression(QStringLiteral("^SCAN"))).isEmpty()) << name << steps;
                // The loops and their order; the planner may add a Bloom filter or sort less.
                const QString loops = steps.filter(QRegularExpression(QStringLiteral("^(SEARCH|SCAN) "))).join(u'\n');
                // The first pass for a name stores its loops; emplace changes nothing for a name
                // already present and returns the stored entry, so the other three passes are
                // compared with the small file without statistics.
                auto [it, first] = reference.emplace(name, loops);
                if (!first) {
                    EXPECT_EQ(loops, it->second) << name;
                }
            }
        }
    }
    // Eight reports and two inserts. Fewer would mean that two statements shared a name and were
    // compared with each other.
    EXPECT_EQ(reference.size(), 10u);
}

} // namespace
} // namespace varnok::testing
