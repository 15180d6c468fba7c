/*
 * Defines the clients' and suppliers' books purely by the settings they pass to the common partner
 * window: caption, field and table names, delete question and data source.
 */
#include "ClientForm.h"
#include "Dat_mod1.h"
#include "PostForm.h"
#include "Res_mod.h"

namespace varnok {

TClientForm::TClientForm(QWidget *parent)
    : TPartnerForm({QStringLiteral("Информация о клиенте"), QStringLiteral("CLIENT"), QStringLiteral("Client.db"),
                    QStringLiteral("Вы хотите удалить клиента?"),
                    [] { return DataModule2 ? DataModule2->ClientSr : nullptr; }},
                   parent)
{
}

// Differs from the clients' book also in its module: the source comes from DataModule1, not
// DataModule2.
TPostForm::TPostForm(QWidget *parent)
    : TPartnerForm({QStringLiteral("Информация о поставщиках"), QStringLiteral("POSTAVSHIK"), QStringLiteral("POSTAVS.db"),
                    QStringLiteral("Вы хотите удалить поставщика?"),
                    [] { return DataModule1 ? DataModule1->PostavSr : nullptr; }},
                   parent)
{
}

} // namespace varnok
