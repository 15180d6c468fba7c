/*
 * Builds the layout of the waybill and turns it into pages or into a job for the form.
 * nakladReport puts together a title band, a table of lines and a footer on a keyless group.
 * nakladPages and TNakladForm::job both go through makeJob and differ in the reader they pass: a
 * local one over the given module, or the form's own over the global DataModule2. Positions are in
 * millimetres and become Coord through mm().
 */
#include "NakladForm.h"

#include "Dat_mod1.h"
#include "FormLayout.h"

namespace varnok {

using namespace forms;
using report::Band;
using report::FrameAll;
using report::HAlign;

namespace {

const report::FontSpec plain = report::font(arial, 10);

void titleBand(Band &b)
{
    b.height = mm(30);
    // An underlined field has its line across the whole box, as a form to fill in.
    b.addField(mm(85), mm(1), mm(45), mm(5), QStringLiteral("DATA_SALE")).setFrame(report::FrameBottom);
    const QString head = QStringLiteral("НАКЛАДНАЯ №");
    // The number's box starts 1 mm after the measured caption, so the gap holds if the wording or
    // the font changes.
    const Coord headW = textWidth(plain, head);
    b.addLabel(mm(40), mm(8), headW + mm(0.5), mm(5), head);
    b.addField(mm(40) + headW + mm(1), mm(8), mm(40), mm(5), QStringLiteral("N_NAKLAD")).setFrame(report::FrameBottom);
    b.addLabel(0, mm(15), mm(12), mm(5), QStringLiteral("Кому"));
    // Long names wrap, and the sender's line moves down under a long addressee.
    b.addField(mm(14), mm(15), mm(130), mm(5), QStringLiteral("CLIENT")).setFrame(report::FrameBottom).setAutoStretch();
    b.addLabel(0, mm(22), mm(15), mm(5), QStringLiteral("От кого"));
    b.addField(mm(17), mm(22), mm(127), mm(5), QStringLiteral("FIRMA")).setFrame(report::FrameBottom).setAutoStretch();
}

// The widths add up to 140: 15 + 67 + 21 + 16 + 21.
const LineColumn columns[5] = {
    {"№№ п/п", 15, "", "", HAlign::Left},
    {"Наименование", 67, "NAME_TOVAR", "", HAlign::Left},
    {"Количество", 21, "KOLVO_TOVAR", "0  ", HAlign::Right},
    {"Цена", 16, "PRICE", "0.00  ", HAlign::Right},
    {"Сумма", 21, "SUMMA", "0.00  ", HAlign::Right},
};

void totalsFooter(Band &b)
{
    // The last total starts at 24 mm and the signatures end at 46 + 5 = 51 mm, which leaves 3 mm
    // below them.
    b.height = mm(54);
    // Widths have to be measured in the font the labels are printed in, so this copy serves both
    // textWidth and setFont.
    report::FontSpec bold = plain;
    bold.bold = true;
    const double left = 15;
    // The figures share one column after the widest label.
    const Coord figureX = mm(left) + textWidth(bold, QStringLiteral("Налог с продаж:")) + mm(3);
    // Puts a label on row n and returns the row's top for figure to use: row 2 is at 2 + 2 * 5.5 =
    // 13 mm.
    auto line = [&](int n, const QString &label) {
        const Coord y = mm(2) + n * mm(5.5);
        b.addLabel(mm(left), y, textWidth(bold, label) + mm(0.5), mm(5), label).setFont(bold);
        return y;
    };
    auto figure = [&](Coord y, const QString &field) {
        b.addField(figureX, y, mm(40), mm(5), field).setMask(QStringLiteral("0.00"));
    };
    figure(line(0, QStringLiteral("Итого:")), QStringLiteral("DOC_SUMMA"));
    line(1, QStringLiteral("В том числе"));
    figure(line(2, QStringLiteral("НДС:")), QStringLiteral("DOC_NDS"));
    figure(line(3, QStringLiteral("Налог с продаж:")), QStringLiteral("DOC_NALOG"));
    const Coord y = line(4, QStringLiteral("К оплате:"));
    b.addField(figureX, y, mm(108), mm(5), QStringLiteral("SUMMA_STRING")).setWordWrap().setAutoStretch();
    const QString sdal = QStringLiteral("Сдал  ___________________");
    const QString prinyal = QStringLiteral("Принял  ___________________");
    b.addLabel(mm(27), mm(46), textWidth(plain, sdal) + mm(0.5), mm(5), sdal);
    b.addLabel(mm(89), mm(46), textWidth(plain, prinyal) + mm(0.5), mm(5), prinyal);
}

report::ReportJob makeJob(const report::Report &r, report::ReportDataReader *reader)
{
    report::ReportJob job(r, reader);
    job.title = QStringLiteral("Накладная");
    return job;
}

} // namespace

report::Report nakladReport()
{
    report::Report r;
    r.name = QStringLiteral("QuickRep1");
    r.dataset = QStringLiteral("ReportQry");
    r.page.setMargins(10, 10, 10, 10);
    r.printIfEmpty = false;
    titleBand(r.title);
    lineTable(r.columnHeader, r.detail, columns);
    // The group has no key, so its footer comes once, after the last line.
    totalsFooter(r.addGroup(QString()).footer);
    return r;
}

report::ReportDocument nakladPages(TDataModule2 &dm)
{
    const report::Report r = nakladReport();
    DatasetReader reader(dm.ReportQry);
    return layoutJob(makeJob(r, &reader));
}

TNakladForm::TNakladForm() : ReportForm(QStringLiteral("Накладная")), QuickRep1(nakladReport) {}

report::ReportJob TNakladForm::job()
{
    // The dataset is set again on each call, so the job follows DataModule2 as it is now; a null
    // module leaves the reader without a dataset.
    reader_.setDataset(DataModule2 ? DataModule2->ReportQry : nullptr);
    return makeJob(QuickRep1, &reader_);
}

} // namespace varnok
