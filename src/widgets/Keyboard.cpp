/*
 * Works out the order in which a window's layouts are read and uses it for the Tab chain and the
 * first focus. collect and collectLayout call each other down the tree, and readingOrder,
 * setReadingOrder and firstField rest on their list. The rest are event filters: two put on the
 * application act when a window is shown, one put on a single window closes it on Esc. Each filter
 * is a named child of its target, which keeps it from being installed twice.
 */
#include "Keyboard.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTextEdit>
#include <algorithm>

namespace varnok::keyboard {

namespace {

bool takesTab(QWidget *w) {
    return (w->focusPolicy() & Qt::TabFocus) && w->isEnabled();
}

void collect(QWidget *w, QList<QWidget *> &out);

// Sorts the layout's items by place, then descends into each widget or inner layout in turn. Cells
// added as (1,0), (0,1), (0,0) are read as (0,0), (0,1), (1,0). Outside a grid the row is 0 and
// the column is the item's index, so the sort changes nothing. Spacers have neither widget nor
// layout and drop out.
void collectLayout(QLayout *layout, QList<QWidget *> &out) {
    struct Item {
        int row, column, index;
        QLayoutItem *item;
    };
    std::vector<Item> items;
    auto *grid = qobject_cast<QGridLayout *>(layout);
    for (int i = 0; i < layout->count(); ++i) {
        int row = 0, column = i, rs = 0, cs = 0;
        if (grid)
            grid->getItemPosition(i, &row, &column, &rs, &cs);
        items.push_back({row, column, i, layout->itemAt(i)});
    }
    // A grid reads row by row; a box in its own order.
    std::stable_sort(items.begin(), items.end(), [](const Item &a, const Item &b) {
        return std::tie(a.row, a.column) < std::tie(b.row, b.column);
    });
    for (const Item &it : items) {
        if (QWidget *w = it.item->widget())
            collect(w, out);
        else if (QLayout *l = it.item->layout())
            collectLayout(l, out);
    }
}

void collect(QWidget *w, QList<QWidget *> &out) {
    if (w->isWindow() && !out.isEmpty())
        return;
    if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
        if (takesTab(tabs->tabBar()))
            out << tabs->tabBar();
        for (int i = 0; i < tabs->count(); ++i)
            collect(tabs->widget(i), out);
        // The pages are read here by index, hidden ones too; the visibility test is left to
        // firstField.
        return;
    }
    if (auto *stack = qobject_cast<QStackedWidget *>(w)) {
        for (int i = 0; i < stack->count(); ++i)
            collect(stack->widget(i), out);
        return;
    }
    // A control is one stop, whatever it holds inside (a grid's viewport, a line edit's
    // buttons); a plain container is read through its layout.
    const bool container = w->layout() && !takesTab(w);
    if (!container) {
        // A control with a focus proxy hands its focus on, so it is no stop of its own.
        if (takesTab(w) && !w->focusProxy())
            out << w;
        return;
    }
    collectLayout(w->layout(), out);
}

bool isField(QWidget *w) {
    return qobject_cast<QAbstractItemView *>(w) || qobject_cast<QLineEdit *>(w) ||
           qobject_cast<QAbstractSpinBox *>(w) || qobject_cast<QComboBox *>(w) ||
           qobject_cast<QTextEdit *>(w) || qobject_cast<QPlainTextEdit *>(w);
}

// Sits on the application and so sees the events of every object; it acts only on a window's first
// Show, which a property on the window marks as done. A window hidden and shown again keeps the
// focus and order it has.
class OnFirstShow : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() != QEvent::Show || !object->isWidgetType())
            return false;
        auto *w = static_cast<QWidget *>(object);
        if (!w->isWindow() || w->property(doneKey).toBool())
            return false;
        w->setProperty(doneKey, true);
        setReadingOrder(w);
        // focusWidget also names a child given the focus before the window was shown, so a choice
        // made in a constructor is kept.
        if (!w->focusWidget())
            if (QWidget *first = firstField(w))
                first->setFocus(Qt::OtherFocusReason);
        return false;
    }
    static constexpr const char *doneKey = "varnokReadingOrder";
};

// A key press reaches the window itself only when the focused control and the parents between have
// ignored it, so an editor that uses Esc to cancel keeps it.
class EscapeCloses : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() != QEvent::KeyPress || object != parent())
            return false;
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->key() != Qt::Key_Escape || (ke->modifiers() & ~Qt::KeypadModifier))
            return false;
        // close() asks the window's closeEvent, which may refuse. The key counts as handled either
        // way and goes no further.
        static_cast<QWidget *>(object)->close();
        return true;
    }
};

// Qt's Russian words leave the OK button in Latin letters: every box and button row of the
// program says «ОК», as its own windows do.
class RussianButtons : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *object, QEvent *event) override {
        if (event->type() != QEvent::Show || !object->isWidgetType() || !static_cast<QWidget *>(object)->isWindow())
            return false;
        auto *w = static_cast<QWidget *>(object);
        // findChildren does not return w itself, hence the separate test for a window that is a
        // button row.
        QList<QDialogButtonBox *> rows = w->findChildren<QDialogButtonBox *>();
        if (auto *self = qobject_cast<QDialogButtonBox *>(w))
            rows << self;
        for (QDialogButtonBox *row : rows)
            if (QPushButton *ok = row->button(QDialogButtonBox::Ok))
                if (ok->text().remove(u'&') == QLatin1String("OK"))
                    ok->setText(QStringLiteral("ОК"));
        return false;
    }
};

// Puts a filter of type F on target once: the filter is the target's child under the given
// name, so a second call finds it and does nothing.
template <class F>
void installOnce(QObject *target, const QString &name) {
    if (target->findChild<QObject *>(name, Qt::FindDirectChildrenOnly))
        return;
    auto *filter = new F(target);
    filter->setObjectName(name);
    target->installEventFilter(filter);
}

} // namespace

QList<QWidget *> readingOrder(QWidget *window) {
    QList<QWidget *> out;
    // Only the central widget is read: a main window's own layout also holds its bars and docks.
    if (auto *main = qobject_cast<QMainWindow *>(window)) {
        if (main->centralWidget())
            collect(main->centralWidget(), out);
    } else if (window->layout())
        collectLayout(window->layout(), out);
    else if (auto *main = window->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        collect(main, out);
    return out;
}

void setReadingOrder(QWidget *window) {
    const QList<QWidget *> order = readingOrder(window);
    // Links neighbours in pairs: a, b, c gives (a, b), then (b, c). With fewer than two controls
    // nothing is set.
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

QWidget *firstField(QWidget *window) {
    // isVisibleTo asks whether the field would show once the window does, so it works before the
    // window is on screen and passes over fields on tab pages not in front.
    for (QWidget *w : readingOrder(window))
        if (isField(w) && w->isVisibleTo(window))
            return w;
    return nullptr;
}

void installEverywhere(QObject *application) {
    installOnce<OnFirstShow>(application, QStringLiteral("varnokKeyboardOrder"));
    installOnce<RussianButtons>(application, QStringLiteral("varnokRussianButtons"));
}

void closeOnEscape(QWidget *window) {
    installOnce<EscapeCloses>(window, QStringLiteral("varnokEscapeCloses"));
}

} // namespace varnok::keyboard
