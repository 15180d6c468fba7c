#pragma once
#include <QString>
#include <QStringView>

struct sqlite3;

namespace varnok {

// Text as the lists' search compares it: lower case in every alphabet, «ё» read as «е», so
// that «Ёлка», «ёлка» and «елка» are one word to the user typing it.
QString searchFold(QStringView text);

// SQL functions for the same comparisons, since SQLite's own lower() and LIKE fold ASCII only:
//   RU_LOWER(x)          the folded text (NULL stays NULL);
//   RU_CONTAINS(x, part) 1 when x contains part, both folded; 0 for NULL.
void registerSearchFunctions(sqlite3 *db);

} // namespace varnok
