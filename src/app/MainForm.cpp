/*
 * Builds the main window: five tab pages of grids and edits, the menu, and the keys that move
 * between them. The pages are created without data; the bindDataModule methods later attach the
 * data sources, the delete questions and the row locks, so the widgets must exist before any of
 * them is called. Turning to a page rereads the closed-period date and then the page's top
 * datasets, with linked lists following their masters. Handlers open the selection dialogs and
 * print documents from stored data. The forms and data modules are reached through global
 * pointers, which the handlers read at the moment of use.
 */
#include "MainForm.h"
#include "AboutForm.h"
#include "CashGuards.h"
#include "ClosedPeriods.h"
#include "Dat_mod1.h"
#include "ErrorBox.h"
#include "ExpenseOrderForm.h"
#include "FindScopes.h"
#include "GoodsImport.h"
#include "GridExport.h"
#include "KeyHints.h"
#include "Keyboard.h"
#include "FormClasses.h"
#include "GridSpreadsheet.h"
#include "PrintMod.h"
#include "Table.h"
#include "UpdForm.h"
#include "Res_mod.h"
#include "ReportPreview.h"
#if __has_include("StockJournal.h")
#include "StockJournal.h"
// This switches on the warehouse menu in buildMenu, so the window still builds where the journal's
// header is not there.
#define VARNOK_STOCK_JOURNALS 1
#endif
#if __has_include("ChangeJournal.h")
#include "ChangeJournal.h"
#define VARNOK_CHANGE_JOURNAL 1
#endif

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCloseEvent>
#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProxyStyle>
#include <QPushButton>
#include <QShortcut>
#include <QStyleFactory>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTabWidget>
#include <iterator>

namespace varnok {

namespace {

// The menu bar walked by the keyboard after F10 or a lone Alt, whatever the platform's style
// would do by default.
class MenuBarKeys : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
        // A single hint is overridden; the others go on to the base style, so the bar keeps the
        // application's look.
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

// The page area has a fixed size in pixels. The constructor adds the heights of the menu bar and
// the status bar to it to get the window's size.
constexpr int clientWidth = 659;
constexpr int clientHeight = 419;

// Titles are decoded as UTF-8 because they are Cyrillic; field names are plain ASCII, for which
// Latin-1 is enough. A column given no handler carries an empty function.
GridColumn col(const char *field, const char *title, bool readOnly = false, std::function<void()> button = {})
{
    return {QString::fromLatin1(field), QString::fromUtf8(title), readOnly, std::move(button)};
}

QLabel *caption(const QString &text)
{
    auto *l = new QLabel(text);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    return l;
}

QVBoxLayout *captioned(const QString &text, QWidget *w)
{
    auto *v = new QVBoxLayout;
    v->setSpacing(2);
    v->addWidget(caption(text));
    v->addWidget(w, 1);
    return v;
}

// The grid is made without a parent and gets one when a page's layout takes it in, so each grid
// built here has to be placed on a page.
DBGrid *grid(const char *name, QVector<GridColumn> columns, bool postOnEnter)
{
    auto *g = new DBGrid;
    g->setObjectName(QString::fromLatin1(name));
    g->setColumns(std::move(columns));
    g->setPostOnEnter(postOnEnter);
    return g;
}

DBEdit *edit(const char *name, const char *field)
{
    auto *e = new DBEdit;
    e->setObjectName(QString::fromLatin1(name));
    e->setDataField(QString::fromLatin1(field));
    return e;
}

// The label starts hidden, and a hidden widget takes no room in its layout, so the lists use the
// whole height until there is something to say.
QLabel *closedNote(const char *name)
{
    auto *l = new QLabel;
    l->setObjectName(QString::fromLatin1(name));
    l->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold"));
    l->hide();
    return l;
}

// Forms are passed by whatever type their global pointer has. A null pointer, or a window that is
// not a ReportWindow, makes the cast give null, and nothing is shown or printed.
template <class T> void preview(T *window, bool onScreen)
{
    if (auto *r = dynamic_cast<ReportWindow *>(window))
        onScreen ? r->preview() : r->print();
}

} // namespace

// The order of steps counts: the menu is built before its height is asked for, and the pages exist
// before buildKeys, which connects to PageControl1.
TMainForm::TMainForm(QWidget *parent) : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Склад"));
    // The preview offers "Text file" among its save formats for as long as this window lives.
    report::registerTextExport(this);
    // Every grid's context menu offers its rows to Excel and CSV.
    registerGridSpreadsheets();
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    buildMenu();

    PageControl1 = new QTabWidget;
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->addTab(buildSkladPage(), QStringLiteral("Склад"));
    PageControl1->addTab(buildSalePage(), QStringLiteral("Расходная накладная"));
    PageControl1->addTab(buildPrihodPage(), QStringLiteral("Приходная накладная"));
    PageControl1->addTab(buildKassaPage(), QStringLiteral("Касса"));
    PageControl1->addTab(buildFinancePage(), QStringLiteral("Финансы"));
    // Both connections to currentChanged, the one below and the one in buildKeys, are made after
    // the tabs are in, so filling them sets off neither a reread nor a move of the focus.
    PageControl1->setCurrentIndex(0);
    // A page turned to shows what is stored now, also what other workstations stored meanwhile.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        refreshPage(PageControl1->widget(index));
    });

    auto *client = new QWidget;
    auto *lay = new QVBoxLayout(client);
    lay->setContentsMargins(2, 2, 2, 2);
    lay->addWidget(PageControl1);
    client->setFixedSize(clientWidth, clientHeight);
    setCentralWidget(client);
    // The keys that work where the keyboard is, named under the pages.
    KeyHintsLine = new QLabel;
    statusBar()->addWidget(KeyHintsLine, 1);
    statusBar()->setSizeGripEnabled(false);
    keyboard::showKeyHints(this, KeyHintsLine, keyboard::HintPlace::MainWindow);
    // The hint label is in the status bar and the size grip is off before the heights are asked
    // for, as both can change the status bar's hint. With a menu 22 pixels high and a status bar
    // of 20, the window would be 419 + 22 + 20 = 461 high.
    setFixedSize(clientWidth, clientHeight + menuBar()->sizeHint().height() + statusBar()->sizeHint().height());
    // Qt calls slots in the order they were connected, so on a page change refreshPage runs before
    // the slot buildKeys adds, and the focus lands on a list already read again.
    buildKeys();
}

