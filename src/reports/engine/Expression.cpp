/*
 * Turns formula text into a flat array of nodes and computes it against a record. Parsing builds
 * the nodes bottom up, so operands have lower indexes than the operator that uses them, and it
 * claims slots for fields and SUMs in a scope shared between formulas. Evaluation recurses from
 * the root, reading fields from the row and totals from accumulators, both indexed by those slots,
 * so formulas must be parsed before the row and accumulators are laid out. A failed parse leaves
 * an expression that evaluates to Null.
 */
#include "Expression.h"

#include "DisplayMask.h"
#include "Kopecks.h"

#include <QDateTime>
#include <cmath>

namespace varnok::report {

Value Value::fromVariant(const QVariant &v)
{
    if (!v.isValid())
        return {};
    const int type = v.metaType().id();
    // A null string becomes empty text, which stays blank under a mask and still makes '+' join; a
    // null of another type becomes Null, which a mask prints as 0.
    if (v.isNull())
        return type == QMetaType::QString ? Value::ofText(QString()) : Value{};
    switch (type) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
    case QMetaType::QChar:
        return Value::ofText(v.toString());
    case QMetaType::QDate:
        return Value{Kind::Date, 0, {}, v.toDate()};
    case QMetaType::QDateTime:
        // The time of day is dropped, so two moments on the same day compare equal.
        return Value{Kind::Date, 0, {}, v.toDateTime().date()};
    default:
        break;
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Whatever has no numeric conversion is kept as its text instead of being lost.
    return ok ? Value::ofNumber(d) : Value::ofText(v.toString());
}

double Value::toNumber() const
{
    switch (kind) {
    case Kind::Number:
        return number;
    case Kind::Text: {
        bool ok = false;
        const double d = text.trimmed().toDouble(&ok);
        return ok ? d : 0.0;
    }
    // Null, dates and Invalid count as 0 here, so a record whose SUM argument divides by zero adds
    // nothing to the total.
    default:
        return 0.0;
    }
}

QString Value::display(const QString &mask) const
{
    switch (kind) {
    case Kind::Null:
        return mask.isEmpty() ? QString() : formatMasked(0.0, mask);
    case Kind::Number:
        return mask.isEmpty() ? formatGeneral(number) : formatMasked(number, mask);
    case Kind::Text:
        return text;
    case Kind::Date:
        return formatShortDate(date);
    case Kind::Invalid:
        break;
    }
    return {};
}

bool Value::operator==(const Value &o) const
{
    if (kind != o.kind)
        return false;
    switch (kind) {
    case Kind::Number:
        return number == o.number;
    case Kind::Text:
        return text == o.text;
    case Kind::Date:
        return date == o.date;
    // Null and Invalid carry no payload, so matching kinds are enough for equality.
    default:
        return true;
    }
}

// The slot is the field's index in fields_, and new fields go to the end, so slots given out
// earlier stay valid. Names match without regard to case, but a field with an empty dataset and
// the same field with a named one take separate slots.
int ExpressionScope::fieldSlot(const FieldRef &ref)
{
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].field.compare(ref.field, Qt::CaseInsensitive) == 0
            && fields_[i].dataset.compare(ref.dataset, Qt::CaseInsensitive) == 0)
            return int(i);
    fields_.push_back(ref);
    return int(fields_.size() - 1);
}

// Recursive descent: sum := term (('+'|'-') term)*; term := unary (('*'|'/') unary)*;
// unary := '-' unary | primary; primary := number | 'text' | name[.name] | FN '(' sum ')' | '(' sum ')'.
class ExpressionParser {
public:
    ExpressionParser(const QString &s, Expression &e, ExpressionScope &scope)
        : s_(s)
        , e_(e)
        , scope_(scope)
    {
    }

    bool run(QString *error)
    {
        const int root = parseSum();
        skipSpace();
        // A complete sum may still leave text behind it: "1 2" parses as 1 and is refused here
        // because of the 2.
        if (root >= 0 && pos_ < s_.size())
            fail(QStringLiteral("лишний символ «%1»").arg(s_[pos_]));
        if (!error_.isEmpty()) {
            if (error)
                *error = QStringLiteral("Ошибка в формуле «%1»: %2").arg(s_, error_);
            // The half-built nodes go together with sumTerms_, whose argNode indexes would
            // otherwise point into an empty array.
            e_.nodes_.clear();
            e_.sumTerms_.clear();
            e_.root_ = -1;
            return false;
        }
        e_.root_ = root;
        return true;
    }

private:
    using Op = Expression::Op;
    // Evaluation recurses, so a formula is kept small enough for the stack.
    static constexpr int maxDepth = 200;
    // Depth alone does not bound a chain such as 1+1+1, since each term returns before the next is
    // read. It leans left in the tree, so 2000 terms make 3999 nodes and evaluation about 2000
    // levels deep.
    static constexpr size_t maxNodes = 4000;

