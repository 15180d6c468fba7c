// The stock ledger, and the tables of the warehouse documents that write to it.
//
// How the ledger is read
// ----------------------
// DVIG_TOV holds one row for every change of a product's «Остаток», and nothing else changes
// it: TOVAR.OSTATOK is always the sum of KOLVO over the product's rows (`varnok-cli check`
// proves it). Read it through the view STOCK_MOVES, which has the same columns:
//   DATA_DVIG  the date the change counts on (the document's date);
//   ID_DVIG    the row's creation number, one counter for every kind: the ledger's order is
//              (DATA_DVIG, ID_DVIG), "by date, then by the row's creation within the date";
//   STAMP      when the row was written ("yyyy-MM-dd HH:mm:ss", local time): a stocktaking dated
//              D at time T counts the rows dated before D and those dated D written by T;
//   ID_TOVAR   the product (one warehouse's row);
//   KOLVO      the signed quantity (+ in, - out), whole units for the sales and receipt lines as
//              their rules move stock (the nearest whole number, ties to even);
//   PRICE      the row's price: the receipt line's purchase price, the sales line's sale price,
//              the document line's price (purchase price by default) for the other kinds, the
//              goods card's purchase price for openings and typed corrections;
//   VID        the kind (see stockkind in StockSchema.h): OPEN, PRIH, SALE, KORR, INV, SPIS,
//              PER_OUT, PER_IN, and VOZ_IN, VOZ_BRAK, VOZ_OUT for the returns (ReturnSchema.cpp);
//   ID_DOC     the document's header key in its own table (TOV_KORR's key for a correction,
//              empty for an opening);
//   ID_LINE    the line's key in its own table (a transfer line has two rows, PER_OUT on the
//              sending product and PER_IN on the receiving one).
// The rows of receipt and sales lines are kept by triggers on TOV_PRIH, TOV_SALE and their
// headers, whoever writes them; every other kind is written by the posting routine of its
// document in the same action that moves «Остаток», and taken away by un-posting. A document
// of a new kind posts by adding rows of its own kind to this table: the view stays as it is.
// A database made before the ledger gets, on `upgrade`, one OPEN row per product whose
// quantity the documents do not explain, dated the day before its first document.

#include "StockSchema.h"
#include "SchemaFields.h"
#include "Database.h"
#include "Kopecks.h"
#include "LockDate.h"

#include <QDateTime>

