/*
 * Finds or makes the cash book's day for a date and rewrites the turnovers and balances stored on
 * it. The recomputation sums the entry tables VH_KASSA and IS_KASSA, turns the sums into figures
 * without touching the database, and updates the KASSA row by its key. Nothing is added to the old
 * figures, so a second run over the same entries writes the same result.
 */
#include "CashDay.h"

#include "Database.h"

namespace varnok {

CashDayFigures cashDayFigures(double dayIn, double dayOut, double allIn, double allOut)
{
    CashDayFigures f;
    f.prihodOborot = dayIn;
    f.rashodOborot = dayOut;
    f.ishodOstatok = allIn - allOut;
    // With 500 in and 200 out on the day, 1500 in and 700 out over the whole book, the closing
    // balance is 800 and the opening one 800 - 500 + 200 = 500.
    f.vhodOstatok = ((allIn - allOut) - dayIn) + dayOut;
    return f;
}

qint64 cashDayOf(Database &db, const QDate &date, bool create)
{
    // Two workstations making the day of one date at once: the second waits here for the
    // first's action and then finds its day.
    if (create)
        db.lockTable(QStringLiteral("KASSA"));
    auto st = db.prepare(QStringLiteral("SELECT MIN(ID_KASSA) FROM KASSA WHERE DATE_KASSA = ?1"));
    st.bind(1, date);
    // MIN without GROUP BY gives a row even when no day matches; the null in it tells that the
    // date has none.
    if (st.step() && !st.value(0).isNull())
        return st.int64(0);
    if (!create)
        return 0;
    auto add = db.prepare(QStringLiteral("INSERT INTO KASSA (DATE_KASSA) VALUES (?1)"));
    add.bind(1, date);
    add.run();
    return db.lastInsertRowId();
}

void recomputeCashDay(Database &db, qint64 idKassa)
{
    db.lockTable(QStringLiteral("KASSA"));
    auto sum = [&](const char *sql, bool ofDay) {
        auto st = db.prepare(QString::fromLatin1(sql));
        if (ofDay)
            st.bind(1, idKassa);
        // SUM over no entries is NULL, which reads as 0.0.
        return st.step() ? st.value(0).toDouble() : 0.0;
    };
    const CashDayFigures f = cashDayFigures(sum("SELECT SUM(VHOD_SUMMA) FROM VH_KASSA WHERE ID_KASSA = ?1", true),
                                            sum("SELECT SUM(ISHOD_SUMMA) FROM IS_KASSA WHERE ID_KASSA = ?1", true),
                                            sum("SELECT SUM(VHOD_SUMMA) FROM VH_KASSA", false),
                                            sum("SELECT SUM(ISHOD_SUMMA) FROM IS_KASSA", false));
    auto up = db.prepare(QStringLiteral("UPDATE KASSA SET PRIHOD_OBOROT = ?1, RASHOD_OBOROT = ?2, ISHOD_OSTATOK = ?3, "
                                        "VHOD_OSTATOK = ?4 WHERE ID_KASSA = ?5"));
    up.bind(1, f.prihodOborot);
    up.bind(2, f.rashodOborot);
    up.bind(3, f.ishodOstatok);
    up.bind(4, f.vhodOstatok);
    up.bind(5, idKassa);
    up.run();
}

} // namespace varnok