// The keys that reach the menu and the tab pages from wherever the focus is.
void TMainForm::buildKeys()
{
    // F10 goes to the menu bar as Alt does: the first command lit, the arrows and Enter to go
    // on; after the command, or Esc, the focus is back where it was.
    // Lit, not opened: the arrows move along the bar and Enter or Down opens the menu lit, as
    // after a lone Alt.
    QMenuBar *bar = menuBar();
    // QProxyStyle takes ownership of its base style, so it is given a new one created by name
    // instead of the style the application is using.
    auto *style = new MenuBarKeys(QStyleFactory::create(QApplication::style()->name()));
    // QWidget::setStyle does not take ownership; with the bar as its parent the style is deleted
    // along with the bar.
    style->setParent(bar);
    bar->setStyle(style);
    auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, [this, bar] {
        // A second F10 while the bar has the keyboard must not store the bar itself as the place
        // to return to.
        if (bar->hasFocus())
            return;
        // This is stored before setFocus, so the focusChanged slot below finds beforeMenu_ set and
        // leaves it alone.
        beforeMenu_ = QApplication::focusWidget();
        bar->setFocus(Qt::ShortcutFocusReason);
        // The first menu lit as the pointer lights it: lit, not opened.
        QAction *first = bar->actions().value(0);
        // buildMenu has already run in the constructor, so the bar has a first action to aim at.
        const QPoint at = bar->actionGeometry(first).center();
        QMouseEvent over(QEvent::MouseMove, at, bar->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(bar, &over);
        // Where the simulated pointer move did not light the item, it is made active directly.
        if (bar->activeAction() != first)
            bar->setActiveAction(first);
    });
    // The filter catches Esc on the bar; see eventFilter.
    bar->installEventFilter(this);
    // However the bar got the keyboard (F10, a lone Alt), Esc and a command give it back.
    connect(qApp, &QApplication::focusChanged, this, [this, bar](QWidget *old, QWidget *now) {
        // A lone Alt does not go through the F10 shortcut, so the earlier focus is picked up here.
        // It is taken only from a control of this window, and only if nothing is remembered yet,
        // so a later focus change cannot overwrite the first.
        if (now == bar && old && old != bar && old->window() == this && !beforeMenu_)
            beforeMenu_ = old;
    });
    // The bar emits triggered for the commands inside its menus too, so one connection covers the
    // whole menu.
    connect(bar, &QMenuBar::triggered, this, [this] { leaveMenu(); });
    auto turn = [this](int step) {
        // Past the pages the login may not open.
        const int n = PageControl1->count();
        int i = PageControl1->currentIndex();
        for (int k = 0; k < n; ++k) {
            // Adding n keeps the left operand from going negative: with five pages, a step of -1
            // from page 0 gives (0 - 1 + 5) % 5 = 4, and +1 from page 4 gives 0. After n steps the
            // index is back at the start, so with no visible page the loop ends where it began.
            i = (i + step + n) % n;
            if (PageControl1->isTabVisible(i))
                break;
        }
        PageControl1->setCurrentIndex(i);
    };
    auto *nextPage = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Tab), this);
    connect(nextPage, &QShortcut::activated, this, [turn] { turn(1); });
    // Shift+Tab arrives as Backtab from the keyboard; both spellings go back.
    for (QKeyCombination back : {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, Qt::CTRL | Qt::SHIFT | Qt::Key_Tab}) {
        auto *priorPage = new QShortcut(QKeySequence(back), this);
        connect(priorPage, &QShortcut::activated, this, [turn] { turn(-1); });
    }
    // Tab stays within a grid; F6 and Shift+F6 go on to the page's next or previous control
    // (list, check box, button, edit) in reading order, round to the first.
    auto pane = [this](int step) {
        QWidget *page = PageControl1->currentWidget();
        // Hidden and disabled controls are left out, so on the «Склад» page the history grid lying
        // behind the other in HistoryPages is not a stop.
        QList<QWidget *> order;
        for (QWidget *w : keyboard::readingOrder(page))
            if (w->isVisibleTo(page) && w->isEnabled())
                order << w;
        if (order.isEmpty())
            return;
        QWidget *f = QApplication::focusWidget();
        qsizetype at = -1;
        // The focus may be on a child of a control, such as an open cell editor in a grid; that
        // counts as being on the control itself.
        for (qsizetype i = 0; i < order.size(); ++i)
            if (f && (order[i] == f || order[i]->isAncestorOf(f)))
                at = i;
        const qsizetype n = order.size();
        // With the focus on none of the controls, forward starts at the first and backward at the
        // last. Otherwise it wraps round: of four controls, forward from 3 gives (3 + 1 + 4) % 4 =
        // 0, and back from 0 gives 3.
        const qsizetype to = at < 0 ? (step > 0 ? 0 : n - 1) : (at + step + n) % n;
        order[to]->setFocus(step > 0 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    };
    auto *nextPane = new QShortcut(QKeySequence(Qt::Key_F6), this);
    connect(nextPane, &QShortcut::activated, this, [pane] { pane(1); });
    auto *priorPane = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F6), this);
    connect(priorPane, &QShortcut::activated, this, [pane] { pane(-1); });
    // A page turned to from the keyboard has the focus on its first list.
    connect(PageControl1, &QTabWidget::currentChanged, this, [this](int index) {
        // A page changed while another window is active leaves the focus alone.
        if (!isActiveWindow())
            return;
        if (QWidget *first = keyboard::firstField(PageControl1->widget(index)))
            first->setFocus(Qt::TabFocusReason);
    });
}

// Each list of the page is read again from its top dataset down: details follow their master.
void TMainForm::refreshPage(QWidget *page)
{
    if (!page)
        return;
    // Several grids can show one dataset, so each is gathered once. Closed datasets are passed
    // over, and linked ones are left to their masters.
    std::vector<Dataset *> tops;
    for (DBGrid *grid : page->findChildren<DBGrid *>()) {
        Dataset *ds = grid->dataset();
        if (ds && ds->active() && ds->linkDepth() == 0 && std::find(tops.begin(), tops.end(), ds) == tops.end())
            tops.push_back(ds);
    }
    // The lock date is read before the rows, so the refreshed lists are judged by the new date.
    // Closed is null until the first list is bound, and a page without an open top dataset offers
    // no database to read from.
    if (Closed && !tops.empty())
        Closed->reread(tops.front()->database());
    for (Dataset *ds : tops)
        guarded([ds] { ds->refresh(); });
}

void TMainForm::leaveMenu()
{
    // Back to where the keyboard was, unless a command took it to another window.
    QWidget *f = QApplication::focusWidget();
    if (beforeMenu_ && (!f || f == menuBar()))
        beforeMenu_->setFocus(Qt::OtherFocusReason);
    // Forgetting the control lets the next visit to the bar remember a new one, since the
    // focusChanged slot stores only when nothing is held.
    beforeMenu_ = nullptr;
}

bool TMainForm::eventFilter(QObject *object, QEvent *event)
{
    // Esc is intercepted only when there is a control to return to; otherwise the bar handles it
    // in the usual way. The cast to QObject reaches event(), which is protected in QMenuBar, and
    // calling it directly goes past the event filters, so this function is not entered again.
    if (object == menuBar() && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && beforeMenu_) {
        // The bar's own Esc puts out the light and leaves its keyboard mode (setting no action
        // would leave it opening the next menu lit); then the focus goes back.
        static_cast<QObject *>(menuBar())->event(event);
        leaveMenu();
        // The bar has already had the event, so it is reported as handled and not delivered a
        // second time.
        return true;
    }
    return QMainWindow::eventFilter(object, event);
}

