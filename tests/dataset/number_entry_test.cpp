// Numbers typed as they are shown: in every locale the text a field displays or offers for
// editing reads back as the same value, and text that reads two ways is refused.
#include "DataError.h"
#include "Field.h"

#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>

using namespace varnok;

namespace {

// Scope guard for the process-wide default locale. The member saved is built before the
// constructor body runs, so its default QLocale still holds the previous default, which the
// destructor puts back even when an assertion or exception leaves the scope early.
struct DefaultLocale {
    QLocale saved;
    explicit DefaultLocale(const QLocale &l) { QLocale::setDefault(l); }
    ~DefaultLocale() { QLocale::setDefault(saved); }
};

// An empty format becomes an empty displayFormat, which the round-trip test takes to mean that no
// fixed number of decimals was asked for.
FieldDef numberField(FieldType type, const char *format)
{
    return {QStringLiteral("SUMMA"), type, 0, QString::fromLatin1(format), {}, false, false};
}

// Formats one third, whose digits never run out, and counts the decimal digits after the last
// decimal point. "$0.33" gives 2; a currency shown without decimals has no point and gives 0.
int currencyDecimals(const QLocale &loc)
{
    const QString third = loc.toCurrencyString(1.0 / 3);
    const qsizetype at = third.lastIndexOf(loc.decimalPoint()); // a symbol may hold the sign too
    if (at < 0)
        return 0;
    int n = 0;
    for (qsizetype i = at + loc.decimalPoint().size(); i < third.size(); ++i) {
        // Some scripts have digits outside the 16-bit range, so one digit takes two QChars. They
        // are joined before the category test, and line ends are checked before reading the second
        // half.
        const bool pair = third.at(i).isHighSurrogate() && i + 1 < third.size();
        const char32_t c = pair ? QChar::surrogateToUcs4(third.at(i), third.at(i + 1)) : char32_t(third.at(i).unicode());
        if (QChar::category(c) != QChar::Number_DecimalDigit)
            break;
        ++n;
        // Steps over the low surrogate, which would otherwise be tested alone and end the count
        // early.
        i += pair ? 1 : 0;
    }
    return n;
}

TEST(NumberEntry, WhatIsShownReadsBackAsTheSameValueInEveryLocale)
{
    const QList<double> values = {0, 0.5, -0.25, 1500, -1500, 125'430.5, 1'234'567.89, -98'765'432.1, 3e15};
    const QList<FieldDef> defs = {numberField(FieldType::Money, ""), numberField(FieldType::Money, "0.00"),
                                  numberField(FieldType::Float, ""), numberField(FieldType::Float, "0.00")};
    const QList<QLocale> locales = QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    // Without this an almost empty locale list would let the loop below pass having checked
    // nothing.
    ASSERT_GT(locales.size(), 100);
    QStringList failures;
    for (const QLocale &loc : locales) {
        // display, edit and parse take no locale argument here, so the default carries it. The
        // guard lives for one iteration.
        DefaultLocale use(loc);
        for (const FieldDef &def : defs)
            for (double v : values) {
                // What each text shows: all digits, two decimals, or the currency's own number of
                // them (a sum without a format is displayed as money, edited with two decimals).
                const bool plain = def.displayFormat.isEmpty();
                // -1 stands for all digits. A Money field without a format may differ between its
                // two texts: where the currency has no decimals, shown is 0 while edited stays 2.
                const int shown = !plain ? 2 : def.type == FieldType::Float ? -1 : currencyDecimals(loc);
                const int edited = !plain ? 2 : def.type == FieldType::Float ? -1 : 2;
                for (const auto &[text, decimals] : {std::pair{fieldtext::display(def, v), shown},
                                                     std::pair{fieldtext::edit(def, v), edited}}) {
                    const double scale = std::pow(10.0, std::max(decimals, 0));
                    // The text can only give back what it shows, so the expected value is rounded
                    // the same way: 1234567.89 with 0 decimals must read back as 1234568, with 2
                    // as itself.
                    const double shownValue = decimals < 0 ? v : std::round(v * scale) / scale;
                    QVariant back;
                    try {
                        back = fieldtext::parse(def, text);
                    } catch (const DataError &e) {
                        failures << QStringLiteral("%1: «%2» refused: %3").arg(loc.name(), text, e.message());
                        continue;
                    }
                    // The tolerance is absolute up to 1 and grows with the value beyond it: 1e-9
                    // for 0.5, 1.5e-6 for 1500.
                    if (std::fabs(back.toDouble() - shownValue) > 1e-9 * std::max(1.0, std::fabs(v)))
                        failures << QStringLiteral("%1: «%2» read as %3").arg(loc.name(), text).arg(back.toDouble(), 0, 'g', 17);
                }
            }
        // Checked after a whole locale, so the count reported may exceed 20 and does not cover the
        // locales left unread.
        if (failures.size() > 20)
            break;
    }
    EXPECT_TRUE(failures.isEmpty()) << failures.size() << " failures, the first: "
                                    << failures.mid(0, 20).join(QLatin1Char('\n')).toStdString();
}

struct Typed {
    QLocale::Language language;
    QLocale::Territory territory;
    const char *text;
    std::optional<double> value; // nullopt: refused
    bool twoWays;                // refused as reading two ways, with a message that says so
};

// The same text changes meaning with the locale: "1.500" is 1500 in Germany but refused in Russia,
// where "1.5" is accepted as a decimal. Malformed text such as "1,2,3" is refused too, but not as
// ambiguous.
TEST(NumberEntry, TextThatReadsTwoWaysIsRefusedNotGuessed)
{
    const QList<Typed> cases = {
        {QLocale::English, QLocale::UnitedStates, "1,500", 1500, false},
        {QLocale::English, QLocale::UnitedStates, "1,5", std::nullopt, true},
        {QLocale::English, QLocale::UnitedStates, "1,50", std::nullopt, true},
        {QLocale::English, QLocale::UnitedStates, "1.5", 1.5, false},
        {QLocale::English, QLocale::UnitedStates, "1,500.25", 1500.25, false},
        {QLocale::English, QLocale::UnitedStates, "$1,500.00", 1500, false},
        {QLocale::English, QLocale::UnitedStates, "12,345,678.9", 12'345'678.9, false},
        {QLocale::English, QLocale::UnitedStates, "-1,250,000", -1'250'000, false},
        {QLocale::English, QLocale::UnitedStates, "1,2,3", std::nullopt, false},
        {QLocale::English, QLocale::UnitedStates, "1.500.000", std::nullopt, false},
        {QLocale::Russian, QLocale::Russia, "1,5", 1.5, false},
        {QLocale::Russian, QLocale::Russia, "1.5", 1.5, false},
        {QLocale::Russian, QLocale::Russia, "2.50", 2.5, false},
        {QLocale::Russian, QLocale::Russia, "1.500", std::nullopt, true},
        {QLocale::Russian, QLocale::Russia, "1 500,25", 1500.25, false},
        {QLocale::Russian, QLocale::Russia, "125 430,50 ₽", 125'430.5, false},
        {QLocale::Russian, QLocale::Russia, "1,5,0", std::nullopt, false},
        {QLocale::Russian, QLocale::Russia, "дорого", std::nullopt, false},
        {QLocale::German, QLocale::Germany, "1.500", 1500, false},
        {QLocale::German, QLocale::Germany, "1.5", std::nullopt, true},
        {QLocale::German, QLocale::Germany, "1,5", 1.5, false},
        {QLocale::German, QLocale::Germany, "1.500,25", 1500.25, false},
        {QLocale::German, QLocale::Switzerland, "1’500.25", 1500.25, false},
    };
    for (const Typed &c : cases) {
        const QLocale loc(c.language, c.territory);
        SCOPED_TRACE(loc.name().toStdString() + " «" + c.text + "»");
        QString why;
        const std::optional<double> v = fieldtext::parseNumber(QString::fromUtf8(c.text), loc, &why);
        EXPECT_EQ(v.has_value(), c.value.has_value());
        if (v && c.value) {
            EXPECT_DOUBLE_EQ(*v, *c.value);
        }
        // The reason is filled in only for ambiguity; a plain refusal or an accepted number must
        // leave it empty.
        EXPECT_EQ(!why.isEmpty(), c.twoWays) << why.toStdString();
        if (c.twoWays) {
            // parseNumber was given its locale, while parse relies on the default.
            DefaultLocale use(loc);
            try {
                fieldtext::parse(numberField(FieldType::Money, "0.00"), QString::fromUtf8(c.text));
                ADD_FAILURE() << "accepted";
            } catch (const DataError &e) {
                // The user's message must say that the text reads two ways and name the field,
                // SUMMA from numberField.
                EXPECT_TRUE(e.message().contains(QStringLiteral("двояко"))) << e.message().toStdString();
                EXPECT_TRUE(e.message().contains(QStringLiteral("SUMMA"))) << e.message().toStdString();
            }
        }
    }
}

} // namespace
