/*
 * Reads and writes one column of a dataset's current row, and converts values to and from the text
 * a user sees and types. A Field keeps no value of its own: each read goes to the dataset by
 * column index, and a write goes back through the dataset's writeField. The fieldtext functions
 * work without a dataset, on a FieldDef and a value or text. display and edit turn a value into
 * text, while parse goes the other way and throws DataError on text the field type cannot take.
 * Numbers and dates follow the default QLocale, so that has to be set before text is formatted or
 * read.
 */
#include "Field.h"
#include "DataError.h"
#include "Dataset.h"
#include "Kopecks.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>

namespace varnok {

const FieldDef &Field::def() const { return ds_->fieldDef(index_); }
QVariant Field::value() const { return ds_->currentValue(index_); }
// Null outside edit, since the dataset keeps the row as it was read just while that row is being
// edited.
QVariant Field::oldValue() const { return ds_->originalValue(index_); }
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

// Null, unreadable text and numbers out of range all give 0, so a caller that must tell them from
// a stored 0 has to ask isNull or look at value.
qint64 Field::asInteger() const
{
    QVariant v = value();
    if (!v.isValid() || v.isNull())
        return 0;
    if (v.typeId() == QMetaType::Double) {
        double d = v.toDouble();
        // Converting a double beyond the qint64 range is undefined in C++, and the bound sits a
        // little under the limit of about 9.22e18.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18)
            return 0;
        // Halves go away from zero here: 2.5 gives 3 and -2.5 gives -3. roundHalfEven below gives
        // 2 and -2 for the same values.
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
    // A value of another type, even text that looks like a date, gives an invalid date instead of
    // being converted.
    return v.typeId() == QMetaType::QDate ? v.toDate() : QDate();
}

void Field::setValue(const QVariant &v) { ds_->writeField(index_, v); }

void Field::setAsString(const QString &text)
{
    // Clearing a number or date means null, as there is no empty number. Text fields keep the
    // empty string as a value.
    if (text.isEmpty() && type() != FieldType::String && type() != FieldType::Memo)
        setValue(QVariant());
    else
        setValue(QVariant(text));
}

QString Field::displayText() const { return fieldtext::display(def(), value()); }
QString Field::editText() const { return fieldtext::edit(def(), value()); }

namespace fieldtext {

// Without group separators the text can be edited and read back without parseNumber having to
// weigh what a separator means.
static QLocale plainLocale()
{
    QLocale loc = QLocale();
    loc.setNumberOptions(QLocale::OmitGroupSeparator);
    return loc;
}

// Text for showing. Money without a format gets the locale's currency form; with one it is treated
// like Float, where "0.00" gives two decimals and other formats give up to 15 significant digits.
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
        if (def.displayFormat == QLatin1String("0.00")) {
            // The same kopeck as the printed forms and the amount in words show.
            const Kopecks k = roundToKopecks(v.toDouble());
            // When the amount has no exact count of kopecks, the locale's own two-decimal rounding
            // is used instead.
            if (k.exact)
                return k.text(plainLocale().decimalPoint());
            return plainLocale().toString(v.toDouble(), 'f', 2);
        }
        return plainLocale().toString(v.toDouble(), 'g', 15);
    case FieldType::Date:
        return QLocale().toString(v.toDate(), QLocale::ShortFormat);
    default:
        return v.toString();
    }
}

// Text for an edit box: the same cases as display, but money comes without its currency sign and a
// date depends on whether the field has a mask.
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
        // The mask's content is not read: its presence alone selects day, month and two-digit
        // year.
        if (!def.editMask.isEmpty())
            return v.toDate().toString(QStringLiteral("dd.MM.yy"));
        return QLocale().toString(v.toDate(), QLocale::ShortFormat);
    default:
        return v.toString();
    }
}

