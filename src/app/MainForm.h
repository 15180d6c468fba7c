#pragma once
#include "DBGrid.h"
#include "DataControls.h"
#include "FindBar.h"

#include <QHash>
#include <QMainWindow>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QAction;

namespace varnok {

class Database;
class Privileges;
class TDataModule1;
class TDataModule2;
class TDataModule3;

// "Склад": the five tab pages of grids over the shared datasets, the print buttons and the main
// menu that opens every other window.
class TMainForm : public QMainWindow {
    Q_OBJECT
public:
    explicit TMainForm(QWidget *parent = nullptr);

    // The grids and edits are bound as each data module comes into existence.
    void bindDataModule2(TDataModule2 &dm);
    void bindDataModule1(TDataModule1 &dm);
    void bindDataModule3(TDataModule3 &dm);
    // What the login may do, once the modules are bound: pages, commands and columns it may
    // not use are hidden or disabled, lists it may only read are read-only. The server refuses
    // the same whatever the window shows.
    void applyPrivileges(const Privileges &p, Database &db);

    QTabWidget *PageControl1;
    DBGrid *DBGrid1, *DBGrid2, *DBGrid3, *DBGrid4, *DBGrid5, *DBGrid6, *DBGrid7, *DBGrid8, *DBGrid9, *DBGrid10,
        *DBGrid11, *DBGrid12, *DBGrid13, *DBGrid14, *DBGrid15;
    FindBar *GoodsFind; // over the goods grid: every group of the warehouse
    QPushButton *PrihodTabButton, *RashodTabButton;
    QStackedWidget *HistoryPages;
    QCheckBox *FakturaCheck, *NakladCheck, *OrderCheck;
    // The universal transfer document, after the three, in the status chosen beside it.
    QCheckBox *UpdCheck;
    QComboBox *UpdStatusBox;
    QPushButton *Button1, *Button2, *Button3;
    DBEdit *DocSummaEdit, *DocNdsEdit, *DocNalogEdit, *SummaStringEdit;
    DBEdit *VhodOstatokEdit, *IshodOstatokEdit, *PrihodOborotEdit, *RashodOborotEdit;
    QAction *ClientsItem, *PostavItem, *FirmaItem, *ExitItem, *AboutItem;
    QList<QAction *> ReportItems; // the report commands, in menu order
    QLabel *KeyHintsLine;         // the keys that work where the keyboard is
    // «Период закрыт по …» on the documents', cash and money pages while a closed row is current.
    QLabel *SaleClosedNote = nullptr, *PrihodClosedNote = nullptr, *KassaClosedNote = nullptr,
           *FinanceClosedNote = nullptr;
    class ClosedPeriods *Closed = nullptr;
    // The money-out list's expense cash order (КО-2) of the current entry: the button over the
    // list, and the list's command (Ctrl+P, also in its context menu).
    QPushButton *ExpenseOrderButton = nullptr;
    QAction *ExpenseOrderItem = nullptr;
    // «Запись внесена возвратом от покупателя № …» while such a money-out entry is current.
    QLabel *ReturnEntryNote = nullptr;

    // Handlers.
    void DBGrid1EditButtonClick();
    void DBGrid4EditButtonClick();
    void DBGrid5EditButtonClick();
    void DBGrid8EditButtonClick();
    void DBGrid9EditButtonClick();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void ExpenseOrderClick();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    QWidget *buildSkladPage();
    QWidget *buildSalePage();
    class ClosedPeriods &closedPeriods(class Database &db);
    QWidget *buildPrihodPage();
    QWidget *buildKassaPage();
    QWidget *buildFinancePage();
    void buildMenu();
    void buildKeys();
    void leaveMenu();
    void refreshPage(QWidget *page);
    void printSalesForms(bool preview);
    void printUpd(int status, bool onScreen); // the current document's УПД
    QPointer<QWidget> beforeMenu_; // where the focus was when F10 was pressed
    void rereadReturnEntries();
    void showReturnEntryNote();
    // The current day's money-out entries a customer return wrote, and the days holding one,
    // by key, with the refusal.
    QHash<qint64, QString> returnEntries_, returnDays_;
};

} // namespace varnok
