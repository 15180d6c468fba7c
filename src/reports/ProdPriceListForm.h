#pragma once
#include "PriceLists.h"

namespace varnok {

// The sale price list (ProdPriceRep).
class TProdPriceListForm : public PriceListForm {
    Q_OBJECT
public:
    TProdPriceListForm();
    report::Report &ProdPriceRep = report_;
};

} // namespace varnok
