#pragma once
#include "ReportRunner.h"

namespace varnok {

class TDataModule3;

// The cash book page: the money-in report, then the money-out report below it, as one job.
// The composite's add-reports event lists its members in that order.
void addKassaReports(report::CompositeReport &c, const report::Report &prihod, report::ReportDataReader *prihodData,
                     const report::Report &rashod, report::ReportDataReader *rashodData);
// The page of the cash day RepPrihQry and RepRashQry are open on, without a window.
report::ReportDocument kassaPages(TDataModule3 &dm);

class TKassaRepForm : public ReportForm {
    Q_OBJECT
public:
    TKassaRepForm();
    report::CompositeReport QRCompositeReport1;
    void QRCompositeReport1AddReports(report::CompositeReport &c);
    report::ReportJob job() override;
};

} // namespace varnok
