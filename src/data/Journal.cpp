/*
 * Builds a journal of changes for a fixed list of tables, written by the database's own triggers,
 * so a change made by any tool leaves a row. The trigger text is generated from the schema, once
 * for SQLite and once for PostgreSQL. When a connection opens it is told the user and workstation,
 * which the triggers then read. In a SQLite file a commit step also chains a checksum over the new
 * rows, and a later check recomputes the chain to find rows changed, added or removed. The rest
 * turns a filter into the journal's query.
 */
#include "Journal.h"
#include "SchemaFields.h"

#include "Database.h"

#include <QCryptographicHash>
#include <QSysInfo>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

namespace varnok {

namespace {

using namespace columns;

// Prefixes of the names under which a file's connection carries who works on it.
const QString userPrefix = QStringLiteral("varnok-user:");
// Both prefixes are compared and cut by their own length in sqliteWho, so the text written by
// tellConnection and the text searched for must come from the same constant.
const QString stationPrefix = QStringLiteral("varnok-host:");

// The flag tells an identity given on purpose from none given. Once it is set, even an empty user
// or station is final and the system is no longer asked.
struct Identity {
    QString user;
    QString station;
    bool set = false;
};
// One identity for the whole process, with no lock around it. It is read when a connection is told
// who works on it, so it has to be set before that.
Identity &identity()
{
    static Identity id;
    return id;
}

TableDef jurnalTable()
{
    // SQLite's triggers insert without naming columns, so the order here must match their SELECT
    // list (NULL for the key, then moment, user, workstation, table, row, document, action, text).
    // A stamp such as YYYY-MM-DD HH:MM:SS takes exactly the 19 characters.
    return {QStringLiteral("JURNAL"), QStringLiteral("JURNAL.db"),
            {autoinc("ID_JURNAL"), str("STAMP", 19), str("USER_NAME", 63), str("RAB_MESTO", 100), str("TABLICA", 20),
             integer("ID_ZAPIS"), integer("ID_DOC"), str("DEISTVIE", 12), memo("IZMENENIA")},
            {idx("JURNAL_STAMP", {"STAMP"}), idx("JURNAL_DOC", {"TABLICA", "ID_DOC"})}};
}

TableDef sumTable()
{
    // The key is the journal row's: one checksum a row, written once.
    return {QStringLiteral("JURNAL_SUM"), QStringLiteral("JURNAL_SUM.db"), {autoinc("ID_JURNAL"), str("SUMMA", 64)}, {}};
}

// The columns a row's change text shows: what a user or another tool typed. Keys the database
// gives, the totals the program's rules compute and the marks a picker sets on the rows a user
// selects are left out; a change of those alone is no entry.
bool selectionMark(const FieldDef &f) { return f.name == u"SELECT" || f.name == u"SEL"; }
// The pointers lead into the given table's own field list, so the TableDef must outlive the
// result. Both engines' triggers use this one choice of columns and therefore record the same
// ones.
std::vector<const FieldDef *> shownFields(const TableDef &t)
{
    std::vector<const FieldDef *> out;
    for (const FieldDef &f : t.fields)
        if (f.type != FieldType::AutoInc && !f.keptByRules && !selectionMark(f))
            out.push_back(&f);
    return out;
}

// Adds quotes without doubling any inside, which is enough only for names from the schema;
// quotedIdentifier is for outside text.
QString q(const QString &name) { return QLatin1Char('"') + name + QLatin1Char('"'); }
// Takes its own copy because replace changes the string in place. A quote inside is doubled: d'or
// becomes 'd''or'.
QString literal(QString text) { return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); }

// Held as UTF-8 bytes, so it must go through QString::fromUtf8 wherever it is put into SQL.
const char *const arrow = " → ";

// SQLite's triggers are kept short: their text is stored in every file, once per table and
// action. A column is named bare (none of the shown ones is a keyword).
//
// A value as text, a REAL written as PostgreSQL writes a double (100, not 100.0).
QString sqliteText(const QString &row, const FieldDef &f)
{
    const QString v = row + QLatin1Char('.') + f.name;
    // The type is tested per value, as a SQLite column may also hold a NULL, an integer or a text.
    // Those take the ifnull branch, and only a real is formatted.
    if (f.type == FieldType::Float || f.type == FieldType::Money)
        return QStringLiteral("iif(typeof(%1)='real',printf('%.15g',%1),ifnull(%1,''))").arg(v);
    return QStringLiteral("ifnull(%1,'')").arg(v);
}

// Builds the SQL expression for the change text from one piece per shown column, each starting
// with "; ". An unchanged or empty column gives '' and not NULL, since a single NULL joined by ||
// would make the whole text NULL.
QString sqliteChanges(const TableDef &t, const QString &op)
{
    QStringList parts;
    for (const FieldDef *f : shownFields(t)) {
        const QString name = literal(QStringLiteral("; ") + f->name + QStringLiteral(": "));
        const QString o = QStringLiteral("OLD.") + f->name, n = QStringLiteral("NEW.") + f->name;
        // IS NOT compares NULLs as values, so a change from NULL to 5 is seen; with <> it would be
        // lost.
        if (op == u"UPD")
            parts << QStringLiteral("iif(%1 IS NOT %2,%3||%4||'%5'||%6,'')")
                         .arg(o, n, name, sqliteText(QStringLiteral("OLD"), *f), QString::fromUtf8(arrow),
                              sqliteText(QStringLiteral("NEW"), *f));
        else {
            // A new or deleted row lists only its filled columns: NULL<>'' is not true, so NULLs
            // drop out with the empty texts, while a zero is kept. The first three letters of the
            // reference, NEW or OLD, are the row name sqliteText expects.
            const QString v = op == u"INS" ? n : o;
            parts << QStringLiteral("iif(%1<>'',%2||%3,'')").arg(v, name, sqliteText(v.left(3), *f));
        }
    }
    if (parts.isEmpty())
        return QStringLiteral("''");
    // Drops the two characters of the first separator: "; A: 1; B: 2" becomes "A: 1; B: 2". An
    // empty text stays empty.
    return QStringLiteral("substr(%1,3)").arg(parts.join(QStringLiteral("||")));
}

// An update that leaves every shown column as it was (the rules' own columns, such as a line's
// sum, recomputed over a whole document) skips the trigger's body: no look at who writes.
QString sqliteChangedWhen(const TableDef &t)
{
    QStringList parts;
    for (const FieldDef *f : shownFields(t))
        parts << QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(f->name);
    // With no shown column the condition is a constant 0, so the update trigger never fires; an
    // empty WHEN would not parse.
    return parts.isEmpty() ? QStringLiteral(" WHEN 0") : QStringLiteral(" WHEN ") + parts.join(QStringLiteral(" OR "));
}

// Reads the value back from the names of the connection's attached databases. With a prefix of 12
// characters it compares the first 12 and returns the name from the 13th on. When no such name is
// attached, as with another tool, the subquery is NULL and the unknown text is used.
QString sqliteWho(const QString &prefix)
{
    return QStringLiteral("coalesce((SELECT substr(name, %1) FROM pragma_database_list WHERE substr(name, 1, %2) = '%3'), %4)")
        .arg(prefix.size() + 1)
        .arg(prefix.size())
        .arg(prefix, literal(journalUnknownText()));
}

// Given to the user as the error text by both engines, through literal() in each case.
const QString refusal = QStringLiteral("Журнал изменений не изменяется и не удаляется: в него только добавляются записи.");

std::vector<SchemaObject> sqliteObjects()
{
    std::vector<SchemaObject> out;
    // The moment, the user and the workstation of the connection that writes: one view that
    // every trigger reads.
    out.push_back({SchemaObject::Kind::View, QStringLiteral("JURNAL_KTO"), {},
                   {QStringLiteral("CREATE VIEW \"JURNAL_KTO\" AS SELECT datetime('now', 'localtime') AS T, %1 AS U, %2 AS R")
                        .arg(sqliteWho(userPrefix), sqliteWho(stationPrefix))}});
    for (const JournaledTable &jt : journaledTables()) {
        // A listed table the schema does not know is passed over silently, so a misspelt name in
        // journaledTables() means no triggers and no error.
        const TableDef *t = schema().table(jt.table);
        if (!t)
            continue;
        // Makes one trigger for a table and an action. The text is filled in two steps because one
        // multi-argument arg() takes at most nine values: the first fills %1 to %9, the second the
        // remaining %10. A value put in by the first step must not contain a percent sign followed
        // by a digit.
        auto trigger = [&](const char *suffix, const char *event, const char *row, const QString &action) {
            const QString op = QString::fromLatin1(suffix);
            const QString r = QString::fromLatin1(row);
            const QString name = QStringLiteral("JURNAL_%1_%2").arg(t->name, op);
            // The document's key comes from the same row as the record's. For a TOV_SALE insert it
            // is NEW.ID_SALE; for a table without a document column it is NULL. A line moved to
            // another document is recorded under the new one.
            const QString doc = jt.doc.isEmpty() ? QStringLiteral("NULL") : r + QLatin1Char('.') + jt.doc;
            // The columns in the table's order; an update that changed nothing shown is no entry.
            out.push_back({SchemaObject::Kind::Trigger, name, t->name,
                           {QStringLiteral("CREATE TRIGGER %1 AFTER %2 ON %3%10 BEGIN INSERT INTO \"JURNAL\" SELECT NULL,T,U,R,"
                                           "'%4',%5.rowid,%6,%7,c FROM \"JURNAL_KTO\",(SELECT %8 AS c)%9; END")
                                .arg(q(name), QString::fromLatin1(event), q(t->name), t->name, r, doc, literal(action),
                                     sqliteChanges(*t, op), op == u"UPD" ? QStringLiteral(" WHERE c<>''") : QString())
                                .arg(op == u"UPD" ? sqliteChangedWhen(*t) : QString())}});
        };
        trigger("INS", "INSERT", "NEW", journalInsertText());
        trigger("UPD", "UPDATE", "NEW", journalUpdateText());
        // A deleted row exists only as OLD, so the key and the document are read from there.
        trigger("DEL", "DELETE", "OLD", journalDeleteText());
    }
    // The program never changes a row; a tool that tries is stopped (and, should it drop
    // these, the checksums tell).
    for (const char *event : {"UPDATE", "DELETE"})
        for (const char *table : {"JURNAL", "JURNAL_SUM"}) {
            // The first three letters of the event make names such as JURNAL_NO_UPD and
            // JURNAL_SUM_NO_DEL. INSERT is left open, as the triggers and sealJournal need it.
            const QString name = QStringLiteral("%1_NO_%2").arg(QString::fromLatin1(table), QString::fromLatin1(event).left(3));
            out.push_back({SchemaObject::Kind::Trigger, name, QString::fromLatin1(table),
                           {QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 BEGIN SELECT RAISE(ABORT, %4); END")
                                .arg(q(name), QString::fromLatin1(event), q(QString::fromLatin1(table)), literal(refusal))}});
        }
    return out;
}

// The server's counterpart of sqliteChanges, but it is given the full word INSERT, UPDATE or
// DELETE and not the three-letter form. A CASE without ELSE yields NULL for a column with nothing
// to show, and concat skips NULLs, where || would lose the whole text.
QString pgChanges(const TableDef &t, const char *op)
{
    QStringList parts;
    for (const FieldDef *f : shownFields(t)) {
        // The server's columns are in lower case and are quoted so that a keyword can serve as a
        // name. The label in the journal keeps the schema's spelling, so both engines write the
        // same text.
        const QString c = QLatin1Char('"') + f->name.toLower() + QLatin1Char('"');
        const QString name = literal(QStringLiteral("; ") + f->name + QStringLiteral(": "));
        if (qstrcmp(op, "UPDATE") == 0)
            parts << QStringLiteral("CASE WHEN OLD.%1 IS DISTINCT FROM NEW.%1 THEN %2 || coalesce(OLD.%1::text, '') || '%3' "
                                    "|| coalesce(NEW.%1::text, '') END")
                         .arg(c, name, QString::fromUtf8(arrow));
        else {
            const QString r = QString::fromLatin1(qstrcmp(op, "INSERT") == 0 ? "NEW" : "OLD");
            parts << QStringLiteral("CASE WHEN %1.%2 IS NOT NULL AND %1.%2::text <> '' THEN %3 || %1.%2::text END").arg(r, c, name);
        }
    }
    return parts.isEmpty() ? QStringLiteral("''") : QStringLiteral("concat(%1)").arg(parts.join(QStringLiteral(", ")));
}

// The order of the list matters: PostgreSQL refuses a trigger whose function does not exist, so
// each function stands before the triggers that call it. The REVOKEs need both journal tables to
// be there already.
std::vector<SchemaObject> serverObjects()
{
    std::vector<SchemaObject> out;
    // The journal's rows are added by the triggers' functions alone, which run with their
    // owner's rights; the roles' own UPDATE, DELETE and TRUNCATE are taken away, and a trigger
    // stops even the owner.
    out.push_back({SchemaObject::Kind::Function, QStringLiteral("jurnal_refuse"), {},
                   {QStringLiteral("CREATE FUNCTION jurnal_refuse() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
                                   "RAISE EXCEPTION USING ERRCODE = '23V02', MESSAGE = %1; END$$")
                        .arg(literal(refusal)),
                    QStringLiteral("REVOKE UPDATE, DELETE, TRUNCATE ON jurnal, jurnal_sum FROM PUBLIC"),
                    QStringLiteral("REVOKE UPDATE, DELETE, TRUNCATE ON jurnal, jurnal_sum FROM CURRENT_USER")}});
    for (const char *table : {"jurnal", "jurnal_sum"}) {
        const QString name = QString::fromLatin1(table) + QStringLiteral("_no_change");
        out.push_back({SchemaObject::Kind::Trigger, name, QString::fromLatin1(table),
                       {QStringLiteral("CREATE TRIGGER %1 BEFORE UPDATE OR DELETE ON %2 FOR EACH ROW EXECUTE FUNCTION "
                                       "jurnal_refuse()")
                            .arg(name, QString::fromLatin1(table))}});
        // A row trigger does not fire on TRUNCATE, and PostgreSQL allows only statement triggers
        // for it, hence a second one beside the row trigger.
        const QString trunc = QString::fromLatin1(table) + QStringLiteral("_no_truncate");
        out.push_back({SchemaObject::Kind::Trigger, trunc, QString::fromLatin1(table),
                       {QStringLiteral("CREATE TRIGGER %1 BEFORE TRUNCATE ON %2 FOR EACH STATEMENT EXECUTE FUNCTION "
                                       "jurnal_refuse()")
                            .arg(trunc, QString::fromLatin1(table))}});
    }
    for (const JournaledTable &jt : journaledTables()) {
        const TableDef *t = schema().table(jt.table);
        if (!t)
            continue;
        const QString table = t->name.toLower();
        const QString name = QStringLiteral("jurnal_") + table;
        // NEW holds no row on a DELETE, so the document's key has to be taken from OLD there.
        const QString doc = jt.doc.isEmpty() ? QStringLiteral("NULL")
                                             : QStringLiteral("CASE WHEN TG_OP = 'DELETE' THEN OLD.\"%1\" ELSE NEW.\"%1\" END")
                                                   .arg(jt.doc.toLower());
        // Under SECURITY DEFINER current_user would be the function's owner, so session_user names
        // who logged in. The workstation is the session's setting, else the client's address, else
        // the unknown text; the setting's second argument, true, gives NULL and not an error when
        // it was never set. localtimestamp is the start of the transaction, so rows of one
        // transaction share a stamp and only the key orders them. An AFTER trigger's result is
        // ignored, hence RETURN NULL.
        const QString body =
            QStringLiteral(
                "CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path FROM CURRENT "
                "AS $$DECLARE t text; BEGIN "
                "IF TG_OP = 'INSERT' THEN t := %2; "
                "ELSIF TG_OP = 'UPDATE' THEN t := %3; IF t = '' THEN RETURN NULL; END IF; "
                "ELSE t := %4; END IF; "
                "INSERT INTO jurnal (stamp, user_name, rab_mesto, tablica, id_zapis, id_doc, deistvie, izmenenia) VALUES ("
                "to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS'), session_user, "
                "coalesce(nullif(current_setting('varnok.workstation', true), ''), host(inet_client_addr()), %5), "
                "'%6', CASE WHEN TG_OP = 'DELETE' THEN OLD.rowid ELSE NEW.rowid END, %7, "
                "CASE TG_OP WHEN 'INSERT' THEN %8 WHEN 'UPDATE' THEN %9 ELSE %10 END, substr(t, 3)); "
                "RETURN NULL; END$$")
                .arg(name, pgChanges(*t, "INSERT"), pgChanges(*t, "UPDATE"), pgChanges(*t, "DELETE"),
                     literal(journalUnknownText()), t->name, doc, literal(journalInsertText()))
                .arg(literal(journalUpdateText()), literal(journalDeleteText()));
        out.push_back({SchemaObject::Kind::Function, name, {}, {body}});
        // Updates get a trigger of their own because their WHEN compares OLD with NEW, and
        // PostgreSQL forbids OLD in an insert's condition and NEW in a delete's.
        out.push_back({SchemaObject::Kind::Trigger, name, table,
                       {QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR DELETE ON \"%2\" FOR EACH ROW "
                                       "EXECUTE FUNCTION %1()")
                            .arg(name, table)}});
        // An update that leaves every shown column as it was calls no function at all.
        QStringList changed;
        for (const FieldDef *f : shownFields(*t))
            changed << QStringLiteral("OLD.\"%1\" IS DISTINCT FROM NEW.\"%1\"").arg(f->name.toLower());
        // With no shown column the condition would be an empty pair of brackets, a syntax error,
        // so the update trigger is left out altogether.
        if (!changed.isEmpty())
            out.push_back({SchemaObject::Kind::Trigger, name + QStringLiteral("_upd"), table,
                           {QStringLiteral("CREATE TRIGGER %1_upd AFTER UPDATE ON \"%2\" FOR EACH ROW WHEN (%3) "
                                           "EXECUTE FUNCTION %1()")
                                .arg(name, table, changed.join(QStringLiteral(" OR ")))}});
    }
    return out;
}

