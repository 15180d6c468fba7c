/*
 * Puts the lock date into the database itself: for each table in lockedTables() it generates
 * triggers that compare the row's day with the latest DATA_ZAPRET and refuse the write when the
 * day is not later. The same rule is written twice, as SQLite triggers and as PostgreSQL functions
 * with triggers, and lockDateFeature() hands over the set that fits. Days are compared as ISO
 * text, whose order is the order of dates. setLockDate() changes the stored date and lockDate()
 * reads it; the triggers read it afresh at each write, so a new date needs no trigger rebuilt.
 */
#include "LockDate.h"
#include "SchemaFields.h"

#include "Database.h"
#include "Engine.h"

namespace varnok {

namespace {

const QString lockTable = QStringLiteral("ZAPRET");

// SQLite's RAISE takes a fixed text only: the date is put in by refusalWithDate below when the
// program meets the refusal; another tool shows the words as they are.
const char *const sqliteRefusal = "Период закрыт: запись датирована днём запрета изменений или раньше; её нельзя "
                                  "создать, изменить или удалить.";
// Must stay the exact beginning of sqliteRefusal: refusalWithDate() recognises the refusal by it
// and cuts it off by its length. If the two differ, the message goes out without the date.
const QString refusalHead = QStringLiteral("Период закрыт:");

// The readers take max() of the column, so a second row put in by another tool still gives one
// lock date, the latest.
TableDef zapretTable()
{
    FieldDef date = columns::date("DATA_ZAPRET", true);
    return {QStringLiteral("ZAPRET"), QStringLiteral("ZAPRET.db"), {date}, {}};
}

// Adds the quotes only, so a name must not itself contain a double quote.
QString q(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }

// The row's date as text 'YYYY-MM-DD' (a date with a time is cut to its day), `row` being NEW
// or OLD; for a line, its header's.
QString sqliteDateOf(const LockedTable &t, const char *row)
{
    const QString r = QString::fromLatin1(row);
    // A dated table is read straight from the row, with no subquery.
    if (t.header.isEmpty())
        return QStringLiteral("substr(%1.%2, 1, 10)").arg(r, q(t.date));
    // For TOV_SALE and NEW this gives (SELECT substr(h."DATA_SALE", 1, 10) FROM "DOC_SALE" h WHERE
    // h."ID_SALE" = NEW."ID_SALE"). With no such header, or with an empty date in it, the result
    // is NULL and the comparison refuses nothing.
    return QStringLiteral("(SELECT substr(h.%1, 1, 10) FROM %2 h WHERE h.%3 = %4.%3)").arg(q(t.date), q(t.header), q(t.link), r);
}

// Over an empty table, or a row holding NULL, max() gives NULL; a comparison with NULL is not
// true, so no trigger fires while no lock date is set.
QString sqliteLock() { return QStringLiteral("(SELECT max(\"DATA_ZAPRET\") FROM \"ZAPRET\")"); }

std::vector<SchemaObject> sqliteObjects()
{
    std::vector<SchemaObject> out;
    // ABORT undoes the refused statement and leaves the transaction's earlier work in place. The
    // text stands between single quotes in the SQL, so it must not contain an apostrophe.
    const QString raise = QStringLiteral("BEGIN SELECT RAISE(ABORT, '%1'); END").arg(QString::fromUtf8(sqliteRefusal));
    for (const LockedTable &t : lockedTables()) {
        // With the lock at 2027-03-31, a row dated '2027-03-31 10:00' is cut to '2027-03-31' and
        // is closed, while '2027-04-01' is open. Uncut, the longer text would sort after the lock
        // date and pass.
        const QString oldClosed = sqliteDateOf(t, "OLD") + QStringLiteral(" <= ") + sqliteLock();
        const QString newClosed = sqliteDateOf(t, "NEW") + QStringLiteral(" <= ") + sqliteLock();
        auto trigger = [&](const char *suffix, const char *event, const QString &when) {
            const QString name = QStringLiteral("ZAPRET_%1_%2").arg(t.table, QString::fromLatin1(suffix));
            out.push_back({SchemaObject::Kind::Trigger, name, t.table,
                           {QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 WHEN %4 %5")
                                .arg(q(name), QString::fromLatin1(event), q(t.table), when, raise)}});
        };
        trigger("INS", "INSERT", newClosed);
        // Both dates are tested: the old one keeps a closed row from being edited or moved out to
        // an open day, the new one keeps an open row from being moved into the closed period.
        trigger("UPD", "UPDATE", oldClosed + QStringLiteral(" OR ") + newClosed);
        trigger("DEL", "DELETE", oldClosed);
    }
    return out;
}

// The counterpart of sqliteDateOf() for the server, where the names go unquoted and in lower case.
QString pgDateOf(const LockedTable &t, const char *row)
{
    const QString r = QString::fromLatin1(row);
    if (t.header.isEmpty())
        return QStringLiteral("substr(%1.%2, 1, 10)").arg(r, t.date.toLower());
    return QStringLiteral("(SELECT substr(h.%1, 1, 10) FROM %2 h WHERE h.%3 = %4.%3)")
        .arg(t.date.toLower(), t.header.toLower(), t.link.toLower(), r);
}

std::vector<SchemaObject> serverObjects()
{
    std::vector<SchemaObject> out;
    // One refusal for every table, with the date in the server's own message.
    out.push_back({SchemaObject::Kind::Function, QStringLiteral("zapret_refuse"), {},
                   {QStringLiteral("CREATE FUNCTION zapret_refuse(z text) RETURNS void LANGUAGE plpgsql AS $$BEGIN "
                                   "RAISE EXCEPTION USING ERRCODE = '23V01', MESSAGE = format('Период закрыт по %s: "
                                   "запись датирована днём запрета изменений или раньше; её нельзя создать, изменить "
                                   "или удалить.', to_char(z::date, 'DD.MM.YYYY')); END$$")}});
    for (const LockedTable &t : lockedTables()) {
        const QString name = QStringLiteral("zapret_") + t.table.toLower();
        // An insert is judged by NEW, a delete by OLD, an update by both. zapret_refuse() raises
        // an exception, so the function goes on only when the write is allowed. A delete has to
        // return OLD: NEW is null there, and a BEFORE trigger that returns null silently skips the
        // row.
        const QString body =
            QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$DECLARE z text; BEGIN "
                           "SELECT max(data_zapret) INTO z FROM zapret; "
                           "IF z IS NOT NULL THEN "
                           "IF TG_OP <> 'INSERT' AND %2 <= z THEN PERFORM zapret_refuse(z); END IF; "
                           "IF TG_OP <> 'DELETE' AND %3 <= z THEN PERFORM zapret_refuse(z); END IF; "
                           "END IF; "
                           "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END$$")
                .arg(name, pgDateOf(t, "OLD"), pgDateOf(t, "NEW"));
        // The function comes before its trigger, since CREATE TRIGGER needs it to exist. Both bear
        // one name, such as zapret_doc_sale.
        out.push_back({SchemaObject::Kind::Function, name, {}, {body}});
        out.push_back({SchemaObject::Kind::Trigger, name, t.table.toLower(),
                       {QStringLiteral("CREATE TRIGGER %1 BEFORE INSERT OR UPDATE OR DELETE ON %2 FOR EACH ROW "
                                       "EXECUTE FUNCTION %1()")
                            .arg(name, t.table.toLower())}});
    }
    return out;
}

// The stored lock date, read through the engine itself: this runs while a failed statement's
// refusal is being worded, outside the statement cache and the test's fault hooks.
QString refusalWithDate(Database &db, const QString &message)
{
    // The server's message already has the date, and a message with another beginning is not this
    // refusal; both pass unchanged.
    if (db.isServer() || !message.startsWith(refusalHead) || !db.engine())
        return message;
    auto st = db.engine()->prepare(QStringLiteral("SELECT max(\"DATA_ZAPRET\") FROM \"ZAPRET\""));
    // A failure here must not hide the refusal being reported, so the wording without a date is
    // returned instead.
    if (!st || st->step() != EngineStatement::Step::Row)
        return message;
    const QDate d = QDate::fromString(st->value(0).toString().left(10), Qt::ISODate);
    if (!d.isValid())
        return message;
    // The colon belongs to the head that is cut off, so it is put back: with the lock at
    // 2027-03-31, «Период закрыт:» becomes «Период закрыт по 31.03.2027:» and the rest of the
    // sentence follows as it was.
    return closedPeriodText(d) + QLatin1Char(':') + message.mid(refusalHead.size());
}

} // namespace