// ---------------------------------------------------------------- pages

QWidget *TMainForm::buildSkladPage()
{
    DBGrid7 = grid("DBGrid7", {col("NAME_SKALD", "Cклад")}, true); // the first letter is a Latin C
    DBGrid6 = grid("DBGrid6", {col("NAME_KATEG", "Группы")}, true);
    // Column positions matter here: the setTypedAside call below means SHIFR and NAME_TOVAR by {0,
    // 1}, so moving these columns means changing that list.
    DBGrid1 = grid("DBGrid1",
                   {col("SHIFR", "Шифр"), col("NAME_TOVAR", "Наименование товара", false, [this] { DBGrid1EditButtonClick(); }),
                    col("OSTATOK", "Остаток"), col("PRICE_PRIH", "Цена зак."), col("PRICE_RASH", "Цена прод.")},
                   true);
    {
        // The goods export carries the unit too, all the goods import reads back.
        std::vector<ExportColumn> exported;
        // The exported columns come from goodsExportFields and not from the columns on screen, so
        // changing the visible grid does not change the file.
        for (const auto &[field, title] : goodsExportFields())
            exported.push_back({field, title});
        setExportColumns(DBGrid1, exported);
    }
    DBGrid2 = grid("DBGrid2",
                   {col("DATE_PRIHOD", "Дата"), col("KOLVO_TOVAR", "Количество"), col("PRICE_TOVAR", "Цена"),
                    col("SUMMA", "Сумма"), col("N_NAKLAD_PRIHOD", "№ накладной"), col("POSTAVSHIK", "Поставщик")},
                   false);
    DBGrid3 = grid("DBGrid3",
                   {col("DATA_SALE", "Дата"), col("KOLVO_TOVAR", "Количество"), col("PRICE", "Цена"),
                    col("SUMMA", "Сумма"), col("N_NAKLAD", "№ накладной"), col("CLIENT", "Покупатель")},
                   false);

    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    top->addLayout(captioned(QStringLiteral("Склады"), DBGrid7), 2);
    top->addLayout(captioned(QStringLiteral("Группы"), DBGrid6), 3);
    GoodsFind = new FindBar(DBGrid1, books::goodsScope());
    auto *goods = new QVBoxLayout;
    goods->setSpacing(2);
    auto *goodsHead = new QHBoxLayout;
    goodsHead->addWidget(caption(QStringLiteral("Товары")));
    goodsHead->addWidget(GoodsFind, 1);
    goods->addLayout(goodsHead);
    goods->addWidget(DBGrid1, 1);
    top->addLayout(goods, 8);
    v->addLayout(top, 3);
    // Names of warehouses, groups and goods and the goods' codes are reference data: a key
    // typed there does not rename them (F2 or Enter opens the cell). Over the goods, the
    // letters go to the find bar, as the user meant.
    DBGrid7->setTypedAside({0});
    DBGrid6->setTypedAside({0});
    DBGrid1->setTypedAside({0, 1}, [this](QKeyEvent *e) { GoodsFind->typeFromList(e); });

    // The goods' history: two button-style tabs over the receipt and the sales grids.
    auto *history = new QFrame;
    history->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
    auto *hv = new QVBoxLayout(history);
    hv->setContentsMargins(3, 3, 3, 3);
    hv->setSpacing(2);
    auto *buttons = new QHBoxLayout;
    PrihodTabButton = new QPushButton(QStringLiteral("Приход"));
    RashodTabButton = new QPushButton(QStringLiteral("Расход"));
    // A button group is exclusive by default, so checking one button unchecks the other and
    // exactly one history is chosen.
    auto *group = new QButtonGroup(history);
    for (QPushButton *b : {PrihodTabButton, RashodTabButton}) {
        b->setCheckable(true);
        // With Tab focus alone, a mouse click switches the history without taking the keyboard
        // from the list being used.
        b->setFocusPolicy(Qt::TabFocus);
        group->addButton(b);
        buttons->addWidget(b);
    }
    buttons->addStretch(1);
    HistoryPages = new QStackedWidget;
    HistoryPages->addWidget(DBGrid2);
    HistoryPages->addWidget(DBGrid3);
    // Switching makes both buttons emit toggled, one with false and one with true; only the one
    // turned on picks the page.
    connect(PrihodTabButton, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            HistoryPages->setCurrentWidget(DBGrid2);
    });
    connect(RashodTabButton, &QPushButton::toggled, this, [this](bool on) {
        if (on)
            HistoryPages->setCurrentWidget(DBGrid3);
    });
    // A stacked widget starts on the first page added, here DBGrid2. Checking the button after the
    // connections are made is what brings DBGrid3 to the front.
    RashodTabButton->setChecked(true);
    hv->addLayout(buttons);
    hv->addWidget(HistoryPages, 1);
    v->addWidget(history, 2);
    return page;
}

