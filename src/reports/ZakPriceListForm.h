#pragma once
#include "PriceLists.h"

namespace varnok {

// The purchase price list (ZakPriceRep).
class TZakPriceListForm : public PriceListForm {
    Q_OBJECT
public:
    TZakPriceListForm();
    report::Report &ZakPriceRep = report_;
};

} // namespace varnok