// For names that come from outside, such as a user's or a host's: a quote inside is doubled, so
// ab"c becomes "ab""c" and stays one identifier.
QString quotedIdentifier(QString name) { return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

// Runs for a connection as it opens and leaves on it what the triggers read later. What it leaves
// belongs to that connection alone, and a later setJournalIdentity does not change it.
void tellConnection(Database &db)
{
    const QString user = journalUser(), station = journalWorkstation();
    if (db.isServer()) {
        // The user is not sent to a server, where the trigger takes session_user. With no station
        // the setting stays unset and the trigger falls back to the client's address.
        if (station.isEmpty())
            return;
        // The last argument, false, keeps the setting for the whole session; with true it would
        // end with the current transaction.
        auto st = db.prepare(QStringLiteral("SELECT set_config('varnok.workstation', ?1, false)"));
        st.bind(1, station);
        st.run();
        return;
    }
    // Attached empty and in memory: the name alone carries the value.
    if (!user.isEmpty())
        db.exec(QStringLiteral("ATTACH ':memory:' AS %1").arg(quotedIdentifier(userPrefix + user)));
    // Each name takes one of the connection's places for attached databases, of which SQLite
    // allows ten by default. An empty value is not attached, so that sqliteWho finds nothing and
    // gives the unknown text instead of an empty one.
    if (!station.isEmpty())
        db.exec(QStringLiteral("ATTACH ':memory:' AS %1").arg(quotedIdentifier(stationPrefix + station)));
}

// The columns a checksum covers, in order.
const QString sealedColumns =
    QStringLiteral("\"ID_JURNAL\", \"STAMP\", \"USER_NAME\", \"RAB_MESTO\", \"TABLICA\", \"ID_ZAPIS\", \"ID_DOC\", "
                   "\"DEISTVIE\", \"IZMENENIA\"");
// Must equal the number of names in sealedColumns. A change of the count, the names or their order
// changes every checksum, and journalProblems would then report the rows already sealed as
// altered.
constexpr int sealedCount = 9;

// Hashes the previous row's checksum together with this row's values, so each checksum depends on
// all rows before it. The statement must stand on a row and select sealedColumns first. For the
// first row the previous checksum is empty.
QString checksum(const QString &previous, const SqlStatement &row)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(previous.toLatin1());
    for (int i = 0; i < sealedCount; ++i) {
        // A NULL document adds the byte 1E alone, an empty text 1F alone, and a zero 1F followed
        // by the character 0, so the three give different checksums.
        const QVariant v = row.value(i);
        // A separator before each value, and a NULL told from an empty text.
        h.addData(v.isNull() ? QByteArrayView("\x1e") : QByteArrayView("\x1f"));
        h.addData(v.toString().toUtf8());
    }
    return QString::fromLatin1(h.result().toHex());
}

