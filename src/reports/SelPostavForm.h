#pragma once
#include "PartnerSelection.h"

namespace varnok {

// "Выбор поставщика": the suppliers whose receipts the supplier reports include.
class TSelPostavForm : public PartnerSelectionForm {
    Q_OBJECT
public:
    explicit TSelPostavForm(QWidget *parent = nullptr);
};

} // namespace varnok
