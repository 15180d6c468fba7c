// «Валовая прибыль» and «Остатки с оценкой на дату»: the cost pass over the ledger gives the
// figures of one run, held by key; the report walks the goods (or clients) in its order and
// reads each row's figures by key, so the names are never held all at once.
#include "CostReports.h"

#include "CostRule.h"
#include "Database.h"
#include "Dispatch.h"
#include "Graf_mod.h"
#include "LedgerCost.h"
#include "ReportLayout.h"
#include "TextMeasurer.h"

#include <QLocale>

#include <algorithm>
#include <unordered_set>

namespace varnok {

using report::Band;
using report::Coord;
using report::FontSpec;
using report::HAlign;
using report::mm;

namespace {

const QString costArial = QStringLiteral("Arial");
const FontSpec costPlain = report::font(costArial, 9);
const FontSpec costBold = report::font(costArial, 9, true);
const FontSpec costTitle = report::font(costArial, 12, true);
const QString costDataset = QStringLiteral("CostQry");
const QString negativeNote = QStringLiteral("отрицательный остаток");
const QString moneyMask = QStringLiteral("0.00");

// Qualifies a column with the dataset name, so `f("ID_SKLAD")` gives `CostQry.ID_SKLAD`, the form
// the column tables below spell out in full.
QString f(const char *field) { return costDataset + u'.' + QString::fromLatin1(field); }

// One printed column. An empty `mask` also decides alignment: `detail` sets such a column to the
// left and a masked one to the right. The widths of each table below add up to 277 mm, which is A4
// landscape less two margins of 10 mm, so widening one column means narrowing another.
struct CostColumn {
    const char *head;
    double width; // mm
    const char *formula; // a bare field is printed as field text
    bool field;
    const char *mask;
    const char *total; // what the footers sum under it; null: nothing
};

// Margin in percent of the revenue: the group's margin over the group's revenue, never an
// average of the lines' percentages.
const CostColumn marginGoodsColumns[] = {
    {"Шифр", 28, "CostQry.SHIFR", true, "", nullptr},
    {"Наименование", 79, "CostQry.NAME_TOVAR", true, "", nullptr},
    {"Кол-во", 17, "CostQry.KOLVO", true, "0.##", "SUM(CostQry.KOLVO)"},
    {"Выручка без налогов", 30, "CostQry.REVENUE", true, "0.00", "SUM(CostQry.REVENUE)"},
    {"Себестоимость", 30, "CostQry.COST", true, "0.00", "SUM(CostQry.COST)"},
    {"Валовая прибыль", 30, "CostQry.MARGIN", true, "0.00", "SUM(CostQry.MARGIN)"},
    {"Маржа, %", 18, "CostQry.MARGIN / CostQry.REVENUE * 100", false, "0.00",
     "SUM(CostQry.MARGIN) / SUM(CostQry.REVENUE) * 100"},
    {"Примечание", 45, "CostQry.NOTE", true, "", nullptr},
};
const CostColumn marginClientColumns[] = {
    {"Клиент", 124, "CostQry.CLIENT", true, "", nullptr},
    {"Кол-во", 17, "CostQry.KOLVO", true, "0.##", "SUM(CostQry.KOLVO)"},
    {"Выручка без налогов", 30, "CostQry.REVENUE", true, "0.00", "SUM(CostQry.REVENUE)"},
    {"Себестоимость", 30, "CostQry.COST", true, "0.00", "SUM(CostQry.COST)"},
    {"Валовая прибыль", 30, "CostQry.MARGIN", true, "0.00", "SUM(CostQry.MARGIN)"},
    {"Маржа, %", 18, "CostQry.MARGIN / CostQry.REVENUE * 100", false, "0.00",
     "SUM(CostQry.MARGIN) / SUM(CostQry.REVENUE) * 100"},
    {"Примечание", 28, "CostQry.NOTE", true, "", nullptr},
};
// Only the value has a total here, so the caption of a totals line runs over the first five
// columns, 30 + 92 + 17 + 24 + 34 = 197 mm.
const CostColumn stockValueColumns[] = {
    {"Шифр", 30, "CostQry.SHIFR", true, "", nullptr},
    {"Наименование", 92, "CostQry.NAME_TOVAR", true, "", nullptr},
    {"Ед. изм.", 17, "CostQry.ED_IZM", true, "", nullptr},
    {"Количество", 24, "CostQry.KOLVO", true, "0.##", nullptr},
    {"Средняя себестоимость", 34, "CostQry.AVG_COST", true, "0.00", nullptr},
    {"Сумма", 34, "CostQry.VALUE", true, "0.00", "SUM(CostQry.VALUE)"},
    {"Примечание", 46, "CostQry.NOTE", true, "", nullptr},
};

struct Columns {
    const CostColumn *list;
    int count;
    // Left edge of column `i`: the widths before it are added in millimetres and converted once.
    // With `i` equal to `count` it gives the right edge of the table, which `totals` relies on
    // when no column has a sum.
    Coord x(int i) const
    {
        double at = 0;
        for (int k = 0; k < i; ++k)
            at += list[k].width;
        return mm(at);
    }
    Coord w(int i) const { return mm(list[i].width); }
    const CostColumn &operator[](int i) const { return list[i]; }
};

Columns columnsOf(CostReport r)
{
    switch (r) {
    case CostReport::MarginByGoods: return {marginGoodsColumns, int(std::size(marginGoodsColumns))};
    case CostReport::MarginByClients: return {marginClientColumns, int(std::size(marginClientColumns))};
    case CostReport::StockValue: break;
    }
    return {stockValueColumns, int(std::size(stockValueColumns))};
}

constexpr Coord rowH = mm(5), headH = mm(10);

// Draws the column heads at `y` and grows the band to hold them, never shrinking it. In the goods
// group's header `y` is 7 mm, below the caption, so the band ends up 17 mm high.
void headings(Band &b, const Columns &c, Coord y)
{
    for (int i = 0; i < c.count; ++i)
        b.addLabel(c.x(i), y, c.w(i), headH, QString::fromUtf8(c[i].head))
            .setFont(costBold)
            .setAlign(HAlign::Center)
            .setWordWrap()
            .setFrame();
    b.height = std::max(b.height, y + headH);
}

void detail(Band &b, const Columns &c)
{
    b.height = rowH;
    for (int i = 0; i < c.count; ++i) {
        const QString formula = QString::fromLatin1(c[i].formula);
        // A bare field goes in as field text, while a computed column such as the margin
        // percentage has to be added as an expression.
        report::Element &e =
            c[i].field ? b.addField(c.x(i), 0, c.w(i), rowH, formula) : b.addExpression(c.x(i), 0, c.w(i), rowH, formula);
        e.setFont(costPlain).setFrame().setMask(QString::fromLatin1(c[i].mask));
        e.setAlign(*c[i].mask ? HAlign::Right : HAlign::Left);
    }
}

// A totals line: its caption over the text columns, the sums under theirs.
void totals(Band &b, const Columns &c, const QString &caption, bool reset)
{
    b.height = rowH + mm(1);
    // The caption takes the width of the columns before the first one with a sum. For the margin
    // by goods that is index 2, giving a caption of 28 + 79 = 107 mm.
    int firstSum = 0;
    while (firstSum < c.count && !c[firstSum].total)
        ++firstSum;
    b.addLabel(0, 0, c.x(firstSum), rowH, caption).setFont(costBold).setFrame();
    for (int i = firstSum; i < c.count; ++i) {
        // A column without a sum to the right of the first sum still gets an empty framed cell, so
        // the line's frame has no gap.
        if (!c[i].total) {
            b.addLabel(c.x(i), 0, c.w(i), rowH, QString()).setFrame();
            continue;
        }
        report::Element &e = b.addExpression(c.x(i), 0, c.w(i), rowH, QString::fromLatin1(c[i].total))
                                 .setFont(costBold)
                                 .setFrame()
                                 .setAlign(HAlign::Right)
                                 .setMask(QString::fromLatin1(c[i].mask));
        // Group footers pass true, so the sums start again from zero for the next group; the
        // summary passes false, having nothing after it.
        e.setResetAfterPrint(reset);
    }
}

// The label is measured in its own bold font, so the field starts 1 mm after the text whatever its
// length.
void caption(Band &b, Coord x, Coord y, const QString &text, const QString &field)
{
    const Coord w = report::labelWidth(costBold, text);
    b.addLabel(x, y, w, rowH, text).setFont(costBold);
    b.addField(x + w + mm(1), y, mm(180), rowH, field).setFont(costBold);
}

// The goods a pass must cover, or none for every product of the books.
std::optional<std::vector<qint64>> passGoods(Database &db, const std::vector<qint64> &goods)
{
    // Comparing counts is enough only because `goods` holds distinct ids taken from TOVAR, as
    // `markedGoods` returns them; a list with duplicates could match the count without covering
    // every product.
    auto all = db.prepare(QStringLiteral("SELECT COUNT(*) FROM TOVAR"));
    if (all.step() && all.int64(0) == qint64(goods.size()))
        return std::nullopt;
    // The pass may thus cover products nobody asked for. The callers keep them out of the result:
    // `marginFigures` by its `wanted` set, `stockValueFigures` by looking up just the ids in
    // `goods`.
    return stock::withTransferSources(db, goods);
}

// Money is held in whole kopecks while it is summed and turns into roubles only when a row is
// read: 12345 gives 123.45.
double rub(qint64 kopecks) { return double(kopecks) / 100.0; }

} // namespace

// The text is both the window's title and the key `costReportOfKind` matches exactly, so rewording
// it also changes which kind string `runCostReport` accepts.
QString costReportKind(CostReport r)
{
    switch (r) {
    case CostReport::MarginByGoods: return QStringLiteral("Валовая прибыль");
    case CostReport::MarginByClients: return QStringLiteral("Валовая прибыль по клиентам");
    case CostReport::StockValue: break;
    }
    return QStringLiteral("Остатки с оценкой на дату");
}

std::optional<CostReport> costReportOfKind(const QString &kind)
{
    for (CostReport r : {CostReport::MarginByGoods, CostReport::MarginByClients, CostReport::StockValue})
        if (kind == costReportKind(r))
            return r;
    return std::nullopt;
}

// Ids of the goods marked 'Y', in ascending order. The column name is quoted because SELECT is an
// SQL keyword. The reader's goods query applies the same mark.
std::vector<qint64> markedGoods(Database &db)
{
    std::vector<qint64> ids;
    auto st = db.prepare(QStringLiteral("SELECT ID_TOVAR FROM TOVAR WHERE \"SELECT\" = 'Y' ORDER BY ID_TOVAR"));
    while (st.step())
        ids.push_back(st.int64(0));
    return ids;
}

// Runs the ledger up to `to` and collects sales and customer returns from the period, keyed by
// client or by product. Rows that are not counted still go through the pass, since the cost of a
// sale depends on the movements before it. Without goods the result is empty and no pass is run.
CostFigureSet marginFigures(Database &db, const std::vector<qint64> &goods, const QDate &from, const QDate &to,
                            bool byClient)
{
    CostFigureSet out;
    if (goods.empty())
        return out;
    const std::unordered_set<qint64> wanted(goods.begin(), goods.end());
    stock::LedgerCostPass pass(db);
    pass.setGoods(passGoods(db, goods));
    pass.setPeriodStart(from);
    pass.run(to, [&](const stock::LedgerCostRow &r, const stock::RowCost &c) {
        const bool sale = r.row.kind == stock::CostKind::Sale;
        if (!(sale || r.row.kind == stock::CostKind::ReturnIn) || !r.inPeriod || !wanted.count(r.row.product))
            return;
        // The line comes into being with its first counted row, so a product or client without
        // sales or returns in the period has no line and is not printed.
        CostFigures &line = out.lines[byClient ? r.client : r.row.product];
        if (!sale) {
            // A customer return takes back what it returns: the quantity, the amount of its line
            // (by the sales line's arithmetic) and the cost the sale left with.
            line.quantity -= r.row.quantity;
            line.revenue -= stock::roublesInKopecks(r.netAmount);
            line.cost -= c.value;
            line.estimate = line.estimate || c.estimate;
            return;
        }
        // A sale leaves with its cost; one typed below zero brings goods back at the average.
        line.quantity -= r.row.quantity;
        // Stock leaving has a negative quantity and value in the ledger, hence the subtractions
        // around this line, while the net amount is added. Three pieces sold for 300.00 at a cost
        // of 210.00 give quantity 3, revenue 300.00, cost 210.00. A return of one for 100.00 at
        // cost 70.00 then leaves 2, 200.00 and 140.00, a margin of 60.00.
        line.revenue += stock::roublesInKopecks(r.netAmount);
        line.cost -= c.value;
        // One estimated row marks the whole line for good, and the reader then prints the note
        // beside it.
        line.estimate = line.estimate || c.estimate;
    });
    return out;
}

CostFigureSet stockValueFigures(Database &db, const std::vector<qint64> &goods, const QDate &date)
{
    CostFigureSet out;
    if (goods.empty())
        return out;
    stock::LedgerCostPass pass(db);
    pass.setGoods(passGoods(db, goods));
    // The callback is empty because only the state after the last row matters: quantity and value
    // per product are read from `pass.costs()` below.
    pass.run(date, [](const stock::LedgerCostRow &, const stock::RowCost &) {});
    for (qint64 id : goods) {
        const stock::ProductCost s = pass.costs().product(id);
        // Only a product with neither quantity nor value is left out; a value remaining on zero
        // quantity still gets its line and counts in the totals.
        if (s.quantity == 0 && s.value == 0)
            continue;
        CostFigures &line = out.lines[id];
        line.quantity = s.quantity;
        line.value = s.value;
        line.estimate = s.negative();
    }
    return out;
}

// Builds the layout without data. The period label is left empty under the name `PeriodLbl`, and
// callers look it up by that name to fill it, so the two must change together.
report::Report costReport(CostReport kind)
{
    const Columns c = columnsOf(kind);
    report::Report r;
    r.name = kind == CostReport::StockValue ? QStringLiteral("StockValueRep") : QStringLiteral("MarginRep");
    r.dataset = costDataset;
    r.page.landscape = true;
    r.page.setMargins(10, 10, 10, 10);
    r.printIfEmpty = true;
    const Coord width = r.page.printableWidth();
    r.title.height = mm(15);
    const QString title = kind == CostReport::StockValue ? QStringLiteral("Остатки с оценкой") : costReportKind(kind);
    r.title.addLabel(0, mm(1), width, mm(6), title)
        .setFont(costTitle)
        .setAlign(HAlign::Center);
    r.title.addLabel(0, mm(8), width, mm(6), QString())
        .setName(QStringLiteral("PeriodLbl"))
        .setFont(costBold)
        .setAlign(HAlign::Center);
    detail(r.detail, c);
    // Clients are not grouped, so the heads go into the column header and the only totals are in
    // the summary. The goods reports repeat the heads in each goods group's header instead.
    if (kind == CostReport::MarginByClients) {
        headings(r.columnHeader, c, 0);
        totals(r.summary, c, QStringLiteral("Всего:"), false);
        return r;
    }
    // Warehouse outside, goods group inside: the reader's ORDER BY must start with the same two
    // keys, or a group would break apart and print several partial totals. Both groups are added
    // before references to them are taken, so adding the second cannot disturb a reference to the
    // first.
    r.addGroup(f("ID_SKLAD"));
    r.addGroup(f("ID_KATEG"));
    report::Group &sklad = r.groups[0], &kateg = r.groups[1];
    sklad.header.height = rowH + mm(1);
    caption(sklad.header, 0, mm(1), QStringLiteral("Склад:"), f("NAME_SKALD"));
    caption(kateg.header, 0, mm(1), QStringLiteral("Группа товаров:"), f("NAME_KATEG"));
    headings(kateg.header, c, rowH + mm(2));
    totals(kateg.footer, c, QStringLiteral("Итого по группе:"), true);
    totals(sklad.footer, c, QStringLiteral("Итого по складу:"), true);
    totals(r.summary, c, QStringLiteral("Всего:"), false);
    return r;
}

// ---------------------------------------------------------------- the reader

struct CostReportReader::State {
    Database &db;
    CostReport kind;
    // Shared with the form, so a new reader can print the same run without another ledger pass. It
    // also keeps alive the lines `current` points into.
    std::shared_ptr<const CostFigureSet> figures;
    std::optional<SqlStatement> goods;
    // Clients are few: their rows are put in order here, with the sales of no known client last.
    struct ClientRow {
        qint64 id;
        QString name;
    };
    std::vector<ClientRow> clients;
    size_t clientAt = 0;
    const CostFigures *current = nullptr;
    bool onRow = false;

