/*
 * Configures the shared partner selection window for clients, with caption, key, four report kinds
 * and data accessors.
 */
#include "SelClientForm.h"
#include "Dat_mod1.h"

namespace varnok {

// The lambdas look up DataModule2 when called, giving null while it is absent.
TSelClientForm::TSelClientForm(QWidget *parent)
    : PartnerSelectionForm(
          {QStringLiteral("Выбор клиента"),
           QStringLiteral("CLIENT"),
           {QStringLiteral("Расход по клиенту и дате"), QStringLiteral("Расход по дате и клиенту"),
            QStringLiteral("Расход по клиенту и товару"), QStringLiteral("Возвраты от покупателей")},
           [] { return DataModule2 ? DataModule2->ClientTable : nullptr; },
           [] { return DataModule2 ? DataModule2->ClientSr : nullptr; }},
          parent)
{
}

} // namespace varnok
