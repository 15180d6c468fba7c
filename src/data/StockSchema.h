#pragma once
#include "Schema.h"

#include <QDate>
#include <QString>

namespace varnok {

// The stock ledger and the warehouse documents' tables (see StockSchema.cpp for how the ledger
// is read).
SchemaFeature stockFeature();

// The kinds of ledger rows (DVIG_TOV.VID). Stored as text, so the list may grow without
// touching rows already written.
namespace stockkind {
inline const QString opening = QStringLiteral("OPEN");     // quantity on hand before the books
inline const QString receipt = QStringLiteral("PRIH");     // a receipt line (TOV_PRIH)
inline const QString sale = QStringLiteral("SALE");        // a sales line (TOV_SALE)
inline const QString correction = QStringLiteral("KORR");  // «Остаток» typed over (TOV_KORR)
inline const QString count = QStringLiteral("INV");        // a stocktaking's difference (TOV_INV)
inline const QString writeOff = QStringLiteral("SPIS");    // a write-off line (TOV_SPIS)
inline const QString transferOut = QStringLiteral("PER_OUT"); // a transfer line leaving (TOV_PEREM)
inline const QString transferIn = QStringLiteral("PER_IN");   // the same line arriving
inline const QString returnIn = QStringLiteral("VOZ_IN");     // goods back from a customer
inline const QString returnOut = QStringLiteral("VOZ_OUT");   // goods back to a supplier
} // namespace stockkind

// The date an opening row of this database takes: the day before its first receipt or sale,
// today when it has none.
QDate openingDate(Database &db);

// SQL for a line's quantity as its rule moves stock (the nearest whole number, ties to even, 0
// for an empty one) on the engine.
QString wholeUnitsSql(const QString &quantity, bool server);

// The ledger row's moment as the program writes it ("yyyy-MM-dd HH:mm:ss", local time).
QString ledgerStamp(const QDateTime &when);
QString ledgerStampNow();

} // namespace varnok
