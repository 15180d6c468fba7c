#pragma once
#include "DatasetReader.h"
#include "ReportRunner.h"

namespace varnok {

// The money-in half of the cash book page ("Приход по кассе"), from RepPrihQry.
report::Report prihodKassaReport();

class TPrihodKassaForm : public ReportForm {
    Q_OBJECT
public:
    TPrihodKassaForm();
    LazyReport QuickRep1;
    // RepPrihQry of DataModule3, as the report reads it.
    DatasetReader *reader();
    report::ReportJob job() override;

private:
    DatasetReader reader_;
};

} // namespace varnok
