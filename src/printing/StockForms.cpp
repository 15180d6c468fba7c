/*
 * Builds the five printed stock forms: the count sheet and its blank, the variance statement, the
 * write-off act and the transfer note. stockFormReport draws the bands from the column tables and
 * the shared drawing helpers, which name their data by text; StockFormReader answers those names
 * from the rows of the linesSql query, the unit book and the figures of stockFormTotals. To print,
 * the ID parameter is set, the query opened and handed to the reader by setQuery, and then the job
 * is made. A column name therefore has to agree between the layout, the reader and, where it is
 * read straight from the row, the SQL.
 */
#include "StockForms.h"

#include "AmountInWords.h"
#include "Database.h"
#include "DisplayMask.h"
#include "FormLayout.h"
#include "Kopecks.h"
#include "Query.h"
#include "StockDocuments.h"
#include "UpdForm.h"

#include <QDate>
#include <algorithm>
#include <cmath>

namespace varnok {

using namespace forms;
using report::Band;
using report::Element;
using report::FrameAll;
using report::FrameBottom;
using report::HAlign;

namespace {

// Printable width of the landscape page between 10 mm margins, in mm.
constexpr double pageW = 277;

// The default of label, tight and value, so a change here moves the text of all the forms. tight
// places what follows by the measured width, but fixed heights such as 3.6 mm do not follow the
// font.
const report::FontSpec body = report::font(arial, 8);
const report::FontSpec small = report::font(arial, 7);
const report::FontSpec tiny = report::font(arial, 5.5);
const report::FontSpec heading = report::font(arial, 11, true);
// From one written line to the next: the line, its caption under it, a little air.
constexpr double step = 6.3;

// A column of a form's table. Columns whose `group` is the same text stand under one head.
struct Column {
    const char *number; // as the form numbers it
    // In mm. The widths of a table add up to pageW: for the count sheet 10 + 95 + 24 + 14 + 16 +
    // 22 + 22 + 27 + 22 + 25 = 277. Nothing here checks the sum, so a column made wider needs
    // another made narrower.
    double width;
    const char *group;  // the head over several columns, or null
    const char *title;
    const char *field;  // the reader's column; empty: a cell left for the pen
    // The total under the column is printed with this mask too, so a figure and its total look
    // alike.
    const char *mask;
    HAlign align;
    const char *total;  // the reader's column of its total in the «Итого» row (empty: left to the pen), or null
};

// Quantities are printed as counted: whole units without a fraction, weights to the gram.
#define QTY "0.###"
#define SUM "0.00"

// Price stands without a total although it lies before the first totalled column, so the «Итого»
// label simply covers it. Columns 7 to 10 are all totalled, the first two over counted lines and
// the last two over the book.
const Column countColumns[] = {
    {"1", 10, nullptr, "Номер по порядку", "NPP", "", HAlign::Center, nullptr},
    {"2", 95, "Товарно-материальные ценности", "наименование, характеристика (вид, сорт, группа)", "NAME_TOVAR", "",
     HAlign::Left, nullptr},
    {"3", 24, "Товарно-материальные ценности", "код (номенклатурный номер)", "KOD", "", HAlign::Center, nullptr},
    {"4", 14, "Единица измерения", "код по ОКЕИ", "OKEI", "", HAlign::Center, nullptr},
    {"5", 16, "Единица измерения", "наименование", "UNIT", "", HAlign::Center, nullptr},
    {"6", 22, nullptr, "Цена, руб. коп.", "PRICE", SUM, HAlign::Right, nullptr},
    {"7", 22, "Фактическое наличие", "количество", "KOLVO_FAKT", QTY, HAlign::Right, "T_COUNTED"},
    {"8", 27, "Фактическое наличие", "сумма, руб. коп.", "SUM_FAKT", SUM, HAlign::Right, "T_COUNTED_SUM"},
    {"9", 22, "По данным бухгалтерского учета", "количество", "KOLVO_UCH", QTY, HAlign::Right, "T_BOOK"},
    {"10", 25, "По данным бухгалтерского учета", "сумма, руб. коп.", "SUM_UCH", SUM, HAlign::Right, "T_BOOK_SUM"},
};

// The blank: the counted cells empty and tall enough to write in, no book figures.
const Column blankColumns[] = {
    {"1", 10, nullptr, "Номер по порядку", "NPP", "", HAlign::Center, nullptr},
    {"2", 118, "Товарно-материальные ценности", "наименование, характеристика (вид, сорт, группа)", "NAME_TOVAR", "",
     HAlign::Left, nullptr},
    {"3", 26, "Товарно-материальные ценности", "код (номенклатурный номер)", "KOD", "", HAlign::Center, nullptr},
    {"4", 14, "Единица измерения", "код по ОКЕИ", "OKEI", "", HAlign::Center, nullptr},
    {"5", 17, "Единица измерения", "наименование", "UNIT", "", HAlign::Center, nullptr},
    {"6", 24, nullptr, "Цена, руб. коп.", "PRICE", SUM, HAlign::Right, nullptr},
    {"7", 32, "Фактическое наличие", "количество", "", "", HAlign::Right, ""},
    {"8", 36, "Фактическое наличие", "сумма, руб. коп.", "", "", HAlign::Right, ""},
};

// SURPLUS and SHORTAGE come from one difference in the reader with opposite signs, so a row fills
// one pair of cells and leaves the other pair empty.
const Column varianceColumns[] = {
    {"1", 10, nullptr, "Номер по порядку", "NPP", "", HAlign::Center, nullptr},
    {"2", 100, "Товарно-материальные ценности", "наименование, характеристика (вид, сорт, группа)", "NAME_TOVAR", "",
     HAlign::Left, nullptr},
    {"3", 24, "Товарно-материальные ценности", "код (номенклатурный номер)", "KOD", "", HAlign::Center, nullptr},
    {"4", 14, "Единица измерения", "код по ОКЕИ", "OKEI", "", HAlign::Center, nullptr},
    {"5", 16, "Единица измерения", "наименование", "UNIT", "", HAlign::Center, nullptr},
    {"6", 26, "Результаты инвентаризации: излишки", "количество", "SURPLUS", QTY, HAlign::Right, "T_SURPLUS"},
    {"7", 30, "Результаты инвентаризации: излишки", "сумма, руб. коп.", "SURPLUS_SUM", SUM, HAlign::Right, "T_SURPLUS_SUM"},
    {"8", 26, "Результаты инвентаризации: недостача", "количество", "SHORTAGE", QTY, HAlign::Right, "T_SHORTAGE"},
    {"9", 31, "Результаты инвентаризации: недостача", "сумма, руб. коп.", "SHORTAGE_SUM", SUM, HAlign::Right,
     "T_SHORTAGE_SUM"},
};

// T_COUNTED is the total of KOLVO here: stockFormTotals reads KOLVO in the place where a
// stocktaking has KOLVO_FAKT. The price stands between two totalled columns and has none itself,
// so totalsRow crosses its cell with «Х».
const Column writeOffColumns[] = {
    {"1", 10, nullptr, "Номер по порядку", "NPP", "", HAlign::Center, nullptr},
    {"2", 90, "Товар", "наименование", "NAME_TOVAR", "", HAlign::Left, nullptr},
    {"3", 24, "Товар", "код", "KOD", "", HAlign::Center, nullptr},
    {"4", 16, "Единица измерения", "наименование", "UNIT", "", HAlign::Center, nullptr},
    {"5", 14, "Единица измерения", "код по ОКЕИ", "OKEI", "", HAlign::Center, nullptr},
    {"6", 45, nullptr, "Причина списания", "PRICHINA", "", HAlign::Left, nullptr},
    {"7", 22, nullptr, "Количество", "KOLVO", QTY, HAlign::Right, "T_COUNTED"},
    {"8", 26, nullptr, "Цена, руб. коп.", "PRICE", SUM, HAlign::Right, nullptr},
    {"9", 30, nullptr, "Сумма, руб. коп.", "SUMMA_L", SUM, HAlign::Right, "T_COUNTED_SUM"},
};

// Takes its totals the same way as the write-off, from T_COUNTED and T_COUNTED_SUM. SUMMA_L is not
// a column of the query but quantity times price, worked out by the reader.
const Column transferColumns[] = {
    {"1", 10, nullptr, "Номер по порядку", "NPP", "", HAlign::Center, nullptr},
    {"2", 110, "Товар", "наименование, характеристика, сорт, артикул товара", "NAME_TOVAR", "", HAlign::Left, nullptr},
    {"3", 26, "Товар", "код", "KOD", "", HAlign::Center, nullptr},
    {"4", 18, "Единица измерения", "наименование", "UNIT", "", HAlign::Center, nullptr},
    {"5", 14, "Единица измерения", "код по ОКЕИ", "OKEI", "", HAlign::Center, nullptr},
    {"6", 30, nullptr, "Количество", "KOLVO", QTY, HAlign::Right, "T_COUNTED"},
    {"7", 32, nullptr, "Цена, руб. коп.", "PRICE", SUM, HAlign::Right, nullptr},
    {"8", 37, nullptr, "Сумма, руб. коп.", "SUMMA_L", SUM, HAlign::Right, "T_COUNTED_SUM"},
};

#undef QTY
#undef SUM

// A view of one of the arrays above, which it does not own: `columns` has to point to something
// that outlives it. Heights, like widths, are in mm.
struct FormTable {
    const Column *columns;
    int count;
    double rowH;
};

// The count is deduced from the array, so adding or removing a column needs no second edit. It
// takes a reference to a real array; a plain pointer would not compile.
template <size_t N> FormTable tableOf(const Column (&c)[N], double rowH) { return {c, int(N), rowH}; }

// The row height goes with the table: 7 mm on the blank leaves room for handwriting, 4.5 mm is
// enough for printed figures.
FormTable tableFor(StockForm f)
{
    switch (f) {
    case StockForm::CountSheet: return tableOf(countColumns, 4.5);
    case StockForm::CountBlank: return tableOf(blankColumns, 7);
    case StockForm::Variance: return tableOf(varianceColumns, 4.5);
    case StockForm::WriteOff: return tableOf(writeOffColumns, 4.5);
    case StockForm::Transfer: return tableOf(transferColumns, 4.5);
    }
    // Reached only by a value outside the five forms; it falls back to the count sheet, as
    // stockFormInfo does.
    return tableOf(countColumns, 4.5);
}

// The left edge of column i in mm, the sum of the widths before it: for i = 3 of the count sheet
// 10 + 95 + 24 = 129. i may equal the count, which gives the width of the whole table; totalsRow
// depends on that when no column has a total.
double colLeft(const FormTable &t, int i)
{
    double x = 0;
    for (int c = 0; c < i; ++c)
        x += t.columns[c].width;
    return x;
}

// For the texts of the tables, which are Cyrillic in UTF-8. Column names and masks are plain ASCII
// and go through fromLatin1 instead.
QString u8(const char *s) { return QString::fromUtf8(s); }

// ---- building blocks of the forms' heads and ends

Element &label(Band &b, double x, double y, double w, double h, const QString &text, const report::FontSpec &f = body)
{
    // Positions and sizes come in mm from the band's top left corner and are converted here. The
    // element is returned so that the caller can go on setting its alignment, frame and wrapping.
    return b.addLabel(mm(x), mm(y), mm(w), mm(h), text).setFont(f);
}
// A label as wide as its text; returns where it ends.
double tight(Band &b, double x, double y, const QString &text, const report::FontSpec &f = body)
{
    // Measured with the same font the label is given, otherwise the text would be cut or leave a
    // gap. The 0.6 mm is slack on top of the measured width.
    const Coord w = textWidth(f, text) + mm(0.6);
    b.addLabel(mm(x), mm(y), w, mm(3.6), text).setFont(f);
    // Coord counts hundredths of a mm, hence the division: a label of 4060 units starting at x = 0
    // ends at 40.6.
    return x + double(w) / 100.0;
}
// A value written on its line, as a form filled in by hand; a long one shrinks to stay whole.
Element &value(Band &b, double x, double y, double w, const QString &column, const report::FontSpec &f = body)
{
    // 3.6 mm high, so its bottom line lies just above a caption set at y + 3.7. Both signLine and
    // wordsLine take this line where a column is named and blank() where it is not.
    return b.addField(mm(x), mm(y), mm(w), mm(3.6), column).setFont(f).setFrame(FrameBottom).setShrinkToFit();
}
// Same height and bottom line as value(), so places for the pen and printed values stand level in
// one row.
Element &blank(Band &b, double x, double y, double w)
{
    return b.addLabel(mm(x), mm(y), mm(w), mm(3.6), QString()).setFrame(FrameBottom);
}
// Callers place it at 3.7 below the written line's top; with its height of 2.4 it ends at 6.1,
// inside the step of 6.3, and does not run into the next line.
void caption(Band &b, double x, double y, double w, const QString &text)
{
    b.addLabel(mm(x), mm(y), mm(w), mm(2.4), text).setFont(tiny).setAlign(HAlign::Center).setWordWrap();
}

// "Who ___ ___ ___" with (должность) (подпись) (расшифровка подписи) under the lines; the
// position and the name printed where the reader has them.
void signLine(Band &b, double x, double y, const QString &who, const QString &position, const QString &name,
              double width = 150)
{
    // The lines start at least 42 mm from x, so signatures under one another line up even where
    // `who` is empty; a longer text pushes them right. `width` counts from x and includes the
    // text: with a short `who`, x = 0 and width 200, the start is 42 and each part (200 - 42) / 3
    // = 52.7 mm, 3 of them a gap. A text that nearly fills `width` leaves no room for the lines,
    // so long wording is given 230.
    const double lineX = std::max(who.isEmpty() ? x : tight(b, x, y, who) + 2, x + 42);
    const double part = (x + width - lineX) / 3;
    auto cell = [&](double px, const QString &column) {
        if (column.isEmpty())
            blank(b, px, y, part - 3);
        else
            value(b, px, y, part - 3, column).setAlign(HAlign::Center);
    };
    // The middle place is for the signature itself and never has a column; the position and the
    // name turn into pen lines when their column is empty.
    cell(lineX, position);
    cell(lineX + part, QString());
    cell(lineX + 2 * part, name);
    caption(b, lineX, y + 3.7, part - 3, QStringLiteral("(должность)"));
    caption(b, lineX + part, y + 3.7, part - 3, QStringLiteral("(подпись)"));
    caption(b, lineX + 2 * part, y + 3.7, part - 3, QStringLiteral("(расшифровка подписи)"));
}

// The form's name and its approval at the top right, the codes box under them.
void formCorner(Band &b, const QString &form, const QString &approved, const QString &okud)
{
    label(b, 170, 0, pageW - 170, 3, QStringLiteral("Унифицированная форма № ") + form, tiny).setAlign(HAlign::Right);
    label(b, 170, 2.6, pageW - 170, 3, approved, tiny).setAlign(HAlign::Right);
    // The box takes the last 32 mm of the page, from 245 to 277. countCodes repeats these two
    // figures and has to keep the same edge for its rows to continue this box.
    const double boxX = pageW - 32, boxW = 32;
    label(b, boxX, 6, boxW, 4, QStringLiteral("Коды"), small).setAlign(HAlign::Center).setFrame(FrameAll);
    label(b, boxX - 40, 10, 39, 4, QStringLiteral("Форма по ОКУД"), small).setAlign(HAlign::Right);
    label(b, boxX, 10, boxW, 4, okud, small).setAlign(HAlign::Center).setFrame(FrameAll);
    label(b, boxX - 40, 14, 39, 4, QStringLiteral("по ОКПО"), small).setAlign(HAlign::Right);
    b.addField(mm(boxX), mm(14), mm(boxW), mm(4), QStringLiteral("KOD_OKPO")).setFont(small).setAlign(HAlign::Center).setFrame(FrameAll);
}

// The stocktaking's further rows of the codes box: the basis's number and date, left to the
// pen, and the dates of the count; returns where the box ends.
double countCodes(Band &b)
{
    // Starts at 18, where the ОКПО row of formCorner ends (14 + 4), so formCorner's rows and these
    // read as one box. Five rows of 4 mm bring the returned end to 38.
    const double boxX = pageW - 32, boxW = 32;
    // An empty column marks a cell left for the pen. It must be an empty string and not null,
    // since its first character is read below.
    struct Row {
        const char *text, *column;
    };
    // The beginning and the end of the count both print the document's date, as the query brings a
    // single date for a stocktaking.
    static const Row rows[] = {{"Основание для проведения инвентаризации: номер", ""},
                               {"дата", ""},
                               {"Дата начала инвентаризации", "DOC_DATE"},
                               {"Дата окончания инвентаризации", "DOC_DATE"},
                               {"Вид операции", ""}};
    double y = 18;
    for (const Row &r : rows) {
        label(b, boxX - 70, y, 69, 4, u8(r.text), small).setAlign(HAlign::Right);
        if (*r.column)
            b.addField(mm(boxX), mm(y), mm(boxW), mm(4), QString::fromLatin1(r.column))
                .setFont(small)
                .setAlign(HAlign::Center)
                .setFrame(FrameAll);
        else
            label(b, boxX, y, boxW, 4, QString(), small).setFrame(FrameAll);
        y += 4;
    }
    // The callers keep this to push the text under the title below the box, whichever of the two
    // runs lower.
    return y;
}

// The firm and the warehouse, each on its line with what it is under it; returns the next y.
double firmLines(Band &b, double y, const QString &unitColumn, const QString &unitCaption)
{
    // Leaves 80 mm at the right, so the lines end at 197, before the labels of the form's codes,
    // which begin at 205. From y = 6 the two lines return 6 + 2 * 6.3 = 18.6.
    const double w = pageW - 80;
    value(b, 0, y, w, QStringLiteral("FIRM_LINE"));
    caption(b, 0, y + 3.7, w, QStringLiteral("(организация)"));
    y += step;
    value(b, 0, y, w, unitColumn);
    caption(b, 0, y + 3.7, w, unitCaption);
    return y + step;
}

// The title with the document's number and date in their boxes beside it; returns the next y.
double titleLine(Band &b, double y, const QString &title, const QString &subtitle, double boxX = 175)
{
    // Two boxes side by side, each a 6 mm head over a 5 mm value, so boxX + 60 has to stay within
    // the page and clear of whatever the caller puts at the right.
    const double boxW = 30;
    label(b, boxX, y, boxW, 6, QStringLiteral("Номер документа"), tiny).setAlign(HAlign::Center).setFrame(FrameAll).setWordWrap();
    label(b, boxX + boxW, y, boxW, 6, QStringLiteral("Дата составления"), tiny).setAlign(HAlign::Center).setFrame(FrameAll).setWordWrap();
    b.addField(mm(boxX), mm(y + 6), mm(boxW), mm(5), QStringLiteral("DOC_NUMBER")).setFont(body).setBold().setAlign(HAlign::Center).setFrame(FrameAll).setShrinkToFit();
    b.addField(mm(boxX + boxW), mm(y + 6), mm(boxW), mm(5), QStringLiteral("DOC_DATE")).setFont(body).setBold().setAlign(HAlign::Center).setFrame(FrameAll);
    // Right-aligned to end 2 mm before the boxes, with its bottom at y + 11, level with the bottom
    // of the boxes. The subtitle's centre is worked out from this edge.
    label(b, 0, y + 5.5, boxX - 2, 5.5, title, heading).setAlign(HAlign::Right);
    // The subtitle centred under the title, as wide as it needs.
    if (!subtitle.isEmpty()) {
        // The subtitle is measured in bold because it is printed in bold; measured in the plain
        // font it would come out too narrow. Hundredths of a mm become mm, with 2 mm to spare.
        const double titleW = double(textWidth(heading, title)) / 100, subW = double(textWidth(report::font(arial, 8, true), subtitle)) / 100 + 2;
        // The title's label is wider than its text, so the text's own middle is taken from the
        // right edge: with boxX = 140 and a title 70 mm wide it is 138 - 35 = 103.
        const double centre = boxX - 2 - titleW / 2;
        // A subtitle too wide for its centre slides sideways to stay on the page. With the centre
        // at 103 and a width of 80 it starts at 63. std::clamp needs its lower bound not above the
        // upper, so a subtitle has to be narrower than pageW.
        const double x = std::clamp(centre - subW / 2, 0.0, pageW - subW);
        label(b, x, y + 12, subW, 4, subtitle, body).setBold().setAlign(HAlign::Center);
    }
    // The boxes end at y + 11 and the subtitle at y + 16; 13 and 17 add a little air below
    // whichever is the last.
    return y + (subtitle.isEmpty() ? 13 : 17);
}

// ---- the table

void columnHeader(Band &b, const FormTable &t)
{
    // A title under a group head gets 13 - 5.5 = 7.5 mm, one without a group the full 13, so both
    // end level and the row of numbers runs straight below them.
    const double groupH = 5.5, titleH = 13, numberH = 3.5;
    b.height = mm(titleH + numberH);
    auto cell = [&](double x, double y, double w, double h, const QString &text) {
        label(b, x, y, w, h, text, report::font(arial, 6.5)).setAlign(HAlign::Center).setFrame(FrameAll).setWordWrap();
    };
    for (int i = 0; i < t.count; ++i) {
        const Column &c = t.columns[i];
        const double x = colLeft(t, i);
        if (c.group) {
            // The head is drawn once, at the first column of a run of equal groups. The texts are
            // compared and not the pointers, since equal literals need not share an address. Equal
            // groups with another column between them would get a head each.
            if (i == 0 || !t.columns[i - 1].group || qstrcmp(t.columns[i - 1].group, c.group) != 0) {
                double w = 0;
                // Adds up the run from its first column: on the count sheet the goods head starts
                // at column 2 and spans 95 + 24 = 119 mm.
                for (int j = i; j < t.count && t.columns[j].group && qstrcmp(t.columns[j].group, c.group) == 0; ++j)
                    w += t.columns[j].width;
                cell(x, 0, w, groupH, u8(c.group));
            }
            cell(x, groupH, c.width, titleH - groupH, u8(c.title));
        } else {
            cell(x, 0, c.width, titleH, u8(c.title));
        }
        cell(x, titleH, c.width, numberH, u8(c.number));
    }
}

// Draws one row from the same widths as the header and the totals, so the three line up without
// further care.
void detailBand(Band &b, const FormTable &t)
{
    b.height = mm(t.rowH);
    for (int i = 0; i < t.count; ++i) {
        const Column &c = t.columns[i];
        const QString field = QString::fromLatin1(c.field);
        // A column without a field still gets a framed cell, or the grid of the blank would have
        // holes where the count is to be written.
        Element &e = field.isEmpty() ? b.addLabel(mm(colLeft(t, i)), 0, mm(c.width), mm(t.rowH), QString())
                                     : b.addField(mm(colLeft(t, i)), 0, mm(c.width), mm(t.rowH), field);
        e.setFont(body).setAlign(c.align).setFrame(FrameAll).setMask(QString::fromLatin1(c.mask));
        // A long name or reason wraps in its cell, and the row grows with it.
        if (field == QLatin1String("NAME_TOVAR") || field == QLatin1String("PRICHINA"))
            e.setAutoStretch();
        else if (c.align == HAlign::Right)
            e.setShrinkToFit(); // a figure longer than its cell stays whole
    }
}

// The «Итого» row continuing the table; returns its height.
double totalsRow(Band &b, const FormTable &t)
{
    // Given in mm and returned, as the footers start their text from it plus a small gap.
    const double h = 4.5;
    // Stays at the count when no column has a total; the label then covers the whole table and the
    // loop after it does nothing.
    int first = t.count;
    for (int i = 0; i < t.count; ++i)
        if (t.columns[i].total) {
            first = i;
            break;
        }
    // Covers everything left of the first total: on the count sheet 10 + 95 + 24 + 14 + 16 + 22 =
    // 181 mm.
    label(b, 0, 0, colLeft(t, first), h, QStringLiteral("Итого"), body).setBold().setAlign(HAlign::Right).setFrame(FrameAll);
    // An empty name and a null mean different things here. Empty is a cell for the pen, a name is
    // a printed total, and null past the first total is a column that cannot be summed, such as a
    // price, marked «Х».
    for (int i = first; i < t.count; ++i) {
        const Column &c = t.columns[i];
        if (c.total && !*c.total)
            label(b, colLeft(t, i), 0, c.width, h, QString(), body).setFrame(FrameAll);
        else if (c.total)
            b.addField(mm(colLeft(t, i)), 0, mm(c.width), mm(h), QString::fromLatin1(c.total))
                .setFont(body)
                .setBold()
                .setAlign(HAlign::Right)
                .setFrame(FrameAll)
                .setMask(QString::fromLatin1(c.mask))
                .setShrinkToFit();
        else
            label(b, colLeft(t, i), 0, c.width, h, QStringLiteral("Х"), body).setAlign(HAlign::Center).setFrame(FrameAll);
    }
    return h;
}

// "а) ... ____ words": a line of the totals in words, left to the pen without a column; returns
// the next y.
double wordsLine(Band &b, double y, const QString &text, const QString &column, const QString &under)
{
    // The line begins where the wording ends and runs to the right edge, so `text` may be of any
    // length that leaves room for the words. `under` is centred below the line and not below the
    // wording.
    const double x = tight(b, 0, y, text);
    if (column.isEmpty())
        blank(b, x + 1, y, pageW - x - 1);
    else
        value(b, x + 1, y, pageW - x - 1, column);
    caption(b, x + 1, y + 3.7, pageW - x - 1, under);
    return y + step;
}

// The commission: its chairman and three members, each on a signature line.
double commissionLines(Band &b, double y)
{
    // The names come from CHAIR and MEMBER1 to MEMBER3, which the reader cuts out of one text. A
    // position is not stored with them, so it is left to the pen.
    signLine(b, 0, y, QStringLiteral("Председатель комиссии"), QString(), QStringLiteral("CHAIR"), 200);
    y += step;
    // Three lines are drawn even when fewer members are named; the spare ones print empty. Only
    // the first carries the wording, and the 42 mm minimum in signLine keeps the others in line
    // with it.
    for (int i = 1; i <= 3; ++i) {
        signLine(b, 0, y, i == 1 ? QStringLiteral("Члены комиссии:") : QString(), QString(),
                 QStringLiteral("MEMBER%1").arg(i), 200);
        y += step;
    }
    return y;
}

// ---- the forms

void countTitle(Band &b)
{
    // The left side and the codes box are laid out separately from the top down and meet again
    // only at the std::max below the title.
    formCorner(b, QStringLiteral("ИНВ-3"), QStringLiteral("Утверждена постановлением Госкомстата России от 18.08.98 № 88"),
               QStringLiteral("0317004"));
    const double codesEnd = countCodes(b);
    double y = firmLines(b, 6, QStringLiteral("SKLAD_LINE"), QStringLiteral("(структурное подразделение)"));
    double x = tight(b, 0, y, QStringLiteral("Основание для проведения инвентаризации:"));
    blank(b, x + 1, y, 90);
    caption(b, x + 1, y + 3.7, 90, QStringLiteral("(приказ, постановление, распоряжение)"));
    y = titleLine(b, y + step, QStringLiteral("ИНВЕНТАРИЗАЦИОННАЯ ОПИСЬ"), QStringLiteral("товарно-материальных ценностей"), 140);
    // The left side gets here at 18.6 + 6.3 + 17 = 41.9 and the box ends at 38, so at present the
    // title decides. The maximum keeps the receipt below the box if rows are added to it.
    y = std::max(y, codesEnd + 1);
    label(b, 0, y, pageW, 3.6, QStringLiteral("РАСПИСКА"), body).setBold().setAlign(HAlign::Center);
    y += 4;
    label(b, 0, y, pageW, 3.6,
          QStringLiteral("К началу проведения инвентаризации все расходные и приходные документы на ценности сданы в "
                         "бухгалтерию и все ценности, поступившие на мою (нашу) ответственность, оприходованы, а "
                         "выбывшие списаны в расход."),
          small)
        .setShrinkToFit();
    y += 5;
    signLine(b, 0, y, QStringLiteral("Материально ответственное(ые) лицо(а)"), QString(), QStringLiteral("MOL"), 200);
    y += step + 0.5;
    x = tight(b, 0, y, QStringLiteral("Произведено снятие фактических остатков ценностей по состоянию на"));
    value(b, x + 1, y, 40, QStringLiteral("DOC_MOMENT")).setAlign(HAlign::Center);
    // The height is set last because it follows from where the last line came to stand. An element
    // added below needs the band to grow with it.
    b.height = mm(y + 5);
}

void countFooter(Band &b, const FormTable &t, bool blankForm)
{
    // The blank and the filled sheet share this footer. `blankForm` empties just the two lines in
    // words that depend on the count; the table brings its own empty totals.
    double y = totalsRow(b, t) + 2;
    // Printed on the blank as well, since the number of lines is known before anything is counted.
    y = wordsLine(b, y, QStringLiteral("Итого по описи: а) количество порядковых номеров"), QStringLiteral("W_LINES"),
                  QStringLiteral("(прописью)"));
    y = wordsLine(b, y, QStringLiteral("б) общее количество единиц фактически"),
                  blankForm ? QString() : QStringLiteral("W_COUNTED"), QStringLiteral("(прописью)"));
    y = wordsLine(b, y, QStringLiteral("в) на сумму фактически"), blankForm ? QString() : QStringLiteral("W_COUNTED_SUM"),
                  QStringLiteral("(прописью)"));
    y = commissionLines(b, y + 0.5);
    // A field and not a label, as the reader puts the number of the last line into the text. It is
    // too long for one line, so it wraps within 6.5 mm.
    b.addField(0, mm(y), mm(pageW), mm(6.5), QStringLiteral("CHECKED_TEXT")).setFont(small).setWordWrap();
    y += 7;
    signLine(b, 0, y, QStringLiteral("Лицо(а), ответственное(ые) за сохранность товарно-материальных ценностей"), QString(),
             QStringLiteral("MOL"), 230);
    y += step + 0.5;
    // Neither the position nor the name of the checker has a column, so all three places are left
    // to the pen.
    signLine(b, 0, y, QStringLiteral("Указанные в настоящей описи данные и расчеты проверил"), QString(), QString(), 230);
    b.height = mm(y + 6.5);
}

void varianceTitle(Band &b)
{
    formCorner(b, QStringLiteral("ИНВ-19"), QStringLiteral("Утверждена постановлением Госкомстата России от 18.08.98 № 88"),
               QStringLiteral("0317020"));
    const double codesEnd = countCodes(b);
    double y = firmLines(b, 6, QStringLiteral("SKLAD_LINE"), QStringLiteral("(структурное подразделение)"));
    double x = tight(b, 0, y, QStringLiteral("Основание для проведения инвентаризации:"));
    blank(b, x + 1, y, 90);
    caption(b, x + 1, y + 3.7, 90, QStringLiteral("(приказ, постановление, распоряжение)"));
    y = titleLine(b, y + step, QStringLiteral("СЛИЧИТЕЛЬНАЯ ВЕДОМОСТЬ"),
                  QStringLiteral("результатов инвентаризации товарно-материальных ценностей"), 140);
    // The same rule as on the count sheet: what follows starts below both the title and the codes
    // box.
    y = std::max(y, codesEnd + 1);
    x = tight(b, 0, y, QStringLiteral("по инвентаризационной описи №"));
    // The statement has no number of its own: it and the count sheet are printed from one
    // stocktaking, so the box above and this reference show the same DOC_NUMBER.
    value(b, x + 1, y, 20, QStringLiteral("DOC_NUMBER")).setAlign(HAlign::Center);
    // The number's line runs from x + 1 to x + 21, which leaves 2 mm before the next wording. x is
    // then reused for the end of that wording.
    x = tight(b, x + 23, y, QStringLiteral("по состоянию на"));
    value(b, x + 1, y, 40, QStringLiteral("DOC_MOMENT")).setAlign(HAlign::Center);
    b.height = mm(y + 6);
}

void varianceFooter(Band &b, const FormTable &t)
{
    // W_SURPLUS_SUM and W_SHORTAGE_SUM below are worded from the same totals this row prints, so
    // figures and words agree.
    double y = totalsRow(b, t) + 3;
    y = wordsLine(b, y, QStringLiteral("Излишки на сумму"), QStringLiteral("W_SURPLUS_SUM"), QStringLiteral("(прописью)"));
    y = wordsLine(b, y, QStringLiteral("Недостача на сумму"), QStringLiteral("W_SHORTAGE_SUM"), QStringLiteral("(прописью)"));
    y += 1;
    signLine(b, 0, y, QStringLiteral("Бухгалтер"), QString(), QStringLiteral("BUHGALTER"), 200);
    y += 9;
    label(b, 0, y, pageW, 3.6, QStringLiteral("С результатами сличения ознакомлен(ы):"), body);
    y += 4.5;
    signLine(b, 0, y, QStringLiteral("Материально ответственное(ые) лицо(а)"), QString(), QStringLiteral("MOL"), 200);
    b.height = mm(y + 7);
}

void writeOffTitle(Band &b)
{
    formCorner(b, QStringLiteral("ТОРГ-16"), QStringLiteral("Утверждена постановлением Госкомстата России от 25.12.98 № 132"),
               QStringLiteral("0330216"));
    double y = firmLines(b, 6, QStringLiteral("SKLAD_LINE"), QStringLiteral("(структурное подразделение)"));
    // «УТВЕРЖДАЮ» at the right: the head of the firm approves the act.
    label(b, 215, y, 62, 3.6, QStringLiteral("УТВЕРЖДАЮ"), body).setBold();
    // This block hangs from the y that firmLines returned and does not move it; the title below
    // starts from the same y.
    label(b, 215, y + 4, 62, 3.6, QStringLiteral("Руководитель"), small);
    value(b, 215, y + 8, 62, QStringLiteral("DOLZHNOST"), small).setAlign(HAlign::Center);
    caption(b, 215, y + 11.7, 62, QStringLiteral("(должность)"));
    blank(b, 215, y + 14.5, 22);
    value(b, 240, y + 14.5, 37, QStringLiteral("DIREKTOR"), small).setAlign(HAlign::Center);
    caption(b, 215, y + 18.2, 22, QStringLiteral("(подпись)"));
    caption(b, 240, y + 18.2, 37, QStringLiteral("(расшифровка подписи)"));
    label(b, 215, y + 21, 62, 3.6, QStringLiteral("«____» ______________ 20___ г."), small);
    // The title and its boxes stand left of it.
    y = titleLine(b, y + 2, QStringLiteral("АКТ"), QStringLiteral("о списании товаров"), 120);
    // The title ends at 18.6 + 2 + 17 = 37.6 but the approval goes down to 18.6 + 21 + 3.6 = 43.2.
    // The commission's line is as wide as the page, so it must start under both; 46 does that.
    // Moving the approval means changing this figure too.
    y = std::max(y, 20 + 26.0);
    double x = tight(b, 0, y, QStringLiteral("Комиссия в составе:"));
    // The commission as typed, in one piece and not cut into names, so a long list may need more
    // than one line and the field is let grow.
    b.addField(mm(x + 1), mm(y), mm(pageW - x - 1), mm(3.6), QStringLiteral("KOMISSIA"))
        .setFont(body)
        .setFrame(FrameBottom)
        .setAutoStretch();
    y += 4.5;
    label(b, 0, y, pageW, 3.6,
          QStringLiteral("произвела осмотр товаров и установила, что они подлежат списанию по причинам, указанным ниже:"),
          body)
        .setName(QStringLiteral("found"));
    b.height = mm(y + 6);
}

void writeOffFooter(Band &b, const FormTable &t)
{
    double y = totalsRow(b, t) + 3;
    // The number of lines of the act, which is the number of goods only as long as no article is
    // entered twice.
    y = wordsLine(b, y, QStringLiteral("Всего по акту списано наименований"), QStringLiteral("W_LINES"),
                  QStringLiteral("(прописью)"));
    y = wordsLine(b, y, QStringLiteral("на сумму"), QStringLiteral("W_COUNTED_SUM"), QStringLiteral("(прописью)"));
    y = commissionLines(b, y + 1);
    // The query of a write-off brings no MOL, so the name is left to the pen, unlike on the
    // stocktaking forms.
    signLine(b, 0, y, QStringLiteral("Материально ответственное лицо"), QString(), QString(), 200);
    b.height = mm(y + 7);
}

void transferTitle(Band &b)
{
    formCorner(b, QStringLiteral("ТОРГ-13"), QStringLiteral("Утверждена постановлением Госкомстата России от 25.12.98 № 132"),
               QStringLiteral("0330213"));
    // firmLines is not used here because its second line would name one warehouse, while this form
    // names two in the table below.
    double y = 6;
    value(b, 0, y, pageW - 80, QStringLiteral("FIRM_LINE"));
    caption(b, 0, y + 3.7, pageW - 80, QStringLiteral("(организация)"));
    // Starts at 20, under the codes box, which ends at 18 on this form, so the default place of
    // the boxes at 175 is free.
    y = titleLine(b, y + 14, QStringLiteral("НАКЛАДНАЯ"), QStringLiteral("на внутреннее перемещение, передачу товаров, тары"));
    // Who sends and who receives: the two warehouses, in the small table of the form.
    const double x0 = 40, w = 90;
    label(b, x0, y, w, 4, QStringLiteral("Отправитель"), small).setAlign(HAlign::Center).setFrame(FrameAll);
    label(b, x0 + w, y, w, 4, QStringLiteral("Получатель"), small).setAlign(HAlign::Center).setFrame(FrameAll);
    label(b, x0, y + 4, w, 3.5, QStringLiteral("структурное подразделение"), tiny).setAlign(HAlign::Center).setFrame(FrameAll);
    label(b, x0 + w, y + 4, w, 3.5, QStringLiteral("структурное подразделение"), tiny).setAlign(HAlign::Center).setFrame(FrameAll);
    b.addField(mm(x0), mm(y + 7.5), mm(w), mm(5), QStringLiteral("SKLAD_FROM")).setFont(body).setAlign(HAlign::Center).setFrame(FrameAll).setShrinkToFit();
    b.addField(mm(x0 + w), mm(y + 7.5), mm(w), mm(5), QStringLiteral("SKLAD_TO")).setFont(body).setAlign(HAlign::Center).setFrame(FrameAll).setShrinkToFit();
    b.height = mm(y + 15);
}

void transferFooter(Band &b, const FormTable &t)
{
    double y = totalsRow(b, t) + 3;
    y = wordsLine(b, y, QStringLiteral("Всего отпущено наименований"), QStringLiteral("W_LINES"), QStringLiteral("(прописью)"));
    y = wordsLine(b, y, QStringLiteral("на сумму"), QStringLiteral("W_COUNTED_SUM"), QStringLiteral("(прописью)"));
    y += 2;
    // Two signers share one row: the first takes 0 to 130, the second 142 to 142 + 135 = 277, the
    // right edge of the page.
    signLine(b, 0, y, QStringLiteral("Отпустил"), QString(), QString(), 130);
    signLine(b, 142, y, QStringLiteral("Получил"), QString(), QString(), 135);
    b.height = mm(y + 7);
}

// ---- the rows

QString firmSql()
{
    // Takes the first firm marked '+' and the first additional record of that firm. Comparing with
    // a single min() matters: a join to all the marked firms would repeat each line of the
    // document. With LEFT JOIN the lines are still printed when no firm is marked; only the firm's
    // details stay empty.
    return QStringLiteral(
        "LEFT JOIN FIRMA F ON F.rowid = (SELECT min(rowid) FROM FIRMA WHERE SEL = '+') "
        "LEFT JOIN FIRMA_DOP X ON X.ID_FIRMA_DOP = (SELECT min(ID_FIRMA_DOP) FROM FIRMA_DOP WHERE ID_FIRMA = F.rowid)");
}
// The aliases are the names StockFormReader asks for. All the queries share this list and need
// firmSql() joined in, which brings the tables F and X.
const char *firmColumns = "F.FIRMA, F.ADRESS AS FIRMA_ADRESS, F.INN AS FIRMA_INN, F.KOD_OKPO, F.DIREKTOR, F.BUHGALTER, "
                          "X.KPP, X.DOLZHNOST";

// The lines of a stocktaking that differ from the book.
const char *differs = "L.KOLVO_FAKT IS NOT NULL AND abs(L.KOLVO_FAKT - COALESCE(L.KOLVO_UCH, 0)) > 0.0000005";

// The three kinds of document keep their numbers and dates under different names; N_DOC, DATA_DOC
// and NAME_SKLAD bring them to one, so the reader's head columns serve all the forms. The line
// table is joined without LEFT, so a document with no lines gives no rows. The order by the line's
// key fixes the numbering on the print.
QString linesSql(StockForm f)
{
    switch (f) {
    case StockForm::CountSheet:
    // The three stocktaking forms differ only in the filter of the variance: a line not counted
    // yet is left out, a missing book quantity counts as 0, and a difference up to 0.0000005 is
    // taken for a rounding remainder of binary fractions.
    case StockForm::CountBlank:
    case StockForm::Variance:
        return QStringLiteral("SELECT D.N_INV AS N_DOC, D.DATA_INV AS DATA_DOC, D.TIME_INV, D.KOMISSIA, D.MOL, "
                              "S.NAME_SKALD AS NAME_SKLAD, L.ID_TOVAR, L.NAME_TOVAR, L.SHIFR, L.ED_IZM, L.PRICE, "
                              "L.KOLVO_UCH, L.KOLVO_FAKT, %1 FROM DOC_INV D JOIN TOV_INV L ON L.ID_INV = D.ID_INV "
                              "LEFT JOIN SKLAD S ON S.ID_SKLAD = D.ID_SKLAD %2 WHERE D.ID_INV = :ID%3 ORDER BY L.ID_TOV_INV")
            .arg(QString::fromLatin1(firmColumns), firmSql(),
                 f == StockForm::Variance ? QStringLiteral(" AND ") + QString::fromLatin1(differs) : QString());
    case StockForm::WriteOff:
        return QStringLiteral("SELECT D.N_SPIS AS N_DOC, D.DATA_SPIS AS DATA_DOC, D.KOMISSIA, S.NAME_SKALD AS NAME_SKLAD, "
                              "L.ID_TOVAR, L.NAME_TOVAR, L.SHIFR, L.ED_IZM, L.KOLVO, L.PRICE, L.PRICHINA, %1 FROM DOC_SPIS D "
                              "JOIN TOV_SPIS L ON L.ID_SPIS = D.ID_SPIS LEFT JOIN SKLAD S ON S.ID_SKLAD = D.ID_SKLAD %2 "
                              "WHERE D.ID_SPIS = :ID ORDER BY L.ID_TOV_SPIS")
            .arg(QString::fromLatin1(firmColumns), firmSql());
    // The warehouse table is joined twice, as S for the sender and S2 for the receiver.
    case StockForm::Transfer:
        return QStringLiteral("SELECT D.N_PEREM AS N_DOC, D.DATA_PEREM AS DATA_DOC, S.NAME_SKALD AS NAME_SKLAD, "
                              "S2.NAME_SKALD AS NAME_SKLAD_TO, L.ID_TOVAR, L.NAME_TOVAR, L.SHIFR, L.ED_IZM, L.KOLVO, "
                              "L.PRICE, %1 FROM DOC_PEREM D JOIN TOV_PEREM L ON L.ID_PEREM = D.ID_PEREM "
                              "LEFT JOIN SKLAD S ON S.ID_SKLAD = D.ID_SKLAD LEFT JOIN SKLAD S2 ON S2.ID_SKLAD = D.ID_SKLAD_TO "
                              "%2 WHERE D.ID_PEREM = :ID ORDER BY L.ID_TOV_PEREM")
            .arg(QString::fromLatin1(firmColumns), firmSql());
    }
    return {};
}

QString dateText(const QVariant &v)
{
    // Takes either a real date or text that begins with yyyy-MM-dd; cutting to ten characters
    // drops a time after it. Null or unreadable input gives an empty text, so the cell prints
    // blank.
    const QDate d = v.typeId() == QMetaType::QDate ? v.toDate() : QDate::fromString(v.toString().left(10), Qt::ISODate);
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

QString joined(const QStringList &parts, const QString &sep)
{
    // Blank parts are dropped before joining, so a missing tax number or time leaves no doubled or
    // trailing separator.
    QStringList kept;
    for (const QString &p : parts)
        if (!p.trimmed().isEmpty())
            kept << p.trimmed();
    return kept.join(sep);
}

// The commission as typed: names split by «;», or by commas where there is no «;».
QStringList commissionNames(const QString &text)
{
    // One «;» anywhere makes it the sole separator, so a name may then contain a comma: "A, chief;
    // B" gives "A, chief" and "B", while "A, B" gives "A" and "B". Blank pieces are skipped, so a
    // trailing separator adds no empty member.
    const QChar sep = text.contains(u';') ? u';' : u',';
    QStringList out;
    for (const QString &p : text.split(sep))
        if (!p.trimmed().isEmpty())
            out << p.trimmed();
    return out;
}

// For figures where nothing stored means zero, such as a book quantity or a price. Where nothing
// and zero must print differently, the null is tested before this is called.
double figureOf(const QVariant &v) { return v.isNull() ? 0.0 : v.toDouble(); }
// A quantity times a price by the rule the documents store their lines' sums by.
double amount(double q, double price) { return lineSum(q, price); }

// A quantity not typed yet prints as an empty cell, not as a zero.
const QVariant emptyCell = QString();
// A missing quantity gives an empty cell, a missing price a sum of zero. amount() has to stay
// above this overload: further down in the unnamed namespace this name would hide the lineSum for
// plain numbers that it calls.
QVariant lineSum(const QVariant &q, const QVariant &price)
{
    if (q.isNull() || !q.isValid())
        return emptyCell;
    return amount(q.toDouble(), figureOf(price));
}

// simplified() trims the words and makes single spaces of any runs in them, so they fit straight
// into the brackets of sumWords.
QString rubles(double v) { return AmountInWords(kopecks(v)).simplified(); }

// The words of a count with its figure before them: "12 (двенадцать)".
QString countWords(double v)
{
    return QStringLiteral("%1 (%2)").arg(report::formatMasked(v, QStringLiteral("0.###")), QuantityInWords(v));
}
QString sumWords(double v)
{
    // The figure and the words are both taken from kopecks(v), so they cannot differ in the last
    // digit.
    return QStringLiteral("%1 (%2)").arg(report::formatMasked(kopecks(v), QStringLiteral("0.00")), rubles(v));
}

} // namespace

// ---------------------------------------------------------------- the list of forms

const StockDocKind &StockFormInfo::kind() const
{
    // The kind gives the document's tables and key, so the check and the totals work without a
    // branch for each form. A new form of another document needs its own case, or it would be
    // looked up among the stocktakings.
    switch (form) {
    case StockForm::WriteOff: return writeOffKind();
    case StockForm::Transfer: return transferKind();
    default: return stocktakingKind();
    }
}

const std::vector<StockFormInfo> &stockForms()
{
    // Built once and kept until the program ends, so references and pointers into it handed out
    // below stay valid. The order is the order stockFormsOf offers, and the first entry is the
    // fallback of stockFormInfo. The short names are what stockFormByName looks for, so renaming
    // one breaks callers that use it.
    static const std::vector<StockFormInfo> forms = {
        {StockForm::CountSheet, QStringLiteral("count-sheet"), QStringLiteral("Инвентаризационная опись")},
        {StockForm::CountBlank, QStringLiteral("count-blank"), QStringLiteral("Инвентаризационная опись (бланк для пересчёта)")},
        {StockForm::Variance, QStringLiteral("variance"), QStringLiteral("Сличительная ведомость")},
        {StockForm::WriteOff, QStringLiteral("write-off"), QStringLiteral("Акт о списании товаров")},
        {StockForm::Transfer, QStringLiteral("transfer"), QStringLiteral("Накладная на внутреннее перемещение")},
    };
    return forms;
}

const StockFormInfo &stockFormInfo(StockForm form)
{
    for (const StockFormInfo &i : stockForms())
        if (i.form == form)
            return i;
    // A form missing from the list gets the count sheet's entry instead of an error; a new
    // StockForm value therefore has to be entered above.
    return stockForms().front();
}

// The match is exact, including case. Null means an unknown name, and the caller has to test for
// it.
const StockFormInfo *stockFormByName(const QString &name)
{
    for (const StockFormInfo &i : stockForms())
        if (i.name == name)
            return &i;
    return nullptr;
}

// A stocktaking gives its three forms in the order of the list; a write-off and a transfer give
// one each.
std::vector<StockForm> stockFormsOf(const StockDocKind &kind)
{
    std::vector<StockForm> out;
    for (const StockFormInfo &i : stockForms())
        if (i.kind().id == kind.id)
            out.push_back(i.form);
    return out;
}

// ---------------------------------------------------------------- the report

report::Report stockFormReport(StockForm form)
{
    report::Report r;
    r.name = QStringLiteral("StockFormRep");
    // The same name makeStockFormQuery gives its query; keep the two equal.
    r.dataset = QStringLiteral("StockFormQry");
    r.page.landscape = true;
    // An A4 sheet on its side is 297 mm wide, less 10 at each side 277, which is pageW. Changing
    // the side margins means changing pageW and the widths of all the tables.
    r.page.setMargins(10, 7, 10, 7);
    r.printIfEmpty = false;
    const FormTable t = tableFor(form);
    columnHeader(r.columnHeader, t);
    detailBand(r.detail, t);
    // One group over the whole document: the totals and the signatures close it once, and the
    // last line goes to the next page with them when they do not fit.
    Band &end = r.addGroup(QString()).footer;
    // `end` refers to the footer inside r, so filling it here fills the report. Both count forms
    // use one title, and their tables already differ through tableFor.
    switch (form) {
    case StockForm::CountSheet:
    case StockForm::CountBlank:
        countTitle(r.title);
        countFooter(end, t, form == StockForm::CountBlank);
        break;
    case StockForm::Variance:
        varianceTitle(r.title);
        varianceFooter(end, t);
        break;
    case StockForm::WriteOff:
        writeOffTitle(r.title);
        writeOffFooter(end, t);
        break;
    case StockForm::Transfer:
        transferTitle(r.title);
        transferFooter(end, t);
        break;
    }
    return r;
}

// Returned unopened: the caller sets the ID parameter first and then opens it. With a parent, the
// parent deletes it; without one, the caller owns it, as stockFormPages does through a unique_ptr.
Query *makeStockFormQuery(Database &db, StockForm form, QObject *parent)
{
    auto *q = new Query(db, QStringLiteral("StockFormQry"), parent);
    q->setSql(linesSql(form));
    return q;
}

// Returns quietly when there is something to print and throws DataError otherwise, with one
// message for a missing document and another for one without lines to show.
void checkStockFormPrintable(Database &db, StockForm form, qint64 doc)
{
    const StockDocKind &k = stockFormInfo(form).kind();
    // Table and column names cannot be bound as parameters, so they are put into the text from the
    // document's kind; the document's key is bound.
    auto there = db.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ?1").arg(k.docTable, k.docKey));
    there.bind(1, doc);
    if (!there.step())
        throw DataError(QStringLiteral("Нет документа «%1» с кодом %2 (%3).").arg(k.title).arg(doc).arg(k.docKey));
    // Uses the same condition as linesSql, so the check agrees with the rows that will be printed.
    // The alias L is needed because the condition names its columns through it.
    auto lines = db.prepare(QStringLiteral("SELECT count(*) FROM %1 L WHERE L.%2 = ?1%3")
                                .arg(k.lineTable, k.docKey,
                                     form == StockForm::Variance ? QStringLiteral(" AND ") + QString::fromLatin1(differs)
                                                                 : QString()));
    lines.bind(1, doc);
    // count(*) without grouping gives one row even when nothing matches, so zero lines arrive as
    // the value 0 and not as a missing row.
    lines.step();
    if (lines.int64(0) > 0)
        return;
    // For the variance this also covers a stocktaking that has no lines, or none counted yet: the
    // filter leaves nothing in either case.
    throw DataError(form == StockForm::Variance
                        ? QStringLiteral("%1: расхождений с учётом нет, сличительная ведомость не нужна.").arg(k.title)
                        : QStringLiteral("%1: в документе нет строк, печатать нечего.").arg(k.title));
}

StockFormTotals stockFormTotals(Database &db, StockForm form, qint64 doc)
{
    StockFormTotals t;
    const bool count = stockFormInfo(form).kind().id == StockDocKind::Id::Stocktaking;
    // Both queries return quantity, book quantity and price in this order, so one loop serves them
    // all; a write-off and a transfer have NULL for the book. The variance is summed over its
    // differing lines alone, as its table prints no others.
    const QString sql = count ? QStringLiteral("SELECT L.KOLVO_FAKT, L.KOLVO_UCH, L.PRICE FROM TOV_INV L WHERE L.ID_INV = ?1%1")
                                    .arg(form == StockForm::Variance ? QStringLiteral(" AND ") + QString::fromLatin1(differs)
                                                                     : QString())
                              : QStringLiteral("SELECT L.KOLVO, NULL, L.PRICE FROM %1 L WHERE L.%2 = ?1")
                                    .arg(stockFormInfo(form).kind().lineTable, stockFormInfo(form).kind().docKey);
    auto st = db.prepare(sql);
    st.bind(1, doc);
    while (st.step()) {
        // Counts lines and not units, with lines still uncounted included, so it equals the last
        // number in the NPP column.
        ++t.lines;
        const QVariant fakt = st.value(0), price = st.value(2);
        const double book = figureOf(st.value(1));
        // An uncounted line adds nothing to the counted side but still adds to the book below.
        if (!fakt.isNull()) {
            t.counted += fakt.toDouble();
            // Adds up sums made line by line with the rule the printed column uses. Multiplying
            // total quantities would not work, as prices differ between lines, and rounding at the
            // end alone could part from the column.
            t.countedSum += lineSum(fakt, price).toDouble();
        }
        t.book += book;
        t.bookSum += amount(book, figureOf(price));
        // An uncounted line is neither surplus nor shortage. Example: counted 8, book 10, price 50
        // gives d = -2, so shortage grows by 2 and shortageSum by 100, next to a counted sum of
        // 400 and a book sum of 500.
        if (count && !fakt.isNull()) {
            const double d = fakt.toDouble() - book;
            if (d > 0) {
                t.surplus += d;
                t.surplusSum += amount(d, figureOf(price));
            } else if (d < 0) {
                // d is negative here, so subtracting it makes the shortage grow; it is kept and
                // printed as a positive figure.
                t.shortage -= d;
                t.shortageSum += amount(-d, figureOf(price));
            }
        }
    }
    // Adding many fractions leaves small binary remainders; passing the sums through kopecks()
    // removes them before they are printed or put into words. Quantities are left as they are.
    for (double *v : {&t.countedSum, &t.bookSum, &t.surplusSum, &t.shortageSum})
        *v = kopecks(*v);
    return t;
}

// ---------------------------------------------------------------- the reader

StockFormReader::StockFormReader()
{
    // The source is a member, and several of the functions below capture `this`. A copied or moved
    // reader would go on using the old object, so it has to stay where it was built.
    setSource(&lines_);
    // Column here is the function type that addColumn takes and not the table struct above, which
    // the class's own scope hides.
    auto col = [&](const char *name, Column c) { addColumn(QString::fromLatin1(name), std::move(c)); };
    auto f = [](const ComputedReader &r, const char *name) { return r.field(QString::fromLatin1(name)); };
    // A null comes out as an empty text, so the columns below test isEmpty() and need no separate
    // test for null.
    auto s = [](const ComputedReader &r, const char *name) { return r.field(QString::fromLatin1(name)).toString().trimmed(); };

    // The head.
    col("FIRM_LINE", [s](const ComputedReader &r) {
        // The numbers get their «ИНН» and «КПП» only when they are filled in; joined() then drops
        // the empty parts along with their commas.
        const QString inn = s(r, "FIRMA_INN"), kpp = s(r, "KPP");
        return QVariant(joined({s(r, "FIRMA"), inn.isEmpty() ? QString() : QStringLiteral("ИНН ") + inn,
                                kpp.isEmpty() ? QString() : QStringLiteral("КПП ") + kpp, s(r, "FIRMA_ADRESS")},
                               QStringLiteral(", ")));
    });
    col("SKLAD_LINE", [s](const ComputedReader &r) { return QVariant(QStringLiteral("склад «%1»").arg(s(r, "NAME_SKLAD"))); });
    col("SKLAD_FROM", [s](const ComputedReader &r) { return QVariant(QStringLiteral("склад «%1»").arg(s(r, "NAME_SKLAD"))); });
    col("SKLAD_TO", [s](const ComputedReader &r) { return QVariant(QStringLiteral("склад «%1»").arg(s(r, "NAME_SKLAD_TO"))); });
    col("DOC_NUMBER", [s](const ComputedReader &r) { return QVariant(s(r, "N_DOC")); });
    col("DOC_DATE", [f](const ComputedReader &r) { return QVariant(dateText(f(r, "DATA_DOC"))); });
    // TIME_INV comes only with a stocktaking, and just the two stocktaking titles use this column.
    // Without a time the date stands alone.
    col("DOC_MOMENT", [f, s](const ComputedReader &r) {
        return QVariant(joined({dateText(f(r, "DATA_DOC")), s(r, "TIME_INV")}, QStringLiteral(" ")));
    });
    // Index 0 is the chairman. Up to four names take a line each, and a missing one prints empty.
    // With six names the last line holds numbers 3, 4 and 5 together, so nobody is lost for want
    // of a line.
    auto member = [s](const ComputedReader &r, int i) {
        const QStringList names = commissionNames(s(r, "KOMISSIA"));
        if (i < 3 || names.size() <= 4)
            return QVariant(i < names.size() ? names[i] : QString());
        return QVariant(names.mid(3).join(QStringLiteral(", "))); // the last line holds the rest
    };
    col("CHAIR", [member](const ComputedReader &r) { return member(r, 0); });
    col("MEMBER1", [member](const ComputedReader &r) { return member(r, 1); });
    col("MEMBER2", [member](const ComputedReader &r) { return member(r, 2); });
    col("MEMBER3", [member](const ComputedReader &r) { return member(r, 3); });

    // The lines.
    col("NPP", [](const ComputedReader &r) { return QVariant(r.rowNumber()); });
    // Goods without a code of their own are shown by their key, so the cell is not left empty.
    col("KOD", [s](const ComputedReader &r) {
        const QString code = s(r, "SHIFR");
        return QVariant(code.isEmpty() ? s(r, "ID_TOVAR") : code);
    });
    // The unit is stored in the line as text; its code and name are looked up in books_, which
    // setQuery must have loaded by then.
    col("OKEI", [this, s](const ComputedReader &r) { return QVariant(books_.unit(s(r, "ED_IZM")).code); });
    col("UNIT", [this, s](const ComputedReader &r) { return QVariant(books_.unit(s(r, "ED_IZM")).name); });
    col("SUM_FAKT", [f](const ComputedReader &r) { return lineSum(f(r, "KOLVO_FAKT"), f(r, "PRICE")); });
    // A missing book quantity is turned into zero before the call, so this prints 0.00, where an
    // uncounted line in SUM_FAKT stays empty: not in the books is a result, not counted yet is
    // not.
    col("SUM_UCH", [f](const ComputedReader &r) {
        return lineSum(QVariant(figureOf(f(r, "KOLVO_UCH"))), f(r, "PRICE"));
    });
    // Bears the name of the query's own column, so that the table prints 0 for a line the books do
    // not have.
    col("KOLVO_UCH", [f](const ComputedReader &r) { return QVariant(figureOf(f(r, "KOLVO_UCH"))); });
    for (const char *typed : {"KOLVO_FAKT", "KOLVO"})
        col(typed, [f, typed](const ComputedReader &r) {
            // Null is the sign of a quantity not entered; a typed 0 is a real result and is
            // printed.
            const QVariant v = f(r, typed);
            return v.isNull() ? emptyCell : v;
        });
    col("SUMMA_L", [f](const ComputedReader &r) { return lineSum(f(r, "KOLVO"), f(r, "PRICE")); });
    // Takes a missing count for 0, which alone would show an uncounted line as a full shortage.
    // The variance query leaves such lines out, and the columns built on this belong to that form
    // only.
    auto diff = [f](const ComputedReader &r) { return figureOf(f(r, "KOLVO_FAKT")) - figureOf(f(r, "KOLVO_UCH")); };
    // A side without a difference stays an empty cell.
    const QVariant none = QString();
    // With 12 counted against 10 in the books this gives 2 and SHORTAGE stays empty; with 8
    // against 10 it is empty and SHORTAGE gives 2.
    col("SURPLUS", [diff, none](const ComputedReader &r) { return diff(r) > 0 ? QVariant(diff(r)) : none; });
    col("SHORTAGE", [diff, none](const ComputedReader &r) { return diff(r) < 0 ? QVariant(-diff(r)) : none; });
    col("SURPLUS_SUM", [diff, f, none](const ComputedReader &r) {
        return diff(r) > 0 ? lineSum(diff(r), f(r, "PRICE")) : none;
    });
    col("SHORTAGE_SUM", [diff, f, none](const ComputedReader &r) {
        return diff(r) < 0 ? lineSum(-diff(r), f(r, "PRICE")) : none;
    });

    // The totals, figures and words.
    col("T_COUNTED", [this](const ComputedReader &) { return QVariant(totals_.counted); });
    // The totals do not depend on the row: they are ready in totals_ before printing begins, so
    // the title and the footer may use them equally.
    col("T_COUNTED_SUM", [this](const ComputedReader &) { return QVariant(totals_.countedSum); });
    col("T_BOOK", [this](const ComputedReader &) { return QVariant(totals_.book); });
    col("T_BOOK_SUM", [this](const ComputedReader &) { return QVariant(totals_.bookSum); });
    col("T_SURPLUS", [this](const ComputedReader &) { return QVariant(totals_.surplus); });
    col("T_SURPLUS_SUM", [this](const ComputedReader &) { return QVariant(totals_.surplusSum); });
    col("T_SHORTAGE", [this](const ComputedReader &) { return QVariant(totals_.shortage); });
    col("T_SHORTAGE_SUM", [this](const ComputedReader &) { return QVariant(totals_.shortageSum); });
    // The figure with its words in brackets, like countWords, but for a whole number that needs no
    // mask.
    col("W_LINES", [this](const ComputedReader &) {
        return QVariant(QStringLiteral("%1 (%2)").arg(totals_.lines).arg(NumberInWords(totals_.lines)));
    });
    col("W_COUNTED", [this](const ComputedReader &) { return QVariant(countWords(totals_.counted)); });
    col("W_COUNTED_SUM", [this](const ComputedReader &) { return QVariant(sumWords(totals_.countedSum)); });
    col("W_SURPLUS_SUM", [this](const ComputedReader &) { return QVariant(sumWords(totals_.surplusSum)); });
    col("W_SHORTAGE_SUM", [this](const ComputedReader &) { return QVariant(sumWords(totals_.shortageSum)); });
    // The declaration names the last line's number, so it takes the same count as W_LINES and the
    // two cannot disagree.
    col("CHECKED_TEXT", [this](const ComputedReader &) {
        return QVariant(QStringLiteral("Все ценности, поименованные в настоящей инвентаризационной описи с № 1 по № %1, "
                                       "комиссией проверены в натуре в моем (нашем) присутствии и внесены в опись, в связи "
                                       "с чем претензий к инвентаризационной комиссии не имею (не имеем). Ценности, "
                                       "перечисленные в описи, находятся на моем (нашем) ответственном хранении.")
                            .arg(totals_.lines));
    });
}

// To be called before a job is laid out, and again after the query is reopened. The totals are
// read by a statement of their own, so `form` and `doc` must be those the query was made for, or
// the totals would not match the rows.
void StockFormReader::setQuery(Database &db, StockForm form, Query *q, qint64 doc)
{
    lines_.setDataset(q);
    books_.load(db);
    totals_ = stockFormTotals(db, form, doc);
}

namespace {

// Shared by the window and the direct path, so both give a job the same title. The reader is
// passed as a pointer and stays the caller's.
report::ReportJob makeJob(StockForm form, const report::Report &r, report::ReportDataReader *reader)
{
    report::ReportJob job(r, reader);
    job.title = stockFormInfo(form).title;
    return job;
}

} // namespace

report::ReportDocument stockFormPages(Database &db, StockForm form, qint64 doc)
{
    // The report, the query and the reader are locals that live until the layout is done. The
    // reader is declared after the query it reads from, so it is destroyed first.
    const report::Report r = stockFormReport(form);
    std::unique_ptr<Query> q(makeStockFormQuery(db, form));
    // The parameter goes in before open(), as it chooses the document whose lines are read.
    q->setParam(QStringLiteral("ID"), doc);
    q->open();
    StockFormReader reader;
    reader.setQuery(db, form, q.get(), doc);
    return layoutJob(makeJob(form, r, &reader));
}

// The layout depends on the form alone and is built once. The query gets this window as its
// parent, which deletes it, and is not opened until job() asks for data.
TStockForm::TStockForm(Database &db, StockForm form, qint64 doc)
    : ReportForm(stockFormInfo(form).title), db_(db), form_(form), doc_(doc), report_(stockFormReport(form)),
      query_(makeStockFormQuery(db, form, this))
{
    query_->setParam(QStringLiteral("ID"), doc);
}

// May be called repeatedly. The job works with the reader kept in this object, so the window has
// to outlive it.
report::ReportJob TStockForm::job()
{
    // The document as stored now: a line typed a moment ago is on the print.
    query_->close();
    query_->open();
    // Reads the units and the totals afresh too; with the lines reopened and the old totals kept,
    // the sums under the table could differ from its rows.
    reader_.setQuery(db_, form_, query_, doc_);
    return makeJob(form_, report_, &reader_);
}

} // namespace varnok