QWidget *TMainForm::buildSalePage()
{
    DBGrid4 = grid("DBGrid4",
                   {col("DATA_SALE", "Дата"), col("N_NAKLAD", "№ наклад."), col("N_FAKTURA", "№ сч.-факт."),
                    col("N_ORDER", "№ ордера"), col("CLIENT", "Покупатель", true, [this] { DBGrid4EditButtonClick(); })},
                   true);
    // Two columns share this handler, and DBGrid5EditButtonClick tells them apart by position: 0
    // for NAME_TOVAR and 1 for N_DECLAR. A column put before them would break that choice.
    auto button5 = [this] { DBGrid5EditButtonClick(); };
    DBGrid5 = grid("DBGrid5",
                   {col("NAME_TOVAR", "Наименование товара", true, button5), col("N_DECLAR", "№ ГТД", false, button5),
                    col("COUNTRY", "Страна"), col("KOLVO_TOVAR", "Кол-во"), col("PRICE", "Цена"), col("NDS", "НДС"),
                    col("SUMMA_NDS", "Сумма НДС"), col("NALOG", "НП %"), col("SUMMA_NALOG", "НП"), col("SUMMA", "Сумма")},
                   true);

    FakturaCheck = new QCheckBox(QStringLiteral("Счет-фактура"));
    NakladCheck = new QCheckBox(QStringLiteral("Накладная"));
    OrderCheck = new QCheckBox(QStringLiteral("Ордер"));
    // Three forms are chosen from the start; UpdCheck, made below, stays off until the user ticks
    // it.
    for (QCheckBox *c : {FakturaCheck, NakladCheck, OrderCheck})
        c->setChecked(true);
    UpdCheck = new QCheckBox(QStringLiteral("УПД"));
    UpdCheck->setObjectName(QStringLiteral("UpdCheck"));
    UpdStatusBox = new QComboBox;
    UpdStatusBox->setObjectName(QStringLiteral("UpdStatusBox"));
    // The number stored with the item is what printSalesForms passes on as the status, so the
    // visible wording can change without affecting the printing.
    UpdStatusBox->addItem(QStringLiteral("статус 1"), 1);
    UpdStatusBox->addItem(QStringLiteral("статус 2"), 2);
    UpdStatusBox->setToolTip(QStringLiteral("1 – счет-фактура и передаточный документ (акт), 2 – передаточный документ (акт)"));
    Button1 = new QPushButton(QStringLiteral("Промотр"));
    Button2 = new QPushButton(QStringLiteral("Печать"));
    connect(Button1, &QPushButton::clicked, this, &TMainForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TMainForm::Button2Click);

    // These edits are later tied to the source of DBGrid4, so they show fields of the current
    // document and not of the current line.
    DocSummaEdit = edit("DocSummaEdit", "DOC_SUMMA");
    DocNdsEdit = edit("DocNdsEdit", "DOC_NDS");
    DocNalogEdit = edit("DocNalogEdit", "DOC_NALOG");
    SummaStringEdit = edit("SummaStringEdit", "SUMMA_STRING");

    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->addWidget(DBGrid4, 1);
    auto *side = new QVBoxLayout;
    side->addWidget(FakturaCheck);
    side->addWidget(NakladCheck);
    side->addWidget(OrderCheck);
    side->addWidget(UpdCheck);
    side->addWidget(UpdStatusBox);
    side->addSpacing(4);
    side->addWidget(Button1);
    side->addWidget(Button2);
    side->addStretch(1);
    top->addLayout(side);
    v->addLayout(top, 4);
    SaleClosedNote = closedNote("SaleClosedNote");
    v->addWidget(SaleClosedNote);
    v->addWidget(DBGrid5, 5);

    auto *totals = new QGridLayout;
    totals->setHorizontalSpacing(6);
    totals->setVerticalSpacing(3);
    totals->addWidget(new QLabel(QStringLiteral("Итого сумма")), 0, 0);
    totals->addWidget(DocSummaEdit, 0, 1);
    totals->addWidget(new QLabel(QStringLiteral("Всего НДС")), 0, 2);
    totals->addWidget(DocNdsEdit, 0, 3);
    totals->addWidget(new QLabel(QStringLiteral("Всего налог")), 0, 4);
    totals->addWidget(DocNalogEdit, 0, 5);
    totals->addWidget(new QLabel(QStringLiteral("Сумма прописью")), 1, 0);
    totals->addWidget(SummaStringEdit, 1, 1, 1, 5);
    // The odd columns hold the edits and share the spare width, while the captions keep their own.
    for (int c : {1, 3, 5})
        totals->setColumnStretch(c, 1);
    v->addLayout(totals);
    return page;
}

QWidget *TMainForm::buildPrihodPage()
{
    DBGrid8 = grid("DBGrid8",
                   {col("DATE_PRIHOD", "Дата"), col("N_NAKLAD_PRIHOD", "№ накладной"),
                    col("POSTAVSHIK", "Поставщик", true, [this] { DBGrid8EditButtonClick(); })},
                   true);
    // The product is picked with the button and SUMMA is read-only, so quantity and price are what
    // is typed into a line.
    DBGrid9 = grid("DBGrid9",
                   {col("NAME_TOVAR", "Наименование товара", true, [this] { DBGrid9EditButtonClick(); }),
                    col("KOLVO_TOVAR", "Количество"), col("PRICE_TOVAR", "Цена"), col("SUMMA", "Сумма", true)},
                   true);
    auto *page = new QWidget;
    auto *v = new QVBoxLayout(page);
    v->setContentsMargins(4, 4, 4, 4);
    auto *top = new QHBoxLayout;
    top->addWidget(DBGrid8, 3);
    top->addStretch(1);
    v->addLayout(top, 1);
    PrihodClosedNote = closedNote("PrihodClosedNote");
    v->addWidget(PrihodClosedNote);
    v->addWidget(DBGrid9, 1);
    return page;
}

QWidget *TMainForm::buildKassaPage()
{
    DBGrid10 = grid("DBGrid10", {col("DATE_KASSA", "Дата")}, true);
    DBGrid11 = grid("DBGrid11", {col("OT_KOGO", "От кого"), col("VHOD_ZA_CHTO", "За что"), col("VHOD_SUMMA", "Сумма")},
                    true);
    DBGrid12 = grid("DBGrid12", {col("KOMU", "Кому"), col("ISHOD_ZA_CHTO", "За что"), col("ISHOD_SUMMA", "Сумма")},
                    true);
    VhodOstatokEdit = edit("VhodOstatokEdit", "VHOD_OSTATOK");
    IshodOstatokEdit = edit("IshodOstatokEdit", "ISHOD_OSTATOK");
    PrihodOborotEdit = edit("PrihodOborotEdit", "PRIHOD_OBOROT");
    RashodOborotEdit = edit("RashodOborotEdit", "RASHOD_OBOROT");
    Button3 = new QPushButton(QStringLiteral("Печать"));
    connect(Button3, &QPushButton::clicked, this, &TMainForm::Button3Click);
    // The expense cash order of the current money-out entry, whoever wrote the entry.
    ExpenseOrderButton = new QPushButton(QStringLiteral("Расходный ордер (Ctrl+P)"));
    ExpenseOrderButton->setObjectName(QStringLiteral("ExpenseOrderButton"));
    connect(ExpenseOrderButton, &QPushButton::clicked, this, &TMainForm::ExpenseOrderClick);
    // The action duplicates the button for keyboard use: both end in ExpenseOrderClick. Its
    // shortcut context limits Ctrl+P to the moments when the focus is in DBGrid12 or in a child of
    // it, such as a cell editor.
    ExpenseOrderItem = new QAction(QStringLiteral("Расходный кассовый ордер"), DBGrid12);
    ExpenseOrderItem->setObjectName(QStringLiteral("ExpenseOrderItem"));
    ExpenseOrderItem->setIconText(QStringLiteral("Расходный ордер")); // the key hint's words, short
    ExpenseOrderItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    ExpenseOrderItem->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(ExpenseOrderItem, &QAction::triggered, this, &TMainForm::ExpenseOrderClick);
    // An action's shortcut works only once the action is added to a widget; being the grid's child
    // would not be enough.
    DBGrid12->addAction(ExpenseOrderItem);

    auto *page = new QWidget;
    auto *h = new QHBoxLayout(page);
    h->setContentsMargins(4, 4, 4, 4);
    DBGrid10->setFixedWidth(110);
    h->addWidget(DBGrid10);
    auto *right = new QVBoxLayout;
    auto *balances = new QGridLayout;
    balances->setVerticalSpacing(3);
    balances->addWidget(new QLabel(QStringLiteral("Входящий остаток")), 0, 0);
    balances->addWidget(VhodOstatokEdit, 0, 1);
    balances->addWidget(new QLabel(QStringLiteral("Исходящий остаток")), 0, 2);
    balances->addWidget(IshodOstatokEdit, 0, 3);
    balances->addWidget(new QLabel(QStringLiteral("Оборот по приходу")), 1, 0);
    balances->addWidget(PrihodOborotEdit, 1, 1);
    balances->addWidget(new QLabel(QStringLiteral("Оборот по расходу")), 1, 2);
    balances->addWidget(RashodOborotEdit, 1, 3);
    balances->setColumnStretch(1, 1);
    balances->setColumnStretch(3, 1);
    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(3);
    buttons->addWidget(Button3);
    buttons->addWidget(ExpenseOrderButton);
    auto *head = new QHBoxLayout;
    head->addLayout(balances, 1);
    head->addLayout(buttons);
    right->addLayout(head);
    KassaClosedNote = closedNote("KassaClosedNote");
    right->addWidget(KassaClosedNote);
    right->addLayout(captioned(QStringLiteral("Входящие"), DBGrid11), 1);
    // The layout is kept in a variable so that the note can be put under the grid, inside the same
    // captioned block.
    QVBoxLayout *out = captioned(QStringLiteral("Исходящие"), DBGrid12);
    // This borrows the look of the closed-period notes, but its text is set by showReturnEntryNote
    // and not by ClosedPeriods.
    ReturnEntryNote = closedNote("ReturnEntryNote");
    ReturnEntryNote->setWordWrap(true);
    out->addWidget(ReturnEntryNote);
    right->addLayout(out, 1);
    h->addLayout(right, 1);
    return page;
}

