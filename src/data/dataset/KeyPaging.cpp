/*
 * Takes the text of a SELECT apart into the pieces a key-paged read needs, working on tokens
 * rather than a full SQL parse. keyPagedSelect() tokenizes the text, finds the top-level clauses
 * and lets fromTables() read the FROM clause, which also collects the column equalities of its
 * joins. The keys are then built from the ORDER BY terms and one rowid per table, and with a
 * schema dropFixedRowids() uses those equalities to shorten them. Tokens carry offsets into the
 * original SQL, so clauses are cut from it as written. A shape that a step does not recognise ends
 * the work with nullopt, not with a guess.
 */
#include "KeyPaging.h"

#include <algorithm>
#include <vector>

namespace varnok {

namespace {

// The offsets index the original SQL, with end one past the last character. Name covers
// identifiers in double quotes, backquotes or brackets, and its text keeps those quotes.
struct Token {
    enum Kind { Word, Name, Literal, Param, Punct } kind;
    int start = 0, end = 0;
    int depth = 0; // parentheses around the token
    QString text;  // upper-cased for words
};

bool isWordStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// SQL split into tokens; comments and blanks dropped. Nothing when a quote or comment is left open.
std::optional<std::vector<Token>> tokenize(const QString &s)
{
    std::vector<Token> out;
    int depth = 0;
    const int n = int(s.size());
    for (int i = 0; i < n;) {
        const QChar c = s[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            while (i < n && s[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            const int close = int(s.indexOf(QLatin1String("*/"), i + 2));
            if (close < 0)
                return std::nullopt;
            i = close + 2;
            continue;
        }
        // Starts as a single punctuation character; the branches below widen or retype it.
        // Operators are therefore never joined: ">=" becomes two tokens.
        Token t{Token::Punct, i, i + 1, depth, {}};
        // Quoted text becomes one token, so a keyword, comma or parenthesis inside it cannot be
        // mistaken for part of the query's structure.
        if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('[')) {
            const QChar close = c == QLatin1Char('[') ? QLatin1Char(']') : c;
            int j = i + 1;
            for (;; ++j) {
                if (j >= n)
                    return std::nullopt;
                if (s[j] == close) {
                    if (close != QLatin1Char(']') && j + 1 < n && s[j + 1] == close) {
                        ++j; // a doubled quote stands for itself
                        continue;
                    }
                    break;
                }
            }
            t.kind = c == QLatin1Char('\'') ? Token::Literal : Token::Name;
            t.end = j + 1;
        } else if (isWordStart(c)) {
            int j = i + 1;
            while (j < n && isWordChar(s[j]))
                ++j;
            t.kind = Token::Word;
            t.end = j;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s[i + 1].isDigit())) {
            // Takes in suffixes too, so 1.5, 1e5 and 0x1F are one token each.
            int j = i + 1;
            while (j < n && (s[j].isLetterOrNumber() || s[j] == QLatin1Char('.')))
                ++j;
            t.kind = Token::Literal;
            t.end = j;
        } else if ((c == QLatin1Char(':') || c == QLatin1Char('@') || c == QLatin1Char('$') || c == QLatin1Char('?'))) {
            int j = i + 1;
            while (j < n && isWordChar(s[j]))
                ++j;
            t.kind = Token::Param;
            t.end = j;
        } else if (c == QLatin1Char(')')) {
            // Both parentheses carry the depth outside them: in "f(x)" f, "(" and ")" have depth 0
            // and x has depth 1. The search for the end of USING (...) relies on this.
            t.depth = --depth;
        } else if (c == QLatin1Char('(')) {
            ++depth;
        }
        t.text = s.mid(t.start, t.end - t.start);
        // Only unquoted words are folded, so keyword tests need no case handling, and a quoted
        // "ORDER" never passes for the keyword.
        if (t.kind == Token::Word)
            t.text = t.text.toUpper();
        out.push_back(std::move(t));
        i = out.back().end;
    }
    return out;
}

bool isWord(const Token &t, const char *w) { return t.kind == Token::Word && t.text == QLatin1String(w); }
bool isPunct(const Token &t, char c) { return t.kind == Token::Punct && t.text == QLatin1Char(c); }

bool isAnyWord(const Token &t, std::initializer_list<const char *> words)
{
    for (const char *w : words)
        if (isWord(t, w))
            return true;
    return false;
}

// Whether tokens [from, to) call an aggregate or a window function: such rows are computed
// over the whole result and cannot be read a page at a time.
bool aggregates(const std::vector<Token> &t, size_t from, size_t to)
{
    for (size_t i = from; i < to; ++i) {
        if (isWord(t[i], "OVER"))
            return true;
        // The parenthesis is required, so a column merely called COUNT or TOTAL does not count as
        // a call. Depth is not looked at: an aggregate inside a subquery of the select list also
        // rules the query out.
        if (i + 1 < to && isPunct(t[i + 1], '(') &&
            isAnyWord(t[i], {"COUNT", "SUM", "MIN", "MAX", "AVG", "TOTAL", "GROUP_CONCAT", "STRING_AGG"}))
            return true;
    }
    return false;
}

// For "TOVAR T" ref is T and name is TOVAR; without an alias both are the table's name. Keys are
// written with ref, while the schema is asked by name.
struct FromTable {
    QString ref;  // the name the query refers to it by
    QString name; // the table's own name as written
};

// "a.x = b.y" found among the terms ANDed in an inner join's ON condition.
struct JoinEquality {
    QString refA, columnA, refB, columnB;
};

// Words that cannot be a table name or alias here, so that in "A JOIN B" JOIN is not read as an
// alias of A. They also mark where an ON condition ends.
bool isJoinWord(const Token &t)
{
    return isAnyWord(t, {"JOIN", "INNER", "CROSS", "LEFT", "RIGHT", "FULL", "OUTER", "NATURAL", "ON", "USING",
                         "INDEXED", "NOT", "WHERE", "ORDER"});
}

// The tables of an inner-join FROM clause in [from, to), by the name the query uses for each.
// The column equalities every row of an ON condition in [from, to) satisfies: its terms joined
// by AND at the top level, each exactly "ref.column = ref.column". Nothing from a condition
// with OR, NOT, BETWEEN or CASE at the top level, whose ANDs do not all join terms.
void joinEqualities(const std::vector<Token> &t, size_t from, size_t to, std::vector<JoinEquality> &out)
{
    if (from >= to)
        return;
    const int depth = t[from].depth;
    // Only the condition's own level matters: "a.x = b.y AND (c.z = 1 OR c.z = 2)" still yields
    // its first term, since that OR lies one level deeper.
    for (size_t i = from; i < to; ++i)
        if (t[i].depth == depth && isAnyWord(t[i], {"OR", "NOT", "BETWEEN", "CASE"}))
            return;
    auto ref = [&](size_t k) { return t[k].kind == Token::Word || t[k].kind == Token::Name; };
    for (size_t a = from; a < to;) {
        size_t b = a;
        while (b < to && !(t[b].depth == depth && isWord(t[b], "AND")))
            ++b;
        // Seven tokens are exactly ref . column = ref . column. "a.x >= b.y" has eight, and a term
        // with a constant or an expression does not match the pattern, so neither is recorded.
        if (b - a == 7 && ref(a) && isPunct(t[a + 1], '.') && t[a + 2].kind == Token::Word && isPunct(t[a + 3], '=') &&
            ref(a + 4) && isPunct(t[a + 5], '.') && t[a + 6].kind == Token::Word && t[a].depth == depth &&
            t[a + 6].depth == depth)
            out.push_back({t[a].text, t[a + 2].text, t[a + 4].text, t[a + 6].text});
        a = b + 1;
    }
}

// Walks the clause one table at a time: name, optional alias, index hint, join condition, then the
// separator that leads to the next table. The equalities are appended to joins along the way, so
// joins may be partly filled when the result is nullopt.
std::optional<std::vector<FromTable>> fromTables(const std::vector<Token> &t, size_t from, size_t to,
                                                 std::vector<JoinEquality> &joins)
{
    std::vector<FromTable> tables;
    size_t i = from;
    auto nameAt = [&](size_t k) { return k < to && (t[k].kind == Token::Word || t[k].kind == Token::Name); };
    for (;;) {
        // A subquery starts with "(", which is no name, and is refused here.
        if (!nameAt(i) || isJoinWord(t[i]))
            return std::nullopt;
        size_t nameTok = i++;
        // The first increment lands on the table name, which is remembered, and the second steps
        // past it: "main.TOVAR" gives TOVAR.
        if (i + 1 < to && isPunct(t[i], '.') && nameAt(i + 1))
            nameTok = ++i, ++i; // schema.table
        if (i < to && isPunct(t[i], '('))
            return std::nullopt; // a table-valued function
        QString ref = t[nameTok].text;
        const QString name = ref;
        if (i < to && isWord(t[i], "AS"))
            ++i;
        if (nameAt(i) && !isJoinWord(t[i]))
            ref = t[i++].text;
        if (i < to && isWord(t[i], "INDEXED"))
            i += 3; // INDEXED BY name
        else if (i + 1 < to && isWord(t[i], "NOT") && isWord(t[i + 1], "INDEXED"))
            i += 2;
        tables.push_back({ref, name});
        if (i >= to)
            return tables;
        if (isPunct(t[i], ',')) {
            ++i;
            continue;
        }
        if (isWord(t[i], "ON")) {
            const size_t on = ++i;
            // NOT counts as a join word because of NOT INDEXED, but inside a condition it is an
            // ordinary operator and must not end it.
            for (; i < to; ++i)
                if (t[i].depth == 0 && (isPunct(t[i], ',') || isJoinWord(t[i])) && !isWord(t[i], "NOT"))
                    break;
            joinEqualities(t, on, i, joins);
        } else if (isWord(t[i], "USING")) {
            const int depth = t[i].depth;
            // Skips the column list up to its closing parenthesis. No equality is recorded for
            // USING, so such a join never lets a rowid be dropped.
            for (i += 2; i < to && !(isPunct(t[i], ')') && t[i].depth == depth); ++i) {
            }
            ++i;
        }
        if (i >= to)
            return tables;
        if (isPunct(t[i], ',')) {
            ++i;
            continue;
        }
        if (isAnyWord(t[i], {"INNER", "CROSS"}))
            ++i;
        if (i < to && isWord(t[i], "JOIN")) {
            ++i;
            continue;
        }
        // An outer join yields rows whose missing side has a null rowid, which could not serve as
        // a key to continue after.
        return std::nullopt; // outer and natural joins, or something not understood
    }
}

// Whether tokens [from, to) refer to a column of `ref` as "ref.column".
bool mentions(const std::vector<Token> &t, size_t from, size_t to, const QString &ref)
{
    // Compares names as written, quotes included, and looks inside subqueries as well. The answer
    // only decides the order of the rowid keys, never whether a table gets one.
    for (size_t i = from; i + 1 < to; ++i)
        if ((t[i].kind == Token::Word || t[i].kind == Token::Name) && isPunct(t[i + 1], '.') &&
            t[i].text.compare(ref, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Whether `column` names each row of the table once: its rowid, or its counter key.
bool uniqueColumn(const SchemaProvider *schema, const QString &table, const QString &column)
{
    // Needs no schema; the counter key below does, and an unknown table or column counts as not
    // unique.
    if (sameName(column, QStringLiteral("ROWID")))
        return true;
    const TableDef *td = schema ? schema->table(canonicalTableName(table)) : nullptr;
    const FieldDef *f = td ? td->field(column) : nullptr;
    return f && f->type == FieldType::AutoInc;
}

// The rowid keys that follow from the keys before them, dropped (see keyPagedSelect).
void dropFixedRowids(QStringList &keys, int firstRowid, const std::vector<FromTable> &tables,
                     const std::vector<JoinEquality> &joins, const SchemaProvider *schema)
{
    QStringList fixed; // refs whose row the keys kept so far determine
    auto tableOf = [&](const QString &ref) -> const FromTable * {
        for (const auto &tb : tables)
            if (sameName(tb.ref, ref))
                return &tb;
        return nullptr;
    };
    auto isFixed = [&](const QString &ref) {
        return std::any_of(fixed.begin(), fixed.end(), [&](const QString &f) { return sameName(f, ref); });
    };
    // Marks ref as fixed, then every table reachable from it through the joins. The passes repeat
    // until one adds nothing, because a table fixed late can make an equality earlier in the list
    // usable.
    auto fix = [&](const QString &ref) {
        fixed << ref;
        for (bool more = true; more;) {
            more = false;
            for (const auto &j : joins) {
                for (int side = 0; side < 2; ++side) {
                    const QString &from = side ? j.refB : j.refA, &to = side ? j.refA : j.refB;
                    const QString &toColumn = side ? j.columnA : j.columnB;
                    const FromTable *target = tableOf(to);
                    // The direction matters: with "b.id = a.b_id" and id the counter of b, a row
                    // of a fixes the row of b, but many rows of a may share one b, so b does not
                    // fix a.
                    if (isFixed(from) && !isFixed(to) && target && uniqueColumn(schema, target->name, toColumn)) {
                        fixed << to;
                        more = true;
                    }
                }
            }
        }
    };
    // Starts after the ORDER BY terms, which are neither dropped nor used to fix a table. Order
    // counts: a rowid can be dropped only because of one kept before it.
    for (int i = firstRowid; i < keys.size();) {
        const QString ref = keys[i].chopped(int(QStringLiteral(".rowid").size()));
        if (isFixed(ref)) {
            // The next key moves into position i, so i must not advance.
            keys.removeAt(i);
            continue;
        }
        fix(ref);
        ++i;
    }
}

} // namespace

// Example: "SELECT a.x FROM a JOIN b ON b.id = a.b_id WHERE a.x > 5 ORDER BY a.x" gives columns
// "a.x", where "a.x > 5" and the keys a.x, A.rowid, B.rowid; the refs are upper case because they
// come from word tokens. If the schema says b.id is a counter, A.rowid fixes the row of b and
// B.rowid is dropped.
std::optional<KeyPagedSelect> keyPagedSelect(const QString &sql, const SchemaProvider *schema)
{
    auto tokens = tokenize(sql);
    if (!tokens || tokens->empty() || !isWord(tokens->front(), "SELECT"))
        return std::nullopt;
    const std::vector<Token> &t = *tokens;
    size_t selectEnd = 1;
    if (selectEnd < t.size() && isWord(t[selectEnd], "DISTINCT"))
        return std::nullopt;
    if (selectEnd < t.size() && isWord(t[selectEnd], "ALL"))
        ++selectEnd;

    // Zero means not found, which is unambiguous because token 0 is SELECT.
    size_t from = 0, where = 0, order = 0;
    for (size_t i = selectEnd; i < t.size(); ++i) {
        // Clauses of subqueries, and a FROM inside a call such as EXTRACT(YEAR FROM d), lie deeper
        // and are passed over.
        if (t[i].depth != 0)
            continue;
        if (isPunct(t[i], ';') || isAnyWord(t[i], {"GROUP", "HAVING", "WINDOW", "LIMIT", "UNION", "INTERSECT",
                                                    "EXCEPT", "VALUES"}))
            return std::nullopt;
        if (isWord(t[i], "FROM") && !from)
            from = i;
        else if (isWord(t[i], "WHERE") && from && !where && !order)
            where = i;
        else if (isWord(t[i], "ORDER") && from && !order)
            order = i;
    }
    // WHERE is not searched: an aggregate there can only belong to a subquery and does not make
    // the outer rows depend on each other.
    if (!from || aggregates(t, selectEnd, from) || (order && aggregates(t, order, t.size())))
        return std::nullopt;
    const size_t fromEnd = where ? where : order ? order : t.size();
    const size_t whereEnd = order ? order : t.size();
    std::vector<JoinEquality> joins;
    auto tables = fromTables(t, from + 1, fromEnd, joins);
    if (!tables)
        return std::nullopt;

    // Cuts from the first token's start to the last token's end, so spelling and inner comments
    // survive, while a trailing "--" comment is left out and cannot swallow text put after the
    // piece.
    auto text = [&](size_t a, size_t b) {
        return a >= b ? QString() : sql.mid(t[a].start, t[b - 1].end - t[a].start).trimmed();
    };
    KeyPagedSelect out;
    out.columns = text(selectEnd, from);
    out.from = text(from + 1, fromEnd);
    out.where = where ? text(where + 1, whereEnd) : QString();

    if (order) {
        if (order + 1 >= t.size() || !isWord(t[order + 1], "BY"))
            return std::nullopt;
        QStringList aliases; // names the select list gives its columns
        // The depth test keeps the type in CAST(x AS type) from being taken for an alias.
        for (size_t i = selectEnd; i + 1 < from; ++i)
            if (t[i].depth == 0 && isWord(t[i], "AS"))
                aliases << t[i + 1].text.toUpper();
        size_t a = order + 2;
        // Runs one step past the last token, so that the end of the query closes the last term as
        // a comma closes the others.
        for (size_t i = a; i <= t.size(); ++i) {
            if (i < t.size() && !(t[i].depth == 0 && isPunct(t[i], ',')))
                continue;
            size_t b = i;
            // ASC is the default and is cut off, leaving a bare expression that can also be used
            // in a comparison.
            if (b > a && isWord(t[b - 1], "ASC"))
                --b;
            if (b == a)
                return std::nullopt;
            // Continuing after the last key takes all keys to run in one direction, with the
            // default place for nulls.
            for (size_t k = a; k < b; ++k)
                if (isAnyWord(t[k], {"DESC", "NULLS"}) && t[k].depth == 0)
                    return std::nullopt;
            // A lone number is a column position, and as a key it would be a constant; an alias is
            // not something a standard WHERE condition can name.
            if (b == a + 1 && (t[a].kind == Token::Literal || aliases.contains(t[a].text.toUpper())))
                return std::nullopt;
            out.keys << text(a, b);
            a = i + 1;
        }
    }
    // The tables the filter narrows come first: their index hands rows out in rowid order.
    const int firstRowid = int(out.keys.size());
    std::vector<FromTable> rest;
    for (const auto &tb : *tables) {
        // With FROM a, b, c and a filter on b.x alone, the keys become B.rowid, C.rowid, A.rowid:
        // filtered tables in FROM order, then the others from last to first. For a single table
        // there is nothing to order.
        if (where && tables->size() > 1 && mentions(t, where + 1, whereEnd, tb.ref))
            out.keys << tb.ref + QLatin1String(".rowid");
        else
            rest.push_back(tb);
    }
    for (auto it = rest.rbegin(); it != rest.rend(); ++it)
        out.keys << it->ref + QLatin1String(".rowid");
    if (schema)
        dropFixedRowids(out.keys, firstRowid, *tables, joins, schema);
    return out;
}

} // namespace varnok
