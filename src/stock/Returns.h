#pragma once
#include "StockDocuments.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <vector>

namespace varnok {

class Database;

// The return documents, made from a sales document («Возврат от покупателя») or a receipt
// («Возврат поставщику»), their lines picked from the lines of that document. They are warehouse
// document kinds (returnInKind(), returnOutKind()): postStockDocument and the one journal serve
// them; what is theirs alone is here.

bool isReturnKind(const StockDocKind &k);

// A document a return may be made from.
struct ReturnSource {
    qint64 doc = 0;
    QDate date;
    QString number, partner;
    double sum = 0;
};
// The sales documents (or receipts) newest first; `filter` a date (дд.мм.гггг), a number or a
// part of the client's (supplier's) name; empty: all. At most `limit` of them.
std::vector<ReturnSource> returnSources(Database &db, const StockDocKind &k, const QString &filter, int limit = 300);
// A new draft return of the document, dated `date`, the client (supplier) taken from it, the next
// number; returns its key.
qint64 createReturn(Database &db, const StockDocKind &k, qint64 source, const QDate &date);

// The client (supplier) of the return: the name in their book, which the document's copy may
// hold only the beginning of; the copy when the book has no name.
QString returnPartner(Database &db, const StockDocKind &k, qint64 doc);

// A line of the original document as a return sees it.
struct ReturnableLine {
    qint64 line = 0, idTovar = 0;
    QString name, code;
    double quantity = 0; // sold (received)
    double returned = 0; // what posted returns took back
    double price = 0;
    double left() const { return quantity - returned; }
};
// The lines of the document the return `doc` is made from, in their order.
std::vector<ReturnableLine> returnableLines(Database &db, const StockDocKind &k, qint64 doc);
// A line taking back the original line `sourceLine` (its product, price and rates as sold),
// with the quantity (empty: typed later); an existing line for it is given back instead.
qint64 addReturnLine(Database &db, const StockDocKind &k, qint64 doc, qint64 sourceLine, const QVariant &quantity = {});
// A line for every original line not on the return yet, with what it has left to return; a
// line already there without a quantity gets that quantity. Returns the lines added or filled.
int fillReturn(Database &db, const StockDocKind &k, qint64 doc);

// Refuses (DataError, both figures named) `quantity` on the return's line `line` (0: a new one)
// taking back `sourceLine`, when with the return's other lines of it it exceeds what the line
// sold (received) minus what posted returns took back.
void checkReturnQuantity(Database &db, const StockDocKind &k, qint64 doc, qint64 line, qint64 sourceLine, double quantity);

// A return line's sums: a customer return's by the sales line's arithmetic, a supplier
// return's quantity times price.
struct ReturnLineSums {
    QVariant summa, summaNds, summaNalog, allSumma;
};
ReturnLineSums returnLineSums(const StockDocKind &k, const QVariant &quantity, const QVariant &price, const QVariant &nds,
                              const QVariant &nalog);
// Writes every line's sums and the header's totals and total in words anew.
void recomputeReturn(Database &db, const StockDocKind &k, qint64 doc);

// «на склад» and «брак», the places a customer return line's goods go.
QString toStockPlace();
QString defectPlace();
// The reason a defective return is written off with.
QString defectReason();

// Parts of the posting (within its action, the header locked): the checks and caps of a return,
// and for a customer return the cash entry.
void prepareReturnPosting(Database &db, const StockDocKind &k, qint64 doc, const QDate &date, qint64 source);
void giveMoneyBack(Database &db, qint64 doc, const QDate &date);
void takeMoneyBackEntry(Database &db, qint64 doc, qint64 kassa, qint64 entry);

} // namespace varnok