QWidget *TMainForm::buildFinancePage()
{
    DBGrid13 = grid("DBGrid13", {col("NAME_SKALD", "Склад")}, false);
    DBGrid13->setTypedAside({0});
    DBGrid14 = grid("DBGrid14",
                    {col("DATA_MONEY_PRIH", "Дата"), col("PRIH_MONEY_RUB", "РУБ."), col("PRIH_MONEY_USD", "USD"),
                     col("PRIH_KURS", "Курс"), col("ZA_CHTO_MONEY_PRIH", "За что"),
                     col("COMMENT_MONEY_PRIH", "Примечания")},
                    true);
    DBGrid15 = grid("DBGrid15",
                    {col("DATA_RASH_MONEY", "Дата"), col("RASH_MONEY_RUB", "РУБ."), col("RASH_MONEY_USD", "USD"),
                     col("RASH_KURS", "Курс"), col("ZA_CHTO_MONEY_RASH", "За что"),
                     col("COMMENT_MONEY_RASH", "Примечания")},
                    true);
    auto *page = new QWidget;
    auto *h = new QHBoxLayout(page);
    h->setContentsMargins(4, 4, 4, 4);
    DBGrid13->setFixedWidth(130);
    h->addLayout(captioned(QStringLiteral("Склады"), DBGrid13));
    auto *right = new QVBoxLayout;
    // One note serves both money lists of this page; bindDataModule2 registers it with each of
    // them.
    FinanceClosedNote = closedNote("FinanceClosedNote");
    right->addWidget(FinanceClosedNote);
    right->addLayout(captioned(QStringLiteral("Приход"), DBGrid14), 1);
    right->addLayout(captioned(QStringLiteral("Расход"), DBGrid15), 1);
    h->addLayout(right, 1);
    return page;
}

// ---------------------------------------------------------------- menu

