#include "Graf_mod.h"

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

    // Inner joins: a line counts only with its whole chain, including an existing supplier or
    // client row; the partner's own mark is not read here.
    InsPrih = statement(
        "InsPrih",
        sql({"INSERT INTO SVOD (ID_SKLAD, NAME_SKLAD, ID_KATEG, NAME_KATEG, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, "
             "OSTATOK, KOLVO_PRIHOD, PRICE_PRIHOD, DATA_PRIHOD, NAKLAD_PRIHOD, POSTAV, ALL_DATA) "
             "SELECT S.ID_SKLAD, S.NAME_SKALD, G.ID_KATEG, G.NAME_KATEG, T.ID_TOVAR, T.NAME_TOVAR, T.SHIFR, "
             "T.ED_IZM, T.OSTATOK, L.KOLVO_TOVAR, L.PRICE_TOVAR, D.DATE_PRIHOD, D.N_NAKLAD_PRIHOD, D.POSTAVSHIK, "
             "D.DATE_PRIHOD ",
             goodsChain, receiptLines,
             "WHERE T.\"SELECT\" = 'Y' AND D.DATE_PRIHOD BETWEEN :START_PERIOD AND :END_PERIOD "
             "ORDER BY L.ID_TOVAR_PRIHOD"}));
    InsRash = statement(
        "InsRash",
        sql({"INSERT INTO SVOD (ID_SKLAD, NAME_SKLAD, ID_KATEG, NAME_KATEG, ID_TOVAR, NAME_TOVAR, SHIFR, ED_IZM, "
             "OSTATOK, KOLVO_RASHOD, PRICE_RASHOD, DATA_RASHOD, NAKLAD_RASHOD, CLIENT, ALL_DATA) "
             "SELECT S.ID_SKLAD, S.NAME_SKALD, G.ID_KATEG, G.NAME_KATEG, T.ID_TOVAR, T.NAME_TOVAR, T.SHIFR, "
             "T.ED_IZM, T.OSTATOK, L.KOLVO_TOVAR, L.PRICE, D.DATA_SALE, D.N_NAKLAD, D.CLIENT, D.DATA_SALE ",
             goodsChain, saleLines,
             "WHERE T.\"SELECT\" = 'Y' AND D.DATA_SALE BETWEEN :START_PERIOD AND :END_PERIOD "
             "ORDER BY L.ID_TOVAR_SALE"}));

    // One product's rows follow by date, receipts of a day before its sales (they are inserted first).
    SvodQry = query("SvodQry",
                    QStringLiteral("SELECT ID_SKLAD, NAME_SKLAD, ID_KATEG, NAME_KATEG, ID_TOVAR, NAME_TOVAR, SHIFR, "
                                   "ED_IZM, OSTATOK, DATA_PRIHOD, KOLVO_PRIHOD, PRICE_PRIHOD, POSTAV, NAKLAD_PRIHOD, "
                                   "DATA_RASHOD, KOLVO_RASHOD, PRICE_RASHOD, CLIENT, NAKLAD_RASHOD, ALL_DATA "
                                   "FROM SVOD ORDER BY ID_SKLAD, NAME_SKLAD COLLATE RU, ID_KATEG, NAME_KATEG COLLATE RU, "
                                   "ID_TOVAR, NAME_TOVAR COLLATE RU, ALL_DATA, rowid"));

    // The client and supplier names are the copies kept in the documents.
    auto sales = [&](const char *name, const char *order) {
        return query(name, sql({"SELECT S.ID_SKLAD, S.NAME_SKALD, G.ID_KATEG, G.NAME_KATEG, G.SEL, T.ID_TOVAR, "
                                "T.NAME_TOVAR, T.SHIFR, T.OSTATOK, T.\"SELECT\", L.KOLVO_TOVAR, L.PRICE, "
                                "L.ID_TOVAR_SALE, D.DATA_SALE, D.ID_CLIENT, D.CLIENT ",
                                goodsChain, saleLines,
                                "WHERE T.\"SELECT\" = 'Y' AND C.SEL = 'Y' "
                                "AND D.DATA_SALE BETWEEN :START_PERIOD AND :END_PERIOD ORDER BY ",
                                order, ", L.ID_TOVAR_SALE"}));
    };
    ClientRashodQry = sales("ClientRashodQry", "D.ID_CLIENT, D.CLIENT COLLATE RU, D.DATA_SALE");
    DataClientQry = sales("DataClientQry", "D.DATA_SALE, D.ID_CLIENT, D.CLIENT COLLATE RU");
    ClientTovQry = sales("ClientTovQry", "D.CLIENT COLLATE RU, D.ID_CLIENT, T.NAME_TOVAR COLLATE RU, T.ID_TOVAR, D.DATA_SALE");
    TovarRashodQry = sales("TovarRashodQry", "T.ID_TOVAR, T.NAME_TOVAR COLLATE RU, D.DATA_SALE");

    auto receipts = [&](const char *name, const char *order) {
        return query(name, sql({"SELECT S.ID_SKLAD, S.NAME_SKALD, G.ID_KATEG, G.NAME_KATEG, T.ID_TOVAR, "
                                "T.NAME_TOVAR, T.SHIFR, L.KOLVO_TOVAR, L.PRICE_TOVAR, D.DATE_PRIHOD, "
                                "D.ID_POSTAVSHIK, D.POSTAVSHIK ",
                                goodsChain, receiptLines,
                                "WHERE T.\"SELECT\" = 'Y' AND P.SEL = 'Y' "
                                "AND D.DATE_PRIHOD BETWEEN :START_PERIOD AND :END_PERIOD ORDER BY ",
                                order, ", L.ID_TOVAR_PRIHOD"}));
    };
    ClientPrihodQry = receipts("ClientPrihodQry", "D.ID_POSTAVSHIK, D.POSTAVSHIK COLLATE RU, D.DATE_PRIHOD");
    DataPostQry = receipts("DataPostQry", "D.DATE_PRIHOD, D.ID_POSTAVSHIK, D.POSTAVSHIK COLLATE RU");
    PostavTovQry = receipts("PostavTovQry", "D.POSTAVSHIK COLLATE RU, D.ID_POSTAVSHIK, T.NAME_TOVAR COLLATE RU, T.ID_TOVAR, D.DATE_PRIHOD");
    TovarPrihodQry = receipts("TovarPrihodQry", "T.ID_TOVAR, T.NAME_TOVAR COLLATE RU, D.DATE_PRIHOD");

    // The reports walk these once from first to last: sorted once, read a page at a time.
    for (Query *q : {SvodQry, ClientRashodQry, DataClientQry, ClientTovQry, TovarRashodQry, ClientPrihodQry, DataPostQry,
                     PostavTovQry, TovarPrihodQry})
        q->setSpooled(true);
}

} // namespace varnok
