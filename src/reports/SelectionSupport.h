#pragma once
#include <QString>

class QDateEdit;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace varnok::selection {

QLabel *label(const QString &text, bool bold = false);
QPushButton *button(const QString &text);
// The period picker: shown in the long date format, typed in figures, stepped with the up and
// down arrows (PeriodEdit).
QDateEdit *periodPicker(const char *name);
// The top row: bold "Отчетный период", "с", start, "по", end.
QHBoxLayout *periodRow(QDateEdit *start, QDateEdit *end);
// A dialog of fixed size, centred on the screen.
void fixAndCentre(QWidget *window, int width, int height);

} // namespace varnok::selection