namespace varnok {

namespace {

using namespace columns;

std::vector<TableDef> tables()
{
    std::vector<TableDef> t;
    t.push_back({"DVIG_TOV", "DVIG_TOV.db",
                 {autoinc("ID_DVIG"), date("DATA_DVIG", true), integer("ID_TOVAR"), flt("KOLVO", "0.00"), money("PRICE", "0.00"),
                  str("VID", 10), integer("ID_DOC"), integer("ID_LINE"), str("STAMP", 19)},
                 // A product's rows in ledger order carry what the check and the as-of sums read.
                 {idx("DVIG_TOV_TOVAR", {"ID_TOVAR", "DATA_DVIG", "STAMP", "KOLVO"}),
                  idx("DVIG_TOV_DATA", {"DATA_DVIG", "ID_DVIG"}), idx("DVIG_TOV_LINE", {"VID", "ID_LINE"}),
                  idx("DVIG_TOV_DOC", {"VID", "ID_DOC", "ID_TOVAR"})}});
    t.push_back({"TOV_KORR", "TOV_KORR.db",
                 {autoinc("ID_KORR"), integer("ID_TOVAR"), flt("OST_OLD", "0.00"), flt("OST_NEW", "0.00"),
                  date("DATA_KORR", true), str("STAMP", 19), str("USER_NAME", 50)},
                 {idx("TOV_KORR_ID_TOVAR", {"ID_TOVAR"})}});
    t.push_back({"DOC_INV", "DOC_INV.db",
                 {autoinc("ID_INV"), date("DATA_INV", true), str("TIME_INV", 5), str("N_INV", 10), integer("ID_SKLAD"),
                  str("VSE_GROUP", 1), str("KOMISSIA", 250), name("MOL", 100), str("PROVEDEN", 1)},
                 {idx("DOC_INV_DATA_INV", {"DATA_INV"})}});
    t.push_back({"TOV_INV", "TOV_INV.db",
                 {autoinc("ID_TOV_INV"), integer("ID_INV"), integer("ID_TOVAR"), name("NAME_TOVAR", 200),
                  str("SHIFR", 15), str("ED_IZM", 10), money("PRICE", "0.00"), kept(flt("KOLVO_UCH", "0.00")),
                  flt("KOLVO_FAKT", "0.00"), kept(flt("RAZN", "0.00")), kept(money("SUMMA_RAZN", "0.00"))},
                 {idx("TOV_INV_ID_INV", {"ID_INV", "ID_TOVAR"}), idx("TOV_INV_ID_TOVAR", {"ID_TOVAR"})}});
    t.push_back({"DOC_SPIS", "DOC_SPIS.db",
                 {autoinc("ID_SPIS"), date("DATA_SPIS", true), str("N_SPIS", 10), integer("ID_SKLAD"),
                  str("KOMISSIA", 250), str("PROVEDEN", 1)},
                 {idx("DOC_SPIS_DATA_SPIS", {"DATA_SPIS"})}});
    t.push_back({"TOV_SPIS", "TOV_SPIS.db",
                 {autoinc("ID_TOV_SPIS"), integer("ID_SPIS"), integer("ID_TOVAR"), name("NAME_TOVAR", 200),
                  str("SHIFR", 15), str("ED_IZM", 10), flt("KOLVO", "0.00"), money("PRICE", "0.00"), kept(money("SUMMA", "0.00")),
                  str("PRICHINA", 50)},
                 {idx("TOV_SPIS_ID_SPIS", {"ID_SPIS"}), idx("TOV_SPIS_ID_TOVAR", {"ID_TOVAR"})}});
    t.push_back({"PRICH_SPIS", "PRICH_SPIS.db", {autoinc("ID_PRICH"), name("NAME_PRICH", 50)}, {}});
    t.push_back({"DOC_PEREM", "DOC_PEREM.db",
                 {autoinc("ID_PEREM"), date("DATA_PEREM", true), str("N_PEREM", 10), integer("ID_SKLAD"),
                  integer("ID_SKLAD_TO"), integer("ID_KATEG_TO"), str("PROVEDEN", 1)},
                 {idx("DOC_PEREM_DATA_PEREM", {"DATA_PEREM"})}});
    t.push_back({"TOV_PEREM", "TOV_PEREM.db",
                 {autoinc("ID_TOV_PEREM"), integer("ID_PEREM"), integer("ID_TOVAR"), name("NAME_TOVAR", 200),
                  str("SHIFR", 15), str("ED_IZM", 10), flt("KOLVO", "0.00"), money("PRICE", "0.00"), kept(money("SUMMA", "0.00")),
                  integer("ID_TOVAR_TO")},
                 {idx("TOV_PEREM_ID_PEREM", {"ID_PEREM"}), idx("TOV_PEREM_ID_TOVAR", {"ID_TOVAR"}),
                  idx("TOV_PEREM_ID_TOVAR_TO", {"ID_TOVAR_TO"})}});
    return t;
}

} // namespace

// SQLite's CAST truncates toward zero; the server's rounds to even already.
QString wholeUnitsSql(const QString &q, bool server)
{
    if (server)
        return QStringLiteral("COALESCE(CAST(round(%1) AS bigint), 0)").arg(q);
    return QStringLiteral("COALESCE(CAST(%1 AS INTEGER) + CASE "
                          "WHEN abs(%1 - CAST(%1 AS INTEGER)) > 0.5 "
                          "OR (abs(%1 - CAST(%1 AS INTEGER)) = 0.5 AND CAST(%1 AS INTEGER) % 2 <> 0) "
                          "THEN CASE WHEN %1 > 0 THEN 1 ELSE -1 END ELSE 0 END, 0)")
        .arg(q);
}

namespace {

QString wholeUnits(const QString &q, bool server) { return wholeUnitsSql(q, server); }

QString nowStamp(bool server)
{
    return server ? QStringLiteral("to_char(localtimestamp, 'YYYY-MM-DD HH24:MI:SS')")
                  : QStringLiteral("strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime')");
}

// What differs between the sales and the receipt lines as the ledger sees them.
struct LineSource {
    const char *kind, *lines, *lineKey, *docKey, *price, *docs, *docDate, *sign;
};
const LineSource lineSources[] = {
    {"SALE", "TOV_SALE", "ID_TOVAR_SALE", "ID_SALE", "PRICE", "DOC_SALE", "DATA_SALE", "-"},
    {"PRIH", "TOV_PRIH", "ID_TOVAR_PRIHOD", "ID_PRIHOD_DOC", "PRICE_TOVAR", "DOC_PRIH", "DATE_PRIHOD", ""},
};

QString l(const char *s) { return QString::fromLatin1(s); }

std::vector<SchemaObject> sqliteObjects()
{
    std::vector<SchemaObject> out;
    for (const LineSource &s : lineSources) {
        const QString q = wholeUnits(QStringLiteral("NEW.KOLVO_TOVAR"), false);
        const QString docDate = QStringLiteral("(SELECT %1 FROM %2 WHERE %3 = NEW.%3)").arg(l(s.docDate), l(s.docs), l(s.docKey));
        const QString prefix = QStringLiteral("DVIG_") + l(s.lines);
        out.push_back({SchemaObject::Kind::Trigger, prefix + QStringLiteral("_INS"), l(s.lines),
                       {QStringLiteral("CREATE TRIGGER %1_INS AFTER INSERT ON %2 BEGIN "
                                       "INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, PRICE, VID, ID_DOC, ID_LINE, STAMP) "
                                       "VALUES (%3, NEW.ID_TOVAR, %4(%5), NEW.%6, '%7', NEW.%8, NEW.%9, %10); END")
                            .arg(prefix, l(s.lines), docDate, l(s.sign), q, l(s.price), l(s.kind), l(s.docKey))
                            .arg(l(s.lineKey), nowStamp(false))}});
        out.push_back({SchemaObject::Kind::Trigger, prefix + QStringLiteral("_UPD"), l(s.lines),
                       {QStringLiteral("CREATE TRIGGER %1_UPD AFTER UPDATE OF ID_TOVAR, KOLVO_TOVAR, %2, %3 ON %4 BEGIN "
                                       "UPDATE DVIG_TOV SET DATA_DVIG = %5, ID_TOVAR = NEW.ID_TOVAR, KOLVO = %6(%7), "
                                       "PRICE = NEW.%2, ID_DOC = NEW.%3 WHERE VID = '%8' AND ID_LINE = OLD.%9; END")
                            .arg(prefix, l(s.price), l(s.docKey), l(s.lines), docDate, l(s.sign), q, l(s.kind))
                            .arg(l(s.lineKey))}});
        out.push_back({SchemaObject::Kind::Trigger, prefix + QStringLiteral("_DEL"), l(s.lines),
                       {QStringLiteral("CREATE TRIGGER %1_DEL AFTER DELETE ON %2 BEGIN "
                                       "DELETE FROM DVIG_TOV WHERE VID = '%3' AND ID_LINE = OLD.%4; END")
                            .arg(prefix, l(s.lines), l(s.kind), l(s.lineKey))}});
        const QString docPrefix = QStringLiteral("DVIG_") + l(s.docs);
        out.push_back({SchemaObject::Kind::Trigger, docPrefix + QStringLiteral("_DATE"), l(s.docs),
                       {QStringLiteral("CREATE TRIGGER %1_DATE AFTER UPDATE OF %2 ON %3 BEGIN "
                                       "UPDATE DVIG_TOV SET DATA_DVIG = NEW.%2 WHERE VID = '%4' AND ID_DOC = NEW.%5; END")
                            .arg(docPrefix, l(s.docDate), l(s.docs), l(s.kind), l(s.docKey))}});
    }
    return out;
}

std::vector<SchemaObject> serverObjects()
{
    std::vector<SchemaObject> out;
    for (const LineSource &s : lineSources) {
        const QString lines = l(s.lines).toLower(), docs = l(s.docs).toLower(), lineKey = l(s.lineKey).toLower(),
                      docKey = l(s.docKey).toLower(), price = l(s.price).toLower(), docDate = l(s.docDate).toLower();
        const QString q = wholeUnits(QStringLiteral("NEW.kolvo_tovar"), true);
        const QString dateOf = QStringLiteral("(SELECT %1 FROM %2 WHERE %3 = NEW.%3)").arg(docDate, docs, docKey);
        const QString fn = QStringLiteral("dvig_") + lines;
        out.push_back({SchemaObject::Kind::Function, fn, {},
                       {QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
                                       "IF TG_OP = 'INSERT' THEN "
                                       "INSERT INTO dvig_tov (data_dvig, id_tovar, kolvo, price, vid, id_doc, id_line, stamp) "
                                       "VALUES (%2, NEW.id_tovar, %3(%4), NEW.%5, '%6', NEW.%7, NEW.%8, %9); "
                                       "ELSIF TG_OP = 'UPDATE' THEN "
                                       "UPDATE dvig_tov SET data_dvig = %2, id_tovar = NEW.id_tovar, kolvo = %3(%4), "
                                       "price = NEW.%5, id_doc = NEW.%7 WHERE vid = '%6' AND id_line = OLD.%8; "
                                       "ELSE DELETE FROM dvig_tov WHERE vid = '%6' AND id_line = OLD.%8; END IF; "
                                       "RETURN NULL; END$$")
                            .arg(fn, dateOf, l(s.sign), q, price, l(s.kind), docKey, lineKey)
                            .arg(nowStamp(true))}});
        out.push_back({SchemaObject::Kind::Trigger, fn, lines,
                       {QStringLiteral("CREATE TRIGGER %1 AFTER INSERT OR DELETE OR UPDATE OF id_tovar, kolvo_tovar, %2, %3 "
                                       "ON %4 FOR EACH ROW EXECUTE FUNCTION %1()")
                            .arg(fn, price, docKey, lines)}});
        const QString dfn = QStringLiteral("dvig_") + docs + QStringLiteral("_date");
        out.push_back({SchemaObject::Kind::Function, dfn, {},
                       {QStringLiteral("CREATE OR REPLACE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
                                       "UPDATE dvig_tov SET data_dvig = NEW.%2 WHERE vid = '%3' AND id_doc = NEW.%4; "
                                       "RETURN NULL; END$$")
                            .arg(dfn, docDate, l(s.kind), docKey)}});
        out.push_back({SchemaObject::Kind::Trigger, dfn, docs,
                       {QStringLiteral("CREATE TRIGGER %1 AFTER UPDATE OF %2 ON %3 FOR EACH ROW EXECUTE FUNCTION %1()")
                            .arg(dfn, docDate, docs)}});
    }
    return out;
}

std::vector<SchemaObject> objects(bool server)
{
    std::vector<SchemaObject> out = server ? serverObjects() : sqliteObjects();
    out.push_back({SchemaObject::Kind::View, server ? QStringLiteral("stock_moves") : QStringLiteral("STOCK_MOVES"), {},
                   {QStringLiteral("CREATE VIEW STOCK_MOVES AS SELECT DATA_DVIG, ID_DVIG, STAMP, ID_TOVAR, KOLVO, PRICE, "
                                   "VID, ID_DOC, ID_LINE FROM DVIG_TOV")}});
    return out;
}

// A database that held goods and documents before the ledger: the lines' rows in the order the
// documents' dates give (receipts before sales within a day, then by line), and before them one
// opening row per product for what they do not explain.
void addOpeningRows(Database &db)
{
    const bool server = db.isServer();
    const QString stamp = ledgerStampNow();
    const QString opening = openingDate(db).toString(Qt::ISODate);
    auto sumOf = [&](const char *lines) {
        return QStringLiteral("COALESCE((SELECT SUM(%1) FROM %2 L WHERE L.ID_TOVAR = T.ID_TOVAR), 0)")
            .arg(wholeUnits(QStringLiteral("L.KOLVO_TOVAR"), server), l(lines));
    };
    const QString open = QStringLiteral("COALESCE(T.OSTATOK, 0) - %1 + %2").arg(sumOf("TOV_PRIH"), sumOf("TOV_SALE"));
    auto st = db.prepare(QStringLiteral("INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, PRICE, VID, STAMP) "
                                        "SELECT ?1, ID_TOVAR, Q, PRICE_PRIH, 'OPEN', ?2 FROM (SELECT T.ID_TOVAR, "
                                        "T.PRICE_PRIH, %1 AS Q FROM TOVAR T) AS O WHERE Q <> 0 ORDER BY ID_TOVAR")
                             .arg(open));
    st.bind(1, opening);
    st.bind(2, stamp);
    st.run();
    QStringList parts;
    for (const LineSource &s : lineSources)
        parts << QStringLiteral("SELECT D.%1 AS DATA_DVIG, L.ID_TOVAR, %2(%3) AS KOLVO, L.%4 AS PRICE, '%5' AS VID, "
                                "L.%6 AS ID_DOC, L.%7 AS ID_LINE, %8 AS K FROM %9 L LEFT JOIN %10 D ON D.%6 = L.%6")
                     .arg(l(s.docDate), l(s.sign), wholeUnits(QStringLiteral("L.KOLVO_TOVAR"), server), l(s.price),
                          l(s.kind), l(s.docKey), l(s.lineKey), QString::number(s.sign[0] ? 2 : 1), l(s.lines))
                     .arg(l(s.docs));
    auto lines = db.prepare(QStringLiteral("INSERT INTO DVIG_TOV (DATA_DVIG, ID_TOVAR, KOLVO, PRICE, VID, ID_DOC, "
                                           "ID_LINE, STAMP) SELECT DATA_DVIG, ID_TOVAR, KOLVO, PRICE, VID, ID_DOC, "
                                           "ID_LINE, ?1 FROM (%1) AS U ORDER BY DATA_DVIG, K, ID_LINE")
                                .arg(parts.join(QStringLiteral(" UNION ALL "))));
    lines.bind(1, stamp);
    lines.run();
}

} // namespace

