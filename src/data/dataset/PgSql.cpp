/*
 * Translates SQL from SQLite's dialect to PostgreSQL's and maps the server's result column names
 * back to a spelling the program expects. rewrite() cuts the source into tokens, scans the
 * outermost select list for names to keep, then walks the tokens once, copying or replacing them
 * into an output buffer. Stacks track open parentheses and ORDER BY clauses, because some text can
 * be added only once a clause ends. The resulting Statement carries the text, parameter numbering,
 * insert target and rowid flags, and resultColumnName() needs that Statement for its spellings.
 */
#include "PgSql.h"

#include <QHash>
#include <vector>

namespace varnok::pg {

namespace {

bool isIdentStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
// A $ may continue a name but not start one, so a$$b is a single word while $$ after a space opens
// a dollar-quoted string.
bool isIdentChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$'); }

// One lexical token of the source text.
struct Token {
    // Quoted is a delimited identifier (double quotes, backticks or brackets); String is a literal
    // in single quotes or $$. Param covers ?, ?3 and :name.
    enum Kind { Word, Quoted, String, Number, Param, Punct, Space, Comment } kind;
    qsizetype from, to; // [from, to) in the source
};

// Covers the source without gaps: each token starts where the previous one ended, and spaces and
// comments are tokens too. Every branch moves i forward, which is what ends the loop. An
// unterminated quote, bracket, block comment or $$ body runs to the end of the text.
std::vector<Token> tokenize(const QString &s)
{
    std::vector<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = s[i];
        const qsizetype start = i;
        Token::Kind kind;
        if (c.isSpace()) {
            while (i < n && s[i].isSpace())
                ++i;
            kind = Token::Space;
        } else if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            // Stops before the newline, which becomes part of the following Space token.
            while (i < n && s[i] != QLatin1Char('\n'))
                ++i;
            kind = Token::Comment;
        } else if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            const qsizetype end = s.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
            kind = Token::Comment;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"') || c == QLatin1Char('`')) {
            ++i;
            while (i < n) {
                if (s[i] == c) {
                    // A doubled delimiter stands for one such character, so 'it''s' stays one
                    // String token.
                    if (i + 1 < n && s[i + 1] == c) {
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                ++i;
            }
            kind = c == QLatin1Char('\'') ? Token::String : Token::Quoted;
        } else if (c == QLatin1Char('$') && i + 1 < n && s[i + 1] == QLatin1Char('$')) {
            // A dollar-quoted body (the engine's own functions): one string.
            const qsizetype end = s.indexOf(QLatin1String("$$"), i + 2);
            i = end < 0 ? n : end + 2;
            kind = Token::String;
        } else if (c == QLatin1Char('[')) {
            const qsizetype end = s.indexOf(QLatin1Char(']'), i + 1);
            i = end < 0 ? n : end + 1;
            kind = Token::Quoted;
        } else if (c == QLatin1Char('?')) {
            ++i;
            while (i < n && s[i].isDigit())
                ++i;
            kind = Token::Param;
        } else if (c == QLatin1Char(':') && i + 1 < n && isIdentStart(s[i + 1]) &&
                   !(i > 0 && s[i - 1] == QLatin1Char(':'))) {
            ++i;
            while (i < n && isIdentChar(s[i]))
                ++i;
            kind = Token::Param;
        } else if (isIdentStart(c)) {
            while (i < n && isIdentChar(s[i]))
                ++i;
            kind = Token::Word;
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && s[i + 1].isDigit())) {
            // Letters are taken along, so 1e5 and 0x1F are one token each. A sign is not: -1 is a
            // Punct and then a Number, which the LIMIT case in run() relies on.
            while (i < n && (s[i].isLetterOrNumber() || s[i] == QLatin1Char('.')))
                ++i;
            kind = Token::Number;
        } else {
            ++i;
            // Pairs such as ||, <=, <> and != become one token, so punct(), which matches single
            // characters only, does not find the = of <=. Taking :: whole also keeps the type in
            // x::text from being read as a parameter :text.
            if ((c == QLatin1Char('|') || c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('!') ||
                 c == QLatin1Char('=') || c == QLatin1Char(':')) &&
                i < n && (s[i] == QLatin1Char('|') || s[i] == QLatin1Char('=') || s[i] == QLatin1Char('>') ||
                          s[i] == QLatin1Char(':')))
                ++i;
            kind = Token::Punct;
        }
        out.push_back({kind, start, i});
    }
    return out;
}

