// Input: eight bytes of a double, then a mask (or formula) as UTF-8.
#include "DisplayMask.h"
#include "Expression.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace varnok::report;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < sizeof(double))
        return 0;
    double value;
    std::memcpy(&value, data, sizeof value);
    const QString mask = QString::fromUtf8(reinterpret_cast<const char *>(data + sizeof value),
                                           qsizetype(size - sizeof value));
    const QString comma = formatMasked(value, mask, QStringLiteral(","));
    const QString point = formatMasked(value, mask, QStringLiteral("."));
    formatGeneral(value);
    // The separator is the only thing the two may differ in, and only where the mask has '.'.
    if (!mask.contains(u'.') && comma != point)
        std::abort();
    if (!std::isfinite(value) && !comma.isEmpty() && (mask.contains(u'0') || mask.contains(u'#')))
        std::abort();

    ExpressionScope scope;
    Expression e;
    if (e.parse(mask, scope)) {
        std::vector<QVariant> row(scope.fields().size(), QVariant(value));
        std::vector<double> sums(size_t(scope.sumCount()), value);
        e.evaluate(EvalContext{&row, &sums, &sums}).display(mask.left(8));
    }
    return 0;
}
