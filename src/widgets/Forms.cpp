/*
 * Holds the program-wide window pointers and text values, and puts off the building of windows.
 * buildWhenShown either runs a build at once or leaves it in a PendingBuild attached to the
 * window. That object runs it at the window's first Polish event, or earlier when ensureBuilt
 * asks; either way it runs once.
 */
#include "Forms.h"

#include <QEvent>
#include <QWidget>

namespace varnok {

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

namespace {

// A count, not a flag, so that DeferredBuilding objects can nest: with two alive, the end of one
// leaves 1 and building is still put off.
int deferring = 0;

// Waits on its window for the first polish, which comes with its first show.
class PendingBuild : public QObject {
public:
    // The window is the parent, so it owns this object and pendingOf can find it among the
    // children.
    PendingBuild(QWidget *window, std::function<void()> build) : QObject(window), build_(std::move(build))
    {
        window->installEventFilter(this);
    }
    bool pending() const { return bool(build_); }
    void run()
    {
        if (!build_)
            return;
        parent()->removeEventFilter(this);
        // Moved out and cleared before the call, so a build that polishes the window or calls
        // ensureBuilt finds nothing waiting and does not run twice.
        const std::function<void()> build = std::move(build_);
        build_ = nullptr;
        build();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != parent())
            return false;
        // Every new window asks to be polished on the next turn of the event loop: not this
        // one, whose polish is the build, due when it is shown.
        if (event->type() == QEvent::PolishRequest)
            return true;
        if (event->type() == QEvent::Polish)
            run();
        // The event goes on to the window, which still needs its own polish after the build.
        return false;
    }

private:
    std::function<void()> build_;
};

PendingBuild *pendingOf(const QWidget *window)
{
    if (!window)
        return nullptr;
    // The class has no Q_OBJECT macro, so dynamic_cast has to tell it from other children.
    for (QObject *child : window->children())
        if (auto *p = dynamic_cast<PendingBuild *>(child); p && p->pending())
            return p;
    return nullptr;
}

} // namespace

DeferredBuilding::DeferredBuilding() { ++deferring; }
DeferredBuilding::~DeferredBuilding() { --deferring; }

void buildWhenShown(QWidget *window, std::function<void()> build)
{
    // Decided at the time of this call: a build put off here goes on waiting after the
    // DeferredBuilding is gone.
    if (deferring > 0)
        new PendingBuild(window, std::move(build));
    else
        build();
}

bool buildPending(const QWidget *window) { return pendingOf(window) != nullptr; }

void ensureBuilt(QWidget *window)
{
    if (PendingBuild *p = pendingOf(window))
        p->run();
}

void showForm(QWidget *window)
{
    if (!window)
        return;
    // show() alone would leave a minimised window minimised.
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
}

} // namespace varnok
