#pragma once
#include "DatasetReader.h"
#include "ReportRunner.h"

namespace varnok {

class TDataModule4;
class Query;

// The eight period reports of sale and receipt lines. They share one layout and differ in
// their grouping and columns.
enum class Movement {
    ClientDate,   // "Расход по клиенту и дате"
    DateClient,   // "Расход по дате и клиенту"
    ClientTovar,  // "Расход по клиенту и товару"
    TovarRashod,  // "Расход по товару"
    PostavDate,   // "Приход по поставщику и дате"
    DatePostav,   // "Приход по дате и поставщику"
    PostavTovar,  // "Приход по поставщику и товару"
    TovarPrihod   // "Приход по товару"
};

// The report of a member; its label PeriodLbl carries the period text.
report::Report movementReport(Movement m);
// The member's query of DataModule4.
Query *movementQuery(TDataModule4 &dm, Movement m);
// The member's pages from its query as it stands (opened with its period by the caller),
// without a window.
report::ReportDocument movementPages(Movement m, TDataModule4 &dm, const QString &periodText);

// The report window of a member. The selection windows open its query, give it the period
// text and preview it.
class MovementReportForm : public ReportForm {
    Q_OBJECT
public:
    MovementReportForm(Movement m, const QString &caption);
    Movement movement() const { return movement_; }
    // The caption of PeriodLbl.
    void setPeriodText(const QString &text);
    report::ReportJob job() override;

protected:
    report::Report report_;

private:
    Movement movement_;
    DatasetReader reader_;
};

} // namespace varnok