    void skipSpace()
    {
        while (pos_ < s_.size() && s_[pos_].isSpace())
            ++pos_;
    }
    bool eat(QChar c)
    {
        skipSpace();
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }
    // Keeps the first message, the one nearest the cause, and returns -1, the failure index that
    // callers pass upward.
    int fail(const QString &msg)
    {
        if (error_.isEmpty())
            error_ = msg;
        return -1;
    }
    // Returns an index and not a pointer, because nodes_ may reallocate as it grows.
    int node(Op op, int a = -1, int b = -1)
    {
        if (e_.nodes_.size() >= maxNodes)
            return fail(QStringLiteral("слишком длинная формула"));
        Expression::Node n;
        n.op = op;
        n.a = a;
        n.b = b;
        e_.nodes_.push_back(std::move(n));
        return int(e_.nodes_.size() - 1);
    }
    // The loop folds to the left, so 10-4-3 becomes (10-4)-3 = 3. A negative left ends it at once
    // after a failure.
    int parseSum()
    {
        int left = parseTerm();
        while (left >= 0) {
            if (eat(u'+'))
                left = binary(Op::Add, left, parseTerm());
            else if (eat(u'-'))
                left = binary(Op::Sub, left, parseTerm());
            else
                break;
        }
        return left;
    }
    int parseTerm()
    {
        int left = parseUnary();
        while (left >= 0) {
            if (eat(u'*'))
                left = binary(Op::Mul, left, parseUnary());
            else if (eat(u'/'))
                left = binary(Op::Div, left, parseUnary());
            else
                break;
        }
        return left;
    }
    // Only b needs the check: the calling loops run while the left operand is valid.
    int binary(Op op, int a, int b) { return b < 0 ? -1 : node(op, a, b); }
    int parseUnary()
    {
        // Parentheses, function arguments and repeated signs all pass through here, so this one
        // counter limits every kind of nesting.
        if (++depth_ > maxDepth)
            return fail(QStringLiteral("слишком глубокая вложенность"));
        int r;
        // The sign binds tighter than '*', so -2*3 is (-2)*3.
        if (eat(u'-')) {
            const int a = parseUnary();
            r = a < 0 ? -1 : node(Op::Neg, a);
        } else if (eat(u'+')) {
            r = parseUnary();
        } else {
            r = parsePrimary();
        }
        --depth_;
        return r;
    }
    static bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
    QString name()
    {
        const qsizetype start = pos_;
        while (pos_ < s_.size() && isNameChar(s_[pos_]))
            ++pos_;
        return s_.mid(start, pos_ - start);
    }
    int parsePrimary()
    {
        skipSpace();
        if (pos_ >= s_.size())
            return fail(QStringLiteral("формула оборвана"));
        const QChar c = s_[pos_];
        if (c == u'(') {
            ++pos_;
            const int inner = parseSum();
            if (inner >= 0 && !eat(u')'))
                return fail(QStringLiteral("нет закрывающей скобки"));
            return inner;
        }
        if (c == u'\'' || c == u'"')
            return parseString(c);
        // Tested before names, so an unqualified name cannot begin with a digit; ".5" is accepted
        // as a number.
        if (c.isDigit() || (c == u'.' && pos_ + 1 < s_.size() && s_[pos_ + 1].isDigit()))
            return parseNumber();
        if (!isNameChar(c))
            return fail(QStringLiteral("неожиданный символ «%1»").arg(c));
        const QString first = name();
        // eat() skips spaces first, so "SUM (" is a call too. Any other name before a parenthesis
        // is an error, not a field.
        if (eat(u'(')) {
            const QString fn = first.toUpper();
            if (fn != u"SUM" && fn != u"INT" && fn != u"ROUBLES" && fn != u"KOPECKS")
                return fail(QStringLiteral("неизвестная функция %1").arg(first));
            const int arg = parseSum();
            if (arg < 0)
                return -1;
            if (!eat(u')'))
                return fail(QStringLiteral("нет закрывающей скобки"));
            if (fn == u"INT")
                return node(Op::Int, arg);
            // An amount's whole roubles and its kopecks, from its one rounding to the kopeck.
            if (fn == u"ROUBLES")
                return node(Op::Roubles, arg);
            if (fn == u"KOPECKS")
                return node(Op::Kopecks, arg);
            const int n = node(Op::Sum, arg);
            if (n < 0)
                return -1;
            // The slot is taken after the argument is parsed, so in SUM(SUM(A)) the inner SUM
            // comes first in sumTerms_, ahead of the outer one that reads it.
            e_.nodes_[size_t(n)].slot = scope_.newSum();
            e_.sumTerms_.push_back({e_.nodes_[size_t(n)].slot, arg});
            return n;
        }
        FieldRef ref{QString(), first};
        if (pos_ < s_.size() && s_[pos_] == u'.') {
            ++pos_;
            ref.dataset = first;
            ref.field = name();
            if (ref.field.isEmpty())
                return fail(QStringLiteral("нет имени поля после «%1.»").arg(first));
        }
        const int n = node(Op::Field);
        if (n < 0)
            return -1;
        e_.nodes_[size_t(n)].slot = scope_.fieldSlot(ref);
        return n;
    }
    int parseString(QChar quote)
    {
        ++pos_;
        QString text;
        while (pos_ < s_.size()) {
            if (s_[pos_] == quote) {
                // A doubled quote stands for one: 'a''b' gives a'b. The other kind of quote needs
                // no doubling.
                if (pos_ + 1 < s_.size() && s_[pos_ + 1] == quote) { // doubled quote
                    text += quote;
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                const int n = node(Op::Text);
                if (n < 0)
                    return -1;
                e_.nodes_[size_t(n)].text = text;
                return n;
            }
            text += s_[pos_++];
        }
        return fail(QStringLiteral("строка не закрыта"));
    }
    int parseNumber()
    {
        const qsizetype start = pos_;
        // Takes the whole run of digits and dots, so "1.2.3" is rejected as one bad number instead
        // of being split.
        while (pos_ < s_.size() && (s_[pos_].isDigit() || s_[pos_] == u'.'))
            ++pos_;
        bool ok = false;
        const double d = s_.mid(start, pos_ - start).toDouble(&ok);
        if (!ok)
            return fail(QStringLiteral("неверное число"));
        const int n = node(Op::Number);
        if (n < 0)
            return -1;
        e_.nodes_[size_t(n)].number = d;
        return n;
    }

    const QString &s_;
    Expression &e_;
    ExpressionScope &scope_;
    qsizetype pos_ = 0;
    int depth_ = 0;
    QString error_;
};

bool Expression::parse(const QString &text, ExpressionScope &scope, QString *error)
{
    nodes_.clear();
    sumTerms_.clear();
    root_ = -1;
    return ExpressionParser(text, *this, scope).run(error);
}

// Bypasses the parser, so the field name may hold characters that a formula would not accept in a
// name.
void Expression::setField(const FieldRef &ref, ExpressionScope &scope)
{
    nodes_.clear();
    sumTerms_.clear();
    Node n;
    n.op = Op::Field;
    n.slot = scope.fieldSlot(ref);
    nodes_.push_back(n);
    root_ = 0;
}

namespace {

bool isTextLike(const Value &v) { return v.kind == Value::Kind::Text || v.kind == Value::Kind::Date; }

} // namespace

Value Expression::eval(int index, const EvalContext &ctx) const
{
    const Node &n = nodes_[size_t(index)];
    switch (n.op) {
    case Op::Number:
        return Value::ofNumber(n.number);
    case Op::Text:
        return Value::ofText(n.text);
    case Op::Field:
        // With no row, or one shorter than the slot, the field is Null.
        if (!ctx.row || size_t(n.slot) >= ctx.row->size())
            return {};
        return Value::fromVariant((*ctx.row)[size_t(n.slot)]);
    case Op::Sum: {
        // The argument is not evaluated here; it reaches the accumulators through sumArgument().
        // With 100 accumulated and 25 pending, the result is 125.
        double total = ctx.sums ? (*ctx.sums)[size_t(n.slot)] : 0.0;
        if (ctx.pending)
            total += (*ctx.pending)[size_t(n.slot)];
        return Value::ofNumber(total);
    }
    default:
        break;
    }
    const Value a = eval(n.a, ctx);
    // Invalid passes through before any conversion, as toNumber() would turn it into a plausible
    // 0.
    if (a.kind == Value::Kind::Invalid)
        return a;
    if (n.op == Op::Neg)
        return Value::ofNumber(-a.toNumber());
    if (n.op == Op::Int)
        return Value::ofNumber(std::trunc(a.toNumber()));
    if (n.op == Op::Roubles || n.op == Op::Kopecks) {
        const Kopecks k = roundToKopecks(a.toNumber());
        // When the rounding reports itself inexact, roubles fall back to the truncated amount and
        // kopecks to 0.
        if (!k.exact)
            return n.op == Op::Roubles ? Value::ofNumber(std::trunc(a.toNumber())) : Value::ofNumber(0);
        return Value::ofNumber(double(n.op == Op::Roubles ? k.roubles() : k.kopecks()));
    }
    const Value b = eval(n.b, ctx);
    if (b.kind == Value::Kind::Invalid)
        return b;
    // '+' joins text: headings are written as "caption" + field.
    if (n.op == Op::Add && (isTextLike(a) || isTextLike(b)))
        return Value::ofText(a.display({}) + b.display({}));
    const double x = a.toNumber(), y = b.toNumber();
    double r = 0;
    switch (n.op) {
    case Op::Add:
        r = x + y;
        break;
    case Op::Sub:
        r = x - y;
        break;
    case Op::Mul:
        r = x * y;
        break;
    case Op::Div:
        if (y == 0)
            return Value{Value::Kind::Invalid, 0, {}, {}};
        r = x / y;
        break;
    default:
        break;
    }
    // An overflowing result becomes Invalid, just as a division by zero does.
    if (!std::isfinite(r))
        return Value{Value::Kind::Invalid, 0, {}, {}};
    return Value::ofNumber(r);
}

} // namespace varnok::report
