/*
 * Fills a demo database with a large trading history through a DemoWriter. writeBig writes the
 * goods and partners first, because the receipts, sales and register rows that follow refer to
 * them by id. One random generator with a fixed seed runs through the whole job, so a build gives
 * the same data on each run, but adding, removing or moving a single draw changes what is drawn
 * after it. Popularity decides which products sell, and half of the receipt lines draw from the
 * same object, so supply follows demand.
 */
#include "DemoData.h"
#include "DemoWriter.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>

namespace varnok::cli {

namespace {

// Multiplied out, these three give 100 000 goods. The receipt lines are sized to that number, so a
// change here means checking the receipt loop in writeBig too.
constexpr int warehouses = 10;
constexpr int groupsPerWarehouse = 50;
constexpr int goodsPerGroup = 200;
constexpr int suppliers = 200;
constexpr int clients = 2000;
constexpr int receipts = 20000;
constexpr int receiptLines = 20; // per receipt: 400 000 in all
constexpr int sales = 50000;
constexpr int saleLines = 1000000;
constexpr int bigSaleEvery = 5000; // ten documents of 1 000 lines each
constexpr int bigSaleLines = 1000;
constexpr int cashDays = 3650;
constexpr int cashIn = 30000, cashOut = 20000;
constexpr int registerRows = 500; // per warehouse and direction

// Day 0 for receipts, sales, cash and registers alike. Their last possible day, 3 649, is 30
// December 2009.
const QDate firstDay(2000, 1, 3);

// Pads with zeros on the left but does not cut: num(7, 3) is 007 and num(1234, 3) is 1234.
QString num(qint64 n, int width) { return QStringLiteral("%1").arg(n, width, 10, QLatin1Char('0')); }

// Everything except the name comes from n. Suppliers and clients both count from 1, so supplier 7
// and client 7 share address, phone and bank details.
Partner partner(const QString &name, int n)
{
    Partner p;
    p.name = name;
    p.address = QStringLiteral("%1, г. Тверь, ул. Заводская, д. %2").arg(170000 + n % 900).arg(1 + n % 120);
    p.phone = QStringLiteral("(0822) %1-%2").arg(30 + n % 60).arg(num(n % 100, 2));
    p.fax = p.phone;
    p.bank = QStringLiteral("р/с 407028105000%1 в ОАО «Тверьуниверсалбанк», к/с 30101810200000000789")
                 .arg(num(n, 8));
    p.bik = QStringLiteral("042809789");
    p.inn = QStringLiteral("69%1").arg(num(n, 8));
    p.okpo = num(10000000 + n, 8);
    p.okonh = QStringLiteral("71100");
    return p;
}

// Sales documents' line counts: ten big ones, the rest between 4 and 35 lines, 1 000 000 in all.
std::vector<int> saleLineCounts(std::mt19937 &rnd)
{
    // 49 990 small documents share 990 000 lines: 19 each, and the remainder of 40 190 gives that
    // many of them a twentieth.
    const int small = sales - sales / bigSaleEvery;
    const int rest = saleLines - (sales / bigSaleEvery) * bigSaleLines;
    std::vector<int> counts(size_t(small), rest / small);
    for (int i = 0; i < rest % small; ++i)
        ++counts[size_t(i)];
    // Each pair moves up to 15 lines from one document to the other, which keeps the total. The
    // limit must stay below the smallest even share, or a document could end up with no lines: 19
    // - 15 leaves 4, 20 + 15 gives 35.
    std::uniform_int_distribution<int> shift(0, 15);
    for (size_t i = 0; i + 1 < counts.size(); i += 2) {
        const int d = shift(rnd);
        counts[i] += d;
        counts[i + 1] -= d;
    }
    std::shuffle(counts.begin(), counts.end(), rnd);
    std::vector<int> out;
    out.reserve(size_t(sales));
    // The big documents stand in the middle of each block of 5 000: 2 500, 7 500, up to 47 500. j
    // advances only for small documents, so it uses up counts exactly.
    for (int i = 0, j = 0; i < sales; ++i)
        out.push_back(i % bigSaleEvery == bigSaleEvery / 2 ? bigSaleLines : counts[size_t(j++)]);
    return out;
}

// Sales follow a skewed popularity, as a real firm's do: the first product (first in the goods
// grid) is the best-seller with one line in twenty; the others follow a Zipf law of exponent 0.8
// over a fixed shuffle of the goods, so a thousand products carry two lines in five and the
// popular ones sit in every warehouse and group.
class Popularity {
public:
    // Needs at least two goods: the best-seller is left out of rank_, and draw reads the last
    // element of cumulative_.
    Popularity(int goods, std::mt19937 &rnd) : rank_(size_t(goods - 1))
    {
        std::iota(rank_.begin(), rank_.end(), 1);
        std::shuffle(rank_.begin(), rank_.end(), rnd);
        cumulative_.reserve(rank_.size());
        double sum = 0;
        for (size_t k = 1; k <= rank_.size(); ++k)
            cumulative_.push_back(sum += std::pow(double(k), -0.8));
    }
    int draw(std::mt19937 &rnd) const
    {
        if (std::uniform_int_distribution<int>(0, 19)(rnd) == 0)
            return bestSeller;
        // A rank is hit in proportion to its weight, the gap between two neighbouring sums: rank 1
        // weighs 1 and rank 2 about 0.57. The min keeps the index valid even if no sum reaches x.
        const double x = std::uniform_real_distribution<double>(0, cumulative_.back())(rnd);
        auto it = std::lower_bound(cumulative_.begin(), cumulative_.end(), x);
        return rank_[std::min(size_t(it - cumulative_.begin()), rank_.size() - 1)];
    }
    static constexpr int bestSeller = 0;

private:
    std::vector<int> rank_;          // product index by popularity rank, best-seller left out
    std::vector<double> cumulative_; // running sums of the Zipf weights
};

// Mostly whole quantities, now and then a half, so that the stock moves by rounded amounts.
double quantity(std::mt19937 &rnd, int lo, int hi)
{
    const int whole = std::uniform_int_distribution<int>(lo, hi)(rnd);
    // The half is added after the range is applied, so the result can reach hi + 0.5, as 20.5 for
    // a range of 1 to 20.
    return rnd() % 8 == 0 ? whole + 0.5 : double(whole);
}

} // namespace

void writeBig(DemoWriter &w)
{
    std::mt19937 rnd(20030211);
    const QString units[] = {QStringLiteral("шт"), QStringLiteral("кг"), QStringLiteral("упак"),
                             QStringLiteral("м"), QStringLiteral("л"), QStringLiteral("пачка")};

    std::vector<qint64> skladIds;
    for (int s = 0; s < warehouses; ++s)
        skladIds.push_back(w.warehouse(QStringLiteral("Склад №%1").arg(num(s + 1, 2))));
    int goodNo = 0;
    for (int s = 0; s < warehouses; ++s) {
        for (int g = 0; g < groupsPerWarehouse; ++g) {
            const int groupNo = s * groupsPerWarehouse + g + 1;
            const qint64 group = w.group(QStringLiteral("Группа %1").arg(num(groupNo, 3)), skladIds[size_t(s)]);
            for (int t = 0; t < goodsPerGroup; ++t) {
                ++goodNo;
                // Both prices start from whole kopecks, so the 25 percent markup is rounded to a
                // kopeck: 101 gives 1.01 and 1.26.
                const int kopecks = std::uniform_int_distribution<int>(100, 500000)(rnd);
                const double prih = kopecks / 100.0;
                const double rash = std::round(kopecks * 1.25) / 100.0;
                const qint64 id = w.good(group, QStringLiteral("Товар %1").arg(num(goodNo, 6)),
                                         QStringLiteral("А-%1").arg(num(goodNo, 6)),
                                         units[size_t(goodNo) % std::size(units)], prih, rash,
                                         goodNo % 10 == 0 ? QStringLiteral("Поставка под заказ") : QString());
                if (goodNo % 5 == 0)
                    w.declaration(id, QStringLiteral("10130030/%1/%2")
                                          .arg(firstDay.addDays(goodNo % 3000).toString(QStringLiteral("ddMMyy")),
                                               num(goodNo, 7)));
            }
        }
    }
    std::vector<qint64> supplierIds, clientIds;
    for (int i = 1; i <= suppliers; ++i)
        supplierIds.push_back(w.supplier(partner(QStringLiteral("ООО «Поставщик %1»").arg(num(i, 3)), i)));
    for (int i = 1; i <= clients; ++i) {
        Partner p = partner(QStringLiteral("ООО «Клиент %1»").arg(num(i, 4)), i);
        p.man = QStringLiteral("Представитель %1").arg(num(i, 4));
        p.document = QStringLiteral("Доверенность № %1").arg(i);
        clientIds.push_back(w.client(p));
    }
    Firm firm;
    firm.name = QStringLiteral("ООО «Варнок-Опт»");
    firm.address = QStringLiteral("170100, г. Тверь, ул. Новоторжская, д. 6");
    firm.director = QStringLiteral("Соколов А. В.");
    firm.accountant = QStringLiteral("Белова Т. П.");
    firm.printed = true;
    w.firm(firm);
    // The same struct is written a second time, so the address, director and accountant carry over
    // from the first firm.
    firm.name = QStringLiteral("ООО «Варнок-Розница»");
    firm.printed = false;
    w.firm(firm);

    const int goods = w.goodsCount();
    const Popularity popular(goods, rnd);
    for (int r = 0; r < receipts; ++r) {
        // Integer division spreads the receipts in date order, five or six a day, the last one on
        // the last cash day.
        const QDate date = firstDay.addDays(qint64(r) * cashDays / receipts);
        const qint64 doc = w.receipt(date, QStringLiteral("П-%1").arg(num(r + 1, 5)),
                                     supplierIds[size_t(r) % supplierIds.size()]);
        // Every product comes in twice, the other half of the lines follows what sells, so the
        // stock covers what the sales take out of it.
        for (int l = 0; l < receiptLines; ++l) {
            const qint64 line = qint64(r) * (receiptLines / 2) + l / 2;
            const int g = l % 2 == 0 ? int(line * 7919 % goods) : popular.draw(rnd);
            w.receiptLine(doc, w.goodId(g), quantity(rnd, 100, 400));
        }
    }
    const std::vector<int> counts = saleLineCounts(rnd);
    for (int s = 0; s < sales; ++s) {
        const QDate date = firstDay.addDays(qint64(s) * cashDays / sales);
        const QString n = QString::number(s + 1);
        const size_t client = size_t(s) % clientIds.size();
        const qint64 doc = w.sale(date, n, n, n, clientIds[client]);
        // Tied to the client and not to the document, so a client keeps one rate through all its
        // sales.
        const double nalog = client % 2 == 0 ? 5.0 : 0.0;
        for (int l = 0; l < counts[size_t(s)]; ++l) {
            const int g = popular.draw(rnd);
            // Rate and country follow from the product index, so a product has the same ones in
            // every document. The best-seller, index 0, gets 10.0 and Китай.
            w.saleLine(doc, w.goodId(g), quantity(rnd, 1, 20), g % 7 == 0 ? 10.0 : 20.0, nalog,
                       g % 5 == 0 ? QStringLiteral("Китай") : QStringLiteral("Россия"));
        }
    }

    std::uniform_int_distribution<int> cash(1000, 2000000); // kopecks
    for (int d = 0; d < cashDays; ++d) {
        std::vector<CashEntry> in, out;
        // The difference of two running totals gives 8 or 9 entries a day, and the days add up to
        // exactly cashIn. Day 4, for example, gets 41 - 32 = 9.
        const int nIn = (d + 1) * cashIn / cashDays - d * cashIn / cashDays;
        const int nOut = (d + 1) * cashOut / cashDays - d * cashOut / cashDays;
        for (int i = 0; i < nIn; ++i)
            in.push_back({QStringLiteral("ООО «Клиент %1»").arg(num(1 + (d + i) % clients, 4)),
                          QStringLiteral("Оплата по счёту"), cash(rnd) / 100.0});
        for (int i = 0; i < nOut; ++i)
            out.push_back({QStringLiteral("Подотчётное лицо %1").arg(1 + i), QStringLiteral("Хозяйственные расходы"),
                           cash(rnd) / 200.0});
        w.cashDay(firstDay.addDays(d), in, out);
    }
    for (qint64 sklad : skladIds) {
        for (int i = 0; i < registerRows; ++i) {
            // Each warehouse starts again at firstDay, with a row every seven or eight days. The
            // rate climbs from 28.00 to 31.99 and starts over after 400 rows.
            const QDate date = firstDay.addDays(qint64(i) * cashDays / registerRows);
            const double rate = 28.0 + (i % 400) / 100.0;
            w.moneyIn(sklad, date, cash(rnd) / 10.0, cash(rnd) / 1000.0, rate, QStringLiteral("Оплата за товар"), {});
            w.moneyOut(sklad, date, cash(rnd) / 20.0, 0, rate, QStringLiteral("Расчёт с поставщиком"), {});
        }
    }
}

} // namespace varnok::cli
