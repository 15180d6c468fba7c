// «Возвраты от покупателей» and «Возвраты поставщикам»: the posted return lines of a period,
// grouped by partner and product, with the product's and the partner's totals.
#include "ReturnReports.h"

#include "Database.h"
#include "Dispatch.h"
#include "Graf_mod.h"
#include "Query.h"
#include "ReportLayout.h"
#include "TextMeasurer.h"

#include <vector>

namespace varnok {

using report::Band;
using report::Coord;
using report::FontSpec;
using report::HAlign;
using report::mm;

namespace {

const QString returnsArial = QStringLiteral("Arial");
// The fonts are built from returnsArial, so they have to stay below it: constants of one file are
// initialised in order of definition.
const FontSpec returnsPlain = report::font(returnsArial, 9);
const FontSpec returnsBold = report::font(returnsArial, 9, true);
const FontSpec returnsTitle = report::font(returnsArial, 11, true);
const QString returnsDataset = QStringLiteral("ReturnsQry");

// Qualifies a field with the dataset's name: KOLVO becomes ReturnsQry.KOLVO. The query is created
// under that same name.
QString rf(const char *field) { return returnsDataset + u'.' + QString::fromLatin1(field); }

bool customers(ReturnsReport r) { return r == ReturnsReport::FromCustomers; }

// One column of the lines table. Heads, cells and totals all take their place from it, so they
// stay aligned; an empty mask is given for texts and dates.
struct ReturnsColumn {
    const char *head;
    double width; // mm
    const char *field;
    const char *mask;
    HAlign align;
};

// The widths of each list add up to 190 mm, the width the title labels use. A column made wider
// has to take its millimetres from another one.
const std::vector<ReturnsColumn> customerColumns = {
    {"Дата", 26, "DATA_DOC", "", HAlign::Center},       {"№ документа", 32, "N_DOC", "", HAlign::Center},
    {"Количество", 30, "KOLVO", "0.###", HAlign::Right}, {"Цена", 32, "PRICE", "0.00", HAlign::Right},
    {"Сумма", 38, "SUMMA", "0.00", HAlign::Right},       {"Куда", 32, "KUDA_TEXT", "", HAlign::Center},
};
const std::vector<ReturnsColumn> supplierColumns = {
    {"Дата", 30, "DATA_DOC", "", HAlign::Center},       {"№ документа", 40, "N_DOC", "", HAlign::Center},
    {"Количество", 36, "KOLVO", "0.###", HAlign::Right}, {"Цена", 40, "PRICE", "0.00", HAlign::Right},
    {"Сумма", 44, "SUMMA", "0.00", HAlign::Right},
};
// Positions of KOLVO and SUMMA, which have to be the same in both lists. Moving a column in a list
// would put the sums under the wrong heads.
constexpr int qtyColumn = 2, sumColumn = 4;

const std::vector<ReturnsColumn> &columnsOf(ReturnsReport r) { return customers(r) ? customerColumns : supplierColumns; }

// The left edge of column i is the sum of the widths before it: for customers column 2 starts at
// 26 + 32 = 58 mm, and column 0 at 0.
Coord columnX(const std::vector<ReturnsColumn> &c, int i)
{
    double x = 0;
    for (int k = 0; k < i; ++k)
        x += c[size_t(k)].width;
    return mm(x);
}
Coord columnW(const std::vector<ReturnsColumn> &c, int i) { return mm(c[size_t(i)].width); }

constexpr Coord rowH = mm(5), capH = mm(5);

void heads(Band &b, const std::vector<ReturnsColumn> &c, Coord y)
{
    for (int i = 0; i < int(c.size()); ++i)
        b.addLabel(columnX(c, i), y, columnW(c, i), mm(6), QString::fromUtf8(c[size_t(i)].head))
            .setFont(returnsBold)
            .setAlign(HAlign::Center)
            .setFrame();
    // Replaces the height set before, so the heads become the last thing in the band: with y at 7
    // mm it ends at 13 mm.
    b.height = y + mm(6);
}

// A totals line: the caption at the left, the sums under the quantity and the amount.
void totals(Band &b, const std::vector<ReturnsColumn> &c, const QString &caption, bool quantity, bool reset)
{
    b.height = capH + mm(2);
    // The caption may run up to the first sum: for customers 58 mm wide with a quantity, 120 mm
    // without.
    b.addLabel(0, mm(1), columnX(c, quantity ? qtyColumn : sumColumn), capH, caption).setFont(returnsBold);
    // With reset the sum starts again from 0 after it is printed, so that the next product or
    // partner does not include the one before.
    auto sum = [&](int col, const char *field, const char *mask) {
        b.addExpression(columnX(c, col), mm(1), columnW(c, col), capH, QStringLiteral("SUM(%1)").arg(rf(field)))
            .setFont(returnsBold)
            .setAlign(HAlign::Right)
            .setMask(QString::fromLatin1(mask))
            .setResetAfterPrint(reset);
    };
    if (quantity)
        sum(qtyColumn, "KOLVO", "0.###");
    sum(sumColumn, "SUMMA", "0.00");
}

QString partnerCaption(ReturnsReport r) { return customers(r) ? QStringLiteral("Клиент:") : QStringLiteral("Поставщик:"); }

} // namespace

// This text is also the report's title and the window's caption, and returnsReportOfKind()
// compares against it, so changing it changes which kind is recognised.
QString returnsReportKind(ReturnsReport r)
{
    return customers(r) ? QStringLiteral("Возвраты от покупателей") : QStringLiteral("Возвраты поставщикам");
}

std::optional<ReturnsReport> returnsReportOfKind(const QString &kind)
{
    // Compares with the exact text of each member; a new member has to be added to this list to be
    // found.
    for (ReturnsReport r : {ReturnsReport::FromCustomers, ReturnsReport::ToSuppliers})
        if (kind == returnsReportKind(r))
            return r;
    return std::nullopt;
}

// The grouping relies on the rows of one partner, and within it of one product, standing together.
// The order is by name, then by ID, so two partners of the same name are not mixed. Both ends of
// the period are included. With no parent given, the caller has to delete the query.
Query *makeReturnsReportQuery(Database &db, ReturnsReport r, QObject *parent)
{
    // Both statements give the same column names, so one layout reads either; only the customers'
    // one has KUDA_TEXT, where any KUDA other than 'брак', null included, reads as 'на склад'.
    auto *q = new Query(db, returnsDataset, parent);
    // Drafts are not in the books: only posted returns count, as in the ledger.
    if (customers(r))
        q->setSql(QStringLiteral(
            "SELECT V.ID_CLIENT AS ID_PARTNER, C.CLIENT AS PARTNER, T.ID_TOVAR, G.NAME_TOVAR, G.SHIFR, "
            "V.ID_VOZP AS ID_DOC, V.DATA_VOZP AS DATA_DOC, V.N_VOZP AS N_DOC, T.KOLVO, T.PRICE, T.SUMMA, "
            "CASE WHEN T.KUDA = 'брак' THEN 'брак' ELSE 'на склад' END AS KUDA_TEXT "
            "FROM DOC_VOZP V JOIN TOV_VOZP T ON T.ID_VOZP = V.ID_VOZP JOIN TOVAR G ON G.ID_TOVAR = T.ID_TOVAR "
            "JOIN CLIENT C ON C.ID_CLIENT = V.ID_CLIENT "
            "WHERE V.PROVEDEN = '+' AND G.\"SELECT\" = 'Y' AND C.SEL = 'Y' "
            "AND V.DATA_VOZP BETWEEN :START_PERIOD AND :END_PERIOD "
            "ORDER BY C.CLIENT COLLATE RU, V.ID_CLIENT, G.NAME_TOVAR COLLATE RU, T.ID_TOVAR, V.DATA_VOZP, V.ID_VOZP, "
            "T.ID_TOV_VOZP"));
    else
        q->setSql(QStringLiteral(
            "SELECT V.ID_POSTAVSHIK AS ID_PARTNER, P.POSTAVSHIK AS PARTNER, T.ID_TOVAR, G.NAME_TOVAR, G.SHIFR, "
            "V.ID_VOZV AS ID_DOC, V.DATA_VOZV AS DATA_DOC, V.N_VOZV AS N_DOC, T.KOLVO, T.PRICE, T.SUMMA "
            "FROM DOC_VOZV V JOIN TOV_VOZV T ON T.ID_VOZV = V.ID_VOZV JOIN TOVAR G ON G.ID_TOVAR = T.ID_TOVAR "
            "JOIN POSTAVS P ON P.ID_POSTAVSHIK = V.ID_POSTAVSHIK "
            "WHERE V.PROVEDEN = '+' AND G.\"SELECT\" = 'Y' AND P.SEL = 'Y' "
            "AND V.DATA_VOZV BETWEEN :START_PERIOD AND :END_PERIOD "
            "ORDER BY P.POSTAVSHIK COLLATE RU, V.ID_POSTAVSHIK, G.NAME_TOVAR COLLATE RU, T.ID_TOVAR, V.DATA_VOZV, "
            "V.ID_VOZV, T.ID_TOV_VOZV"));
    q->setSpooled(true);
    return q;
}

// Puts together the definition only, without touching the database; the bands refer to the query's
// fields by name.
report::Report returnsReport(ReturnsReport r)
{
    const std::vector<ReturnsColumn> &c = columnsOf(r);
    report::Report rep;
    rep.name = customers(r) ? QStringLiteral("ReturnsInRep") : QStringLiteral("ReturnsOutRep");
    rep.dataset = returnsDataset;
    rep.page.setMargins(10, 10, 10, 10);
    rep.printIfEmpty = true;

    Band &t = rep.title;
    t.height = mm(16);
    t.addLabel(0, mm(1), mm(190), mm(6), returnsReportKind(r)).setFont(returnsTitle).setAlign(HAlign::Center);
    t.addLabel(0, mm(8), mm(190), mm(6), QString())
        .setFont(returnsTitle)
        .setAlign(HAlign::Center)
        .setName(QStringLiteral("PeriodLbl"));

    Band &d = rep.detail;
    d.height = rowH;
    for (int i = 0; i < int(c.size()); ++i)
        d.addField(columnX(c, i), 0, columnW(c, i), rowH, rf(c[size_t(i)].field))
            .setFont(returnsPlain)
            .setFrame()
            .setAlign(c[size_t(i)].align)
            .setMask(QString::fromLatin1(c[size_t(i)].mask));

    // Groups are added first and their bands filled after: the list moves as it grows.
    rep.addGroup(rf("ID_PARTNER"));
    rep.addGroup(rf("ID_TOVAR"));
    // Group 0 is the outer one, the partner, and group 1 the product inside it. No group may be
    // added after these references are taken.
    report::Group &partner = rep.groups[0], &product = rep.groups[1];
    // The captions and their values start at the columns' edges, so that a spreadsheet of the
    // report keeps the table's columns.
    const int last = int(c.size()) - 1;
    // The name spans columns 1 and 2, the code everything from column 4 on: for customers 32 + 30
    // = 62 mm and 38 + 32 = 70 mm, for suppliers 76 and 44 mm.
    const Coord nameW = columnX(c, 3) - columnX(c, 1), codeW = columnX(c, last) + columnW(c, last) - columnX(c, 4);
    // The caption takes column col and the value starts at col + 1, so col can't be the last
    // column.
    auto captioned = [&](Band &b, int col, const QString &text, const char *field, Coord w) {
        b.addLabel(columnX(c, col), mm(1), columnW(c, col), capH, text).setFont(returnsBold);
        // A long name wraps, and the column heads under it move down.
        b.addField(columnX(c, col + 1), mm(1), w, capH, rf(field)).setFont(returnsBold).setAutoStretch();
    };
    partner.header.height = mm(7);
    // The partner's name has the rest of the line to itself: 164 mm for customers, 160 mm for
    // suppliers.
    captioned(partner.header, 0, partnerCaption(r), "PARTNER", columnX(c, last) + columnW(c, last) - columnX(c, 1));
    for (Band *b : {&product.header, &product.continued}) {
        b->height = mm(7);
        captioned(*b, 0, QStringLiteral("Товар:"), "NAME_TOVAR", nameW);
        captioned(*b, 3, QStringLiteral("Шифр:"), "SHIFR", codeW);
    }
    // Has to follow the loop above, which sets the height to 7 mm; heads() then extends it to 13
    // mm.
    heads(product.header, c, mm(7));
    // A product's lines that run onto a further page are headed again.
    heads(product.continued, c, mm(7));
    // Quantities are added up only within one product; the partner's total and the grand total
    // give the amount alone.
    totals(product.footer, c, QStringLiteral("Итого по товару:"), true, true);
    totals(partner.footer, c, customers(r) ? QStringLiteral("Итого по клиенту:") : QStringLiteral("Итого по поставщику:"),
           false, true);
    // Not reset, as the summary is the sum over the whole report.
    totals(rep.summary, c, QStringLiteral("Всего возвращено:"), false, false);
    return rep;
}

report::ReportDocument returnsReportPages(Database &db, ReturnsReport r, const QDate &from, const QDate &to)
{
    ReturnsReportForm form(db, r, from, to);
    // The form owns the report, the query and the reader, so the pages are laid out in full while
    // it is still alive.
    return layoutJob(form.job());
}

ReturnsReportForm::ReturnsReportForm(Database &db, ReturnsReport r, const QDate &from, const QDate &to)
    : ReportForm(returnsReportKind(r))
    , kind_(r)
    , report_(returnsReport(r))
    , query_(makeReturnsReportQuery(db, r, this))
{
    // Used without a null check: returnsReport() has to go on naming a label PeriodLbl.
    report_.element(QStringLiteral("PeriodLbl"))->text =
        QStringLiteral("за период ") + dispatch::periodText(from, to, dispatch::Separator::OneBlank);
    // Set once for the life of the form; job() reopens the query with the same period.
    query_->setParam(QStringLiteral("START_PERIOD"), from);
    query_->setParam(QStringLiteral("END_PERIOD"), to);
}

report::ReportJob ReturnsReportForm::job()
{
    // The query is walked only once, so each preview or print needs it opened afresh; this also
    // brings in returns posted since the last run.
    query_->close();
    query_->open();
    reader_.setDataset(query_);
    report::ReportJob j(report_, &reader_);
    j.title = windowTitle();
    return j;
}

bool runReturnsReport(const QString &kind, const QDate &start, const QDate &end)
{
    const std::optional<ReturnsReport> r = returnsReportOfKind(kind);
    if (!r)
        return false;
    // The kind is one of ours even if there is no data module to run it on, so the caller is told
    // it was handled.
    if (!DataModule4)
        return true;
    // A local form is enough, because preview() returns only when the preview window is closed.
    ReturnsReportForm form(DataModule4->database(), *r, start, end);
    form.preview();
    return true;
}

} // namespace varnok