void TMainForm::buildMenu()
{
    QMenuBar *bar = menuBar();
    // The lambda captures nothing and reads the global form pointer when clicked, so the form may
    // be created after this menu is built.
    ClientsItem = bar->addAction(QStringLiteral("&Клиенты"), this, [] { showForm(ClientForm); });
    PostavItem = bar->addAction(QStringLiteral("&Поставщики"), this, [] { showForm(PostForm); });
    FirmaItem = bar->addAction(QStringLiteral("&Фирма"), this, [] { showForm(FirmaForm); });

    QMenu *reports = bar->addMenu(QStringLiteral("&Отчеты"));
    // The dialog is passed as the address of its global pointer and dereferenced on the click.
    // Passing the pointer's value would freeze whatever it held while the menu was being built.
    auto report = [this](QMenu *menu, const QString &text, const QString &kind, auto dialog) {
        QAction *a = menu->addAction(text, this, [kind, dialog] {
            // The kind is set before the dialog opens, because one dialog serves many reports and
            // this is what tells them apart.
            ReportKind = kind;
            showForm(*dialog);
        });
        // The kind stays on the action as well, since the item's text may differ from it:
        // «Закупочные &и продажные цены» stands for «Обе цены».
        a->setData(kind);
        ReportItems << a;
    };
    report(reports, QStringLiteral("&Сводная ведомость"), QStringLiteral("Сводная ведомость"), &SelPrintForm);
    report(reports, QStringLiteral("&Карточка товара"), QStringLiteral("Карточка товара"), &SelPrintForm);
    QMenu *prices = reports->addMenu(QStringLiteral("&Прайс - листы"));
    report(prices, QStringLiteral("&Закупочные цены"), QStringLiteral("Закупочные цены"), &FinSelForm);
    report(prices, QStringLiteral("П&родажные цены"), QStringLiteral("Продажные цены"), &FinSelForm);
    report(prices, QStringLiteral("Закупочные &и продажные цены"), QStringLiteral("Обе цены"), &FinSelForm);
    report(reports, QStringLiteral("&Финансы"), QStringLiteral("Финансы"), &FinSelForm);
    QMenu *prihod = reports->addMenu(QStringLiteral("Пр&иход"));
    report(prihod, QStringLiteral("По &товару"), QStringLiteral("Приход по товару"), &SelPrintForm);
    report(prihod, QStringLiteral("По &поставщику и товару"), QStringLiteral("Приход по поставщику и товару"), &SelPrintForm);
    report(prihod, QStringLiteral("По поставщику и &дате"), QStringLiteral("Приход по поставщику и дате"), &SelPrintForm);
    report(prihod, QStringLiteral("По д&ате и поставщику"), QStringLiteral("Приход по дате и поставщику"), &SelPrintForm);
    QMenu *rashod = reports->addMenu(QStringLiteral("&Расход"));
    report(rashod, QStringLiteral("По &товару"), QStringLiteral("Расход по товару"), &SelPrintForm);
    report(rashod, QStringLiteral("По &клиенту и товару"), QStringLiteral("Расход по клиенту и товару"), &SelPrintForm);
    report(rashod, QStringLiteral("По клиенту и &дате"), QStringLiteral("Расход по клиенту и дате"), &SelPrintForm);
    report(rashod, QStringLiteral("По д&ате и клиенту"), QStringLiteral("Расход по дате и клиенту"), &SelPrintForm);
    // What the goods cost: the period's gross profit, the stock's value on the period's last day.
    report(reports, QStringLiteral("Валовая при&быль"), QStringLiteral("Валовая прибыль"), &SelPrintForm);
    report(reports, QStringLiteral("Валовая прибыль по к&лиентам"), QStringLiteral("Валовая прибыль по клиентам"), &SelPrintForm);
    report(reports, QStringLiteral("Остатки с оц&енкой на дату"), QStringLiteral("Остатки с оценкой на дату"), &SelPrintForm);
    // Quantities from the stock ledger: every row of the marked goods, what was on hand on a day.
    report(reports, QStringLiteral("&Движение товара"), QStringLiteral("Движение товара"), &SelPrintForm);
    report(reports, QStringLiteral("&Остатки на дату"), QStringLiteral("Остатки на дату"), &SelPrintForm);
    // Goods back: the period's returns by partner and product, over the marked goods and partners.
    report(reports, QStringLiteral("&Возвраты от покупателей"), QStringLiteral("Возвраты от покупателей"), &SelPrintForm);
    report(reports, QStringLiteral("Возвраты пос&тавщикам"), QStringLiteral("Возвраты поставщикам"), &SelPrintForm);

    // The current sales document's УПД, shown for preview and printing.
    QMenu *upd = bar->addMenu(QStringLiteral("&УПД"));
    upd->addAction(QStringLiteral("Статус &1 – счет-фактура и передаточный документ"), this, [this] { printUpd(1, true); });
    upd->addAction(QStringLiteral("Статус &2 – передаточный документ"), this, [this] { printUpd(2, true); });

#ifdef VARNOK_STOCK_JOURNALS
    // The warehouse documents: a journal each, one window per kind kept while the program runs.
    QMenu *stock = bar->addMenu(QStringLiteral("&Склад"));
    stock->setObjectName(QStringLiteral("StockMenu"));
    // These captions are matched to stockDocKinds() by position, so both lists must keep the same
    // order. A sixth kind would have n = 5, past the end of the array, and would show its own
    // title without a chosen accelerator.
    const QString accel[] = {QStringLiteral("&Инвентаризация"), QStringLiteral("&Списание"), QStringLiteral("&Перемещение"),
                             QStringLiteral("Возврат от по&купателя"), QStringLiteral("Возврат пос&тавщику")};
    int n = 0;
    for (const StockDocKind *k : stockDocKinds()) {
        stock->addAction(n < int(std::size(accel)) ? accel[n] : k->title, this, [this, k] {
            // The window is found again by this object name, and nothing here assigns it, so the
            // form has to carry the name itself. Otherwise each click would open another window.
            const QString name = QStringLiteral("StockJournal_") + k->name;
            auto *journal = findChild<StockJournalForm *>(name, Qt::FindDirectChildrenOnly);
            // The journal is made on first use and needs the database of DataModule2; without that
            // module the command does nothing.
            if (!journal && DataModule2) {
                journal = new StockJournalForm(DataModule2->database(), *k, this);
                // The callback lets the journal have the goods list on the main window read again.
                // DataModule2 is tested once more because the call comes long after the window was
                // made.
                journal->stockChanged = [] {
                    if (DataModule2)
                        guarded([] { DataModule2->TovarTable->refresh(); });
                };
            }
            if (journal) {
                // An existing window may hold old rows, so it is read again before it is brought
                // forward.
                journal->refresh();
                journal->show();
                journal->raise();
                journal->activateWindow();
                journal->grid()->setFocus();
            }
        });
        ++n;
    }
#endif
#ifdef VARNOK_CHANGE_JOURNAL
    // The journal of changes, whole or of the sales or receipt document on its page.
    QMenu *service = bar->addMenu(QStringLiteral("С&ервис"));
    service->setObjectName(QStringLiteral("ServiceMenu"));
    // Returns the one window of this kind, creating it on first use. The result is null when there
    // is no data module, so the callers test it before going on.
    auto journal = [this]() -> ChangeJournalForm * {
        auto *form = findChild<ChangeJournalForm *>(QStringLiteral("ChangeJournalForm"), Qt::FindDirectChildrenOnly);
        if (!form && DataModule2)
            guarded([&] { form = new ChangeJournalForm(DataModule2->database(), this); });
        return form;
    };
    auto present = [](ChangeJournalForm *form) {
        form->show();
        form->raise();
        form->activateWindow();
        form->grid()->setFocus();
    };
    service->addAction(QStringLiteral("&Журнал изменений"), this, [journal, present] {
        if (ChangeJournalForm *form = journal()) {
            // Both commands of this menu use the same window, so the title is set each time for
            // the whole journal.
            form->setWindowTitle(QStringLiteral("Журнал изменений"));
            guarded([&] { form->apply(); });
            present(form);
        }
    });
    QAction *history = service->addAction(QStringLiteral("&История"), this, [this, journal, present] {
        QString header;
        qint64 doc = 0;
        // Pages are told by index in the order the constructor adds them: 1 is «Расходная
        // накладная» and 2 is «Приходная накладная». Inserting a tab before them means changing
        // these numbers.
        const int page = PageControl1->currentIndex();
        if (page == 1 && DataModule2 && DataModule2->DocTable->active() && !DataModule2->DocTable->isEmpty()) {
            header = QStringLiteral("DOC_SALE");
            doc = DataModule2->DocTable->fieldByName(u"ID_SALE").asInteger();
        } else if (page == 2 && DataModule1 && DataModule1->DocPrihodTable->active() && !DataModule1->DocPrihodTable->isEmpty()) {
            header = QStringLiteral("DOC_PRIH");
            doc = DataModule1->DocPrihodTable->fieldByName(u"ID_PRIHOD_DOC").asInteger();
        }
        // The id stays 0 on the other pages, with an empty list and while the module is absent or
        // its table closed, so one message covers all these cases.
        if (!doc) {
            QMessageBox::information(this, QStringLiteral("История"),
                                     QStringLiteral("История показывается для расходной или приходной накладной: "
                                                    "откройте её страницу и встаньте на документ."));
            return;
        }
        if (ChangeJournalForm *form = journal()) {
            guarded([&] { form->showDocument(header, doc); });
            present(form);
        }
    });
    history->setObjectName(QStringLiteral("HistoryItem"));
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    // The application-wide context lets Ctrl+H work from the program's other windows too; the
    // document is still taken from the main window's current page.
    history->setShortcutContext(Qt::ApplicationShortcut);
#endif
    // Closing the window goes through closeEvent, which ends the program.
    ExitItem = bar->addAction(QStringLiteral("&Выход"), this, &QWidget::close);
    AboutItem = bar->addAction(QStringLiteral("О про&грамме"), this, [] { showForm(AboutForm); });
}

