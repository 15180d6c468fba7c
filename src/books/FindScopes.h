#pragma once
// What the find bars of the books, the pickers and the main window search, and the column of
// a list with its find bar above it.
#include "FindBar.h"

namespace varnok {

class DBGrid;

namespace books {

// The goods of every group of the current warehouse, by name or code; the row found puts the
// groups on its group and the goods on it.
FindScope goodsScope();
// A book of partners or firms: every row of the table, by name.
FindScope bookScope(const QString &table, const QString &nameField);
// The bar with the list under it, in one column as wide as the list.
QWidget *findColumn(FindBar *bar, DBGrid *list);
// The product of the current warehouse whose code is exactly code (case and «ё» aside, blanks
// at either end too): its rowid and group, or none; several is none too, with several set.
struct CodeMatch {
    qint64 id = 0;
    qint64 group = 0;
    bool several = false;
};
CodeMatch productByCode(const QString &code);
// The list's datasets go to the product of that group: the groups first, then the goods.
bool goToProduct(qint64 group, qint64 id);

} // namespace books
} // namespace varnok
