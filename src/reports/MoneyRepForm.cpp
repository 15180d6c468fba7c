/*
 * Builds the printed finance summary from FinanceQry, in nested groups by warehouse, date and
 * PRIZN, and turns the period and the sums of two further queries into label texts. The layout
 * does not compute the four grand totals: their labels start empty and are filled by name through
 * setCaption(), either with ready texts or from the open queries through takeTotals().
 * moneyRepPages() does this on a report of its own and returns its pages. The window instead keeps
 * one report, so its captions have to be set before job() is called and stay as they were until
 * they are set again.
 */
#include "MoneyRepForm.h"

#include "Res_mod.h"
#include "TextMeasurer.h"

#include <QLocale>

namespace varnok {

using report::Band;
using report::Coord;
using report::FontSpec;
using report::HAlign;
using report::mm;

namespace {

const QString arial = QStringLiteral("Arial");
// Needs arial above it: constants of one file are initialised in the order they are defined.
const FontSpec bold = report::font(arial, 10, true);
const QString amountMask = QStringLiteral("0.00  ");


struct Column {
    const char *title;
    double width; // mm of the 190 mm line: 12, 12, 8, 23 and 38 %
    const char *field;
    bool masked;
};
// The widths add up to 176.7 mm, so the table ends 13.3 mm short of the 190 mm line. Heads and
// cells are both placed from this list, so a changed width moves both.
const Column columns[5] = {{"Рубли", 22.8, "MONEY_RUB", true},
                           {"Доллары", 22.8, "MONEY_USD", true},
                           {"Курс", 15.2, "KURS", true},
                           {"За что", 43.7, "ZA_CHTO", false},
                           {"Примечания", 72.2, "COMMENT", false}};

// Two rows of 5 mm, roubles over dollars, so the block takes 10 mm from y. The sum labels are made
// empty but named, because setCaption() finds them by name later.
void grandTotal(Band &b, Coord y, const QString &caption, const QString &rubLbl, const QString &usdLbl)
{
    b.addLabel(0, y, mm(40), mm(5), caption).setFont(bold);
    b.addLabel(mm(40), y, mm(35), mm(5), QString()).setName(rubLbl).setAlign(HAlign::Right).setFigure();
    b.addLabel(mm(76), y, mm(20), mm(5), QStringLiteral("руб."));
    b.addLabel(mm(40), y + mm(5), mm(35), mm(5), QString()).setName(usdLbl).setAlign(HAlign::Right).setFigure();
    b.addLabel(mm(76), y + mm(5), mm(20), mm(5), QStringLiteral("доллары"));
}

QString sumText(Query *q, const QString &field)
{
    // The query's one row, as its field reads it; a closed or empty query gives no total.
    if (!q || !q->active() || q->isEmpty())
        return {};
    // A field the query does not have gives an empty text as well.
    Field *f = q->findField(field);
    return f ? plainAmountText(f->value()) : QString();
}

// A name that is not in the report is passed over silently, so a label renamed in moneyReport()
// has to be renamed in the callers too.
void setCaption(report::Report &r, const QString &label, const QString &text)
{
    if (report::Element *e = r.element(label))
        e->text = text;
}

// Each call writes all four labels, so a sum that is empty now also clears the text of an earlier
// run.
void takeTotals(report::Report &r, TDataModule1 &dm)
{
    setCaption(r, QStringLiteral("PrihRubLbl"), sumText(dm.SumPrihQry, QStringLiteral("PrihRub")));
    setCaption(r, QStringLiteral("PrihUsdLbl"), sumText(dm.SumPrihQry, QStringLiteral("PrihUSD")));
    setCaption(r, QStringLiteral("RashRubLbl"), sumText(dm.SumRashQry, QStringLiteral("RashRub")));
    setCaption(r, QStringLiteral("RashUsdLbl"), sumText(dm.SumRashQry, QStringLiteral("RashUSD")));
}

} // namespace

QString plainAmountText(const QVariant &sum)
{
    // Null is caught before the conversion, which could turn a null number into 0; a sum over no
    // rows would then print as 0 instead of a blank.
    if (!sum.isValid() || sum.isNull())
        return {};
    bool ok = false;
    const double v = sum.toDouble(&ok);
    if (!ok)
        return {};
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    // With a decimal comma, 1234.50 becomes 1234,5 and 1000000 stays 1000000: no trailing zeros,
    // no exponent.
    return locale.toString(v, 'f', QLocale::FloatingPointShortest);
}

report::Report moneyReport()
{
    report::Report r;
    r.name = QStringLiteral("QuickRep1");
    r.dataset = QStringLiteral("FinanceQry");
    r.page.setMargins(10, 10, 10, 10);
    r.printIfEmpty = true;
    const Coord line = r.page.printableWidth();

    r.title.height = mm(14);
    r.title.addLabel(0, mm(1), line, mm(6), QStringLiteral("Финасовый отчет за период"))
        .setFont(report::font(arial, 11, true))
        .setAlign(HAlign::Center);
    r.title.addLabel(0, mm(8), line, mm(5), QString())
        .setName(QStringLiteral("PeriodLbl"))
        .setFont(bold)
        .setAlign(HAlign::Center);

    const FontSpec big = report::font(arial, 12, true);
    report::Group &sklad = r.addGroup(QStringLiteral("FinanceQry.ID_SKLAD"));
    sklad.header.height = mm(8);
    // The caption is measured in the font it is printed in, so the name can follow 2 mm after it.
    const Coord skladW = report::labelWidth(big, QStringLiteral("Склад"));
    sklad.header.addLabel(0, mm(1), skladW, mm(6), QStringLiteral("Склад")).setFont(big);
    sklad.header.addExpression(skladW + mm(2), mm(1), mm(150), mm(6), QStringLiteral("FinanceQry.NAME_SKLAD"))
        .setFont(big);

    const FontSpec dateBold = report::font(arial, 11, true);
    // addGroup() can move the groups added before, so sklad is filled completely above and must
    // not be used from here on. The same holds for day once the next group is added.
    report::Group &day = r.addGroup(QStringLiteral("FinanceQry.FIN_DATE"));
    day.header.height = mm(7);
    const Coord indent = mm(5);
    const Coord dateW = report::labelWidth(dateBold, QStringLiteral("Дата"));
    day.header.addLabel(indent, mm(1), dateW, mm(5), QStringLiteral("Дата")).setFont(dateBold);
    day.header.addExpression(indent + dateW + mm(2), mm(1), mm(50), mm(5), QStringLiteral("FinanceQry.FIN_DATE"))
        .setFont(report::font(arial, 11));

    report::Group &kind = r.addGroup(QStringLiteral("FinanceQry.PRIZN"));
    kind.header.height = mm(12);
    kind.header.addExpression(0, mm(1), mm(100), mm(5), QStringLiteral("FinanceQry.PRIZN")).setFont(bold);
    double x = 0;
    for (const Column &c : columns) {
        kind.header.addLabel(mm(x), mm(6.5), mm(c.width), mm(5), QString::fromUtf8(c.title))
            .setFont(bold)
            .setAlign(HAlign::Center);
        x += c.width;
    }

    r.detail.height = mm(5);
    // Starting again from 0 with the same widths puts each cell under its head: the third column
    // begins at 45.6 mm in both bands.
    x = 0;
    for (const Column &c : columns) {
        report::Element &e = r.detail.addField(mm(x), 0, mm(c.width), mm(5), QString::fromLatin1(c.field)).setFrame();
        if (c.masked)
            e.setMask(amountMask).setAlign(HAlign::Right);
        x += c.width;
    }

    r.summary.height = mm(24);
    grandTotal(r.summary, mm(2), QStringLiteral("ИТОГО ПРИХОД"), QStringLiteral("PrihRubLbl"),
               QStringLiteral("PrihUsdLbl"));
    // The first block ends at 12 mm; this one runs from 13 to 23 mm, inside the band's 24.
    grandTotal(r.summary, mm(13), QStringLiteral("ИТОГО РАСХОД"), QStringLiteral("RashRubLbl"),
               QStringLiteral("RashUsdLbl"));
    return r;
}

report::ReportDocument moneyRepPages(TDataModule1 &dm, const QString &periodText)
{
    report::Report r = moneyReport();
    setCaption(r, QStringLiteral("PeriodLbl"), periodText);
    takeTotals(r, dm);
    DatasetReader reader(dm.FinanceQry);
    report::ReportJob job(r, &reader);
    job.title = QStringLiteral("Сводная по финансам");
    // The report and the reader are locals, so the layout has to be complete before this function
    // returns.
    return layoutJob(job);
}

TMoneyRepForm::TMoneyRepForm() : ReportForm(QStringLiteral("Сводная по финансам")), QuickRep1(moneyReport) {}

// Handing QuickRep1 over as a report makes it on the first call; later calls change that same
// report.
void TMoneyRepForm::setPeriodText(const QString &text) { setCaption(QuickRep1, QStringLiteral("PeriodLbl"), text); }

void TMoneyRepForm::setGrandTotals(const QString &prihRub, const QString &prihUsd, const QString &rashRub,
                                   const QString &rashUsd)
{
    setCaption(QuickRep1, QStringLiteral("PrihRubLbl"), prihRub);
    setCaption(QuickRep1, QStringLiteral("PrihUsdLbl"), prihUsd);
    setCaption(QuickRep1, QStringLiteral("RashRubLbl"), rashRub);
    setCaption(QuickRep1, QStringLiteral("RashUsdLbl"), rashUsd);
}

void TMoneyRepForm::setGrandTotalsFrom(TDataModule1 &dm) { takeTotals(QuickRep1, dm); }

QString TMoneyRepForm::caption(const QString &label)
{
    const report::Element *e = QuickRep1->element(label);
    return e ? e->text : QString();
}

report::ReportJob TMoneyRepForm::job()
{
    // Looked up on each call, so a data module created after this window is still found; without
    // one the reader gets a null dataset. The grand totals are not refreshed here.
    reader_.setDataset(DataModule1 ? DataModule1->FinanceQry : nullptr);
    report::ReportJob j(QuickRep1, &reader_);
    j.title = QStringLiteral("Сводная по финансам");
    return j;
}

} // namespace varnok
