#pragma once
#include "Database.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace varnok::cli {

struct Partner {
    QString name, address, phone, fax, bank, bik, inn, okpo, okonh;
    QString man, document; // clients only
};

struct Firm {
    QString name, address, phone, fax, bank, bik, inn, okpo, okonh, director, accountant;
    bool printed = false; // the firm whose details the documents show
};

struct CashEntry {
    QString who, what;
    double amount = 0;
};

// Writes sample rows with plain prepared statements, keeping every derived value the way the
// document and cash rules would have left it: stock moved by whole units, line sums and taxes,
// header totals with the amount in words, and the cash days' turnovers and balances.
// A goods row starts with its opening quantity (nothing unless given), so its OSTATOK is that
// plus what the documents moved; the opening is the stock ledger's OPEN row, dated the day
// before the first document.
class DemoWriter {
public:
    explicit DemoWriter(Database &db);

    qint64 warehouse(const QString &name);
    qint64 group(const QString &name, qint64 warehouse);
    qint64 good(qint64 group, const QString &name, const QString &code, const QString &unit,
                double pricePrih, double priceRash, const QString &comment = {});
    void declaration(qint64 good, const QString &number);
    // What the product held before the first document (whole units).
    void opening(qint64 good, qint64 quantity);
    qint64 client(const Partner &p);
    qint64 supplier(const Partner &p);
    void firm(const Firm &f);
    // The firm's further details, where the database has their table.
    void firmDetails(const QString &firmName, const QString &kpp, const QString &position, const QString &vatRate);

    qint64 receipt(const QDate &date, const QString &waybill, qint64 supplier);
    void receiptLine(qint64 doc, qint64 good, double quantity);
    qint64 sale(const QDate &date, const QString &invoice, const QString &waybill,
                const QString &order, qint64 client);
    // Price, name and declaration come from the product; the sums follow the sales rule.
    void saleLine(qint64 doc, qint64 good, double quantity, const QVariant &nds, const QVariant &nalog,
                  const QString &country);

    // One cash day with its entries; days must come in date order.
    void cashDay(const QDate &date, const std::vector<CashEntry> &in,
                 const std::vector<CashEntry> &out);
    void moneyIn(qint64 warehouse, const QDate &date, double rub, double usd, double rate,
                 const QString &what, const QString &comment);
    void moneyOut(qint64 warehouse, const QDate &date, double rub, double usd, double rate,
                  const QString &what, const QString &comment);

    // Quantities on hand and the sales documents' totals; call once, after the last row.
    // Ticks the rows for the reports, as the marks of the selection windows do. The table and
    // its columns are the program's own names.
    void mark(const char *table, const char *id, const char *mark, const std::vector<qint64> &ids);
    void finish();

    int goodsCount() const { return int(goods_.size()); }
    qint64 goodId(int index) const { return goods_[size_t(index)].id; }
    const QString &goodUnit(int index) const { return goods_[size_t(index)].unit; }

private:
    struct Good {
        qint64 id = 0;
        QString name, unit, declaration;
        double pricePrih = 0, priceRash = 0;
        qint64 moved = 0; // net whole units brought in by the documents
        qint64 opening = 0;
    };
    Good &goodById(qint64 id);
    qint64 insert(SqlStatement &st, std::initializer_list<QVariant> values);

    Database &db_;
    SqlStatement sklad_, group_, tovar_, deklar_, client_, postavs_, firma_, docPrih_, tovPrih_,
        docSale_, tovSale_, kassa_, vhKassa_, isKassa_, prihMon_, rashMon_;
    std::vector<Good> goods_;
    QHash<qint64, size_t> goodIndex_;
    QHash<qint64, QString> suppliers_, clients_;
    QDate firstDocument_;
    double bookIn_ = 0, bookOut_ = 0; // every cash entry so far, as the cash rule sums them
};

} // namespace varnok::cli
