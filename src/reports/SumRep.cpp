/*
 * Builds the summary statement as a report definition and runs it over SvodQry, either straight to
 * pages or as a job for the preview form. Rows are grouped by warehouse, goods group and product.
 * The detail band has no height: each product prints once, in its group's footer, after its rows
 * have been summed. Both routes start from svodReport and fill in the period through the label
 * named PeriodLbl.
 */
#include "SumRep.h"

#include "Graf_mod.h"
#include "TextMeasurer.h"

namespace varnok {

using report::Band;
using report::Coord;
using report::FontSpec;
using report::HAlign;
using report::mm;

namespace {

const FontSpec bold = report::font(QStringLiteral("Arial"), 10, true);
// The two blanks after the digits are part of the mask and are printed, keeping right-aligned
// figures off the cell's frame.
const QString sumMask = QStringLiteral("0.00  ");


// The eight columns of the product line, in millimetres of the 200 mm line.
struct Column {
    const char *title;
    double width;
};
const Column columns[8] = {{"Наименование", 40}, {"Шифр", 34}, {"Ед. изм.", 16}, {"Остаток", 18},
                           {"Кол-во", 20},       {"Сумма", 26}, {"Кол-во", 20},  {"Сумма", 26}};

// Left edge of column i, the sum of the widths before it: columnX(4) is 40 + 34 + 16 + 18 = 108.
// The headings, product line and totals share it, so a changed width moves them together.
double columnX(int i)
{
    double x = 0;
    for (int k = 0; k < i; ++k)
        x += columns[k].width;
    return x;
}

// Quantity is multiplied by price row by row before summing, so differing prices add up properly:
// 3 at 10.00 and 2 at 12.50 give 55.00. The product line and both totals use the same text.
const QString prihSum = QStringLiteral("SUM(SvodQry.KOLVO_PRIHOD * SvodQry.PRICE_PRIHOD)");
const QString rashSum = QStringLiteral("SUM(SvodQry.KOLVO_RASHOD * SvodQry.PRICE_RASHOD)");

// A bold caption and the value right after it.
void captionAndValue(Band &b, Coord y, const QString &caption, const QString &formula)
{
    // The width is measured in the font the label is printed in, so the value starts 1 mm after
    // the caption's end.
    const Coord w = report::labelWidth(bold, caption);
    b.addLabel(0, y, w, mm(5), caption).setFont(bold);
    b.addExpression(w + mm(1), y, mm(150), mm(5), formula);
}

// Takes 10 mm from y, in two rows of 5. The first four columns are one cell each over both rows,
// while "Приход" and "Расход" each span a quantity and an amount column, 20 + 26 = 46 mm.
void heading(Band &b, Coord y)
{
    using namespace report;
    for (int i = 0; i < 4; ++i) {
        // The blank cell above and the caption below read as one tall cell.
        b.addLabel(mm(columnX(i)), y, mm(columns[i].width), mm(5), QStringLiteral("  "))
            .setFont(bold)
            .setAlign(HAlign::Center)
            .setFrame(FrameTop | FrameLeft | FrameRight);
        b.addLabel(mm(columnX(i)), y + mm(5), mm(columns[i].width), mm(5), QString::fromUtf8(columns[i].title))
            .setFont(bold)
            .setAlign(HAlign::Center)
            .setFrame(FrameBottom | FrameLeft | FrameRight);
    }
    b.addLabel(mm(columnX(4)), y, mm(columns[4].width + columns[5].width), mm(5), QStringLiteral("Приход"))
        .setFont(bold)
        .setAlign(HAlign::Center)
        .setFrame(FrameAll);
    b.addLabel(mm(columnX(6)), y, mm(columns[6].width + columns[7].width), mm(5), QStringLiteral("Расход"))
        .setFont(bold)
        .setAlign(HAlign::Center)
        .setFrame(FrameAll);
    for (int i = 4; i < 8; ++i)
        b.addLabel(mm(columnX(i)), y + mm(5), mm(columns[i].width), mm(5), QString::fromUtf8(columns[i].title))
            .setFont(bold)
            .setAlign(HAlign::Center)
            .setFrame(FrameAll);
}

void productLine(Band &b)
{
    b.height = mm(5);
    const QString texts[8] = {QStringLiteral("SvodQry.NAME_TOVAR"),
                              QStringLiteral("SvodQry.SHIFR"),
                              QStringLiteral("SvodQry.ED_IZM"),
                              QStringLiteral("SvodQry.OSTATOK"),
                              QStringLiteral("SUM(SvodQry.KOLVO_PRIHOD)"),
                              prihSum,
                              QStringLiteral("SUM(SvodQry.KOLVO_RASHOD)"),
                              rashSum};
    for (int i = 0; i < 8; ++i) {
        // The first four cells are plain fields, one value per product; the rest are sums over the
        // product's rows.
        report::Element &e = i < 4 ? b.addField(mm(columnX(i)), 0, mm(columns[i].width), mm(5), texts[i])
                                   : b.addExpression(mm(columnX(i)), 0, mm(columns[i].width), mm(5), texts[i]);
        // Resetting after print makes the sums start again for the next product.
        e.setFrame().setResetAfterPrint();
        if (i == 0)
            e.setAutoStretch(); // a long name wraps; the row's cells grow with it
        if (i >= 3)
            e.setMask(sumMask).setAlign(HAlign::Right);
    }
}

// "Итого по группе" / "Итого по складу": the two amount sums under their columns.
void totals(Band &b, const QString &caption)
{
    b.height = mm(6);
    b.addLabel(0, mm(0.5), mm(columnX(4)), mm(5), caption).setFont(bold);
    // The offsets are those of the amount columns, 128 and 174 mm, so each total stands under the
    // figures it adds. Quantities are not totalled.
    b.addExpression(mm(columnX(5)), mm(0.5), mm(columns[5].width), mm(5), prihSum)
        .setMask(sumMask)
        .setAlign(HAlign::Right)
        .setResetAfterPrint();
    b.addExpression(mm(columnX(7)), mm(0.5), mm(columns[7].width), mm(5), rashSum)
        .setMask(sumMask)
        .setAlign(HAlign::Right)
        .setResetAfterPrint();
}

} // namespace

report::Report svodReport()
{
    report::Report r;
    r.name = QStringLiteral("SvodRep");
    r.dataset = QStringLiteral("SvodQry");
    r.page.setMargins(5, 10, 5, 10);
    // A period without rows still gives a statement with its title.
    r.printIfEmpty = true;
    const Coord width = r.page.printableWidth();

    r.title.height = mm(14);
    r.title.addLabel(0, mm(1), width, mm(5), QStringLiteral("Сводная ведомость")).setFont(bold).setAlign(HAlign::Center);
    // The text is left empty here and filled in later by name, so renaming the label breaks
    // sumRepPages and the form's period methods.
    r.title.addLabel(0, mm(7), width, mm(5), QString()).setName(QStringLiteral("PeriodLbl")).setFont(bold).setAlign(HAlign::Center);

    Band &sklad = r.addGroup(QStringLiteral("SvodQry.ID_SKLAD")).header;
    sklad.height = mm(7);
    captionAndValue(sklad, mm(1), QStringLiteral("Склад:"), QStringLiteral("SvodQry.NAME_SKLAD"));

    // Work on the sklad reference is finished before this call, since adding a group may move it.
    // The same holds for kateg before the product group is added.
    Band &kateg = r.addGroup(QStringLiteral("SvodQry.ID_KATEG")).header;
    // The caption takes the first 7 mm and the two heading rows the other 10.
    kateg.height = mm(17);
    captionAndValue(kateg, mm(1), QStringLiteral("Группа товаров:"), QStringLiteral("SvodQry.NAME_KATEG"));
    heading(kateg, mm(7));

    report::Group &tovar = r.addGroup(QStringLiteral("SvodQry.ID_TOVAR"));
    tovar.header.height = 0;
    r.detail.height = 0; // the movement rows only feed the sums

    productLine(tovar.footer);
    // Adding a group may move the others: reach them by position.
    totals(r.groups[1].footer, QStringLiteral("Итого по группе"));
    totals(r.groups[0].footer, QStringLiteral("Итого по складу"));
    return r;
}

report::ReportDocument sumRepPages(TDataModule4 &dm, const QString &periodText)
{
    report::Report r = svodReport();
    r.element(QStringLiteral("PeriodLbl"))->text = periodText;
    // The job gets the reader by address, so the reader has to live until layoutJob returns.
    DatasetReader reader(dm.SvodQry);
    report::ReportJob job(r, &reader);
    job.title = QStringLiteral("Сводная ведомость");
    return layoutJob(job);
}

// The window has no caption of its own; its preview is titled by the job.
TSumRep::TSumRep() : ReportForm(QString()), SvodRep(svodReport) {}

void TSumRep::setPeriodText(const QString &text) { SvodRep->element(QStringLiteral("PeriodLbl"))->text = text; }

QString TSumRep::periodText() { return SvodRep->element(QStringLiteral("PeriodLbl"))->text; }

report::ReportJob TSumRep::job()
{
    // The dataset is set anew for each job, because the data module may appear or go after the
    // form is made. The reader is a member, so its address stays valid after this method returns.
    reader_.setDataset(DataModule4 ? DataModule4->SvodQry : nullptr);
    report::ReportJob j(SvodRep, &reader_);
    j.title = QStringLiteral("Сводная ведомость");
    return j;
}

} // namespace varnok
