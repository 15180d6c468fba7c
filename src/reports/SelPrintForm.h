#pragma once
#include "DBGrid.h"
#include "Forms.h"
#include "SelectionList.h"

#include <QWidget>

class QDateEdit;
class QPushButton;

namespace varnok {

// "Отчет": the period, the warehouses, their goods groups and the groups' goods with their
// marks, and the report button that prepares and previews the report of the current kind.
class TSelPrintForm : public QWidget, public LateBinding {
    Q_OBJECT
public:
    explicit TSelPrintForm(QWidget *parent = nullptr);
    void completeBindings() override;

    QDateEdit *StartPeriod, *EndPeriod;
    DBGrid *SkladGrid;
    SelectionList *KategList, *TovarList;
    QPushButton *Button2, *SelAllBtn, *UnselAllBtn, *ExitBtn;

    void Button2Click();    // "Отчет"
    void SelAllBtnClick();  // "Выделить все"
    void UnselAllBtnClick(); // "Снять выделение"
    void FormShow();

protected:
    void showEvent(QShowEvent *e) override;

private:
    void markGoodsOfMarkedGroups(const QString &mark);
};

} // namespace varnok
