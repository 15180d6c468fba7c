#include "Graf_mod.h"

#include "Engine.h"

namespace varnok {

TDataModule4 *DataModule4 = nullptr;

namespace {

// Warehouse -> group -> product: every goods report reaches its lines along this chain.
const char *const goodsChain = "FROM SKLAD S JOIN \"GROUP\" G ON G.ID_SKLAD = S.ID_SKLAD "
                               "JOIN TOVAR T ON T.ID_KATEG = G.ID_KATEG ";

const char *const saleLines = "JOIN TOV_SALE L ON L.ID_TOVAR = T.ID_TOVAR JOIN DOC_SALE D ON D.ID_SALE = L.ID_SALE "
                              "JOIN CLIENT C ON C.ID_CLIENT = D.ID_CLIENT ";

const char *const receiptLines = "JOIN TOV_PRIH L ON L.ID_TOVAR = T.ID_TOVAR "
                                 "JOIN DOC_PRIH D ON D.ID_PRIHOD_DOC = L.ID_PRIHOD_DOC "
                                 "JOIN POSTAVS P ON P.ID_POSTAVSHIK = D.ID_POSTAVSHIK ";

// The same lines reached from the other end, for the first page of a report in an order an
// index gives: the goods in turn, a partner's documents in turn, or the period's days in turn.
// The joins are written in the order they are to be walked.
const char *const salesByGoods = "FROM TOVAR T CROSS JOIN TOV_SALE L ON L.ID_TOVAR = T.ID_TOVAR "
                                 "CROSS JOIN DOC_SALE D ON D.ID_SALE = L.ID_SALE "
                                 "CROSS JOIN CLIENT C ON C.ID_CLIENT = D.ID_CLIENT ";
const char *const salesByDocuments = "CROSS JOIN CLIENT C ON C.ID_CLIENT = D.ID_CLIENT "
                                     "CROSS JOIN TOV_SALE L ON L.ID_SALE = D.ID_SALE "
                                     "CROSS JOIN TOVAR T ON T.ID_TOVAR = L.ID_TOVAR ";
const char *const receiptsByGoods = "FROM TOVAR T CROSS JOIN TOV_PRIH L ON L.ID_TOVAR = T.ID_TOVAR "
                                    "CROSS JOIN DOC_PRIH D ON D.ID_PRIHOD_DOC = L.ID_PRIHOD_DOC "
                                    "CROSS JOIN POSTAVS P ON P.ID_POSTAVSHIK = D.ID_POSTAVSHIK ";
const char *const receiptsByDocuments = "CROSS JOIN POSTAVS P ON P.ID_POSTAVSHIK = D.ID_POSTAVSHIK "
                                        "CROSS JOIN TOV_PRIH L ON L.ID_PRIHOD_DOC = D.ID_PRIHOD_DOC "
                                        "CROSS JOIN TOVAR T ON T.ID_TOVAR = L.ID_TOVAR ";
const char *const groupAndWarehouse = "CROSS JOIN \"GROUP\" G ON G.ID_KATEG = T.ID_KATEG "
                                      "CROSS JOIN SKLAD S ON S.ID_SKLAD = G.ID_SKLAD ";

// Walking the goods in turn reads every year of their lines: it pays only when the period holds
// a good share of the partners' documents (a twentieth and more); a shorter one is sooner
// sorted whole.
const char *const salesWorthGoods =
    "SELECT 20 * (SELECT count(*) FROM DOC_SALE D JOIN CLIENT C ON C.ID_CLIENT = D.ID_CLIENT "
    "WHERE C.SEL = 'Y' AND D.DATA_SALE BETWEEN :START_PERIOD AND :END_PERIOD) >= (SELECT count(*) FROM DOC_SALE)";
const char *const receiptsWorthGoods =
    "SELECT 20 * (SELECT count(*) FROM DOC_PRIH D JOIN POSTAVS P ON P.ID_POSTAVSHIK = D.ID_POSTAVSHIK "
    "WHERE P.SEL = 'Y' AND D.DATE_PRIHOD BETWEEN :START_PERIOD AND :END_PERIOD) >= (SELECT count(*) FROM DOC_PRIH)";

QString sql(std::initializer_list<const char *> parts)
{
    QString s;
    for (const char *p : parts)
        s += QString::fromUtf8(p);
    return s;
}

} // namespace

TDataModule4::TDataModule4(Database &db, QObject *parent) : QObject(parent), db_(db)
{
    setObjectName(QStringLiteral("DataModule4"));
    auto statement = [&](const char *name, const QString &text) {
        auto *st = new Statement(db, QString::fromLatin1(name), this);
        st->setSql(text);
        return st;
    };
    auto query = [&](const char *name, const QString &text) {
        auto *q = new Query(db, QString::fromLatin1(name), this);
        q->setSql(text);
        return q;
    };

    ClearSvod = statement("ClearSvod", QStringLiteral("DELETE FROM SVOD"));

    // On SQLite every period query walks its joins in the order written: the period's documents
    // by their date index, their lines by document, then the goods, groups and warehouses by key.
    // Left to itself the planner turns to the goods first (once per warehouse) as soon as a file
    // has statistics, or before it has any; this plan reads only the period's lines on files of
    // every size. A server plans the plain joins with statistics it keeps itself.
    const bool sqlite = db.engine() && !db.engine()->isServer();
    auto hasIndex = [&](const char *table, const char *index) {
        return db.engine() && db.engine()->indexNames(QString::fromLatin1(table)).contains(QString::fromLatin1(index));
    };
    const QByteArray salesByDays = hasIndex("DOC_SALE", "DOC_SALE_DATA_SALE")
                                       ? "FROM DOC_SALE D INDEXED BY DOC_SALE_DATA_SALE "
                                       : "FROM DOC_SALE D ";
    const QByteArray receiptsByDays = hasIndex("DOC_PRIH", "DOC_PRIH_DATE_PRIHOD")
                                          ? "FROM DOC_PRIH D INDEXED BY DOC_PRIH_DATE_PRIHOD "
                                          : "FROM DOC_PRIH D ";
    const QByteArray salesFrom = sqlite ? salesByDays + salesByDocuments + groupAndWarehouse
                                        : QByteArray(goodsChain) + saleLines;
    const QByteArray receiptsFrom = sqlite ? receiptsByDays + receiptsByDocuments + groupAndWarehouse
                                           : QByteArray(goodsChain) + receiptLines;

    // Inner joins: a line counts only with its whole chain, including an existing supplier or
    // client row; the partner's own mark is not read here.
    InsPrih = statement(
        "InsPrih",
        sql({"INSERT INTO SVOD (ID_SKLAD, NAME_SKLAD, ID_KATEG, NAME_KATEG, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, "
             "OSTATOK, KOLVO_PRIHOD, PRICE_PRIHOD, DATA_PRIHOD, NAKLAD_PRIHOD, POSTAV, ALL_DATA) "
             "SELECT S.ID_SKLAD, S.NAME_SKALD, G.ID_KATEG, G.NAME_KATEG, T.ID_TOVAR, T.NAME_TOVAR, T.SHIFR, "
             "T.ED_IZM, T.OSTATOK, L.KOLVO_TOVAR, L.PRICE_TOVAR, D.DATE_PRIHOD, D.N_NAKLAD_PRIHOD, D.POSTAVSHIK, "
             "D.DATE_PRIHOD ",
             receiptsFrom.constData(),
             "WHERE T.\"SELECT\" = 'Y' AND D.DATE_PRIHOD BETWEEN :START_PERIOD AND :END_PERIOD "
             "ORDER BY L.ID_TOVAR_PRIHOD"}));
    InsRash = statement(
        "InsRash",
        sql({"INSERT INTO SVOD (ID_SKLAD, NAME_SKLAD, ID_KATEG, NAME_KATEG, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, "
             "OSTATOK, KOLVO_RASHOD, PRICE_RASHOD, DATA_RASHOD, NAKLAD_RASHOD, CLIENT, ALL_DATA) "
             "SELECT S.ID_SKLAD, S.NAME_SKALD, G.ID_KATEG, G.NAME_KATEG, T.ID_TOVAR, T.NAME_TOVAR, T.SHIFR, "
             "T.ED_IZM, T.OSTATOK, L.KOLVO_TOVAR, L.PRICE, D.DATA_SALE, D.N_NAKLAD, D.CLIENT, D.DATA_SALE ",
             salesFrom.constData(),
             "WHERE T.\"SELECT\" = 'Y' AND D.DATA_SALE BETWEEN :START_PERIOD AND :END_PERIOD "
             "ORDER BY L.ID_TOVAR_SALE"}));

    // One product's rows follow by date, receipts of a day before its sales (they are inserted first).
    SvodQry = query("SvodQry",
                    QStringLiteral("SELECT ID_SKLAD, NAME_SKLAD, ID_KATEG, NAME_KATEG, ID_TOVAR, NAME_TOVAR, SHIFR, "
                                   "ED_IZM, OSTATOK, DATA_PRIHOD, KOLVO_PRIHOD, PRICE_PRIHOD, POSTAV, NAKLAD_PRIHOD, "
                                   "DATA_RASHOD, KOLVO_RASHOD, PRICE_RASHOD, CLIENT, NAKLAD_RASHOD, ALL_DATA "
                                   "FROM SVOD ORDER BY ID_SKLAD, NAME_SKLAD COLLATE RU, ID_KATEG, NAME_KATEG COLLATE RU, "
                                   "ID_TOVAR, NAME_TOVAR COLLATE RU, ALL_DATA, rowid"));

    // The client and supplier names are the copies kept in the documents. Each report query
    // whose order an index gives has a lead for its first page (see Query::setLead).
    enum class Lead { None, Goods, Partners, Days };
    // The goods' lines are walked along their index by product and document, which gives each
    // line's date before the line is read; the planner alone takes the one by product. A file
    // made before that index walks by product alone.
    auto walkGoods = [&](const char *walk, const char *lines, const char *index) {
        QByteArray s(walk);
        if (db.engine() && db.engine()->indexNames(QString::fromLatin1(lines)).contains(QString::fromLatin1(index)))
            s.replace(QByteArray(lines) + " L ", QByteArray(lines) + " L INDEXED BY " + index + ' ');
        return s;
    };
    // A sales report and a receipts report differ only in these pieces of their text.
    struct Side {
        const char *columns;
        QByteArray from;
        const char *where;
        const char *lineKey;
        QByteArray byGoods;
        const char *byPartners;
        const char *byDays;
        const char *byDocuments;
        const char *worthGoods;
    };
    const Side salesSide{"SELECT S.ID_SKLAD, S.NAME_SKALD, G.ID_KATEG, G.NAME_KATEG, G.SEL, T.ID_TOVAR, "
                         "T.NAME_TOVAR, T.SHIFR, T.OSTATOK, T.\"SELECT\", L.KOLVO_TOVAR, L.PRICE, "
                         "L.ID_TOVAR_SALE, D.DATA_SALE, D.ID_CLIENT, D.CLIENT ",
                         salesFrom,
                         "WHERE T.\"SELECT\" = 'Y' AND C.SEL = 'Y' "
                         "AND D.DATA_SALE BETWEEN :START_PERIOD AND :END_PERIOD ORDER BY ",
                         ", L.ID_TOVAR_SALE",
                         walkGoods(salesByGoods, "TOV_SALE", "TOV_SALE_TOVAR_SALE"),
                         "FROM DOC_SALE D INDEXED BY DOC_SALE_ID_CLIENT ",
                         "FROM DOC_SALE D INDEXED BY DOC_SALE_DATA_SALE ",
                         salesByDocuments,
                         salesWorthGoods};
    const Side receiptsSide{"SELECT S.ID_SKLAD, S.NAME_SKALD, G.ID_KATEG, G.NAME_KATEG, T.ID_TOVAR, "
                            "T.NAME_TOVAR, T.SHIFR, L.KOLVO_TOVAR, L.PRICE_TOVAR, D.DATE_PRIHOD, "
                            "D.ID_POSTAVSHIK, D.POSTAVSHIK ",
                            receiptsFrom,
                            "WHERE T.\"SELECT\" = 'Y' AND P.SEL = 'Y' "
                            "AND D.DATE_PRIHOD BETWEEN :START_PERIOD AND :END_PERIOD ORDER BY ",
                            ", L.ID_TOVAR_PRIHOD",
                            walkGoods(receiptsByGoods, "TOV_PRIH", "TOV_PRIH_TOVAR_DOC"),
                            "FROM DOC_PRIH D INDEXED BY DOC_PRIH_ID_POSTAVSHIK ",
                            "FROM DOC_PRIH D INDEXED BY DOC_PRIH_DATE_PRIHOD ",
                            receiptsByDocuments,
                            receiptsWorthGoods};
    auto report = [&](const Side &side, const char *name, const char *order, Lead lead) {
        Query *q = query(name, sql({side.columns, side.from.constData(), side.where, order, side.lineKey}));
        if (lead == Lead::Goods)
            q->setLead(
                sql({side.columns, side.byGoods.constData(), groupAndWarehouse, side.where, order, side.lineKey}),
                QString::fromLatin1(side.worthGoods));
        else if (lead != Lead::None)
            q->setLead(sql({side.columns, lead == Lead::Partners ? side.byPartners : side.byDays, side.byDocuments,
                            groupAndWarehouse, side.where, order, side.lineKey}));
        return q;
    };
    auto sales = [&](const char *name, const char *order, Lead lead) { return report(salesSide, name, order, lead); };
    auto receipts = [&](const char *name, const char *order, Lead lead) {
        return report(receiptsSide, name, order, lead);
    };
    ClientRashodQry = sales("ClientRashodQry", "D.ID_CLIENT, D.CLIENT COLLATE RU, D.DATA_SALE", Lead::Partners);
    DataClientQry = sales("DataClientQry", "D.DATA_SALE, D.ID_CLIENT, D.CLIENT COLLATE RU", Lead::Days);
    ClientTovQry = sales("ClientTovQry", "D.CLIENT COLLATE RU, D.ID_CLIENT, T.NAME_TOVAR COLLATE RU, T.ID_TOVAR, D.DATA_SALE",
                         Lead::None);
    TovarRashodQry = sales("TovarRashodQry", "T.ID_TOVAR, T.NAME_TOVAR COLLATE RU, D.DATA_SALE", Lead::Goods);

    ClientPrihodQry = receipts("ClientPrihodQry", "D.ID_POSTAVSHIK, D.POSTAVSHIK COLLATE RU, D.DATE_PRIHOD", Lead::Partners);
    DataPostQry = receipts("DataPostQry", "D.DATE_PRIHOD, D.ID_POSTAVSHIK, D.POSTAVSHIK COLLATE RU", Lead::Days);
    PostavTovQry = receipts("PostavTovQry",
                            "D.POSTAVSHIK COLLATE RU, D.ID_POSTAVSHIK, T.NAME_TOVAR COLLATE RU, T.ID_TOVAR, D.DATE_PRIHOD",
                            Lead::None);
    TovarPrihodQry = receipts("TovarPrihodQry", "T.ID_TOVAR, T.NAME_TOVAR COLLATE RU, D.DATE_PRIHOD", Lead::Goods);

    // The reports walk these once from first to last: sorted once, read a page at a time.
    for (Query *q : {SvodQry, ClientRashodQry, DataClientQry, ClientTovQry, TovarRashodQry, ClientPrihodQry, DataPostQry,
                     PostavTovQry, TovarPrihodQry})
        q->setSpooled(true);
}

} // namespace varnok
