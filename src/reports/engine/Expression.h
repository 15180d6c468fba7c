#pragma once
#include <QDate>
#include <QString>
#include <QVariant>
#include <vector>

namespace varnok::report {

// A value while a formula is evaluated. Invalid is a result that has no meaning (a division
// by zero): it prints as an empty cell even under a mask, never as "inf" or "nan".
struct Value {
    enum class Kind : quint8 { Null, Number, Text, Date, Invalid };
    Kind kind = Kind::Null;
    double number = 0;
    QString text;
    QDate date;

    static Value fromVariant(const QVariant &v);
    static Value ofNumber(double d) { return Value{Kind::Number, d, {}, {}}; }
    static Value ofText(const QString &s) { return Value{Kind::Text, 0, s, {}}; }
    double toNumber() const; // null and text that is no number count as 0
    // Display text: numbers by mask (a null under a mask as 0), dates as short dates.
    QString display(const QString &mask) const;
    bool operator==(const Value &o) const;
};

struct FieldRef {
    QString dataset;
    QString field;
    bool operator==(const FieldRef &) const = default;
};

// Resolves the fields and SUMs of every formula of one report to slots, so a record is read
// once into a row and each SUM has one accumulator.
class ExpressionScope {
public:
    int fieldSlot(const FieldRef &ref);
    int newSum() { return sumCount_++; }
    const std::vector<FieldRef> &fields() const { return fields_; }
    int sumCount() const { return sumCount_; }

private:
    std::vector<FieldRef> fields_;
    int sumCount_ = 0;
};

struct EvalContext {
    const std::vector<QVariant> *row = nullptr; // by field slot; null: all fields empty
    const std::vector<double> *sums = nullptr;  // accumulators by SUM slot
    const std::vector<double> *pending = nullptr; // this record's share, if it prints now
};

class Expression {
public:
    // Parses `text`; on failure returns false and leaves a message in error.
    bool parse(const QString &text, ExpressionScope &scope, QString *error = nullptr);
    // A bare field reference, as a field-text element has.
    void setField(const FieldRef &ref, ExpressionScope &scope);

    Value evaluate(const EvalContext &ctx) const { return root_ < 0 ? Value{} : eval(root_, ctx); }
    // SUM slots of this formula with the argument each adds up per record.
    struct SumTerm {
        int slot;
        int argNode;
    };
    const std::vector<SumTerm> &sums() const { return sumTerms_; }
    double sumArgument(const SumTerm &t, const EvalContext &ctx) const
    {
        return eval(t.argNode, ctx).toNumber();
    }

private:
    enum class Op : quint8 { Number, Text, Field, Add, Sub, Mul, Div, Neg, Sum, Int, Roubles, Kopecks };
    struct Node {
        Op op;
        int a = -1, b = -1; // operands
        int slot = -1;      // field or SUM slot
        double number = 0;
        QString text;
    };
    friend class ExpressionParser;
    Value eval(int node, const EvalContext &ctx) const;

    std::vector<Node> nodes_;
    std::vector<SumTerm> sumTerms_;
    int root_ = -1;
};

} // namespace varnok::report
