/*
 * Lets the user pick a supplier and writes its name and id into the current receipt document. The
 * controls are built at the first show, then the grid is bound to the suppliers' table. The find
 * bar narrows that list, and choosing first settles the search, then posts the current row and
 * closes the window.
 */
#include "PostavSelectForm.h"
#include "FindScopes.h"
#include "PickerSupport.h"
#include "Res_mod.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnok {

TPostavSelectForm::TPostavSelectForm(QWidget *parent) : QWidget(parent)
{
    books::makeDialog(this, QStringLiteral("Поставщики"), 330, 300);
    buildWhenShown(this, [this] { build(); });
}

// The controls, when the window is first shown.
void TPostavSelectForm::build()
{
    DBGrid1 = pickers::grid("DBGrid1", QStringLiteral("POSTAVSHIK"), QStringLiteral("Поставщик"));
    // Here Button2 chooses and Button1 leaves, the reverse of the client picker, so the handlers
    // can't be copied between the two as they stand.
    Button2 = books::button(QStringLiteral("Выбрать"));
    Button1 = books::button(QStringLiteral("Выход"));
    connect(Button1, &QPushButton::clicked, this, &TPostavSelectForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TPostavSelectForm::Button2Click);
    Find1 = new FindBar(DBGrid1, books::bookScope(QStringLiteral("POSTAVS.db"), QStringLiteral("POSTAVSHIK")));
    pickers::arrange(this, books::findColumn(Find1, DBGrid1), {Button2, Button1});
    // This has to follow arrange(): keys() looks for the find bar among the window's children, and
    // the bar becomes one only when the layout takes it in.
    pickers::keys(this, DBGrid1, Button2);
    completeBindings();
}

void TPostavSelectForm::completeBindings()
{
    if (buildPending(this))
        return;
    if (DataModule1 && DBGrid1->dataSource() != DataModule1->PostavSr)
        DBGrid1->setDataSource(DataModule1->PostavSr);
}

void TPostavSelectForm::Button2Click()
{
    // settle() gives false when the search found nothing, and then there is no supplier to write.
    if (!DataModule1 || !Find1->settle())
        return;
    Dataset &suppliers = *DataModule1->PostavTable;
    const QString name = suppliers.active() ? suppliers.fieldByName(u"POSTAVSHIK").asString() : QString();
    const QVariant id = suppliers.active() ? suppliers.fieldByName(u"ID_POSTAVSHIK").value() : QVariant();
    const bool chosen = pickers::writeAndPost(*DataModule1->DocPrihodTable, [&](Dataset &doc) {
        doc.fieldByName(u"POSTAVSHIK").setAsString(name);
        doc.fieldByName(u"ID_POSTAVSHIK").setValue(id);
    });
    if (chosen)
        close();
}

void TPostavSelectForm::Button1Click() { close(); }

} // namespace varnok
