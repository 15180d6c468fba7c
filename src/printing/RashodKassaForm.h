#pragma once
#include "DatasetReader.h"
#include "ReportRunner.h"

namespace varnok {

// The money-out half of the cash book page ("Расход по кассе"), from RepRashQry.
report::Report rashodKassaReport();

class TRashodKassaForm : public ReportForm {
    Q_OBJECT
public:
    TRashodKassaForm();
    LazyReport QuickRep1;
    // RepRashQry of DataModule3, as the report reads it.
    DatasetReader *reader();
    report::ReportJob job() override;

private:
    DatasetReader reader_;
};

} // namespace varnok