// Holds the state of one translation. The output and the counters are not reset, so an object
// serves a single run(). The tokens are offsets into s_, which is a reference: the string passed
// in must outlive the object.
class Rewriter {
public:
    explicit Rewriter(const QString &sql) : s_(sql), t_(tokenize(sql)) {}

    // Walks the tokens by index. A case that consumes several tokens moves k to the last one it
    // handled, and the loop continues after it. A break inside a case leaves only the switch, so
    // the alias check at the bottom still runs for that k.
    Statement run()
    {
        Statement st;
        // Has to come before the loop, which reads the aliases and the end of the select list
        // found here.
        markSelectList();
        const qsizetype first = nextSignificant(0);
        const bool insert = first < qsizetype(t_.size()) && word(first, "INSERT");
        if (insert)
            readInsertTarget(first, st);
        bool returning = false, star = false, mentionsRowid = false;
        std::vector<Order> orders;
        int depth = 0;
        for (qsizetype k = 0; k < qsizetype(t_.size()); ++k) {
            const Token &tk = t_[size_t(k)];
            const QStringView text = view(tk);
            switch (tk.kind) {
            case Token::Quoted: {
                const qsizetype before = previousSignificant(k);
                if (before >= 0 && word(before, "COLLATE"))
                    put(text); // a collation's name is the server's own spelling
                else
                    emitQuoted(text);
                break;
            }
            case Token::Param:
                emitParam(text, st);
                break;
            case Token::Word: {
                if (word(k, "RETURNING")) {
                    returning = true;
                    const qsizetype next = nextSignificant(k + 1);
                    st.returnsRowidFirst = insert && next < qsizetype(t_.size()) && word(next, "ROWID");
                }
                if (word(k, "ROWID") && selectItem(k)) {
                    // A rowid the select list names itself, unless it is renamed.
                    const qsizetype next = nextSignificant(k + 1);
                    mentionsRowid = mentionsRowid || next >= qsizetype(t_.size()) || !word(next, "AS");
                }
                // Done before the keyword is written, since the NULLS clause has to stand ahead of
                // LIMIT, UNION and the like.
                if (!orders.empty() && orders.back().depth == depth && endsOrderBy(k)) {
                    finishOrderItem(orders.back());
                    orders.pop_back();
                }
                // Only words at the clause's own depth count, so a DESC inside a nested OVER (...)
                // leaves the outer item alone.
                if (!orders.empty() && orders.back().depth == depth) {
                    if (word(k, "ASC") || word(k, "DESC"))
                        orders.back().descending = word(k, "DESC");
                    if (word(k, "NULLS"))
                        orders.back().nulls = true;
                }
                if (word(k, "IS")) {
                    // SQLite's IS compares any two values, NULL equal to NULL.
                    qsizetype next = nextSignificant(k + 1);
                    // The sense turns around in the replacement: x IS ?1 becomes x IS NOT DISTINCT
                    // FROM $1, and x IS NOT y becomes x IS DISTINCT FROM y.
                    const bool negated = next < qsizetype(t_.size()) && word(next, "NOT");
                    if (negated)
                        next = nextSignificant(next + 1);
                    // IS NULL, IS NOT TRUE and similar forms exist on the server and pass through.
                    // Starting out true at the end of the text also keeps word() from being called
                    // with an index past the last token.
                    bool special = next >= qsizetype(t_.size());
                    for (const char *w : {"NULL", "TRUE", "FALSE", "UNKNOWN", "DISTINCT", "NOT"})
                        special = special || word(next, w);
                    if (!special) {
                        out_ += negated ? QLatin1String("IS DISTINCT FROM") : QLatin1String("IS NOT DISTINCT FROM");
                        // The replacement already accounts for the NOT, so its token is skipped.
                        if (negated)
                            k = nextSignificant(k + 1);
                        break;
                    }
                }
                if (word(k, "LIMIT")) {
                    // LIMIT -1: no limit, in SQLite's words.
                    const qsizetype minus = nextSignificant(k + 1);
                    // The value -1 marks "no minus sign here". LIMIT -1 arrives as three
                    // significant tokens, and k jumps to the number so that neither the sign nor
                    // the digits are written after LIMIT ALL.
                    const qsizetype number = minus < qsizetype(t_.size()) && punct(minus, '-') ? nextSignificant(minus + 1) : -1;
                    if (number > 0 && number < qsizetype(t_.size()) && t_[size_t(number)].kind == Token::Number) {
                        out_ += QLatin1String("LIMIT ALL");
                        k = number;
                        break;
                    }
                }
                if (word(k, "ORDER")) {
                    const qsizetype by = nextSignificant(k + 1);
                    if (by < qsizetype(t_.size()) && word(by, "BY")) {
                        put(text);
                        for (qsizetype j = k + 1; j <= by; ++j)
                            put(view(t_[size_t(j)]));
                        k = by;
                        // The depth recorded here decides which later comma, closing parenthesis
                        // or keyword ends an item of this clause.
                        orders.push_back({depth, false, false});
                        break;
                    }
                }
                const qsizetype next = nextSignificant(k + 1);
                const bool call = next < qsizetype(t_.size()) && punct(next, '(');
                if (call && word(k, "GROUP_CONCAT")) {
                    const qsizetype close = matchingParen(next);
                    // With a separator already given, or with no closing parenthesis to attach the
                    // cast to, only the function name changes.
                    if (hasSeveralArguments(next) || close < 0) {
                        out_ += QLatin1String("string_agg");
                    } else {
                        // Values of any type joined by commas, as SQLite joins them.
                        out_ += QLatin1String("string_agg(CAST(");
                        // The tail waits until the loop reaches the closing parenthesis:
                        // group_concat(name) becomes string_agg(CAST(name AS text), ','), with the
                        // argument itself still translated on the way.
                        closeInserts_.insert(close, QStringLiteral(" AS text), ','"));
                        // Jumping over the opening parenthesis bypasses the Punct case, so depth
                        // and subqueries_ are updated here by hand. Without that, the matching )
                        // would unbalance both.
                        k = next;
                        ++depth;
                        subqueries_.push_back(false);
                    }
                    break;
                }
                // With one argument MAX and MIN are aggregates and keep their names. With several
                // they are SQLite's scalar functions, so max(a, b) becomes greatest(a, b).
                if (call && word(k, "IFNULL"))
                    out_ += QLatin1String("coalesce");
                else if (call && (word(k, "MAX") || word(k, "MIN")) && hasSeveralArguments(next))
                    out_ += word(k, "MAX") ? QLatin1String("greatest") : QLatin1String("least");
                else
                    put(text);
                break;
            }
            case Token::Punct:
                if (text == QLatin1String("(")) {
                    ++depth;
                    const qsizetype before = previousSignificant(k), inner = nextSignificant(k + 1);
                    // One entry is pushed for every opening parenthesis, true only for a SELECT
                    // directly after FROM or JOIN, so that the closing one can pop its own answer.
                    subqueries_.push_back(before >= 0 && (word(before, "FROM") || word(before, "JOIN")) &&
                                          inner < qsizetype(t_.size()) && word(inner, "SELECT"));
                } else if (text == QLatin1String(")")) {
                    if (auto ins = closeInserts_.find(k); ins != closeInserts_.end())
                        out_ += ins.value();
                    // Compared before depth drops, because a clause inside the parentheses was
                    // recorded at the inner depth.
                    if (!orders.empty() && orders.back().depth == depth) {
                        finishOrderItem(orders.back());
                        orders.pop_back();
                    }
                    --depth;
                    const bool sub = !subqueries_.empty() && subqueries_.back();
                    if (!subqueries_.empty())
                        subqueries_.pop_back();
                    // FROM (SELECT 1) WHERE becomes FROM (SELECT 1) AS _q1 WHERE. The parenthesis
                    // is written here, so the break avoids writing it again below.
                    if (sub && !aliasFollows(k)) {
                        // SQLite lets a subquery in FROM go unnamed; the server wants a name.
                        put(text);
                        out_ += QStringLiteral(" AS _q%1").arg(++unnamed_);
                        break;
                    }
                } else if (text == QLatin1String(",") && !orders.empty() && orders.back().depth == depth) {
                    // ORDER BY a, b DESC becomes a NULLS FIRST, b DESC NULLS LAST. The flags are
                    // then cleared, since direction belongs to one item and not to the whole
                    // clause.
                    finishOrderItem(orders.back());
                    orders.back().descending = orders.back().nulls = false;
                } else if (text == QLatin1String(";")) {
                    while (!orders.empty()) {
                        finishOrderItem(orders.back());
                        orders.pop_back();
                    }
                } else if (text == QLatin1String("*") && depth == 0 && selectItem(k)) {
                    // The depth test keeps the star of count(*) from counting.
                    star = true;
                }
                put(text);
                break;
            default:
                put(text);
            }
            // Runs after the token is written, because the alias follows the last token of its
            // expression: SELECT a+1 gives a+1 AS "a+1".
            if (auto alias = aliases_.find(k); alias != aliases_.end()) {
                out_ += QLatin1String(" AS \"");
                out_ += QString(alias.value()).replace(QLatin1Char('"'), QLatin1String("\"\""));
                out_ += QLatin1Char('"');
            }
        }
        // An ORDER BY that runs to the end of the text has met nothing that closes it, so its last
        // item is finished here.
        while (!orders.empty()) {
            finishOrderItem(orders.back());
            orders.pop_back();
        }
        if (insert && !returning) {
            // RETURNING must come before the terminator, so trailing spaces and semicolons go
            // first: VALUES (?); ends up as VALUES ($1) RETURNING rowid.
            while (!out_.isEmpty() && (out_.back().isSpace() || out_.back() == QLatin1Char(';')))
                out_.chop(1);
            out_ += QLatin1String(" RETURNING rowid");
            st.returnsRowid = true;
        }
        // True for SELECT * and for SELECT rowid AS id, *, but false for SELECT rowid, *, where
        // the query names the column itself.
        st.hidesRowid = star && !mentionsRowid;
        st.spellings = spellings_;
        st.text = out_.toUtf8();
        return st;
    }

private:
    // An ORDER BY clause still being written, with the direction of its current item. nulls means
    // the source states the NULLS order itself.
    struct Order {
        int depth;
        bool descending;
        bool nulls;
    };

