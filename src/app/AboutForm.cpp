/*
 * Builds a dialog around the panels from buildProgramPanels, with a default button that closes it,
 * as Escape does.
 */
#include "AboutForm.h"
#include "Keyboard.h"
#include "StartForm.h"

#include <QPushButton>

namespace varnok {

TAboutForm::TAboutForm(QWidget *parent) : QWidget(parent, Qt::Dialog)
{
    setWindowTitle(QStringLiteral("О программе"));
    QWidget *right = buildProgramPanels(this);
    Button1 = new QPushButton(QStringLiteral("ОК"), right);
    // Measured from the corner of right, the button's parent and owner.
    Button1->setGeometry(87, 100, 75, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QWidget::close);
    keyboard::closeOnEscape(this);
}

} // namespace varnok
