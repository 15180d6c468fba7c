#pragma once
#include "Forms.h"
#include "SelectionList.h"

#include <QWidget>

class QDateEdit;
class QPushButton;

namespace varnok {

// "Настройка": the period of the finance summary and the warehouses' marks. "Печать" runs the
// finance summary, or hands the price lists on to SelPrintForm.
class TFinSelForm : public QWidget, public LateBinding {
    Q_OBJECT
public:
    explicit TFinSelForm(QWidget *parent = nullptr);
    void completeBindings() override;

    QDateEdit *StartPeriod, *EndPeriod;
    SelectionList *SkladList;
    QPushButton *Button2, *ExitBtn;

    void Button2Click(); // "Печать"
    void FormShow();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void runFinance();
};

} // namespace varnok
