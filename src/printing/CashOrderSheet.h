#pragma once
// What the two cash orders (the receipt order and the expense order) share: their fonts, the
// placing of elements in millimetres as the paper forms are measured, and the head of the form
// (form reference, code box, firm, title with number and date, accounting table).
#include "FormLayout.h"
#include "ReportDefinition.h"

#include <QString>
#include <vector>

namespace varnok::forms::cashorder {

using report::Band;
using report::Element;
using report::FontSpec;

inline const FontSpec labelFont = report::font(times, 8);
inline const FontSpec captionFont = report::font(times, 7);
inline const FontSpec titleFont = report::font(times, 11, true);
inline const FontSpec dataFont = report::font(arial, 8);

inline const QString signature = QStringLiteral("подпись");
inline const QString signatureText = QStringLiteral("расшифровка подписи");

struct Sheet {
    Band &b;

    // A label at (x, y); returns where its text ends.
    double label(double x, double y, const QString &text, const FontSpec &f = labelFont);
    Element &field(double x, double y, double w, const QString &name, const FontSpec &f = dataFont);
    // A field written on a line that runs under its whole box.
    Element &lined(double x, double y, double w, const QString &name, const FontSpec &f = dataFont);
    Element &expression(double x, double y, double w, const QString &formula);
    Element &box(double x, double y, double w, double h, const QString &text, const FontSpec &f = dataFont);
    void line(double x, double y, double w);
    void caption(double x, double y, double w, const QString &text);
    // A line to sign on with its caption under it.
    void signLine(double x, double y, double w, const QString &text);
};

// The form's reference at the top right ("Унифицированная форма № …"), wrapping in its width.
void formReference(Sheet &s, double x, double w, const QString &form);

// The code box: "Код", the form's ОКУД code, the firm's ОКПО (a field, or empty) and one more
// empty cell, with the names of the codes to its left.
void codeBox(Sheet &s, double x, const QString &okud, const QString &okpoField = QString());

// The firm's name on its line ("организация") and the line of the structural subdivision.
// The name wraps and what lies under it moves down.
void firmLines(Sheet &s, double firmWidth, double unitWidth);

// The form's title at the left and, from x, the two framed cells "Номер документа" and "Дата
// составления" with the given fields under them.
void titleCells(Sheet &s, const QString &title, double x, const QString &numberField, const QString &dateField);

// The accounting table: titles, one side's caption over a run of its columns, and one row of
// values where only the amount is filled.
struct AccountColumn {
    double width;
    QString title;
};
struct AccountTable {
    double top = 46;
    std::vector<AccountColumn> columns;
    int spanFirst = 0, spanLast = 0; // the columns under the caption
    QString spanCaption;
    int amountColumn = 0;
    QString amountField;
};
void accountTable(Sheet &s, const AccountTable &t);
// The table's height, titles and values.
constexpr double accountTableHeight = 20;

} // namespace varnok::forms::cashorder
