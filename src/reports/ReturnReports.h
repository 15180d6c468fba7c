#pragma once
#include "DatasetReader.h"
#include "ReportRunner.h"

#include <QDate>
#include <QString>
#include <memory>
#include <optional>

namespace varnok {

class Database;
class Query;

// The period reports of the posted return lines, by partner and product, over the marked goods
// and the marked clients (suppliers): «Возвраты от покупателей» and «Возвраты поставщикам».
enum class ReturnsReport {
    FromCustomers, // "Возвраты от покупателей"
    ToSuppliers    // "Возвраты поставщикам"
};

// The report kinds as the menu and the command line name them.
QString returnsReportKind(ReturnsReport r);
std::optional<ReturnsReport> returnsReportOfKind(const QString &kind);

// The report's lines: partner, product, then date and document; parameters START_PERIOD and
// END_PERIOD. Walked once, a page at a time.
Query *makeReturnsReportQuery(Database &db, ReturnsReport r, QObject *parent = nullptr);

// The report's definition; its label PeriodLbl carries the period.
report::Report returnsReport(ReturnsReport r);

// The pages of a run without a window (tests, the command line).
report::ReportDocument returnsReportPages(Database &db, ReturnsReport r, const QDate &from, const QDate &to);

// The report window of one run: its query opened on the period and the report over it.
class ReturnsReportForm : public ReportForm {
    Q_OBJECT
public:
    ReturnsReportForm(Database &db, ReturnsReport r, const QDate &from, const QDate &to);
    report::ReportJob job() override;

private:
    ReturnsReport kind_;
    report::Report report_;
    Query *query_;
    DatasetReader reader_;
};

// The report button of the selection windows for these kinds: opens and previews. False for
// any other kind.
bool runReturnsReport(const QString &kind, const QDate &start, const QDate &end);

} // namespace varnok
