/*
 * Lays out the universal transfer document as a landscape report and supplies the values its cells
 * print. The band functions place labels and fields by millimetre positions, and a field holds
 * just a column name. UpdReader answers those names row by row, either straight from the query or
 * computed from the sale line, the document header and the seller's details. makeUpdQuery yields
 * one row per sale line with the header repeated on it. updPages lays the form out without a
 * window, while TUpdForm::job hands the same report to its window; both set the status, the query
 * and the code books before making the job.
 */
#include "UpdForm.h"

#include "Dat_mod1.h"
#include "Database.h"
#include "FormLayout.h"
#include "Kopecks.h"
#include "Query.h"

#include <QDate>
#include <cmath>

namespace varnok {

using namespace forms;
using report::Band;
using report::Element;
using report::FrameAll;
using report::FrameBottom;
using report::HAlign;

namespace {

// Printable width of the landscape page between 10 mm margins and its columns, in mm.
constexpr double pageW = 277;
// The order of the entries matters: the split heads, the detail band and the totals row refer to
// columns by index from 0. Index 2 is column «1», index 8 is column «5» and index 12 is column
// «9», so inserting an entry means shifting those indexes too.
struct Column {
    const char *number;  // as the form numbers it: "А", "1а"
    // In mm. The 19 widths add up to 277, which is pageW, so widening one column means narrowing
    // another or the table leaves the printable area.
    double width;
    const char *title;   // empty for the two halves of a split head
    // Either a plain query column, such as NAME_TOVAR, or one that UpdReader computes, such as C5.
    // The name must match one of them exactly.
    const char *field;   // the reader's column
    const char *mask;
    HAlign align;
};
// The 19 columns of the table: 2/2а, 10/10а and 12/12а stand under one head each.
const Column columns[] = {
    {"А", 8, "№ п/п", "NPP", "", HAlign::Center},
    {"Б", 14, "Код товара/ работ, услуг", "KOD", "", HAlign::Center},
    {"1", 33, "Наименование товара (описание выполненных работ, оказанных услуг), имущественного права", "NAME_TOVAR",
     "", HAlign::Left},
    {"1а", 10, "Код вида товара", "VID", "", HAlign::Center},
    {"2", 9, "код", "OKEI", "", HAlign::Center},
    {"2а", 14, "условное обозначение (национальное)", "UNIT", "", HAlign::Center},
    {"3", 14, "Количество (объем)", "KOLVO_TOVAR", "", HAlign::Right},
    {"4", 16, "Цена (тариф) за единицу измерения", "C4", "0.00", HAlign::Right},
    {"5", 20, "Стоимость товаров (работ, услуг), имущественных прав без налога - всего", "C5", "0.00", HAlign::Right},
    {"6", 12, "В том числе сумма акциза", "C6", "", HAlign::Center},
    {"7", 11, "Налоговая ставка", "C7", "", HAlign::Center},
    {"8", 17, "Сумма налога, предъявляемая покупателю", "C8", "0.00", HAlign::Right},
    {"9", 20, "Стоимость товаров (работ, услуг), имущественных прав с налогом - всего", "C9", "0.00", HAlign::Right},
    {"10", 10, "цифровой код", "C10", "", HAlign::Center},
    {"10а", 13, "краткое наименование", "C10A", "", HAlign::Center},
    {"11", 17,
     "Регистрационный номер декларации на товары или регистрационный номер партии товара, подлежащего "
     "прослеживаемости",
     "C11", "", HAlign::Center},
    {"12", 8, "код", "C12", "", HAlign::Center},
    {"12а", 13, "условное обозначение", "C12A", "", HAlign::Center},
    {"13", 18,
     "Количество товара, подлежащего прослеживаемости, в количественной единице измерения товара, используемой в "
     "целях осуществления прослеживаемости",
     "C13", "", HAlign::Center},
};
// Follows the table by itself, unlike the column indexes written out in the functions below.
constexpr int columnCount = int(std::size(columns));

// Left edge of column i in mm, the sum of the widths before it. An i equal to columnCount is
// allowed and gives the table's right edge, 277, which span() needs for the last column.
double colLeft(int i)
{
    double x = 0;
    for (int c = 0; c < i; ++c)
        x += columns[c].width;
    return x;
}
// Width from the left edge of first to the right edge of last, both included: span(0, 7) is 118
// mm, span(13, 18) is 79 mm.
double span(int first, int last) { return colLeft(last + 1) - colLeft(first); }

const report::FontSpec small = report::font(arial, 7);
const report::FontSpec tiny = report::font(arial, 5.5);

// Takes millimetres and returns the element, so callers can chain alignment, frame or wrapping
// onto it.
Element &label(Band &b, double x, double y, double w, double h, const QString &text, const report::FontSpec &f = small)
{
    return b.addLabel(mm(x), mm(y), mm(w), mm(h), text).setFont(f);
}
// A label as wide as its text.
double tight(Band &b, double x, double y, const QString &text, const report::FontSpec &f = small)
{
    // The extra 0.6 mm leaves some room beyond the measured text.
    const Coord w = textWidth(f, text) + mm(0.6);
    b.addLabel(mm(x), mm(y), w, mm(3.4), text).setFont(f);
    // The width is in hundredths of a millimetre, so dividing by 100 gives the label's right edge
    // in mm. Callers start the next element from it, which lets captions of different length be
    // followed closely by their values.
    return x + double(w) / 100.0;
}
// A value written on its line, as a form filled in by hand.
Element &value(Band &b, double x, double y, double w, const QString &column, const report::FontSpec &f = small)
{
    return b.addField(mm(x), mm(y), mm(w), mm(3.4), column).setFont(f).setFrame(FrameBottom);
}
// Small print centred under a signing or value line. It is 2.6 mm high, and callers place it about
// 3.5 mm below the top of that line to clear its 3.4 mm height.
void caption(Band &b, double x, double y, double w, const QString &text)
{
    b.addLabel(mm(x), mm(y), mm(w), mm(2.6), text).setFont(tiny).setAlign(HAlign::Center).setWordWrap();
}
// Right-aligned in an 8 mm box that ends at the given right edge. Lines that carry a number
// reserve 9 mm for it, which leaves a gap of 1 mm.
void number(Band &b, double right, double y, const QString &n)
{
    b.addLabel(mm(right - 8), mm(y), mm(8), mm(3.4), n).setFont(small).setAlign(HAlign::Right);
}

// ---- the head of the form

constexpr double headX = 33;          // the header lines start right of the status box
constexpr double headRight = pageW - 9; // where their values end, before the line's number

void headLine(Band &b, double y, const QString &text, const QString &column, const QString &n)
{
    // The value starts 1 mm after its caption and takes whatever is left up to headRight, so a
    // long caption shortens the field and not the other way round.
    const double x = tight(b, headX, y, text);
    // A firm's full name with its address may be longer than the line: it shrinks to stay whole.
    value(b, x + 1, y, headRight - x - 1, column).setShrinkToFit();
    number(b, pageW, y, n);
}

// A line with a number and a date: "Счет-фактура № … от … (1)".
void numberedLine(Band &b, double y, const QString &text, const QString &numColumn, const QString &dateColumn,
                  const QString &n, const report::FontSpec &f)
{
    double x = tight(b, headX, y, text, f);
    // The number's field runs from x + 1 to x + 41, and «от» follows at x + 43. Below, the date
    // ends at x + 31 and the item number's box covers x + 32 to x + 40, so these offsets have to
    // change together.
    value(b, x + 1, y, 40, numColumn, f);
    x = tight(b, x + 43, y, QStringLiteral("от"), f);
    value(b, x + 1, y, 30, dateColumn, f);
    number(b, x + 40, y, n);
}

void titleBand(Band &b)
{
    // Twelve header lines start at 10 mm in steps of 3.7 mm, so the last one begins at 50.7 and
    // ends at 54.1 mm. One more line would run past the 55 mm of the band and of the vertical
    // rule.
    b.height = mm(55);
    // The status box at the left, with what its two values mean.
    label(b, 0, 0, 30, 10, QStringLiteral("Универсальный передаточный документ"), report::font(arial, 8, true))
        .setWordWrap();
    tight(b, 0, 11, QStringLiteral("Статус:"));
    // Printed from the reader's status, the same value that decides whether the invoice columns
    // are filled.
    b.addField(mm(12), mm(10), mm(9), mm(6), QStringLiteral("STATUS"))
        .setFont(report::font(arial, 11, true))
        .setAlign(HAlign::Center)
        .setFrame(FrameAll);
    label(b, 0, 18, 30, 7, QStringLiteral("1 – счет-фактура и передаточный документ (акт)"), tiny).setWordWrap();
    label(b, 0, 25, 30, 4, QStringLiteral("2 – передаточный документ (акт)"), tiny).setWordWrap();
    b.addVLine(mm(31.5), 0, mm(55));

    label(b, 200, 0, pageW - 200, 7,
          QStringLiteral("Приложение № 1 к постановлению Правительства Российской Федерации от 26 декабря 2011 г. "
                         "№ 1137"),
          tiny)
        .setAlign(HAlign::Right)
        .setWordWrap();
    numberedLine(b, 0, QStringLiteral("Счет-фактура №"), QStringLiteral("N_FAKTURA"), QStringLiteral("SF_DATE"),
                 QStringLiteral("(1)"), report::font(arial, 9, true));
    numberedLine(b, 5, QStringLiteral("Исправление №"), QStringLiteral("FIX_NUM"), QStringLiteral("FIX_DATE"),
                 QStringLiteral("(1а)"), small);
    struct Line {
        const char *text, *column, *n;
    };
    // ADRESS_1 is the seller's address and ADRESS the buyer's, as the query aliases them. Captions
    // and item numbers hold Cyrillic and go through fromUtf8; column names are plain Latin.
    static const Line lines[] = {
        {"Продавец", "FIRMA", "(2)"},
        {"Адрес", "ADRESS_1", "(2а)"},
        {"ИНН/КПП продавца", "SELLER_INN", "(2б)"},
        {"Грузоотправитель и его адрес", "SHIPPER", "(3)"},
        {"Грузополучатель и его адрес", "CONSIGNEE", "(4)"},
        {"К платежно-расчетному документу", "PAY_DOC", "(5)"},
        {"Документ об отгрузке", "SHIP_DOC", "(5а)"},
        {"Покупатель", "CLIENT", "(6)"},
        {"Адрес", "ADRESS", "(6а)"},
        {"ИНН/КПП покупателя", "BUYER_INN", "(6б)"},
        {"Валюта: наименование, код", "CURRENCY", "(7)"},
        {"Идентификатор государственного контракта, договора (соглашения) (при наличии)", "CONTRACT", "(8)"},
    };
    double y = 10;
    for (const Line &l : lines) {
        headLine(b, y, QString::fromUtf8(l.text), QString::fromLatin1(l.column), QString::fromUtf8(l.n));
        y += 3.7;
    }
}

// ---- the table

void columnHeader(Band &b)
{
    // The titles take 22 mm and the row of column numbers 3.5 mm below them. In a split head the
    // group title fills the upper 11 mm and the titles of the two halves the lower 11 mm.
    const double titleH = 22, numberH = 3.5, splitH = 11;
    b.height = mm(titleH + numberH);
    auto cell = [&](double x, double y, double w, double h, const QString &text) {
        label(b, x, y, w, h, text, report::font(arial, 5)).setAlign(HAlign::Center).setFrame(FrameAll).setWordWrap();
    };
    // Split heads: the group title over the two halves.
    struct Split {
        // Index of the left half in columns; the right half has to be the next entry.
        int first;
        const char *title;
    };
    static const Split splits[] = {
        {4, "Единица измерения"},
        {13, "Страна происхождения товара"},
        {16, "Количественная единица измерения товара, используемая в целях осуществления прослеживаемости"},
    };
    // Finds the group for either of its halves, so 4 and 5 both give «Единица измерения». Null
    // means an ordinary column with a head of full height.
    auto splitAt = [](int i) -> const Split * {
        for (const Split &s : splits)
            if (i == s.first || i == s.first + 1)
                return &s;
        return nullptr;
    };
    for (int i = 0; i < columnCount; ++i) {
        const Column &c = columns[i];
        const double x = colLeft(i);
        if (const Split *s = splitAt(i)) {
            // The group title is drawn once, with the left half, and spans both: for index 4 that
            // is 9 + 14 = 23 mm. Drawing it for the right half as well would put a second cell
            // over the neighbouring column.
            if (i == s->first)
                cell(x, 0, span(i, i + 1), splitH, QString::fromUtf8(s->title));
            cell(x, splitH, c.width, titleH - splitH, QString::fromUtf8(c.title));
        } else {
            cell(x, 0, c.width, titleH, QString::fromUtf8(c.title));
        }
        cell(x, titleH, c.width, numberH, QString::fromUtf8(c.number));
    }
}

// One framed cell per column at the same left edges as the header, so the two line up. The mask
// comes from the table and is empty for columns without a money format.
void detailBand(Band &b)
{
    b.height = mm(4.2);
    for (int i = 0; i < columnCount; ++i) {
        const Column &c = columns[i];
        Element &e = b.addField(mm(colLeft(i)), 0, mm(c.width), mm(4.2), QString::fromLatin1(c.field))
                         .setFont(small)
                         .setAlign(c.align)
                         .setFrame(FrameAll)
                         .setMask(QString::fromLatin1(c.mask));
        if (i == 9 || i == 10)
            e.setFont(report::font(arial, 6)); // «без акциза», «без НДС» whole in their narrow cells
        // A long name or declaration wraps in its cell, and the row grows with it.
        if (i == 2 || i == 15)
            e.setAutoStretch();
    }
}

// ---- totals, signatures and the transfer part: one block after the last line

struct Person {
    const char *position, *name; // the reader's columns; empty: a blank line to sign on
};

// "(должность) (подпись) (ф.и.о.)" on one line, with the item's number at the right.
void signLine(Band &b, double x, double y, double w, const Person &p, const QString &n)
{
    // The last 9 mm belong to the item number and the rest is split in three. With w = 133.5 each
    // part is 41.5 mm, of which 39.5 mm is ruled and 2 mm separates it from the next.
    const double part = (w - 9) / 3;
    const QString pos = QString::fromLatin1(p.position), name = QString::fromLatin1(p.name);
    // An empty column name draws a ruled blank label instead of a field, since there is no value
    // to ask the reader for.
    auto blank = [&](double px, const QString &column) {
        if (column.isEmpty())
            b.addLabel(mm(px), mm(y), mm(part - 2), mm(3.4), QString()).setFrame(FrameBottom);
        else
            value(b, px, y, part - 2, column).setAlign(HAlign::Center);
    };
    blank(x, pos);
    // The signature place is blank on both sides of the form, whatever the person's columns are.
    blank(x + part, QString());
    blank(x + 2 * part, name);
    number(b, x + w, y, n);
    caption(b, x, y + 3.5, part - 2, QStringLiteral("(должность)"));
    caption(b, x + part, y + 3.5, part - 2, QStringLiteral("(подпись)"));
    caption(b, x + 2 * part, y + 3.5, part - 2, QStringLiteral("(ф.и.о.)"));
}

void footerBand(Band &b)
{
    // The totals row continues the table.
    const double rowH = 4.5;
    // A cell over columns first to last, at the top of the band. Together with figure() the cells
    // cover the table's whole width: 118 + 20 + 23 + 17 + 20 + 79 = 277 mm.
    auto frame = [&](int first, int last, const QString &text, HAlign a = HAlign::Left) -> Element & {
        return label(b, colLeft(first), 0, span(first, last), rowH, text).setFrame(FrameAll).setAlign(a);
    };
    // Takes its place and width from the column above it, so a total stays under its figures when
    // widths change.
    auto figure = [&](int col, const char *field) {
        b.addField(mm(colLeft(col)), 0, mm(columns[col].width), mm(rowH), QString::fromLatin1(field))
            .setFont(small)
            .setFrame(FrameAll)
            .setAlign(HAlign::Right)
            .setMask(QStringLiteral("0.00"));
    };
    frame(0, 7, QStringLiteral("Всего к оплате (9)")).setBold();
    figure(8, "T5");
    frame(9, 10, QStringLiteral("Х"), HAlign::Center);
    figure(11, "T8");
    figure(12, "T9");
    frame(13, columnCount - 1, QString());

    // The invoice part's signatures.
    const double half = pageW / 2, y1 = 6.5, y2 = 13.5;
    // The signer's title gets 40 mm and the remaining width is halved between the signature and
    // the name. At w = 134.5 each half is 46.75 mm, 2 mm of it a gap.
    auto signer = [&](double x, double y, double w, const QString &who, const char *nameColumn) {
        label(b, x, y - 0.4, 40, 7.5, who).setWordWrap();
        const double sx = x + 41, part = (w - 41) / 2;
        b.addLabel(mm(sx), mm(y + 1), mm(part - 2), mm(3.4), QString()).setFrame(FrameBottom);
        value(b, sx + part, y + 1, part - 2, QString::fromLatin1(nameColumn)).setAlign(HAlign::Center);
        caption(b, sx, y + 4.5, part - 2, QStringLiteral("(подпись)"));
        caption(b, sx + part, y + 4.5, part - 2, QStringLiteral("(ф.и.о.)"));
    };
    signer(0, y1, half - 4, QStringLiteral("Руководитель организации или иное уполномоченное лицо"), "HEAD");
    signer(half + 2, y1, half - 2, QStringLiteral("Главный бухгалтер или иное уполномоченное лицо"), "ACCOUNTANT");
    signer(0, y2, half - 4, QStringLiteral("Индивидуальный предприниматель или иное уполномоченное лицо"), "IP_NAME");
    value(b, half + 2, y2 + 1, half - 2, QStringLiteral("IP_CERT")).setAlign(HAlign::Center);
    caption(b, half + 2, y2 + 4.5, half - 2,
            QStringLiteral("(реквизиты свидетельства о государственной регистрации индивидуального предпринимателя)"));
    b.addHLine(0, mm(20.5), mm(pageW)).setPen(30);

    // The transfer part: its basis and cargo across, then who hands over and who receives.
    double y = 21.5;
    // Draws one line over the full page width and moves y down by 7 mm. It captures y by
    // reference, so the order of the calls is the order on paper: 21.5, then 28.5, leaving 35.5
    // for the two sides.
    auto across = [&](const QString &text, const char *column, const QString &n, const QString &under) {
        const double x = tight(b, 0, y, text);
        value(b, x + 1, y, pageW - x - 10, QString::fromLatin1(column));
        number(b, pageW, y, n);
        caption(b, x + 1, y + 3.5, pageW - x - 10, under);
        y += 7;
    };
    across(QStringLiteral("Основание передачи (сдачи) / получения (приемки)"), "BASIS", QStringLiteral("[8]"),
           QStringLiteral("(договор; доверенность и др.)"));
    across(QStringLiteral("Данные о транспортировке и грузе"), "CARGO", QStringLiteral("[9]"),
           QStringLiteral("(транспортная накладная, поручение экспедитору, экспедиторская / складская расписка и др. / "
                          "масса нетто/ брутто груза, если не приведены ссылки на транспортные документы, содержащие "
                          "эти сведения)"));

    // One half of the transfer part. The loop below draws both halves with the same steps, so they
    // differ just in these texts, columns and starting number.
    struct Side {
        double x;
        const char *passed, *dateText, *other, *otherNote, *composerNote;
        Person hands, responsible;
        const char *date, *composer;
        int first; // the number of its first item
    };
    const double w = half - 5;
    // The receiving side has empty columns for its people and date, which print as ruled blanks to
    // fill in by hand. Its composer line is filled from the buyer's details.
    const Side sides[2] = {
        {0, "Товар (груз) передал / услуги, результаты работ, права сдал", "Дата отгрузки, передачи (сдачи)",
         "Иные сведения об отгрузке, передаче",
         "(ссылки на неотъемлемые приложения, сопутствующие документы, иные документы и т.п.)",
         "(может не заполняться при проставлении печати в М.П., может быть указан ИНН / КПП)",
         {"PASSED_POS", "PASSED_NAME"}, {"RESP_POS", "RESP_NAME"}, "SHIP_DATE", "COMPOSER", 10},
        {half + 5, "Товар (груз) получил / услуги, результаты работ, права принял", "Дата получения (приемки)",
         "Иные сведения о получении, приемке",
         "(информация о наличии/отсутствии претензии; ссылки на неотъемлемые приложения, и другие документы и т.п.)",
         "(может не заполняться при проставлении печати в М.П., может быть указан ИНН / КПП)",
         {"", ""}, {"", ""}, "", "BUYER_COMPOSER", 15},
    };
    const double top = y;
    b.addVLine(mm(half), mm(top), mm(52));
    for (const Side &s : sides) {
        // Both sides start from the same height; without this reset the right one would begin
        // below the left.
        y = top;
        // Captures the side, so k counts from its first item: the left side prints [10] to [14]
        // and the right one [15] to [19].
        auto n = [&](int k) { return QStringLiteral("[%1]").arg(s.first + k); };
        label(b, s.x, y, w, 3.4, QString::fromUtf8(s.passed));
        signLine(b, s.x, y + 3.6, w, s.hands, n(0));
        y += 11;
        const double dx = tight(b, s.x, y, QString::fromUtf8(s.dateText));
        // Tests for an empty string by its first character. The receiving side has no date column
        // and gets a blank line of the same width.
        if (*s.date)
            value(b, dx + 1, y, 30, QString::fromLatin1(s.date)).setAlign(HAlign::Center);
        else
            b.addLabel(mm(dx + 1), mm(y), mm(30), mm(3.4), QString()).setFrame(FrameBottom);
        number(b, s.x + w, y, n(1));
        y += 5;
        label(b, s.x, y, w, 3.4, QString::fromUtf8(s.other));
        b.addLabel(mm(s.x), mm(y + 3.6), mm(w - 9), mm(3.4), QString()).setFrame(FrameBottom);
        number(b, s.x + w, y + 3.6, n(2));
        caption(b, s.x, y + 7.1, w - 9, QString::fromUtf8(s.otherNote));
        y += 11;
        label(b, s.x, y, w, 3.4, QStringLiteral("Ответственный за правильность оформления факта хозяйственной жизни"));
        signLine(b, s.x, y + 3.6, w, s.responsible, n(3));
        y += 11;
        label(b, s.x, y, w, 3.4,
              QStringLiteral("Наименование экономического субъекта – составителя документа (в т.ч. комиссионера / "
                             "агента)"));
        value(b, s.x, y + 3.6, w - 9, QString::fromLatin1(s.composer)).setAlign(HAlign::Center);
        number(b, s.x + w, y + 3.6, n(4));
        caption(b, s.x, y + 7.1, w - 9, QString::fromUtf8(s.composerNote));
        y += 11;
        label(b, s.x + 10, y, 12, 3.4, QStringLiteral("М.П."));
    }
    // Each side moves y down by 49 mm in all, so y is 35.5 + 49 = 84.5 whichever side came last.
    // The 4 mm more hold the 3.4 mm «М.П.» label, giving 88.5 mm.
    b.height = mm(y + 4);
}

// A null value or one that is not a date gives an empty string, so the line stays blank.
QString dateText(const QVariant &v)
{
    const QDate d = v.toDate();
    return d.isValid() ? d.toString(QStringLiteral("dd.MM.yyyy")) : QString();
}

// Trims both parts and puts the separator in just when neither is empty, so an INN without a KPP
// prints with no trailing slash.
QString joined(const QString &a, const QString &b, const QString &sep)
{
    const QString x = a.trimmed(), y = b.trimmed();
    return x.isEmpty() ? y : y.isEmpty() ? x : x + sep + y;
}

// Requires exactly "Y". A seller with no FIRMA_DOP row has a null here and counts as an
// organisation.
bool entrepreneur(const ComputedReader &r) { return r.field(QStringLiteral("IP")).toString() == QLatin1String("Y"); }

} // namespace

// Turns the whole number of kopecks back into roubles. When the rounding reports that it is not
// exact, the value comes back unrounded.
double kopecks(double v)
{
    // The one rounding every printed amount goes through.
    const Kopecks k = roundToKopecks(v);
    return k.exact ? double(k.total) / 100 : v;
}

// Splits a line's sum, which includes the tax, into the form's figures. With quantity 3, sum 120
// and tax 20 the gross is 120, the net 100 and the price 33.33. The price is derived from the net
// and rounded, so price times quantity may differ from the net by some kopecks, here 99.99 against
// 100.
UpdLine updLine(const QVariant &kolvo, const QVariant &summa, const QVariant &nds, const QVariant &summaNds)
{
    UpdLine l;
    // Without a sum nothing can be derived, so the figures stay as UpdLine initialises them.
    if (summa.isNull())
        return l;
    const double gross = kopecks(summa.toDouble());
    const double tax = nds.isNull() || summaNds.isNull() ? 0.0 : kopecks(summaNds.toDouble());
    l.gross = gross;
    // No rate and a zero tax differ: a null rate prints the text for no VAT and leaves the net
    // equal to the gross, while a rate with a null tax sum prints the number 0.
    l.tax = nds.isNull() ? QVariant(vatRateText(QVariant())) : QVariant(tax);
    // Rounded again because a difference of two rounded doubles can carry binary noise: 0.3 - 0.1
    // is not exactly 0.2.
    l.net = kopecks(gross - tax);
    const double k = kolvo.isNull() ? 0.0 : kolvo.toDouble();
    // A missing or zero quantity leaves the price unset and avoids a division by zero.
    if (k != 0)
        l.price = kopecks(l.net.toDouble() / k);
    return l;
}

report::Report updReport()
{
    report::Report r;
    r.name = QStringLiteral("UpdRep");
    // The same name that makeUpdQuery gives its query.
    r.dataset = QStringLiteral("UpdQry");
    r.page.landscape = true;
    // The 10 mm at the left and right are the margins that pageW is measured between, so the two
    // have to change together.
    r.page.setMargins(10, 7, 10, 7);
    r.printIfEmpty = false;
    titleBand(r.title);
    columnHeader(r.columnHeader);
    detailBand(r.detail);
    // One group over the whole document: the totals and the signature part close it once,
    // and the last line goes to the next page with them when they do not fit.
    footerBand(r.addGroup(QString()).footer);
    return r;
}

// Returns the query unopened and with ID_SALE not yet set; that is left to the caller. The parent,
// if given, takes ownership.
Query *makeUpdQuery(Database &db, QObject *parent)
{
    auto *q = new Query(db, QStringLiteral("UpdQry"), parent);
    // The join needs a FIRMA row with SEL '+', or no line comes back. Goods and further details
    // are left joins, so a line survives without them, and min(ID_FIRMA_DOP) takes a single row so
    // that lines are not repeated. N_LINES and N_VAT count over the whole document and are the
    // same on each row. Sorting ends with ID_TOVAR_SALE, which keeps lines of equal name in a
    // steady order for their numbering.
    q->setSql(QStringLiteral(
        "SELECT C.CLIENT, C.ADRESS, C.INN, D.DATA_SALE, D.N_FAKTURA, D.N_NAKLAD, D.N_ORDER, D.DOC_SUMMA, "
        "D.DOC_NDS, D.DOC_ALL_SUMMA, T.ID_TOVAR, T.NAME_TOVAR, T.KOLVO_TOVAR, T.PRICE, T.SUMMA, T.COUNTRY, "
        "T.N_DECLAR, T.NDS, T.SUMMA_NDS, T.ALL_SUMMA, G.SHIFR, G.ED_IZM, "
        "F.FIRMA, F.ADRESS AS ADRESS_1, F.INN AS INN_1, F.DIREKTOR, F.BUHGALTER, "
        "X.KPP, X.DOLZHNOST, X.PEREDAL_DOLZH, X.PEREDAL, X.IP, X.SVID_IP, "
        "(SELECT count(*) FROM TOV_SALE L WHERE L.ID_SALE = D.ID_SALE) AS N_LINES, "
        "(SELECT count(*) FROM TOV_SALE L WHERE L.ID_SALE = D.ID_SALE AND L.NDS IS NOT NULL) AS N_VAT "
        "FROM CLIENT C JOIN DOC_SALE D ON C.ID_CLIENT = D.ID_CLIENT "
        "JOIN TOV_SALE T ON T.ID_SALE = D.ID_SALE JOIN FIRMA F ON F.SEL = '+' "
        "LEFT JOIN TOVAR G ON G.ID_TOVAR = T.ID_TOVAR "
        "LEFT JOIN FIRMA_DOP X ON X.ID_FIRMA_DOP = (SELECT min(ID_FIRMA_DOP) FROM FIRMA_DOP WHERE ID_FIRMA = F.rowid) "
        "WHERE D.ID_SALE = :ID_SALE ORDER BY T.NAME_TOVAR COLLATE RU, T.ID_TOVAR_SALE"));
    return q;
}

UpdReader::UpdReader()
{
    // Names not added below, such as FIRMA or NAME_TOVAR, are answered by the query's own columns.
    setSource(&lines_);
    // Column here is the reader's function type: inside a member function the class scope is
    // searched before the table's struct of the same name.
    auto col = [&](const char *name, Column c) { addColumn(QString::fromLatin1(name), std::move(c)); };
    // The column functions outlive this constructor, so they capture these small helpers by value
    // and not by reference.
    auto f = [](const ComputedReader &r, const char *name) { return r.field(QString::fromLatin1(name)); };
    auto s = [](const ComputedReader &r, const char *name) {
        return r.field(QString::fromLatin1(name)).toString().trimmed();
    };
    // Blanks a value that belongs to the invoice when the status is 2. The status is read at the
    // time a cell is asked for, so setStatus works after construction.
    auto invoiceOnly = [this](QVariant v) { return status_ == 2 ? QVariant(QString()) : v; };
    // Computed afresh for each cell, so C4, C5, C8 and C9 of one row come from the same rounding
    // and agree with each other.
    auto line = [f](const ComputedReader &r) {
        return updLine(f(r, "KOLVO_TOVAR"), f(r, "SUMMA"), f(r, "NDS"), f(r, "SUMMA_NDS"));
    };

    col("STATUS", [this](const ComputedReader &) { return QVariant(QString::number(status_)); });
    col("SF_DATE", [f](const ComputedReader &r) { return QVariant(dateText(f(r, "DATA_SALE"))); });
    col("FIX_NUM", [](const ComputedReader &) { return QVariant(QStringLiteral("--")); });
    col("FIX_DATE", [](const ComputedReader &) { return QVariant(QStringLiteral("--")); });
    col("SELLER_INN", [s](const ComputedReader &r) { return QVariant(joined(s(r, "INN_1"), s(r, "KPP"), QStringLiteral("/"))); });
    col("SHIPPER", [](const ComputedReader &) { return QVariant(QStringLiteral("он же")); });
    col("CONSIGNEE", [s](const ComputedReader &r) {
        return QVariant(joined(s(r, "CLIENT"), s(r, "ADRESS"), QStringLiteral(", ")));
    });
    // The order number with the sale's date; without an order number the line stays empty.
    col("PAY_DOC", [s, f, invoiceOnly](const ComputedReader &r) {
        const QString n = s(r, "N_ORDER");
        return invoiceOnly(n.isEmpty() ? QString() : QStringLiteral("№ %1 от %2").arg(n, dateText(f(r, "DATA_SALE"))));
    });
    col("SHIP_DOC", [s, f](const ComputedReader &r) {
        const qint64 n = f(r, "N_LINES").toLongLong();
        // A document of five lines prints 1–5, a single line just 1. The range matches the NPP
        // numbers, as both count the lines of this sale.
        const QString range = n > 1 ? QStringLiteral("1–%1").arg(n) : QStringLiteral("1");
        // Filling all three places in one arg() call keeps a percent sign inside a document number
        // from being taken for a placeholder.
        return QVariant(QStringLiteral("№ п/п %1 № %2 от %3").arg(range, s(r, "N_NAKLAD"), dateText(f(r, "DATA_SALE"))));
    });
    col("BUYER_INN", [s](const ComputedReader &r) { return QVariant(s(r, "INN")); });
    col("CURRENCY", [](const ComputedReader &) { return QVariant(QStringLiteral("Российский рубль, 643")); });
    col("CONTRACT", [](const ComputedReader &) { return QVariant(QString()); });

    col("NPP", [](const ComputedReader &r) { return QVariant(r.rowNumber()); });
    // Goods without a SHIFR, or lines whose goods are no longer in TOVAR, fall back to the line's
    // ID_TOVAR.
    col("KOD", [s](const ComputedReader &r) {
        const QString code = s(r, "SHIFR");
        return QVariant(code.isEmpty() ? s(r, "ID_TOVAR") : code);
    });
    col("VID", [](const ComputedReader &) { return QVariant(QString()); });
    // Looks the unit up in the code books, so loadBooks has to run before the rows are read; the
    // country columns below depend on it in the same way.
    col("OKEI", [this, s](const ComputedReader &r) { return QVariant(books_.unit(s(r, "ED_IZM")).code); });
    col("UNIT", [this, s](const ComputedReader &r) { return QVariant(books_.unit(s(r, "ED_IZM")).name); });
    col("C4", [line](const ComputedReader &r) { return line(r).price; });
    col("C5", [line](const ComputedReader &r) { return line(r).net; });
    col("C6", [](const ComputedReader &) { return QVariant(QStringLiteral("без акциза")); });
    col("C7", [f, invoiceOnly](const ComputedReader &r) { return invoiceOnly(vatRateText(f(r, "NDS"))); });
    col("C8", [line, invoiceOnly](const ComputedReader &r) { return invoiceOnly(line(r).tax); });
    col("C9", [line](const ComputedReader &r) { return line(r).gross; });
    col("C10", [this, s, invoiceOnly](const ComputedReader &r) { return invoiceOnly(books_.country(s(r, "COUNTRY")).code); });
    col("C10A", [this, s, invoiceOnly](const ComputedReader &r) { return invoiceOnly(books_.country(s(r, "COUNTRY")).name); });
    col("C11", [s, invoiceOnly](const ComputedReader &r) { return invoiceOnly(s(r, "N_DECLAR")); });
    // Columns the form has but this data does not fill. They are defined so that the cells have a
    // name to ask for and print empty.
    for (const char *empty : {"C12", "C12A", "C13", "BASIS", "CARGO"})
        col(empty, [](const ComputedReader &) { return QVariant(QString()); });

    // The document's totals, to the kopeck: 9 and 8 as the header keeps them, 5 their difference.
    col("T9", [f](const ComputedReader &r) {
        const QVariant v = f(r, "DOC_SUMMA");
        return v.isNull() ? QVariant() : QVariant(kopecks(v.toDouble()));
    });
    // Counts the lines that have a VAT rate. With none the tax is 0 whatever DOC_NDS holds, just
    // as updLine ignores the tax sum of a line without a rate.
    auto vatTotal = [f](const ComputedReader &r) {
        return f(r, "N_VAT").toLongLong() == 0 ? 0.0 : kopecks(f(r, "DOC_NDS").toDouble());
    };
    // Shows the no-VAT text when no line has a rate, otherwise the amount; under status 2 it is
    // blank like column 8 above it.
    col("T8", [f, vatTotal, invoiceOnly](const ComputedReader &r) {
        return invoiceOnly(f(r, "N_VAT").toLongLong() == 0 ? QVariant(vatRateText(QVariant())) : QVariant(vatTotal(r)));
    });
    // Subtracts the tax even under status 2, where T8 itself is blank. With DOC_SUMMA 1200 and
    // DOC_NDS 200 it prints 1000.
    col("T5", [f, vatTotal](const ComputedReader &r) {
        const QVariant v = f(r, "DOC_SUMMA");
        return v.isNull() ? QVariant() : QVariant(kopecks(kopecks(v.toDouble()) - vatTotal(r)));
    });

    // Who signs: an entrepreneur signs alone, with the certificate's details.
    col("HEAD", [s](const ComputedReader &r) { return QVariant(entrepreneur(r) ? QString() : s(r, "DIREKTOR")); });
    col("ACCOUNTANT", [s](const ComputedReader &r) { return QVariant(entrepreneur(r) ? QString() : s(r, "BUHGALTER")); });
    // An entrepreneur's name is kept in DIREKTOR too; it moves from the manager's line to this
    // one.
    col("IP_NAME", [s](const ComputedReader &r) { return QVariant(entrepreneur(r) ? s(r, "DIREKTOR") : QString()); });
    col("IP_CERT", [s](const ComputedReader &r) { return QVariant(entrepreneur(r) ? s(r, "SVID_IP") : QString()); });
    // Chosen by whether PEREDAL is filled, not by its position, so that position and name describe
    // the same person. A named person without a position prints a blank one and not the
    // director's.
    col("PASSED_POS", [s](const ComputedReader &r) {
        return QVariant(s(r, "PEREDAL").isEmpty() ? s(r, "DOLZHNOST") : s(r, "PEREDAL_DOLZH"));
    });
    col("PASSED_NAME", [s](const ComputedReader &r) {
        const QString name = s(r, "PEREDAL");
        return QVariant(name.isEmpty() ? s(r, "DIREKTOR") : name);
    });
    col("RESP_POS", [s](const ComputedReader &r) { return QVariant(s(r, "DOLZHNOST")); });
    col("RESP_NAME", [s](const ComputedReader &r) { return QVariant(s(r, "DIREKTOR")); });
    col("SHIP_DATE", [f](const ComputedReader &r) { return QVariant(dateText(f(r, "DATA_SALE"))); });
    // Adds the codes after the firm's name, and leaves out the «ИНН/КПП» words when neither code
    // is there.
    col("COMPOSER", [s](const ComputedReader &r) {
        const QString codes = joined(s(r, "INN_1"), s(r, "KPP"), QStringLiteral("/"));
        return QVariant(codes.isEmpty() ? s(r, "FIRMA") : QStringLiteral("%1, ИНН/КПП %2").arg(s(r, "FIRMA"), codes));
    });
    col("BUYER_COMPOSER", [s](const ComputedReader &r) {
        const QString inn = s(r, "INN");
        return QVariant(inn.isEmpty() ? s(r, "CLIENT") : QStringLiteral("%1, ИНН %2").arg(s(r, "CLIENT"), inn));
    });
}

// The pointer may be null: TUpdForm::job passes it on when it has no query to print.
void UpdReader::setQuery(Query *q) { lines_.setDataset(q); }

namespace {

// Shared by updPages and the window, so both give the job the same title.
report::ReportJob makeJob(const report::Report &r, report::ReportDataReader *reader)
{
    report::ReportJob job(r, reader);
    job.title = QStringLiteral("УПД");
    return job;
}

} // namespace

// The query must already have its ID_SALE, since it is not set here. The reader lives until
// layoutJob returns, which is long enough because the layout is done by then.
report::ReportDocument updPages(Query &query, int status)
{
    const report::Report r = updReport();
    UpdReader reader;
    reader.setStatus(status);
    reader.setQuery(&query);
    reader.loadBooks(query.database());
    return layoutJob(makeJob(r, &reader));
}

TUpdForm::TUpdForm(int s) : ReportForm(QString()), UpdRep(updReport()), status(s) {}

// A query given from outside takes precedence. Without one the form makes its own over the current
// document, and if DataModule2 is missing too, the job is built with no query.
report::ReportJob TUpdForm::job()
{
    Query *q = external_;
    if (!q && DataModule2) {
        // The current document as stored, as the other forms read it.
        if (!own_) {
            // Made once, at the first job that needs it, and owned by this form as its parent.
            own_ = makeUpdQuery(DataModule2->database(), this);
            own_->setDataSource(DataModule2->DocSr);
        }
        // Closing first makes open() run the query again, so a later preview or print shows the
        // document as stored now and not the rows read before.
        own_->close();
        own_->open();
        q = own_;
    }
    reader_.setStatus(status);
    reader_.setQuery(q);
    // The books come from the database of the query in use, so with no query there is nothing to
    // load them from.
    if (q)
        reader_.loadBooks(q->database());
    return makeJob(UpdRep, &reader_);
}

} // namespace varnok
