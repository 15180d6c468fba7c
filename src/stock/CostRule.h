#pragma once
#include <QtGlobal>

#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace varnok::stock {

// The cost of goods: a moving weighted average per product (one warehouse's row), derived
// from the ledger's rows as they come, never stored. Amounts are whole kopecks; each amount a
// row moves is rounded once, half a kopeck away from zero (see roundKopecks). The pass knows
// no database: the caller reads the rows in ledger order (date, then creation within the
// date) and hands them over one by one.

// Why a ledger row moves stock, as far as its cost is concerned.
enum class CostKind {
    Opening,     // what stood before the first document: the card's purchase price it carries
    Receipt,     // a receipt line: its own price
    Sale,        // a sales line: leaves at the average
    Stocktaking, // a counted difference: surplus at the average, shortage leaves at it
    Correction,  // «Остаток» typed over: as a stocktaking difference
    WriteOff,    // leaves at the average
    TransferOut, // leaves at the average, which the paired TransferIn takes along
    TransferIn,  // comes in at what its TransferOut left with
    ReturnIn,    // back from a customer: at the cost its sales line left with
    ReturnOut,   // back to the supplier: leaves at the average
};

// Amounts are rounded by the program's one rounding of money (roundToKopecks): the amount's
// shortest decimal form, half away from zero, so 0,285 р. is 29 kopecks as it prints.
// A share of a value already in kopecks (value * quantity / stock):
qint64 roundKopecks(double kopecks);
// An amount in roubles (quantity * price, a line's «Сумма без налогов»):
qint64 roublesInKopecks(double roubles);

struct CostRow {
    qint64 product = 0;
    double quantity = 0; // signed: in above zero, out below
    double price = 0;    // roubles per unit, as the row carries it (a receipt line's price)
    CostKind kind = CostKind::Receipt;
    qint64 document = 0, line = 0;
    // A transfer's two rows name the transfer line they both come from here; a customer
    // return names the sales line it takes back. A sale's own line is `line`.
    qint64 pairLine = 0;
};

// What one row moved: value in kopecks, signed as the quantity; estimate when part of the
// quantity left below zero stock, at the last known average (the report marks such figures
// «отрицательный остаток»).
struct RowCost {
    qint64 value = 0;
    bool estimate = false;
};

// A product's state at the point the pass has reached.
struct ProductCost {
    double quantity = 0;
    qint64 value = 0; // kopecks; below zero stock it is the quantity at the last known average
    // The last known average as a fraction (value over quantity), kept from the last moment
    // the stock was above zero; at first the card's purchase price per one.
    double averageValue = 0, averageQuantity = 0;
    bool negative() const { return quantity < 0; }
    // Kopecks per unit.
    double average() const { return averageQuantity > 0 ? averageValue / averageQuantity : 0; }
};

class CostPass {
public:
    // The goods card's purchase price (roubles) of a product the pass meets for the first time.
    using CardPrice = std::function<double(qint64 product)>;
    explicit CostPass(CardPrice cardPrice);

    // The sales lines whose cost a later customer return asks for; only these are remembered,
    // so a pass over every sale holds no table of them.
    void watchSalesLines(std::unordered_set<qint64> lines) { watched_ = std::move(lines); }

    // Products keyed 1..maxId are held in one array when they are that dense (as the goods
    // table's keys are): a pass over every product meets them in no order, and an array is
    // what keeps it as quick as the reading of its rows.
    void reserveProducts(qint64 maxId, qint64 count);

    RowCost apply(const CostRow &row);

    // The state of a product (as a new one when the pass has not met it).
    ProductCost product(qint64 id) const;

private:
    ProductCost &state(qint64 id);
    ProductCost fresh(qint64 id) const;
    qint64 atAverage(const ProductCost &s, double quantity) const;
    RowCost takeOut(ProductCost &s, double quantity);
    void bringIn(ProductCost &s, double quantity, qint64 value);
    qint64 incomingValue(const CostRow &row, const ProductCost &s);

    CardPrice cardPrice_;
    std::unordered_map<qint64, ProductCost> products_; // keys outside the array
    struct Slot {
        ProductCost cost;
        bool met = false;
    };
    std::vector<Slot> dense_;
    std::unordered_set<qint64> watched_;
    struct LineCost {
        qint64 value;
        double quantity;
    };
    std::unordered_map<qint64, LineCost> salesLines_; // of the watched lines
    struct PairKey {
        qint64 document, line;
        bool operator==(const PairKey &) const = default;
    };
    struct PairHash {
        size_t operator()(const PairKey &k) const { return std::hash<qint64>()(k.document * 1000003 ^ k.line); }
    };
    std::unordered_map<PairKey, qint64, PairHash> transfers_; // out-cost waiting for its in-row
};

} // namespace varnok::stock
