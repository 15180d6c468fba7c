#pragma once
#include "Schema.h"

#include <QDate>
#include <QString>

namespace varnok {

// The stock ledger and the warehouse documents' tables (see StockSchema.cpp for how the ledger
// is read).
SchemaFeature stockFeature();

// The kinds of ledger rows (DVIG_TOV.VID). Stored as text, so the list may grow without
// touching rows already written. Constants, so that tables of kinds made at start-up can use them.
namespace stockkind {
inline constexpr QLatin1StringView opening{"OPEN"};     // quantity on hand before the books
inline constexpr QLatin1StringView receipt{"PRIH"};     // a receipt line (TOV_PRIH)
inline constexpr QLatin1StringView sale{"SALE"};        // a sales line (TOV_SALE)
inline constexpr QLatin1StringView correction{"KORR"};  // «Остаток» typed over (TOV_KORR)
inline constexpr QLatin1StringView count{"INV"};        // a stocktaking's difference (TOV_INV)
inline constexpr QLatin1StringView writeOff{"SPIS"};    // a write-off line (TOV_SPIS)
inline constexpr QLatin1StringView transferOut{"PER_OUT"}; // a transfer line leaving (TOV_PEREM)
inline constexpr QLatin1StringView transferIn{"PER_IN"};   // the same line arriving
inline constexpr QLatin1StringView returnIn{"VOZ_IN"};     // goods back from a customer
inline constexpr QLatin1StringView returnOut{"VOZ_OUT"};   // goods back to a supplier
inline constexpr QLatin1StringView returnDefect{"VOZ_BRAK"}; // goods back from a customer written off as «брак»
} // namespace stockkind

// The date an opening row of this database takes: the day before its first receipt or sale,
// today when it has none.
QDate openingDate(Database &db);

// SQL for a line's quantity as its rule moves stock (the nearest whole number, ties to even, 0
// for an empty one) on the engine.
QString wholeUnitsSql(const QString &quantity, bool server);

// A condition true where the stored sum `column` is not the value of the SQL `sum` (one of them
// empty and not the other, or the two differing): the rows a statement storing sums writes.
QString storedSumDiffersSql(const QString &column, const QString &sum);

// The ledger row's moment as the program writes it ("yyyy-MM-dd HH:mm:ss", local time).
QString ledgerStamp(const QDateTime &when);
QString ledgerStampNow();

} // namespace varnok
