#pragma once
#include <QDate>
#include <QString>

namespace varnok {

class Database;

// The figures the cash book writes on a day after an entry of it was posted or deleted: the
// day's turnovers from its own entries, the closing balance from every entry of the book, the
// opening balance as the closing one less the day's turnovers.
struct CashDayFigures {
    double prihodOborot = 0, rashodOborot = 0, ishodOstatok = 0, vhodOstatok = 0;
};
CashDayFigures cashDayFigures(double dayIn, double dayOut, double allIn, double allOut);

// The cash day of a date (the first of that date), made when there is none and `create`;
// 0 when there is none and none was made. Within an action; with `create` the cash book is
// held against other workstations until the action ends, so that a date gets one day.
qint64 cashDayOf(Database &db, const QDate &date, bool create);
// Writes the day's figures anew from the stored entries, the book held against other
// workstations until the action ends, as the cash book's own rule does. Within an action.
void recomputeCashDay(Database &db, qint64 idKassa);

} // namespace varnok
