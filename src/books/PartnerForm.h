#pragma once
#include "BookSupport.h"
#include "DBGrid.h"
#include "DataControls.h"
#include "FindBar.h"
#include "Forms.h"

#include <QWidget>

class QPushButton;

namespace varnok {

// What tells the two books of business partners apart.
struct PartnerBook {
    QString caption;
    QString nameField;      // CLIENT or POSTAVSHIK
    QString table;          // Client.db or POSTAVS.db
    QString deleteQuestion;
    std::function<DataSource *()> source; // null until its data module exists
};

// The window both books share: the partners in name order at the left, the current partner's
// details at the right, the buttons below. It shows the shared data source of its book.
class TPartnerForm : public QWidget, public LateBinding {
    Q_OBJECT
public:
    TPartnerForm(PartnerBook book, QWidget *parent);
    void completeBindings() override;
    const PartnerBook &book() const { return book_; }

    DBGrid *DBGrid1;
    FindBar *Find1;
    DBEdit *NameEdit, *AdressEdit, *RekvezitEdit, *BikEdit, *OkpoEdit, *InnEdit, *OkonhEdit, *TelephoneEdit,
        *FaxEdit;
    QPushButton *NextBtn, *PrevBtn, *AddBtn, *SaveBtn, *DelBtn, *ExitBtn;
    books::DeleteQuestion askDelete = books::askWarning;

    void NextBtnClick();
    void PrevBtnClick();
    void AddBtnClick();
    void SaveBtnClick();
    void DelBtnClick();
    void ExitBtnClick();

private:
    void build();
    Dataset *partners() const;
    QList<DBEdit *> edits() const;

    PartnerBook book_;
};

} // namespace varnok
