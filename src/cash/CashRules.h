#pragma once
#include "PrintMod.h"

namespace varnok {

// The cash book rules: after every post or delete of an entry the current cash day's
// turnovers and balances are written anew from the stored entries. The entry a customer return
// gave money back by, and its day, are the return's: changing or deleting them is refused.
class CashRules : public QObject {
    Q_OBJECT
public:
    explicit CashRules(TDataModule3 &dm);

    void VhodKassaTableAfterPost(Dataset &) { recomputeDay(); }
    void VhodKassaTableAfterDelete(Dataset &) { recomputeDay(); }
    void IshodKassaTableAfterPost(Dataset &) { recomputeDay(); }
    void IshodKassaTableAfterDelete(Dataset &) { recomputeDay(); }
    void IshodKassaTableBeforeChange(Dataset &d);
    void KassaTableBeforePost(Dataset &d);
    void KassaTableBeforeDelete(Dataset &d);

private:
    void recomputeDay();
    TDataModule3 &dm_;
};

CashRules *installCashRules(TDataModule3 &dm);

} // namespace varnok
