#pragma once
#include <QLocale>
#include <optional>
#include "FieldDef.h"

#include <QDate>
#include <QString>
#include <QVariant>

namespace varnok {

class Dataset;

// A column of a dataset's current row, read and written by name. An empty value reads as 0,
// empty text or an invalid date; as a variant it is null.
class Field {
public:
    Field(Dataset &ds, int index) : ds_(&ds), index_(index) {}

    const FieldDef &def() const;
    const QString &name() const { return def().name; }
    FieldType type() const { return def().type; }
    int index() const { return index_; }
    int size() const { return def().size; }
    bool readOnly() const { return def().readOnly; }

    QVariant value() const;
    // What the row being edited held when it was read (null outside edit).
    QVariant oldValue() const;
    bool isNull() const;
    QString asString() const;
    qint64 asInteger() const;
    double asFloat() const;
    QDate asDate() const;

    // Writes into the row being edited or inserted; text is parsed as the field's type,
    // and refused with a DataError when it is not a valid value.
    void setValue(const QVariant &v);
    void setAsString(const QString &text);
    void setAsInteger(qint64 v) { setValue(QVariant(v)); }
    void setAsFloat(double v) { setValue(QVariant(v)); }
    void setAsDate(const QDate &d) { setValue(QVariant(d)); }
    void clear() { setValue(QVariant()); }

    // What grids and edits show, and what they offer for editing.
    QString displayText() const;
    QString editText() const;

private:
    Dataset *ds_;
    int index_;
};

// Formatting and parsing shared by fields, grids and edits; all from the system locale.
namespace fieldtext {
QString display(const FieldDef &def, const QVariant &value);
QString edit(const FieldDef &def, const QVariant &value);
// Parses text typed for a field; throws DataError naming the field when it is invalid.
QVariant parse(const FieldDef &def, const QString &text);
// dd.MM.yy / dd.MM.yyyy in the system's date order, with the two-digit year window of
// 50 years back to 49 years ahead of the current year.
QDate parseDate(const QString &text, bool *ok, const QDate &today = QDate::currentDate());
QString cutToWidth(const QString &text, int width);
// A number typed in the locale's own form, as display() shows it: its digits, decimal sign and
// group separator. A "." or "," the locale does not use is read as the decimal sign. Input that
// reads two ways ("1,5" where "," groups thousands, "1.500" where "." may) is refused: *why
// then says so, and nothing is returned; *why stays empty for input that is no number at all.
std::optional<double> parseNumber(const QString &text, const QLocale &locale, QString *why = nullptr);

// Dates, numbers and money follow the system's locale. A system with none set (the C or POSIX
// locale, as on a bare server or a root shell) would show English month names in a Russian
// program; there the program formats as in Russia. Called once by each program at its start.
void useRussianWhereNoLocaleIsSet();
// Half to even, as the documents round quantities and prices.
qint64 roundHalfEven(double v);
} // namespace fieldtext

} // namespace varnok