// Built at the first call and kept until the program ends, so references into it stay valid. Every
// header named by a line's entry is listed as a table too; otherwise the header's date could be
// moved to an open day and its lines with it.
const std::vector<LockedTable> &lockedTables()
{
    // One line a dated table: its triggers follow from it.
    static const std::vector<LockedTable> tables = {
        {QStringLiteral("DOC_SALE"), QStringLiteral("DATA_SALE")},
        {QStringLiteral("TOV_SALE"), QStringLiteral("DATA_SALE"), QStringLiteral("DOC_SALE"), QStringLiteral("ID_SALE")},
        {QStringLiteral("DOC_PRIH"), QStringLiteral("DATE_PRIHOD")},
        {QStringLiteral("TOV_PRIH"), QStringLiteral("DATE_PRIHOD"), QStringLiteral("DOC_PRIH"),
         QStringLiteral("ID_PRIHOD_DOC")},
        {QStringLiteral("KASSA"), QStringLiteral("DATE_KASSA")},
        {QStringLiteral("VH_KASSA"), QStringLiteral("DATE_KASSA"), QStringLiteral("KASSA"), QStringLiteral("ID_KASSA")},
        {QStringLiteral("IS_KASSA"), QStringLiteral("DATE_KASSA"), QStringLiteral("KASSA"), QStringLiteral("ID_KASSA")},
        {QStringLiteral("PRIH_MON"), QStringLiteral("DATA_MONEY_PRIH")},
        {QStringLiteral("RASH_MON"), QStringLiteral("DATA_RASH_MONEY")},
        {QStringLiteral("DOC_INV"), QStringLiteral("DATA_INV")},
        {QStringLiteral("TOV_INV"), QStringLiteral("DATA_INV"), QStringLiteral("DOC_INV"), QStringLiteral("ID_INV")},
        {QStringLiteral("DOC_SPIS"), QStringLiteral("DATA_SPIS")},
        {QStringLiteral("TOV_SPIS"), QStringLiteral("DATA_SPIS"), QStringLiteral("DOC_SPIS"), QStringLiteral("ID_SPIS")},
        {QStringLiteral("DOC_PEREM"), QStringLiteral("DATA_PEREM")},
        {QStringLiteral("TOV_PEREM"), QStringLiteral("DATA_PEREM"), QStringLiteral("DOC_PEREM"), QStringLiteral("ID_PEREM")},
        {QStringLiteral("DOC_VOZP"), QStringLiteral("DATA_VOZP")},
        {QStringLiteral("TOV_VOZP"), QStringLiteral("DATA_VOZP"), QStringLiteral("DOC_VOZP"), QStringLiteral("ID_VOZP")},
        {QStringLiteral("DOC_VOZV"), QStringLiteral("DATA_VOZV")},
        {QStringLiteral("TOV_VOZV"), QStringLiteral("DATA_VOZV"), QStringLiteral("DOC_VOZV"), QStringLiteral("ID_VOZV")},
        // The stock ledger: a typed correction of «Остаток» is dated the day it is typed.
        {QStringLiteral("DVIG_TOV"), QStringLiteral("DATA_DVIG")},
    };
    return tables;
}

