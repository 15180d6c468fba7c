/*
 * Defines the shared window pointers and the two text values, and brings a window to the front on
 * request. Nothing here creates or deletes a window.
 */
#include "Forms.h"

#include <QWidget>

namespace varnok {

// Each pointer is null until other code assigns it, so a reader must allow for a window that does
// not exist yet.
TMainForm *MainForm = nullptr;
TSelectTovar *SelectTovar = nullptr;
TClientForm *ClientForm = nullptr;
TFirmaForm *FirmaForm = nullptr;
TSelectClient *SelectClient = nullptr;
TSelPrintForm *SelPrintForm = nullptr;
TCheckFaktForm *CheckFaktForm = nullptr;
TNakladForm *NakladForm = nullptr;
TOrderForm *OrderForm = nullptr;
TSumRep *SumRep = nullptr;
TDeclFrom *DeclFrom = nullptr;
TPostavSelectForm *PostavSelectForm = nullptr;
TZakPriceListForm *ZakPriceListForm = nullptr;
TProdPriceListForm *ProdPriceListForm = nullptr;
TAllListForm *AllListForm = nullptr;
TPrihodKassaForm *PrihodKassaForm = nullptr;
TRashodKassaForm *RashodKassaForm = nullptr;
TKassaRepForm *KassaRepForm = nullptr;
TMoneyRepForm *MoneyRepForm = nullptr;
TFinSelForm *FinSelForm = nullptr;
TClientRepForm *ClientRepForm = nullptr;
TSelClientForm *SelClientForm = nullptr;
TDataClientRepForm *DataClientRepForm = nullptr;
TSelPostavForm *SelPostavForm = nullptr;
TPostavRepForm *PostavRepForm = nullptr;
TDataPostRepForm *DataPostRepForm = nullptr;
TTovPrihodForm *TovPrihodForm = nullptr;
TTovRashodForm *TovRashodForm = nullptr;
TClientTovForm *ClientTovForm = nullptr;
TPostavshikTovForm *PostavshikTovForm = nullptr;
TTovarForm *TovarForm = nullptr;
TPostForm *PostForm = nullptr;
TKartRepForm *KartRepForm = nullptr;
TAboutForm *AboutForm = nullptr;

QString GoodsPickerMode;
QString ReportKind;

void showForm(QWidget *window)
{
    // Lets callers pass one of the pointers above without testing it first.
    if (!window)
        return;
    // show() alone would leave a minimized window minimized.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    // raise() changes only the stacking order; activateWindow() asks for the keyboard focus as
    // well.
    window->raise();
    window->activateWindow();
}

} // namespace varnok
