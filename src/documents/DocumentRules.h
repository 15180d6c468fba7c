#pragma once
#include "Dat_mod1.h"
#include "Res_mod.h"

namespace varnok {

// What a line still holds in stock when its edit began. The stock goes back inside the
// action that posts the edit, so an edit that is cancelled, or cut short by a crash, leaves
// the quantity on hand exactly as it was. It stays armed until the next edit, insert or
// cancel: a post that fails is rolled back and may be tried again.
struct PendingGiveBack {
    qint64 lineRowId = 0;
    qint64 idTovar = 0;
    qint64 kolvo = 0;
    bool active = false;
};

// The sales document rules, handlers of SaleTable's events (and the header delete).
class SalesRules : public QObject {
    Q_OBJECT
public:
    explicit SalesRules(TDataModule2 &dm);

    void SaleTableBeforePost(Dataset &);
    void SaleTableAfterPost(Dataset &);
    void SaleTableBeforeEdit(Dataset &);
    void SaleTableBeforeDelete(Dataset &);
    void SaleTableAfterDelete(Dataset &);
    void SaleTableAfterCancel(Dataset &);
    void SaleTableNewRecord(Dataset &); // the firm's default rates
    void DocTableBeforeDelete(Dataset &);

private:
    void recomputeHeader();

    TDataModule2 &dm_;
    PendingGiveBack pending_;
    bool postingEdit_ = false;
    bool deletingHeader_ = false;
};

// The receipt document rules, handlers of TovarPrihodTable's events (and the header delete).
class ReceiptRules : public QObject {
    Q_OBJECT
public:
    ReceiptRules(TDataModule1 &dm1, TDataModule2 &dm2);

    void TovarPrihodTableBeforePost(Dataset &);
    void TovarPrihodTableAfterPost(Dataset &);
    void TovarPrihodTableBeforeEdit(Dataset &);
    void TovarPrihodTableBeforeDelete(Dataset &);
    void TovarPrihodTableAfterCancel(Dataset &);
    void DocPrihodTableBeforeDelete(Dataset &);

private:
    TDataModule1 &dm1_;
    TDataModule2 &dm2_;
    PendingGiveBack pending_;
    bool postingEdit_ = false;
};

// Attach the rules to the data modules' events; the rule objects live as long as the module.
SalesRules *installSalesRules(TDataModule2 &dm);
ReceiptRules *installReceiptRules(TDataModule1 &dm1, TDataModule2 &dm2);

// A line's quantity as it moves stock: the nearest whole number, ties to even.
qint64 stockQuantity(const Field &kolvo);

// The line arithmetic of a sales line; an empty quantity or price gives empty results, an empty
// rate a tax the line does not bear (its sum empty, the rest computed without it). Throws DataError when
// a result would not be a finite number (a rate of -100, an overflow).
struct SaleLineSums {
    QVariant summa, summaNalog, summaNds, allSumma;
};
SaleLineSums computeSaleLine(const QVariant &kolvo, const QVariant &price, const QVariant &nds,
                             const QVariant &nalog);

} // namespace varnok
