#pragma once
#include "MovementReports.h"

namespace varnok {

// Sales by product in the period (TovRashRep).
class TTovRashodForm : public MovementReportForm {
    Q_OBJECT
public:
    TTovRashodForm();
    report::Report &TovRashRep = report_;
};

} // namespace varnok
