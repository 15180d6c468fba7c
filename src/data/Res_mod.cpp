/*
 * Sets up the supplier and receipt tables, then prepares the statements that rebuild the finance
 * summary. The summary is a pipeline over the FINANCE table: ClrFinQry empties it, the movement
 * and total inserts fill it from the two money registers, UpFinance redates the period totals, and
 * FinanceQry reads the result in order. The constructor only prepares these texts, so the caller
 * must bind the period and run them in that sequence. Two separate queries sum the registers
 * directly and do not depend on FINANCE.
 */
#include "Res_mod.h"

namespace varnok {

TDataModule1 *DataModule1 = nullptr;

TDataModule1::TDataModule1(Database &db, QObject *parent) : QObject(parent), db_(db)
{
    setObjectName(QStringLiteral("DataModule1"));
    PostavTable = new Table(db, QStringLiteral("PostavTable"), QStringLiteral("POSTAVS.db"), this);
    PostavTable->setIndexFields({QStringLiteral("POSTAVSHIK")});
    PostavSr = new DataSource(QStringLiteral("PostavSr"), PostavTable, this);

    DocPrihodTable = new Table(db, QStringLiteral("DocPrihodTable"), QStringLiteral("Doc_prih.db"), this);
    // Documents are browsed by date and their lines by document key; the schema has an index on
    // each of these fields.
    DocPrihodTable->setIndexFields({QStringLiteral("DATE_PRIHOD")});
    DocPrihodSr = new DataSource(QStringLiteral("DocPrihodSr"), DocPrihodTable, this);

    TovarPrihodTable = new Table(db, QStringLiteral("TovarPrihodTable"), QStringLiteral("TOV_PRIH.db"), this);
    TovarPrihodTable->setIndexFields({QStringLiteral("ID_PRIHOD_DOC")});
    TovarPrihodTable->setMasterSource(DocPrihodSr, QStringLiteral("ID_PRIHOD_DOC"));
    TovarPrihodSr = new DataSource(QStringLiteral("TovarPrihodSr"), TovarPrihodTable, this);

    // The document table is opened before its lines, since TovarPrihodTable takes its rows from
    // the current document.
    PostavTable->open();
    DocPrihodTable->open();
    TovarPrihodTable->open();

    // Period totals are written on this placeholder date and moved to the period's end by
    // UpFinance, so that they sort after every day of the period.
    const QString periodMark = QStringLiteral("'1970-11-29'");
    auto statement = [&](const char *name, const QString &sql) {
        auto *st = new Statement(db, QString::fromLatin1(name), this);
        st->setSql(sql);
        return st;
    };
    auto query = [&](const char *name, const QString &sql) {
        auto *q = new Query(db, QString::fromLatin1(name), this);
        q->setSql(sql);
        return q;
    };

    ClrFinQry = statement("ClrFinQry", QStringLiteral("DELETE FROM FINANCE"));

    // One movement row per register row; register order keeps a day's lines as they were typed.
    auto movements = [&](const char *reg, const char *key, const char *date, const char *rub, const char *usd,
                         const char *kurs, const char *what, const char *note, const char *kind) {
        // The multi-argument arg() fills all nine places in one pass, and %3 is used twice: for
        // PRIH_MON both the stored date and the BETWEEN test become M.DATA_MONEY_PRIH. The ORDER
        // BY decides the rowids of the new rows, and FinanceQry uses rowid as its last sort key.
        // The kind goes through fromUtf8 because it is Cyrillic.
        return QStringLiteral(
                   "INSERT INTO FINANCE (ID_SKLAD, NAME_SKLAD, FIN_DATE, MONEY_RUB, MONEY_USD, KURS, ZA_CHTO, "
                   "\"COMMENT\", PRIZN) "
                   "SELECT M.ID_SKLAD, S.NAME_SKALD, M.%3, M.%4, M.%5, M.%6, M.%7, M.%8, '%9' "
                   "FROM %1 M JOIN SKLAD S ON S.ID_SKLAD = M.ID_SKLAD "
                   "WHERE S.\"SELECT\" = 'Y' AND M.%3 BETWEEN :START_PERIOD AND :END_PERIOD ORDER BY M.%2")
            .arg(QLatin1String(reg), QLatin1String(key), QLatin1String(date), QLatin1String(rub),
                 QLatin1String(usd), QLatin1String(kurs), QLatin1String(what), QLatin1String(note),
                 QString::fromUtf8(kind));
    };
    InsPrihMoney = statement("InsPrihMoney",
                             movements("PRIH_MON", "ID_MONEY_PRIH", "DATA_MONEY_PRIH", "PRIH_MONEY_RUB", "PRIH_MONEY_USD",
                                       "PRIH_KURS", "ZA_CHTO_MONEY_PRIH", "COMMENT_MONEY_PRIH", " ПРИХОД"));
    InsRashMoney = statement("InsRashMoney",
                             movements("RASH_MON", "ID_RASHOD_MONEY", "DATA_RASH_MONEY", "RASH_MONEY_RUB",
                                       "RASH_MONEY_USD", "RASH_KURS", "ZA_CHTO_MONEY_RASH", "COMMENT_MONEY_RASH",
                                       " РАСХОД"));

    // Totals per warehouse and day, or per warehouse over the period (dateExpr is then the mark).
    auto totals = [&](const char *reg, const char *date, const char *rub, const char *usd, const QString &dateExpr,
                      const char *groupBy, const char *kind) {
        // The name, rate and text columns are not listed, so they stay NULL in total rows.
        // Receipts of 100 and 50 in one warehouse on one day become a single row of 150. Because
        // of the GROUP BY, a warehouse or day without movements gets no row, not a zero one.
        return QStringLiteral("INSERT INTO FINANCE (ID_SKLAD, FIN_DATE, MONEY_RUB, MONEY_USD, PRIZN) "
                              "SELECT M.ID_SKLAD, %5, SUM(M.%3), SUM(M.%4), '%7' "
                              "FROM %1 M JOIN SKLAD S ON S.ID_SKLAD = M.ID_SKLAD "
                              "WHERE S.\"SELECT\" = 'Y' AND M.%2 BETWEEN :START_PERIOD AND :END_PERIOD "
                              "GROUP BY %6")
            .arg(QLatin1String(reg), QLatin1String(date), QLatin1String(rub), QLatin1String(usd), dateExpr,
                 QLatin1String(groupBy), QString::fromUtf8(kind));
    };
    // This label is exactly 20 characters long, the width the schema gives PRIZN, so there is no
    // room for a longer one.
    InsPrihSumDay = statement("InsPrihSumDay",
                              totals("PRIH_MON", "DATA_MONEY_PRIH", "PRIH_MONEY_RUB", "PRIH_MONEY_USD",
                                     QStringLiteral("M.DATA_MONEY_PRIH"), "M.ID_SKLAD, M.DATA_MONEY_PRIH",
                                     "ИТОГО ПРИХОД ЗА ДЕНЬ"));
    InsRashSumDay = statement("InsRashSumDay",
                              totals("RASH_MON", "DATA_RASH_MONEY", "RASH_MONEY_RUB", "RASH_MONEY_USD",
                                     QStringLiteral("M.DATA_RASH_MONEY"), "M.ID_SKLAD, M.DATA_RASH_MONEY",
                                     "ИТОГО РАСХОД ЗА ДЕНЬ"));
    // The date is a constant here and the grouping is by warehouse alone, which gives one row per
    // warehouse for the whole period. The mark carries its own quotes because it is pasted into
    // the SQL where the day totals have a column name.
    InsSumPrihPeriod = statement("InsSumPrihPeriod",
                                 totals("PRIH_MON", "DATA_MONEY_PRIH", "PRIH_MONEY_RUB", "PRIH_MONEY_USD", periodMark,
                                        "M.ID_SKLAD", "ПРИХОД ЗА ПЕРИОД"));
    InsSumRashPeriod = statement("InsSumRashPeriod",
                                 totals("RASH_MON", "DATA_RASH_MONEY", "RASH_MONEY_RUB", "RASH_MONEY_USD", periodMark,
                                        "M.ID_SKLAD", "РАСХОД ЗА ПЕРИОД"));
    // Must run after both period inserts and before FinanceQry is opened, as it finds the rows by
    // the mark alone. On the period's last day the totals then share a date with ordinary rows,
    // and PRIZN separates them: the day totals start with И, which sorts before the П and Р of the
    // period totals.
    UpFinance = statement("UpFinance",
                          QStringLiteral("UPDATE FINANCE SET FIN_DATE = :END_PERIOD WHERE FIN_DATE = %1").arg(periodMark));

    // Grand totals over every date of the ticked warehouses; one row, empty sums when none.
    SumPrihQry = query("SumPrihQry", QStringLiteral("SELECT SUM(M.PRIH_MONEY_RUB) AS PrihRub, "
                                                    "SUM(M.PRIH_MONEY_USD) AS PrihUSD "
                                                    "FROM PRIH_MON M JOIN SKLAD S ON S.ID_SKLAD = M.ID_SKLAD "
                                                    "WHERE S.\"SELECT\" = 'Y'"));
    SumRashQry = query("SumRashQry", QStringLiteral("SELECT SUM(M.RASH_MONEY_RUB) AS RashRub, "
                                                    "SUM(M.RASH_MONEY_USD) AS RashUSD "
                                                    "FROM RASH_MON M JOIN SKLAD S ON S.ID_SKLAD = M.ID_SKLAD "
                                                    "WHERE S.\"SELECT\" = 'Y'"));

    // The leading blank of the movement kinds sorts a day's lines before its totals.
    FinanceQry = query("FinanceQry",
                       QStringLiteral("SELECT ID_SKLAD, NAME_SKLAD, FIN_DATE, MONEY_RUB, MONEY_USD, KURS, ZA_CHTO, "
                                      "\"COMMENT\", PRIZN FROM FINANCE ORDER BY ID_SKLAD, FIN_DATE, PRIZN, rowid"));
}

} // namespace varnok
