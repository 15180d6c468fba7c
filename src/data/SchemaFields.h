#pragma once
#include "FieldDef.h"

#include <QString>
#include <QStringList>
#include <utility>

// The few helpers every table description is written with: the eighteen tables and the ones
// added beside them describe their columns the same way.
namespace varnok::columns {

inline QString dateMask() { return QStringLiteral("!99/99/00;1;_"); }

inline FieldDef autoinc(const char *n) { return {QString::fromLatin1(n), FieldType::AutoInc, 0, {}, {}, true, false}; }
inline FieldDef integer(const char *n) { return {QString::fromLatin1(n), FieldType::Integer, 0, {}, {}, false, false}; }
inline FieldDef str(const char *n, int size) { return {QString::fromLatin1(n), FieldType::String, size, {}, {}, false, false}; }
// A name column: sorted in Russian alphabetical order regardless of case.
inline FieldDef name(const char *n, int size) { return {QString::fromLatin1(n), FieldType::String, size, {}, {}, false, true}; }
inline FieldDef flt(const char *n, const char *fmt = "") { return {QString::fromLatin1(n), FieldType::Float, 0, QString::fromLatin1(fmt), {}, false, false}; }
inline FieldDef money(const char *n, const char *fmt = "") { return {QString::fromLatin1(n), FieldType::Money, 0, QString::fromLatin1(fmt), {}, false, false}; }
inline FieldDef date(const char *n, bool masked = false) { return {QString::fromLatin1(n), FieldType::Date, 0, {}, masked ? dateMask() : QString(), false, false}; }
inline FieldDef memo(const char *n) { return {QString::fromLatin1(n), FieldType::Memo, 0, {}, {}, false, false}; }
// A column only the program's rules and statements write (see FieldDef::keptByRules).
inline FieldDef kept(FieldDef f)
{
    f.keptByRules = true;
    return f;
}
inline IndexDef idx(const char *n, QStringList fields) { return {QString::fromLatin1(n), std::move(fields)}; }

} // namespace varnok::columns
