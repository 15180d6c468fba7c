#pragma once
#include "DatasetReader.h"
#include "ReportRunner.h"

namespace varnok {

class TDataModule4;

// The product movement card ("Движение товаров за период") over SvodQry: every receipt and
// sale line of each product side by side, closed by the product's quantity on hand.
report::Report kartReport();
// The card's pages from SvodQry as it stands (rebuilt and open), without a window.
report::ReportDocument kartRepPages(TDataModule4 &dm, const QString &periodText);

class TKartRepForm : public ReportForm {
    Q_OBJECT
public:
    TKartRepForm();
    LazyReport KartRep;
    // The caption of PeriodLbl, set by the report's selection window before a preview.
    void setPeriodText(const QString &text);
    QString periodText();
    report::ReportJob job() override;

private:
    DatasetReader reader_;
};

} // namespace varnok
