/*
 * Draws the parts that the cash orders have in common onto a report band. Callers give positions
 * in millimetres; the Sheet methods convert them with mm() and add labels, fields, frames and
 * lines, some returning the element for further styling. The free functions lay out the head of
 * the form at fixed heights, so moving one piece means checking its neighbours.
 */
#include "CashOrderSheet.h"

#include "TextMeasurer.h"

namespace varnok::forms::cashorder {

using report::FrameAll;
using report::FrameBottom;
using report::HAlign;

double Sheet::label(double x, double y, const QString &text, const FontSpec &f)
{
    // The measured width is divided by 100 to get millimetres, with 0.3 added: a measure of 1250
    // gives 12.8, so a label at x = 10 returns 22.8, where the next element can start.
    const double w = textWidth(f, text) / 100.0 + 0.3;
    b.addLabel(mm(x), mm(y), mm(w), mm(4), text).setFont(f);
    return x + w;
}

Element &Sheet::field(double x, double y, double w, const QString &name, const FontSpec &f)
{
    return b.addField(mm(x), mm(y), mm(w), mm(4), name).setFont(f);
}

Element &Sheet::lined(double x, double y, double w, const QString &name, const FontSpec &f)
{
    return field(x, y, w, name, f).setFrame(FrameBottom);
}

Element &Sheet::expression(double x, double y, double w, const QString &formula)
{
    return b.addExpression(mm(x), mm(y), mm(w), mm(4), formula).setFont(dataFont);
}

Element &Sheet::box(double x, double y, double w, double h, const QString &text, const FontSpec &f)
{
    return b.addLabel(mm(x), mm(y), mm(w), mm(h), text).setFont(f).setFrame(FrameAll).setAlign(HAlign::Center);
}

void Sheet::line(double x, double y, double w) { b.addHLine(mm(x), mm(y), mm(w)); }

void Sheet::caption(double x, double y, double w, const QString &text)
{
    b.addLabel(mm(x), mm(y), mm(w), mm(3), text).setFont(captionFont).setAlign(HAlign::Center);
}

void Sheet::signLine(double x, double y, double w, const QString &text)
{
    // The caption starts 0.2 mm under the line and is 3 mm high, so a line at y = 22 takes the
    // sheet down to 25.2.
    line(x, y, w);
    caption(x, y + 0.2, w, text);
}

void formReference(Sheet &s, double x, double w, const QString &form)
{
    // The blanks break the text after the form's number, as the printed forms do.
    s.b.addLabel(mm(x), 0, mm(w), mm(9),
                 QStringLiteral("Унифицированная форма № %1              Утверждена постановлением "
                                "Госкомстата России от 18.08.98 г. №88")
                     .arg(form))
        .setFont(captionFont)
        .setWordWrap();
}

void codeBox(Sheet &s, double x, const QString &okud, const QString &okpoField)
{
    // Four cells of 4 mm stand under each other, from 10 down to 26. The texts at the left end 1
    // mm before x, and the longer one starts at x - 30, so x must be at least 30.
    s.box(x, 10, 24, 4, QStringLiteral("Код"));
    s.box(x, 14, 24, 4, okud);
    if (okpoField.isEmpty())
        s.box(x, 18, 24, 4, QString());
    else
        s.b.addField(mm(x), mm(18), mm(24), mm(4), okpoField).setFont(dataFont).setFrame(FrameAll).setAlign(HAlign::Center);
    s.box(x, 22, 24, 4, QString());
    s.b.addLabel(mm(x - 30), mm(14), mm(29), mm(4), QStringLiteral("Форма по ОКУД")).setFont(dataFont).setAlign(HAlign::Right);
    s.b.addLabel(mm(x - 20), mm(18), mm(19), mm(4), QStringLiteral("по ОКПО")).setFont(dataFont).setAlign(HAlign::Right);
}

void firmLines(Sheet &s, double firmWidth, double unitWidth)
{
    // The field's box runs from 18 to 22, so its lower edge meets the signing line drawn next.
    s.field(0, 18, firmWidth, QStringLiteral("FIRMA")).setAutoStretch();
    s.signLine(0, 22, firmWidth, QStringLiteral("организация"));
    s.signLine(0, 29, unitWidth, QStringLiteral("структурное подразделение"));
}

void titleCells(Sheet &s, const QString &title, double x, const QString &numberField, const QString &dateField)
{
    s.label(0, 37.5, title, titleFont);
    // The leading blanks make each title wrap onto two centred lines.
    s.box(x, 33, 24, 7.5, QStringLiteral("                 Номер документа   ")).setWordWrap();
    s.box(x + 24, 33, 24, 7.5, QStringLiteral("             Дата      составления")).setWordWrap();
    // The values start at 40.5, where the title cells end (33 + 7.5), and reach 45, which is 1 mm
    // above the accounting table's default top of 46.
    for (auto [at, name] : {std::pair{x, numberField}, std::pair{x + 24, dateField}})
        s.b.addField(mm(at), mm(40.5), mm(24), mm(4.5), name).setFont(dataFont).setFrame(FrameAll).setAlign(HAlign::Center);
}

void accountTable(Sheet &s, const AccountTable &t)
{
    // The heights add up to accountTableHeight: 15 for titles and 5 for values. With top at 46,
    // the values start at 61 and end at 66.
    const double span = 4.5, titles = 15, value = accountTableHeight - titles;
    double spanW = 0;
    // The caption's width is summed beforehand because its box is drawn at the first spanned
    // column. Both span indexes must lie within columns, as they are used unchecked; with the
    // defaults of 0, at least one column is needed.
    for (int i = t.spanFirst; i <= t.spanLast; ++i)
        spanW += t.columns[size_t(i)].width;
    double x = 0;
    for (int i = 0; i < int(t.columns.size()); ++i) {
        const AccountColumn &c = t.columns[size_t(i)];
        const bool under = i >= t.spanFirst && i <= t.spanLast;
        // A title under the caption starts 4.5 lower and is 10.5 high instead of 15, so all titles
        // end at the same height.
        const double y = under ? t.top + span : t.top;
        const double h = under ? titles - span : titles;
        s.box(x, y, c.width, h, c.title, labelFont).setWordWrap();
        if (i == t.amountColumn)
            s.b.addField(mm(x), mm(t.top + titles), mm(c.width), mm(value), t.amountField)
                .setFont(dataFont)
                .setFrame(FrameAll)
                .setAlign(HAlign::Center)
                .setMask(QStringLiteral("0.00"));
        else
            s.box(x, t.top + titles, c.width, value, QString());
        // At this column x is still the left edge of the span, so this must come before x moves
        // on.
        if (i == t.spanFirst)
            s.box(x, t.top, spanW, span, t.spanCaption, labelFont);
        x += c.width;
    }
}

} // namespace varnok::forms::cashorder