SchemaFeature lockDateFeature()
{
    // The hook is set on the class, not on one connection, which is why refusalWithDate() checks
    // for a server and for its own message itself.
    Database::addRefusalDetail(refusalWithDate);
    SchemaFeature f;
    f.title = QStringLiteral("Дата запрета изменений");
    f.tables = {zapretTable()};
    f.objects = [](bool server) { return server ? serverObjects() : sqliteObjects(); };
    return f;
}

QDate lockDate(Database &db)
{
    // Without the table the SELECT could not be prepared; an invalid date, meaning no lock, is the
    // answer instead.
    if (!db.tableExists(lockTable))
        return {};
    auto st = db.prepare(QStringLiteral("SELECT max(\"DATA_ZAPRET\") FROM \"ZAPRET\""));
    if (!st.step())
        return {};
    // An aggregate gives a row even over an empty table, so an unset lock arrives here as NULL,
    // turns into empty text and then into an invalid date.
    return QDate::fromString(st.value(0).toString().left(10), Qt::ISODate);
}

void setLockDate(Database &db, const QDate &date)
{
    // Clearing stores NULL and keeps the row; the next date set is then an update again.
    const QVariant stored = date.isValid() ? QVariant(date.toString(Qt::ISODate)) : QVariant();
    Database::Action act(db);
    // One row holds it: a date moved is that row changed, as the journal of changes shows it.
    auto upd = db.prepare(QStringLiteral("UPDATE \"ZAPRET\" SET \"DATA_ZAPRET\" = ?1"));
    upd.bind(1, stored);
    upd.run();
    // The UPDATE has no WHERE, so zero changes mean the table is empty. Only a real date then
    // needs a row; clearing an empty table writes nothing.
    if (db.changes() == 0 && date.isValid()) {
        auto ins = db.prepare(QStringLiteral("INSERT INTO \"ZAPRET\" (\"DATA_ZAPRET\") VALUES (?1)"));
        ins.bind(1, stored);
        ins.run();
    }
    act.commit();
}

// Expects a valid date, as an invalid one leaves nothing after «по». The format matches the
// to_char pattern in the server's refusal.
QString closedPeriodText(const QDate &lock)
{
    return QStringLiteral("Период закрыт по %1").arg(lock.toString(QStringLiteral("dd.MM.yyyy")));
}

} // namespace varnok
