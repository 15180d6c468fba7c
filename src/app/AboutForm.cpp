#include "AboutForm.h"
#include "Keyboard.h"
#include "Picture.h"
#include "StartForm.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>

namespace varnok {

TAboutForm::TAboutForm(QWidget *parent) : QWidget(parent, Qt::Dialog)
{
    setWindowTitle(QStringLiteral("О программе"));
    setFixedSize(410, 141);
    auto *left = new PicturePanel(this);
    left->move(0, 0);
    auto *right = new QWidget(this);
    right->setGeometry(161, 0, 249, 141);
    addProgramTitle(right);
    Button1 = new QPushButton(QStringLiteral("ОК"), right);
    Button1->setGeometry(87, 100, 75, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QWidget::close);
    keyboard::closeOnEscape(this);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

} // namespace varnok
