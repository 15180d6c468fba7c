#pragma once
// One copy of the program on one database: its own connection, data modules and rules, as a
// workstation has them.
#include "CashRules.h"
#include "DataError.h"
#include "Dat_mod1.h"
#include "DocumentRules.h"
#include "PrintMod.h"
#include "Res_mod.h"
#include "Schema.h"

#include <memory>

namespace varnok::testing {

struct Workstation {
    Database db;
    std::unique_ptr<TDataModule2> dm2;
    std::unique_ptr<TDataModule1> dm1;
    std::unique_ptr<TDataModule3> dm3;

    // The database an alias names, folder or server; empty: the alias VARNOK_DB. A lock wait
    // other than 0 replaces the usual one before the data modules first read.
    explicit Workstation(const QString &alias = {}, int lockWait = 0)
    {
        db.setSchema(&schema());
        if (alias.isEmpty())
            db.open();
        else
            db.openAlias(alias);
        if (lockWait > 0)
            db.setLockWait(lockWait);
        dm2 = std::make_unique<TDataModule2>(db);
        installSalesRules(*dm2);
        dm1 = std::make_unique<TDataModule1>(db);
        installReceiptRules(*dm1, *dm2);
        dm3 = std::make_unique<TDataModule3>(db);
        installCashRules(*dm3);
    }
    ~Workstation()
    {
        dm3.reset();
        dm1.reset();
        dm2.reset();
    }
};

// The message of a refused action, empty when it went through.
template <class F> QString refusal(F &&action)
{
    try {
        action();
    } catch (const DataError &e) {
        return e.message();
    }
    return {};
}

} // namespace varnok::testing
