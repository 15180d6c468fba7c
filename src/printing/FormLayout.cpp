/*
 * Measures text with one measurer, built on the first call and then reused.
 */
#include "FormLayout.h"

#include "TextMeasurer.h"

namespace varnok::forms {

Coord textWidth(const report::FontSpec &font, const QString &text)
{
    static report::TextMeasurer measure;
    return measure.width(font, text);
}

} // namespace varnok::forms
