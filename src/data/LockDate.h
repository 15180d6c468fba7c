#pragma once
#include "Schema.h"

#include <QDate>
#include <QString>
#include <vector>

namespace varnok {

class Database;

// «Дата запрета изменений»: nothing dated on or before it may be created, changed or deleted.
// The date lives in the one-row table ZAPRET; triggers on every dated table refuse such writes
// whoever makes them (the program, varnok-cli, the sqlite3 shell, psql). The windows read the
// same date to show closed rows read-only before the user types.

// A table whose rows the lock date closes, and how a row's date is found: in the row itself
// (`date` is its column), or, for a document's line, in its header (`header`, joined on the
// column `link` that both tables hold, `date` being the header's column).
struct LockedTable {
    QString table;
    QString date;
    QString header = {};
    QString link = {};
};
const std::vector<LockedTable> &lockedTables();

SchemaFeature lockDateFeature();

// The lock date stored now; invalid when none is set (or the database predates the table).
QDate lockDate(Database &db);
// Sets (or, with an invalid date, clears) the lock date, in one action.
void setLockDate(Database &db, const QDate &date);
// Whether a row of that date is closed by the lock date `lock`.
inline bool closedBy(const QDate &lock, const QDate &date) { return lock.isValid() && date.isValid() && date <= lock; }
// «Период закрыт по 31.03.2027».
QString closedPeriodText(const QDate &lock);

} // namespace varnok
