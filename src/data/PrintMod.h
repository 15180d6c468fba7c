#pragma once
#include "DataSource.h"
#include "Query.h"
#include "Table.h"

namespace varnok {

// DataModule3: the cash book, the queries of its printed page, and the price lists' query.
class TDataModule3 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule3(Database &db, QObject *parent = nullptr);
    Database &database() const { return db_; }

    Table *KassaTable, *VhodKassaTable, *IshodKassaTable;
    Query *PrihodKassaQry, *RashodKassaQry, *SummaPrihodQry, *SummaRashodQry, *RepPrihQry, *RepRashQry;
    Query *PriceListQry; // the price lists: marked goods of ticked warehouses
    DataSource *KassaSr, *VhodKassaSr, *IshodKassaSr, *RepPrihSr, *RepRashSr;

private:
    Database &db_;
};

extern TDataModule3 *DataModule3;

} // namespace varnok
