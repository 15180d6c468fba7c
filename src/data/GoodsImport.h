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
    // Of those, the ones in another group: updated where they are, never moved. How many, and
    // the first of them each as «шифр А-17 (группа «Кабель»)».
    int elsewhereCount = 0;
    QStringList elsewhere;
    // Each bad row by its number and reason, the first `listedProblems` of them; the others
    // are only counted. Any problem stores nothing.
    QStringList problems;
    int unlistedProblems = 0;
    bool stored = false;

    static constexpr int listedProblems = 1000;
    static constexpr int namedElsewhere = 10;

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
// The same, the file read as it goes: its rows are checked and stored one by one inside one
// action that is undone at the first problem, so that a file of a million rows never sits in
// memory. A file that cannot be read, at its start or further on, is a problem too.
GoodsImportResult importGoodsFile(Database &db, const QString &fileName, qint64 warehouse, qint64 group,
                                  bool dryRun);

} // namespace varnok
