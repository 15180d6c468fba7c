#pragma once
#include "MovementReports.h"

namespace varnok {

// Receipts by supplier and product in the period (PostTovRep).
class TPostavshikTovForm : public MovementReportForm {
    Q_OBJECT
public:
    TPostavshikTovForm();
    report::Report &PostTovRep = report_;
};

} // namespace varnok
