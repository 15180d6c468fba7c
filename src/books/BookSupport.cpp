/*
 * Supplies the common parts of the reference windows in two groups. The first builds a window:
 * widgets are created without a parent, gathered into a card of labelled edits, and handed to the
 * window when the final layout is installed. The second carries out button actions on a dataset,
 * with the changes and moves run inside guarded. Text still sitting in the edits is not picked up
 * by those actions, so a window calls commitEdits before the ones that should store it.
 */
#include "BookSupport.h"
#include "DataControls.h"
#include "Dataset.h"
#include "ErrorBox.h"

#include <QApplication>
#include <QGuiApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace varnok::books {

bool askWarning(const QString &text)
{
    return askDeleteQuestion(QStringLiteral("Внимание!"), text);
}

// The edit knows only its field name so far; the window must still give it a data source. The
// object name equals the field name, so the edit can be looked up by it.
DBEdit *edit(const QString &field)
{
    auto *e = new DBEdit;
    e->setObjectName(field);
    e->setDataField(field);
    return e;
}

QVBoxLayout *labelled(const QString &text, QWidget *w)
{
    auto *v = new QVBoxLayout;
    v->setSpacing(1);
    v->addWidget(boldLabel(text));
    v->addWidget(w);
    return v;
}

// The values fill the struct by position, so their order must follow its members: prev, next, add,
// save, del, exit.
BookButtons makeButtons()
{
    return {button(QStringLiteral("Назад")),     button(QStringLiteral("Вперед")),
            button(QStringLiteral("Добавить")),  button(QStringLiteral("Сохранить")),
            button(QStringLiteral("Удалить")),   button(QStringLiteral("Выход"))};
}

QGridLayout *requisitesCard(DBEdit *name, DBEdit *adress, DBEdit *rekvezit, DBEdit *bik, DBEdit *okpo,
                            DBEdit *inn, DBEdit *okonh, DBEdit *telephone, DBEdit *fax)
{
    auto *card = new QGridLayout;
    card->setContentsMargins(0, 0, 0, 0);
    card->setHorizontalSpacing(8);
    card->setVerticalSpacing(3);
    card->addLayout(labelled(QStringLiteral("Название организации"), name), 0, 0, 1, 2);
    card->addLayout(labelled(QStringLiteral("Адрес"), adress), 1, 0, 1, 2);
    card->addLayout(labelled(QStringLiteral("Банковские реквизиты"), rekvezit), 2, 0, 1, 2);
    card->addLayout(labelled(QStringLiteral("БИК"), bik), 3, 0);
    card->addLayout(labelled(QStringLiteral("Код ОКПО"), okpo), 3, 1);
    card->addLayout(labelled(QStringLiteral("ИНН"), inn), 4, 0);
    card->addLayout(labelled(QStringLiteral("Код ОКОНХ"), okonh), 4, 1);
    card->addLayout(labelled(QStringLiteral("Телефон"), telephone), 5, 0);
    card->addLayout(labelled(QStringLiteral("Факс"), fax), 5, 1);
    // The empty row 6 takes the spare height and keeps the rows above together. A caller that puts
    // something in row 6 should set its stretch back to 0 and stretch the next row instead.
    card->setRowStretch(6, 1);
    return card;
}

void arrange(QWidget *window, QWidget *list, QLayout *card, std::initializer_list<QPushButton *> buttons,
             int buttonSpacing, bool stretch)
{
    auto *upper = new QHBoxLayout;
    upper->setSpacing(8);
    upper->addWidget(list);
    upper->addLayout(card, 1);
    auto *lower = new QHBoxLayout;
    lower->setSpacing(buttonSpacing);
    for (QPushButton *b : buttons)
        lower->addWidget(b);
    if (stretch)
        lower->addStretch(1);
    // Installing this layout and adding the two rows to it makes the window the parent of the
    // list, the card's controls and the buttons. The window must not have a layout yet.
    auto *v = new QVBoxLayout(window);
    v->setContentsMargins(6, 6, 6, 6);
    v->setSpacing(6);
    v->addLayout(upper, 1);
    v->addLayout(lower);
}

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QPushButton *button(const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setFixedSize(75, 25);
    // In a dialog a push button would otherwise become the automatic default and answer Enter
    // pressed in an edit.
    b->setAutoDefault(false);
    return b;
}

void makeDialog(QWidget *window, const QString &caption, int width, int height)
{
    // Call this before the window is shown: setting window flags hides a visible one. The size is
    // fixed before the move, because centring reads the window's rectangle.
    window->setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowCloseButtonHint);
    window->setWindowTitle(caption);
    window->setFixedSize(width, height);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        window->move(screen->availableGeometry().center() - window->rect().center());
}

void commitEdits(QWidget *window)
{
    // The search goes through all levels of children, so controls inside nested panels are
    // committed too.
    for (DBEdit *e : window->findChildren<DBEdit *>())
        e->commit();
    for (DBMemo *m : window->findChildren<DBMemo *>())
        m->commit();
}

void addRow(Dataset &ds)
{
    guarded([&] {
        // The implicit post of the row left behind and the new row are one action.
        Database::Action act(ds.database());
        // Leaving a modified row posts it, so this call can already write to the database and
        // fail.
        ds.insert();
        // The new row is posted only if insert() really left the dataset in the Insert state. A
        // failure in either step skips the commit below.
        if (ds.state() == Dataset::State::Insert)
            ds.post();
        act.commit();
    });
}

void saveRow(Dataset &ds)
{
    guarded([&] {
        if (ds.state() == Dataset::State::Edit)
            ds.post();
    });
}

// An empty ask falls back to the message box. A refusal returns before the dataset is touched.
void deleteRow(Dataset &ds, const QString &question, const DeleteQuestion &ask)
{
    if (!(ask ? ask(question) : askWarning(question)))
        return;
    guarded([&] { ds.remove(); });
}

void priorRow(Dataset &ds)
{
    guarded([&] { ds.prior(); });
}

void nextRow(Dataset &ds)
{
    guarded([&] { ds.next(); });
}

} // namespace varnok::books
