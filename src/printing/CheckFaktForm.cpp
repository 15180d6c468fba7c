/*
 * Builds the landscape invoice from the rows of ReportQry and hands it out either as finished
 * pages or as the job of a report window. checkFaktReport puts the form together from four bands:
 * title, column heads, detail row and the footer of a single group. The three table bands take
 * their positions from colWidth, so their cell edges meet. Data passes from the dataset through a
 * DatasetReader into a ComputedReader, which answers NDS_STAVKA itself and passes other names on.
 * Both routes share addRateColumn and makeJob, and so print the same rates under the same title.
 */
#include "CheckFaktForm.h"

#include "Dat_mod1.h"
#include "FirmDetails.h"
#include "FormLayout.h"

namespace varnok {

using namespace forms;
using report::Band;
using report::FrameAll;
using report::HAlign;

namespace {

// Column edges of the table, in mm from the left margin; the totals rows reuse them.
constexpr double colWidth[13] = {59, 8, 9, 18, 10, 22, 10, 11, 17, 21, 11, 43, 32};

// Sums the widths before column i: colLeft(3) is 59 + 8 + 9 = 76. An i of 13 is allowed and gives
// the table's right edge, 271, which span needs when its last column is 12.
double colLeft(int i)
{
    double x = 0;
    for (int c = 0; c < i; ++c)
        x += colWidth[c];
    return x;
}

// Width of columns first..last together.
double span(int first, int last) { return colLeft(last + 1) - colLeft(first); }

void titleBand(Band &b)
{
    b.height = mm(62);
    b.addExpression(mm(72), mm(1), mm(150), mm(6),
                    QStringLiteral("'Счет  - фактура №' + '  ' + ReportQry.N_FAKTURA + '  ' + 'от' + '  ' + "
                                   "ReportQry.DATA_SALE"))
        .setFont(report::font(arial, 12));

    const report::FontSpec f = report::font(arial, 9);
    const Coord lh = mm(4.5);
    // The label is as wide as its measured text plus half a millimetre, so the measuring font has
    // to be the one set on the label.
    auto label = [&](double x, int line, const QString &text) {
        return &b.addLabel(mm(x), mm(9) + line * lh, textWidth(f, text) + mm(0.5), mm(4), text).setFont(f);
    };
    auto field = [&](double x, int line, double w, const QString &name) {
        return &b.addField(mm(x), mm(9) + line * lh, mm(w), mm(4), name).setFont(f);
    };
    // Seller on the left, buyer on the right: the same lines at two offsets.
    struct Side {
        double x;
        const char *head, *name, *adress, *phone, *fax, *rekv, *bik, *inn, *okpo, *okonh;
    };
    const Side sides[2] = {
        {0, "Поставщик:", "FIRMA", "ADRESS_1", "TELEPHON", "FAX_1", "REKVEZIT_1", "BIK_1", "INN_1", "KOD_OKPO_1",
         "KOD_OKONH_1"},
        {142, "Покупатель:", "CLIENT", "ADRESS", "TELEPHONE", "FAX", "REKVEZIT", "BIK", "INN", "KOD_OKPO",
         "KOD_OKONH"},
    };
    // The right block ends at 142 + 128 = 270 mm, just inside the table's 271; the left one ends
    // 14 mm before the right one starts.
    const double blockWidth = 128;
    for (const Side &s : sides) {
        const double x = s.x;
        // Names, addresses and bank details wrap and move the lines under them down.
        label(x, 0, QString::fromUtf8(s.head));
        field(x + 19, 0, blockWidth - 19, QString::fromLatin1(s.name))->setAutoStretch();
        label(x, 1, QStringLiteral("Адрес:"));
        field(x + 11, 1, blockWidth - 11, QString::fromLatin1(s.adress))->setAutoStretch();
        label(x, 2, QStringLiteral("Телефон:"));
        // Phone and fax share a line: the phone ends at x + 60 and the fax label starts at x + 62.
        // They shrink rather than wrap, so neither pushes down the lines below.
        field(x + 15, 2, 45, QString::fromLatin1(s.phone))->setShrinkToFit();
        label(x + 62, 2, QStringLiteral("Факс:"));
        field(x + 72, 2, 45, QString::fromLatin1(s.fax))->setShrinkToFit();
        b.addField(mm(x), mm(9) + 3 * lh, mm(blockWidth), mm(8), QString::fromLatin1(s.rekv))
            .setFont(f)
            .setAutoStretch();
        // The two-line details take the room of two lines.
        label(x, 5, QStringLiteral("БИК"));
        field(x + 8, 5, 40, QString::fromLatin1(s.bik));
        label(x, 6, QStringLiteral("ИНН"));
        field(x + 8, 6, 30, QString::fromLatin1(s.inn));
        label(x + 40, 6, QStringLiteral("Код ОКПО"));
        field(x + 56, 6, 22, QString::fromLatin1(s.okpo));
        label(x + 80, 6, QStringLiteral("Код ОКОНХ"));
        field(x + 98, 6, 30, QString::fromLatin1(s.okonh));
    }
    label(0, 7, QStringLiteral("Грузоотправитель: он же"));
    label(0, 8, QStringLiteral("Грузополучатель:"));
    field(28, 8, 100, QStringLiteral("CLIENT"))->setAutoStretch();
    label(0, 9, QStringLiteral("К платежно - расходному документу: счет №"));
    label(142, 7, QStringLiteral("Дополнения: "));
    b.addExpression(mm(142), mm(9) + 8 * lh, mm(blockWidth), mm(8),
                    QStringLiteral("'Всего к оплате:' + '  ' + ReportQry.SUMMA_STRING"))
        .setFont(f)
        .setAutoStretch();
}

void columnHeader(Band &b)
{
    // Same order as colWidth and the cells of detailBand: a column added or moved has to change in
    // all three, and in the column numbers of totalsFooter.
    static const char *const titles[13] = {"Наименование товара",
                                           "Ед. изм.",
                                           "Кол -  во",
                                           "Цена",
                                           "в т.ч. акциз",
                                           "Сумма",
                                           "в т.ч. акциз",
                                           "Ставка НДС",
                                           "Сумма НДС",
                                           "Всего с НДС",
                                           "Сумма НП",
                                           "№ грузовой таможенной декларации",
                                           "Страна происхождения"};
    b.height = mm(9);
    for (int i = 0; i < 13; ++i)
        b.addLabel(mm(colLeft(i)), 0, mm(colWidth[i]), mm(9), QString::fromUtf8(titles[i]))
            .setFont(report::font(arial, i == 0 ? 11 : 10))
            .setAlign(HAlign::Center)
            .setFrame(FrameAll)
            .setAutoStretch();
}

void detailBand(Band &b)
{
    // An empty text makes a blank framed cell, so the column stays on the form without data. A
    // formula names its fields with the dataset, a plain field without it.
    struct Cell {
        const char *text; // field, formula or nothing
        const char *mask;
        HAlign align;
        bool formula;
    };
    static const Cell cells[13] = {
        {"NAME_TOVAR", "", HAlign::Left, false},
        {"", "", HAlign::Left, false},
        {"KOLVO_TOVAR", "0   ", HAlign::Right, false},
        // A quantity of 0 or none makes no unit price: the engine prints that as an empty cell.
        {"ReportQry.ALL_SUMMA / ReportQry.KOLVO_TOVAR", "0.00   ", HAlign::Right, true},
        {"", "", HAlign::Left, false},
        {"ALL_SUMMA", "0.00   ", HAlign::Right, false},
        {"", "", HAlign::Left, false},
        // A line without VAT says so; 0 % prints as a rate.
        {"NDS_STAVKA", "0 %   ", HAlign::Right, false},
        {"SUMMA_NDS", "0.00   ", HAlign::Right, false},
        {"ReportQry.ALL_SUMMA + ReportQry.SUMMA_NDS", "0.00   ", HAlign::Right, true},
        {"SUMMA_NALOG", "0.00  ", HAlign::Right, false},
        {"N_DECLAR", "", HAlign::Center, false},
        {"COUNTRY", "", HAlign::Center, false},
    };
    b.height = mm(4.5);
    for (int i = 0; i < 13; ++i) {
        const Cell &c = cells[i];
        const Coord x = mm(colLeft(i)), w = mm(colWidth[i]), h = mm(4.5);
        const QString text = QString::fromLatin1(c.text);
        report::Element &e = text.isEmpty() ? b.addLabel(x, 0, w, h, QString())
                             : c.formula   ? b.addExpression(x, 0, w, h, text)
                                           : b.addField(x, 0, w, h, text);
        e.setFont(report::font(arial, i >= 11 ? 9 : 10))
            .setAlign(c.align)
            .setFrame(FrameAll)
            .setMask(QString::fromLatin1(c.mask));
        // A long name or country wraps inside its cell and the row grows with it.
        if (i == 0 || i == 12)
            e.setAutoStretch();
    }
}

void totalsFooter(Band &b)
{
    // Three rows of 5 mm end at 15 mm; the signatures start at 23 and the lowest label ends at 39.
    b.height = mm(46);
    const Coord rowH = mm(5);
    const report::FontSpec title = report::font(arial, 11), figure = report::font(arial, 10);
    // Makes one framed box over columns first to last, empty at first; the two helpers below fill
    // it in. cell(0, 10, 12) is one box of 271 - 185 = 86 mm.
    auto cell = [&](int row, int first, int last) -> report::Element & {
        return b.addLabel(mm(colLeft(first)), row * rowH, mm(span(first, last)), rowH, QString())
            .setFrame(FrameAll)
            .setFont(figure);
    };
    auto titleCell = [&](int row, int last, const QString &text) {
        report::Element &e = cell(row, 0, last);
        e.text = text;
        e.setFont(title);
    };
    // Turns the label from cell into a field or an expression by changing its kind, so text then
    // holds a field name or a formula and not words to print.
    auto figureCell = [&](int row, int col, report::ElementKind kind, const QString &text) {
        report::Element &e = cell(row, col, col);
        e.kind = kind;
        e.text = text;
        e.setAlign(HAlign::Right).setMask(QStringLiteral("0.00   "));
    };
    using K = report::ElementKind;
    titleCell(0, 3, QStringLiteral("Итого"));
    // Columns 4, 6 and 7 have no total but still get an empty box, which keeps the row's frame
    // unbroken.
    cell(0, 4, 4);
    figureCell(0, 5, K::Field, QStringLiteral("DOC_ALL_SUMMA"));
    cell(0, 6, 6);
    cell(0, 7, 7);
    figureCell(0, 8, K::Field, QStringLiteral("DOC_NDS"));
    figureCell(0, 9, K::Expression, QStringLiteral("ReportQry.DOC_ALL_SUMMA + ReportQry.DOC_NDS"));
    cell(0, 10, 12);
    titleCell(1, 8, QStringLiteral("Налог с продаж"));
    figureCell(1, 9, K::Field, QStringLiteral("DOC_NALOG"));
    cell(1, 10, 12);
    titleCell(2, 8, QStringLiteral("Всего к оплате"));
    figureCell(2, 9, K::Field, QStringLiteral("DOC_SUMMA"));
    cell(2, 10, 12);

    // Signatures under the table.
    const report::FontSpec f = report::font(arial, 10);
    auto sign = [&](double x, double y, const QString &text) {
        b.addLabel(mm(x), mm(y), textWidth(f, text) + mm(0.5), mm(5), text).setFont(f);
    };
    const QString line = QStringLiteral("_________________________");
    sign(0, 23, QStringLiteral("Руководитель предприятия: ") + line);
    sign(171, 23, QStringLiteral("Гл. бухгалтер: ") + line);
    sign(30, 31, QStringLiteral("Получил: ") + line);
    sign(171, 31, QStringLiteral("Выдал:           ") + line);
    sign(121, 34, QStringLiteral("М.П."));
}

void addRateColumn(ComputedReader &reader)
{
    // ComputedReader looks through its own columns before the source, so this answer also wins
    // over a source field called NDS_STAVKA. The lambda reads NDS with field, which goes straight
    // to the source. A null rate becomes the text from vatRateText; a rate of 0 is not null and
    // stays a number for the cell's mask.
    reader.addColumn(QStringLiteral("NDS_STAVKA"), [](const ComputedReader &row) {
        const QVariant rate = row.field(QStringLiteral("NDS"));
        return rate.isNull() ? QVariant(vatRateText(rate)) : rate;
    });
}

report::ReportJob makeJob(const report::Report &r, report::ReportDataReader *reader)
{
    report::ReportJob job(r, reader);
    job.title = QStringLiteral("Счет-фактура");
    return job;
}

} // namespace

report::Report checkFaktReport()
{
    report::Report r;
    r.name = QStringLiteral("CheckFaktRep");
    // The formulas in the bands use this same name as their prefix, so the two have to change
    // together.
    r.dataset = QStringLiteral("ReportQry");
    r.page.landscape = true;
    r.page.setMargins(5, 10, 20, 0);
    r.printIfEmpty = false;
    titleBand(r.title);
    columnHeader(r.columnHeader);
    detailBand(r.detail);
    // One group over the whole document: its footer closes the table once, after the last line.
    totalsFooter(r.addGroup(QString()).footer);
    return r;
}

report::ReportDocument checkFaktPages(TDataModule2 &dm)
{
    const report::Report r = checkFaktReport();
    // The computed reader holds a plain pointer to lines, which is declared first and so is
    // destroyed after it. All these locals live until layoutJob has returned the pages.
    DatasetReader lines(dm.ReportQry);
    ComputedReader reader;
    reader.setSource(&lines);
    addRateColumn(reader);
    return layoutJob(makeJob(r, &reader));
}

TCheckFaktForm::TCheckFaktForm() : ReportForm(QString()), CheckFaktRep(checkFaktReport)
{
    // rows_ keeps the address of reader_, so the chain is set up once here; job only changes the
    // dataset beneath it.
    rows_.setSource(&reader_);
    addRateColumn(rows_);
}

report::ReportJob TCheckFaktForm::job()
{
    // Looked up at each job, so a data module created after this window is still found; without
    // one the reader gets a null dataset.
    reader_.setDataset(DataModule2 ? DataModule2->ReportQry : nullptr);
    return makeJob(CheckFaktRep, &rows_);
}

} // namespace varnok
