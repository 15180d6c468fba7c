#pragma once
#include <QHash>
#include <QString>

namespace varnok {

class Database;

// A customer return that gave money back owns the cash entry it wrote: the entry is not edited
// or deleted, nor its day deleted or moved to another date, while the return points at it. The
// database refuses the same by its triggers; these name the return before anything is written.

// «Запись внесена возвратом от покупателя № 7 от 12.02.2026: …» for an entry a return wrote,
// empty for any other entry.
QString returnEntryRefusal(Database &db, qint64 entry);
// The same for the money-out entries of one cash day at once, by their keys.
QHash<qint64, QString> returnEntriesOfDay(Database &db, qint64 kassa);
// «В кассовом дне есть запись возврата от покупателя № … от …: …» for a day holding one, else empty.
QString returnDayRefusal(Database &db, qint64 kassa);
// The same for every day holding one, by the day's key.
QHash<qint64, QString> returnDays(Database &db);

} // namespace varnok
