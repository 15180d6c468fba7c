#pragma once
#include "DatasetReader.h"
#include "ReportRunner.h"

namespace varnok {

class TDataModule2;

// The waybill ("Накладная") of the current sales document, from ReportQry.
report::Report nakladReport();
// The waybill's pages from ReportQry as it stands, without a window.
report::ReportDocument nakladPages(TDataModule2 &dm);

class TNakladForm : public ReportForm {
    Q_OBJECT
public:
    TNakladForm();
    LazyReport QuickRep1;
    report::ReportJob job() override;

private:
    DatasetReader reader_;
};

} // namespace varnok
