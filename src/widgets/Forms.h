#pragma once
// The program-wide references: every window of the program by its name, and the two text
// values of the main window. Windows in every folder reach one another only through these.
// A window's class is T<Name> in namespace varnok (TSelectTovar for SelectTovar); its header,
// named <Name>.h, is picked up by the start routine in place of the stand-in window.
#include <QString>

#include <functional>

class QWidget;
class QObject;

namespace varnok {

class TStartForm;
class TMainForm;
class TSelectTovar;
class TClientForm;
class TFirmaForm;
class TSelectClient;
class TSelPrintForm;
class TCheckFaktForm;
class TNakladForm;
class TOrderForm;
class TSumRep;
class TDeclFrom;
class TPostavSelectForm;
class TZakPriceListForm;
class TProdPriceListForm;
class TAllListForm;
class TPrihodKassaForm;
class TRashodKassaForm;
class TKassaRepForm;
class TMoneyRepForm;
class TFinSelForm;
class TClientRepForm;
class TSelClientForm;
class TDataClientRepForm;
class TSelPostavForm;
class TPostavRepForm;
class TDataPostRepForm;
class TTovPrihodForm;
class TTovRashodForm;
class TClientTovForm;
class TPostavshikTovForm;
class TTovarForm;
class TPostForm;
class TKartRepForm;
class TAboutForm;

extern TMainForm *MainForm;
extern TSelectTovar *SelectTovar;
extern TClientForm *ClientForm;
extern TFirmaForm *FirmaForm;
extern TSelectClient *SelectClient;
extern TSelPrintForm *SelPrintForm;
extern TCheckFaktForm *CheckFaktForm;
extern TNakladForm *NakladForm;
extern TOrderForm *OrderForm;
extern TSumRep *SumRep;
extern TDeclFrom *DeclFrom;
extern TPostavSelectForm *PostavSelectForm;
extern TZakPriceListForm *ZakPriceListForm;
extern TProdPriceListForm *ProdPriceListForm;
extern TAllListForm *AllListForm;
extern TPrihodKassaForm *PrihodKassaForm;
extern TRashodKassaForm *RashodKassaForm;
extern TKassaRepForm *KassaRepForm;
extern TMoneyRepForm *MoneyRepForm;
extern TFinSelForm *FinSelForm;
extern TClientRepForm *ClientRepForm;
extern TSelClientForm *SelClientForm;
extern TDataClientRepForm *DataClientRepForm;
extern TSelPostavForm *SelPostavForm;
extern TPostavRepForm *PostavRepForm;
extern TDataPostRepForm *DataPostRepForm;
extern TTovPrihodForm *TovPrihodForm;
extern TTovRashodForm *TovRashodForm;
extern TClientTovForm *ClientTovForm;
extern TPostavshikTovForm *PostavshikTovForm;
extern TTovarForm *TovarForm;
extern TPostForm *PostForm;
extern TKartRepForm *KartRepForm;
extern TAboutForm *AboutForm;

// The main window's program-wide text values. Both are empty at start and cleared at exit.
// Goods picker mode: "Расход" or "Приход", set by the document grids' ellipsis buttons just
// before the goods picker is shown, read by the goods picker.
extern QString GoodsPickerMode;
// Report kind: set by each report command of the main menu, read by the selection windows.
extern QString ReportKind;

// Shows a window non-modally; one already open comes to the front.
void showForm(QWidget *window);

// The start creates every window, though a session opens few of them: a window whose controls
// nobody reaches before it is shown builds them when it is first shown (first polished, just
// before), while a DeferredBuilding lives. Outside one (a window made by a test or a tool) the
// build runs at once.
void buildWhenShown(QWidget *window, std::function<void()> build);
// Whether the window's build still waits for its first show.
bool buildPending(const QWidget *window);
// Runs a waiting build now.
void ensureBuilt(QWidget *window);
class DeferredBuilding {
public:
    DeferredBuilding();
    ~DeferredBuilding();
    DeferredBuilding(const DeferredBuilding &) = delete;
    DeferredBuilding &operator=(const DeferredBuilding &) = delete;
};

// What a report window offers to the windows that print it. A report window that has not
// got its report yet does not implement it, and printing it does nothing.
class ReportWindow {
public:
    virtual ~ReportWindow() = default;
    virtual void preview() = 0; // returns when the preview window is closed
    virtual void print() = 0;   // straight to the current printer
};

// A window that refers to data modules created after it completes its bindings here; the
// start routine calls it once every data module exists.
class LateBinding {
public:
    virtual ~LateBinding() = default;
    virtual void completeBindings() = 0;
};

} // namespace varnok
