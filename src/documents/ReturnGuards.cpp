/*
 * Refuses a change or deletion of a sales or receipt row while a return refers to it. ReturnedFrom
 * picks one of two constant sets of table names, key names and titles, so the same query texts
 * serve both sides; names are pasted into the SQL and row keys are bound. Each check looks up a
 * referring return, goes back quietly when there is none, and otherwise throws DataError naming
 * it. The checks read stored rows, so they must run before the write they guard.
 */
#include "ReturnGuards.h"

#include "Database.h"

#include <QDate>
#include <QLocale>
#include <cmath>

namespace varnok {

namespace {

// Both constants below fill these fields by position, so a field added or moved here must be moved
// in both. lineKey names a column that the source lines and the return lines share.
struct Source {
    const char *lines, *lineKey, *docs, *docKey, *returnLines, *returnDocs, *returnKey, *number, *date, *lineTitle,
        *docTitle, *returnTitle;
};
const Source sale{"TOV_SALE", "ID_TOVAR_SALE", "DOC_SALE", "ID_SALE", "TOV_VOZP", "DOC_VOZP", "ID_VOZP", "N_VOZP",
                  "DATA_VOZP", "Строка продажи", "Документ продажи", "Возврат от покупателя"};
const Source receipt{"TOV_PRIH", "ID_TOVAR_PRIHOD", "DOC_PRIH", "ID_PRIHOD_DOC", "TOV_VOZV", "DOC_VOZV", "ID_VOZV",
                     "N_VOZV", "DATA_VOZV", "Строка прихода", "Документ прихода", "Возврат поставщику"};
const Source &of(ReturnedFrom f) { return f == ReturnedFrom::Sale ? sale : receipt; }
QString u(const char *s) { return QString::fromUtf8(s); }

// A whole number has no decimals and another has three: 5 gives 5, while 2.5 gives 2,500.
QString figure(double v) { return QLocale(QLocale::Russian).toString(v, 'f', v == std::floor(v) ? 0 : 3); }

// «Возврат от покупателя № 7 от 12.02.2026»: the return that refers to the line (a posted one
// first), empty when none does.
QString returnOfLine(Database &db, const Source &s, qint64 line)
{
    // An unposted return counts too. Posted ones sort first so that the message names the one that
    // also limits the quantity.
    auto st = db.prepare(QStringLiteral("SELECT H.%1, H.%2 FROM %3 R JOIN %4 H ON H.%5 = R.%5 WHERE R.%6 = ?1 "
                                        "ORDER BY CASE WHEN H.PROVEDEN = '+' THEN 0 ELSE 1 END, H.%2, H.%5")
                             .arg(u(s.number), u(s.date), u(s.returnLines), u(s.returnDocs), u(s.returnKey), u(s.lineKey)));
    st.bind(1, line);
    if (!st.step())
        return {};
    const QDate d = QDate::fromString(st.value(1).toString().left(10), Qt::ISODate);
    return QStringLiteral("«%1» № %2 от %3").arg(u(s.returnTitle), st.value(0).toString(), d.toString(QStringLiteral("dd.MM.yyyy")));
}

} // namespace

double returnedQuantity(Database &db, ReturnedFrom from, qint64 line)
{
    const Source &s = of(from);
    // SUM over no rows is NULL, hence the COALESCE to 0. A return not yet posted takes nothing
    // back.
    auto st = db.prepare(QStringLiteral("SELECT COALESCE(SUM(R.KOLVO), 0) FROM %1 R JOIN %2 H ON H.%3 = R.%3 "
                                        "WHERE R.%4 = ?1 AND H.PROVEDEN = '+'")
                             .arg(u(s.returnLines), u(s.returnDocs), u(s.returnKey), u(s.lineKey)));
    st.bind(1, line);
    return st.step() ? st.value(0).toDouble() : 0.0;
}

void checkReturnedLineChange(Database &db, ReturnedFrom from, qint64 line, const QVariant &quantity, qint64 product)
{
    const Source &s = of(from);
    const QString by = returnOfLine(db, s, line);
    if (by.isEmpty())
        return;
    // Compares with the product still stored, so it tells nothing once the row has been
    // overwritten.
    auto was = db.prepare(QStringLiteral("SELECT ID_TOVAR FROM %1 WHERE %2 = ?1").arg(u(s.lines), u(s.lineKey)));
    was.bind(1, line);
    if (was.step() && was.int64(0) != product)
        throw DataError(QStringLiteral("%1 возвращена документом %2: товар в ней заменить нельзя, пока возврат "
                                       "ссылается на неё")
                            .arg(u(s.lineTitle), by));
    const double returned = returnedQuantity(db, from, line);
    const double q = quantity.isNull() || !quantity.isValid() ? 0.0 : quantity.toDouble();
    // The margin absorbs rounding of doubles: with 3 returned, 2.9999999 passes and 2.99 is
    // refused.
    if (returned > 0 && q < returned - 0.0000005)
        throw DataError(QStringLiteral("%1 возвращена документом %2: возвращено %3, количество в строке не может "
                                       "быть меньше (введено %4)")
                            .arg(u(s.lineTitle), by, figure(returned), figure(q)));
}

void checkReturnedLineDelete(Database &db, ReturnedFrom from, qint64 line)
{
    const Source &s = of(from);
    const QString by = returnOfLine(db, s, line);
    if (!by.isEmpty())
        throw DataError(QStringLiteral("%1 возвращена документом %2: её нельзя удалить, пока возврат ссылается на неё")
                            .arg(u(s.lineTitle), by));
}

void checkReturnedDocumentDelete(Database &db, ReturnedFrom from, qint64 doc)
{
    const Source &s = of(from);
    // Looks in the return headers, so a return without lines holds the document as well.
    auto st = db.prepare(QStringLiteral("SELECT %1, %2 FROM %3 WHERE %4 = ?1 ORDER BY %2, %5")
                             .arg(u(s.number), u(s.date), u(s.returnDocs), u(s.docKey), u(s.returnKey)));
    st.bind(1, doc);
    if (st.step()) {
        const QDate d = QDate::fromString(st.value(1).toString().left(10), Qt::ISODate);
        throw DataError(QStringLiteral("%1 возвращён документом «%2» № %3 от %4: его нельзя удалить, пока возврат "
                                       "ссылается на него")
                            .arg(u(s.docTitle), u(s.returnTitle), st.value(0).toString(),
                                 d.toString(QStringLiteral("dd.MM.yyyy"))));
    }
}

} // namespace varnok
