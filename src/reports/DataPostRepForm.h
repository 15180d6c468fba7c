#pragma once
#include "MovementReports.h"

namespace varnok {

// Receipts by date and supplier in the period (DataPostRep).
class TDataPostRepForm : public MovementReportForm {
    Q_OBJECT
public:
    TDataPostRepForm();
    report::Report &DataPostRep = report_;
};

} // namespace varnok
