#pragma once
#include "MovementReports.h"

namespace varnok {

// Receipts by product in the period (TovPrihRep).
class TTovPrihodForm : public MovementReportForm {
    Q_OBJECT
public:
    TTovPrihodForm();
    report::Report &TovPrihRep = report_;
};

} // namespace varnok
