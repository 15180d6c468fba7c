/*
 * Lets the user copy a customs declaration number into the current sales line. The constructor
 * sets only the frame; build() makes the controls at the first show and binds the grid through
 * completeBindings(). Showing the window opens the declarations query, and hiding or closing it
 * closes the query again. Choosing reads the query's current row and posts the number through
 * writeAndPost.
 */
#include "DeclFrom.h"
#include "Dat_mod1.h"
#include "ErrorBox.h"
#include "PickerSupport.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace varnok {

TDeclFrom::TDeclFrom(QWidget *parent) : QWidget(parent)
{
    books::makeDialog(this, QStringLiteral("Номер ГТД"), 250, 260);
    buildWhenShown(this, [this] { build(); });
}

// The controls, when the window is first shown.
void TDeclFrom::build()
{
    DBGrid1 = pickers::grid("DBGrid1", QStringLiteral("N_DECLAR"), QStringLiteral("Номер ГТД"));
    Button1 = books::button(QStringLiteral("Выбрать"));
    Button2 = books::button(QStringLiteral("Отмена"));
    connect(Button1, &QPushButton::clicked, this, &TDeclFrom::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TDeclFrom::Button2Click);
    pickers::arrange(this, DBGrid1, {Button1, Button2});
    pickers::keys(this, DBGrid1, Button1);
    completeBindings();
}

void TDeclFrom::completeBindings()
{
    // DBGrid1 has no value until build() has made the grid, so a call that comes earlier must
    // leave here; build() calls this method again at its end.
    if (buildPending(this))
        return;
    if (DataModule2 && DBGrid1->dataSource() != DataModule2->SelectDeclSr)
        DBGrid1->setDataSource(DataModule2->SelectDeclSr);
}

void TDeclFrom::FormShow()
{
    if (DataModule2)
        guarded([] { DataModule2->SelectDeclQry->open(); });
}

void TDeclFrom::FormClose()
{
    if (DataModule2)
        DataModule2->SelectDeclQry->close();
}

// Minimising and restoring are the window system's own hide and show: the list stays.
void TDeclFrom::showEvent(QShowEvent *e)
{
    if (!e->spontaneous())
        FormShow();
    QWidget::showEvent(e);
}

void TDeclFrom::hideEvent(QHideEvent *e)
{
    if (!e->spontaneous())
        FormClose();
    QWidget::hideEvent(e);
}

void TDeclFrom::closeEvent(QCloseEvent *e)
{
    // An accepted close also hides the window, so hideEvent() runs FormClose() a second time;
    // whatever is put there must bear being repeated.
    FormClose();
    QWidget::closeEvent(e);
}

void TDeclFrom::Button1Click()
{
    if (!DataModule2)
        return;
    Dataset &decls = *DataModule2->SelectDeclQry;
    // No declarations: the line's number is cleared.
    const QString number = decls.active() && !decls.isEmpty() ? decls.fieldByName(u"N_DECLAR").asString() : QString();
    const bool chosen = pickers::writeAndPost(*DataModule2->SaleTable,
                                              [&](Dataset &line) {
                                                  Field &f = line.fieldByName(u"N_DECLAR");
                                                  number.isEmpty() ? f.clear() : f.setAsString(number);
                                              });
    // A refused post leaves the window open, so the user can take another row or cancel.
    if (chosen)
        close();
}

void TDeclFrom::Button2Click() { close(); }

} // namespace varnok
