#pragma once
#include "DatasetReader.h"
#include "ReportRunner.h"

namespace varnok {

class TDataModule2;

// The cash receipt order ("Приходный кассовый ордер", form KO-1) of the current sales
// document: the order on the left, the receipt beyond the cut line on the right.
report::Report orderReport();
// The order's pages from ReportQry as it stands, without a window.
report::ReportDocument orderPages(TDataModule2 &dm);

class TOrderForm : public ReportForm {
    Q_OBJECT
public:
    TOrderForm();
    LazyReport OrderReport;
    report::ReportJob job() override;

private:
    DatasetReader reader_;
};

} // namespace varnok
