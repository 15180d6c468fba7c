#pragma once
#include "MovementReports.h"

namespace varnok {

// Sales by client and date in the period (ClientRep).
class TClientRepForm : public MovementReportForm {
    Q_OBJECT
public:
    TClientRepForm();
    report::Report &ClientRep = report_;
};

} // namespace varnok
