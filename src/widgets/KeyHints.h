#pragma once
// The line under a window that names the keys working where the keyboard is: a grid's keys
// that are not written on it (F6, Ctrl+Enter, Insert, Ctrl+Delete), a cell editor's, a find
// field's, a button's.
#include <QString>

class QLabel;
class QWidget;

namespace varnok::keyboard {

// What the window's own keys are, besides those of the control.
enum class HintPlace {
    MainWindow, // F6 between the lists, F10 the menu
    Dialog,     // Esc closes
};

// The keys that work in the control focus, in the window's place.
QString keyHints(const QWidget *focus, HintPlace place);
// Keeps line showing the keys of wherever the keyboard is in window.
void showKeyHints(QWidget *window, QLabel *line, HintPlace place);

} // namespace varnok::keyboard
