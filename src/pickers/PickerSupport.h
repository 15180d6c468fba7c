#pragma once
// What the four pickers share beyond the books' window frame and buttons (BookSupport.h):
// their one-column grids, and the write into the target row that posts it at once, so that
// the document rules run.
#include "BookSupport.h"

#include <QString>

class QLayout;
class QPushButton;
class QWidget;
#include <functional>
#include <initializer_list>

namespace varnok {

class Dataset;
class DBGrid;

namespace pickers {

// A picker's list is for choosing: it does not edit the book it shows (that is the book's
// own window's job), and Tab leaves it for the buttons.
DBGrid *grid(const char *name, const QString &field, const QString &title);

// The picker's keyboard: each time the window opens, the list has the focus on its current
// row; Enter in the list presses choose; Esc closes the window without choosing. Where the
// list has a find bar, Esc over a narrowed list first shows the whole list again.
void keys(QWidget *window, DBGrid *list, QPushButton *choose);

// The pickers' arrangement: the lists filling the window, the buttons below at the right.
void arrange(QWidget *window, QLayout *lists, std::initializer_list<QPushButton *> buttons);
void arrange(QWidget *window, QWidget *list, std::initializer_list<QPushButton *> buttons);

// Puts the target into edit unless it is being edited already (a row being inserted stays in
// insert; an empty target gets a new row), lets write fill its fields and posts it, all as
// one action. A refusal goes to the standard error box and leaves the target as it was;
// returns whether the row was posted.
bool writeAndPost(Dataset &target, const std::function<void(Dataset &)> &write);

} // namespace pickers
} // namespace varnok