// ---------------------------------------------------------------- bindings

namespace {

// How many lines a stored document has, by the detail table and its key; 0 for a new one.
qint64 lineCount(Dataset &doc, const char *table, const char *key)
{
    const QVariant id = doc.fieldByName(QString::fromLatin1(key)).value();
    if (id.isNull() || !id.isValid())
        return 0;
    // Names of tables and columns cannot be bound as parameters, so they are put into the text in
    // quotes; both come from literals in this file. The id is bound as a value.
    auto st = doc.database().prepare(
        QStringLiteral("SELECT count(*) FROM \"%1\" WHERE \"%2\" = :ID").arg(QLatin1String(table), QLatin1String(key)));
    st.bind(QStringLiteral("ID"), id);
    return st.step() ? st.int64(0) : 0;
}

// «Удалить накладную № 101 от 03.02.2003 со всеми строками (4)?»: a document goes with its
// lines, and the question says so.
QString documentQuestion(Dataset &doc, const QString &kind, const char *number, const char *date,
                         const char *table, const char *key)
{
    // The number and the date are added only when present: a new document with neither is asked
    // about as «Удалить накладную?».
    QString what = kind;
    const QString n = doc.fieldByName(QString::fromLatin1(number)).asString().trimmed();
    if (!n.isEmpty())
        what += QStringLiteral(" № ") + n;
    const QDate d = doc.fieldByName(QString::fromLatin1(date)).asDate();
    if (d.isValid())
        what += QStringLiteral(" от ") + d.toString(QStringLiteral("dd.MM.yyyy"));
    qint64 lines = 0;
    // The count only enriches the question. Should it not be obtained, lines stays 0 and the
    // question is asked without it.
    guarded([&] { lines = lineCount(doc, table, key); });
    if (lines > 0)
        what += QStringLiteral(" со всеми строками (%1)").arg(lines);
    return QStringLiteral("Удалить %1?").arg(what);
}

} // namespace

// Attaches the warehouse, sales and money lists to their data sources. It needs the pages built by
// the constructor, and it may be the call that creates the shared ClosedPeriods object.
void TMainForm::bindDataModule2(TDataModule2 &dm)
{
    DBGrid7->setDataSource(dm.SkladSr);
    DBGrid6->setDataSource(dm.KategSr);
    DBGrid1->setDataSource(dm.TovarSr);
    DBGrid2->setDataSource(dm.PrihodSr);
    DBGrid3->setDataSource(dm.RashodSr);
    DBGrid4->setDataSource(dm.DocSr);
    DBGrid5->setDataSource(dm.SaleSr);
    // DBGrid7 on the first page uses the same source, so both lists stand on the same warehouse:
    // choosing one on either page changes it on the other.
    DBGrid13->setDataSource(dm.SkladSr);
    DBGrid14->setDataSource(dm.PrMoneySr);
    DBGrid15->setDataSource(dm.RasMoneySr);
    for (DBEdit *e : {DocSummaEdit, DocNdsEdit, DocNalogEdit, SummaStringEdit})
        e->setDataSource(dm.DocSr);
    // The date of the document in DBGrid4 decides for itself and for its lines: in the closed
    // period DBGrid5 is locked as a whole.
    closedPeriods(dm.DocTable->database()).watch(DBGrid4, QStringLiteral("DATA_SALE"), {DBGrid5}, SaleClosedNote);
    // Money entries have no line lists, so the third argument is empty and each row is judged by
    // its own date.
    closedPeriods(dm.DocTable->database()).watch(DBGrid14, QStringLiteral("DATA_MONEY_PRIH"), {}, FinanceClosedNote);
    closedPeriods(dm.DocTable->database()).watch(DBGrid15, QStringLiteral("DATA_RASH_MONEY"), {}, FinanceClosedNote);
    Dataset *doc = dm.DocTable;
    // The question is built when a deletion is asked for, so it describes the row current at that
    // time. The lambda holds the table's pointer and not the module reference, and the table has
    // to live as long as the grid can call it.
    DBGrid4->setDeleteQuestion([doc] {
        return documentQuestion(*doc, QStringLiteral("накладную"), "N_NAKLAD", "DATA_SALE", "TOV_SALE", "ID_SALE");
    });
}

void TMainForm::bindDataModule1(TDataModule1 &dm)
{
    DBGrid8->setDataSource(dm.DocPrihodSr);
    DBGrid9->setDataSource(dm.TovarPrihodSr);
    // Receipts follow the same rule as sales: the document's date locks its lines in DBGrid9 too.
    closedPeriods(dm.DocPrihodTable->database())
        .watch(DBGrid8, QStringLiteral("DATE_PRIHOD"), {DBGrid9}, PrihodClosedNote);
    Dataset *doc = dm.DocPrihodTable;
    DBGrid8->setDeleteQuestion([doc] {
        return documentQuestion(*doc, QStringLiteral("приходную накладную"), "N_NAKLAD_PRIHOD", "DATE_PRIHOD",
                                "TOV_PRIH", "ID_PRIHOD_DOC");
    });
}

// Attaches the cash page. On top of the closed-period rule, two row locks protect what customer
// returns have written; both read the maps that rereadReturnEntries fills, so painting a row costs
// no query.
void TMainForm::bindDataModule3(TDataModule3 &dm)
{
    DBGrid10->setDataSource(dm.KassaSr);
    DBGrid11->setDataSource(dm.VhodKassaSr);
    DBGrid12->setDataSource(dm.IshodKassaSr);
    for (DBEdit *e : {VhodOstatokEdit, IshodOstatokEdit, PrihodOborotEdit, RashodOborotEdit})
        e->setDataSource(dm.KassaSr);
    // The cash day carries the date for both entry lists, so a closed day locks DBGrid11 and
    // DBGrid12 together.
    closedPeriods(dm.KassaTable->database())
        .watch(DBGrid10, QStringLiteral("DATE_KASSA"), {DBGrid11, DBGrid12}, KassaClosedNote);
    // The entry a customer return gave money back by is the return's: read-only here, with why.
    Table *out = dm.IshodKassaTable;
    // A row lock answers with the reason for locking, and an empty string leaves the row editable.
    // The row number is checked against the table first, as the grid may ask about a row the table
    // does not hold.
    DBGrid12->addRowLock([this, out](int row) -> QString {
        if (returnEntries_.isEmpty() || !out->active() || row < 0 || row >= out->rowCount())
            return {};
        const int key = out->fieldIndex(QStringLiteral("ID_ISHOD_KASSA"));
        // The key is read from the cell of the row asked about, which need not be the current one.
        // An entry not in the map gives an empty string, which means no lock.
        return key < 0 ? QString() : returnEntries_.value(out->cell(row, key).toLongLong());
    });
    Table *days = dm.KassaTable;
    // The same scheme for the days: a day found in returnDays_ is locked with the text stored
    // there.
    DBGrid10->addRowLock([this, days](int row) -> QString {
        if (returnDays_.isEmpty() || !days->active() || row < 0 || row >= days->rowCount())
            return {};
        const int key = days->fieldIndex(QStringLiteral("ID_KASSA"));
        return key < 0 ? QString() : returnDays_.value(days->cell(row, key).toLongLong());
    });
    // New rows in either table can make the maps stale, so both signals lead to a full reread.
    // Moving to another entry or changing its state changes only the note, so those signals go to
    // showReturnEntryNote.
    connect(days, &Dataset::rowsReset, this, &TMainForm::rereadReturnEntries);
    connect(out, &Dataset::rowsReset, this, &TMainForm::rereadReturnEntries);
    connect(out, &Dataset::currentChanged, this, &TMainForm::showReturnEntryNote);
    connect(out, &Dataset::stateChanged, this, &TMainForm::showReturnEntryNote);
    // The tables may have been opened before these connections were made, so the first reading is
    // done by hand.
    rereadReturnEntries();
}

