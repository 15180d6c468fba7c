#pragma once
#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

namespace varnok {

class Database;
class TDataModule2;

// A product whose «Остаток» is not the sum of its ledger rows.
struct StockMismatch {
    qint64 idTovar = 0;
    QString name;
    double onHand = 0; // TOVAR.OSTATOK, an empty one as 0
    double ledger = 0; // the sum of its rows
};
std::vector<StockMismatch> stockMismatches(Database &db);

// The receipt and sales lines whose ledger row is missing or says otherwise than the line, and
// ledger rows of those kinds whose line is gone, one readable line each.
QStringList ledgerLineProblems(Database &db);

// What `check` says of the ledger, one line per fault; empty when it is in order.
QStringList stockLedgerProblems(Database &db);

// Records «Остаток» typed over from `before` to `after`: the correction (with the date, time and
// user) and its ledger row, dated today. Call inside the action that writes the new quantity.
void recordCorrection(Database &db, qint64 idTovar, double before, double after);

// The user a correction or a posting is recorded under: the login name.
QString ledgerUser();

// Typing over «Остаток» in the goods grid or the goods card (TovarTable) records a correction.
void installStockRules(TDataModule2 &dm);

} // namespace varnok
