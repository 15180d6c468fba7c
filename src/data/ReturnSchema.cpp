// The return documents: goods back from a customer and goods back to a supplier.
//
// Tables
// ------
// DOC_VOZP  «Возврат от покупателя», one row a document:
//   ID_VOZP (key), DATA_VOZP (date), N_VOZP (number), ID_SALE (the sales document returned,
//   DOC_SALE), ID_CLIENT, CLIENT (taken from the sales document), DOC_SUMMA, DOC_NDS,
//   DOC_NALOG, DOC_ALL_SUMMA, SUMMA_STRING (the totals and the total in words, as DOC_SALE
//   holds them), VOZVRAT_DENEG ('+': the money is given back from the cash book),
//   ID_KASSA, ID_ISHOD_KASSA (the cash day and the IS_KASSA entry the posting wrote; empty
//   while not posted or without money back), PROVEDEN ('+' posted).
// TOV_VOZP  its lines:
//   ID_TOV_VOZP (key), ID_VOZP, ID_TOVAR_SALE (the sales line, TOV_SALE), ID_TOVAR, NAME_TOVAR,
//   SHIFR, ED_IZM, COUNTRY, N_DECLAR, PRICE, NDS, NALOG (as sold), KOLVO (returned),
//   SUMMA, SUMMA_NDS, SUMMA_NALOG, ALL_SUMMA (by the sales line's arithmetic),
//   KUDA (where the goods go: «на склад», back into stock, the default when empty, or «брак»,
//   returned and written off at once with the reason «брак»).
// DOC_VOZV  «Возврат поставщику»:
//   ID_VOZV (key), DATA_VOZV, N_VOZV, ID_PRIHOD_DOC (the receipt returned, DOC_PRIH),
//   ID_POSTAVSHIK, POSTAVSHIK (from the receipt), DOC_SUMMA, SUMMA_STRING, PROVEDEN.
// TOV_VOZV  its lines:
//   ID_TOV_VOZV (key), ID_VOZV, ID_TOVAR_PRIHOD (the receipt line, TOV_PRIH), ID_TOVAR,
//   NAME_TOVAR, SHIFR, ED_IZM, PRICE (the purchase price received at), KOLVO, SUMMA.
//
// KOLVO is shown and typed as it is (2,375), not at two places.
//
// Ledger rows (DVIG_TOV) of a posted return: VOZ_IN (+KOLVO) for every customer return line,
// and VOZ_BRAK (-KOLVO) beside it for a line whose KUDA is «брак»; VOZ_OUT (-KOLVO) for every supplier
// return line, KOLVO in whole units as the sales and receipt lines move the stock. ID_DOC is the
// return's key, ID_LINE its line's key, PRICE the line's price.
//
// What a line has returned counts the posted returns only. Triggers refuse, whoever writes, the
// deletion of a sales or receipt line (or its document) a return refers to, and a quantity
// edited below what the posted returns took back.
//
// The cash entry a return's money went out by (DOC_VOZP.ID_ISHOD_KASSA) belongs to the return:
// triggers refuse changing or deleting it while a return points at it, and deleting its cash day
// or moving the day to another date. Un-posting the return clears the mark first, then takes the
// entry away.

#include "ReturnSchema.h"
#include "SchemaFields.h"

#include <QStringList>

