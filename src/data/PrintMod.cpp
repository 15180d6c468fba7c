/*
 * Sets up the cash book's data: the table of cash days, the incoming and outgoing entries that
 * follow its current row, their sums, the queries for the printed page, and the price list.
 * KassaSr ties them together: moving KassaTable to another day changes what the linked tables and
 * queries are asked for. The constructor does all the wiring and opens what the cash book needs at
 * once; the two page queries and the price list stay closed until they are wanted.
 */
#include "PrintMod.h"

namespace varnok {

// The constructor does not set this pointer; whoever creates the module assigns it, and until then
// it is null.
TDataModule3 *DataModule3 = nullptr;

// Only a reference to the database is kept, so the database must outlive the module.
TDataModule3::TDataModule3(Database &db, QObject *parent) : QObject(parent), db_(db)
{
    setObjectName(QStringLiteral("DataModule3"));
    KassaTable = new Table(db, QStringLiteral("KassaTable"), QStringLiteral("Kassa.db"), this);
    KassaSr = new DataSource(QStringLiteral("KassaSr"), KassaTable, this);

    VhodKassaTable = new Table(db, QStringLiteral("VhodKassaTable"), QStringLiteral("Vh_kassa.DB"), this);
    VhodKassaTable->setIndexFields({QStringLiteral("ID_KASSA")});
    // Links the entries to the current cash day by ID_KASSA, the same column the table is indexed
    // on just above.
    VhodKassaTable->setMasterSource(KassaSr, QStringLiteral("ID_KASSA"));
    VhodKassaSr = new DataSource(QStringLiteral("VhodKassaSr"), VhodKassaTable, this);

    IshodKassaTable = new Table(db, QStringLiteral("IshodKassaTable"), QStringLiteral("Is_kassa.DB"), this);
    IshodKassaTable->setIndexFields({QStringLiteral("ID_KASSA")});
    IshodKassaTable->setMasterSource(KassaSr, QStringLiteral("ID_KASSA"));
    IshodKassaSr = new DataSource(QStringLiteral("IshodKassaSr"), IshodKassaTable, this);

    // The source supplies the SQL's named parameters from its current row, so :ID_KASSA and
    // :DATE_KASSA must be spelt as the columns of KassaTable. A query without parameters gets
    // nullptr.
    auto query = [&](const char *name, const char *sql, DataSource *src) {
        auto *q = new Query(db, QString::fromLatin1(name), this);
        q->setSql(QString::fromLatin1(sql));
        q->setDataSource(src);
        return q;
    };
    // The sum for the current cash day. For a day without entries SUM gives NULL, not zero.
    PrihodKassaQry = query("PrihodKassaQry",
                           "SELECT SUM(VHOD_SUMMA) AS SUMMA_PRIHOD FROM VH_KASSA WHERE ID_KASSA = :ID_KASSA", KassaSr);
    RashodKassaQry = query("RashodKassaQry",
                           "SELECT SUM(ISHOD_SUMMA) AS SUMMA_RASHOD FROM IS_KASSA WHERE ID_KASSA = :ID_KASSA", KassaSr);
    // These two sums run over the whole cash book, whatever day is current, so they have no
    // source.
    SummaPrihodQry = query("SummaPrihodQry", "SELECT SUM(VHOD_SUMMA) AS SUMMA_PRIHOD FROM VH_KASSA", nullptr);
    SummaRashodQry = query("SummaRashodQry", "SELECT SUM(ISHOD_SUMMA) AS SUMMA_RASHOD FROM IS_KASSA", nullptr);
    // A login without the cash book opens the program all the same, with its page empty.
    PrihodKassaQry->setReadsTables({QStringLiteral("VH_KASSA")});
    SummaPrihodQry->setReadsTables({QStringLiteral("VH_KASSA")});
    RashodKassaQry->setReadsTables({QStringLiteral("IS_KASSA")});
    SummaRashodQry->setReadsTables({QStringLiteral("IS_KASSA")});

    // The cash book page: every cash day of the current day's date, matched by date.
    RepPrihQry = query("RepPrihQry",
                       "SELECT K.DATE_KASSA, K.VHOD_OSTATOK, K.ISHOD_OSTATOK, K.PRIHOD_OBOROT, K.RASHOD_OBOROT, "
                       "V.OT_KOGO, V.VHOD_ZA_CHTO, V.VHOD_SUMMA FROM KASSA K JOIN VH_KASSA V ON K.ID_KASSA = V.ID_KASSA "
                       "WHERE K.DATE_KASSA = :DATE_KASSA",
                       KassaSr);
    // An inner join: a date without outgoing entries gives no rows at all, and the day's own
    // figures repeat on each entry's row.
    RepRashQry = query("RepRashQry",
                       "SELECT K.DATE_KASSA, K.ISHOD_OSTATOK, I.KOMU, K.RASHOD_OBOROT, I.ISHOD_ZA_CHTO, I.ISHOD_SUMMA "
                       "FROM KASSA K JOIN IS_KASSA I ON K.ID_KASSA = I.ID_KASSA WHERE K.DATE_KASSA = :DATE_KASSA",
                       KassaSr);
    // Grouped by names only, so equal names print as one block; the groups' own mark is not read.
    PriceListQry = query("PriceListQry",
                         "SELECT S.NAME_SKALD, G.NAME_KATEG, T.NAME_TOVAR, T.SHIFR, T.PRICE_PRIH, T.PRICE_RASH "
                         "FROM SKLAD S JOIN \"GROUP\" G ON G.ID_SKLAD = S.ID_SKLAD JOIN TOVAR T ON T.ID_KATEG = G.ID_KATEG "
                         "WHERE T.\"SELECT\" = 'Y' AND S.\"SELECT\" = 'Y' "
                         "ORDER BY S.NAME_SKALD COLLATE RU, G.NAME_KATEG COLLATE RU, T.NAME_TOVAR COLLATE RU, T.ID_TOVAR",
                         nullptr);
    // A price list of every product is walked once: sorted once, read a page at a time.
    PriceListQry->setSpooled(true);
    RepPrihSr = new DataSource(QStringLiteral("RepPrihSr"), RepPrihQry, this);
    RepRashSr = new DataSource(QStringLiteral("RepRashSr"), RepRashQry, this);

    // KassaTable is opened first because the linked tables and the day's sums take their key from
    // its current row.
    for (Dataset *ds : std::initializer_list<Dataset *>{KassaTable, VhodKassaTable, IshodKassaTable, PrihodKassaQry,
                                                        RashodKassaQry, SummaRashodQry, SummaPrihodQry})
        ds->open();
}

} // namespace varnok
