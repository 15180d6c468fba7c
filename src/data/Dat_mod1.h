#pragma once
#include "DataSource.h"
#include "Query.h"
#include "Table.h"

namespace varnok {

// DataModule2: goods, warehouses, groups, declarations, sales documents, clients, the firm,
// the money registers, and the queries the main window and the printed forms read.
class TDataModule2 : public QObject {
    Q_OBJECT
public:
    explicit TDataModule2(Database &db, QObject *parent = nullptr);
    Database &database() const { return db_; }

    Table *TovarTable, *DocTable, *SaleTable, *ClientTable, *FirmaTable, *KategTable, *DeclTable,
        *SkaldTable, *PrMoneyTable, *RasMoneyTable;
    Query *RashodQry, *PrihodQry, *SummaQry, *SelectDeclQry, *ReportQry;
    Statement *UpdateTovQry1, *UpdateTovQry2, *InsPlusQry;
    DataSource *TovarSr, *DocSr, *SaleSr, *ClientSr, *FirmaSr, *KategSr, *DeclSr, *SkladSr,
        *PrMoneySr, *RasMoneySr, *RashodSr, *PrihodSr, *SelectDeclSr, *ReportSr;
    // Marks (PARAM) every product of every marked group, in all warehouses.
    Statement *SelectQry;
    // The firm's further details (a detail of the firm by its rowid) and the code books of
    // units and countries; open where the database has their tables.
    Table *FirmaDopTable, *OkeiTable, *OksmTable;
    DataSource *FirmaDopSr, *OkeiSr, *OksmSr;

private:
    Database &db_;
};

extern TDataModule2 *DataModule2;

} // namespace varnok
