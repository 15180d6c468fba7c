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
// The period picker: long date format, changed with the up and down arrows.
QDateEdit *periodPicker(const char *name);
// The top row: bold "Отчетный период", "с", start, "по", end.
QHBoxLayout *periodRow(QDateEdit *start, QDateEdit *end);
// A dialog of fixed size, centred on the screen.
void fixAndCentre(QWidget *window, int width, int height);

} // namespace varnok::selection