// Asks sqlite_master, which only SQLite has, so callers test isServer() first. A file without the
// checksum table is left alone by both sealing and checking.
bool hasJournal(Database &db)
{
    auto st = db.prepare(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'JURNAL_SUM'"));
    return st.step() && st.value(0).toLongLong() > 0;
}

// The commit step. A server's journal gets no checksums; there the revoked rights and the refusing
// triggers guard the rows.
void sealStep(Database &db)
{
    if (!db.isServer())
        sealJournal(db);
}

} // namespace

// These three words become part of the trigger text and are stored in DEISTVIE, declared 12
// characters wide; the longest has 10. Rows already written keep their word, since the journal
// refuses updates.
QString journalInsertText() { return QStringLiteral("добавление"); }
QString journalUpdateText() { return QStringLiteral("изменение"); }
QString journalDeleteText() { return QStringLiteral("удаление"); }
// Stands in USER_NAME or RAB_MESTO when the writing connection did not say who it is.
QString journalUnknownText() { return QStringLiteral("неизвестно"); }

// Each entry gives the table, the column with its document's key, the header table it belongs to
// and a title for people. TOV_SALE points to DOC_SALE through ID_SALE; DOC_SALE names its own key
// and no header; a reference table such as TOVAR has neither.
const std::vector<JournaledTable> &journaledTables()
{
    // One line a table: its triggers follow from it. The stock ledger and the reports' work
    // tables are not here: the program derives them from the rows recorded.
    static const std::vector<JournaledTable> tables = {
        {QStringLiteral("DOC_SALE"), QStringLiteral("ID_SALE"), {}, QStringLiteral("Расходные накладные")},
        {QStringLiteral("TOV_SALE"), QStringLiteral("ID_SALE"), QStringLiteral("DOC_SALE"), QStringLiteral("Строки расходных накладных")},
        {QStringLiteral("DOC_PRIH"), QStringLiteral("ID_PRIHOD_DOC"), {}, QStringLiteral("Приходные накладные")},
        {QStringLiteral("TOV_PRIH"), QStringLiteral("ID_PRIHOD_DOC"), QStringLiteral("DOC_PRIH"), QStringLiteral("Строки приходных накладных")},
        {QStringLiteral("KASSA"), QStringLiteral("ID_KASSA"), {}, QStringLiteral("Кассовая книга: дни")},
        {QStringLiteral("VH_KASSA"), QStringLiteral("ID_KASSA"), QStringLiteral("KASSA"), QStringLiteral("Кассовая книга: приход")},
        {QStringLiteral("IS_KASSA"), QStringLiteral("ID_KASSA"), QStringLiteral("KASSA"), QStringLiteral("Кассовая книга: расход")},
        {QStringLiteral("PRIH_MON"), {}, {}, QStringLiteral("Поступления денег")},
        {QStringLiteral("RASH_MON"), {}, {}, QStringLiteral("Расходы денег")},
        {QStringLiteral("DOC_INV"), QStringLiteral("ID_INV"), {}, QStringLiteral("Инвентаризации")},
        {QStringLiteral("TOV_INV"), QStringLiteral("ID_INV"), QStringLiteral("DOC_INV"), QStringLiteral("Строки инвентаризаций")},
        {QStringLiteral("DOC_SPIS"), QStringLiteral("ID_SPIS"), {}, QStringLiteral("Списания")},
        {QStringLiteral("TOV_SPIS"), QStringLiteral("ID_SPIS"), QStringLiteral("DOC_SPIS"), QStringLiteral("Строки списаний")},
        {QStringLiteral("DOC_PEREM"), QStringLiteral("ID_PEREM"), {}, QStringLiteral("Перемещения")},
        {QStringLiteral("TOV_PEREM"), QStringLiteral("ID_PEREM"), QStringLiteral("DOC_PEREM"), QStringLiteral("Строки перемещений")},
        {QStringLiteral("DOC_VOZP"), QStringLiteral("ID_VOZP"), {}, QStringLiteral("Возвраты от покупателей")},
        {QStringLiteral("TOV_VOZP"), QStringLiteral("ID_VOZP"), QStringLiteral("DOC_VOZP"), QStringLiteral("Строки возвратов от покупателей")},
        {QStringLiteral("DOC_VOZV"), QStringLiteral("ID_VOZV"), {}, QStringLiteral("Возвраты поставщикам")},
        {QStringLiteral("TOV_VOZV"), QStringLiteral("ID_VOZV"), QStringLiteral("DOC_VOZV"), QStringLiteral("Строки возвратов поставщикам")},
        {QStringLiteral("TOV_KORR"), {}, {}, QStringLiteral("Исправления остатка")},
        {QStringLiteral("TOVAR"), {}, {}, QStringLiteral("Товары")},
        {QStringLiteral("GROUP"), {}, {}, QStringLiteral("Группы товаров")},
        {QStringLiteral("SKLAD"), {}, {}, QStringLiteral("Склады")},
        {QStringLiteral("DEKLAR"), {}, {}, QStringLiteral("Таможенные декларации")},
        {QStringLiteral("CLIENT"), {}, {}, QStringLiteral("Клиенты")},
        {QStringLiteral("POSTAVS"), {}, {}, QStringLiteral("Поставщики")},
        {QStringLiteral("PRICH_SPIS"), {}, {}, QStringLiteral("Причины списания")},
        {QStringLiteral("FIRMA"), {}, {}, QStringLiteral("Реквизиты фирмы")},
        {QStringLiteral("FIRMA_DOP"), {}, {}, QStringLiteral("Реквизиты фирмы: дополнительно")},
        {QStringLiteral("ZAPRET"), {}, {}, QStringLiteral("Дата запрета изменений")},
    };
    return tables;
}

