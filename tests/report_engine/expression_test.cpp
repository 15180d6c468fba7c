/*
 * Checks formulas from parsing to printed text, and that malformed ones are refused with an error
 * message. Parsing notes the fields a formula uses in a scope, and evaluation then reads their
 * values from a row in that same order.
 */
#include "Expression.h"
#include "TestSupport.h"

using namespace varnok::report;

namespace {

// Evaluates a formula over one record given as field -> value.
QString eval(const QString &formula, const QVariantMap &record, const QString &mask = {})
{
    ExpressionScope scope;
    Expression e;
    QString error;
    EXPECT_TRUE(e.parse(formula, scope, &error)) << error.toStdString();
    std::vector<QVariant> row;
    // The row follows the scope's field order, so it can be built only after parsing. Lookup is by
    // field name alone, so ReportQry.ALL_SUMMA finds ALL_SUMMA; a name not in the record gives an
    // empty value.
    for (const FieldRef &f : scope.fields())
        row.push_back(record.value(f.field));
    std::vector<double> sums(size_t(scope.sumCount()), 0.0);
    return e.evaluate(EvalContext{&row, &sums, nullptr}).display(mask);
}

} // namespace

TEST(Expression, EvaluatesFormulasAsPrinted)
{
    // SMALL is there for rounding: as a double, 12.34 less 12 is slightly under 0.34, so times 100
    // it must be rounded, not cut, to print 34.
    const QVariantMap rec{{"ALL_SUMMA", 195.24},
                          {"KOLVO_TOVAR", 2},
                          {"ZERO", 0},
                          {"EMPTY", QVariant()},
                          {"DOC_SUMMA", 1234.5},
                          {"SMALL", 12.34},
                          {"N", QStringLiteral("17")},
                          {"D", QDate(2024, 1, 5)}};
    // The blanks at the end of a mask are part of the result: 195.24 / 2 under "0.00" with three
    // blanks prints 97,62 and the same three blanks.
    struct Case {
        QString formula, mask, expected;
    } cases[] = {
        {"ReportQry.ALL_SUMMA / ReportQry.KOLVO_TOVAR", "0.00   ", "97,62   "},
        {"ALL_SUMMA / ZERO", "0.00   ", ""},   // no meaningful price: empty, not "inf"
        {"ALL_SUMMA / EMPTY", "0.00", ""},
        {"EMPTY + 1", "", "1"},                // empty counts as 0
        {"EMPTY * 3", "0.00", "0,00"},
        {"EMPTY", "0.00", "0,00"},             // a masked empty prints 0
        {"EMPTY", "", ""},                     // an unmasked empty prints nothing
        {"INT(DOC_SUMMA)", "# ###", "1 234"},
        {"(DOC_SUMMA - INT(DOC_SUMMA)) * 100", "00", "50"},
        {"(SMALL - INT(SMALL)) * 100", "00", "34"},
        {"-(2 + 3) * 4 - 1", "", "-21"},
        {"'Счет №' + '  ' + N + '  ' + 'от' + '  ' + D", "", "Счет №  17  от  05.01.2024"},
        {"\"Всего:\" + ' ' + DOC_SUMMA", "", "Всего: 1234,5"},
        {"'It''s'", "", "It's"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval(c.formula, rec, c.mask), c.expected) << c.formula;
}

TEST(Expression, RefusesMalformedFormulas)
{
    // The last one nests 500 brackets, where the parser must still return an error.
    const QString bad[] = {"", "1 +", "(1", "FOO(1)", "'open", "A.", "1 2", "SUM()",
                           QString(500, u'(') + "1"};
    for (const QString &f : bad) {
        // A new scope for each formula, so that fields noted before a failure do not carry over.
        ExpressionScope scope;
        Expression e;
        QString error;
        EXPECT_FALSE(e.parse(f, scope, &error)) << f;
        EXPECT_FALSE(error.isEmpty());
    }
}
