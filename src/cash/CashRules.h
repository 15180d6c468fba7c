#pragma once
#include "PrintMod.h"

namespace varnok {

// The cash book rules: after every post or delete of an entry the current cash day's
// turnovers and balances are written anew from the stored entries.
class CashRules : public QObject {
    Q_OBJECT
public:
    explicit CashRules(TDataModule3 &dm);

    void VhodKassaTableAfterPost(Dataset &) { recomputeDay(); }
    void VhodKassaTableAfterDelete(Dataset &) { recomputeDay(); }
    void IshodKassaTableAfterPost(Dataset &) { recomputeDay(); }
    void IshodKassaTableAfterDelete(Dataset &) { recomputeDay(); }

private:
    void recomputeDay();
    TDataModule3 &dm_;
};

CashRules *installCashRules(TDataModule3 &dm);

} // namespace varnok
