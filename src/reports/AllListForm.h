#pragma once
#include "PriceLists.h"

namespace varnok {

// The price list with purchase and sale prices (AllPriceRep).
class TAllListForm : public PriceListForm {
    Q_OBJECT
public:
    TAllListForm();
    report::Report &AllPriceRep = report_;
};

} // namespace varnok
