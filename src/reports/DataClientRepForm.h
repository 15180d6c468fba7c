#pragma once
#include "MovementReports.h"

namespace varnok {

// Sales by date and client in the period (DataClientRep).
class TDataClientRepForm : public MovementReportForm {
    Q_OBJECT
public:
    TDataClientRepForm();
    report::Report &DataClientRep = report_;
};

} // namespace varnok
