#pragma once
// What the four reference windows share: the look of their labels and buttons, and the
// actions of their button rows on the window's dataset.
#include <QString>
#include <functional>
#include <initializer_list>

class QLabel;
class QVBoxLayout;
class QLayout;
class QGridLayout;
class QPushButton;
class QWidget;

namespace varnok {

class Dataset;
class DBEdit;

namespace books {

// The question before a delete; true for OK. Windows hold one each, so tests can answer it.
using DeleteQuestion = std::function<bool(const QString &text)>;
// The message box: the text, the caption "Внимание!", OK and Cancel.
bool askWarning(const QString &text);

QLabel *boldLabel(const QString &text, QWidget *parent = nullptr);
// A data-aware edit bound to a field of the window's data source, named after it.
DBEdit *edit(const QString &field);
// A bold label above its control.
QVBoxLayout *labelled(const QString &text, QWidget *w);
QPushButton *button(const QString &caption, QWidget *parent = nullptr);
// The six buttons every book has, created with their captions.
struct BookButtons {
    QPushButton *prev, *next, *add, *save, *del, *exit;
};
BookButtons makeButtons();
// The requisites an organisation has in every book, in their rows: name, address and bank
// details across, then BIK / OKPO, INN / OKONH, telephone / fax side by side. Further rows
// go below; the row after the last one stretches.
QGridLayout *requisitesCard(DBEdit *name, DBEdit *adress, DBEdit *rekvezit, DBEdit *bik, DBEdit *okpo,
                            DBEdit *inn, DBEdit *okonh, DBEdit *telephone, DBEdit *fax);
// The books' arrangement: the list at the left with the card beside it, the buttons below in
// the given order, spaced as given, pushed left when stretch is set.
void arrange(QWidget *window, QWidget *list, QLayout *card, std::initializer_list<QPushButton *> buttons,
             int buttonSpacing, bool stretch);
// Fixed dialog border with the given client area, centred on the screen.
void makeDialog(QWidget *window, const QString &caption, int width, int height);
// Text typed into the window's edits and memos goes into its fields now, so a button pressed
// without the edit losing focus first still sees it.
void commitEdits(QWidget *window);

// "Добавить": a new row, stored at once, empty but for what the master link gives it.
void addRow(Dataset &ds);
// "Сохранить": posts an edited row only; a row being inserted waits for the user to leave it.
void saveRow(Dataset &ds);
// "Удалить": asks, then deletes the current row (a new unposted row is only dropped).
void deleteRow(Dataset &ds, const QString &question, const DeleteQuestion &ask);
// "Назад", "Вперед": a modified row is posted first; at either end nothing moves.
void priorRow(Dataset &ds);
void nextRow(Dataset &ds);

} // namespace books
} // namespace varnok
