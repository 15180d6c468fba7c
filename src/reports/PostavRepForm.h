#pragma once
#include "MovementReports.h"

namespace varnok {

// Receipts by supplier and date in the period (PostavDataRep).
class TPostavRepForm : public MovementReportForm {
    Q_OBJECT
public:
    TPostavRepForm();
    report::Report &PostavDataRep = report_;
};

} // namespace varnok
