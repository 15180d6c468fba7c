#pragma once
#include "PartnerSelection.h"

namespace varnok {

// "Выбор клиента": the clients whose sales the client reports include.
class TSelClientForm : public PartnerSelectionForm {
    Q_OBJECT
public:
    explicit TSelClientForm(QWidget *parent = nullptr);
};

} // namespace varnok
