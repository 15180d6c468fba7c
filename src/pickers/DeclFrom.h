#pragma once
#include <QLineEdit> // before DBGrid.h, which keeps a pointer to its editor
#include "DBGrid.h"
#include "Forms.h"

#include <QWidget>

class QPushButton;

namespace varnok {

// "Номер ГТД": the customs declarations of the current sales line's product; "Выбрать" puts
// the chosen number into the line. The list is read only while the window is shown.
class TDeclFrom : public QWidget, public LateBinding {
    Q_OBJECT
public:
    explicit TDeclFrom(QWidget *parent = nullptr);
    void completeBindings() override;

    DBGrid *DBGrid1;
    QPushButton *Button1, *Button2; // "Выбрать", "Отмена"

    void FormShow();
    void FormClose();
    void Button1Click();
    void Button2Click();

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    void build();
};

} // namespace varnok
