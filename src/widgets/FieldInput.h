#pragma once
#include "FieldDef.h"

#include <QString>

class QLineEdit;

namespace varnok {

// How a field is typed: the entry mask of masked dates ("99.99.9999" with the system's date
// separator), the width limit of strings, and the text a control writes into the field.
namespace fieldinput {
QChar dateSeparator();
QString inputMask(const FieldDef &def); // empty when the field has no entry mask
// Sets up a line edit for typing the field; returns whether a mask is in use.
bool prepare(QLineEdit *edit, const FieldDef &def);
// What the field offers for editing, in the editor's own form.
QString editText(const FieldDef &def, const QVariant &value);
// The typed text as the layer reads it: a mask left blank is an empty value. Throws DataError
// when the text is not a valid value of the field.
QString normalise(const FieldDef &def, const QString &typed);
// The same, a refusal naming the field by the label the user sees («для поля «Дата»»)
// instead of its stored name.
QString normalise(const FieldDef &def, const QString &typed, const QString &label);
// A data layer's message with the field's stored name put as the user sees it.
QString withLabel(const QString &message, const FieldDef &def, const QString &label);
} // namespace fieldinput

} // namespace varnok
