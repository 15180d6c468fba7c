#pragma once
#include "SheetReader.h"

#include <QStringList>

namespace varnok {

class Database;

// Goods from a supplier's price list or any spreadsheet with the columns «Шифр»,
// «Наименование товара», «Ед. изм.», «Цена закупочная» and «Цена продажная» (found by their
// titles, whatever their case and spacing, in the first rows of the sheet).
struct GoodsImportResult {
    int added = 0;    // new products in the group
    int updated = 0;  // products whose code was already there
    QStringList problems; // each bad row by its number and reason; any problem stores nothing
    bool stored = false;
};

// Every row is checked before anything is written; with no problem the rows are stored as
// one action (new products into the group, known codes update their product), unless
// dryRun asks only what would happen. The group must belong to the warehouse.
GoodsImportResult importGoods(Database &db, const std::vector<sheet::Row> &rows, qint64 warehouse, qint64 group,
                              bool dryRun);

} // namespace varnok
