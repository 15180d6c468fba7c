#pragma once
#include "DataSource.h"
#include "Query.h"
#include "Table.h"

namespace varnok {

// DataModule3: the cash book and the queries of its printed page.
class TDataModule3 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule3(Database &db, QObject *parent = nullptr);
    Database &database() const { return db_; }

    Table *KassaTable, *VhodKassaTable, *IshodKassaTable;
    Query *PrihodKassaQry, *RashodKassaQry, *SummaPrihodQry, *SummaRashodQry, *RepPrihQry, *RepRashQry;
    DataSource *KassaSr, *VhodKassaSr, *IshodKassaSr, *RepPrihSr, *RepRashSr;

private:
    Database &db_;
};

extern TDataModule3 *DataModule3;

} // namespace varnok
