#pragma once
#include "BookSupport.h"
#include "DBGrid.h"
#include "DataControls.h"
#include "Forms.h"

#include <QWidget>

class QLineEdit;
class QPushButton;
class QTabWidget;

namespace varnok {

// "Наименование предприятия": the firms that may issue the documents. The ellipsis of the
// "Организация" column marks the current firm, alone, as the one the documents print.
class TFirmaForm : public QWidget, public LateBinding {
    Q_OBJECT
public:
    explicit TFirmaForm(QWidget *parent = nullptr);
    void completeBindings() override;

    DBGrid *DBGrid1;
    DBEdit *FirmaEdit, *AdressEdit, *RekvezitEdit, *BikEdit, *OkpoEdit, *InnEdit, *OkonhEdit, *TelephonEdit,
        *FaxEdit, *DirektorEdit, *BuhgalterEdit;
    // The second page: what the УПД and new sales lines take from the firm (FirmaDopSr).
    QTabWidget *Pages;
    DBEdit *KppEdit, *DolzhnostEdit, *PeredalDolzhEdit, *PeredalEdit, *SvidIpEdit, *StavkaNdsEdit, *StavkaNpEdit;
    DBCheckBox *IpCheck;
    // The third page: the code books of units and countries, extended in their grids.
    DBGrid *OkeiGrid, *OksmGrid;
    // "Назад" and "Вперед" have no action: the user moves between firms in the grid.
    QPushButton *PrevBtn, *NextBtn, *AddBtn, *SaveBtn, *DelBtn, *ExitBtn;
    books::DeleteQuestion askDelete = books::askWarning;
    // «Дата запрета изменений»: one for the whole books, not a field of a firm. Empty: none.
    QLineEdit *LockDateEdit;
    QPushButton *LockDateBtn;

    void DBGrid1EditButtonClick(); // the firm the documents print
    void AddBtnClick();
    void SaveBtnClick();
    void DelBtnClick();
    void ExitBtnClick();
    void LockDateBtnClick();
    void showLockDate();

private:
    void build(); // the controls, when the book is first shown
    QList<DBEdit *> edits() const;
    QList<DBEdit *> detailEdits() const;
};

} // namespace varnok
