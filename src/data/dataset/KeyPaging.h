#pragma once
#include "FieldDef.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace varnok {

// A plain SELECT taken apart so that it can be read page by page by key: the rows come in the
// order of `keys` (the ORDER BY terms, then the rowid of every table in FROM), which together
// name each row once, and a page continues after the last key read.
struct KeyPagedSelect {
    QString columns; // the select list as written
    QString from;    // the FROM clause without the keyword
    QString where;   // the WHERE condition without the keyword, empty when there is none
    QStringList keys;
};

// The shape of a query that can be paged by key, or nothing when its rows only make sense
// together: aggregates, GROUP BY, DISTINCT, LIMIT, compounds, outer joins, subqueries in FROM,
// ORDER BY terms that are descending, positional or result aliases.
// With the schema, a table's rowid is left out of the keys where the keys before it already
// fix that table's row: it is joined by "ref.key = other.column" on its own counter key (or
// rowid) to a table whose row they fix. Such a rowid cannot change within rows whose earlier
// keys are equal, so the order and the pages stay the same, and the server plans less.
std::optional<KeyPagedSelect> keyPagedSelect(const QString &sql, const SchemaProvider *schema = nullptr);

} // namespace varnok
