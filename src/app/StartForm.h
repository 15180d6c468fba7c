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

// The right panel's program name and version, shared with the About box.
void addProgramTitle(QWidget *panel);

} // namespace varnok
