// The eight movement reports and their windows. One layout, told by what each member groups
// by and which columns its lines show.
#include "MovementReports.h"

#include "ClientRepForm.h"
#include "ClientTovForm.h"
#include "DataClientRepForm.h"
#include "DataPostRepForm.h"
#include "PostavRepForm.h"
#include "PostavshikTovForm.h"
#include "TovPrihodForm.h"
#include "TovRashodForm.h"

#include "Graf_mod.h"
#include "ReportLayout.h"
#include "TextMeasurer.h"

namespace varnok {

using report::Band;
using report::Coord;
using report::FontSpec;
using report::HAlign;
using report::mm;

namespace {

const QString arial = QStringLiteral("Arial");
const FontSpec plain = report::font(arial, 10);
const FontSpec bold = report::font(arial, 10, true);
const FontSpec titleFont = report::font(arial, 11, true);

using report::textWidth;

// What differs between sales and receipts.
struct Side {
    // Bare field names; Layout::q puts the query's name in front of them for groups and formulas.
    QString query, date, partnerId, partner, price;
    // The first mask is for the quantity in each line, the second for the total by product. An
    // empty mask means general format.
    QString qtyMask, qtyTotalMask;
    // In order: the caption in the partner's group header, the head of the partner column when
    // lines are grouped by product alone, the footer caption beside date groups, and the footer
    // caption above product groups.
    QString partnerCaption, partnerHead, partnerTotal, partnerSumTotal;
};

// The values follow the order of Side's members. All of them are strings, so two swapped entries
// would still compile and show up only in print.
Side salesSide(const QString &query)
{
    return {query,
            QStringLiteral("DATA_SALE"),
            QStringLiteral("ID_CLIENT"),
            QStringLiteral("CLIENT"),
            QStringLiteral("PRICE"),
            QStringLiteral("0.00  "),
            QStringLiteral("0.00  "),
            QStringLiteral("Клиент:"),
            QStringLiteral("Клиент"),
            QStringLiteral("Итого по клиенту:"),
            QStringLiteral("Итого сумма по клиенту:")};
}

Side receiptSide(const QString &query)
{
    // Receipt quantities print whole; their total by product in general format.
    return {query,
            QStringLiteral("DATE_PRIHOD"),
            QStringLiteral("ID_POSTAVSHIK"),
            QStringLiteral("POSTAVSHIK"),
            QStringLiteral("PRICE_TOVAR"),
            QStringLiteral("0  "),
            QString(),
            QStringLiteral("Поставщик:"),
            QStringLiteral("Поставщик"),
            QStringLiteral("Итого по поставщику:"),
            QStringLiteral("Итого сумма по поставщику:")};
}

enum class Shape {
    PartnerDate, // groups partner, then date
    DatePartner, // groups date, then partner
    // Groups partner, then product; the lines show dates.
    PartnerTovar,
    // Groups product alone; the partner becomes the last column of each line.
    Tovar
};

// One row describes a whole report: the shape picks groups and columns, and sales picks the field
// names, masks and captions through salesSide or receiptSide.
struct Member {
    Movement movement;
    const char *name;
    const char *title;
    Shape shape;
    bool sales;
    // Serves as the report's dataset name and as the prefix of every field in its formulas. It has
    // to name the same query that movementQuery returns for this movement.
    const char *query;
};

const Member members[] = {
    {Movement::ClientDate, "ClientRep", "Итоговый отчет по расходу в разрезе по клиенту и дате", Shape::PartnerDate,
     true, "ClientRashodQry"},
    {Movement::DateClient, "DataClientRep", "Итоговый отчет по расходу в разрезе по дате и клиенту",
     Shape::DatePartner, true, "DataClientQry"},
    {Movement::ClientTovar, "ClientTovRep", "Итоговый отчет по расходу в разрезе по клиенту и товару",
     Shape::PartnerTovar, true, "ClientTovQry"},
    {Movement::TovarRashod, "TovRashRep", "Итоговый отчет по расходу", Shape::Tovar, true, "TovarRashodQry"},
    {Movement::PostavDate, "PostavDataRep", "Итоговый отчет по приходу в разрезе по поставщику и дате",
     Shape::PartnerDate, false, "ClientPrihodQry"},
    {Movement::DatePostav, "DataPostRep", "Итоговый отчет по приходу в разрезе по дате и поставщику",
     Shape::DatePartner, false, "DataPostQry"},
    {Movement::PostavTovar, "PostTovRep", "Итоговый отчет по приходу в разрезе по поставщику и товару",
     Shape::PartnerTovar, false, "PostavTovQry"},
    {Movement::TovarPrihod, "TovPrihRep", "Итоговый отчет по приходу", Shape::Tovar, false, "TovarPrihodQry"},
};

// Searches by movement, so the order of the table does not matter. A movement missing from the
// table gets the first entry, the report by client and date.
const Member &member(Movement m)
{
    for (const Member &x : members)
        if (x.movement == m)
            return x;
    return members[0];
}

// The table of lines: indented under the group captions, its columns as shares of its width.
constexpr double tableX = 10, tableW = 180;
// Heads that start at 7 mm under a caption line end at 13 mm, the height of the header band they
// are in.
constexpr Coord lineH = mm(5), headH = mm(6), captionY = mm(1), captionH = mm(5);

struct Column {
    QString head;
    QString formula; // a bare field is printed as field text
    double share;    // of the table's width
    QString mask;
    HAlign align;
    bool field;
};

// The columns of one report and the formulas built from its side. The two indexes tell the footers
// which columns their sums go under; they stay -1 until layoutOf sets them.
struct Layout {
    Side side;
    std::vector<Column> columns;
    int amountColumn = -1, qtyColumn = -1;

