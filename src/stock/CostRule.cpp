#include "CostRule.h"
#include "Kopecks.h"

#include <algorithm>
#include <cmath>

namespace varnok::stock {

qint64 roundKopecks(double kopecks) { return roundToKopecks(kopecks / 100.0).total; }

qint64 roublesInKopecks(double roubles) { return roundToKopecks(roubles).total; }

CostPass::CostPass(CardPrice cardPrice) : cardPrice_(std::move(cardPrice)) {}

void CostPass::reserveProducts(qint64 maxId, qint64 count)
{
    // Sparse keys (a few goods of high numbers) stay in the map.
    if (maxId > 0 && maxId <= 4 * count + 4096 && products_.empty() && dense_.empty())
        dense_.resize(size_t(maxId) + 1);
}

ProductCost CostPass::fresh(qint64 id) const
{
    ProductCost s;
    s.averageValue = (cardPrice_ ? cardPrice_(id) : 0) * 100.0;
    s.averageQuantity = 1;
    return s;
}

ProductCost &CostPass::state(qint64 id)
{
    if (id >= 0 && id < qint64(dense_.size())) {
        Slot &slot = dense_[size_t(id)];
        if (!slot.met) {
            slot.cost = fresh(id);
            slot.met = true;
        }
        return slot.cost;
    }
    auto it = products_.find(id);
    if (it != products_.end())
        return it->second;
    return products_.emplace(id, fresh(id)).first->second;
}

ProductCost CostPass::product(qint64 id) const
{
    if (id >= 0 && id < qint64(dense_.size()) && dense_[size_t(id)].met)
        return dense_[size_t(id)].cost;
    auto it = products_.find(id);
    return it != products_.end() ? it->second : fresh(id);
}

qint64 CostPass::atAverage(const ProductCost &s, double quantity) const
{
    if (s.averageQuantity <= 0)
        return 0;
    return roundKopecks(s.averageValue * quantity / s.averageQuantity);
}

RowCost CostPass::takeOut(ProductCost &s, double quantity)
{
    RowCost r;
    if (s.quantity >= quantity && s.quantity > 0) {
        // The last unit takes what is left, so nothing of the value stays behind rounded off.
        const qint64 cost = s.quantity == quantity ? s.value : roundKopecks(double(s.value) * quantity / s.quantity);
        s.value -= cost;
        s.quantity -= quantity;
        if (s.quantity > 0) {
            s.averageValue = double(s.value);
            s.averageQuantity = s.quantity;
        }
        r.value = -cost;
        return r;
    }
    // Below zero: what there is leaves with its value, the rest at the last known average.
    const double have = std::max(s.quantity, 0.0);
    const qint64 cost = (have > 0 ? s.value : 0) + atAverage(s, quantity - have);
    s.quantity -= quantity;
    s.value = atAverage(s, s.quantity);
    r.value = -cost;
    r.estimate = true;
    return r;
}

void CostPass::bringIn(ProductCost &s, double quantity, qint64 value)
{
    if (s.quantity >= 0) {
        s.quantity += quantity;
        s.value += value;
    } else {
        // Goods sold short are covered: while still short the stock stays at the last known
        // average; above zero the rest stands at what came in.
        s.quantity += quantity;
        s.value = s.quantity <= 0 ? atAverage(s, s.quantity) : roundKopecks(double(value) * s.quantity / quantity);
    }
    if (s.quantity > 0) {
        s.averageValue = double(s.value);
        s.averageQuantity = s.quantity;
    }
}

qint64 CostPass::incomingValue(const CostRow &row, const ProductCost &s)
{
    switch (row.kind) {
    case CostKind::Opening: {
        // The card's price as the opening row took it down; a later edit of the card does not
        // move the history.
        const double price = row.price > 0 ? row.price : (cardPrice_ ? cardPrice_(row.product) : 0);
        return roublesInKopecks(row.quantity * price);
    }
    case CostKind::Receipt:
        return roublesInKopecks(row.quantity * row.price);
    case CostKind::TransferIn: {
        auto it = transfers_.find({row.document, row.pairLine});
        if (it == transfers_.end())
            break;
        const qint64 v = it->second;
        transfers_.erase(it);
        return v;
    }
    case CostKind::ReturnIn: {
        auto it = salesLines_.find(row.pairLine);
        if (it == salesLines_.end() || it->second.quantity <= 0)
            break;
        // What the line has not yet had back: the return of its last units gives back the
        // rest exactly, so returns in parts add up to the cost the line left with.
        LineCost &left = it->second;
        const qint64 v = row.quantity >= left.quantity ? left.value
                                                       : roundKopecks(double(left.value) * row.quantity / left.quantity);
        left.value -= v;
        left.quantity -= std::min(row.quantity, left.quantity);
        return v;
    }
    default:
        break;
    }
    // A surplus, a correction upwards, a sale or write-off typed negative: at the average.
    return atAverage(s, row.quantity);
}

RowCost CostPass::apply(const CostRow &row)
{
    ProductCost &s = state(row.product);
    if (!(row.quantity != 0) || !std::isfinite(row.quantity))
        return {};
    if (row.quantity < 0) {
        RowCost r = takeOut(s, -row.quantity);
        if (row.kind == CostKind::TransferOut)
            transfers_[{row.document, row.pairLine}] = -r.value;
        else if (row.kind == CostKind::Sale && watched_.count(row.line))
            salesLines_[row.line] = {-r.value, -row.quantity};
        return r;
    }
    const qint64 value = incomingValue(row, s);
    bringIn(s, row.quantity, value);
    return {value, false};
}

} // namespace varnok::stock
