#include "LedgerCost.h"

#include "Database.h"

#include <QStringList>

#include <algorithm>
#include <unordered_set>

namespace varnok::stock {

namespace {

// The kinds as the statement numbers them, so no row brings a string along.
struct KindCode {
    const char *vid;
    CostKind kind;
};
const KindCode kindCodes[] = {
    {"OPEN", CostKind::Opening},        {"PRIH", CostKind::Receipt},     {"SALE", CostKind::Sale},
    {"KORR", CostKind::Correction},     {"INV", CostKind::Stocktaking},  {"SPIS", CostKind::WriteOff},
    {"PER_OUT", CostKind::TransferOut}, {"PER_IN", CostKind::TransferIn}, {"VOZ_IN", CostKind::ReturnIn},
    {"VOZ_OUT", CostKind::ReturnOut},  {"VOZ_BRAK", CostKind::WriteOff},
};

QString kindCase()
{
    QString s = QStringLiteral("CASE VID");
    for (size_t i = 0; i < std::size(kindCodes); ++i)
        s += QStringLiteral(" WHEN '%1' THEN %2").arg(QString::fromLatin1(kindCodes[i].vid)).arg(i);
    return s + QStringLiteral(" ELSE -1 END");
}

CostKind kindOfCode(qint64 code)
{
    return code >= 0 && code < qint64(std::size(kindCodes)) ? kindCodes[code].kind : CostKind::Correction;
}

// Goods named by their keys, which come from the database as numbers: never text from outside.
QString idList(const std::vector<qint64> &ids)
{
    QStringList s;
    s.reserve(qsizetype(ids.size()));
    for (qint64 id : ids)
        s << QString::number(id);
    return s.join(u',');
}

// Up to this many goods are read by their key; more, and the pass reads the whole ledger in
// order and passes over the rows of other goods, which is quicker than sorting theirs.
constexpr size_t byKeyLimit = 2000;
// A server gives a statement's rows all at once: it is read in pages of this many.
constexpr int serverPage = 20000;

} // namespace

CostKind costKindOf(const QString &vid)
{
    for (const KindCode &k : kindCodes)
        if (vid == QLatin1String(k.vid))
            return k.kind;
    return CostKind::Correction;
}

std::vector<qint64> withTransferSources(Database &db, std::vector<qint64> goods)
{
    std::unordered_set<qint64> seen(goods.begin(), goods.end());
    std::vector<qint64> frontier = goods;
    while (!frontier.empty()) {
        std::vector<qint64> next;
        for (size_t at = 0; at < frontier.size(); at += byKeyLimit) {
            const std::vector<qint64> part(frontier.begin() + qsizetype(at),
                                           frontier.begin() + qsizetype(std::min(frontier.size(), at + byKeyLimit)));
            auto st = db.prepare(QStringLiteral("SELECT DISTINCT O.ID_TOVAR FROM STOCK_MOVES I JOIN STOCK_MOVES O "
                                                "ON O.VID = 'PER_OUT' AND O.ID_LINE = I.ID_LINE AND O.ID_DOC = I.ID_DOC "
                                                "WHERE I.VID = 'PER_IN' AND I.ID_TOVAR IN (%1)")
                                     .arg(idList(part)));
            while (st.step()) {
                const qint64 id = st.int64(0);
                if (seen.insert(id).second) {
                    next.push_back(id);
                    goods.push_back(id);
                }
            }
        }
        frontier = std::move(next);
    }
    std::sort(goods.begin(), goods.end());
    return goods;
}

LedgerCostPass::LedgerCostPass(Database &db)
    : db_(db)
    , pass_([this](qint64 product) {
        if (product >= 0 && product < qint64(cardPrices_.size()))
            return cardPrices_[size_t(product)];
        auto it = sparseCardPrices_.find(product);
        return it == sparseCardPrices_.end() ? 0.0 : it->second;
    })
{
}

QString LedgerCostPass::selectSql(int pageRows) const
{
    QString where = QStringLiteral("M.DATA_DVIG <= :UNTIL");
    if (goods_ && goods_->size() <= byKeyLimit)
        where += QStringLiteral(" AND M.ID_TOVAR IN (%1)").arg(goods_->empty() ? QStringLiteral("NULL") : idList(*goods_));
    if (pageRows > 0)
        where += QStringLiteral(" AND (M.DATA_DVIG > :AFTER_DATE OR (M.DATA_DVIG = :AFTER_DATE AND M.ID_DVIG > :AFTER_ID))");
    // A sale's net amount and client only for the rows of the period: the lookups cost a seek each.
    // A customer return's row names its own line; the sales line it takes back comes from that
    // line, always (its cost is what the sale left with), its amount and client in the period.
    const QString returns =
        returns_ ? QStringLiteral("LEFT JOIN TOV_VOZP V ON M.VID = 'VOZ_IN' AND V.ID_TOV_VOZP = M.ID_LINE "
                                  "LEFT JOIN DOC_VOZP DV ON M.DATA_DVIG >= :START AND DV.ID_VOZP = V.ID_VOZP ")
                 : QString();
    const QString returnColumns =
        returns_ ? QStringLiteral("V.ID_TOVAR_SALE, CASE WHEN DV.ID_VOZP IS NULL THEN NULL ELSE V.ALL_SUMMA END, DV.ID_CLIENT")
                 : QStringLiteral("NULL, NULL, NULL");
    return QStringLiteral("SELECT M.ID_DVIG, M.ID_TOVAR, M.KOLVO, M.PRICE, %1 AS K, M.ID_DOC, M.ID_LINE, "
                          "CASE WHEN M.DATA_DVIG >= :START THEN 1 ELSE 0 END AS P, S.ALL_SUMMA, D.ID_CLIENT, M.DATA_DVIG, "
                          "%4 "
                          "FROM STOCK_MOVES M "
                          "LEFT JOIN TOV_SALE S ON M.VID = 'SALE' AND M.DATA_DVIG >= :START AND S.ID_TOVAR_SALE = M.ID_LINE "
                          "LEFT JOIN DOC_SALE D ON D.ID_SALE = S.ID_SALE "
                          "%5"
                          "WHERE %2 ORDER BY M.DATA_DVIG, M.ID_DVIG%3")
        .arg(kindCase().replace(QStringLiteral("CASE VID"), QStringLiteral("CASE M.VID")), where,
             pageRows > 0 ? QStringLiteral(" LIMIT %1").arg(pageRows) : QString(), returnColumns, returns);
}

void LedgerCostPass::run(const QDate &until, const RowSink &each)
{
    cardPrices_.clear();
    sparseCardPrices_.clear();
    {
        auto prices = db_.prepare(goods_ && goods_->size() <= byKeyLimit
                                      ? QStringLiteral("SELECT ID_TOVAR, PRICE_PRIH FROM TOVAR WHERE ID_TOVAR IN (%1) ORDER BY ID_TOVAR")
                                            .arg(goods_->empty() ? QStringLiteral("NULL") : idList(*goods_))
                                      : QStringLiteral("SELECT ID_TOVAR, PRICE_PRIH FROM TOVAR ORDER BY ID_TOVAR"));
        qint64 count = 0;
        while (prices.step()) {
            const qint64 id = prices.int64(0);
            // A key far beyond the others is kept apart, so a few high keys cost no big array.
            if (id < 0 || id > 4 * (count + 1) + 65536) {
                sparseCardPrices_[id] = prices.value(1).toDouble();
                continue;
            }
            if (id >= qint64(cardPrices_.size()))
                cardPrices_.resize(size_t(id) + 1, 0.0);
            cardPrices_[size_t(id)] = prices.value(1).toDouble();
            ++count;
        }
        pass_.reserveProducts(qint64(cardPrices_.size()) - 1, count);
    }
    // With many goods the rows of the others are read and passed over.
    std::unordered_set<qint64> only;
    const bool filter = goods_ && goods_->size() > byKeyLimit;
    if (filter)
        only.insert(goods_->begin(), goods_->end());

    // The sales lines a customer return takes back: the pass remembers what they left with.
    returns_ = db_.tableExists(QStringLiteral("TOV_VOZP")) && db_.tableExists(QStringLiteral("DOC_VOZP"));
    if (returns_) {
        std::unordered_set<qint64> lines;
        auto st = db_.prepare(QStringLiteral("SELECT DISTINCT ID_TOVAR_SALE FROM TOV_VOZP WHERE ID_TOVAR_SALE IS NOT NULL"));
        while (st.step())
            lines.insert(st.int64(0));
        pass_.watchSalesLines(std::move(lines));
    }

    const QDate start = periodStart_.isValid() ? periodStart_ : QDate(1, 1, 1);
    const int page = pageRows_ > 0 ? pageRows_ : db_.isServer() ? serverPage : 0;
    const bool paged = page > 0;
    auto st = db_.prepare(selectSql(page));
    QVariant afterDate;
    qint64 afterId = 0;
    for (;;) {
        st.bind(QStringLiteral("UNTIL"), until);
        st.bind(QStringLiteral("START"), start);
        if (paged) {
            st.bind(QStringLiteral("AFTER_DATE"), afterDate.isValid() ? afterDate : QVariant(QDate(1, 1, 1)));
            st.bind(QStringLiteral("AFTER_ID"), afterId);
        }
        int rows = 0;
        while (st.step()) {
            ++rows;
            LedgerCostRow r;
            r.id = st.int64(0);
            r.row.product = st.int64(1);
            if (paged) {
                afterId = r.id;
                if (rows == page)
                    afterDate = st.value(10);
            }
            if (filter && !only.count(r.row.product))
                continue;
            r.row.quantity = st.value(2).toDouble();
            r.row.price = st.value(3).toDouble();
            r.row.kind = kindOfCode(st.int64(4));
            r.row.document = st.int64(5);
            r.row.line = st.int64(6);
            // Both rows of a transfer name its line; a customer return names the sales line it
            // takes back.
            r.row.pairLine = r.row.kind == CostKind::TransferIn || r.row.kind == CostKind::TransferOut ? r.row.line
                             : r.row.kind == CostKind::ReturnIn                                        ? st.int64(11)
                                                                                                       : 0;
            r.inPeriod = st.int64(7) != 0;
            if (r.row.kind == CostKind::Sale && r.inPeriod) {
                r.netAmount = st.value(8).toDouble();
                r.client = st.int64(9);
            } else if (r.row.kind == CostKind::ReturnIn && r.inPeriod) {
                r.netAmount = st.value(12).toDouble();
                r.client = st.int64(13);
            }
            each(r, pass_.apply(r.row));
        }
        if (!paged || rows < page)
            break;
        st.reset();
    }
}

} // namespace varnok::stock
