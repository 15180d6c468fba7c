#pragma once
#include "ReportDataReader.h"
#include "ReportRunner.h"

#include <QDate>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace varnok {

class Database;

// The reports of what the goods cost, from the ledger's cost pass (nothing is stored):
// «Валовая прибыль» by goods (warehouse, group, product) and by client, and «Остатки с оценкой
// на дату». They cover the marked goods.
enum class CostReport {
    MarginByGoods,   // "Валовая прибыль"
    MarginByClients, // "Валовая прибыль по клиентам"
    StockValue       // "Остатки с оценкой на дату"
};

// The report kinds as the menu and the command line name them.
QString costReportKind(CostReport r);
std::optional<CostReport> costReportOfKind(const QString &kind);

// One line's figures: kopecks; estimate when some of it left below zero stock.
struct CostFigures {
    double quantity = 0;
    qint64 revenue = 0, cost = 0, value = 0;
    bool estimate = false;
};

// What the pass gives a report: by product (or by client), only the keys that have figures.
struct CostFigureSet {
    std::unordered_map<qint64, CostFigures> lines;
};

// The marked goods (TOVAR."SELECT" = 'Y').
std::vector<qint64> markedGoods(Database &db);

// «Валовая прибыль» over the goods for the period: per product (or per client) the quantity
// sold, the sales lines' «Сумма без налогов», their cost and whether it is an estimate.
CostFigureSet marginFigures(Database &db, const std::vector<qint64> &goods, const QDate &from, const QDate &to,
                            bool byClient);
// «Остатки с оценкой»: per product its quantity and value at the end of `date`.
CostFigureSet stockValueFigures(Database &db, const std::vector<qint64> &goods, const QDate &date);

// The report's definition; its label PeriodLbl carries the period or the date.
report::Report costReport(CostReport r);

// Walks the report's rows (goods or clients in the report's order) that have figures, reading
// names from the database as it goes, a row at a time.
class CostReportReader : public report::ReportDataReader {
public:
    CostReportReader(Database &db, CostReport r, std::shared_ptr<const CostFigureSet> figures);
    ~CostReportReader() override;
    bool isOpen() const override { return true; }
    bool first() override;
    bool next() override;
    QVariant value(const QString &dataset, const QString &field) const override;

private:
    struct State;
    std::unique_ptr<State> d;
};

// The pages of a report without a window (tests, the command line).
report::ReportDocument costReportPages(Database &db, CostReport r, const QDate &from, const QDate &to);

// The report window: the figures of one run and the report over them.
class CostReportForm : public ReportForm {
    Q_OBJECT
public:
    CostReportForm(Database &db, CostReport r, const QDate &from, const QDate &to);
    report::ReportJob job() override;

private:
    Database &db_;
    CostReport kind_;
    report::Report report_;
    std::shared_ptr<const CostFigureSet> figures_;
    std::unique_ptr<CostReportReader> reader_;
};

// The report button of the selection window for these kinds: computes and previews. False for
// any other kind.
bool runCostReport(const QString &kind, const QDate &start, const QDate &end);

} // namespace varnok
