/*
 * Lets the user pick a buyer and writes the client's name and id into the current sales document.
 * It follows the same path as the supplier picker: built at first show, bound to the clients'
 * table, searched through the find bar, posted by writeAndPost.
 */
#include "SelectClient.h"
#include "Dat_mod1.h"
#include "FindScopes.h"
#include "PickerSupport.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnok {

TSelectClient::TSelectClient(QWidget *parent) : QWidget(parent)
{
    books::makeDialog(this, QStringLiteral("Покупатель"), 330, 300);
    buildWhenShown(this, [this] { build(); });
}

// The controls, when the window is first shown.
void TSelectClient::build()
{
    DBGrid1 = pickers::grid("DBGrid1", QStringLiteral("CLIENT"), QStringLiteral("Покупатель"));
    Button1 = books::button(QStringLiteral("Выбрать"));
    Button2 = books::button(QStringLiteral("Выход"));
    connect(Button1, &QPushButton::clicked, this, &TSelectClient::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TSelectClient::Button2Click);
    Find1 = new FindBar(DBGrid1, books::bookScope(QStringLiteral("Client.db"), QStringLiteral("CLIENT")));
    pickers::arrange(this, books::findColumn(Find1, DBGrid1), {Button1, Button2});
    // Enter in the list clicks Button1, so the keyboard and the mouse both go through
    // Button1Click(). The find bar must already be laid out in the window for keys() to find it.
    pickers::keys(this, DBGrid1, Button1);
    completeBindings();
}

void TSelectClient::completeBindings()
{
    if (buildPending(this))
        return;
    if (DataModule2 && DBGrid1->dataSource() != DataModule2->ClientSr)
        DBGrid1->setDataSource(DataModule2->ClientSr);
}

void TSelectClient::Button1Click()
{
    if (!DataModule2 || !Find1->settle())
        return;
    Dataset &clients = *DataModule2->ClientTable;
    // With the table closed, the name is empty and the id is a null variant, and both are still
    // written to the document.
    const QString name = clients.active() ? clients.fieldByName(u"CLIENT").asString() : QString();
    const QVariant id = clients.active() ? clients.fieldByName(u"ID_CLIENT").value() : QVariant();
    const bool chosen = pickers::writeAndPost(*DataModule2->DocTable, [&](Dataset &doc) {
        // The book keeps 100 characters of a name, the document header 50.
        Field &client = doc.fieldByName(u"CLIENT");
        // The limit comes from the target field itself: at size 50, a name of 70 characters is
        // shortened before it is set. The id is written whole, so clients whose names are cut
        // alike keep their own ids.
        client.setAsString(fieldtext::cutToWidth(name, client.size()));
        doc.fieldByName(u"ID_CLIENT").setValue(id);
    });
    if (chosen)
        close();
}

void TSelectClient::Button2Click() { close(); }

} // namespace varnok
