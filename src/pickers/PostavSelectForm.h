#pragma once
#include <QLineEdit> // before DBGrid.h, which keeps a pointer to its editor
#include "DBGrid.h"
#include "FindBar.h"
#include "Forms.h"

#include <QWidget>

class QPushButton;

namespace varnok {

// "Поставщики": the suppliers' book; "Выбрать" makes the current supplier the supplier of the
// current receipt document.
class TPostavSelectForm : public QWidget, public LateBinding {
    Q_OBJECT
public:
    explicit TPostavSelectForm(QWidget *parent = nullptr);
    void completeBindings() override;

    DBGrid *DBGrid1;
    FindBar *Find1;
    QPushButton *Button2, *Button1; // "Выбрать", "Выход"

    void Button1Click();
    void Button2Click();

private:
    void build();
};

} // namespace varnok
