/*
 * Lets the user set a period and tick goods groups and goods, then starts the report named by
 * ReportKind. The grid and both lists show tables of DataModule2, bound in the constructor or
 * later through completeBindings. The two marking buttons run one query over the goods and reopen
 * their table. The report button stores a pending goods tick first, then either opens the supplier
 * or client window or runs the report directly.
 */
#include "SelPrintForm.h"
#include "Keyboard.h"
#include "Dat_mod1.h"
#include "Dispatch.h"
#include "ErrorBox.h"
#include "Graf_mod.h"
#include "PrintMod.h"
#include "SelClientForm.h"
#include "SelPostavForm.h"
#include "SelectionSupport.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace varnok {

using namespace selection;

namespace {

// The report kinds whose preparation runs on a second window's report button.
bool throughSelPostav(const QString &kind)
{
    // The same four literals are passed to the base by TSelPostavForm. A kind changed here alone
    // would fall through to dispatch::runReport.
    return kind == u"Приход по поставщику и дате" || kind == u"Приход по дате и поставщику" ||
           kind == u"Приход по поставщику и товару" || kind == u"Возвраты поставщикам";
}

bool throughSelClient(const QString &kind)
{
    return kind == u"Расход по клиенту и дате" || kind == u"Расход по дате и клиенту" ||
           kind == u"Расход по клиенту и товару" || kind == u"Возвраты от покупателей";
}

bool handled(const QString &kind)
{
    // "Финансы" is refused even when reportKinds lists it; for a refused kind the report button
    // does nothing.
    return kind != u"Финансы" && dispatch::reportKinds().contains(kind);
}

} // namespace

TSelPrintForm::TSelPrintForm(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Отчет"));
    keyboard::closeOnEscape(this);
    StartPeriod = periodPicker("StartPeriod");
    EndPeriod = periodPicker("EndPeriod");

    SkladGrid = new DBGrid;
    SkladGrid->setObjectName(QStringLiteral("SkladGrid"));
    SkladGrid->setColumns({GridColumn(QStringLiteral("NAME_SKALD"), QStringLiteral("Склад"), true)});
    SkladGrid->setReadOnly(true);
    // A list to choose from, not a table to fill in: Tab goes on to the groups, as it goes on
    // from the pickers' lists, instead of walking (and changing) the warehouses.
    SkladGrid->setTabKeyNavigation(false);
    // The mark field differs between the lists: SEL for groups, SELECT for goods.
    KategList = new SelectionList(QStringLiteral("NAME_KATEG"), QStringLiteral("SEL"), 7);
    KategList->setObjectName(QStringLiteral("KategList"));
    TovarList = new SelectionList(QStringLiteral("NAME_TOVAR"), QStringLiteral("SELECT"), 7);
    TovarList->setObjectName(QStringLiteral("TovarList"));

    Button2 = button(QStringLiteral("Отчет"));
    SelAllBtn = button(QStringLiteral("Выделить все"));
    UnselAllBtn = button(QStringLiteral("Снять выделение"));
    ExitBtn = button(QStringLiteral("Выход"));
    connect(Button2, &QPushButton::clicked, this, &TSelPrintForm::Button2Click);
    connect(SelAllBtn, &QPushButton::clicked, this, &TSelPrintForm::SelAllBtnClick);
    connect(UnselAllBtn, &QPushButton::clicked, this, &TSelPrintForm::UnselAllBtnClick);
    connect(ExitBtn, &QPushButton::clicked, this, &QWidget::close);

    auto *v = new QVBoxLayout(this);
    v->addLayout(periodRow(StartPeriod, EndPeriod));

    auto *middle = new QHBoxLayout;
    auto *sklad = new QVBoxLayout;
    sklad->addWidget(label(QStringLiteral("Склады")));
    sklad->addWidget(SkladGrid, 1);
    SkladGrid->setFixedWidth(150);
    auto headed = [](const QString &title, SelectionList *list) {
        auto *box = new QVBoxLayout;
        auto *h = new QHBoxLayout;
        h->addWidget(label(title));
        h->addStretch(1);
        h->addWidget(label(QStringLiteral("Выбрано")));
        // Keeps the heading in from the right edge, where the list has its scroll bar.
        h->addSpacing(14);
        box->addLayout(h);
        box->addWidget(list, 1);
        return box;
    };
    middle->addLayout(sklad);
    middle->addLayout(headed(QStringLiteral("Группы товаров"), KategList), 1);
    middle->addLayout(headed(QStringLiteral("Товары"), TovarList), 1);
    v->addLayout(middle, 1);

    auto *buttons = new QHBoxLayout;
    for (QPushButton *b : {Button2, SelAllBtn, UnselAllBtn, ExitBtn})
        buttons->addWidget(b);
    v->addLayout(buttons);

    fixAndCentre(this, 800, 340);
    // Without the data module the window is built unbound, and completeBindings has to be called
    // once DataModule2 exists, since it does not test the pointer.
    if (DataModule2)
        completeBindings();
}

void TSelPrintForm::completeBindings()
{
    SkladGrid->setDataSource(DataModule2->SkladSr);
    KategList->setDataSource(DataModule2->KategSr);
    TovarList->setDataSource(DataModule2->TovarSr);
}

void TSelPrintForm::showEvent(QShowEvent *e)
{
    // Spontaneous show events come from the window system, for example on restoring a minimised
    // window. Skipping them keeps the period the user has picked.
    if (!e->spontaneous())
        FormShow();
    QWidget::showEvent(e);
}

void TSelPrintForm::FormShow()
{
    dispatch::resetToCurrentMonth(StartPeriod, EndPeriod);
}

void TSelPrintForm::markGoodsOfMarkedGroups(const QString &mark)
{
    // The order matters: pending ticks in both tables are stored before the query runs, so it
    // works on what the user sees. An exception in a step skips the ones after it, so a failed
    // query leaves the goods table open.
    guarded([&] {
        if (DataModule2->KategTable->editing())
            DataModule2->KategTable->post();
        // A product ticked just now is stored first, so the reopen below cannot drop it.
        DataModule2->TovarTable->checkBrowseMode();
        DataModule2->SelectQry->setParam(QStringLiteral("PARAM"), mark);
        DataModule2->SelectQry->exec();
        // The query writes past the open table, so closing and opening it makes the list read the
        // new marks.
        DataModule2->TovarTable->close();
        DataModule2->TovarTable->open();
    });
}

void TSelPrintForm::SelAllBtnClick()
{
    markGoodsOfMarkedGroups(QStringLiteral("Y"));
}

void TSelPrintForm::UnselAllBtnClick()
{
    markGoodsOfMarkedGroups(QStringLiteral("N"));
}

void TSelPrintForm::Button2Click()
{
    // A copy is taken, so the checks and the branch below all work on one value.
    const QString kind = ReportKind;
    if (!handled(kind))
        return;
    const QDate start = StartPeriod->date(), end = EndPeriod->date();
    // A goods tick still in edit is posted before any branch, so the report reads it from the
    // table.
    guarded([&] {
        if (DataModule2->TovarTable->editing())
            DataModule2->TovarTable->post();
        if (throughSelPostav(kind)) {
            showForm(SelPostavForm);
        } else if (throughSelClient(kind)) {
            showForm(SelClientForm);
        } else {
            // Only this branch uses the two dates; the others just open a window.
            dispatch::runReport(kind, start, end);
        }
    });
}

} // namespace varnok
