#include "PickerSupport.h"
#include <QLineEdit> // before DBGrid.h, which keeps a pointer to its editor
#include "DBGrid.h"
#include "Dataset.h"
#include "ErrorBox.h"
#include "FindBar.h"
#include "KeyHints.h"
#include "Keyboard.h"
#include "TypeAhead.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace varnok::pickers {

DBGrid *grid(const char *name, const QString &field, const QString &title)
{
    auto *g = new DBGrid;
    g->setObjectName(QString::fromLatin1(name));
    g->setColumns({GridColumn(field, title)});
    g->setReadOnly(true); // one stray key in a picker once rewrote a client's name
    g->setTabKeyNavigation(false);
    TypeAhead::install(g);
    return g;
}

namespace {

class PickerKeys : public QObject {
public:
    PickerKeys(QWidget *window, DBGrid *list, QPushButton *choose)
        : QObject(window), window_(window), list_(list), choose_(choose)
    {
        for (FindBar *bar : window->findChildren<FindBar *>())
            if (bar->grid() == list)
                find_ = bar;
    }

    bool eventFilter(QObject *object, QEvent *event) override
    {
        // Each time the picker opens, it shows its whole list: a search of the last time
        // would hide rows from this one.
        if (object == window_ && (event->type() == QEvent::Hide || event->type() == QEvent::Show) &&
            !event->spontaneous() && find_ && !find_->field()->text().isEmpty())
            find_->clear();
        if (object == window_ && event->type() == QEvent::Show && !event->spontaneous()) {
            focusList();
            return false;
        }
        if (event->type() != QEvent::KeyPress)
            return false;
        auto *ke = static_cast<QKeyEvent *>(event);
        if (ke->modifiers() & ~Qt::KeypadModifier)
            return false;
        const bool enter = ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter;
        if (object == list_ && enter) {
            // After letters that found nothing, Enter picks nothing: the row shown is not
            // the one the user was looking for.
            auto *typeAhead = list_->findChild<TypeAhead *>();
            if (typeAhead && typeAhead->missing()) {
                QApplication::beep();
                return true;
            }
            if (choose_)
                choose_->click();
            return true;
        }
        // Letters and figures typed over the list (a name, a scanned code) go to the find
        // field, which looks for the name anywhere and the code whole.
        const QString text = ke->text();
        if (object == list_ && find_ && !text.isEmpty() && text.at(0).isPrint() &&
            !(text.at(0).isSpace() && find_->field()->text().isEmpty())) {
            find_->typeFromList(ke);
            return true;
        }
        return false;
    }

private:
    void focusList()
    {
        if (!list_)
            return;
        list_->setFocus(Qt::OtherFocusReason);
        Dataset *ds = list_->dataset();
        QAbstractItemModel *model = list_->model();
        // With no open dataset or no cells the list keeps the focus but gets no current cell.
        if (!ds || !ds->active() || !model || model->rowCount() == 0 || model->columnCount() == 0)
            return;
        // The record number is forced into the model's rows: with 5 rows, -1 gives 0 and 7 gives
        // 4.
        const int row = std::clamp(ds->recNo(), 0, model->rowCount() - 1);
        const int col = list_->currentIndex().isValid() ? list_->currentIndex().column() : 0;
        if (list_->currentIndex().row() != row)
            list_->setCurrentIndex(model->index(row, std::min(col, model->columnCount() - 1)));
    }

    QWidget *window_;
    QPointer<DBGrid> list_;
    QPointer<QPushButton> choose_;
    QPointer<FindBar> find_;
};

} // namespace

void keys(QWidget *window, DBGrid *list, QPushButton *choose)
{
    auto *k = new PickerKeys(window, list, choose);
    window->installEventFilter(k);
    list->installEventFilter(k);
    // A list with nothing to cancel and the find field when empty pass Esc on to here; the
    // find bar takes it first while the list is narrowed.
    keyboard::closeOnEscape(window);
}

void arrange(QWidget *window, QLayout *lists, std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    for (QPushButton *b : buttons)
        row->addWidget(b);
    auto *v = new QVBoxLayout(window);
    v->setContentsMargins(6, 6, 6, 6);
    v->addLayout(lists, 1);
    v->addLayout(row);
    auto *hints = new QLabel;
    hints->setWordWrap(true);
    v->addWidget(hints);
    keyboard::showKeyHints(window, hints, keyboard::HintPlace::Dialog);
}

void arrange(QWidget *window, QWidget *list, std::initializer_list<QPushButton *> buttons)
{
    auto *lists = new QHBoxLayout;
    lists->setContentsMargins(0, 0, 0, 0);
    lists->addWidget(list);
    arrange(window, lists, buttons);
}

bool writeAndPost(Dataset &target, const std::function<void(Dataset &)> &write)
{
    return guarded([&] {
        Database::Action act(target.database());
        // Edits already under way are kept and posted together with this write.
        if (!target.editing())
            target.edit();
        write(target);
        target.post();
        act.commit();
    });
}

} // namespace varnok::pickers
