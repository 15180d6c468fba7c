/*
 * Runs the report command in-process on the sample database and compares what it writes with pages
 * built straight from the report modules. The command gets its selections as arguments, while the
 * reference pages read the marks stored in the database, so the tests mark everything before they
 * build a reference. Around the runs the counts of marks and work rows are taken to show that a
 * run leaves the database as it found it. The exit codes are part of what is tested: 0 for a
 * written report or help, 1 for a run that fails, 2 for a request that is refused.
 */
#include "CostReports.h"
#include "Graf_mod.h"
#include "KartRepForm.h"
#include "LedgerReports.h"
#include "MoneyRepForm.h"
#include "MovementReports.h"
#include "PriceLists.h"
#include "PrintMod.h"
#include "ReportCommandFixture.h"
#include "ReportRender.h"
#include "Res_mod.h"
#include "ReturnReports.h"
#include "SumRep.h"

#include <QProcess>
#include <QRegularExpression>
#include <functional>

namespace varnok::testing {
namespace {

// The period the tests share, once as dates for the report modules and once as text for the
// command line. The two pairs must stay the same days, or the reference pages would cover another
// period than the written ones.
const QDate from(2003, 2, 1), to(2003, 3, 31);
const QString fromText = QStringLiteral("01.02.2003"), toText = QStringLiteral("31.03.2003");

// The period as the report heads show it, with dates in the short format of the default locale.
// The separator is a parameter because the movement reports put two blanks before «по» and the
// others one, and the pages are compared character by character.
QString period(const char *sep)
{
    const QLocale loc;
    return QStringLiteral("c ") + loc.toString(from, QLocale::ShortFormat) + QString::fromUtf8(sep) +
           loc.toString(to, QLocale::ShortFormat);
}

// The pages of a kind built straight from its report module, the data prepared here by hand.
struct Reference {
    // All three modules work on the one database passed in, so that database has to outlive the
    // Reference.
    TDataModule1 dm1;
    TDataModule3 dm3;
    TDataModule4 dm4;
    explicit Reference(Database &db) : dm1(db), dm3(db), dm4(db) {}

