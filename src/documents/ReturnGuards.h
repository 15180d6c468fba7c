#pragma once
#include <QVariant>

namespace varnok {

class Database;

// What the returns hold of the documents they were made from: a sales or receipt line a return
// refers to is not deleted, does not change its product, and keeps at least what the posted
// returns took back; its document is not deleted. Each throws DataError naming the return.
// (The database's own triggers refuse the same whoever writes; these speak first, by name.)
enum class ReturnedFrom { Sale, Receipt };

// The quantity the posted returns took back from the line.
double returnedQuantity(Database &db, ReturnedFrom from, qint64 line);
// A change of the line to `quantity` (an empty one counts as 0) and `product`.
void checkReturnedLineChange(Database &db, ReturnedFrom from, qint64 line, const QVariant &quantity, qint64 product);
void checkReturnedLineDelete(Database &db, ReturnedFrom from, qint64 line);
void checkReturnedDocumentDelete(Database &db, ReturnedFrom from, qint64 doc);

} // namespace varnok