// Ignores case, so the lower-case name of a server's table is found too. The result points into
// the static list and stays valid for the life of the program; it is null for a table that is not
// journaled.
const JournaledTable *journaledTable(const QString &table)
{
    for (const JournaledTable &t : journaledTables())
        if (t.table.compare(table, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// More than a description: the call also registers the open and commit steps with Database. The
// triggers are not built here but when the lambda is called, and both lists read schema(), which
// must hold the journaled tables by then.
SchemaFeature journalFeature()
{
    Database::addOpenStep(tellConnection);
    Database::addCommitStep(sealStep);
    SchemaFeature f;
    f.title = QStringLiteral("Журнал изменений");
    f.tables = {jurnalTable(), sumTable()};
    f.objects = [](bool server) { return server ? serverObjects() : sqliteObjects(); };
    return f;
}

// Empty strings count as given: the journal then shows the unknown user in a SQLite file, not the
// system's login.
void setJournalIdentity(const QString &user, const QString &workstation)
{
    identity() = {user, workstation, true};
}

QString journalUser()
{
    Identity &id = identity();
    if (id.set)
        return id.user;
    // The first variable that is not empty wins; USERNAME is the one Windows sets.
    for (const char *name : {"USER", "LOGNAME", "USERNAME"}) {
        const QString v = qEnvironmentVariable(name);
        if (!v.isEmpty())
            return v;
    }
#ifdef Q_OS_UNIX
    // getpwuid returns null for an id without an account, and its result lies in storage the next
    // call may overwrite, so the name is copied at once.
    if (const passwd *pw = getpwuid(geteuid()))
        return QString::fromLocal8Bit(pw->pw_name);
#endif
    // Empty means unknown: tellConnection then attaches no user name.
    return {};
}

QString journalWorkstation()
{
    Identity &id = identity();
    return id.set ? id.station : QSysInfo::machineHostName();
}

// Continues the chain from the last checksum over the rows added since. If row 41 was the last
// sealed, row 42 is hashed with 41's checksum and row 43 with 42's. With nothing new it inserts
// nothing, so it can be called again at no harm.
void sealJournal(Database &db)
{
    if (db.isServer() || !hasJournal(db))
        return;
    Database::Action act(db, Database::Undo::WithOuter);
    auto last = db.prepare(QStringLiteral("SELECT \"ID_JURNAL\", \"SUMMA\" FROM \"JURNAL_SUM\" ORDER BY \"ID_JURNAL\" DESC LIMIT 1"));
    // With no checksum yet, every key is above 0 and the chain starts from an empty text, the same
    // start journalProblems uses.
    qint64 sealed = 0;
    QString previous;
    if (last.step()) {
        sealed = last.value(0).toLongLong();
        previous = last.value(1).toString();
    }
    last.reset();
    // The key order is essential: the check walks the rows in the same order, and another order
    // here would give a chain it cannot reproduce.
    auto rows = db.prepare(QStringLiteral("SELECT %1 FROM \"JURNAL\" WHERE \"ID_JURNAL\" > ?1 ORDER BY \"ID_JURNAL\"").arg(sealedColumns));
    rows.bind(1, sealed);
    auto put = db.prepare(QStringLiteral("INSERT INTO \"JURNAL_SUM\" (\"ID_JURNAL\", \"SUMMA\") VALUES (?1, ?2)"));
    while (rows.step()) {
        previous = checksum(previous, rows);
        put.bind(1, rows.value(0));
        put.bind(2, previous);
        put.run();
        // One prepared insert serves all rows; SQLite needs it reset before it can be bound and
        // run again.
        put.reset();
    }
    rows.reset();
    act.commit();
}

// Returns the first break found, or an empty list. It stops there because every later checksum
// depends on the broken one. A server's journal and a file without checksums also give an empty
// list.
QStringList journalProblems(Database &db)
{
    if (db.isServer() || !hasJournal(db))
        return {};
    const QString head = QStringLiteral("Журнал изменений нарушен: ");
    // Walks the rows and the checksums side by side, in key order: a checksum without its row
    // is a row removed, a row whose checksum does not follow from its content and the previous
    // checksum is a row changed (or one before it removed with its checksum).
    auto rows = db.prepare(QStringLiteral("SELECT %1 FROM \"JURNAL\" ORDER BY \"ID_JURNAL\"").arg(sealedColumns));
    auto sums = db.prepare(QStringLiteral("SELECT \"ID_JURNAL\", \"SUMMA\" FROM \"JURNAL_SUM\" ORDER BY \"ID_JURNAL\""));
    QString previous;
    qint64 lastRow = 0, lastSealed = 0;
    bool haveRow = rows.step(), haveSum = sums.step();
    // Runs as long as there are checksums. Rows after the last one are not yet sealed and are not
    // reported.
    while (haveSum) {
        const qint64 sumId = sums.value(0).toLongLong();
        // With rows 1, 2, 4 and checksums 1 to 4, the third checksum meets row 4, so row 3 is
        // reported as removed.
        if (!haveRow || rows.value(0).toLongLong() > sumId)
            return {head + QStringLiteral("запись № %1 удалена из него другой программой.").arg(sumId)};
        const qint64 rowId = rows.value(0).toLongLong();
        // Sealing goes upwards without skipping, so a row without a checksum below one that has it
        // was not there when the later one was sealed.
        if (rowId < sumId)
            return {head + QStringLiteral("запись № %1 не заверена, а следующие заверены: её добавили в обход программы.").arg(rowId)};
        const QString expected = checksum(previous, rows);
        if (expected != sums.value(1).toString()) {
            // Tells the two causes of a mismatch apart. If row 3 went together with its checksum,
            // row 4 follows row 2 and its checksum, built on 3's, no longer fits: the gap names
            // row 3. A gap in the keys with a fitting checksum is no problem.
            const bool gap = rowId != lastRow + 1;
            return {head + (gap ? QStringLiteral("перед записью № %1 удалена запись № %2 (цепочка контрольных сумм "
                                                 "прервана на записи № %1).")
                                      .arg(rowId)
                                      .arg(lastRow + 1)
                                : QStringLiteral("запись № %1 изменена другой программой (её контрольная сумма не "
                                                 "сходится).")
                                      .arg(rowId))};
        }
        previous = expected;
        lastRow = lastSealed = rowId;
        haveRow = rows.step();
        haveSum = sums.step();
    }
    // The last rows removed with their checksums: the counter of keys still knows them.
    auto seq = db.prepare(QStringLiteral("SELECT seq FROM sqlite_sequence WHERE name = 'JURNAL'"));
    // sqlite_sequence keeps the highest key ever given, even after its row is deleted. With the
    // counter at 10, the last sealed row 8 and no rows left, row 9 is reported. If unsealed rows
    // remain, the counter is rightly ahead, so the test is skipped.
    if (!haveRow && seq.step() && seq.value(0).toLongLong() > lastSealed)
        return {head + QStringLiteral("запись № %1 удалена из него другой программой.").arg(lastSealed + 1)};
    return {};
}

// Gives the header and its line tables in the list's order: KASSA yields KASSA, VH_KASSA and
// IS_KASSA. The comparison is exact in case, and the name must not be empty, as that would match
// every table without a header.
QStringList documentTables(const QString &header)
{
    QStringList out;
    for (const JournaledTable &t : journaledTables())
        if (t.table == header || t.header == header)
            out << t.table;
    return out;
}

// Joins the filter's parts that are set with AND. With none set the result is empty, and the
// caller must then leave out the WHERE.
QString journalCondition(const JournalFilter &filter)
{
    QStringList where;
    // Dates and table names come from the program's own lists and QDate, never from typing.
    if (filter.from.isValid())
        where << QStringLiteral("\"STAMP\" >= '%1'").arg(filter.from.toString(Qt::ISODate));
    // The last day counts in full: stamps are texts that sort by time, so everything below the
    // start of the next day passes, 18:05 on the last day included.
    if (filter.to.isValid())
        where << QStringLiteral("\"STAMP\" < '%1'").arg(filter.to.addDays(1).toString(Qt::ISODate));
    // The user's name is free text, so it is left as a parameter. The caller must bind :SCOPE
    // exactly when the filter names a user.
    if (!filter.user.isEmpty())
        where << QStringLiteral("\"USER_NAME\" = :SCOPE");
    QStringList names;
    for (const QString &t : filter.tables)
        if (const JournaledTable *j = journaledTable(t))
            names << QLatin1Char('\'') + j->table + QLatin1Char('\'');
    // An empty list of tables means no restriction, but a list in which no name is known must find
    // nothing, hence the condition that is always false.
    if (!filter.tables.isEmpty())
        where << (names.isEmpty() ? QStringLiteral("0 = 1") : QStringLiteral("\"TABLICA\" IN (%1)").arg(names.join(QStringLiteral(", "))));
    // Zero means any document. The key is one within its own kind of document, so a single
    // document is picked out only together with its tables.
    if (filter.doc != 0)
        where << QStringLiteral("\"ID_DOC\" = %1").arg(filter.doc);
    return where.join(QStringLiteral(" AND "));
}

// Returns the text only; a filter with a user leaves :SCOPE in it to be bound. The key in the
// order settles rows stamped in the same second.
QString journalSelect(const JournalFilter &filter, bool newestFirst)
{
    QString sql = QStringLiteral("SELECT \"ID_JURNAL\", \"STAMP\", \"USER_NAME\", \"RAB_MESTO\", \"TABLICA\", \"ID_ZAPIS\", "
                                 "\"ID_DOC\", \"DEISTVIE\", \"IZMENENIA\" FROM \"JURNAL\"");
    const QString where = journalCondition(filter);
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    // In the order of the moment's index, whose entries hold the key too: a period is read
    // along it, a page at a time, however long the journal.
    sql += newestFirst ? QStringLiteral(" ORDER BY \"STAMP\" DESC, \"ID_JURNAL\" DESC")
                       : QStringLiteral(" ORDER BY \"STAMP\", \"ID_JURNAL\"");
    return sql;
}

// The names as they stand in the journal, ready for the filter's exact comparison. No index covers
// USER_NAME, so the cost grows with the journal's length.
QStringList journalUsers(Database &db)
{
    QStringList out;
    auto st = db.prepare(QStringLiteral("SELECT DISTINCT \"USER_NAME\" FROM \"JURNAL\" ORDER BY \"USER_NAME\""));
    while (st.step())
        out << st.value(0).toString();
    return out;
}

} // namespace varnok
