#pragma once
#include <QLineEdit> // before DBGrid.h, which keeps a pointer to its editor
#include "DBGrid.h"
#include "FindBar.h"
#include "Forms.h"

#include <QWidget>

class QPushButton;

namespace varnok {

// "Наименование товаров": warehouses, their groups and the groups' goods side by side.
// "Выбрать" puts the current product into the sales line or the receipt line, as the goods
// picker mode says.
class TSelectTovar : public QWidget, public LateBinding {
    Q_OBJECT
public:
    explicit TSelectTovar(QWidget *parent = nullptr);
    void completeBindings() override;

    DBGrid *DBGrid1, *DBGrid2, *DBGrid3; // warehouses, groups, goods
    QPushButton *Button1, *Button3, *Button2; // "Выбрать", "Добавить", "Выход"
    FindBar *GoodsFind; // over the goods: name or code, in every group of the warehouse

    void Button1Click();
    void Button2Click();
    void Button3Click();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void build();
    void goToLinesProduct();
    bool pickByCode(const QString &text);
    bool chooseForSale();
    bool chooseForReceipt();
};

} // namespace varnok
