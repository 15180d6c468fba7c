/*
 * Builds the tables, data sources and prepared queries of the goods and sales side, and links them
 * into master and detail chains. A warehouse leads to its groups and money registers, a group to
 * its goods, a product to its declarations, receipts and sales; a sales document leads to its
 * lines, totals and report. Each link goes through a DataSource, so a master's source has to be
 * created before the detail that takes it. The main datasets are opened at the end of the wiring,
 * while the totals, the report and the sales line's declarations are left closed here.
 */
#include "Dat_mod1.h"
#include "FirmDetails.h"

namespace varnok {

// The constructor does not touch this pointer, so creating a module does not by itself make it
// non-null.
TDataModule2 *DataModule2 = nullptr;

TDataModule2::TDataModule2(Database &db, QObject *parent) : QObject(parent), db_(db)
{
    setObjectName(QStringLiteral("DataModule2"));
    // The first name is the component's, the second the stored table's; they can differ, as
    // SkaldTable and SKLAD.db do. The module is passed as parent to the tables and sources made
    // here.
    auto table = [&](const char *name, const char *stored) {
        return new Table(db, QString::fromLatin1(name), QString::fromLatin1(stored), this);
    };
    auto source = [&](const char *name, Dataset *ds) { return new DataSource(QString::fromLatin1(name), ds, this); };

    SkaldTable = table("SkaldTable", "SKLAD.db");
    SkladSr = source("SkladSr", SkaldTable);

    KategTable = table("KategTable", "GROUP.db");
    KategTable->setIndexFields({QStringLiteral("ID_SKLAD")});
    // The same warehouse source also drives PrMoneyTable and RasMoneyTable below, so a move to
    // another warehouse concerns three details at once.
    KategTable->setMasterSource(SkladSr, QStringLiteral("ID_SKLAD"));
    KategSr = source("KategSr", KategTable);

    TovarTable = table("TovarTable", "TOVAR.db");
    // The index begins with the link field ID_KATEG and goes on with NAME_TOVAR, so the goods of
    // one group lie together in name order.
    TovarTable->setIndexFields({QStringLiteral("ID_KATEG"), QStringLiteral("NAME_TOVAR")});
    TovarTable->setMasterSource(KategSr, QStringLiteral("ID_KATEG"));
    TovarSr = source("TovarSr", TovarTable);

    DeclTable = table("DeclTable", "DEKLAR.db");
    DeclTable->setIndexFields({QStringLiteral("ID_TOVAR")});
    DeclTable->setMasterSource(TovarSr, QStringLiteral("ID_TOVAR"));
    DeclSr = source("DeclSr", DeclTable);

    DocTable = table("DocTable", "DOC_SALE.db");
    DocTable->setIndexFields({QStringLiteral("DATA_SALE")});
    DocSr = source("DocSr", DocTable);

    SaleTable = table("SaleTable", "TOV_SALE.db");
    SaleTable->setIndexFields({QStringLiteral("ID_SALE")});
    SaleTable->setMasterSource(DocSr, QStringLiteral("ID_SALE"));
    SaleSr = source("SaleSr", SaleTable);

    ClientTable = table("ClientTable", "Client.db");
    ClientTable->setIndexFields({QStringLiteral("CLIENT")});
    ClientSr = source("ClientSr", ClientTable);

    FirmaTable = table("FirmaTable", "FIRMA.DB");
    FirmaSr = source("FirmaSr", FirmaTable);

    PrMoneyTable = table("PrMoneyTable", "Prih_mon.DB");
    PrMoneyTable->setIndexFields({QStringLiteral("ID_SKLAD")});
    PrMoneyTable->setMasterSource(SkladSr, QStringLiteral("ID_SKLAD"));
    PrMoneySr = source("PrMoneySr", PrMoneyTable);

    RasMoneyTable = table("RasMoneyTable", "Rash_mon.DB");
    RasMoneyTable->setIndexFields({QStringLiteral("ID_SKLAD")});
    RasMoneyTable->setMasterSource(SkladSr, QStringLiteral("ID_SKLAD"));
    RasMoneySr = source("RasMoneySr", RasMoneyTable);

    // Sales of the current product, for the history grid under the goods.
    RashodQry = new Query(db, QStringLiteral("RashodQry"), this);
    // The parameter carries the name of the master's field, ID_TOVAR, which ties the query to the
    // current row of TovarSr; renaming one without the other breaks the link. CLIENT is the name
    // kept on the document itself, not one looked up in the client table.
    RashodQry->setSql(QStringLiteral(
        "SELECT D.DATA_SALE, D.N_NAKLAD, D.CLIENT, D.DOC_SUMMA, T.ID_TOVAR, T.KOLVO_TOVAR, T.PRICE, T.SUMMA "
        "FROM DOC_SALE D JOIN TOV_SALE T ON D.ID_SALE = T.ID_SALE WHERE T.ID_TOVAR = :ID_TOVAR"));
    RashodQry->setDataSource(TovarSr);
    // The SQL joins two tables, and both are named here; a table added to the join belongs in this
    // list too.
    RashodQry->setReadsTables({QStringLiteral("DOC_SALE"), QStringLiteral("TOV_SALE")});
    RashodSr = source("RashodSr", RashodQry);

    // Receipts of the current product.
    PrihodQry = new Query(db, QStringLiteral("PrihodQry"), this);
    PrihodQry->setSql(QStringLiteral(
        "SELECT D.N_NAKLAD_PRIHOD, D.DATE_PRIHOD, D.POSTAVSHIK, T.KOLVO_TOVAR, T.PRICE_TOVAR, T.SUMMA "
        "FROM DOC_PRIH D JOIN TOV_PRIH T ON D.ID_PRIHOD_DOC = T.ID_PRIHOD_DOC WHERE T.ID_TOVAR = :ID_TOVAR"));
    PrihodQry->setDataSource(TovarSr);
    PrihodQry->setReadsTables({QStringLiteral("DOC_PRIH"), QStringLiteral("TOV_PRIH")});
    PrihodSr = source("PrihodSr", PrihodQry);

    // Totals of the current sales document's lines; no row when it has none.
    SummaQry = new Query(db, QStringLiteral("SummaQry"), this);
    SummaQry->setSql(QStringLiteral(
        "SELECT SUM(SUMMA) AS SUMMA, SUM(SUMMA_NDS) AS SUMMA_NDS, SUM(ALL_SUMMA) AS ALL_SUMMA, "
        "SUM(SUMMA_NALOG) AS SUMMA_NALOG FROM TOV_SALE WHERE ID_SALE = :ID_SALE GROUP BY ID_SALE"));
    SummaQry->setDataSource(DocSr);

    // An empty quantity on hand counts as 0, so a product without one still moves.
    UpdateTovQry1 = new Statement(db, QStringLiteral("UpdateTovQry1"), this);
    // This statement takes goods off the stock and UpdateTovQry2 puts them back. With 10 on hand
    // and KOLVO 3 the first leaves 7, the second 13; from an empty quantity they give -3 and 3.
    // Nothing here stops the result from going below zero.
    UpdateTovQry1->setSql(QStringLiteral(
        "UPDATE TOVAR SET OSTATOK = COALESCE(OSTATOK, 0) - :KOLVO WHERE ID_TOVAR = :ID_TOVAR"));
    UpdateTovQry2 = new Statement(db, QStringLiteral("UpdateTovQry2"), this);
    UpdateTovQry2->setSql(QStringLiteral(
        "UPDATE TOVAR SET OSTATOK = COALESCE(OSTATOK, 0) + :KOLVO WHERE ID_TOVAR = :ID_TOVAR"));

    // Declarations recorded for the current sales line's product; a live result.
    SelectDeclQry = new Query(db, QStringLiteral("SelectDeclQry"), this);
    // The product comes from the sales line, not from the goods grid: the source is SaleSr, whose
    // current row has its own ID_TOVAR.
    SelectDeclQry->setSql(QStringLiteral("SELECT * FROM DEKLAR WHERE ID_TOVAR = :ID_TOVAR"));
    SelectDeclQry->setUpdateTable(QStringLiteral("DEKLAR.db"));
    SelectDeclQry->setDataSource(SaleSr);
    SelectDeclSr = source("SelectDeclSr", SelectDeclQry);

    InsPlusQry = new Statement(db, QStringLiteral("InsPlusQry"), this);
    // Clears the mark on every firm. ReportQry and the default rates look for the firm whose SEL
    // is '+', so after this they find none until one is marked again.
    InsPlusQry->setSql(QStringLiteral("UPDATE FIRMA SET SEL = ''"));

    // One row per line of the current sales document, with its header, buyer and own firm.
    ReportQry = new Query(db, QStringLiteral("ReportQry"), this);
    // FIRMA is joined by its mark alone, with no tie to the document: no marked firm gives no
    // rows, and two would print every line twice. A document whose ID_CLIENT matches no client
    // gives no rows either. The firm's columns that share a name with the client's get the suffix
    // _1, so that both can be read. ID_TOVAR_SALE settles the order of lines with equal product
    // names.
    ReportQry->setSql(QStringLiteral(
        "SELECT C.CLIENT, C.ADRESS, C.TELEPHONE, C.FAX, C.REKVEZIT, C.BIK, C.INN, C.KOD_OKPO, C.KOD_OKONH, "
        "C.MAN, C.DOCUMENT, "
        "D.DATA_SALE, D.N_FAKTURA, D.N_NAKLAD, D.N_ORDER, D.DOC_SUMMA, D.DOC_NDS, D.DOC_ALL_SUMMA, "
        "D.DOC_NALOG, D.SUMMA_STRING, "
        "T.NAME_TOVAR, T.KOLVO_TOVAR, T.PRICE, T.SUMMA, T.COUNTRY, T.N_DECLAR, T.NDS, T.SUMMA_NDS, "
        "T.ALL_SUMMA, T.NALOG, T.SUMMA_NALOG, "
        "F.FIRMA, F.ADRESS AS ADRESS_1, F.TELEPHON, F.FAX AS FAX_1, F.REKVEZIT AS REKVEZIT_1, "
        "F.BIK AS BIK_1, F.INN AS INN_1, F.KOD_OKPO AS KOD_OKPO_1, F.KOD_OKONH AS KOD_OKONH_1, "
        "F.DIREKTOR, F.BUHGALTER "
        "FROM CLIENT C JOIN DOC_SALE D ON C.ID_CLIENT = D.ID_CLIENT "
        "JOIN TOV_SALE T ON T.ID_SALE = D.ID_SALE JOIN FIRMA F ON F.SEL = '+' "
        "WHERE D.ID_SALE = :ID_SALE ORDER BY T.NAME_TOVAR COLLATE RU, T.ID_TOVAR_SALE"));
    ReportQry->setDataSource(DocSr);
    ReportSr = source("ReportSr", ReportQry);

    // Opened in the module's component order.
    for (Dataset *ds : std::initializer_list<Dataset *>{TovarTable, DocTable, SaleTable, ClientTable, FirmaTable,
                                                        RashodQry, KategTable, DeclTable, SkaldTable, PrihodQry,
                                                        PrMoneyTable, RasMoneyTable})
        ds->open();

    // These tables are made after the opening loop and opened apart from it, because each of them
    // may be absent from the database.
    FirmaDopTable = table("FirmaDopTable", "FIRMA_DOP.db");
    FirmaDopTable->setIndexFields({QStringLiteral("ID_FIRMA")});
    // The third argument names the master's field: ID_FIRMA of a detail row holds the rowid of the
    // firm, as the join in defaultSaleRates also expects.
    FirmaDopTable->setMasterSource(FirmaSr, QStringLiteral("ID_FIRMA"), QStringLiteral("rowid"));
    FirmaDopSr = source("FirmaDopSr", FirmaDopTable);
    OkeiTable = table("OkeiTable", "OKEI.db");
    OkeiSr = source("OkeiSr", OkeiTable);
    OksmTable = table("OksmTable", "OKSM.db");
    OksmTable->setIndexFields({QStringLiteral("NAME_OKSM")});
    OksmSr = source("OksmSr", OksmTable);
    // The rules go in before the table is opened, so no row can be added or posted through it
    // without them.
    installFirmDetailsRules(*FirmaDopTable);
    // A file of an older build lacks them until `varnok-cli upgrade`; the rest works without.
    for (Table *t : {FirmaDopTable, OkeiTable, OksmTable})
        if (db.tableExists(t->tableName()))
            t->open();

    SelectQry = new Statement(db, QStringLiteral("SelectQry"), this);
    // SELECT and GROUP are SQL keywords, so the column and the table need their quotes. Goods of
    // groups not marked 'Y' keep the mark they have.
    SelectQry->setSql(QStringLiteral(
        "UPDATE TOVAR SET \"SELECT\" = :PARAM WHERE ID_KATEG IN (SELECT ID_KATEG FROM \"GROUP\" WHERE SEL = 'Y')"));
}

} // namespace varnok
