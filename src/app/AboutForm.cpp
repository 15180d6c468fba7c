/*
 * Sizes the dialog to its text before placing the closing button: panels are built, widened if a
 * label needs more room, and only then is the button centred.
 */
#include "AboutForm.h"
#include "Keyboard.h"
#include "StartForm.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>

namespace varnok {

TAboutForm::TAboutForm(QWidget *parent) : QWidget(parent, Qt::Dialog)
{
    setWindowTitle(QStringLiteral("О программе"));
    QWidget *right = buildProgramPanels(this);
    // The text keeps a margin from the window's right edge as wide as the one at its left.
    int needed = right->width();
    // A label at x 20 whose text takes 200 needs 20 + 200 + 20 = 240; one at x 5 still gets 12 on
    // its right.
    for (QLabel *l : right->findChildren<QLabel *>())
        needed = std::max(needed, l->x() + l->sizeHint().width() + std::max(l->x(), 12));
    if (needed > right->width()) {
        const int more = needed - right->width();
        right->resize(needed, right->height());
        for (QLabel *l : right->findChildren<QLabel *>())
            l->resize(std::max(l->width(), l->sizeHint().width()), l->height());
        setFixedSize(width() + more, height());
    }
    Button1 = new QPushButton(QStringLiteral("ОК"), right);
    Button1->setGeometry((right->width() - 75) / 2, 100, 75, 25);
    Button1->setDefault(true);
    connect(Button1, &QPushButton::clicked, this, &QWidget::close);
    keyboard::closeOnEscape(this);
}

} // namespace varnok
