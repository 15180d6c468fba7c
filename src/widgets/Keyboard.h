#pragma once
// The keyboard in every window: Tab goes through the controls in reading order, and a window
// opens with the focus on its first list or field.
#include <QList>

class QObject;
class QWidget;

namespace varnok::keyboard {

// The window's controls that Tab reaches, in reading order: the window's layouts read top to
// bottom and left to right, a column laid beside another read to its end first, the pages
// of a tab control and of a stack in their order.
QList<QWidget *> readingOrder(QWidget *window);
// Sets the window's Tab order to its reading order.
void setReadingOrder(QWidget *window);
// The first list or entry field in reading order, or null.
QWidget *firstField(QWidget *window);
// From now on every window, when first shown, gets its reading order, and the focus goes to
// its first list or field unless the window has put it somewhere itself; every box's OK
// button reads «ОК».
void installEverywhere(QObject *application);
// Esc that no control of the window took (nothing to cancel, nothing to clear) closes it.
void closeOnEscape(QWidget *window);

} // namespace varnok::keyboard