// Reads day, month and year in the locale's order, with the year last. The ok pointer is written
// unconditionally, so it must not be null; on failure the result is an invalid date.
QDate parseDate(const QString &input, bool *ok, const QDate &today)
{
    *ok = false;
    QString text = input;
    // Unfilled mask positions arrive as underscores. As blanks they are skipped by the pattern, so
    // "_5.03.24" reads like "5.03.24".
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
        // Puts the two digits into the century of the window's first year, then moves on a century
        // if that falls before the window. With today in 2024 the window is 1974 to 2073: 74 gives
        // 1974, while 73 gives 1973 and so becomes 2073.
        int candidate = start - (start % 100) + year;
        if (candidate < start)
            candidate += 100;
        year = candidate;
    }
    // Day and month in the system's short date order.
    const QString fmt = QLocale().dateFormat(QLocale::ShortFormat).toLower();
    int day = first, month = second;
    // A format such as "M/d/yy" names the month first, so "3/5/24" is 5 March there and 3 May
    // under "dd.MM.yyyy".
    if (fmt.indexOf(QLatin1Char('m')) >= 0 && fmt.indexOf(QLatin1Char('m')) < fmt.indexOf(QLatin1Char('d')))
        std::swap(day, month);
    // The pattern checks digit counts only; QDate refuses days that do not exist, such as 31.02.
    QDate d(year, month, day);
    *ok = d.isValid();
    return *ok ? d : QDate();
}

static QString typeName(FieldType t)
{
    switch (t) {
    case FieldType::Integer:
    case FieldType::AutoInc:
        return QStringLiteral("допустимым целым числом");
    case FieldType::Float:
    case FieldType::Money:
        return QStringLiteral("допустимым числом");
    case FieldType::Date:
        return QStringLiteral("допустимой датой");
    default:
        return QStringLiteral("допустимым значением");
    }
}

