#pragma once
#include "CostRule.h"

#include <QDate>
#include <QString>

#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

namespace varnok {
class Database;
}

namespace varnok::stock {

// One ledger row as the cost pass reads it, with what the gross-profit report needs of a sale.
struct LedgerCostRow {
    qint64 id = 0;           // ID_DVIG
    CostRow row;
    bool inPeriod = false;   // dated within the period asked for
    // A sale or customer return within the period: its line's «Сумма без налогов» and the
    // document's client (empty for the other kinds).
    double netAmount = 0;
    qint64 client = 0;
};

// The ledger's kind (DVIG_TOV.VID) as the cost rule sees it; an unknown kind counts as a
// correction (in or out at the average).
CostKind costKindOf(const QString &vid);

// The goods whose rows a pass over `goods` must read: those, and every product whose goods
// came into one of them by transfer (and theirs in turn), since a transfer brings its cost along.
std::vector<qint64> withTransferSources(Database &db, std::vector<qint64> goods);

// One streaming pass of the cost rule over the ledger (STOCK_MOVES) in ledger order, up to and
// including `until`: every row of the goods concerned (all goods when none are given) is read
// once, costed, and handed to `each` with its cost. Nothing is written. Rows dated from
// `periodStart` on are marked in period; for those of sales the line's net amount and client are
// read along.
class LedgerCostPass {
public:
    explicit LedgerCostPass(Database &db);

    void setGoods(std::optional<std::vector<qint64>> goods) { goods_ = std::move(goods); }
    void setPeriodStart(const QDate &start) { periodStart_ = start; }
    // Reads the rows in pages of this many, by key (a server's way; 0: the engine's own).
    void setPageRows(int rows) { pageRows_ = rows; }

    using RowSink = std::function<void(const LedgerCostRow &row, const RowCost &cost)>;
    void run(const QDate &until, const RowSink &each);

    // The state each product reached, after run().
    const CostPass &costs() const { return pass_; }

private:
    QString selectSql(int pageRows) const;

    Database &db_;
    bool returns_ = false; // the customer returns' lines are there to read along
    std::optional<std::vector<qint64>> goods_;
    QDate periodStart_;
    int pageRows_ = 0;
    CostPass pass_;
    std::vector<double> cardPrices_; // by product key
    std::unordered_map<qint64, double> sparseCardPrices_; // keys far beyond the others
};

} // namespace varnok::stock