    QStringView view(const Token &t) const { return QStringView(s_).mid(t.from, t.to - t.from); }
    void put(QStringView v) { out_ += v; }
    // Indexes t_ directly, as punct() does, so callers must check that k is in range first. Only
    // Word tokens match: a quoted "order" is never taken for a keyword.
    bool word(qsizetype k, const char *w) const
    {
        const Token &t = t_[size_t(k)];
        return t.kind == Token::Word && view(t).compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    bool punct(qsizetype k, char c) const
    {
        const Token &t = t_[size_t(k)];
        return t.kind == Token::Punct && t.to - t.from == 1 && s_[t.from] == QLatin1Char(c);
    }
    // Returns k itself if that token is already significant, and t_.size() when nothing follows.
    qsizetype nextSignificant(qsizetype k) const
    {
        while (k < qsizetype(t_.size()) &&
               (t_[size_t(k)].kind == Token::Space || t_[size_t(k)].kind == Token::Comment))
            ++k;
        return k;
    }
    // Lower-cases quoted and unquoted names alike, so they compare equal to each other; a token of
    // another kind gives an empty string.
    QString identifier(qsizetype k) const
    {
        const Token &t = t_[size_t(k)];
        if (t.kind == Token::Word)
            return view(t).toString().toLower();
        if (t.kind == Token::Quoted)
            return view(t).mid(1, t.to - t.from - 2).toString().toLower();
        return {};
    }
    // Only records the target and leaves the output alone. INSERT OR REPLACE INTO T(A, b) gives
    // the table t and the columns a and b; without a column list insertColumns stays as it was.
    void readInsertTarget(qsizetype k, Statement &st) const
    {
        const qsizetype n = qsizetype(t_.size());
        k = nextSignificant(k + 1);
        while (k < n && t_[size_t(k)].kind == Token::Word && !word(k, "INTO"))
            k = nextSignificant(k + 1); // OR REPLACE and the like
        if (k >= n)
            return;
        k = nextSignificant(k + 1);
        if (k >= n)
            return;
        st.insertTable = identifier(k);
        k = nextSignificant(k + 1);
        if (k >= n || !punct(k, '('))
            return;
        for (k = nextSignificant(k + 1); k < n && !punct(k, ')'); k = nextSignificant(k + 1))
            if (!punct(k, ','))
                st.insertColumns << identifier(k);
    }
    bool aliasFollows(qsizetype k) const
    {
        const qsizetype next = nextSignificant(k + 1);
        if (next >= qsizetype(t_.size()))
            return false;
        if (t_[size_t(next)].kind == Token::Quoted)
            return true;
        if (t_[size_t(next)].kind != Token::Word)
            return false;
        // These words can follow a subquery without naming it. Any other word, AS included, is
        // taken as the start of an alias.
        for (const char *w : {"WHERE", "JOIN", "INNER", "LEFT", "RIGHT", "FULL", "CROSS", "NATURAL", "ON", "USING",
                              "GROUP", "ORDER", "LIMIT", "OFFSET", "UNION", "EXCEPT", "INTERSECT", "HAVING", "WINDOW"})
            if (word(next, w))
                return false;
        return true;
    }
    qsizetype previousSignificant(qsizetype k) const
    {
        for (--k; k >= 0; --k)
            if (t_[size_t(k)].kind != Token::Space && t_[size_t(k)].kind != Token::Comment)
                return k;
        return -1;
    }
    bool endsOrderBy(qsizetype k) const
    {
        for (const char *w : {"LIMIT", "OFFSET", "FOR", "UNION", "EXCEPT", "INTERSECT", "ROWS", "RANGE", "GROUPS",
                              "WINDOW", "FETCH"})
            if (word(k, w))
                return true;
        return false;
    }
    // SQLite sorts NULL below every value and PostgreSQL above, so the order is spelled out:
    // ascending items get NULLS FIRST, descending ones NULLS LAST.
    void finishOrderItem(const Order &o)
    {
        if (o.nulls)
            return;
        // Before any spaces already written, so the text reads "x NULLS FIRST LIMIT".
        qsizetype keep = 0;
        while (keep < out_.size() && out_[out_.size() - 1 - keep].isSpace())
            ++keep;
        const QString tail = out_.right(keep);
        out_.chop(keep);
        out_ += o.descending ? QLatin1String(" NULLS LAST") : QLatin1String(" NULLS FIRST");
        out_ += tail;
    }
    // Expects open to be the index of a ( token; returns -1 if it is never closed.
    qsizetype matchingParen(qsizetype open) const
    {
        int depth = 0;
        for (qsizetype k = open; k < qsizetype(t_.size()); ++k) {
            if (punct(k, '('))
                ++depth;
            else if (punct(k, ')') && --depth == 0)
                return k;
        }
        return -1;
    }
    // Looks for a comma directly inside the parentheses, so max(f(a, b)) has one argument and
    // max(a, f(b)) has two.
    bool hasSeveralArguments(qsizetype open) const
    {
        int depth = 0;
        for (qsizetype k = open; k < qsizetype(t_.size()); ++k) {
            if (punct(k, '('))
                ++depth;
            else if (punct(k, ')') && --depth == 0)
                return false;
            else if (depth == 1 && punct(k, ','))
                return true;
        }
        return false;
    }
    // Turns each quoting style into double quotes: [My Col] becomes "my col". ASCII names are
    // lower-cased to match the server's folding of unquoted ones, while a name with any other
    // character keeps its case.
    void emitQuoted(QStringView text)
    {
        QStringView inner = text.mid(1, text.size() - 2);
        bool ascii = true;
        for (QChar c : inner)
            ascii = ascii && c.unicode() < 0x80;
        out_ += QLatin1Char('"');
        QString name = inner.toString();
        // Doubled quotes are reduced to one here and doubled again on output, so the escaping is
        // not applied twice.
        if (text.front() == QLatin1Char('"'))
            name.replace(QLatin1String("\"\""), QLatin1String("\""));
        out_ += (ascii ? name.toLower() : name).replace(QLatin1Char('"'), QLatin1String("\"\""));
        out_ += QLatin1Char('"');
    }
    // Numbers parameters as SQLite does: a bare ? takes one more than the highest number so far,
    // ?5 takes 5, and a repeated :name keeps its first number. The sequence ?, :a, ?5, :a, ? comes
    // out as $1, $2, $5, $2, $6.
    void emitParam(QStringView text, Statement &st)
    {
        int n;
        QString name;
        if (text.front() == QLatin1Char('?')) {
            n = text.size() > 1 ? text.mid(1).toInt() : max_ + 1;
        } else {
            name = text.mid(1).toString();
            auto it = named_.find(name);
            n = it != named_.end() ? it.value() : max_ + 1;
            named_.insert(name, n);
        }
        max_ = std::max(max_, n);
        // Unnamed numbers, including skipped ones, get an empty name, so that index n - 1 always
        // belongs to $n.
        while (st.parameterNames.size() < max_)
            st.parameterNames << QString();
        if (!name.isEmpty())
            st.parameterNames[n - 1] = name;
        // Numbers jumped over stay false: after ? and ?3, the count is 3 and the second entry is
        // unused.
        st.used.resize(size_t(max_), false);
        st.used[size_t(n - 1)] = true;
        st.parameterCount = max_;
        out_ += QLatin1Char('$') + QString::number(n);
    }

    // The items of the outermost SELECT's result list: the last token of each expression that
    // is neither a plain column nor aliased gets the expression's text as its name.
    void markSelectList()
    {
        qsizetype k = nextSignificant(0);
        if (k >= qsizetype(t_.size()) || !word(k, "SELECT"))
            return;
        k = nextSignificant(k + 1);
        // Skipped so that the word does not become part of the first column's name.
        if (k < qsizetype(t_.size()) && (word(k, "DISTINCT") || word(k, "ALL")))
            k = nextSignificant(k + 1);
        int depth = 0;
        qsizetype itemFrom = k;
        // Runs one step past the last token, so a list without FROM still has its final item
        // marked. The end test comes first in each condition to keep punct() and word() within
        // range.
        for (; k <= qsizetype(t_.size()); ++k) {
            const bool end = k == qsizetype(t_.size());
            if (!end && punct(k, '('))
                ++depth;
            else if (!end && punct(k, ')'))
                --depth;
            // Commas and FROM inside parentheses belong to a function or subquery, not to the
            // list.
            const bool itemEnd = end || (depth == 0 && (punct(k, ',') || word(k, "FROM")));
            if (!end && !itemEnd)
                continue;
            markItem(itemFrom, k);
            if (end || word(k, "FROM"))
                break;
            itemFrom = nextSignificant(k + 1);
        }
        selectListEnd_ = k;
    }
    void markItem(qsizetype from, qsizetype to)
    {
        std::vector<qsizetype> sig;
        int depth = 0;
        bool aliased = false;
        for (qsizetype k = from; k < to; ++k) {
            const auto kind = t_[size_t(k)].kind;
            if (kind == Token::Space || kind == Token::Comment)
                continue;
            if (punct(k, '('))
                ++depth;
            else if (punct(k, ')'))
                --depth;
            else if (depth == 0 && word(k, "AS"))
                aliased = true;
            sig.push_back(k);
        }
        if (sig.empty())
            return;
        // The server folds an unquoted name to lower case; SQLite names the column as written.
        const qsizetype named = sig.back();
        // Remembers the case of an alias or column: for T.Total, or x AS Total, the key total maps
        // to Total. A plain or dotted name has an odd number of tokens, hence the parity test.
        if (t_[size_t(named)].kind == Token::Word && (aliased || sig.size() % 2 == 1)) {
            const QString spelled = view(t_[size_t(named)]).toString();
            spellings_.insert(spelled.toLower(), spelled);
        }
        if (aliased)
            return;
        // A column, "T.column", "*" and "T.*" are named by the server as SQLite names them.
        bool plain = true;
        // Names must sit at even positions and dots at odd ones. T.* passes; count(*) and a lone
        // number do not, and so receive an alias.
        for (size_t i = 0; i < sig.size(); ++i) {
            const auto kind = t_[size_t(sig[i])].kind;
            const bool name = kind == Token::Word || kind == Token::Quoted || punct(sig[i], '*');
            plain = plain && (i % 2 == 0 ? name : punct(sig[i], '.'));
        }
        if (plain && sig.size() % 2 == 1)
            return;
        const qsizetype last = sig.back();
        // The name is the source text from first to last token, inner spaces included, taken
        // before any translation: count( * ) keeps exactly that spelling.
        aliases_.insert(last, s_.mid(t_[size_t(sig.front())].from, t_[size_t(last)].to - t_[size_t(sig.front())].from));
    }
    bool selectItem(qsizetype k) const { return k < selectListEnd_; }

    const QString &s_;
    std::vector<Token> t_;
    QString out_;
    QHash<QString, int> named_;
    // Keyed by token index, like closeInserts_: text to write after that token, where
    // closeInserts_ holds text to write before it.
    QHash<qsizetype, QString> aliases_;
public:
    QHash<QString, QString> spellings_;
private:
    // Index of the token that ends the outermost select list. It stays 0 for other statements,
    // which makes selectItem() false throughout.
    qsizetype selectListEnd_ = 0;
    std::vector<bool> subqueries_;
    QHash<qsizetype, QString> closeInserts_;
    int unnamed_ = 0;
    // Highest parameter number handed out so far, which is also the length of the parameter lists.
    int max_ = 0;
};

} // namespace

// A fresh Rewriter for each call keeps parameter and subquery numbering from carrying over between
// statements.
Statement rewrite(const QString &sql) { return Rewriter(sql).run(); }

QString resultColumnName(const Statement &st, const char *serverName)
{
    // Unquoted names come back folded to lower case: the select list's own spelling, else the
    // program's upper case.
    const QString n = QString::fromUtf8(serverName);
    if (auto it = st.spellings.find(n); it != st.spellings.end())
        return it.value();
    // A name with anything beyond a-z, digits and underscore, such as count(*) from a quoted
    // alias, did not come from plain folding and is returned unchanged; total without a recorded
    // spelling becomes TOTAL.
    for (QChar c : n)
        if (!(c.isDigit() || c == QLatin1Char('_') || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))))
            return n;
    return n.toUpper();
}

} // namespace varnok::pg
