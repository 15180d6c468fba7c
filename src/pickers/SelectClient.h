#pragma once
#include <QLineEdit> // before DBGrid.h, which keeps a pointer to its editor
#include "DBGrid.h"
#include "FindBar.h"
#include "Forms.h"

#include <QWidget>

class QPushButton;

namespace varnok {

// "Покупатель": the clients' book; "Выбрать" makes the current client the buyer of the
// current sales document.
class TSelectClient : public QWidget, public LateBinding {
    Q_OBJECT
public:
    explicit TSelectClient(QWidget *parent = nullptr);
    void completeBindings() override;

    DBGrid *DBGrid1;
    FindBar *Find1;
    QPushButton *Button1, *Button2; // "Выбрать", "Выход"

    void Button1Click();
    void Button2Click();

private:
    void build();
};

} // namespace varnok
