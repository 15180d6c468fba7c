#include "SelectTovar.h"
#include "Dat_mod1.h"
#include "ErrorBox.h"
#include "FindScopes.h"
#include "PickerSupport.h"
#include "Res_mod.h"
#include "TovarForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace varnok {

TSelectTovar::TSelectTovar(QWidget *parent) : QWidget(parent)
{
    books::makeDialog(this, QStringLiteral("Наименование товаров"), 720, 340);
    buildWhenShown(this, [this] { build(); });
}

// The controls, when the window is first shown.
void TSelectTovar::build()
{
    DBGrid1 = pickers::grid("DBGrid1", QStringLiteral("NAME_SKALD"), QStringLiteral("Склад"));
    DBGrid2 = pickers::grid("DBGrid2", QStringLiteral("NAME_KATEG"), QStringLiteral("Категории "));
    DBGrid3 = pickers::grid("DBGrid3", QStringLiteral("NAME_TOVAR"), QStringLiteral("Наименование товара"));
    DBGrid3->setColumns({GridColumn(QStringLiteral("SHIFR"), QStringLiteral("Шифр")),
                         GridColumn(QStringLiteral("NAME_TOVAR"), QStringLiteral("Наименование товара"))});
    GoodsFind = new FindBar(DBGrid3, books::goodsScope());
    GoodsFind->onEnter = [this](const QString &text) { return pickByCode(text); };
    Button1 = books::button(QStringLiteral("Выбрать"));
    Button3 = books::button(QStringLiteral("Добавить"));
    Button2 = books::button(QStringLiteral("Выход"));
    connect(Button1, &QPushButton::clicked, this, &TSelectTovar::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TSelectTovar::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TSelectTovar::Button3Click);

    auto *grids = new QHBoxLayout;
    grids->setSpacing(4);
    // The goods' names take the room: the warehouses and groups are short words.
    grids->addWidget(DBGrid1, 2);
    grids->addWidget(DBGrid2, 2);
    grids->addWidget(books::findColumn(GoodsFind, DBGrid3), 6);
    pickers::arrange(this, grids, {Button1, Button3, Button2});
    pickers::keys(this, DBGrid3, Button1);

    completeBindings();
}

void TSelectTovar::completeBindings()
{
    if (buildPending(this))
        return;
    if (!DataModule2 || DBGrid3->dataSource() == DataModule2->TovarSr)
        return;
    DBGrid1->setDataSource(DataModule2->SkladSr);
    DBGrid2->setDataSource(DataModule2->KategSr);
    DBGrid3->setDataSource(DataModule2->TovarSr);
}

void TSelectTovar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        goToLinesProduct();
}

// Opened over a line that has its product, the picker stands on that product (when it is in
// the warehouse shown), so Enter keeps it and the arrows look at its neighbours.
void TSelectTovar::goToLinesProduct()
{
    Dataset *line = nullptr;
    if (GoodsPickerMode == QStringLiteral("Расход") && DataModule2)
        line = DataModule2->SaleTable;
    else if (GoodsPickerMode == QStringLiteral("Приход") && DataModule1)
        line = DataModule1->TovarPrihodTable;
    if (!line || !line->active() || line->isEmpty() || !DataModule2)
        return;
    const QVariant id = line->fieldByName(u"ID_TOVAR").value();
    if (id.isNull() || !id.isValid())
        return;
    guarded([&] {
        auto st = DataModule2->database().prepare(
            QStringLiteral("SELECT rowid, \"ID_KATEG\" FROM \"TOVAR\" WHERE \"ID_TOVAR\" = :ID"));
        st.bind(QStringLiteral("ID"), id);
        if (st.step())
            books::goToProduct(st.int64(1), st.int64(0));
    });
}

void TSelectTovar::Button1Click()
{
    if (!GoodsFind->settle())
        return; // the search found nothing: there is no product to put in
    bool chosen = false;
    if (GoodsPickerMode == QStringLiteral("Расход"))
        chosen = chooseForSale();
    else if (GoodsPickerMode == QStringLiteral("Приход"))
        chosen = chooseForReceipt();
    // Any other mode: no line to fill, and the picker stays.
    if (chosen)
        close();
}

// Enter in the find field: a code typed or scanned picks its product at once, as "Выбрать"
// would. A text of a name goes on to the narrowed list instead.
bool TSelectTovar::pickByCode(const QString &text)
{
    if (text.isEmpty())
        return false;
    const books::CodeMatch m = books::productByCode(text);
    if (m.id) {
        if (guarded([&] { books::goToProduct(m.group, m.id); }))
            Button1Click();
        GoodsFind->clear(); // the whole list again, the product picked current, for the next scan
        return true;
    }
    if (m.several)
        return false; // the list shows them all: the user takes one
    const bool nameLike = std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
    if (nameLike && GoodsFind->found() && !GoodsFind->found()->isEmpty())
        return false;
    if (nameLike && GoodsFind->missing()) {
        QApplication::beep(); // the bar says nothing was found; nothing is picked
        GoodsFind->field()->selectAll();
        return true;
    }
    showDataError(QStringLiteral("Товар с шифром «%1» не найден").arg(text));
    GoodsFind->field()->selectAll(); // the next scan replaces it
    return true;
}

bool TSelectTovar::chooseForSale()
{
    if (!DataModule2)
        return false;
    // Read before the line is touched: posting it reopens the goods.
    Dataset &goods = *DataModule2->TovarTable;
    const QString name = goods.active() ? goods.fieldByName(u"NAME_TOVAR").asString() : QString();
    // Whole roubles, ties to even; the user may type the kopecks into the line.
    const double price = goods.active() ? double(fieldtext::roundHalfEven(goods.fieldByName(u"PRICE_RASH").asFloat())) : 0.0;
    const QVariant id = goods.active() ? goods.fieldByName(u"ID_TOVAR").value() : QVariant();
    return pickers::writeAndPost(*DataModule2->SaleTable, [&](Dataset &line) {
        line.fieldByName(u"NAME_TOVAR").setAsString(name);
        line.fieldByName(u"PRICE").setValue(price);
        line.fieldByName(u"ID_TOVAR").setValue(id);
    });
}

bool TSelectTovar::chooseForReceipt()
{
    if (!DataModule2 || !DataModule1)
        return false;
    Dataset &goods = *DataModule2->TovarTable;
    const QString name = goods.active() ? goods.fieldByName(u"NAME_TOVAR").asString() : QString();
    // Through the text form, so every decimal of the purchase price arrives; empty stays empty.
    const QString price = goods.active() ? goods.fieldByName(u"PRICE_PRIH").asString() : QString();
    const QVariant id = goods.active() ? goods.fieldByName(u"ID_TOVAR").value() : QVariant();
    return pickers::writeAndPost(*DataModule1->TovarPrihodTable, [&](Dataset &line) {
        Field &lineName = line.fieldByName(u"NAME_TOVAR");
        lineName.setAsString(fieldtext::cutToWidth(name, lineName.size()));
        line.fieldByName(u"PRICE_TOVAR").setAsString(price);
        line.fieldByName(u"ID_TOVAR").setValue(id);
    });
}

void TSelectTovar::Button2Click() { close(); }

void TSelectTovar::Button3Click() { showForm(TovarForm); }

} // namespace varnok
