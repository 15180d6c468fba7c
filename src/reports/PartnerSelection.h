#pragma once
#include "Forms.h"
#include "SelectionList.h"

#include <QStringList>
#include <QWidget>
#include <functional>

class QPushButton;

namespace varnok {

class Table;

// What tells the client and supplier selection windows apart.
struct PartnerSelectionSetup {
    QString caption;
    QString nameField;                    // CLIENT or POSTAVSHIK
    QStringList kinds;                    // the report kinds its report button runs
    std::function<Table *()> table;       // null until its data module exists
    std::function<DataSource *()> source;
};

// The list of all clients (suppliers) with their marks, "Отчет" and "Выход". The period is
// the one of SelPrintForm.
class PartnerSelectionForm : public QWidget, public LateBinding {
    Q_OBJECT
public:
    PartnerSelectionForm(PartnerSelectionSetup setup, QWidget *parent);
    void completeBindings() override;

    SelectionList *List;
    QPushButton *Button1, *ExitBtn;
    void Button1Click(); // "Отчет"

private:
    void build();
    PartnerSelectionSetup setup_;
};

} // namespace varnok