    // A template, so that it serves the statements in svod() and the query in movement() alike.
    template <class S> void withPeriod(S *s)
    {
        s->setParam(QStringLiteral("START_PERIOD"), from);
        s->setParam(QStringLiteral("END_PERIOD"), to);
    }
    // Rebuilds the summary table from nothing: the old rows are cleared, then the two inserts fill
    // it for the period. Without the clearing, the card would count the summary's rows a second
    // time, since both kinds call this on the same database.
    void svod()
    {
        dm4.ClearSvod->exec();
        // The casts give the braced list one element type, which the loop needs.
        for (Statement *s : {static_cast<Statement *>(dm4.InsPrih), static_cast<Statement *>(dm4.InsRash)}) {
            withPeriod(s);
            s->exec();
        }
        // Closed first so that opening reads the rows just inserted and not a result left from an
        // earlier call.
        dm4.SvodQry->close();
        dm4.SvodQry->open();
    }
    // The kind picks both the query and the layout. The query is closed before its parameters are
    // set and opened after, so the pages see the rows of this period.
    report::ReportDocument movement(Movement m)
    {
        Query *q = movementQuery(dm4, m);
        q->close();
        withPeriod(q);
        q->open();
        return movementPages(m, dm4, period("  по "));
    }
    // The three price lists share one query and differ in layout only. The period is not given to
    // the query; it goes into the heading alone.
    report::ReportDocument prices(PriceList kind)
    {
        dm3.PriceListQry->close();
        dm3.PriceListQry->open();
        return priceListPages(kind, dm3, period(" по "));
    }
};

// A kind's name on the command line, and the function that builds its reference pages once every
// mark is set.
struct KindCase {
    const char *name;
    std::function<report::ReportDocument(Reference &)> pages;
};

// Reports of a state on one day get the end of the period for both dates. The same table drives
// the comparison of pages and the test of the command's own list of kinds, so a new kind belongs
// here to be covered by both.
const KindCase kindCases[] = {
    {"summary", [](Reference &r) { r.svod(); return sumRepPages(r.dm4, period(" по ")); }},
    {"card", [](Reference &r) { r.svod(); return kartRepPages(r.dm4, period(" по ")); }},
    {"prices-purchase", [](Reference &r) { return r.prices(PriceList::Purchase); }},
    {"prices-sale", [](Reference &r) { return r.prices(PriceList::Sale); }},
    {"prices-both", [](Reference &r) { return r.prices(PriceList::Both); }},
    {"in-goods", [](Reference &r) { return r.movement(Movement::TovarPrihod); }},
    {"in-supplier-goods", [](Reference &r) { return r.movement(Movement::PostavTovar); }},
    {"in-supplier-date", [](Reference &r) { return r.movement(Movement::PostavDate); }},
    {"in-date-supplier", [](Reference &r) { return r.movement(Movement::DatePostav); }},
    {"out-goods", [](Reference &r) { return r.movement(Movement::TovarRashod); }},
    {"out-client-goods", [](Reference &r) { return r.movement(Movement::ClientTovar); }},
    {"out-client-date", [](Reference &r) { return r.movement(Movement::ClientDate); }},
    {"out-date-client", [](Reference &r) { return r.movement(Movement::DateClient); }},
    {"margin", [](Reference &r) { return costReportPages(r.dm4.database(), CostReport::MarginByGoods, from, to); }},
    {"margin-clients", [](Reference &r) { return costReportPages(r.dm4.database(), CostReport::MarginByClients, from, to); }},
    {"stock-value", [](Reference &r) { return costReportPages(r.dm4.database(), CostReport::StockValue, to, to); }},
    {"moves", [](Reference &r) { return ledgerReportPages(r.dm4.database(), LedgerReport::Moves, from, to); }},
    // Warehouses named without groups are covered whole.
    {"stock-at",
     [](Reference &r) {
         Database &db = r.dm4.database();
         // This change stays in the database after the call. The entry stands last in the table,
         // so no other kind's reference pages are built after it.
         db.exec(QStringLiteral("UPDATE \"GROUP\" SET SEL = 'N'"));
         return ledgerReportPages(db, LedgerReport::StockAt, to, to, stockAtGroups(db, markedWarehouses(db)));
     }},
};

struct ReportCommand : ReportCommandFixture {
    // Every row of the sample named on the command line, goods by code, the rest by id.
    QStringList allSelected()
    {
        auto db = openDb();
        // Runs a query of one column and joins its values with commas, the form in which the
        // command's options take several rows.
        auto list = [&](const QString &sql) {
            QStringList out;
            auto st = db->prepare(sql);
            while (st.step())
                out << st.value(0).toString();
            return out.join(u',');
        };
        return {QStringLiteral("--goods"), list(QStringLiteral("SELECT SHIFR FROM TOVAR")),
                QStringLiteral("--clients"), list(QStringLiteral("SELECT ID_CLIENT FROM CLIENT")),
                QStringLiteral("--suppliers"), list(QStringLiteral("SELECT ID_POSTAVSHIK FROM POSTAVS")),
                QStringLiteral("--warehouses"), list(QStringLiteral("SELECT ID_SKLAD FROM SKLAD"))};
    }
    // The extra arguments go after the period, so a caller can end the line with an option that
    // lacks its value, as the test of bad requests does.
    QStringList reportArgs(const char *kind, const QStringList &more)
    {
        return QStringList{QStringLiteral("report"), QString::fromLatin1(kind), QStringLiteral("--from"), fromText,
                           QStringLiteral("--to"), toText} +
               more;
    }
    // What the marks of the database say: what a report run must leave as it found.
    struct Stored {
        // The first four count marked rows; svod and finance count the rows of tables that reports
        // use for their work, so rows left behind by a run show up as well.
        qint64 goods, clients, suppliers, warehouses, svod, finance;
        bool operator==(const Stored &) const = default;
    };
    // Opens a connection of its own on each call, so it reports what is stored in the database and
    // not what another connection still holds back.
    Stored stored()
    {
        auto db = openDb();
        return {scalar(*db, QStringLiteral("SELECT COUNT(*) FROM TOVAR WHERE \"SELECT\" = 'Y'")),
                scalar(*db, QStringLiteral("SELECT COUNT(*) FROM CLIENT WHERE SEL = 'Y'")),
                scalar(*db, QStringLiteral("SELECT COUNT(*) FROM POSTAVS WHERE SEL = 'Y'")),
                scalar(*db, QStringLiteral("SELECT COUNT(*) FROM SKLAD WHERE \"SELECT\" = 'Y'")),
                scalar(*db, QStringLiteral("SELECT COUNT(*) FROM SVOD")),
                scalar(*db, QStringLiteral("SELECT COUNT(*) FROM FINANCE"))};
    }
    // Brings the stored marks to the same selection that allSelected() names on the command line,
    // which is what makes the reference pages comparable with the written ones.
    void markEverything()
    {
        auto db = openDb();
        db->exec(QStringLiteral("UPDATE TOVAR SET \"SELECT\" = 'Y'"));
        db->exec(QStringLiteral("UPDATE CLIENT SET SEL = 'Y'"));
        db->exec(QStringLiteral("UPDATE POSTAVS SET SEL = 'Y'"));
        db->exec(QStringLiteral("UPDATE SKLAD SET \"SELECT\" = 'Y'"));
    }
};

// Each kind, its selections given on the command line, writes the pages its report module
// lays out from the same data with the same marks, and leaves the database as it was.
TEST_F(ReportCommand, EveryKindWritesItsReportsPages)
{
    // Two passes, in this order: first the command runs for every kind while the sample's own
    // marks are still in place, then everything is marked and the references are built. Marking
    // first would hide a command that ignores its lists and uses the stored marks.
    const QStringList selected = allSelected();
    const Stored before = stored();
    for (const KindCase &c : kindCases) {
        const QString txt = file(QStringLiteral("%1.txt").arg(QLatin1String(c.name)));
        ASSERT_EQ(run(reportArgs(c.name, selected + QStringList{QStringLiteral("--txt"), txt})), 0)
            << c.name << ' ' << err.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Страниц: "))) << c.name;
        // Checked after each kind, so the message names the one that left something behind.
        EXPECT_EQ(stored(), before) << c.name << ": the run's marks or tables stayed in the database";
    }
    markEverything();
    auto db = openDb();
    Reference ref(*db);
    for (const KindCase &c : kindCases) {
        const QString written = QString::fromUtf8(readAll(file(QStringLiteral("%1.txt").arg(QLatin1String(c.name)))));
        const QString expected = report::toPlainText(c.pages(ref));
        EXPECT_EQ(written, expected) << c.name;
        // Two empty reports would be equal too; more than eight line ends show that the pages hold
        // rows and not just a heading.
        EXPECT_GT(written.count(u'\n'), 8) << c.name << ": the sample's lines are missing";
    }
}

// «Остатки с оценкой» takes its one date as --date, and writes the same pages as with a period
// ending that day; a spreadsheet gets its rows.
TEST_F(ReportCommand, StockValueTakesItsDate)
{
    const QStringList selected = allSelected();
    const QString byDate = file(QStringLiteral("date.txt")), byPeriod = file(QStringLiteral("period.txt")),
                  csv = file(QStringLiteral("value.csv"));
    // One run writes both the text and the spreadsheet, so this also covers several output files
    // in one request.
    ASSERT_EQ(run(QStringList{QStringLiteral("report"), QStringLiteral("stock-value"), QStringLiteral("--date"), toText,
                              QStringLiteral("--txt"), byDate, QStringLiteral("--csv"), csv} +
                  selected),
              0)
        << err.toStdString();
    ASSERT_EQ(run(reportArgs("stock-value", selected + QStringList{QStringLiteral("--txt"), byPeriod})), 0);
    const QString text = QString::fromUtf8(readAll(byDate));
    // The period's start must have no influence: 01.02.2003 to 31.03.2003 gives the same text as
    // the single date 31.03.2003.
    EXPECT_EQ(text, QString::fromUtf8(readAll(byPeriod)));
    EXPECT_TRUE(text.contains(QStringLiteral("на ") + QLocale().toString(to, QLocale::ShortFormat))) << text.toStdString();
    const QString sheet = QString::fromUtf8(readAll(csv));
    EXPECT_TRUE(sheet.contains(QStringLiteral("Средняя себестоимость"))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("Итого по складу:")));
    // February has no 31st, so the request is refused. It names the file written above, but its
    // text was read before this.
    EXPECT_NE(run({QStringLiteral("report"), QStringLiteral("stock-value"), QStringLiteral("--date"),
                   QStringLiteral("31.02.2003"), QStringLiteral("--txt"), byDate}),
              0);
    EXPECT_TRUE(err.contains(QStringLiteral("Неверная дата: 31.02.2003"))) << err.toStdString();
}

// «Остатки на дату» of the groups named: theirs alone, in a spreadsheet too, and the stored
// marks stay as they were; a group that does not exist is refused.
TEST_F(ReportCommand, StockAtCoversTheGroupsNamed)
{
    const Stored before = stored();
    const QString csv = file(QStringLiteral("stock.csv"));
    // Only a group is named, no warehouse, so the group alone decides which goods are covered.
    ASSERT_EQ(run({QStringLiteral("report"), QStringLiteral("stock-at"), QStringLiteral("--date"), toText,
                   QStringLiteral("--groups"), QStringLiteral("Бытовая химия"), QStringLiteral("--csv"), csv}),
              0)
        << err.toStdString();
    const QString sheet = QString::fromUtf8(readAll(csv));
    EXPECT_TRUE(sheet.contains(QStringLiteral("Остатки на дату"))) << sheet.toStdString();
    EXPECT_TRUE(sheet.contains(QStringLiteral("БХ-0101")));
    EXPECT_FALSE(sheet.contains(QStringLiteral("ПП-0204"))) << "another group's goods";
    // One group named means one group total; a second would show that another group got in even if
    // its goods were not the one looked for above.
    EXPECT_EQ(sheet.count(QStringLiteral("Итого по группе:")), 1);
    EXPECT_EQ(stored(), before);
    // Exit code 2, as for other faulty requests: the group's name is wrong, and the run itself did
    // not fail.
    EXPECT_EQ(run({QStringLiteral("report"), QStringLiteral("stock-at"), QStringLiteral("--date"), toText,
                   QStringLiteral("--groups"), QStringLiteral("Нет такой"), QStringLiteral("--csv"), csv}),
              2);
    EXPECT_TRUE(err.contains(QStringLiteral("Нет группы товаров «Нет такой»"))) << err.toStdString();
}

// The finance summary prints the sample's money register with its grand totals; a PDF is
// written beside the text.
TEST_F(ReportCommand, FinanceShowsTheRegistersAndTheirTotals)
{
    ASSERT_EQ(run(reportArgs("finance", allSelected() + QStringList{QStringLiteral("--txt"), file(QStringLiteral("f.txt")),
                                                                    QStringLiteral("--pdf"), file(QStringLiteral("f.pdf"))})),
              0)
        << err.toStdString();
    const QString txt = QString::fromUtf8(readAll(file(QStringLiteral("f.txt"))));
    EXPECT_TRUE(txt.contains(period(" по "))) << txt.toStdString();
    EXPECT_TRUE(txt.contains(QStringLiteral("Оплата за товар")));
    // Income 15600 + 8200.50 + 6400 in roubles, the grand total label without grouping.
    EXPECT_TRUE(txt.contains(num("30200.5"))) << txt.toStdString();
    // A PDF file begins with these four characters, so the check shows that a real PDF was written
    // and not an empty file or plain text.
    EXPECT_TRUE(readAll(file(QStringLiteral("f.pdf"))).startsWith("%PDF"));
}

// Without lists the marks stored in the database choose, as in the window.
TEST_F(ReportCommand, StoredMarksChooseWithoutLists)
{
    {
        // The block closes this connection before the command opens its own.
        auto db = openDb();
        // All marks are cleared before one is set, so БХ-0101 is the only product marked and
        // anything else in the first report would be a mistake.
        db->exec(QStringLiteral("UPDATE TOVAR SET \"SELECT\" = 'N'")); // the sample ticks a few
        db->exec(QStringLiteral("UPDATE TOVAR SET \"SELECT\" = 'Y' WHERE SHIFR = 'БХ-0101'"));
    }
    ASSERT_EQ(run(reportArgs("summary", {QStringLiteral("--txt"), file(QStringLiteral("one.txt"))})), 0)
        << err.toStdString();
    // Names a product other than the marked one. If the list were added to the stored marks, both
    // codes would appear in the second report; it must show БХ-0102 alone.
    ASSERT_EQ(run(reportArgs("summary", {QStringLiteral("--goods"), QStringLiteral("БХ-0102"), QStringLiteral("--txt"),
                                         file(QStringLiteral("other.txt"))})),
              0)
        << err.toStdString();
    const QString one = QString::fromUtf8(readAll(file(QStringLiteral("one.txt"))));
    const QString other = QString::fromUtf8(readAll(file(QStringLiteral("other.txt"))));
    EXPECT_TRUE(one.contains(QStringLiteral("БХ-0101")));
    EXPECT_FALSE(one.contains(QStringLiteral("БХ-0102")));
    EXPECT_TRUE(other.contains(QStringLiteral("БХ-0102")));
    EXPECT_FALSE(other.contains(QStringLiteral("БХ-0101"))) << "the list replaces the stored marks";
    auto db = openDb();
    // БХ-0102 was ticked for the run only, so after it the count is back at the one mark set at
    // the start.
    EXPECT_EQ(scalar(*db, QStringLiteral("SELECT COUNT(*) FROM TOVAR WHERE \"SELECT\" = 'Y'")), 1);
}

// The returns kinds on the sample with returns of its own: the pages of the report module, the
// stored marks left as they were, and the spreadsheets with the lines' figures.
TEST_F(ReportCommand, ReturnsKindsWriteTheirReportsPages)
{
    {
        // The references use the lowest existing IDs, so the rows belong to a client, a supplier
        // and a product of the sample. Both dates, 20.02 and 03.03.2003, lie within the tests'
        // period.
        auto db = openDb();
        const qint64 client = scalar(*db, QStringLiteral("SELECT min(ID_CLIENT) FROM CLIENT"));
        const qint64 supplier = scalar(*db, QStringLiteral("SELECT min(ID_POSTAVSHIK) FROM POSTAVS"));
        const qint64 product = scalar(*db, QStringLiteral("SELECT min(ID_TOVAR) FROM TOVAR"));
        db->exec(QStringLiteral("INSERT INTO DOC_VOZP (DATA_VOZP, N_VOZP, ID_CLIENT, CLIENT, PROVEDEN) "
                                "VALUES ('2003-02-20', 'В-77', %1, 'x', '+')").arg(client));
        // max(ID_VOZP) finds the document inserted just before, so the order of these statements
        // matters. The amount fits the line, 3 × 41152.26 = 123456.78, and is striking enough to
        // be told from the sample's own figures.
        db->exec(QStringLiteral("INSERT INTO TOV_VOZP (ID_VOZP, ID_TOVAR, NAME_TOVAR, KOLVO, PRICE, SUMMA, KUDA) "
                                "SELECT max(ID_VOZP), %1, 'x', 3, 41152.26, 123456.78, 'брак' FROM DOC_VOZP").arg(product));
        db->exec(QStringLiteral("INSERT INTO DOC_VOZV (DATA_VOZV, N_VOZV, ID_POSTAVSHIK, POSTAVSHIK, PROVEDEN) "
                                "VALUES ('2003-03-03', 'ВП-78', %1, 'x', '+')").arg(supplier));
        db->exec(QStringLiteral("INSERT INTO TOV_VOZV (ID_VOZV, ID_TOVAR, NAME_TOVAR, KOLVO, PRICE, SUMMA) "
                                "SELECT max(ID_VOZV), %1, 'x', 2, 493827.16, 987654.32 FROM DOC_VOZV").arg(product));
    }
    const QStringList selected = allSelected();
    // Taken after the returns are inserted, so that only what the command itself changes can make
    // a difference.
    const Stored before = stored();
    // Each case has its own document number and amount, so a report that printed the other
    // direction's returns would fail on both.
    const struct {
        const char *name, *number, *amount;
        ReturnsReport report;
    } cases[] = {{"returns-in", "В-77", "123456.78", ReturnsReport::FromCustomers},
                 {"returns-out", "ВП-78", "987654.32", ReturnsReport::ToSuppliers}};
    for (const auto &c : cases) {
        const QString txt = file(QStringLiteral("%1.txt").arg(QLatin1String(c.name)));
        const QString csv = file(QStringLiteral("%1.csv").arg(QLatin1String(c.name)));
        const QString xlsx = file(QStringLiteral("%1.xlsx").arg(QLatin1String(c.name)));
        ASSERT_EQ(run(reportArgs(c.name, selected + QStringList{QStringLiteral("--txt"), txt, QStringLiteral("--csv"), csv,
                                                                QStringLiteral("--xlsx"), xlsx})),
                  0)
            << c.name << ' ' << err.toStdString();
        EXPECT_EQ(stored(), before) << c.name;
        const QString sheet = QString::fromUtf8(readAll(csv));
        EXPECT_TRUE(sheet.contains(QString::fromUtf8(c.number))) << c.name;
        // num() puts in the locale's decimal separator, so the figure is sought as the system
        // prints it.
        EXPECT_TRUE(sheet.contains(num(c.amount))) << c.name << sheet.toStdString();
        // An xlsx file is a ZIP archive, and such an archive begins with these two letters.
        EXPECT_TRUE(readAll(xlsx).startsWith("PK"));
    }
    // As with the other kinds, the marks are set only after the command has run on its lists; the
    // reference pages need them.
    markEverything();
    auto db = openDb();
    for (const auto &c : cases) {
        const QString written = QString::fromUtf8(readAll(file(QStringLiteral("%1.txt").arg(QLatin1String(c.name)))));
        EXPECT_EQ(written, report::toPlainText(returnsReportPages(*db, c.report, from, to))) << c.name;
        EXPECT_TRUE(written.contains(num(c.amount))) << c.name;
    }
}

TEST_F(ReportCommand, ListsEveryKindOnALineOfItsOwn)
{
    ASSERT_EQ(run({QStringLiteral("report")}), 0);
    const QStringList lines = out.split(u'\n', Qt::SkipEmptyParts);
    // With the 18 kinds of the table this makes 18 + 4 = 22 lines. A kind added to the command but
    // not to kindCases fails here.
    EXPECT_EQ(lines.size(), int(std::size(kindCases)) + 4) << out.toStdString(); // a heading, the kinds, finance and the returns
    // The two blanks before the name and the one after it keep "margin" from matching the line of
    // "margin-clients" as well.
    for (const KindCase &c : kindCases)
        EXPECT_EQ(lines.filter(QStringLiteral("  %1 ").arg(QLatin1String(c.name))).size(), 1) << c.name;
    EXPECT_EQ(lines.filter(QStringLiteral("  finance ")).size(), 1);
}

TEST_F(ReportCommand, RefusesBadRequestsWithAMessage)
{
    const QString f = file(QStringLiteral("bad.txt"));
    // A request and a part of the message it must bring. The rows cover an unknown kind, a day
    // that does not exist, a date in another format, a period that ends before it starts, a
    // missing period, output file or value, and unknown rows or options. One wrong code beside a
    // right one, as in БХ-0101,НЕТ-ТАКОГО, is enough for a refusal.
    struct Bad {
        QStringList args;
        const char *message;
    } bad[] = {
        {{QStringLiteral("report"), QStringLiteral("nonsense"), QStringLiteral("--from"), fromText, QStringLiteral("--to"),
          toText, QStringLiteral("--txt"), f},
         "Неизвестный вид отчёта"},
        {reportArgs("summary", {QStringLiteral("--txt"), f}).replaceInStrings(fromText, QStringLiteral("31.02.2003")),
         "Неверная дата: 31.02.2003"},
        {{QStringLiteral("report"), QStringLiteral("summary"), QStringLiteral("--from"), QStringLiteral("2003-02-01"),
          QStringLiteral("--to"), toText, QStringLiteral("--txt"), f},
         "Неверная дата"},
        {{QStringLiteral("report"), QStringLiteral("summary"), QStringLiteral("--from"), toText, QStringLiteral("--to"),
          fromText, QStringLiteral("--txt"), f},
         "Пустой период"},
        {{QStringLiteral("report"), QStringLiteral("summary"), QStringLiteral("--txt"), f}, "Укажите период"},
        {reportArgs("summary", {}), "Укажите хотя бы один файл"},
        {reportArgs("summary", {QStringLiteral("--txt")}), "Нет значения у параметра --txt"},
        {reportArgs("summary", {QStringLiteral("--goods"), QStringLiteral("БХ-0101,НЕТ-ТАКОГО"), QStringLiteral("--txt"), f}),
         "Нет товара «НЕТ-ТАКОГО»"},
        {reportArgs("out-goods", {QStringLiteral("--clients"), QStringLiteral("999"), QStringLiteral("--txt"), f}),
         "Нет клиента «999»"},
        {reportArgs("summary", {QStringLiteral("--colour"), QStringLiteral("red"), QStringLiteral("--txt"), f}),
         "Неизвестный параметр: --colour"},
    };
    const Stored before = stored();
    for (const Bad &b : bad) {
        EXPECT_EQ(run(b.args), 2) << b.args.join(u' ').toStdString();
        EXPECT_TRUE(err.contains(QString::fromUtf8(b.message))) << err.toStdString();
        // All the cases name the same file and none may create it, so it is also absent at the
        // start of each case.
        EXPECT_FALSE(QFile::exists(f)) << b.args.join(u' ').toStdString();
    }
    // Once at the end is enough, as no request in the list may change anything.
    EXPECT_EQ(stored(), before);
}

// A report whose selection ticks nothing says so, names the option that would tick something,
// writes no file and fails, whichever table of its selection is the empty one.
TEST_F(ReportCommand, AnEmptySelectionIsSaidAndNamesTheOption)
{
    // The table to leave without marks, its ID and mark columns, and the option the message must
    // name. The mark column is called SELECT in some tables and SEL in others, hence the quotes in
    // the UPDATE below, as SELECT is an SQL keyword.
    struct Empty {
        const char *kind, *table, *id, *mark, *option;
    } cases[] = {
        {"summary", "TOVAR", "ID_TOVAR", "SELECT", "--goods"},
        {"prices-sale", "SKLAD", "ID_SKLAD", "SELECT", "--warehouses"},
        {"finance", "SKLAD", "ID_SKLAD", "SELECT", "--warehouses"},
        {"in-goods", "POSTAVS", "ID_POSTAVSHIK", "SEL", "--suppliers"},
        {"out-client-date", "CLIENT", "ID_CLIENT", "SEL", "--clients"},
        {"margin-clients", "TOVAR", "ID_TOVAR", "SELECT", "--goods"},
        {"moves", "TOVAR", "ID_TOVAR", "SELECT", "--goods"},
        {"stock-at", "SKLAD", "ID_SKLAD", "SELECT", "--warehouses"},
    };
    const QString f = file(QStringLiteral("empty.pdf"));
    for (const Empty &c : cases) {
        // Needed in every round, because the case before has cleared the marks of its own table.
        markEverything(); // only this case's table is empty
        {
            auto db = openDb();
            db->exec(QStringLiteral("UPDATE \"%1\" SET \"%2\" = 'N'").arg(QLatin1String(c.table), QLatin1String(c.mark)));
        }
        const Stored before = stored();
        // Exit code 1 and not 2: the request is well formed, and it is the data that gives the run
        // nothing to report.
        EXPECT_EQ(run(reportArgs(c.kind, {QStringLiteral("--pdf"), f})), 1) << c.kind;
        EXPECT_TRUE(err.contains(QStringLiteral("пуст"))) << c.kind << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(QLatin1String(c.option))) << c.kind << ": " << err.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("отметьте"))) << "the window's marks are named too";
        EXPECT_FALSE(out.contains(QStringLiteral("Страниц"))) << c.kind;
        EXPECT_FALSE(QFile::exists(f)) << c.kind;
        EXPECT_EQ(stored(), before) << c.kind;
        // A list on the command line ticks for the run, and then the report is written.
        auto db = openDb();
        // Any existing row will do to make the selection non-empty; the lowest ID is one that is
        // sure to exist.
        const QString some = QString::number(
            scalar(*db, QStringLiteral("SELECT MIN(%1) FROM \"%2\"").arg(QLatin1String(c.id), QLatin1String(c.table))));
        EXPECT_EQ(run(reportArgs(c.kind, {QLatin1String(c.option), some, QStringLiteral("--pdf"), f})), 0)
            << c.kind << ' ' << err.toStdString();
        // Removing the file proves that it was written and clears the way for the next case, which
        // expects it not to exist.
        EXPECT_TRUE(QFile::remove(f)) << c.kind;
    }
}

