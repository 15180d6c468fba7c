#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

namespace varnok::pg {

// The program's SQL is written once, in SQLite's dialect. This turns one statement of it into
// what PostgreSQL runs with the same meaning:
//   - parameters ?, ?N and :NAME become $n (a name used twice keeps its number);
//   - quoted ASCII identifiers ("TOVAR", "Group") are stored in lower case, as unquoted ones fold;
//   - ifnull( is coalesce(, max/min with several arguments are greatest/least;
//   - ORDER BY items get SQLite's place for NULLs (first when ascending, last when descending);
//   - result columns that are expressions get SQLite's name for them (the expression's text);
//   - an INSERT returns the rowid it gave the row.
struct Statement {
    QByteArray text;
    int parameterCount = 0;
    QStringList parameterNames; // index n-1: the name of $n, empty for positional ones
    std::vector<bool> used;     // index n-1: whether $n appears in the text at all
    bool returnsRowid = false;  // "RETURNING rowid" was added: the row is the insert id, not a result
    bool returnsRowidFirst = false; // an INSERT's own RETURNING starts with rowid: also the insert id
    bool hidesRowid = false;    // a "*" in the select list: the rowid column is not the program's
    QString insertTable;        // an INSERT's table, lower case
    QStringList insertColumns;  // and the columns it names, lower case
    QHash<QString, QString> spellings; // result names as the select list writes them, by lower case
};

Statement rewrite(const QString &sql);

// The name the program sees for a result column the server named.
QString resultColumnName(const Statement &st, const char *serverName);

} // namespace varnok::pg
