/*
 * Keeps one table of ledger kinds and turns it into SQL that finds the number and remark for a
 * ledger row. The table starts from fixed entries and is completed from the warehouse documents'
 * own descriptions, then kept for the life of the program. ledgerNumberSql and ledgerNoteSql fold
 * it into a single CASE expression, leaving out kinds whose tables the given database lacks. The
 * fragments refer to the ledger row by the alias M, so a query using them must give its ledger
 * table that alias.
 */
#include "LedgerKinds.h"

#include "Database.h"
#include "StockDocuments.h"
#include "StockSchema.h"

#include <algorithm>

namespace varnok {

namespace {

// A scalar subquery tied to the row M: docValue("N_NAKLAD", "DOC_SALE", "ID_SALE") gives (SELECT
// D.N_NAKLAD FROM DOC_SALE D WHERE D.ID_SALE = M.ID_DOC). It yields NULL when the document is
// gone.
QString docValue(const char *column, const char *table, const char *key)
{
    return QStringLiteral("(SELECT D.%1 FROM %2 D WHERE D.%3 = M.ID_DOC)")
        .arg(QLatin1String(column), QLatin1String(table), QLatin1String(key));
}

// The fixed entries come first and the document kinds are merged in after them, so a title given
// here wins over the document's own.
std::vector<LedgerKindInfo> build()
{
    using namespace stockkind;
    // The party as the document holds it, the one of its card when the document has no name.
    const QString supplier = QStringLiteral("(SELECT COALESCE(NULLIF(D.POSTAVSHIK, ''), P.POSTAVSHIK) FROM DOC_PRIH D "
                                            "LEFT JOIN POSTAVS P ON P.ID_POSTAVSHIK = D.ID_POSTAVSHIK "
                                            "WHERE D.ID_PRIHOD_DOC = M.ID_DOC)");
    const QString client = QStringLiteral("(SELECT COALESCE(NULLIF(D.CLIENT, ''), C.CLIENT) FROM DOC_SALE D "
                                          "LEFT JOIN CLIENT C ON C.ID_CLIENT = D.ID_CLIENT WHERE D.ID_SALE = M.ID_DOC)");
    // The prefix goes into the SQL as a quoted literal, so it must hold no apostrophe. The inner
    // join yields NULL when the warehouse's card is gone.
    auto warehouse = [](const char *prefix, const char *column) {
        return QStringLiteral("(SELECT '%1' || S.NAME_SKALD FROM DOC_PEREM D JOIN SKLAD S ON S.ID_SKLAD = D.%2 "
                              "WHERE D.ID_PEREM = M.ID_DOC)")
            .arg(QString::fromUtf8(prefix), QLatin1String(column));
    };
    // The last list of an entry must name each table its two fragments read, since caseOf tests
    // nothing else before using them.
    std::vector<LedgerKindInfo> k = {
        {QString(opening), QStringLiteral("Начальный остаток"), {}, {}, {}},
        {QString(receipt), QStringLiteral("Приход"), docValue("N_NAKLAD_PRIHOD", "DOC_PRIH", "ID_PRIHOD_DOC"), supplier,
         {QStringLiteral("DOC_PRIH"), QStringLiteral("POSTAVS")}},
        {QString(sale), QStringLiteral("Расход"), docValue("N_NAKLAD", "DOC_SALE", "ID_SALE"), client,
         {QStringLiteral("DOC_SALE"), QStringLiteral("CLIENT")}},
        {QString(correction), QStringLiteral("Изменение остатка"), {},
         QStringLiteral("(SELECT CASE WHEN D.USER_NAME <> '' THEN 'пользователь ' || D.USER_NAME END "
                        "FROM TOV_KORR D WHERE D.ID_KORR = M.ID_DOC)"),
         {QStringLiteral("TOV_KORR")}},
        {QString(count), QStringLiteral("Инвентаризация"), {}, {}, {}},
        {QString(writeOff), QStringLiteral("Списание"), {},
         QStringLiteral("(SELECT D.PRICHINA FROM TOV_SPIS D WHERE D.ID_TOV_SPIS = M.ID_LINE)"),
         {QStringLiteral("TOV_SPIS")}},
        {QString(transferOut), QStringLiteral("Перемещение (отгрузка)"), {}, warehouse("на склад ", "ID_SKLAD_TO"),
         {QStringLiteral("DOC_PEREM"), QStringLiteral("SKLAD")}},
        {QString(transferIn), QStringLiteral("Перемещение (поступление)"), {}, warehouse("со склада ", "ID_SKLAD"),
         {QStringLiteral("DOC_PEREM"), QStringLiteral("SKLAD")}},
        {QString(returnIn), QStringLiteral("Возврат от покупателя"), docValue("N_VOZP", "DOC_VOZP", "ID_VOZP"),
         QStringLiteral("(SELECT COALESCE(NULLIF(D.CLIENT, ''), C.CLIENT) FROM DOC_VOZP D "
                        "LEFT JOIN CLIENT C ON C.ID_CLIENT = D.ID_CLIENT WHERE D.ID_VOZP = M.ID_DOC)"),
         {QStringLiteral("DOC_VOZP"), QStringLiteral("CLIENT")}},
        // A customer's return of defective goods: back in and written off in the same posting.
        {QStringLiteral("VOZ_BRAK"), QStringLiteral("Списание брака при возврате"),
         docValue("N_VOZP", "DOC_VOZP", "ID_VOZP"), QStringLiteral("'брак'"), {QStringLiteral("DOC_VOZP")}},
        {QString(returnOut), QStringLiteral("Возврат поставщику"), docValue("N_VOZV", "DOC_VOZV", "ID_VOZV"),
         QStringLiteral("(SELECT COALESCE(NULLIF(D.POSTAVSHIK, ''), P.POSTAVSHIK) FROM DOC_VOZV D "
                        "LEFT JOIN POSTAVS P ON P.ID_POSTAVSHIK = D.ID_POSTAVSHIK WHERE D.ID_VOZV = M.ID_DOC)"),
         {QStringLiteral("DOC_VOZV"), QStringLiteral("POSTAVS")}},
    };
    // The warehouse documents' numbers, and kinds of documents that are theirs alone.
    for (const StockDocKind *d : stockDocKinds())
        for (const StockDocKind::Move &m : d->moves) {
            auto it = std::find_if(k.begin(), k.end(), [&](const LedgerKindInfo &i) { return i.kind == m.kind; });
            // insert may move the whole vector, so the iterator is taken anew from its result.
            if (it == k.end())
                it = k.insert(k.end(), {m.kind, d->title, {}, {}, {}});
            // A number already set stays, so the first document kind that has a given movement
            // kind supplies it. The table added here then decides about the note too, as caseOf
            // asks for all of an entry's tables whichever field it reads.
            if (it->number.isEmpty()) {
                it->number = QStringLiteral("(SELECT D.%1 FROM %2 D WHERE D.%3 = M.ID_DOC)")
                                 .arg(d->numberField, d->docTable, d->docKey);
                if (!it->tables.contains(d->docTable))
                    it->tables << d->docTable;
            }
        }
    return k;
}

// The member pointer chooses the field, number or note, so both expressions follow the same rules.
QString caseOf(Database &db, QString LedgerKindInfo::*what)
{
    QString out = QStringLiteral("CASE M.VID");
    bool any = false;
    for (const LedgerKindInfo &i : ledgerKinds()) {
        if ((i.*what).isEmpty() ||
            !std::all_of(i.tables.begin(), i.tables.end(), [&](const QString &t) { return db.tableExists(t); }))
            continue;
        out += QStringLiteral(" WHEN '%1' THEN %2").arg(i.kind, i.*what);
        any = true;
    }
    // A CASE without a single WHEN is not valid SQL, hence the plain NULL. There is no ELSE, so a
    // kind that was skipped gives NULL as well.
    return any ? out + QStringLiteral(" END") : QStringLiteral("NULL");
}

} // namespace

const std::vector<LedgerKindInfo> &ledgerKinds()
{
    // Built on the first call and not changed afterwards, so references to it and its entries stay
    // valid.
    static const std::vector<LedgerKindInfo> kinds = build();
    return kinds;
}

QString ledgerKindTitle(const QString &kind)
{
    for (const LedgerKindInfo &i : ledgerKinds())
        if (i.kind == kind)
            return i.title;
    return kind;
}

QString ledgerNumberSql(Database &db) { return caseOf(db, &LedgerKindInfo::number); }
QString ledgerNoteSql(Database &db) { return caseOf(db, &LedgerKindInfo::note); }

} // namespace varnok
