#pragma once
#include "ComputedReader.h"
#include "DatasetReader.h"
#include "ReportRunner.h"

namespace varnok {

class TDataModule2;

// The invoice ("Счет-фактура") of the current sales document, from ReportQry.
report::Report checkFaktReport();
// The invoice's pages from ReportQry as it stands (open on a document), without a window.
report::ReportDocument checkFaktPages(TDataModule2 &dm);

class TCheckFaktForm : public ReportForm {
    Q_OBJECT
public:
    TCheckFaktForm();
    LazyReport CheckFaktRep;
    report::ReportJob job() override;

private:
    DatasetReader reader_;
    ComputedReader rows_; // reader_'s rows with the rate as printed
};

} // namespace varnok
