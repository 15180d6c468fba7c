#pragma once
// The books four workstations share in the several-workstations test: a few products, sales
// and receipt documents, cash days, write-offs, transfers and returns that every workstation
// posts into at once. Each
// workstation logs every action it saw succeed; the check compares the logs with what is
// stored and every stored figure with what its rule makes of the stored rows.
#include "Database.h"

#include <QString>
#include <QStringList>
#include <map>
#include <vector>

namespace varnok::testing::books {

constexpr int products = 6;
constexpr int salesDocuments = 3;
constexpr int receiptDocuments = 2;
constexpr int cashDays = 2;
constexpr double openingStock = 1'000'000;
// Write-offs and transfers (to the second warehouse) posted and un-posted in turn.
constexpr int writeOffs = 3;
constexpr int transfers = 3;
// Returns are made from a sale and a receipt of their own, whose lines no workstation edits:
// the keys of those two documents, of their lines, and the returns made of them at the start
// (between them they ask back more than each line holds). Workstations make more while there
// are fewer than `maxReturns` of a kind.
constexpr int returnSale = salesDocuments + 1;
constexpr int returnReceipt = receiptDocuments + 1;
constexpr int returnSourceLines = 2; // of the sale, and of the receipt: keys 1 and 2
constexpr int customerReturns = 4;
constexpr int supplierReturns = 3;
constexpr int maxReturns = 10;

// The products, documents, days, a client and the firm; the headers' waybill numbers are the
// first tokens of their chains.
void seed(Database &db);
QString headerToken(int idSale);
QString writeOffToken(int id);
QString transferToken(int id);
QString sourceLineToken(bool sale, int line);
QString returnToken(bool customer, int id);

// What the check needs of one workstation's log: the writes it saw succeed, and the token of
// an action it started but never saw end (a workstation killed meanwhile), empty if none.
struct Write {
    QString table, op; // op: ins, upd, del
    qint64 rowid = 0;
    QString read, written; // the row's token as read and as written ("-": none)
};
struct Log {
    std::vector<Write> writes;
    QString unfinished;
    QStringList errors; // failures other than a refused stale row
    int refused = 0;
    int capped = 0; // of the refused: a return refused for asking back more than a line has left
};
Log readLog(const QString &path);

// Everything that is not as it should be, empty when the books agree with the logs and the
// rules. An unfinished action of a killed workstation may or may not be stored.
QStringList check(Database &db, const std::vector<Log> &logs);

} // namespace varnok::testing::books
