/*
 * Turns the lock date into read-only rows on screen. watch() ties a dated grid to the grids of its
 * lines and an optional note; their row locks call closedText() whenever asked, while show() sets
 * the state for the current row. Both rely on lock_, which reread() loads.
 */
#include "ClosedPeriods.h"

#include "DBGrid.h"
#include "Dataset.h"
#include "ErrorBox.h"
#include "LockDate.h"

#include <QLabel>

namespace varnok {

namespace {

// Text is cut to its date part: "2024-03-31 10:15:00" gives 31 March 2024; anything unreadable
// gives an invalid date.
QDate dateOf(const QVariant &stored)
{
    if (stored.typeId() == QMetaType::QDate)
        return stored.toDate();
    return QDate::fromString(stored.toString().left(10), Qt::ISODate);
}

} // namespace

// An empty result means the row is not locked, also when there is no lock date, dataset, row or
// such field.
QString ClosedPeriods::closedText(DBGrid *dated, const QString &dateField, int row) const
{
    Dataset *ds = dated->dataset();
    if (!lock_.isValid() || !ds || !ds->active() || row < 0 || row >= ds->rowCount())
        return {};
    const int col = ds->fieldIndex(dateField);
    if (col < 0)
        return {};
    // The row being typed is judged by its stored date: a new one is refused, if at all, at its post.
    if (row == ds->recNo() && ds->state() != Dataset::State::Browse)
        return {};
    if (!closedBy(lock_, dateOf(ds->cell(row, col))))
        return {};
    return closedPeriodText(lock_) + QStringLiteral(": запись только для просмотра");
}

void ClosedPeriods::show(const Watched &w) const
{
    Dataset *ds = w.dated->dataset();
    const QString why = ds ? closedText(w.dated, w.dateField, ds->recNo()) : QString();
    for (DBGrid *lines : w.lines)
        lines->setReadOnly(!why.isEmpty());
    if (w.note) {
        w.note->setText(why.isEmpty() ? QString() : closedPeriodText(lock_));
        w.note->setVisible(!why.isEmpty());
    }
}

void ClosedPeriods::watch(DBGrid *dated, const QString &dateField, QList<DBGrid *> lines, QLabel *note)
{
    Watched w{dated, dateField, std::move(lines), note};
    dated->setRowLock([this, dated, dateField](int row) { return closedText(dated, dateField, row); });
    // The line's own row number is ignored: the dated grid's current row decides for them all.
    for (DBGrid *l : w.lines)
        l->setRowLock([this, dated, dateField](int) {
            Dataset *ds = dated->dataset();
            return ds ? closedText(dated, dateField, ds->recNo()) : QString();
        });
    // The dataset must be set before this call, or no signal refreshes the group.
    if (Dataset *ds = dated->dataset()) {
        connect(ds, &Dataset::currentChanged, this, [this, w] { show(w); });
        connect(ds, &Dataset::rowsReset, this, [this, w] { show(w); });
        connect(ds, &Dataset::stateChanged, this, [this, w] { show(w); });
    }
    watched_ << w;
    show(w);
}

void ClosedPeriods::reread(Database &db)
{
    guarded([&] { lock_ = varnok::lockDate(db); });
    for (const Watched &w : watched_) {
        show(w);
        // A new lock date changes no data, so the grid is repainted explicitly.
        w.dated->viewport()->update();
    }
}

} // namespace varnok