QString ledgerStamp(const QDateTime &when) { return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")); }
QString ledgerStampNow() { return ledgerStamp(QDateTime::currentDateTime()); }

QDate openingDate(Database &db)
{
    auto st = db.prepare(QStringLiteral("SELECT MIN(D) FROM (SELECT MIN(DATA_SALE) AS D FROM DOC_SALE "
                                        "UNION ALL SELECT MIN(DATE_PRIHOD) FROM DOC_PRIH) AS M"));
    QDate first;
    if (st.step())
        first = QDate::fromString(st.value(0).toString().left(10), Qt::ISODate);
    return first.isValid() ? first.addDays(-1) : QDate::currentDate();
}

QString storedSumDiffersSql(const QString &column, const QString &sum)
{
    return QStringLiteral("NOT (%1 IS NULL AND %2 IS NULL) AND (%1 IS NULL OR %2 IS NULL OR %1 <> %2)").arg(column, sum);
}

namespace {

// The draft write-offs', transfers' and stocktakings' line sums an older program stored as the
// product of two doubles, a kopeck off the printed ones now and then, put to the present rule.
// A posted document keeps the sums it was posted with; a draft the lock date closes is left.
int mendLineSums(Database &db, bool dry)
{
    struct Lines {
        const char *lines, *docs, *key, *date, *column, *quantity;
    };
    const Lines all[] = {{"TOV_SPIS", "DOC_SPIS", "ID_SPIS", "DATA_SPIS", "SUMMA", "KOLVO"},
                         {"TOV_PEREM", "DOC_PEREM", "ID_PEREM", "DATA_PEREM", "SUMMA", "KOLVO"},
                         {"TOV_INV", "DOC_INV", "ID_INV", "DATA_INV", "SUMMA_RAZN", "KOLVO_FAKT - KOLVO_UCH"}};
    const QDate lock = lockDate(db);
    int n = 0;
    for (const Lines &l : all) {
        const QString column = QString::fromLatin1(l.column);
        const QString sum = lineSumSql(QString::fromLatin1(l.quantity), QStringLiteral("PRICE"), db.isServer());
        const QString where = QStringLiteral("%1 IN (SELECT %1 FROM %2 WHERE COALESCE(PROVEDEN, '') <> '+' AND "
                                             "(%3 IS NULL OR %3 > ?1)) AND %4")
                                  .arg(QString::fromLatin1(l.key), QString::fromLatin1(l.docs), QString::fromLatin1(l.date),
                                       storedSumDiffersSql(column, sum));
        auto st = db.prepare(dry ? QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(QString::fromLatin1(l.lines), where)
                                 : QStringLiteral("UPDATE %1 SET %2 = %3 WHERE %4")
                                       .arg(QString::fromLatin1(l.lines), column, sum, where));
        st.bind(1, lock.isValid() ? lock.toString(Qt::ISODate) : QString());
        if (dry) {
            st.step();
            n += int(st.int64(0));
        } else {
            st.run();
            n += db.changes();
        }
    }
    return n;
}

} // namespace

SchemaFeature stockFeature()
{
    SchemaFeature f{QStringLiteral("складской учёт"), tables(), objects, addOpeningRows};
    f.mend = mendLineSums;
    return f;
}

} // namespace varnok
