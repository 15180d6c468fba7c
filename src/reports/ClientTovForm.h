#pragma once
#include "MovementReports.h"

namespace varnok {

// Sales by client and product in the period (ClientTovRep).
class TClientTovForm : public MovementReportForm {
    Q_OBJECT
public:
    TClientTovForm();
    report::Report &ClientTovRep = report_;
};

} // namespace varnok
