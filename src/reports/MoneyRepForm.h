#pragma once
#include "DatasetReader.h"
#include "ReportRunner.h"

#include <QVariant>

namespace varnok {

class TDataModule1;

// The finance summary over FinanceQry: the movements and totals of the money registers by
// warehouse, date and row kind, then the grand totals held in four labels.
report::Report moneyReport();
// A grand total as its label shows it: shortest decimal form, the system's decimal
// separator, no grouping; an empty sum gives an empty text.
QString plainAmountText(const QVariant &sum);
// The summary's pages from FinanceQry, SumPrihQry and SumRashQry as they stand (filled and
// open), without a window.
report::ReportDocument moneyRepPages(TDataModule1 &dm, const QString &periodText);

class TMoneyRepForm : public ReportForm {
    Q_OBJECT
public:
    TMoneyRepForm();
    LazyReport QuickRep1;
    // Captions of PeriodLbl and of the four grand-total labels, set by the finance dialog
    // before a preview.
    void setPeriodText(const QString &text);
    void setGrandTotals(const QString &prihRub, const QString &prihUsd, const QString &rashRub,
                        const QString &rashUsd);
    // The four grand totals from the open SumPrihQry and SumRashQry.
    void setGrandTotalsFrom(TDataModule1 &dm);
    QString caption(const QString &label);
    report::ReportJob job() override;

private:
    DatasetReader reader_;
};

} // namespace varnok
