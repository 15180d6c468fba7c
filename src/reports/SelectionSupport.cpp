/*
 * Builders for the widgets of the report selection windows. The widgets and the row layout are
 * created without a parent, so the caller has to place them in a window's layout, which then takes
 * ownership.
 */
#include "SelectionSupport.h"
#include "PeriodEdit.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

namespace varnok::selection {

QLabel *label(const QString &text, bool bold)
{
    auto *l = new QLabel(text);
    if (bold) {
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    return l;
}

QPushButton *button(const QString &text)
{
    auto *b = new QPushButton(text);
    b->setMinimumWidth(90);
    return b;
}

QDateEdit *periodPicker(const char *name)
{
    auto *d = new PeriodEdit;
    d->setObjectName(QString::fromLatin1(name));
    return d;
}

QHBoxLayout *periodRow(QDateEdit *start, QDateEdit *end)
{
    auto *h = new QHBoxLayout;
    h->addWidget(label(QStringLiteral("Отчетный период"), true));
    h->addSpacing(12);
    h->addWidget(label(QStringLiteral("с")));
    h->addWidget(start);
    h->addSpacing(8);
    h->addWidget(label(QStringLiteral("по")));
    h->addWidget(end);
    h->addStretch(1);
    return h;
}

void fixAndCentre(QWidget *window, int width, int height)
{
    // The size is set before the move because rect() is read for centring: a 400 by 300 window has
    // its centre at (199, 149), which is subtracted from the screen's centre.
    window->setFixedSize(width, height);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

} // namespace varnok::selection
