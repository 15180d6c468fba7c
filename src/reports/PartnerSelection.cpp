/*
 * Shows a list of partners to mark and starts the chosen report for the marked ones. The setup
 * supplies the field, table and data source, so one class serves both partner kinds. Controls are
 * created only at the first showing, and the list is bound once both they and the data source
 * exist, whichever comes last.
 */
#include "PartnerSelection.h"
#include "Keyboard.h"
#include "Dispatch.h"
#include "ErrorBox.h"
#include "SelectionSupport.h"
#include "Table.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnok {

using namespace selection;

PartnerSelectionForm::PartnerSelectionForm(PartnerSelectionSetup setup, QWidget *parent)
    : QWidget(parent), setup_(std::move(setup))
{
    setWindowTitle(setup_.caption);
    keyboard::closeOnEscape(this);
    fixAndCentre(this, 400, 330);
    buildWhenShown(this, [this] { build(); });
}

// The controls, when the window is first shown.
void PartnerSelectionForm::build()
{
    List = new SelectionList(setup_.nameField, QStringLiteral("SEL"), 8);
    List->setObjectName(QStringLiteral("List"));
    Button1 = button(QStringLiteral("Отчет"));
    ExitBtn = button(QStringLiteral("Выход"));
    connect(Button1, &QPushButton::clicked, this, &PartnerSelectionForm::Button1Click);
    connect(ExitBtn, &QPushButton::clicked, this, &QWidget::close);

    auto *v = new QVBoxLayout(this);
    auto *head = new QHBoxLayout;
    head->addWidget(label(QStringLiteral("Организация/частное лицо")));
    head->addStretch(1);
    head->addWidget(label(QStringLiteral("Выбрать")));
    head->addSpacing(14);
    v->addLayout(head);
    v->addWidget(List, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(Button1);
    buttons->addWidget(ExitBtn);
    buttons->addStretch(1);
    v->addLayout(buttons);

    // If there is no source yet, the list stays unbound until completeBindings() is called from
    // outside.
    if (setup_.source())
        completeBindings();
}

void PartnerSelectionForm::completeBindings()
{
    // List does not exist before build() has run; build() does the binding itself at its end.
    if (buildPending(this))
        return;
    List->setDataSource(setup_.source());
}

void PartnerSelectionForm::Button1Click()
{
    const QString kind = ReportKind;
    if (!setup_.kinds.contains(kind))
        return;
    guarded([&] {
        // A mark still being edited is posted first, so that the report's query finds it in the
        // table.
        Table *t = setup_.table();
        if (t->editing())
            t->post();
        dispatch::runReport(kind, dispatch::selectedStart(), dispatch::selectedEnd());
    });
}

} // namespace varnok
