/*
 * Turns the control that has the focus into one line of text naming its keys, and keeps a label
 * showing that line. keyHints keeps no state: it takes the first branch that fits the control,
 * then adds the window's own keys for its HintPlace. showKeyHints fills the label once and
 * afterwards calls keyHints on each focus change inside its window.
 */
#include "KeyHints.h"
#include "DBGrid.h"
#include "FindBar.h"
#include <QLineEdit> // before DBGrid.h, which keeps a pointer to its editor

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QMenuBar>
#include <QPointer>
#include <QStringList>

namespace varnok::keyboard {

namespace {

const QString dot = QStringLiteral(" · ");

// The nearest T from w upwards, w itself included. The window is tested and then ends the walk, so
// a control in a dialog never finds a grid of the window that owns the dialog.
template <class T> T *within(const QWidget *w)
{
    for (QWidget *p = const_cast<QWidget *>(w); p; p = p->parentWidget()) {
        if (auto *t = qobject_cast<T *>(p))
            return t;
        if (p->isWindow())
            break;
    }
    return nullptr;
}

bool hasButtons(const DBGrid *grid)
{
    for (int c = 0; c < grid->columns().size(); ++c)
        if (grid->gridModel()->hasButton(c))
            return true;
    return false;
}

bool isFindField(const QWidget *w)
{
    const FindBar *bar = within<FindBar>(w);
    return bar && bar->field() == w;
}

} // namespace

QString keyHints(const QWidget *focus, HintPlace place)
{
    QStringList keys;
    const bool main = place == HintPlace::MainWindow;
    if (!focus) {
        // nothing but the window's own keys
    } else if (qobject_cast<const QMenuBar *>(focus)) {
        // Returns at once, so the F6 and F10 added below for a main window are not named while the
        // menu bar has the keyboard.
        keys << QStringLiteral("← → — меню") << QStringLiteral("Enter, ↓ — открыть") << QStringLiteral("Esc — назад");
        return keys.join(dot);
    } else if (isFindField(focus)) {
        keys << QStringLiteral("Enter, ↓ — к списку") << QStringLiteral("Esc — весь список");
    } else if (const DBGrid *grid = within<DBGrid>(focus)) {
        // The focus on a widget inside the grid, not on the grid itself, is taken for an open cell
        // editor.
        const bool editing = focus != grid;
        if (editing) {
            keys << QStringLiteral("Enter — записать") << QStringLiteral("Esc — отменить");
            if (grid->tabKeyNavigation())
                keys << QStringLiteral("Tab — следующая ячейка");
        }
        // Named here to stand before the list's commands; in an editor it comes only at the end,
        // from the check below.
        if (main && !editing)
            keys << QStringLiteral("F6 — следующий список");
        if (hasButtons(grid))
            keys << QStringLiteral("Ctrl+Enter — выбрать");
        // The list's own commands with a key (its context menu offers them too).
        for (const QAction *a : grid->actions())
            if (!a->shortcut().isEmpty() && a->isEnabled() && a->isVisible()) {
                // Without an icon text of its own an action gives its menu text stripped of the
                // mnemonic's ampersand, so the hint reads «Ctrl+P — расходный ордер».
                QString what = a->iconText();
                if (!what.isEmpty())
                    what[0] = what[0].toLower();
                keys << a->shortcut().toString(QKeySequence::PortableText) + QStringLiteral(" — ") + what;
            }
        if (!grid->isReadOnly()) {
            keys << QStringLiteral("Ins — новая строка") << QStringLiteral("Ctrl+Del — удалить");
            if (!editing)
                keys << QStringLiteral("F2 — изменить");
        } else if (!main) {
            keys << QStringLiteral("Enter — выбрать") << QStringLiteral("буквы — найти");
        }
    } else if (qobject_cast<const QCheckBox *>(focus)) {
        keys << QStringLiteral("Пробел — отметить");
    } else if (qobject_cast<const QAbstractButton *>(focus)) {
        keys << QStringLiteral("Enter, пробел — нажать");
    } else if (qobject_cast<const QAbstractSpinBox *>(focus)) {
        keys << QStringLiteral("↑ ↓ — день, месяц, год");
    } else if (const auto *edit = qobject_cast<const QLineEdit *>(focus); edit && !edit->isReadOnly()) {
        keys << QStringLiteral("Enter — записать") << QStringLiteral("Esc — отменить");
    }
    if (main) {
        if (!keys.contains(QStringLiteral("F6 — следующий список")))
            keys << QStringLiteral("F6 — следующий список");
        // A match on part of the text: «Esc — отменить» or «Esc — весь список» means the control
        // takes Esc first, so closing is not promised beside it.
        keys << QStringLiteral("F10 — меню");
    } else if (keys.filter(QStringLiteral("Esc —")).isEmpty()) {
        keys << QStringLiteral("Esc — закрыть");
    }
    return keys.join(dot);
}

// To be called once per label: each call takes a tenth off the label's current font (10 pt gives
// 9, then 8.1) and adds another connection.
void showKeyHints(QWidget *window, QLabel *line, HintPlace place)
{
    line->setObjectName(QStringLiteral("KeyHints"));
    line->setTextFormat(Qt::PlainText);
    QFont small = line->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    line->setFont(small);
    // The connection lives as long as the label, its context object; the guarded pointer covers a
    // window destroyed earlier.
    const QPointer<QWidget> w = window;
    auto follow = [w, line, place](QWidget *, QWidget *now) {
        // A null now means the program lost the focus: the last hints stay, as they do when
        // another window gets it.
        if (!w || !now || now->window() != w)
            return;
        line->setText(keyHints(now, place));
        line->setToolTip(line->text());
    };
    QObject::connect(qApp, &QApplication::focusChanged, line, follow);
    line->setText(keyHints(nullptr, place));
}

} // namespace varnok::keyboard
