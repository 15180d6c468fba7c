#include "Field.h"
#include "DataError.h"
#include "Dataset.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace varnok {

const FieldDef &Field::def() const { return ds_->fieldDef(index_); }
QVariant Field::value() const { return ds_->currentValue(index_); }
bool Field::isNull() const
{
    QVariant v = value();
    return !v.isValid() || v.isNull();
}

QString Field::asString() const
{
    QVariant v = value();
    if (!v.isValid() || v.isNull())
        return {};
    switch (type()) {
    case FieldType::Float:
    case FieldType::Money: {
        QLocale loc = QLocale();
        loc.setNumberOptions(QLocale::OmitGroupSeparator);
        return loc.toString(v.toDouble(), 'g', 15);
    }
    case FieldType::Date:
        return QLocale().toString(v.toDate(), QLocale::ShortFormat);
    default:
        return v.toString();
    }
}

qint64 Field::asInteger() const
{
    QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double) {
        double d = v.toDouble();
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            return 0;
        return qint64(std::llround(d));
    }
    bool ok = false;
    qint64 r = v.toLongLong(&ok);
    return ok ? r : 0;
}

double Field::asFloat() const
{
    QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0.0;
    bool ok = false;
    double d = v.toDouble(&ok);
    return ok ? d : 0.0;
}

QDate Field::asDate() const
{
    QVariant v = value();
    return v.typeId() == QMetaType::QDate ? v.toDate() : QDate();
}

void Field::setValue(const QVariant &v) { ds_->writeField(index_, v); }

void Field::setAsString(const QString &text)
{
    if (text.isEmpty() && type() != FieldType::String && type() != FieldType::Memo)
        setValue(QVariant());
    else
        setValue(QVariant(text));
}

QString Field::displayText() const { return fieldtext::display(def(), value()); }
QString Field::editText() const { return fieldtext::edit(def(), value()); }

namespace fieldtext {

static QLocale plainLocale()
{
    QLocale loc = QLocale();
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc;
}

QString display(const FieldDef &def, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (def.type) {
    case FieldType::Money:
        if (def.displayFormat.isEmpty())
            return QLocale().toCurrencyString(v.toDouble());
        [[fallthrough]];
    case FieldType::Float:
        if (def.displayFormat == QLatin1String("0.00"))
            return plainLocale().toString(v.toDouble(), 'f', 2);
        return plainLocale().toString(v.toDouble(), 'g', 15);
    case FieldType::Date:
        return QLocale().toString(v.toDate(), QLocale::ShortFormat);
    default:
        return v.toString();
    }
}

QString edit(const FieldDef &def, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (def.type) {
    case FieldType::Money:
        if (def.displayFormat.isEmpty())
            return plainLocale().toString(v.toDouble(), 'f', 2);
        [[fallthrough]];
    case FieldType::Float:
        if (def.displayFormat == QLatin1String("0.00"))
            return plainLocale().toString(v.toDouble(), 'f', 2);
        return plainLocale().toString(v.toDouble(), 'g', 15);
    case FieldType::Date:
        if (!def.editMask.isEmpty())
            return v.toDate().toString(QStringLiteral("dd.MM.yy"));
        return QLocale().toString(v.toDate(), QLocale::ShortFormat);
    default:
        return v.toString();
    }
}

QDate parseDate(const QString &input, bool *ok, const QDate &today)
{
    *ok = false;
    QString text = input;
    text.replace(QLatin1Char('_'), QLatin1Char(' '));
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})\\s*[./\\-]\\s*(\\d{1,2})\\s*[./\\-]\\s*(\\d{2}|\\d{4})\\s*$"));
    auto m = re.match(text);
    if (!m.hasMatch())
        return {};
    int first = m.captured(1).toInt(), second = m.captured(2).toInt();
    int year = m.captured(3).toInt();
    if (m.captured(3).size() == 2) {
        // The hundred years that begin 50 years before the current year.
        int start = today.year() - 50;
        int candidate = start - (start % 100) + year;
        if (candidate < start)
            candidate += 100;
        year = candidate;
    }
    // Day and month in the system's short date order.
    const QString fmt = QLocale().dateFormat(QLocale::ShortFormat).toLower();
    int day = first, month = second;
    if (fmt.indexOf(QLatin1Char('m')) >= 0 && fmt.indexOf(QLatin1Char('m')) < fmt.indexOf(QLatin1Char('d')))
        std::swap(day, month);
    QDate d(year, month, day);
    *ok = d.isValid();
    return *ok ? d : QDate();
}

static QString typeName(FieldType t)
{
    switch (t) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        return QStringLiteral("целым числом");
    case FieldType::Float:
    case FieldType::Money:
        return QStringLiteral("числом");
    case FieldType::Date:
        return QStringLiteral("датой");
    default:
        return QStringLiteral("значением");
    }
}

QVariant parse(const FieldDef &def, const QString &raw)
{
    const QString text = raw.trimmed();
    auto refuse = [&]() -> QVariant {
        throw DataError(QStringLiteral("«%1» не является допустимым %2 для поля %3")
                            .arg(raw, typeName(def.type), def.name));
    };
    switch (def.type) {
    case FieldType::String:
        return cutToWidth(raw, def.size);
    case FieldType::Memo:
        return raw;
    case FieldType::Integer:
    case FieldType::AutoInc: {
        if (text.isEmpty())
            return {};
        bool ok = false;
        qint64 v = text.toLongLong(&ok);
        if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            return refuse();
        return QVariant(v);
    }
    case FieldType::Float:
    case FieldType::Money: {
        if (text.isEmpty())
            return {};
        QString t = text;
        t.remove(QChar(0x00A0)).remove(QChar(0x202F)).remove(QLatin1Char(' '));
        const QString cur = QLocale().currencySymbol();
        if (!cur.isEmpty())
            t.remove(cur);
        t.replace(QLatin1Char(','), QLatin1Char('.'));
        bool ok = false;
        double v = QLocale::c().toDouble(t, &ok);
        if (!ok || !std::isfinite(v))
            return refuse();
        return QVariant(v);
    }
    case FieldType::Date: {
        if (text.isEmpty() || QString(text).remove(QLatin1Char('_')).remove(QLatin1Char('.')).trimmed().isEmpty())
            return {};
        bool ok = false;
        QDate d = parseDate(text, &ok);
        if (!ok)
            return refuse();
        return QVariant(d);
    }
    }
    return {};
}

QString cutToWidth(const QString &text, int width)
{
    if (width <= 0 || text.size() <= width)
        return text;
    // Count characters, not UTF-16 units, so a pair is never split.
    int chars = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (chars == width)
            return text.left(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++chars;
    }
    return text;
}

qint64 roundHalfEven(double v)
{
    if (!std::isfinite(v))
        return 0;
    double r = std::nearbyint(v); // the default rounding mode is to nearest, ties to even
    if (r > 9.2e18 || r < -9.2e18)
        return 0;
    return qint64(r);
}

} // namespace fieldtext
} // namespace varnok
