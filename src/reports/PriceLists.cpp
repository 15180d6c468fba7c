// The three price lists and their windows: one layout, differing in title and price columns.
#include "PriceLists.h"

#include "AllListForm.h"
#include "ProdPriceListForm.h"
#include "ZakPriceListForm.h"

#include "PrintMod.h"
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
// Initialised after arial, which it uses, so the two must keep this order. Captions are both
// measured and drawn with this font.
const FontSpec bold = report::font(arial, 10, true);
const QString query = QStringLiteral("PriceListQry");

using report::textWidth;

struct Column {
    QString head, field;
    double share; // of the printable width
};

struct Kind {
    PriceList kind;
    const char *name;
    const char *title;
    std::vector<Column> columns;
};

// Qualifies a field with its dataset, so q("SHIFR") gives PriceListQry.SHIFR.
QString q(const char *field) { return query + u'.' + QLatin1String(field); }

const std::vector<Kind> &kinds()
{
    static const std::vector<Kind> k = {
        {PriceList::Purchase, "ZakPriceRep", "Прайс  - лист по закупочным ценам за период",
         {{QStringLiteral("Шифр"), q("SHIFR"), 0.37},
          {QStringLiteral("Наименование товара"), q("NAME_TOVAR"), 0.35},
          {QStringLiteral("Цена"), q("PRICE_PRIH"), 0.11}}},
        {PriceList::Sale, "ProdPriceRep", "Прайс  - лист по продажным ценам за период",
         {{QStringLiteral("Шифр"), q("SHIFR"), 0.37},
          {QStringLiteral("Наименование товара"), q("NAME_TOVAR"), 0.35},
          {QStringLiteral("Цена"), q("PRICE_RASH"), 0.11}}},
        {PriceList::Both, "AllPriceRep", "Прайс  - лист по закупочным и продажным ценам за период",
         {{QStringLiteral("Шифр"), q("SHIFR"), 0.34},
          {QStringLiteral("Наименование товара"), q("NAME_TOVAR"), 0.28},
          {QStringLiteral("Цена закуп."), q("PRICE_PRIH"), 0.14},
          {QStringLiteral("Цена продаж."), q("PRICE_RASH"), 0.14}}},
    };
    return k;
}

const Kind &kindOf(PriceList p)
{
    for (const Kind &k : kinds())
        if (k.kind == p)
            return k;
    // Reached only for a value without an entry; it falls back to the purchase list, so a new
    // member of PriceList needs its own entry above.
    return kinds().front();
}

// Millimetres: the table starts 19 mm into the 190 mm printable width.
constexpr double pageW = 190, tableX = 0.10 * pageW;
constexpr Coord lineH = mm(5), captionY = mm(1), captionH = mm(5);

// A bold caption and the value after it.
void caption(Band &b, Coord x, const QString &text, const QString &value)
{
    // The width is measured from the text, so the value follows closely whatever the caption's
    // length: 0.5 mm of slack plus a 1.5 mm gap puts it 2 mm after the measured text.
    const Coord w = textWidth(bold, text) + mm(0.5);
    b.addLabel(x, captionY, w, captionH, text).setFont(bold);
    b.addExpression(x + w + mm(1.5), captionY, mm(120), captionH, value);
}

} // namespace

// Builds the layout from the kind's entry alone and reads no data, so it can run before the data
// module exists. The period label is left empty for the caller to fill.
report::Report priceListReport(PriceList kind)
{
    const Kind &k = kindOf(kind);
    report::Report r;
    r.name = QString::fromLatin1(k.name);
    r.dataset = query;
    r.page.setMargins(10, 10, 10, 10);
    r.printIfEmpty = true;

    r.title.height = mm(15);
    r.title.addLabel(0, mm(1), mm(pageW), mm(6), QString::fromUtf8(k.title))
        .setFont(report::font(arial, 11))
        .setAlign(HAlign::Center);
    // setPeriodText and priceListPages find this label by its name and use the result without a
    // check, so the name must stay the same in all three places.
    r.title.addLabel(0, mm(8), mm(pageW), mm(5), QString())
        .setAlign(HAlign::Center)
        .setName(QStringLiteral("PeriodLbl"));

    report::Group &sklad = r.addGroup(q("NAME_SKALD"));
    sklad.header.height = mm(7);
    caption(sklad.header, 0, QStringLiteral("Склад"), q("NAME_SKALD"));

    report::Group &kateg = r.addGroup(q("NAME_KATEG"));
    // Holds two rows: the caption from 1 to 6 mm and the column heads from 7 to 12 mm.
    kateg.header.height = mm(13);
    caption(kateg.header, mm(10), QStringLiteral("Группа товаров"), q("NAME_KATEG"));

    r.detail.height = lineH;
    // Kept in millimetres as a double and converted anew for each column, so rounding does not add
    // up across the row. For the purchase list the columns start at 19, 89.3 and 155.8 mm, and the
    // last ends at 176.7 mm.
    double x = tableX;
    for (size_t i = 0; i < k.columns.size(); ++i) {
        const Column &c = k.columns[i];
        const Coord cx = mm(x), cw = mm(pageW * c.share);
        // The head and the cell below it take the same position and width, which keeps them
        // aligned.
        kateg.header.addLabel(cx, mm(7), cw, mm(5), c.head).setFont(bold).setAlign(HAlign::Center);
        report::Element &cell = r.detail.addField(cx, 0, cw, lineH, c.field).setFrame();
        if (i >= 2) // the prices
            cell.setAlign(HAlign::Right).setMask(QStringLiteral("0.00  "));
        x += pageW * c.share;
    }
    return r;
}

report::ReportDocument priceListPages(PriceList kind, TDataModule3 &dm, const QString &periodText)
{
    // Works on its own report and reader, so an open price list window and its period text are not
    // touched.
    report::Report r = priceListReport(kind);
    r.element(QStringLiteral("PeriodLbl"))->text = periodText;
    DatasetReader reader(dm.PriceListQry);
    return report::layoutReport(r, &reader);
}

// The report is built once and kept, so a period text set later stays for each following preview
// and print until it is replaced.
PriceListForm::PriceListForm(PriceList kind, const QString &caption)
    : ReportForm(caption)
    , report_(priceListReport(kind))
    , kind_(kind)
{
}

void PriceListForm::setPeriodText(const QString &text) { report_.element(QStringLiteral("PeriodLbl"))->text = text; }

report::ReportJob PriceListForm::job()
{
    // Bound again for each job, since the window may be created before DataModule3 exists; without
    // the module the reader gets a null dataset.
    reader_.setDataset(DataModule3 ? DataModule3->PriceListQry : nullptr);
    // The job receives the address of this form's reader, so the form must outlive it.
    report::ReportJob j(report_, &reader_);
    j.title = windowTitle();
    return j;
}

TZakPriceListForm::TZakPriceListForm() : PriceListForm(PriceList::Purchase, QStringLiteral("Прайс-лист по закупочным ценам")) {}
TProdPriceListForm::TProdPriceListForm() : PriceListForm(PriceList::Sale, QStringLiteral("Прайс - лист по продажным ценам")) {}
TAllListForm::TAllListForm() : PriceListForm(PriceList::Both, QStringLiteral("Прайс - лист по закупочным и продажным ценам")) {}

} // namespace varnok
