/*
 * Supplies one table of expected costs to two tests. The rule's own test feeds the rows straight
 * to the cost pass; the ledger test writes them to database tables first and passes over cases
 * with a customer return. Two builders make the rows, one for goods coming in and one for goods
 * going out. The steps of a case hang together, since stock and average carry over from row to
 * row: changing or reordering one can shift the expected values after it and the state at the end.
 */
#pragma once
// Small cases of the cost rule worked out by hand: rows in ledger order, each with the value it
// must move, and a product's state at the end.
#include "CostRule.h"

#include <map>
#include <vector>

namespace varnok::testing::costcases {

using namespace varnok::stock;

struct Step {
    CostRow row;
    qint64 value;  // expected, kopecks, signed as the quantity
    // True where an outgoing row takes more than is there, so part or all of its cost rests on the
    // last average or the card's price.
    bool estimate; // expected
};

// A price of 0 is for kinds valued some other way, such as a surplus or a return. The pair ties a
// TransferIn to the TransferOut with the same pair, and a ReturnIn to the sale whose line it
// names.
inline CostRow in(qint64 product, double q, double price, CostKind kind = CostKind::Receipt, qint64 pair = 0)
{
    CostRow r;
    r.product = product;
    r.quantity = q;
    r.price = price;
    r.kind = kind;
    r.pairLine = pair;
    return r;
}

// Takes a positive quantity and turns the sign here, so a negative argument would make an incoming
// row. No price is set: what leaves is valued from the stock. A sale needs its own line number
// only when a later return refers to it.
inline CostRow out(qint64 product, double q, CostKind kind = CostKind::Sale, qint64 line = 0, qint64 pair = 0)
{
    CostRow r;
    r.product = product;
    r.quantity = -q;
    r.kind = kind;
    r.line = line;
    r.pairLine = pair;
    return r;
}

struct Case {
    const char *name;
    // A product missing here has a card price of 0 in both tests.
    std::map<qint64, double> cards; // purchase prices of the goods cards
    std::vector<Step> steps;
    // Only one product's state is compared. The transfer case checks the sender here and the
    // receiver through its last step: 5 leave for 3000, not for the card's 49500.
    qint64 product;                  // whose state is checked at the end
    double quantity;
    qint64 value;
};

inline const std::vector<Case> &cases()
{
    // The case sold past its stock, traced: 2 units worth 1000 are there and 5 leave, so the cost
    // is 1000 plus 3 at 500, or 2500. One more at 500 makes the stock -4. A receipt of 2 leaves it
    // at -2; the next, 6 for 3600, covers those two, and the 4 units left keep 4/6 of its value,
    // 2400. The average is now 600, so the last 2 leave for 1200.
    static const std::vector<Case> list = {
        {"two receipts then a sale at the average",
         {},
         {{in(1, 10, 5.00), 5000, false}, {in(1, 10, 7.00), 7000, false}, {out(1, 5), -3000, false}},
         1, 15, 9000},
        {"thirds: the last unit takes what is left",
         {},
         {{in(1, 3, 1.00), 300, false}, {out(1, 1), -100, false}, {in(1, 0, 9.99), 0, false},
          {out(1, 1), -100, false}, {out(1, 1), -100, false}},
         1, 0, 0},
        {"a third of a rouble rounds, the rest follows",
         {},
         {{in(1, 3, 0.3333), 100, false}, {out(1, 1), -33, false}, {out(1, 1), -34, false}, {out(1, 1), -33, false}},
         1, 0, 0},
        {"half a kopeck goes up, also where the double holds it short",
         {},
         {{in(1, 1, 0.285), 29, false}, {in(1, 1, 0.005), 1, false}, {out(1, 1), -15, false}},
         1, 1, 15},
        {"transfer carries its average into the receiving product",
         {{2, 99.00}},
         {{in(1, 10, 5.00), 5000, false}, {in(1, 10, 7.00), 7000, false},
          {out(1, 5, CostKind::TransferOut, 0, 77), -3000, false}, {in(2, 5, 99.00, CostKind::TransferIn, 77), 3000, false},
          {out(2, 5), -3000, false}},
         1, 15, 9000},
        {"customer return comes back at what its line left with, not at today's average",
         {},
         {{in(1, 10, 5.00), 5000, false}, {out(1, 4, CostKind::Sale, 501), -2000, false},
          {in(1, 10, 8.00), 8000, false}, {in(1, 2, 0, CostKind::ReturnIn, 501), 1000, false}, {out(1, 18), -12000, false}},
         1, 0, 0},
        {"returns in parts add up to the line's cost",
         {},
         {{in(1, 3, 3.3333), 1000, false}, {out(1, 3, CostKind::Sale, 9), -1000, false},
          {in(1, 1, 0, CostKind::ReturnIn, 9), 333, false}, {in(1, 1, 0, CostKind::ReturnIn, 9), 334, false},
          {in(1, 1, 0, CostKind::ReturnIn, 9), 333, false}},
         1, 3, 1000},
        {"return to the supplier leaves at the average",
         {},
         {{in(1, 10, 5.00), 5000, false}, {in(1, 10, 7.00), 7000, false}, {out(1, 4, CostKind::ReturnOut), -2400, false}},
         1, 16, 9600},
        {"stocktaking: surplus in and shortage out at the average",
         {{1, 1.00}},
         {{in(1, 10, 5.00), 5000, false}, {in(1, 10, 7.00), 7000, false}, {in(1, 2, 0, CostKind::Stocktaking), 1200, false},
          {out(1, 4, CostKind::Stocktaking), -2400, false}},
         1, 18, 10800},
        {"surplus before any receipt comes in at the card's price",
         {{1, 3.50}},
         {{in(1, 4, 0, CostKind::Stocktaking), 1400, false}},
         1, 4, 1400},
        {"typed correction counts as surplus or shortage",
         {},
         {{in(1, 10, 5.00), 5000, false}, {out(1, 3, CostKind::Correction), -1500, false},
          {in(1, 1, 0, CostKind::Correction), 500, false}, {out(1, 2, CostKind::WriteOff), -1000, false}},
         1, 6, 3000},
        {"opening row at the card's purchase price it took down, not at today's card",
         {{1, 9.99}},
         {{in(1, 8, 2.50, CostKind::Opening), 2000, false}, {in(1, 8, 4.00), 3200, false}, {out(1, 4), -1300, false}},
         1, 12, 3900},
        {"opening row without a price takes the card's",
         {{1, 2.50}},
         {{in(1, 8, 0, CostKind::Opening), 2000, false}},
         1, 8, 2000},
        {"sold before any receipt: the card's price, marked",
         {{1, 4.00}},
         {{out(1, 3), -1200, true}, {in(1, 10, 5.00), 5000, false}, {out(1, 7), -3500, false}},
         1, 0, 0},
        {"sold past what is there: the rest at the last average, marked",
         {{1, 1.00}},
         {{in(1, 2, 5.00), 1000, false}, {out(1, 5), -2500, true}, {out(1, 1), -500, true},
          {in(1, 2, 9.00), 1800, false}, {in(1, 6, 6.00), 3600, false}, {out(1, 2), -1200, false}},
         1, 2, 1200},
        {"surplus while short comes in at the last average",
         {},
         {{in(1, 2, 5.00), 1000, false}, {out(1, 4), -2000, true}, {in(1, 3, 0, CostKind::Stocktaking), 1500, false}},
         1, 1, 500},
        {"six-digit amounts keep every kopeck",
         {},
         {{in(1, 37, 4899.99), 18129963, false}, {in(1, 13, 5125.07), 6662591, false},
          {out(1, 7), -3470958, false}},
         1, 43, 21321596},
    };
    return list;
}

} // namespace varnok::testing::costcases
