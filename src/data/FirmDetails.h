#pragma once
// The firm's details that the old firm book has no room for (КПП, who signs, the default tax
// rates of a new sales line) and the two small code books the УПД prints from: units (ОКЕИ)
// and countries (ОКСМ). They live in tables of their own beside the eighteen.
#include "Schema.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <optional>

namespace varnok {

class Database;
class Table;

// FIRMA_DOP (one row per firm, on the firm's rowid), OKEI and OKSM.
SchemaFeature firmDetailsFeature();

// The VAT rate a new database starts with.
inline constexpr double defaultVatRate = 22;

// A rate as the user types it: a number of percent ("22", "10,0", "0"), or no rate at all
// (empty or «без НДС»). Anything else is refused.
struct TypedRate {
    bool valid = true;
    QVariant rate; // null: no rate
};
TypedRate parseRate(const QString &text);
// A rate as the invoice and the УПД print it: "22%", "0%", "без НДС".
QString vatRateText(const QVariant &rate);

// The firm's details rows: a new one starts with VAT 22 %; a rate that is neither a percent nor
// «без НДС» is refused when posted.
void installFirmDetailsRules(Table &dop);

// The rates a new sales line starts with: those of the firm the documents print (VAT 22 %
// and no sales tax while the firm has none of its own, or the tables are not there yet).
struct SaleRates {
    QVariant nds, nalog; // null: no rate
};
SaleRates defaultSaleRates(Database &db);

// The units and countries of the code books, read once for a print.
class CodeBooks {
public:
    void load(Database &db);
    struct Unit {
        QString code, name; // name: the book's symbol, or the text as typed
    };
    // A unit as the goods write it ("шт", "шт.", "Кг"); no code when the book lacks it.
    Unit unit(const QString &typed) const;
    struct Country {
        QString code, name; // name: the book's short name, or the text as typed
    };
    // A country typed on a line, by its name or its digit code.
    Country country(const QString &typed) const;

    static QString unitKey(const QString &unit);
    static QString countryKey(const QString &name);

private:
    QHash<QString, Unit> units_;                       // key -> unit
    QHash<QString, QString> countryCodes_;             // key -> code
    QHash<QString, QString> countryNames_;             // code -> short name
};

} // namespace varnok
