#pragma once
#include "DatasetReader.h"
#include "ReportRunner.h"

namespace varnok {

class TDataModule4;

// The summary statement ("Сводная ведомость") over SvodQry: one line per product with its
// receipt and sale totals, amount totals per goods group and per warehouse.
report::Report svodReport();
// The statement's pages from SvodQry as it stands (rebuilt and open), without a window.
report::ReportDocument sumRepPages(TDataModule4 &dm, const QString &periodText);

class TSumRep : public ReportForm {
    Q_OBJECT
public:
    TSumRep();
    LazyReport SvodRep;
    // The caption of PeriodLbl, set by the report's selection window before a preview.
    void setPeriodText(const QString &text);
    QString periodText();
    report::ReportJob job() override;

private:
    DatasetReader reader_;
};

} // namespace varnok
