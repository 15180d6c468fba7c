/*
 * Draws the cash order and its receipt side by side in one title band, then lays the band out or
 * hands it to the form as a job. orderReport sets the band's height, wraps the band in a Sheet and
 * passes it to order and receipt, each of which keeps to its own range of x; dividers then draws
 * the lines between them. Coordinates given to Sheet are millimetres, while calls on the band
 * itself need mm(). Sheet::label returns an x from which the next item can be placed, so many rows
 * are built from left to right.
 */
#include "OrderForm.h"

#include "Dat_mod1.h"
#include "CashOrderSheet.h"

namespace varnok {

using namespace forms;
using report::HAlign;

namespace {

using namespace forms::cashorder;

// The account table's column widths add up to this edge as well: 13 + 6 + 17 + 19 + 16 + 21 + 16 +
// 7 = 115. Changing one means changing the other.
constexpr double orderRight = 115; // the order's right edge
// The receipt spans 122 to 176 mm, which keeps it clear of the cut line at 119 mm.
constexpr double r0 = 122, rw = 54; // the receipt's left edge and width

void order(Sheet &s)
{
    formReference(s, 69, 45, QStringLiteral("КО-1"));
    codeBox(s, 90, QStringLiteral("0310001"));
    firmLines(s, 76, 90);
    titleCells(s, QStringLiteral("ПРИХОДНЫЙ КАССОВЫЙ ОРДЕР"), 66, QStringLiteral("N_ORDER"), QStringLiteral("DATA_SALE"));
    // "Кредит" over four columns, the first of them without a title.
    accountTable(s, {46,
                     {{13, QStringLiteral("Дебет")},
                      {6, QString()},
                      {17, QStringLiteral("код струк- турного под- разделения")},
                      {19, QStringLiteral("корреспонди- рующий счет субсчет")},
                      {16, QStringLiteral("код анали- тического учета")},
                      {21, QStringLiteral("Сумма, руб. коп.")},
                      {16, QStringLiteral("Код  целевого назначения")},
                      {7, QString()}},
                     1,
                     4,
                     QStringLiteral("Кредит"),
                     5,
                     QStringLiteral("DOC_SUMMA")});

    double y = 67;
    // The field starts where the caption ends, so its width is not known yet and goes in as 0. The
    // next statement sets it through elements.back(), so no element may be added between the two.
    s.lined(s.label(0, y, QStringLiteral("Принято от")) + 1, y, 0, QStringLiteral("CLIENT")).setAutoStretch();
    // The client's line reaches the order's right edge.
    s.b.elements.back().width = mm(orderRight) - s.b.elements.back().x;

    y = 72.5;
    s.label(0, y, QStringLiteral("Основание:"));
    double at = s.label(17, y, QStringLiteral("накладная № "));
    s.field(at, y, 20, QStringLiteral("N_NAKLAD"));
    at = s.label(at + 21, y, QStringLiteral("от"));
    s.field(at + 1, y, 24, QStringLiteral("DATA_SALE"));
    s.line(17, y + 4, orderRight - 17);
    s.line(0, 81, orderRight);

    y = 82.5;
    at = s.label(0, y, QStringLiteral("Сумма:"));
    s.lined(orderRight - 105, y, 105, QStringLiteral("SUMMA_STRING"), labelFont).setAutoStretch();
    s.line(0, 91, orderRight);

    y = 92.5;
    at = s.label(0, y, QStringLiteral("В том числе:"));
    at = s.label(at + 2, y, QStringLiteral("НДС"));
    s.field(at + 1, y, 22, QStringLiteral("DOC_NDS")).setMask(QStringLiteral("0.00"));
    // The field before this one ends at at + 23, so the caption follows it with a gap of 1 mm.
    at = s.label(at + 24, y, QStringLiteral("НП"));
    s.field(at + 1, y, 22, QStringLiteral("DOC_NALOG")).setMask(QStringLiteral("0.00"));
    s.line(18, y + 4, orderRight - 18);

    y = 98;
    s.label(0, y, QStringLiteral("Приложение"));
    s.line(18, y + 4, orderRight - 18);

    for (auto [yy, who] : {std::pair{104.0, QStringLiteral("Главный бухгалтер")},
                           std::pair{111.5, QStringLiteral("Получил кассир")}}) {
        s.label(0, yy, who);
        s.signLine(30, yy + 4, 30, signature);
        s.signLine(65, yy + 4, orderRight - 65, signatureText);
    }
}

void receipt(Sheet &s)
{
    s.field(r0, 2, rw, QStringLiteral("FIRMA")).setAlign(HAlign::Center).setAutoStretch();
    s.signLine(r0, 6, rw, QStringLiteral("организация"));
    // Centring needs a box as wide as the receipt, so the heading goes to the band directly and
    // not through Sheet::label, which is given no width.
    s.b.addLabel(mm(r0), mm(10), mm(rw), mm(5), QStringLiteral("КВИТАНЦИЯ")).setFont(titleFont).setAlign(HAlign::Center);

    // A field after a caption takes what is left of the width: with at = 150 it starts at 150.5
    // and is 176 - 150 - 0.5 = 25.5 mm wide. A caption reaching beyond 175.5 would make the width
    // negative.
    const double right = r0 + rw;
    double y = 17;
    double at = s.label(r0, y, QStringLiteral("приходному кассовому ордеру №"));
    s.lined(at + 0.5, y, right - at - 0.5, QStringLiteral("N_ORDER"));

    // The day and month are written between the quotation marks by hand.
    auto dateLine = [&](double yy, const QString &prefix) {
        double a = s.label(r0, yy, prefix);
        s.lined(a + 0.5, yy, 25, QStringLiteral("DATA_SALE"));
        s.label(a + 26, yy, QStringLiteral("г."));
    };
    dateLine(22, QStringLiteral("от \"      \""));

    y = 27;
    at = s.label(r0, y, QStringLiteral("Принято от"));
    s.lined(at + 0.5, y, right - at - 0.5, QStringLiteral("CLIENT")).setAutoStretch();

    y = 32;
    at = s.label(r0, y, QStringLiteral("Основание:"));
    at = s.label(at + 1, y, QStringLiteral("накладная № "));
    s.field(at, y, right - at, QStringLiteral("N_NAKLAD"));
    s.line(at, y + 4, right - at);
    y = 37;
    at = s.label(r0, y, QStringLiteral("от"));
    s.field(at + 1, y, 25, QStringLiteral("DATA_SALE"));
    s.line(r0, y + 4, rw);

    // The total in figures: roubles over one short line, kopecks over a shorter one.
    constexpr double rubX = 134, rubW = 19, kopX = 161, kopW = 8;
    y = 43;
    s.label(r0, y, QStringLiteral("Сумма:"));
    // Two expressions share the one DOC_SUMMA between the two boxes; they qualify it with the
    // dataset name that orderReport sets.
    s.expression(rubX, y, rubW, QStringLiteral("ROUBLES(ReportQry.DOC_SUMMA)"))
        .setMask(QStringLiteral("# ###")).setAlign(HAlign::Center);
    s.line(rubX, y + 4, rubW);
    s.label(rubX + rubW + 0.5, y, QStringLiteral("руб."));
    s.expression(kopX, y, kopW, QStringLiteral("KOPECKS(ReportQry.DOC_SUMMA)"))
        .setMask(QStringLiteral("00")).setAlign(HAlign::Center);
    s.line(kopX, y + 4, kopW);
    s.label(kopX + kopW + 0.5, y, QStringLiteral("коп."));
    s.caption(rubX, y + 4.2, rubW, QStringLiteral("цифрами"));

    // The total in words, on lines of its own, then the roubles and kopecks again.
    y = 50.5;
    // The box is 6.5 mm high, so it covers both ruled lines, drawn 3.2 and 6.4 mm below its top.
    s.b.addField(mm(r0), mm(y), mm(rw), mm(6.5), QStringLiteral("SUMMA_STRING"))
        .setFont(labelFont)
        .setWordWrap()
        .setAutoStretch();
    s.line(r0, y + 3.2, rw);
    s.line(r0, y + 6.4, rw);
    y = 57.5;
    // This row has lines and units but no fields, so its amounts print blank.
    s.line(rubX, y + 4, rubW);
    s.label(rubX + rubW + 0.5, y, QStringLiteral("руб."));
    s.line(kopX, y + 4, kopW);
    s.label(kopX + kopW + 0.5, y, QStringLiteral("коп."));

    y = 63;
    at = s.label(r0, y, QStringLiteral("В том числе:"));
    at = s.label(at + 0.5, y, QStringLiteral("НДС"));
    s.field(at + 0.8, y, 13, QStringLiteral("DOC_NDS")).setMask(QStringLiteral("0.00"));
    at = s.label(at + 14, y, QStringLiteral("НП"));
    s.field(at + 0.8, y, right - at - 0.8, QStringLiteral("DOC_NALOG")).setMask(QStringLiteral("0.00"));

    dateLine(68.5, QStringLiteral("\"      \""));
    s.label(r0, 74, QStringLiteral("М.П. (штампа)"));

    for (auto [yy, who] : {std::pair{79.0, QStringLiteral("Главный бухгалтер")},
                           std::pair{91.0, QStringLiteral("Кассир")}}) {
        s.label(r0, yy, who);
        s.signLine(r0, yy + 7, 18, signature);
        s.signLine(r0 + 21, yy + 7, rw - 21, signatureText);
    }
}

// All three lines end at 119 mm, the height of the title band.
void dividers(Band &b)
{
    b.addVLine(mm(orderRight), mm(9), mm(110));
    b.addVLine(mm(119), 0, mm(119)).setPen(20, report::PenStyle::Dot); // the cut line
    b.addVLine(mm(120), 0, mm(119));
}

report::ReportJob makeJob(const report::Report &r, report::ReportDataReader *reader)
{
    report::ReportJob job(r, reader);
    job.title = QStringLiteral("Приходный кассовый ордер");
    return job;
}

} // namespace

report::Report orderReport()
{
    report::Report r;
    r.name = QStringLiteral("OrderReport");
    r.dataset = QStringLiteral("ReportQry");
    r.page.setMargins(10, 10, 10, 10);
    r.printIfEmpty = false;
    // The whole form is the title band; every value on it is the same on every row.
    r.title.height = mm(119);
    // The Sheet adds its elements to r.title, so dividers can go on with the same band afterwards.
    // The detail band is given no elements.
    Sheet s{r.title};
    order(s);
    receipt(s);
    dividers(r.title);
    return r;
}

report::ReportDocument orderPages(TDataModule2 &dm)
{
    const report::Report r = orderReport();
    // The job is given a pointer to this local reader, so the layout has to finish before the
    // function returns.
    DatasetReader reader(dm.ReportQry);
    return layoutJob(makeJob(r, &reader));
}

TOrderForm::TOrderForm() : ReportForm(QStringLiteral("Приходный кассовый ордер")), OrderReport(orderReport) {}

report::ReportJob TOrderForm::job()
{
    reader_.setDataset(DataModule2 ? DataModule2->ReportQry : nullptr);
    return makeJob(OrderReport, &reader_);
}

} // namespace varnok