void TMainForm::rereadReturnEntries()
{
    // The maps are emptied before anything is read, so a closed table or an interrupted query
    // cannot leave the reasons of another day in place.
    returnEntries_.clear();
    returnDays_.clear();
    Table *day = DataModule3 ? DataModule3->KassaTable : nullptr;
    if (day && day->active())
        guarded([&] {
            returnDays_ = returnDays(day->database());
            // A day still being inserted has no stored entries to ask about, so only the map of
            // days is filled for it.
            if (!day->isEmpty() && day->state() != Dataset::State::Insert)
                returnEntries_ = returnEntriesOfDay(day->database(), day->fieldByName(u"ID_KASSA").asInteger());
        });
    showReturnEntryNote();
    // The locks read the maps when the grids ask, and nothing else tells the grids that the maps
    // have changed, so both are repainted here.
    DBGrid10->viewport()->update();
    DBGrid12->viewport()->update();
}

void TMainForm::showReturnEntryNote()
{
    Table *out = DataModule3 ? DataModule3->IshodKassaTable : nullptr;
    QString why;
    // The note is shown only while the row is being browsed. During typing or on a new row the
    // text stays empty and the label is hidden.
    if (out && out->active() && !out->isEmpty() && out->state() == Dataset::State::Browse)
        why = returnEntries_.value(out->fieldByName(u"ID_ISHOD_KASSA").asInteger());
    ReturnEntryNote->setText(why);
    ReturnEntryNote->setVisible(!why.isEmpty());
}

// Creates the shared object on the first call and reads the lock date at once, so the first
// watched list already has it. Later calls return the same object and do not use db; after that,
// refreshPage keeps the date current.
ClosedPeriods &TMainForm::closedPeriods(Database &db)
{
    if (!Closed) {
        Closed = new ClosedPeriods(this);
        Closed->reread(db);
    }
    return *Closed;
}

// ---------------------------------------------------------------- handlers

void TMainForm::DBGrid1EditButtonClick() { showForm(TovarForm); }

void TMainForm::DBGrid4EditButtonClick() { showForm(SelectClient); }

void TMainForm::DBGrid5EditButtonClick()
{
    // One handler for both buttons, told apart by the selected column.
    switch (DBGrid5->selectedIndex()) {
    // The numbers are positions in the column list of buildSalePage. No other column there has a
    // button, so the default branch does nothing.
    case 0:
        // SelectTovar serves sales and receipts alike, so the mode is set before it is shown;
        // DBGrid9EditButtonClick sets the other value.
        GoodsPickerMode = QStringLiteral("Расход");
        showForm(SelectTovar);
        break;
    case 1:
        showForm(DeclFrom);
        break;
    default:
        break;
    }
}

void TMainForm::DBGrid8EditButtonClick() { showForm(PostavSelectForm); }

void TMainForm::DBGrid9EditButtonClick()
{
    GoodsPickerMode = QStringLiteral("Приход");
    showForm(SelectTovar);
}

// Shared by the two buttons: onScreen chooses between preview and printer. The ticked forms come
// out one after another, in the order of the check boxes.
void TMainForm::printSalesForms(bool onScreen)
{
    guarded([&] {
        // The forms print what is stored: nothing is posted first.
        DataModule2->ReportQry->close();
        // The query was closed just before, because opening it again is what fetches the rows as
        // they are stored now.
        DataModule2->ReportQry->open();
        if (FakturaCheck->isChecked())
            preview(CheckFaktForm, onScreen);
        if (NakladCheck->isChecked())
            preview(NakladForm, onScreen);
        if (OrderCheck->isChecked())
            preview(OrderForm, onScreen);
        // The status comes from the number attached to the combo box item, 1 or 2, and printUpd
        // builds its own form for it.
        if (UpdCheck->isChecked())
            printUpd(UpdStatusBox->currentData().toInt(), onScreen);
    });
}

void TMainForm::printUpd(int status, bool onScreen)
{
    guarded([&] {
        // The form lives on the stack and is gone at the end of this block, so preview() and
        // print() must have finished with it when they return.
        TUpdForm upd(status);
        onScreen ? upd.preview() : upd.print();
    });
}

void TMainForm::Button1Click() { printSalesForms(true); }

void TMainForm::Button2Click() { printSalesForms(false); }

void TMainForm::Button3Click()
{
    guarded([&] {
        // Both queries are closed before either is opened again, so the report takes its two
        // halves from fresh reads made together.
        DataModule3->RepPrihQry->close();
        DataModule3->RepRashQry->close();
        DataModule3->RepPrihQry->open();
        DataModule3->RepRashQry->open();
        // The cash report is always shown on screen first: true is fixed here, as this page has a
        // single button for it.
        preview(KassaRepForm, true);
    });
}

void TMainForm::ExpenseOrderClick()
{
    // The button is usable from the moment the page is built, while the cash module may not exist
    // yet.
    if (!DataModule3)
        return;
    // The order prints what is stored: an entry being typed is written first, as leaving it would.
    if (!DBGrid12->commitRow())
        return;
    guarded([&] {
        Table *out = DataModule3->IshodKassaTable;
        // With nothing to print, the user is told why through the same DataError route as a failed
        // query, so the throw stands inside guarded.
        if (!out->active() || out->isEmpty())
            throw DataError(QStringLiteral("Расходный кассовый ордер печатается по записи списка «Исходящие»: у этого "
                                           "кассового дня расходных записей нет"));
        // The order gets the database and the entry's id, not the row on screen, which is why the
        // row had to be committed above.
        TExpenseOrderForm order(out->database(), out->fieldByName(u"ID_ISHOD_KASSA").asInteger());
        order.preview();
    });
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // Closing the main window ends the program, without a question.
    event->accept();
    // Quitting is asked for explicitly, so another window still open, such as a journal, does not
    // keep the program running.
    QCoreApplication::quit();
}

} // namespace varnok