    // Example: SHIFR in the report over ClientTovQry becomes ClientTovQry.SHIFR.
    QString q(const QString &field) const { return side.query + u'.' + field; }
    // The amount of one line, quantity times price; amountSum is the same product added up over
    // the rows of a group.
    QString amount() const { return q(QStringLiteral("KOLVO_TOVAR")) + QStringLiteral(" * ") + q(side.price); }
    QString amountSum() const
    {
        return QStringLiteral("SUM(%1 * %2)").arg(q(side.price), q(QStringLiteral("KOLVO_TOVAR")));
    }
    // Adds up the shares to the left and rounds only once, in mm. With shares 0.25 and 0.28 in
    // front, column 2 starts at 10 + 180 * 0.53 = 105.4 mm.
    Coord columnX(int i) const
    {
        double x = tableX;
        for (int c = 0; c < i; ++c)
            x += tableW * columns[size_t(c)].share;
        return mm(x);
    }
    Coord columnW(int i) const { return mm(tableW * columns[size_t(i)].share); }
};

// Makes the columns common to several shapes once, with a share of 0, and lets each shape pick
// them in its own order and width. The column indexes have to be changed together with the order
// of the list.
Layout layoutOf(const Member &m)
{
    Layout l{m.sales ? salesSide(QString::fromLatin1(m.query)) : receiptSide(QString::fromLatin1(m.query)), {}};
    const Side &s = l.side;
    const QString money = QStringLiteral("0.00  ");
    // Only the quantity takes its mask from the side, since receipts print it whole; price and
    // amount have two decimals on both sides.
    const Column qty{QStringLiteral("Кол-во"), l.q(QStringLiteral("KOLVO_TOVAR")), 0, s.qtyMask, HAlign::Right, true};
    const Column price{QStringLiteral("Цена"), l.q(s.price), 0, money, HAlign::Right, true};
    const Column amount{QStringLiteral("Сумма"), l.amount(), 0, money, HAlign::Right, false};
    const Column date{QStringLiteral("Дата"), l.q(s.date), 0, QString(), HAlign::Left, true};
    // Takes the column by value, so the template stays unchanged and can be used again; an empty
    // head keeps the template's own.
    auto with = [](Column c, double share, const QString &head = {}) {
        c.share = share;
        if (!head.isEmpty())
            c.head = head;
        return c;
    };
    const QString amountHead = QStringLiteral("Сумма"), qtyHead = QStringLiteral("Количество");
    switch (m.shape) {
    case Shape::PartnerDate:
    case Shape::DatePartner:
        // These shares add up to 0.98, so the table ends at 186.4 mm; the shares of the other two
        // shapes add up to 1 and reach 190 mm.
        l.columns = {{QStringLiteral("Шифр"), l.q(QStringLiteral("SHIFR")), 0.25, {}, HAlign::Left, true},
                     {QStringLiteral("Наименование"), l.q(QStringLiteral("NAME_TOVAR")), 0.28, {}, HAlign::Left, true},
                     with(qty, 0.14), with(price, 0.14), with(amount, 0.17)};
        l.qtyColumn = 2;
        l.amountColumn = 4;
        break;
    case Shape::PartnerTovar:
        l.columns = {with(date, 0.25), with(qty, 0.25, qtyHead), with(price, 0.25), with(amount, 0.25)};
        l.qtyColumn = 1;
        l.amountColumn = 3;
        break;
    case Shape::Tovar:
        l.columns = {with(date, 0.15), with(qty, 0.15, qtyHead), with(price, 0.15), with(amount, 0.17),
                     {s.partnerHead, l.q(s.partner), 0.38, {}, HAlign::Left, true}};
        // Quantity is second and amount fourth here, as in the shape before, so the product footer
        // works for both without a change.
        l.qtyColumn = 1;
        l.amountColumn = 3;
        break;
    }
    return l;
}

void titleBand(Band &b, const QString &title)
{
    b.height = mm(16);
    b.addLabel(0, mm(1), mm(190), mm(6), title).setFont(titleFont).setAlign(HAlign::Center);
    const QString za = QStringLiteral("за период");
    // Half a millimetre of slack over the measured width, so that rounding does not cut the last
    // letter.
    const Coord zaW = textWidth(titleFont, za) + mm(0.5);
    // "за период" and the period text read as one line about the middle of the page.
    const Coord x = mm(57);
    b.addLabel(x, mm(8), zaW, mm(6), za).setFont(titleFont);
    // Empty in the template. The period text goes in by this name, both for pages without a window
    // and for the form.
    b.addLabel(x + zaW + mm(1.5), mm(8), mm(100), mm(6), QString()).setFont(titleFont).setName(QStringLiteral("PeriodLbl"));
}

// A bold caption and the value after it; returns where the value ends.
Coord caption(Band &b, Coord x, const QString &text, const QString &value, Coord valueW)
{
    // Measured in the bold font of the label; the value starts 1 mm after the label's end,
    // whatever the length of the caption.
    const Coord w = textWidth(bold, text) + mm(0.5);
    b.addLabel(x, captionY, w, captionH, text).setFont(bold);
    b.addExpression(x + w + mm(1), captionY, valueW, captionH, value);
    return x + w + mm(1) + valueW;
}

// The second caption has a fixed place, not one after the first value. With x at most 5 mm, the
// 110 mm name and the 1.5 mm of gaps leave 18.5 mm for the first caption's word before 135 mm.
void productCaption(Band &b, const Layout &l, Coord x)
{
    caption(b, x, QStringLiteral("Товар:"), l.q(QStringLiteral("NAME_TOVAR")), mm(110));
    caption(b, mm(135), QStringLiteral("Шифр:"), l.q(QStringLiteral("SHIFR")), mm(40));
}

void heads(Band &b, const Layout &l, Coord y)
{
    // Sets the height outright, so the heads close the band and their frames meet the first line.
    // It has to run after dateHeader or partnerHeader, which set 7 mm; called earlier, the band
    // would be cut back to 7 mm and lose the room for the heads.
    b.height = y + headH;
    for (int i = 0; i < int(l.columns.size()); ++i)
        b.addLabel(l.columnX(i), y, l.columnW(i), headH, l.columns[size_t(i)].head)
            .setFont(bold)
            .setAlign(HAlign::Center)
            .setFrame();
}

// Uses the same columnX and columnW as heads, so the frames of the lines stand exactly under those
// of the heads.
void detailBand(Band &b, const Layout &l)
{
    b.height = lineH;
    for (int i = 0; i < int(l.columns.size()); ++i) {
        const Column &c = l.columns[size_t(i)];
        // A bare field is printed as field text; the amount is a product of two fields and needs
        // an expression.
        report::Element &e = c.field ? b.addField(l.columnX(i), 0, l.columnW(i), lineH, c.formula)
                                     : b.addExpression(l.columnX(i), 0, l.columnW(i), lineH, c.formula);
        e.setFrame().setAlign(c.align).setMask(c.mask);
    }
}

// One footer line: its caption at the table's left edge and its sum under a column.
void sumUnder(Band &b, const Layout &l, Coord y, const QString &text, const QString &sum, int column,
              const QString &mask, bool boldValue)
{
    b.addLabel(l.columnX(0), y, textWidth(bold, text) + mm(0.5), captionH, text).setFont(bold);
    // The sum has to start again after it is printed, or each group's total would include those of
    // the groups before it.
    b.addExpression(l.columnX(column), y, l.columnW(column), captionH, sum)
        .setFont(boldValue ? bold : plain)
        .setAlign(HAlign::Right)
        .setMask(mask)
        .setResetAfterPrint();
    // Grows the band and never shrinks it, so lines can be stacked. In the product footer the line
    // at 1 mm makes it at least 7 mm, and the line at 7 mm raises it to 13 mm.
    b.height = std::max(b.height, y + captionH + mm(1));
}

// A caption with its sum right after it, left-aligned.
void sumAfter(Band &b, const Layout &l, Coord y, const QString &text, const QString &sum, const QString &mask)
{
    const Coord w = textWidth(bold, text) + mm(0.5);
    b.addLabel(l.columnX(0), y, w, captionH, text).setFont(bold);
    // Reset after printing for the same reason as in sumUnder: the next partner has to start from
    // zero.
    b.addExpression(l.columnX(0) + w + mm(1), y, mm(60), captionH, sum)
        .setFont(bold)
        .setMask(mask)
        .setResetAfterPrint();
    b.height = std::max(b.height, y + captionH + mm(1));
}

void productFooter(Band &b, const Layout &l)
{
    sumUnder(b, l, captionY, QStringLiteral("Итого количество:"), QStringLiteral("SUM(%1)").arg(l.q(QStringLiteral("KOLVO_TOVAR"))),
             l.qtyColumn, l.side.qtyTotalMask, true);
    sumUnder(b, l, captionY + mm(6), QStringLiteral("Итого сумма:"), l.amountSum(), l.amountColumn,
             QStringLiteral("0.00"), true);
}

} // namespace

// Builds the template only and touches no data. The title and the detail lines are the same work
// for each movement; the switch then adds the groups, with captions and heads in their headers and
// sums in their footers.
report::Report movementReport(Movement m)
{
    const Member &mb = member(m);
    // The helpers below capture this layout and its side by reference, so both must outlive them
    // within the function.
    const Layout l = layoutOf(mb);
    const Side &s = l.side;
    report::Report r;
    r.name = QString::fromLatin1(mb.name);
    r.dataset = s.query;
    r.page.setMargins(10, 10, 10, 10);
    r.printIfEmpty = true;
    titleBand(r.title, QString::fromUtf8(mb.title));
    detailBand(r.detail, l);

    const QString dayTotal = QStringLiteral("Итого за день:");
    const QString money = QStringLiteral("0.00  ");
    // Groups are added first and their bands filled after: the list moves as it grows.
    auto dateHeader = [&](Band &b, Coord x) {
        b.height = mm(7);
        caption(b, x, QStringLiteral("Дата:"), l.q(s.date), mm(40));
    };
    // The header shows the partner's name, while the group itself goes by the id; partners who
    // share a name are therefore not merged.
    auto partnerHeader = [&](Band &b, Coord x) {
        b.height = mm(7);
        caption(b, x, s.partnerCaption, l.q(s.partner), mm(140));
    };
    switch (mb.shape) {
    case Shape::PartnerDate:
    case Shape::DatePartner: {
        // One branch serves both orders. DateClient, for example, has it false: the outer group is
        // DATA_SALE, the inner one ID_CLIENT.
        const bool partnerFirst = mb.shape == Shape::PartnerDate;
        r.addGroup(l.q(partnerFirst ? s.partnerId : s.date));
        r.addGroup(l.q(partnerFirst ? s.date : s.partnerId));
        // References are taken only once both groups are in the list.
        report::Group &outer = r.groups[0], &inner = r.groups[1];
        partnerFirst ? partnerHeader(outer.header, 0) : dateHeader(outer.header, 0);
        // The inner caption is indented by 5 mm to show the nesting; the column heads follow in
        // the same band, so they are repeated for each inner group.
        partnerFirst ? dateHeader(inner.header, mm(5)) : partnerHeader(inner.header, mm(5));
        heads(inner.header, l, mm(7));
        // Each footer is captioned by its own group. With the partner outside, the inner footer is
        // the day's total and the outer one the partner's; with the date outside it is the other
        // way round.
        sumUnder(inner.footer, l, captionY, partnerFirst ? dayTotal : s.partnerTotal, l.amountSum(), l.amountColumn,
                 money, false);
        sumUnder(outer.footer, l, captionY, partnerFirst ? s.partnerTotal : dayTotal, l.amountSum(), l.amountColumn,
                 money, false);
        break;
    }
    case Shape::PartnerTovar: {
        r.addGroup(l.q(s.partnerId));
        r.addGroup(l.q(QStringLiteral("ID_TOVAR")));
        report::Group &partner = r.groups[0], &product = r.groups[1];
        partnerHeader(partner.header, 0);
        productCaption(product.header, l, mm(5));
        heads(product.header, l, mm(7));
        productFooter(product.footer, l);
        // Covers all products of the partner. It follows its caption directly instead of standing
        // under the amount column, where the product totals are.
        sumAfter(partner.footer, l, captionY, s.partnerSumTotal, l.amountSum(), QStringLiteral("0.00"));
        break;
    }
    case Shape::Tovar: {
        // The only group of this shape, so nothing is added after it and the returned reference
        // stays good.
        report::Group &product = r.addGroup(l.q(QStringLiteral("ID_TOVAR")));
        productCaption(product.header, l, 0);
        heads(product.header, l, mm(7));
        productFooter(product.footer, l);
        break;
    }
    }
    return r;
}

// Must pair each movement with the query named in its row of members. Otherwise the formulas would
// name one query while the reader walks another.
Query *movementQuery(TDataModule4 &dm, Movement m)
{
    switch (m) {
    case Movement::ClientDate: return dm.ClientRashodQry;
    case Movement::DateClient: return dm.DataClientQry;
    case Movement::ClientTovar: return dm.ClientTovQry;
    case Movement::TovarRashod: return dm.TovarRashodQry;
    case Movement::PostavDate: return dm.ClientPrihodQry;
    case Movement::DatePostav: return dm.DataPostQry;
    case Movement::PostavTovar: return dm.PostavTovQry;
    case Movement::TovarPrihod: return dm.TovarPrihodQry;
    }
    // Reached only for a value outside the enum's cases; unlike member, this gives no default.
    return nullptr;
}

// The period text is only printed. Which rows appear depends on the query as it stands, so its
// period has to be bound and the query opened before this call.
report::ReportDocument movementPages(Movement m, TDataModule4 &dm, const QString &periodText)
{
    report::Report r = movementReport(m);
    r.element(QStringLiteral("PeriodLbl"))->text = periodText;
    // Handed over by address, so it has to outlive the layoutReport call below.
    DatasetReader reader(movementQuery(dm, m));
    return report::layoutReport(r, &reader);
}

// The template is built once, here; later previews change only its period text and the reader's
// dataset.
MovementReportForm::MovementReportForm(Movement m, const QString &caption)
    : ReportForm(caption)
    , report_(movementReport(m))
    , movement_(m)
{
}

// The text stays in the template until it is set again, so it has to be set before each preview
// for a new period.
void MovementReportForm::setPeriodText(const QString &text) { report_.element(QStringLiteral("PeriodLbl"))->text = text; }

report::ReportJob MovementReportForm::job()
{
    // The query is looked up for each job, not in the constructor, so the window may be created
    // before DataModule4; without the module the dataset is null.
    reader_.setDataset(DataModule4 ? movementQuery(*DataModule4, movement_) : nullptr);
    report::ReportJob j(report_, &reader_);
    // The job takes the window's caption as its title, not the title printed on the page.
    j.title = windowTitle();
    return j;
}

// The windows differ only in movement and caption; the rest comes from MovementReportForm.
TClientRepForm::TClientRepForm() : MovementReportForm(Movement::ClientDate, QStringLiteral("Отчет по клиентам за период")) {}
TDataClientRepForm::TDataClientRepForm() : MovementReportForm(Movement::DateClient, QStringLiteral("Итоговый отчет по клиентам")) {}
TClientTovForm::TClientTovForm() : MovementReportForm(Movement::ClientTovar, QStringLiteral("Итоговый отчет по клиенту и товару")) {}
TTovRashodForm::TTovRashodForm() : MovementReportForm(Movement::TovarRashod, QStringLiteral("Итоговый отчет по расходу товара")) {}
// This window and the next have the same caption, so their jobs have the same title too; only the
// movement tells them apart.
TPostavRepForm::TPostavRepForm() : MovementReportForm(Movement::PostavDate, QStringLiteral("Итоговый отчет по поставщикам")) {}
TDataPostRepForm::TDataPostRepForm() : MovementReportForm(Movement::DatePostav, QStringLiteral("Итоговый отчет по поставщикам")) {}
TPostavshikTovForm::TPostavshikTovForm() : MovementReportForm(Movement::PostavTovar, QStringLiteral("Итоговый отчет по поставщикам и товарам")) {}
TTovPrihodForm::TTovPrihodForm() : MovementReportForm(Movement::TovarPrihod, QStringLiteral("Итоговый отчет по приходу товаров")) {}

} // namespace varnok
