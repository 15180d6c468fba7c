/*
 * Defines and lays out the product movement card: a landscape report over SvodQry, grouped by
 * warehouse, product group and product, with receipts on the left and issues on the right of each
 * row. kartReport() builds the definition from one column table, which the heads and the detail
 * cells share so that their edges meet. kartRepPages() lays it out without a window, while
 * TKartRepForm hands its own report and reader to the preview through job(). In both cases the
 * period is written into the label named PeriodLbl before layout.
 */
#include "KartRepForm.h"

#include "Graf_mod.h"
#include "TextMeasurer.h"

namespace varnok {

using report::Band;
using report::Coord;
using report::FontSpec;
using report::HAlign;
using report::mm;

namespace {

// Used both to measure the captions and to print them; if the two differed, a value could overlap
// its caption.
const FontSpec bold = report::font(QStringLiteral("Arial"), 10, true);
const QString sumMask = QStringLiteral("0.00  ");


// With expression false, content is a field of the report's dataset; with true it is a formula.
// The title stands only in the second row of heads, except for the date, whose head covers both
// rows.
struct Column {
    const char *title;
    double share; // per cent of the line
    const char *content;
    bool expression;
    bool masked;
    HAlign align;
};

// The shares add up to 102 %; they are scaled down to the 277 mm line below.
const Column columns[11] = {
    {"Дата", 7, "ALL_DATA", false, false, HAlign::Left},
    {"Кол-во", 7.5, "KOLVO_PRIHOD", false, true, HAlign::Right},
    {"Цена", 7.5, "PRICE_PRIHOD", false, true, HAlign::Right},
    {"Сумма", 10, "SvodQry.KOLVO_PRIHOD * SvodQry.PRICE_PRIHOD", true, true, HAlign::Right},
    {"№ накл.", 6, "NAKLAD_PRIHOD", false, false, HAlign::Center},
    {"Поставщик", 16.5, "POSTAV", false, false, HAlign::Left},
    {"Кол-во", 7.5, "KOLVO_RASHOD", false, true, HAlign::Right},
    {"Цена", 7.5, "PRICE_RASHOD", false, true, HAlign::Right},
    {"Сумма", 10, "SvodQry.KOLVO_RASHOD * SvodQry.PRICE_RASHOD", true, true, HAlign::Right},
    {"№ накл.", 6, "NAKLAD_RASHOD", false, false, HAlign::Center},
    {"Клиент", 16.5, "CLIENT", false, false, HAlign::Left},
};

// The left edge of column i is x[i], and x[11] is the right end of the line. Widths are taken as
// differences of these edges, so rounding leaves no gaps between neighbours.
struct Grid {
    Coord x[12];
    explicit Grid(Coord line)
    {
        double total = 0;
        for (const Column &c : columns)
            total += c.share;
        double at = 0;
        for (int i = 0; i < 11; ++i) {
            // Scaled by the actual total and rounded to the nearest unit: on a 277 mm line the
            // second column starts at 7 * 277 / 102, about 19 mm.
            x[i] = Coord(at * line / total + 0.5);
            at += columns[i].share;
        }
        // Set directly, so that the last column ends exactly on the margin whatever the rounding
        // before it.
        x[11] = line;
    }
    // Both ends are included: width(1, 5) covers the five receipt columns, 47.5 of the 102 shares
    // or about 129 mm of a 277 mm line.
    Coord width(int from, int to) const { return x[to + 1] - x[from]; }
};

// Returns the right end of the value's box, from which the caller places the next pair on the same
// line.
Coord captionAndValue(Band &b, Coord x, Coord y, const QString &caption, const QString &formula, Coord valueW)
{
    const Coord w = report::labelWidth(bold, caption);
    b.addLabel(x, y, w, mm(5), caption).setFont(bold);
    // A long name wraps and the column heads under it move down.
    b.addExpression(x + w + mm(1), y, valueW, mm(5), formula).setAutoStretch();
    return x + w + mm(1) + valueW;
}

report::Element &headingCell(Band &b, Coord x, Coord y, Coord w, Coord h, const QString &text)
{
    return b.addLabel(x, y, w, h, text).setFont(bold).setAlign(HAlign::Center).setFrame();
}

// The product's name, code and unit over the two rows of column heads.
void productHeading(Band &h, const Grid &grid, const QString &name)
{
    // The heads end where the first row's frame begins, so the two share one rule.
    h.height = mm(17);
    Coord x = captionAndValue(h, 0, mm(1), QStringLiteral("Наименование:"), name, mm(110));
    x = captionAndValue(h, x + mm(4), mm(1), QStringLiteral("Шифр:"), QStringLiteral("SvodQry.SHIFR"), mm(45));
    captionAndValue(h, x + mm(4), mm(1), QStringLiteral("Ед. измерения"), QStringLiteral("SvodQry.ED_IZM"), mm(25));
    const Coord top = mm(7);
    // The date head is 10 mm high and spans both rows; the others are stacked 5 + 5 mm. Starting
    // at 7 mm, all of them end at the band's 17 mm.
    headingCell(h, grid.x[0], top, grid.width(0, 0), mm(10), QStringLiteral("Дата"));
    headingCell(h, grid.x[1], top, grid.width(1, 5), mm(5), QStringLiteral("Приход"));
    headingCell(h, grid.x[6], top, grid.width(6, 10), mm(5), QStringLiteral("Расход"));
    // Starts at 1 because the date column already has its full-height head.
    for (int i = 1; i < 11; ++i)
        headingCell(h, grid.x[i], top + mm(5), grid.width(i, i), mm(5), QString::fromUtf8(columns[i].title));
}

} // namespace

report::Report kartReport()
{
    report::Report r;
    r.name = QStringLiteral("KartRep");
    r.dataset = QStringLiteral("SvodQry");
    r.page.landscape = true;
    r.page.setMargins(10, 10, 10, 10);
    r.printIfEmpty = true;
    // Read only after the orientation and margins are set, as it depends on both: 297 mm less two
    // margins of 10 mm gives 277 mm.
    const Coord line = r.page.printableWidth();
    const Grid grid(line);

    r.title.height = mm(14);
    r.title.addLabel(0, mm(1), line, mm(5), QStringLiteral("Движение товаров за период"))
        .setFont(bold)
        .setAlign(HAlign::Center);
    // Left empty here and filled in later by its name, so the name must stay the same as in
    // kartRepPages() and the form's period methods.
    r.title.addLabel(0, mm(7), line, mm(5), QString())
        .setName(QStringLiteral("PeriodLbl"))
        .setFont(bold)
        .setAlign(HAlign::Center);

    // Groups are added from the outermost inwards: warehouse, product group, product.
    report::Group &sklad = r.addGroup(QStringLiteral("SvodQry.ID_SKLAD"));
    sklad.header.height = mm(7);
    captionAndValue(sklad.header, 0, mm(1), QStringLiteral("Склад:"), QStringLiteral("SvodQry.NAME_SKLAD"), mm(180));

    report::Group &kateg = r.addGroup(QStringLiteral("SvodQry.ID_KATEG"));
    kateg.header.height = mm(7);
    captionAndValue(kateg.header, 0, mm(1), QStringLiteral("Группа товаров:"), QStringLiteral("SvodQry.NAME_KATEG"),
                    mm(180));

    report::Group &tovar = r.addGroup(QStringLiteral("SvodQry.ID_TOVAR"));
    productHeading(tovar.header, grid, QStringLiteral("SvodQry.NAME_TOVAR"));
    // A product's table that runs onto a new page starts it with its name and heads again.
    productHeading(tovar.continued, grid, QStringLiteral("SvodQry.NAME_TOVAR + ' (продолжение)'"));

    r.detail.height = mm(5);
    for (int i = 0; i < 11; ++i) {
        const Column &c = columns[i];
        const QString content = QString::fromUtf8(c.content);
        report::Element &e = c.expression ? r.detail.addExpression(grid.x[i], 0, grid.width(i, i), mm(5), content)
                                          : r.detail.addField(grid.x[i], 0, grid.width(i, i), mm(5), content);
        e.setFrame().setAlign(c.align);
        // This picks out the supplier and client columns; i > 0 leaves out the date, which is also
        // left-aligned and unmasked.
        if (c.align == HAlign::Left && !c.masked && i > 0)
            e.setAutoStretch(); // suppliers' and clients' names wrap; the row's cells grow alike
        if (c.masked)
            e.setMask(sumMask);
    }

    tovar.footer.height = mm(8);
    const QString rest = QStringLiteral("Остаток:");
    // The caption is measured so that the balance follows it at a gap of 1 mm.
    const Coord restW = report::labelWidth(bold, rest);
    tovar.footer.addLabel(0, mm(1), restW, mm(5), rest).setFont(bold);
    tovar.footer.addField(restW + mm(1), mm(1), mm(30), mm(5), QStringLiteral("SvodQry.OSTATOK"))
        .setMask(sumMask)
        .setAlign(HAlign::Right);
    return r;
}

// Builds a report of its own, so the period text of an open form is not changed. The reader and
// the job live on the stack and are needed only until layoutJob() returns the finished pages.
report::ReportDocument kartRepPages(TDataModule4 &dm, const QString &periodText)
{
    report::Report r = kartReport();
    r.element(QStringLiteral("PeriodLbl"))->text = periodText;
    DatasetReader reader(dm.SvodQry);
    report::ReportJob job(r, &reader);
    job.title = QStringLiteral("Карточка товара");
    return layoutJob(job);
}

TKartRepForm::TKartRepForm() : ReportForm(QStringLiteral("Карточка движения товара")), KartRep(kartReport) {}

// The text stays in the form's report until it is set again, and periodText() reads it back from
// the same label.
void TKartRepForm::setPeriodText(const QString &text) { KartRep->element(QStringLiteral("PeriodLbl"))->text = text; }

QString TKartRepForm::periodText() { return KartRep->element(QStringLiteral("PeriodLbl"))->text; }

report::ReportJob TKartRepForm::job()
{
    // Set anew for every job, which also clears the reader's walk from the last one. Without the
    // data module the reader gets null and reports itself as not open.
    reader_.setDataset(DataModule4 ? DataModule4->SvodQry : nullptr);
    report::ReportJob j(KartRep, &reader_);
    j.title = QStringLiteral("Карточка товара");
    return j;
}

} // namespace varnok
