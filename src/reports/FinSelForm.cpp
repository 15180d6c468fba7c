/*
 * Lets the user choose a period and mark warehouses, then runs the finance summary or passes on to
 * SelPrintForm, depending on the global ReportKind. The warehouse list is bound to its data either
 * in the constructor or later through completeBindings(), and each showing by the program sets the
 * dates back to the current month.
 */
#include "FinSelForm.h"
#include "Keyboard.h"
#include "Dat_mod1.h"
#include "Dispatch.h"
#include "ErrorBox.h"
#include "Res_mod.h"
#include "SelPrintForm.h"
#include "SelectionSupport.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace varnok {

using namespace selection;

TFinSelForm::TFinSelForm(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("Настройка"));
    StartPeriod = periodPicker("StartPeriod");
    EndPeriod = periodPicker("EndPeriod");
    SkladList = new SelectionList(QStringLiteral("NAME_SKALD"), QStringLiteral("SELECT"), 5);
    SkladList->setObjectName(QStringLiteral("SkladList"));
    Button2 = button(QStringLiteral("Печать"));
    ExitBtn = button(QStringLiteral("Выход"));
    connect(Button2, &QPushButton::clicked, this, &TFinSelForm::Button2Click);
    connect(ExitBtn, &QPushButton::clicked, this, &QWidget::close);
    keyboard::closeOnEscape(this);

    auto *v = new QVBoxLayout(this);
    v->addLayout(periodRow(StartPeriod, EndPeriod));
    auto *head = new QHBoxLayout;
    head->addWidget(label(QStringLiteral("Склад"), true));
    head->addStretch(1);
    head->addWidget(label(QStringLiteral("Выбрано"), true));
    head->addSpacing(14);
    v->addLayout(head);
    v->addWidget(SkladList, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button2);
    buttons->addWidget(ExitBtn);
    buttons->addStretch(1);
    v->addLayout(buttons);

    fixAndCentre(this, 600, 290);
    // The form may be built before the data module; the list then stays unbound until
    // completeBindings() is called.
    if (DataModule2)
        completeBindings();
}

void TFinSelForm::completeBindings()
{
    SkladList->setDataSource(DataModule2->SkladSr);
}

void TFinSelForm::showEvent(QShowEvent *e)
{
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored; resetting then would throw away the dates the user has picked.
    if (!e->spontaneous())
        FormShow();
    QWidget::showEvent(e);
}

void TFinSelForm::FormShow()
{
    dispatch::resetToCurrentMonth(StartPeriod, EndPeriod);
}

void TFinSelForm::Button2Click()
{
    guarded([&] {
        // A mark still being edited is posted first, so that the report's queries can see it.
        if (DataModule2->SkaldTable->editing())
            DataModule2->SkaldTable->post();
        if (ReportKind != u"Финансы")
            showForm(SelPrintForm);
        else
            runFinance();
    });
}

// The period comes from this window's pickers, not from those of SelPrintForm.
void TFinSelForm::runFinance()
{
    dispatch::runFinance(StartPeriod->date(), EndPeriod->date());
}

} // namespace varnok