namespace varnok {

namespace {

using namespace columns;

std::vector<TableDef> tables()
{
    std::vector<TableDef> t;
    t.push_back({"DOC_VOZP", "DOC_VOZP.db",
                 {autoinc("ID_VOZP"), date("DATA_VOZP", true), str("N_VOZP", 10), integer("ID_SALE"),
                  integer("ID_CLIENT"), name("CLIENT", 50), kept(money("DOC_SUMMA", "0.00")),
                  kept(money("DOC_NDS", "0.00")), kept(money("DOC_NALOG", "0.00")),
                  kept(money("DOC_ALL_SUMMA", "0.00")), kept(str("SUMMA_STRING", 200)), str("VOZVRAT_DENEG", 1),
                  kept(integer("ID_KASSA")), kept(integer("ID_ISHOD_KASSA")), str("PROVEDEN", 1)},
                 {idx("DOC_VOZP_DATA_VOZP", {"DATA_VOZP"}), idx("DOC_VOZP_ID_SALE", {"ID_SALE"}),
                  idx("DOC_VOZP_ID_CLIENT", {"ID_CLIENT"})}});
    t.push_back({"TOV_VOZP", "TOV_VOZP.db",
                 {autoinc("ID_TOV_VOZP"), integer("ID_VOZP"), integer("ID_TOVAR_SALE"), integer("ID_TOVAR"),
                  name("NAME_TOVAR", 200), str("SHIFR", 15), str("ED_IZM", 10), str("COUNTRY", 20),
                  str("N_DECLAR", 30), money("PRICE", "0.00"), flt("NDS"), flt("NALOG"), flt("KOLVO"),
                  kept(money("SUMMA", "0.00")), kept(money("SUMMA_NDS", "0.00")), kept(money("SUMMA_NALOG", "0.00")),
                  kept(money("ALL_SUMMA", "0.00")), str("KUDA", 10)},
                 {idx("TOV_VOZP_ID_VOZP", {"ID_VOZP"}), idx("TOV_VOZP_ID_TOVAR_SALE", {"ID_TOVAR_SALE"}),
                  idx("TOV_VOZP_ID_TOVAR", {"ID_TOVAR"})}});
    t.push_back({"DOC_VOZV", "DOC_VOZV.db",
                 {autoinc("ID_VOZV"), date("DATA_VOZV", true), str("N_VOZV", 10), integer("ID_PRIHOD_DOC"),
                  integer("ID_POSTAVSHIK"), name("POSTAVSHIK", 100), kept(money("DOC_SUMMA", "0.00")),
                  kept(str("SUMMA_STRING", 200)), str("PROVEDEN", 1)},
                 {idx("DOC_VOZV_DATA_VOZV", {"DATA_VOZV"}), idx("DOC_VOZV_ID_PRIHOD_DOC", {"ID_PRIHOD_DOC"}),
                  idx("DOC_VOZV_ID_POSTAVSHIK", {"ID_POSTAVSHIK"})}});
    t.push_back({"TOV_VOZV", "TOV_VOZV.db",
                 {autoinc("ID_TOV_VOZV"), integer("ID_VOZV"), integer("ID_TOVAR_PRIHOD"), integer("ID_TOVAR"),
                  name("NAME_TOVAR", 200), str("SHIFR", 15), str("ED_IZM", 10), money("PRICE", "0.00"),
                  flt("KOLVO"), kept(money("SUMMA", "0.00"))},
                 {idx("TOV_VOZV_ID_VOZV", {"ID_VOZV"}), idx("TOV_VOZV_ID_TOVAR_PRIHOD", {"ID_TOVAR_PRIHOD"}),
                  idx("TOV_VOZV_ID_TOVAR", {"ID_TOVAR"})}});
    return t;
}

// What differs between the two kinds as the guards on the original documents see them.
struct Guard {
    const char *lines, *lineKey, *docs, *docKey, *returnLines, *returnDocs, *returnKey, *returnLineRef,
        *returnDocRef, *lineTitle, *docTitle, *returnTitle;
};
const Guard guards[] = {
    {"TOV_SALE", "ID_TOVAR_SALE", "DOC_SALE", "ID_SALE", "TOV_VOZP", "DOC_VOZP", "ID_VOZP", "ID_TOVAR_SALE", "ID_SALE",
     "Строка продажи", "Документ продажи", "Возврат от покупателя"},
    {"TOV_PRIH", "ID_TOVAR_PRIHOD", "DOC_PRIH", "ID_PRIHOD_DOC", "TOV_VOZV", "DOC_VOZV", "ID_VOZV", "ID_TOVAR_PRIHOD",
     "ID_PRIHOD_DOC", "Строка прихода", "Документ прихода", "Возврат поставщику"},
};

QString l(const char *s) { return QString::fromUtf8(s); }

// The quantity the posted returns took back from the line OLD (SQL).
QString returnedSql(const Guard &g, bool server)
{
    QString s = QStringLiteral("(SELECT COALESCE(SUM(R.KOLVO), 0) FROM %1 R JOIN %2 D ON D.%3 = R.%3 WHERE "
                               "R.%4 = OLD.%5 AND D.PROVEDEN = '+')")
                    .arg(l(g.returnLines), l(g.returnDocs), l(g.returnKey), l(g.returnLineRef), l(g.lineKey));
    return server ? s.toLower() : s;
}

std::vector<SchemaObject> sqliteObjects()
{
    std::vector<SchemaObject> out;
    for (const Guard &g : guards) {
        const QString prefix = QStringLiteral("VOZ_") + l(g.lines);
        const QString lineRefused =
            QStringLiteral("%1 возвращена документом «%2»: её нельзя удалить, заменить в ней товар или уменьшить её "
                           "количество ниже возвращённого, пока возврат ссылается на неё")
                .arg(l(g.lineTitle), l(g.returnTitle));
        out.push_back({SchemaObject::Kind::Trigger, prefix + QStringLiteral("_UPD"), l(g.lines),
                       {QStringLiteral("CREATE TRIGGER %1_UPD BEFORE UPDATE OF KOLVO_TOVAR, ID_TOVAR ON %2 WHEN "
                                       "(%3 > 0 AND COALESCE(NEW.KOLVO_TOVAR, 0) < %3 - 0.0000005) OR (NEW.ID_TOVAR IS NOT OLD.ID_TOVAR "
                                       "AND EXISTS (SELECT 1 FROM %4 R WHERE R.%5 = OLD.%6)) "
                                       "BEGIN SELECT RAISE(ABORT, '%7'); END")
                            .arg(prefix, l(g.lines), returnedSql(g, false), l(g.returnLines), l(g.returnLineRef),
                                 l(g.lineKey), lineRefused)}});
        out.push_back({SchemaObject::Kind::Trigger, prefix + QStringLiteral("_DEL"), l(g.lines),
                       {QStringLiteral("CREATE TRIGGER %1_DEL BEFORE DELETE ON %2 WHEN EXISTS (SELECT 1 FROM %3 R "
                                       "WHERE R.%4 = OLD.%5) BEGIN SELECT RAISE(ABORT, '%6'); END")
                            .arg(prefix, l(g.lines), l(g.returnLines), l(g.returnLineRef), l(g.lineKey), lineRefused)}});
        const QString docPrefix = QStringLiteral("VOZ_") + l(g.docs);
        out.push_back({SchemaObject::Kind::Trigger, docPrefix + QStringLiteral("_DEL"), l(g.docs),
                       {QStringLiteral("CREATE TRIGGER %1_DEL BEFORE DELETE ON %2 WHEN EXISTS (SELECT 1 FROM %3 R "
                                       "WHERE R.%4 = OLD.%5) BEGIN SELECT RAISE(ABORT, '%6 возвращён документом «%7»: "
                                       "его нельзя удалить, пока возврат ссылается на него'); END")
                            .arg(docPrefix, l(g.docs), l(g.returnDocs), l(g.returnDocRef), l(g.docKey), l(g.docTitle),
                                 l(g.returnTitle))}});
    }
    return out;
}

// On a server the refusal names the return by its number and date.
std::vector<SchemaObject> serverObjects()
{
    std::vector<SchemaObject> out;
    for (const Guard &g : guards) {
        const QString lines = l(g.lines).toLower(), docs = l(g.docs).toLower(), lineKey = l(g.lineKey).toLower(),
                      docKey = l(g.docKey).toLower(), rLines = l(g.returnLines).toLower(),
                      rDocs = l(g.returnDocs).toLower(), rKey = l(g.returnKey).toLower(),
                      rLineRef = l(g.returnLineRef).toLower(), rDocRef = l(g.returnDocRef).toLower();
        const QString number = rDocs == QLatin1String("doc_vozp") ? QStringLiteral("n_vozp") : QStringLiteral("n_vozv");
        const QString date = rDocs == QLatin1String("doc_vozp") ? QStringLiteral("data_vozp") : QStringLiteral("data_vozv");
        const QString fn = QStringLiteral("voz_") + lines;
        out.push_back({SchemaObject::Kind::Function, fn, {},
                       {QStringLiteral(
                            "CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$DECLARE n text; d text; "
                            "BEGIN "
                            "IF TG_OP = 'DELETE' OR NEW.id_tovar IS DISTINCT FROM OLD.id_tovar "
                            "OR (%2 > 0 AND COALESCE(NEW.kolvo_tovar, 0) < %2 - 0.0000005) THEN "
                            "SELECT h.%3, to_char(h.%4::date, 'DD.MM.YYYY') INTO n, d FROM %5 r JOIN %6 h ON h.%7 = r.%7 "
                            "WHERE r.%8 = OLD.%9 ORDER BY (h.proveden = '+') DESC, h.%4, h.%7 LIMIT 1; "
                            "IF FOUND THEN RAISE EXCEPTION USING ERRCODE = '23V02', MESSAGE = format('%10 возвращена "
                            "документом «%11» № %s от %s: её нельзя удалить, заменить в ней товар или уменьшить её "
                            "количество ниже возвращённого, пока возврат ссылается на неё', COALESCE(n, ''), COALESCE(d, '')); "
                            "END IF; END IF; "
                            "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END$$")
                            .arg(fn, returnedSql(g, true), number, date, rLines, rDocs, rKey, rLineRef, lineKey)
                            .arg(l(g.lineTitle), l(g.returnTitle))}});
        out.push_back({SchemaObject::Kind::Trigger, fn, lines,
                       {QStringLiteral("CREATE TRIGGER %1 BEFORE DELETE OR UPDATE OF kolvo_tovar, id_tovar ON %2 "
                                       "FOR EACH ROW EXECUTE FUNCTION %1()")
                            .arg(fn, lines)}});
        const QString dfn = QStringLiteral("voz_") + docs;
        out.push_back({SchemaObject::Kind::Function, dfn, {},
                       {QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$DECLARE n text; "
                                       "d text; BEGIN "
                                       "SELECT h.%2, to_char(h.%3::date, 'DD.MM.YYYY') INTO n, d FROM %4 h WHERE h.%5 = OLD.%6 "
                                       "ORDER BY h.%3, h.%7 LIMIT 1; "
                                       "IF FOUND THEN RAISE EXCEPTION USING ERRCODE = '23V02', MESSAGE = format('%8 "
                                       "возвращён документом «%9» № %s от %s: его нельзя удалить, пока возврат ссылается "
                                       "на него', COALESCE(n, ''), COALESCE(d, '')); END IF; RETURN OLD; END$$")
                            .arg(dfn, number, date, rDocs, rDocRef, docKey, rKey, l(g.docTitle), l(g.returnTitle))}});
        out.push_back({SchemaObject::Kind::Trigger, dfn, docs,
                       {QStringLiteral("CREATE TRIGGER %1 BEFORE DELETE ON %2 FOR EACH ROW EXECUTE FUNCTION %1()")
                            .arg(dfn, docs)}});
    }
    return out;
}

// The return a cash entry or a cash day holds, as the refusals name it.
const char *const entryRefused = "Запись внесена возвратом от покупателя%1: её нельзя изменить или удалить; измените "
                                 "или отмените проведение возврата";
const char *const dayRefused = "В кассовом дне есть запись возврата от покупателя%1: день нельзя удалить или перенести "
                               "на другую дату; отмените проведение возврата";

// An update that writes the entry as it was (a dataset posting an unchanged row) passes.
const char *const entryColumns[] = {"ID_ISHOD_KASSA", "ID_KASSA", "KOMU", "ISHOD_ZA_CHTO", "ISHOD_SUMMA"};

std::vector<SchemaObject> sqliteCashObjects()
{
    QStringList changed;
    for (const char *c : entryColumns)
        changed << QStringLiteral("NEW.%1 IS NOT OLD.%1").arg(l(c));
    const QString entry = l(entryRefused).arg(QString()), day = l(dayRefused).arg(QString());
    const QString ofEntry = QStringLiteral("EXISTS (SELECT 1 FROM DOC_VOZP R WHERE R.ID_ISHOD_KASSA = OLD.ID_ISHOD_KASSA)");
    const QString ofDay = QStringLiteral("EXISTS (SELECT 1 FROM DOC_VOZP R JOIN IS_KASSA I ON I.ID_ISHOD_KASSA = "
                                         "R.ID_ISHOD_KASSA WHERE I.ID_KASSA = OLD.ID_KASSA)");
    auto trigger = [](const char *name, const char *table, const char *event, const QString &when, const QString &message) {
        return SchemaObject{SchemaObject::Kind::Trigger, l(name), l(table),
                            {QStringLiteral("CREATE TRIGGER %1 BEFORE %2 ON %3 WHEN %4 BEGIN SELECT RAISE(ABORT, '%5'); END")
                                 .arg(l(name), l(event), l(table), when, message)}};
    };
    return {trigger("VOZ_IS_KASSA_UPD", "IS_KASSA", "UPDATE", QStringLiteral("(%1) AND %2").arg(changed.join(QStringLiteral(" OR ")), ofEntry),
                    entry),
            trigger("VOZ_IS_KASSA_DEL", "IS_KASSA", "DELETE", ofEntry, entry),
            trigger("VOZ_KASSA_UPD", "KASSA", "UPDATE OF DATE_KASSA",
                    QStringLiteral("substr(NEW.DATE_KASSA, 1, 10) IS NOT substr(OLD.DATE_KASSA, 1, 10) AND ") + ofDay, day),
            trigger("VOZ_KASSA_DEL", "KASSA", "DELETE", ofDay, day)};
}

// On a server the refusal names the return by its number and date.
std::vector<SchemaObject> serverCashObjects()
{
    const QString named = QStringLiteral(" № %s от %s");
    auto function = [](const QString &name, const QString &pass, const QString &which, const QString &message) {
        return SchemaObject{
            SchemaObject::Kind::Function, name, {},
            {QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$DECLARE n text; d text; "
                            "BEGIN "
                            "IF TG_OP = 'UPDATE' AND (%2) THEN RETURN NEW; END IF; "
                            "SELECT h.n_vozp, to_char(h.data_vozp::date, 'DD.MM.YYYY') INTO n, d FROM doc_vozp h WHERE %3 "
                            "ORDER BY h.data_vozp, h.id_vozp LIMIT 1; "
                            "IF FOUND THEN RAISE EXCEPTION USING ERRCODE = '23V02', MESSAGE = format('%4', "
                            "COALESCE(n, ''), COALESCE(d, '')); END IF; "
                            "IF TG_OP = 'DELETE' THEN RETURN OLD; END IF; RETURN NEW; END$$")
                 .arg(name, pass, which, message)}};
    };
    // Column by column: a generated column (a search key) is not yet computed in NEW here.
    QStringList same;
    for (const char *c : entryColumns)
        same << QStringLiteral("NEW.%1 IS NOT DISTINCT FROM OLD.%1").arg(l(c).toLower());
    std::vector<SchemaObject> out;
    out.push_back(function(QStringLiteral("voz_is_kassa"), same.join(QStringLiteral(" AND ")),
                           QStringLiteral("h.id_ishod_kassa = OLD.id_ishod_kassa"), l(entryRefused).arg(named)));
    out.push_back({SchemaObject::Kind::Trigger, QStringLiteral("voz_is_kassa"), QStringLiteral("is_kassa"),
                   {QStringLiteral("CREATE TRIGGER voz_is_kassa BEFORE DELETE OR UPDATE ON is_kassa FOR EACH ROW "
                                   "EXECUTE FUNCTION voz_is_kassa()")}});
    out.push_back(function(QStringLiteral("voz_kassa"),
                           QStringLiteral("substr(NEW.date_kassa::text, 1, 10) IS NOT DISTINCT FROM "
                                          "substr(OLD.date_kassa::text, 1, 10)"),
                           QStringLiteral("h.id_ishod_kassa IN (SELECT i.id_ishod_kassa FROM is_kassa i WHERE "
                                          "i.id_kassa = OLD.id_kassa)"),
                           l(dayRefused).arg(named)));
    out.push_back({SchemaObject::Kind::Trigger, QStringLiteral("voz_kassa"), QStringLiteral("kassa"),
                   {QStringLiteral("CREATE TRIGGER voz_kassa BEFORE DELETE OR UPDATE OF date_kassa ON kassa FOR EACH ROW "
                                   "EXECUTE FUNCTION voz_kassa()")}});
    return out;
}

std::vector<SchemaObject> objects(bool server)
{
    std::vector<SchemaObject> out = server ? serverObjects() : sqliteObjects();
    for (SchemaObject &o : server ? serverCashObjects() : sqliteCashObjects())
        out.push_back(std::move(o));
    return out;
}

} // namespace

SchemaFeature returnsFeature()
{
    return {QStringLiteral("возвраты"), tables(), objects, {}};
}

} // namespace varnok
