#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace varnok {

class Database;

// How the reports name a ledger row's kind and find its document: one entry per kind of
// DVIG_TOV.VID. A kind of document added later gives its title here; its number is found
// through its StockDocKind when it has one.
struct LedgerKindInfo {
    QString kind;   // DVIG_TOV.VID
    QString title;  // «Приход», «Списание», ...
    // SQL over the ledger row M (its ID_DOC, ID_LINE) giving the document's number, and the
    // other party or a remark (the supplier, the client, the other warehouse, the reason, the
    // user who typed a correction); empty: the kind has none.
    QString number, note;
    // The tables those read: a database without one of them (older than its documents, not
    // upgraded yet) shows the kind's rows without number and note.
    QStringList tables;
};

// Every kind known, those of the warehouse documents with their numbers.
const std::vector<LedgerKindInfo> &ledgerKinds();

// The kind's title; a kind not known shown as it is stored.
QString ledgerKindTitle(const QString &kind);

// "CASE M.VID WHEN ... END": the number (or the note) of the row M's document, NULL where
// there is none or the database lacks its tables.
QString ledgerNumberSql(Database &db);
QString ledgerNoteSql(Database &db);

} // namespace varnok
