#pragma once
#include <QWidget>

namespace varnok {

// The splash window shown while the windows and data modules are created.
class TStartForm : public QWidget {
    Q_OBJECT
public:
    explicit TStartForm(QWidget *parent = nullptr);
    // Shows the window and paints it at once, before the long work begins.
    void showPainted();
};

// The picture, the program's name and version, the fixed size and the place in the middle of
// the screen, shared by the splash window and the About box. Returns the right panel, for the
// window's own text or buttons.
QWidget *buildProgramPanels(QWidget *window);

} // namespace varnok
