#pragma once
#include "DataSource.h"
#include "Query.h"
#include "Table.h"

namespace varnok {

// DataModule4: the movement table and the period reports' queries. Nothing is open at start.
class TDataModule4 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule4(Database &db, QObject *parent = nullptr);
    Database &database() const { return db_; }

    // SVOD rebuild for the summary statement and the product card: one row per document line of
    // the marked goods dated START_PERIOD..END_PERIOD.
    Statement *ClearSvod, *InsPrih, *InsRash;
    Query *SvodQry;

    // Sale lines of marked goods to marked clients in the period, in each report's order.
    Query *ClientRashodQry, *DataClientQry, *ClientTovQry, *TovarRashodQry;
    // Receipt lines of marked goods from marked suppliers in the period.
    Query *ClientPrihodQry, *DataPostQry, *PostavTovQry, *TovarPrihodQry;

    // Current prices of the marked goods of the ticked warehouses.

private:
    Database &db_;
};

extern TDataModule4 *DataModule4;

} // namespace varnok
