#pragma once
#include "ReportDataReader.h"
#include "ReportRunner.h"

#include <QDate>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace varnok {

class Database;

// The two reports read straight from the stock ledger (STOCK_MOVES), quantities only:
// «Движение товара» walks the marked goods' rows of a period with the quantity before it, after
// each row and after the period; «Остатки на дату» gives what was on hand at the end of a day
// for a warehouse (or its marked groups), valued at the goods' purchase price.
enum class LedgerReport {
    Moves,  // "Движение товара"
    StockAt // "Остатки на дату"
};

QString ledgerReportKind(LedgerReport r);
std::optional<LedgerReport> ledgerReportOfKind(const QString &kind);

// The warehouses marked (SKLAD."SELECT" = 'Y').
std::vector<qint64> markedWarehouses(Database &db);
// The groups «Остатки на дату» covers for these warehouses: in each its marked groups
// (GROUP.SEL = 'Y'), or all of them when none of its groups is marked.
std::vector<qint64> stockAtGroups(Database &db, const std::vector<qint64> &warehouses);

// The reports' definitions; the label PeriodLbl carries the period or the date.
report::Report movesReport();
report::Report stockAtReport();

// The statement «Остатки на дату» reads: the goods of the groups in the report's order (by
// warehouse, group, name) with their purchase price and the sum of their rows dated up to :D.
QString stockAtSql(const std::vector<qint64> &groups);

// The rows of «Движение товара» for the marked goods: per product first a row of what was on
// hand before the period (kind «Остаток на начало периода»), then each ledger row of the period
// in ledger order with its document, the quantity in or out and the quantity after it. A
// product with nothing on hand before the period and no row in it is left out. Fields:
// ID_SKLAD, NAME_SKALD, ID_KATEG, NAME_KATEG, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, DATA,
// VID (the stored kind; empty on the opening row), VID_NAME, N_DOC, NOTE, PRIHOD, RASHOD, PRICE,
// OSTATOK. Read from the database as the layout walks on.
class MovesReader : public report::ReportDataReader {
public:
    MovesReader(Database &db, const QDate &from, const QDate &to);
    ~MovesReader() override;
    bool isOpen() const override { return true; }
    bool first() override;
    bool next() override;
    QVariant value(const QString &dataset, const QString &field) const override;

private:
    struct State;
    std::unique_ptr<State> d;
};

// The rows of «Остатки на дату»: the goods of the groups with a quantity other than 0 at the
// end of the date. Fields: ID_SKLAD, NAME_SKALD, ID_KATEG, NAME_KATEG, ID_TOVAR, NAME_TOVAR,
// SHIFR, ED_IZM, KOLVO, PRICE (the purchase price), SUMMA (rounded to the kopeck).
class StockAtReader : public report::ReportDataReader {
public:
    StockAtReader(Database &db, std::vector<qint64> groups, const QDate &date);
    ~StockAtReader() override;
    bool isOpen() const override { return true; }
    bool first() override;
    bool next() override;
    QVariant value(const QString &dataset, const QString &field) const override;

private:
    struct State;
    std::unique_ptr<State> d;
};

// The pages without a window (tests, the command line): the moves over from..to, the stock at
// the end of `to` for the groups.
report::ReportDocument ledgerReportPages(Database &db, LedgerReport r, const QDate &from, const QDate &to,
                                         const std::vector<qint64> &groups = {});

// The report window of one run.
class LedgerReportForm : public ReportForm {
    Q_OBJECT
public:
    LedgerReportForm(Database &db, LedgerReport r, const QDate &from, const QDate &to,
                     std::vector<qint64> groups = {});
    report::ReportJob job() override;

private:
    Database &db_;
    LedgerReport kind_;
    QDate from_, to_;
    std::vector<qint64> groups_;
    report::Report report_;
    std::unique_ptr<report::ReportDataReader> reader_;
};

// The report button of the selection window for these kinds: «Остатки на дату» covers the
// warehouse current in the window (the marked warehouses where there is no window, as for
// varnok-cli) on the period's last day. False for any other kind.
bool runLedgerReport(const QString &kind, const QDate &start, const QDate &end);

} // namespace varnok
