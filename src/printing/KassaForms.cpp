// The three windows of the cash book page share their column layout, so they live together.
#include "Forms.h"
#include "KassaRepForm.h"
#include "PrihodKassaForm.h"
#include "RashodKassaForm.h"

#include "FormLayout.h"
#include "PrintMod.h"

namespace varnok {

using namespace forms;
using report::Band;
using report::FontSpec;
using report::HAlign;

namespace {

const FontSpec plain = report::font(arial, 10);
// Built during static initialization from arial, which FormLayout.h defines earlier in this same
// translation unit and which is therefore ready.
const FontSpec bold = report::font(arial, 10, true);

// Columns of the entries: who, what for, how much (30, 50 and 15 % of the line).
constexpr double whoX = 0, whoW = 57, whatX = 57, whatW = 95, sumX = 152, sumW = 28.5;

// Shared by both halves of the cash book. With printIfEmpty set, a half is printed even when its
// query has no rows. It also fixes the margins, so it has to run before printableWidth is asked
// for.
void page(report::Report &r, const QString &dataset)
{
    r.dataset = dataset;
    r.page.setMargins(10, 10, 10, 10);
    r.printIfEmpty = true;
}

void headings(Band &b, Coord y, const QString &who)
{
    // The braced list needs one type for all three tuples, which is why the texts are QString
    // throughout: each deduces to a tuple of two doubles and a QString.
    for (auto [x, w, text] : {std::tuple{whoX, whoW, who}, std::tuple{whatX, whatW, QStringLiteral("За что")},
                              std::tuple{sumX, sumW, QStringLiteral("Сумма")}})
        b.addLabel(mm(x), y, mm(w), mm(5), text).setFont(bold).setAlign(HAlign::Center);
}

// What a day's entries repeat on each further page: the part's name and the column heads.
void continued(Band &b, const QString &part, const QString &who)
{
    // The name takes 1 to 6 mm and the heads 6.5 to 11.5, which the 12 mm of the band just hold.
    b.height = mm(12);
    b.addLabel(0, mm(1), mm(120), mm(5), part + QStringLiteral(" (продолжение)")).setFont(bold);
    headings(b, mm(6.5), who);
}

void entries(Band &b, const QString &who, const QString &what, const QString &sum)
{
    b.height = mm(5);
    b.addField(mm(whoX), 0, mm(whoW), mm(5), who).setFrame().setAutoStretch();
    b.addField(mm(whatX), 0, mm(whatW), mm(5), what).setFrame().setAutoStretch();
    b.addField(mm(sumX), 0, mm(sumW), mm(5), sum).setFrame().setAlign(HAlign::Right).setMask(QStringLiteral("0.00  "));
}

// Prints the day's total from a field of the query; nothing is added up here. The caption ends at
// 105 mm, where the figure begins.
void turnover(Band &b, const QString &caption, const QString &field)
{
    b.height = mm(7);
    b.addLabel(mm(60), mm(1), mm(45), mm(5), caption).setFont(bold);
    b.addField(mm(105), mm(1), mm(40), mm(5), field).setAlign(HAlign::Right).setMask(QStringLiteral("0.00  "));
}

} // namespace

report::Report prihodKassaReport()
{
    report::Report r;
    r.name = QStringLiteral("QuickRep1");
    page(r, QStringLiteral("RepPrihQry"));
    r.title.height = mm(9);
    r.title.addLabel(0, mm(1), r.page.printableWidth(), mm(6), QStringLiteral("Кассовая книга"))
        .setFont(report::font(arial, 12, true))
        .setAlign(HAlign::Center);

    report::Group &day = r.addGroup(QStringLiteral("RepPrihQry.DATE_KASSA"));
    Band &h = day.header;
    h.height = mm(25);
    const FontSpec big = report::font(arial, 11);
    h.addLabel(0, mm(1), textWidth(report::font(arial, 11, true), QStringLiteral("Дата")) + mm(0.5), mm(5),
               QStringLiteral("Дата"))
        .setFont(report::font(arial, 11, true));
    h.addExpression(mm(12), mm(1), mm(40), mm(5), QStringLiteral("RepPrihQry.DATE_KASSA")).setFont(big);
    h.addLabel(0, mm(7), mm(36), mm(5), QStringLiteral("Входящий остаток")).setFont(bold);
    h.addExpression(mm(36), mm(7), mm(32), mm(5), QStringLiteral("RepPrihQry.VHOD_OSTATOK"))
        .setAlign(HAlign::Right)
        .setMask(QStringLiteral("0.00  "));
    h.addLabel(mm(95), mm(7), mm(38), mm(5), QStringLiteral("Исходящий остаток")).setFont(bold);
    h.addExpression(mm(133), mm(7), mm(32), mm(5), QStringLiteral("RepPrihQry.ISHOD_OSTATOK"))
        .setAlign(HAlign::Right)
        .setMask(QStringLiteral("0.00 "));
    h.addLabel(0, mm(13), mm(60), mm(5), QStringLiteral("Приход по кассе")).setFont(bold);
    // The heads run from 19.5 to 24.5 mm, which the 25 mm of the header just hold.
    headings(h, mm(19.5), QStringLiteral("От кого"));
    continued(day.continued, QStringLiteral("Приход по кассе"), QStringLiteral("От кого"));

    entries(r.detail, QStringLiteral("OT_KOGO"), QStringLiteral("VHOD_ZA_CHTO"), QStringLiteral("VHOD_SUMMA"));
    turnover(day.footer, QStringLiteral("Оборот по приходу"), QStringLiteral("PRIHOD_OBOROT"));
    return r;
}

// The second half of the book: it prints no date or balances of its own, since the receipts half
// carries them, so its day header needs only 13 mm instead of 25.
report::Report rashodKassaReport()
{
    report::Report r;
    r.name = QStringLiteral("QuickRep1");
    page(r, QStringLiteral("RepRashQry"));
    r.title.height = mm(7); // a blank strip between the two halves

    report::Group &day = r.addGroup(QStringLiteral("RepRashQry.DATE_KASSA"));
    day.header.height = mm(13);
    day.header.addLabel(0, mm(1), mm(60), mm(5), QStringLiteral("Расход по кассе")).setFont(bold);
    headings(day.header, mm(7.5), QStringLiteral("Кому"));
    continued(day.continued, QStringLiteral("Расход по кассе"), QStringLiteral("Кому"));

    entries(r.detail, QStringLiteral("KOMU"), QStringLiteral("ISHOD_ZA_CHTO"), QStringLiteral("ISHOD_SUMMA"));
    turnover(day.footer, QStringLiteral("Оборот по расходу"), QStringLiteral("RASHOD_OBOROT"));
    return r;
}

// Receipts are added first, then expenses. Both kassaPages and the window come through here, so
// the order is the same in both.
void addKassaReports(report::CompositeReport &c, const report::Report &prihod, report::ReportDataReader *prihodData,
                     const report::Report &rashod, report::ReportDataReader *rashodData)
{
    c.addReport(prihod, prihodData);
    c.addReport(rashod, rashodData);
}

namespace {

// Sets only what both users of the composite share; each then gives onAddReports its own source of
// data.
void setUpComposite(report::CompositeReport &c)
{
    c.title = QStringLiteral("Касса");
    // The job's own printer settings; the member pages stay A4.
    c.printerPaper = QPageSize::Letter;
}

} // namespace

report::ReportDocument kassaPages(TDataModule3 &dm)
{
    const report::Report prihod = prihodKassaReport(), rashod = rashodKassaReport();
    DatasetReader prihodData(dm.RepPrihQry), rashodData(dm.RepRashQry);
    report::CompositeReport c;
    setUpComposite(c);
    // The lambda holds the reports and readers by reference. They are locals declared before c and
    // live until layoutJob returns.
    c.onAddReports = [&](report::CompositeReport &list) {
        addKassaReports(list, prihod, &prihodData, rashod, &rashodData);
    };
    return layoutJob(c.job());
}

TPrihodKassaForm::TPrihodKassaForm() : ReportForm(QStringLiteral("Приход по кассе")), QuickRep1(prihodKassaReport) {}

DatasetReader *TPrihodKassaForm::reader()
{
    // Points the reader at the current data module's query on each call, or at null without one.
    // The form keeps the reader; the composite window borrows it through this same method.
    reader_.setDataset(DataModule3 ? DataModule3->RepPrihQry : nullptr);
    return &reader_;
}

report::ReportJob TPrihodKassaForm::job()
{
    report::ReportJob j(QuickRep1, reader());
    j.title = QStringLiteral("Приход по кассе");
    return j;
}

TRashodKassaForm::TRashodKassaForm() : ReportForm(QStringLiteral("Расход по кассе")), QuickRep1(rashodKassaReport) {}

// Works as its receipts counterpart does, on RepRashQry.
DatasetReader *TRashodKassaForm::reader()
{
    reader_.setDataset(DataModule3 ? DataModule3->RepRashQry : nullptr);
    return &reader_;
}

report::ReportJob TRashodKassaForm::job()
{
    report::ReportJob j(QuickRep1, reader());
    j.title = QStringLiteral("Расход по кассе");
    return j;
}

TKassaRepForm::TKassaRepForm() : ReportForm(QStringLiteral("Касса"))
{
    setUpComposite(QRCompositeReport1);
    // The callback captures this and is stored in a member of the same window. The reports and
    // readers are fetched when it runs, not here in the constructor.
    QRCompositeReport1.onAddReports = [this](report::CompositeReport &c) { QRCompositeReport1AddReports(c); };
}

// Needs both windows: with either one missing nothing is added, rather than one half alone.
void TKassaRepForm::QRCompositeReport1AddReports(report::CompositeReport &c)
{
    // The member windows are created before this one and live as long.
    if (PrihodKassaForm && RashodKassaForm)
        addKassaReports(c, PrihodKassaForm->QuickRep1, PrihodKassaForm->reader(), RashodKassaForm->QuickRep1,
                        RashodKassaForm->reader());
}

// The members of this job come from the callback set in the constructor.
report::ReportJob TKassaRepForm::job() { return QRCompositeReport1.job(); }

} // namespace varnok
