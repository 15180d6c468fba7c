#pragma once
#include <QWidget>

class QPushButton;

namespace varnok {

// "О программе": the picture, the program's name and version, and "ОК" that hides it.
class TAboutForm : public QWidget {
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);
    QPushButton *Button1;
};

} // namespace varnok
