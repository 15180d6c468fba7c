/*
 * Configures the shared partner selection window for suppliers, with caption, key, four report
 * kinds and data accessors.
 */
#include "SelPostavForm.h"
#include "Res_mod.h"

namespace varnok {

// The lambdas look up DataModule1 when called, so it may be created after this form.
TSelPostavForm::TSelPostavForm(QWidget *parent)
    : PartnerSelectionForm(
          {QStringLiteral("Выбор поставщика"),
           QStringLiteral("POSTAVSHIK"),
           {QStringLiteral("Приход по поставщику и дате"), QStringLiteral("Приход по дате и поставщику"),
            QStringLiteral("Приход по поставщику и товару"), QStringLiteral("Возвраты поставщикам")},
           [] { return DataModule1 ? DataModule1->PostavTable : nullptr; },
           [] { return DataModule1 ? DataModule1->PostavSr : nullptr; }},
          parent)
{
}

} // namespace varnok
