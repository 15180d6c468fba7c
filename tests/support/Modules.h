/*
 * Gives a test the data modules with their rules installed, all on one temporary database, and a
 * small catalogue for them to work on. The modules are handed the connection that exists when
 * Modules is built, so a later reopen() of the TempDatabase does not reach them. The TempDatabase
 * is only referenced and must outlive the struct.
 */
#pragma once
#include "CashRules.h"
#include "Dat_mod1.h"
#include "DocumentRules.h"
#include "Graf_mod.h"
#include "PrintMod.h"
#include "Res_mod.h"
#include "TempDatabase.h"

#include <optional>

namespace varnok::testing {

// The four data modules with their rules over a temporary database.
struct Modules {
    TempDatabase &t;
    std::unique_ptr<TDataModule2> dm2;
    std::unique_ptr<TDataModule1> dm1;
    std::unique_ptr<TDataModule3> dm3;

    explicit Modules(TempDatabase &tmp) : t(tmp)
    {
        dm2 = std::make_unique<TDataModule2>(*t.db);
        installSalesRules(*dm2);
        dm1 = std::make_unique<TDataModule1>(*t.db);
        // Receipt rules take both modules, so dm2 has to exist by now.
        installReceiptRules(*dm1, *dm2);
        dm3 = std::make_unique<TDataModule3>(*t.db);
        installCashRules(*dm3);
    }
    ~Modules()
    {
        // Reverse of construction: dm1, whose rules were given dm2, goes while dm2 still exists.
        dm3.reset();
        dm1.reset();
        dm2.reset();
    }
};

// A warehouse, a group and products (OSTATOK as given; a null entry leaves it empty), a client
// and the firm marked "+".
inline void seedCatalogue(TempDatabase &t, const std::vector<std::optional<double>> &stock)
{
    t.exec(QStringLiteral("INSERT INTO SKLAD (NAME_SKALD) VALUES ('Центральный')"));
    // The literal 1 here and in the products below counts on a fresh database, where the first
    // generated key is 1.
    t.exec(QStringLiteral("INSERT INTO \"GROUP\" (NAME_KATEG, ID_SKLAD) VALUES ('Крупы', 1)"));
    int n = 0;
    for (const auto &s : stock) {
        ++n;
        // The second product is 'Товар 02' at 21 and 25.5; the padded number keeps text order
        // equal to insertion order up to 99.
        t.exec(QStringLiteral("INSERT INTO TOVAR (NAME_TOVAR, ID_KATEG, PRICE_PRIH, PRICE_RASH, OSTATOK) "
                              "VALUES ('Товар %1', 1, %2, %3, %4)")
                   .arg(QString::number(n).rightJustified(2, QLatin1Char('0')))
                   .arg(10.5 * n)
                   .arg(12.75 * n)
                   .arg(s ? QString::number(*s) : QStringLiteral("NULL")));
    }
    t.exec(QStringLiteral("INSERT INTO CLIENT (CLIENT, INN) VALUES ('ООО \"Ромашка\"', '7701234567')"));
    t.exec(QStringLiteral("INSERT INTO FIRMA (FIRMA, SEL) VALUES ('ЗАО \"Варнок\"', '+')"));
}

} // namespace varnok::testing
