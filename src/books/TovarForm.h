#pragma once
#include "BookSupport.h"
#include "DBGrid.h"
#include "DataControls.h"
#include "FindBar.h"
#include "Forms.h"

#include <QWidget>
#include <functional>

class QAction;
class QPushButton;

namespace varnok {

// "Информация о товаре": the goods of the current group at the left, the current product's
// card and its customs declaration numbers at the right. It shows the shared TovarSr, so it
// moves with the main window's goods grid and the goods picker.
class TTovarForm : public QWidget, public LateBinding {
    Q_OBJECT
public:
    explicit TTovarForm(QWidget *parent = nullptr);
    void completeBindings() override;

    DBGrid *DBGrid1; // goods of the current group
    FindBar *Find1;  // over it: the goods of the whole warehouse by name or code
    DBGrid *DBGrid2; // "№ ГТД"
    DBEdit *NameEdit, *OstatokEdit, *ShifrEdit, *EdIzmEdit, *PricePrihEdit, *PriceRashEdit;
    DBMemo *CommentMemo;
    QPushButton *PrevBtn, *NextBtn, *AddBtn, *SaveBtn, *DelBtn, *ExitBtn;
    books::DeleteQuestion askDelete = books::askWarning;
    // "Загрузить товары из таблицы…" on the goods list: a workbook or CSV into the current
    // group of the current warehouse, checked whole first, then stored after a question.
    QAction *ImportAction;
    std::function<QString()> chooseImportFile; // the open dialog; empty answer: cancelled

    void PrevBtnClick();
    void NextBtnClick();
    void AddBtnClick();
    void SaveBtnClick();
    void DelBtnClick();
    void ExitBtnClick();
    void ImportClick();

private:
    void build();
    Dataset *goods() const;
    bool onRow() const;
};

} // namespace varnok
