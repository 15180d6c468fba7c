/*
 * Looks up whether cash entries or days are tied to a customer return and words the refusal that
 * names the return. A return points at its entry by DOC_VOZP.ID_ISHOD_KASSA, and the entry's row
 * in IS_KASSA leads on to the day. Two functions answer for one key with a text or an empty
 * string; the other two collect the same texts into a hash. A database without DOC_VOZP gives
 * empty answers throughout.
 */
#include "CashGuards.h"

#include "Database.h"

#include <QDate>
#include <QVariant>

namespace varnok {

namespace {

const QString returns = QStringLiteral("DOC_VOZP");

QString named(const QVariant &number, const QVariant &date)
{
    // The date may come as a QDate or as text; of text the first ten characters count, so
    // 2026-02-12T00:00 becomes 12.02.2026.
    QDate d = date.typeId() == QMetaType::QDate ? date.toDate() : QDate::fromString(date.toString().left(10), Qt::ISODate);
    // Both values go into one arg call, so a number that itself contains %2 is not taken for a
    // placeholder.
    return QStringLiteral(" № %1 от %2").arg(number.toString().trimmed(), d.toString(QStringLiteral("dd.MM.yyyy")));
}

QString entryText(const QString &which)
{
    return QStringLiteral("Запись внесена возвратом от покупателя%1: её нельзя изменить или удалить; измените или "
                          "отмените проведение возврата")
        .arg(which);
}

} // namespace

QString returnEntryRefusal(Database &db, qint64 entry)
{
    if (!entry || !db.tableExists(returns))
        return {};
    // If several returns point at the entry, the earliest by date, then by key, is named.
    auto st = db.prepare(QStringLiteral("SELECT N_VOZP, DATA_VOZP FROM DOC_VOZP WHERE ID_ISHOD_KASSA = ?1 "
                                        "ORDER BY DATA_VOZP, ID_VOZP"));
    st.bind(1, entry);
    return st.step() ? entryText(named(st.value(0), st.value(1))) : QString();
}

QHash<qint64, QString> returnEntriesOfDay(Database &db, qint64 kassa)
{
    QHash<qint64, QString> out;
    if (!kassa || !db.tableExists(returns))
        return out;
    // The order is the reverse of the single lookup's because insert replaces an earlier value.
    // With returns № 3 of 10.02 and № 7 of 12.02 on one entry, № 7 goes in first and № 3
    // overwrites it, so both functions name the same return.
    auto st = db.prepare(QStringLiteral("SELECT R.ID_ISHOD_KASSA, R.N_VOZP, R.DATA_VOZP FROM IS_KASSA I JOIN DOC_VOZP R ON "
                                        "R.ID_ISHOD_KASSA = I.ID_ISHOD_KASSA WHERE I.ID_KASSA = ?1 "
                                        "ORDER BY R.DATA_VOZP DESC, R.ID_VOZP DESC"));
    st.bind(1, kassa);
    while (st.step())
        out.insert(st.int64(0), entryText(named(st.value(1), st.value(2))));
    return out;
}

namespace {

QString dayText(const QString &which)
{
    return QStringLiteral("В кассовом дне есть запись возврата от покупателя%1: день нельзя удалить или перенести на "
                          "другую дату; отмените проведение возврата")
        .arg(which);
}

} // namespace

QString returnDayRefusal(Database &db, qint64 kassa)
{
    if (!kassa || !db.tableExists(returns))
        return {};
    auto st = db.prepare(QStringLiteral("SELECT R.N_VOZP, R.DATA_VOZP FROM IS_KASSA I JOIN DOC_VOZP R ON "
                                        "R.ID_ISHOD_KASSA = I.ID_ISHOD_KASSA WHERE I.ID_KASSA = ?1 "
                                        "ORDER BY R.DATA_VOZP, R.ID_VOZP"));
    st.bind(1, kassa);
    return st.step() ? dayText(named(st.value(0), st.value(1))) : QString();
}

QHash<qint64, QString> returnDays(Database &db)
{
    QHash<qint64, QString> out;
    if (!db.tableExists(returns))
        return out;
    // The marked returns are few beside the cash book: read from their side.
    auto st = db.prepare(QStringLiteral("SELECT I.ID_KASSA, R.N_VOZP, R.DATA_VOZP FROM DOC_VOZP R JOIN IS_KASSA I ON "
                                        "I.ID_ISHOD_KASSA = R.ID_ISHOD_KASSA WHERE R.ID_ISHOD_KASSA IS NOT NULL "
                                        "ORDER BY R.DATA_VOZP DESC, R.ID_VOZP DESC"));
    // A day with several returns comes up once for each; the last row read, the earliest return,
    // stays, as in returnDayRefusal.
    while (st.step())
        out.insert(st.int64(0), dayText(named(st.value(1), st.value(2))));
    return out;
}

} // namespace varnok