// `report KIND --help` prints the usage and the kind's line, and is no error.
TEST_F(ReportCommand, HelpPrintsTheUsage)
{
    // The second request has a start of the period but no end and no file, which would be refused
    // without --help. Help has to win over the check of the other arguments.
    for (const QStringList &args : {QStringList{QStringLiteral("report"), QStringLiteral("summary"), QStringLiteral("--help")},
                                    QStringList{QStringLiteral("report"), QStringLiteral("card"), QStringLiteral("--from"),
                                                fromText, QStringLiteral("--help")},
                                    QStringList{QStringLiteral("report"), QStringLiteral("--help")}}) {
        EXPECT_EQ(run(args), 0) << args.join(u' ').toStdString() << err.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("Использование: varnok-cli report ВИД"))) << out.toStdString();
        EXPECT_TRUE(out.contains(QStringLiteral("--goods"))) << out.toStdString();
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    }
    // Run once more because out now holds the text of the loop's last request, which named no
    // kind.
    run({QStringLiteral("report"), QStringLiteral("summary"), QStringLiteral("--help")});
    EXPECT_TRUE(out.contains(QStringLiteral("summary — Сводная ведомость"))) << out.toStdString();
}

// The README's examples of report and print, run as written on the sample database, each
// write a full report: its file holds the sample's goods, not only a title.
TEST_F(ReportCommand, TheReadmesExamplesGiveFullReports)
{
    // VARNOK_README is a macro set by the build and holds the path of the README.
    QFile readme(QStringLiteral(VARNOK_README));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // Captures the arguments without the tool's name, from report or print to the file after
    // --pdf. A backtick, a pipe, a hash or a line end stops the match, so a comment or a second
    // command after an example does not get into the arguments.
    static const QRegularExpression command(QStringLiteral("varnok-cli ((?:report|print) [^`|#\\n]*--pdf [^`|#\\s]+)"));
    int examples = 0;
    for (auto it = command.globalMatch(text); it.hasNext();) {
        // The line is split at blanks and quotes are not understood, so an example in the README
        // can be run here only if no argument contains a blank.
        QStringList args = it.next().captured(1).split(u' ', Qt::SkipEmptyParts);
        // The position after --pdf, the file's name. The name is replaced by a path in the test's
        // folder, so the run writes nothing into the current one.
        const qsizetype pdf = args.indexOf(QStringLiteral("--pdf")) + 1;
        const QString written = file(args[pdf]);
        args[pdf] = written;
        ++examples;
        EXPECT_EQ(run(args), 0) << args.join(u' ').toStdString() << ' ' << err.toStdString();
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), written, QStringLiteral("-")});
        p.waitForFinished(-1);
        const QString pages = QString::fromUtf8(p.readAllStandardOutput());
        // More than twelve line ends and one of the sample's goods together tell a full report
        // from a page with only a heading.
        EXPECT_GT(pages.count(u'\n'), 12) << args.join(u' ').toStdString() << ":\n" << pages.toStdString();
        EXPECT_TRUE(pages.contains(QStringLiteral("Порошок")) || pages.contains(QStringLiteral("Мыло")))
            << args.join(u' ').toStdString() << ":\n" << pages.toStdString();
    }
    // If the README's wording changed so that the pattern found nothing, the loop would pass
    // without running a single example; this count prevents that.
    EXPECT_GE(examples, 2) << "the README's report and print examples";
}

// A file that cannot be written is an error of the run, not of the request.
TEST_F(ReportCommand, UnwritableFileFailsTheRun)
{
    // The folders in this path do not exist, so opening the file for writing fails although the
    // request itself is correct.
    const QString f = file(QStringLiteral("no/such/folder/r.txt"));
    // Code 1 tells a script that the run failed, where 2 would tell it that its arguments were
    // wrong.
    EXPECT_EQ(run(reportArgs("prices-sale", {QStringLiteral("--txt"), f})), 1);
    EXPECT_TRUE(err.contains(f)) << err.toStdString();
}

} // namespace
} // namespace varnok::testing