// Turns typed text into a value of the field's type. Blank numbers and dates become null, and text
// that does not fit throws DataError with the message for the user. Numbers and dates are read
// from the trimmed text, strings and memos from the raw one, so their leading and trailing blanks
// are kept.
QVariant parse(const FieldDef &def, const QString &raw)
{
    const QString text = raw.trimmed();
    // Does not return: the QVariant return type is there so that each case can write "return
    // refuse()".
    auto refuse = [&]() -> QVariant {
        throw DataError(QStringLiteral("«%1» не является %2 для поля %3")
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
        // The value travels as qint64 but is held to 32 bits, so 2147483647 passes and 2147483648
        // is refused.
        if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            return refuse();
        return QVariant(v);
    }
    case FieldType::Float:
    case FieldType::Money: {
        if (text.isEmpty())
            return {};
        QString why;
        const std::optional<double> v = parseNumber(text, QLocale(), &why);
        // Must come before the check of v: ambiguous text also yields no number, and would
        // otherwise get the general message instead of the one that tells how to retype it.
        if (!why.isEmpty())
            throw DataError(QStringLiteral("«%1» для поля %2 %3").arg(raw, def.name, why));
        if (!v)
            return refuse();
        return QVariant(*v);
    }
    case FieldType::Date: {
        // An untouched date mask such as "__.__.__" counts as empty and gives null, not an error.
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

// Reads a number as people type it: first strips parentheses and currency, then turns each
// character into a one-letter token, checks the token string's shape, and rebuilds plain digits
// for the C locale to convert. Returns nothing when the text is no number. If it is ambiguous,
// `why` also gets a message; otherwise `why` stays empty, and it may be null.
std::optional<double> parseNumber(const QString &input, const QLocale &loc, QString *why)
{
    if (why)
        why->clear();
    // Bidirectional marks say nothing of the value and may stand anywhere.
    const auto unmarked = [](QString s) {
        s.removeIf([](QChar c) { return c.category() == QChar::Other_Format; });
        return s.trimmed();
    };
    QString text = unmarked(input);
    bool negative = false;
    if (text.startsWith(QLatin1Char('(')) && text.endsWith(QLatin1Char(')'))) {
        negative = true; // the accounting form of a negative sum
        text = text.mid(1, text.size() - 2);
    }
    // The currency stands before or after the number, never inside ("E" is one, and an exponent).
    for (const QString &marked : {loc.currencySymbol(QLocale::CurrencySymbol), loc.currencySymbol(QLocale::CurrencyIsoCode),
                                  QStringLiteral("₽"), QStringLiteral("руб.")}) {
        const QString cur = unmarked(marked);
        if (cur.isEmpty())
            continue;
        // A sign may stand before the currency, so "-₽5" becomes "-5". The empty sign comes last
        // and handles "₽5".
        for (const QString &sign : {QStringLiteral("-"), unmarked(loc.negativeSign()), QString()}) {
            if (text.startsWith(sign + cur))
                text = sign + text.mid(sign.size() + cur.size());
        }
        if (text.endsWith(cur))
            text.chop(cur.size());
        text = text.trimmed();
    }

    // One token per character: digits, D the locale's decimal sign, G its group separator,
    // F a "." or "," it does not use, signs and the exponent.
    const QString dec = loc.decimalPoint(), grp = loc.groupSeparator();
    const QString minus = loc.negativeSign(), plus = loc.positiveSign(), expo = loc.exponential();
    QString tok;
    QString digits; // the digits of tok's 'd' entries, in order
    QString foreign; // the "." or "," last read as F
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        const auto at = [&](const QString &s) { return !s.isEmpty() && QStringView(text).mid(i).startsWith(s); };
        // Some scripts' digits lie outside the basic plane: read whole characters.
        const bool pair = c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const char32_t ucs = pair ? QChar::surrogateToUcs4(c, text.at(i + 1)) : char32_t(c.unicode());
        // Blanks are dropped before separators are looked at, so in a locale that groups by spaces
        // "1 234" is simply 1234 and the group sizes are not checked.
        if (QChar::isSpace(ucs) || QChar::category(ucs) == QChar::Other_Format) {
            i += pair ? 2 : 1; // spaces between groups, bidirectional marks
        } else if (QChar::category(ucs) == QChar::Number_DecimalDigit && QChar::digitValue(ucs) >= 0) {
            tok += QLatin1Char('d');
            digits += QChar(u'0' + QChar::digitValue(ucs));
            i += pair ? 2 : 1;
        } else if (at(dec)) {
            tok += QLatin1Char('D');
            i += dec.size();
        } else if (!grp.trimmed().isEmpty() && at(grp)) {
            tok += QLatin1Char('G');
            i += grp.size();
        } else if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
            tok += QLatin1Char('F');
            foreign = c;
            ++i;
        } else if (at(minus) || c == QLatin1Char('-') || c == QChar(0x2212)) {
            tok += QLatin1Char('-');
            i += at(minus) ? minus.size() : 1;
        } else if (at(plus) || c == QLatin1Char('+')) {
            tok += QLatin1Char('+');
            i += at(plus) ? plus.size() : 1;
        } else if (at(expo) || c == QLatin1Char('e') || c == QLatin1Char('E')) {
            tok += QLatin1Char('e');
            i += at(expo) ? expo.size() : 1;
        } else {
            return std::nullopt;
        }
    }
    static const QRegularExpression shape(QStringLiteral("^([-+]?)([dDGF]+)(e[-+]?d+)?$"));
    const auto m = shape.match(tok);
    // The shape alone would let a bare "," through, so at least one digit is required as well.
    if (!m.hasMatch() || !m.captured(2).contains(QLatin1Char('d')))
        return std::nullopt;
    // The two marks of a negative cancel each other: "(5)" is -5, but "(-5)" is 5.
    negative = negative != (m.captured(1) == QLatin1String("-"));
    const QString body = m.captured(2);

    // Where the decimal sign is: the locale's own, else a lone foreign one at the end.
    qsizetype point = body.indexOf(QLatin1Char('D'));
    if (body.count(QLatin1Char('D')) > 1)
        return std::nullopt;
    const auto separator = [](QChar t) { return t == u'G' || t == u'F' || t == u'D'; };
    const auto digitsAfter = [&](qsizetype at) {
        qsizetype n = 0;
        while (at + 1 + n < body.size() && body.at(at + 1 + n) == u'd')
            ++n;
        return at + 1 + n == body.size() ? n : -1; // -1: another separator follows
    };
    const QString twoWays = QStringLiteral("можно прочесть двояко: «%1» разделяет и тысячи, и дробную часть. "
                                           "Введите число без разделителя тысяч, дробную часть через «%2».");
    if (point < 0) {
        const qsizetype last = [&] {
            for (qsizetype k = body.size() - 1; k >= 0; --k)
                if (separator(body.at(k)))
                    return k;
            return qsizetype(-1);
        }();
        if (last >= 0 && body.at(last) == u'F' && body.count(QLatin1Char('F')) == 1) {
            // With a decimal comma, "12.5" is taken as 12.5, but "1.234" could be 1234 or 1.234
            // and is refused with an explanation. Repeated dots, as in "1.234.567", do not reach
            // this and are read as groups.
            if (digitsAfter(last) == 3) {
                if (why)
                    *why = twoWays.arg(foreign, dec);
                return std::nullopt;
            }
            point = last; // a "." or "," the locale does not use, with other than three digits after
        }
    }
    // Everything before the point is digits in groups: the first of any length (some locales
    // leave four digits ungrouped), then 2-3 (as some group), the last of exactly three; one kind
    // of separator throughout.
    const QString whole = point < 0 ? body : body.left(point);
    const QString fraction = point < 0 ? QString() : body.mid(point + 1);
    if (fraction.contains(QRegularExpression(QStringLiteral("[^d]"))))
        return std::nullopt;
    // Both separators are split alike here; the next check refuses a number that mixes them.
    const QStringList groups = QString(whole).replace(QLatin1Char('F'), QLatin1Char('G')).split(QLatin1Char('G'));
    if (groups.size() > 1) {
        bool valid = !(whole.contains(u'F') && whole.contains(u'G'));
        for (qsizetype g = 0; g < groups.size() && valid; ++g) {
            const qsizetype n = groups[g].size();
            // "1,234,567" and the Indian "12,34,567" pass where "," groups thousands; "1,23" fails
            // on its last group and ",123" on its empty first one.
            valid = g == 0 ? n >= 1 : g + 1 == groups.size() ? n == 3 : (n == 2 || n == 3);
        }
        if (!valid) {
            // "1,5" where "," groups thousands: a decimal comma, or a slip? Not guessed.
            if (why && groups.size() == 2 && point < 0 && whole.contains(u'G'))
                *why = twoWays.arg(grp, dec);
            return std::nullopt;
        }
    }
    // Back to plain digits: whole digits, then the fraction's, then the exponent.
    const qsizetype wholeDigits = whole.count(QLatin1Char('d'));
    QString plain = negative ? QStringLiteral("-") : QString();
    // The digits string holds whole part, fraction and exponent in one run, so the lengths of
    // whole and fraction tell where to cut. For "1.5e-3" it is "153", which gives "1.5e-3" again.
    plain += digits.left(wholeDigits);
    if (!fraction.isEmpty())
        plain += QLatin1Char('.') + digits.mid(wholeDigits, fraction.size());
    if (!m.captured(3).isEmpty()) {
        const QString e = m.captured(3);
        plain += QLatin1Char('e') + (e.contains(u'-') ? QStringLiteral("-") : QString()) +
                 digits.mid(wholeDigits + fraction.size());
    }
    bool ok = false;
    const double v = QLocale::c().toDouble(plain, &ok);
    // An exponent too large for a double, such as 1e999, is refused rather than kept as infinity.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// A width of zero or less means no limit. Text with no more UTF-16 units than the width cannot
// have more characters either, so it returns early.
QString cutToWidth(const QString &text, int width)
{
    if (width <= 0 || text.size() <= width)
        return text;
    // Count characters, not UTF-16 units, so a pair is never split.
    int chars = 0;
    for (int i = 0; i < text.size(); ++i) {
        // Tested at the start of a character, so i is just past the last one kept. For width 2 and
        // "a", a surrogate pair, "b", the cut falls after three units.
        if (chars == width)
            return text.left(i);
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++chars;
    }
    return text;
}

// Rounds to the nearest whole number, with ties going to the even neighbour: 0.5 gives 0, 1.5 and
// 2.5 both give 2. Infinities, NaN and values too large for qint64 give 0.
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
// Changes the default that QLocale() picks up when it is constructed, so it belongs before the
// first formatting or parsing; QLocale objects made earlier keep their own locale. A system that
// reports a language other than C is left alone.
void fieldtext::useRussianWhereNoLocaleIsSet()
{
    if (QLocale::system().language() == QLocale::C)
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
}

} // namespace varnok
