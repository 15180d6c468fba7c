#pragma once
#include "DatasetReader.h"
#include "ReportRunner.h"

namespace varnok {

class TDataModule3;

// The three price lists over PriceListQry: purchase prices, sale prices, both.
enum class PriceList { Purchase, Sale, Both };

// The report of a price list; its label PeriodLbl carries the period text.
report::Report priceListReport(PriceList kind);
// The list's pages from PriceListQry as it stands, without a window.
report::ReportDocument priceListPages(PriceList kind, TDataModule3 &dm, const QString &periodText);

// The report window of a price list. The selection window reopens PriceListQry, gives it the
// period text and previews it.
class PriceListForm : public ReportForm {
    Q_OBJECT
public:
    PriceListForm(PriceList kind, const QString &caption);
    PriceList kind() const { return kind_; }
    // The caption of PeriodLbl; the period is printed only, it selects nothing.
    void setPeriodText(const QString &text);
    report::ReportJob job() override;

protected:
    report::Report report_;

private:
    PriceList kind_;
    DatasetReader reader_;
};

} // namespace varnok
