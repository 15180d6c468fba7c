#pragma once
#include "SheetReader.h"

#include <QStringList>
#include <utility>
#include <vector>

namespace varnok {

class Database;

// Goods from a supplier's price list or any spreadsheet with the columns «Шифр»,
// «Наименование товара», «Ед. изм.», «Цена закупочная» and «Цена продажная» (found by their
// titles, whatever their case and spacing, in the first rows of the sheet).
struct GoodsImportResult {
    int added = 0;    // new products in the group
    int updated = 0;  // products whose code was already there
    // Of those, the ones in another group: updated where they are, never moved. Each as
    // «шифр А-17 (группа «Кабель»)».
    QStringList elsewhere;
    QStringList problems; // each bad row by its number and reason; any problem stores nothing
    bool stored = false;

    // What happens to the products of other groups, as a sentence to add to the counts
    // (empty when there are none); `dryRun`: told as what will happen.
    QString elsewhereNote(bool dryRun) const;
};

// What the goods lists export, so that the file comes back in: every column the import reads,
// and the quantity on hand (which the import leaves alone), as (field, title) in the
// program's own titles.
std::vector<std::pair<QString, QString>> goodsExportFields();

// Every row is checked before anything is written; with no problem the rows are stored as
// one action (new products into the group, known codes update their product), unless
// dryRun asks only what would happen. The group must belong to the warehouse.
GoodsImportResult importGoods(Database &db, const std::vector<sheet::Row> &rows, qint64 warehouse, qint64 group,
                              bool dryRun);

} // namespace varnok