    bool advance();
};

// Settles on the next printable row. For clients it only reads position `clientAt`, which `next`
// moves; for goods it steps the query itself and skips products without figures.
bool CostReportReader::State::advance()
{
    current = nullptr;
    onRow = false;
    if (kind == CostReport::MarginByClients) {
        if (clientAt >= clients.size())
            return false;
        current = &figures->lines.at(clients[clientAt].id);
        onRow = true;
        return true;
    }
    while (goods->step()) {
        // Column 4 is ID_TOVAR in the SELECT list of `first`.
        auto it = figures->lines.find(goods->int64(4));
        if (it == figures->lines.end())
            continue;
        current = &it->second;
        onRow = true;
        return true;
    }
    return false;
}

// The state is filled by position, so these values must follow the order of its members.
CostReportReader::CostReportReader(Database &db, CostReport r, std::shared_ptr<const CostFigureSet> figures)
    : d(std::make_unique<State>(State{db, r, std::move(figures), std::nullopt, {}, 0, nullptr, false}))
{
}

CostReportReader::~CostReportReader() = default;

bool CostReportReader::first()
{
    if (d->kind == CostReport::MarginByClients) {
        // The client list is built and sorted on the first call and reused when the report is read
        // again from the start.
        if (d->clients.empty() && !d->figures->lines.empty()) {
            std::unordered_map<qint64, QString> names;
            auto st = d->db.prepare(QStringLiteral("SELECT ID_CLIENT, CLIENT FROM CLIENT"));
            while (st.step())
                names[st.int64(0)] = st.value(1).toString();
            for (const auto &[id, figures] : d->figures->lines) {
                auto it = names.find(id);
                d->clients.push_back({id, it == names.end() ? QString() : it->second});
            }
            // Named clients come first in Russian alphabetical order, nameless ones last; equal
            // names are ordered by id, which keeps the order the same from run to run.
            std::sort(d->clients.begin(), d->clients.end(), [](const State::ClientRow &a, const State::ClientRow &b) {
                if (a.name.isEmpty() != b.name.isEmpty())
                    return b.name.isEmpty();
                const int c = russianCollate(a.name, b.name);
                return c != 0 ? c < 0 : a.id < b.id;
            });
        }
        d->clientAt = 0;
        return d->advance();
    }
    // Releases the old statement before a new one is prepared, so each call walks the goods from
    // the beginning.
    d->goods.reset();
    d->goods.emplace(d->db.prepare(
        QStringLiteral("SELECT S.ID_SKLAD, S.NAME_SKALD, K.ID_KATEG, K.NAME_KATEG, T.ID_TOVAR, T.NAME_TOVAR, T.SHIFR, "
                       "T.ED_IZM FROM TOVAR T JOIN \"GROUP\" K ON K.ID_KATEG = T.ID_KATEG "
                       "JOIN SKLAD S ON S.ID_SKLAD = K.ID_SKLAD WHERE T.\"SELECT\" = 'Y' "
                       "ORDER BY S.ID_SKLAD, K.ID_KATEG, T.NAME_TOVAR, T.ID_TOVAR")));
    return d->advance();
}

bool CostReportReader::next()
{
    // After the end, or before `first`, there is no row to leave, so a finished goods query is not
    // stepped again.
    if (!d->onRow)
        return false;
    if (d->kind == CostReport::MarginByClients)
        ++d->clientAt;
    return d->advance();
}

// Answers by field name in any letter case and ignores the dataset name. Figures come first, as
// both kinds of row share them, then the client's or product's own columns. Off a row or for an
// unknown field the value is empty.
QVariant CostReportReader::value(const QString &, const QString &field) const
{
    if (!d->onRow || !d->current)
        return {};
    const CostFigures &x = *d->current;
    const QString name = field.toUpper();
    if (name == u"KOLVO")
        return x.quantity;
    if (name == u"REVENUE")
        return rub(x.revenue);
    if (name == u"COST")
        return rub(x.cost);
    if (name == u"MARGIN")
        return rub(x.revenue - x.cost);
    if (name == u"VALUE")
        return rub(x.value);
    // Kopecks over quantity, then roubles: 100000 over 8 gives 125.00. With no quantity the cell
    // stays empty rather than dividing by zero.
    if (name == u"AVG_COST")
        return x.quantity != 0 ? QVariant(double(x.value) / x.quantity / 100.0) : QVariant();
    if (name == u"NOTE")
        return x.estimate ? negativeNote : QString();
    if (d->kind == CostReport::MarginByClients) {
        const State::ClientRow &c = d->clients[d->clientAt];
        if (name == u"ID_CLIENT")
            return c.id;
        if (name == u"CLIENT")
            return c.name.isEmpty() ? QStringLiteral("(клиент не указан)") : c.name;
        return {};
    }
    // Listed in the order of the SELECT in `first`, because the index found here is used as the
    // query's column number.
    static const char *const columns[] = {"ID_SKLAD", "NAME_SKALD", "ID_KATEG", "NAME_KATEG",
                                          "ID_TOVAR", "NAME_TOVAR", "SHIFR",    "ED_IZM"};
    for (int i = 0; i < int(std::size(columns)); ++i)
        if (name == QLatin1String(columns[i]))
            return d->goods->value(i);
    return {};
}

// ---------------------------------------------------------------- runs

namespace {

// The stock value is taken at the end date alone, so `from` plays no part in it.
std::shared_ptr<const CostFigureSet> figuresFor(Database &db, CostReport r, const QDate &from, const QDate &to)
{
    const std::vector<qint64> goods = markedGoods(db);
    if (r == CostReport::StockValue)
        return std::make_shared<CostFigureSet>(stockValueFigures(db, goods, to));
    return std::make_shared<CostFigureSet>(marginFigures(db, goods, from, to, r == CostReport::MarginByClients));
}

QString periodCaption(CostReport r, const QDate &from, const QDate &to)
{
    if (r == CostReport::StockValue)
        return QStringLiteral("на ") + QLocale().toString(to, QLocale::ShortFormat);
    return QStringLiteral("за период ") + dispatch::periodText(from, to, dispatch::Separator::OneBlank);
}

} // namespace

report::ReportDocument costReportPages(Database &db, CostReport r, const QDate &from, const QDate &to)
{
    report::Report rep = costReport(r);
    rep.element(QStringLiteral("PeriodLbl"))->text = periodCaption(r, from, to);
    CostReportReader reader(db, r, figuresFor(db, r, from, to));
    return report::layoutReport(rep, &reader);
}

// The figures are computed once, at construction; each later `job` lays out this same run.
CostReportForm::CostReportForm(Database &db, CostReport r, const QDate &from, const QDate &to)
    : ReportForm(costReportKind(r))
    , db_(db)
    , kind_(r)
    , report_(costReport(r))
    , figures_(figuresFor(db, r, from, to))
{
    report_.element(QStringLiteral("PeriodLbl"))->text = periodCaption(r, from, to);
}

report::ReportJob CostReportForm::job()
{
    // The job gets a plain pointer, so the form owns the reader. Calling this again destroys the
    // reader of the previous job.
    reader_ = std::make_unique<CostReportReader>(db_, kind_, figures_);
    report::ReportJob j(report_, reader_.get());
    j.title = windowTitle();
    return j;
}

// The result tells whether `kind` names one of these reports, not whether anything was shown: a
// known kind returns true even when there is no DataModule4 to take the database from.
bool runCostReport(const QString &kind, const QDate &start, const QDate &end)
{
    const std::optional<CostReport> r = costReportOfKind(kind);
    if (!r)
        return false;
    if (!DataModule4)
        return true;
    CostReportForm form(DataModule4->database(), *r, start, end);
    form.preview();
    return true;
}

} // namespace varnok
