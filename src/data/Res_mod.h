#pragma once
#include "DataSource.h"
#include "Query.h"
#include "Table.h"

namespace varnok {

// DataModule1: suppliers and receipt documents, and the finance summary's queries.
class TDataModule1 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule1(Database &db, QObject *parent = nullptr);
    Database &database() const { return db_; }

    Table *PostavTable, *DocPrihodTable, *TovarPrihodTable;
    DataSource *PostavSr, *DocPrihodSr, *TovarPrihodSr;

    // Finance summary: FINANCE is emptied and refilled from the money registers of the ticked
    // warehouses for START_PERIOD..END_PERIOD, then read back by FinanceQry.
    Statement *ClrFinQry, *InsPrihMoney, *InsRashMoney, *InsPrihSumDay, *InsRashSumDay, *InsSumPrihPeriod,
        *InsSumRashPeriod, *UpFinance;
    Query *SumPrihQry, *SumRashQry, *FinanceQry;

private:
    Database &db_;
};

extern TDataModule1 *DataModule1;

} // namespace varnok
