#include "AmountInWords.h"

#include "Kopecks.h"

#include <array>
#include <cmath>
#include <cstddef>

namespace varnok {
namespace {

// Every word carries one trailing space; the zero entry of a units table is a
// lone space, which is where the doubled spaces of " двадцать  рублей " come from.
constexpr std::array<const char *, 20> kUnitsMasculine = {
    " ",           "один ",        "два ",          "три ",          "четыре ",
    "пять ",       "шесть ",       "семь ",         "восемь ",       "девять ",
    "десять ",     "одиннадцать ", "двенадцать ",   "тринадцать ",   "четырнадцать ",
    "пятнадцать ", "шестнадцать ", "семнадцать ",   "восемнадцать ", "девятнадцать "};

constexpr std::array<const char *, 20> kUnitsFeminine = {
    " ",           "одна ",        "две ",          "три ",          "четыре ",
    "пять ",       "шесть ",       "семь ",         "восемь ",       "девять ",
    "десять ",     "одиннадцать ", "двенадцать ",   "тринадцать ",   "четырнадцать ",
    "пятнадцать ", "шестнадцать ", "семнадцать ",   "восемнадцать ", "девятнадцать "};

// Indexed by the tens digit; 0 and 1 never occur (10..19 come from the units).
constexpr std::array<const char *, 10> kTens = {
    "",          "",           "двадцать ",   "тридцать ",     "сорок ",
    "пятьдесят ", "шестьдесят ", "семьдесят ", "восемьдесят ", "девяносто "};

// Indexed by the hundreds digit; 0 never occurs.
constexpr std::array<const char *, 10> kHundreds = {
    "",        "сто ",     "двести ",   "триста ",   "четыреста ",
    "пятьсот ", "шестьсот ", "семьсот ", "восемьсот ", "девятьсот "};

// Singular, form for 2-4, plural.
using Forms = std::array<const char *, 3>;

struct Group {
    long double divisor;
    Forms names;
    bool feminine;
};

constexpr std::array<Group, 5> kGroups = {{
    {1e12L, {"триллион ", "триллиона ", "триллионов "}, false},
    {1e9L, {"миллиард ", "миллиарда ", "миллиардов "}, false},
    {1e6L, {"миллион ", "миллиона ", "миллионов "}, false},
    {1e3L, {"тысяча ", "тысячи ", "тысяч "}, true},
    {1.0L, {"рубль ", "рубля ", "рублей "}, false},
}};

constexpr Forms kKopecks = {"копейка ", "копейки ", "копеек "};

// The largest amount the groups above can spell is just under 10^15: the
// trillions value must stay below 1000 for the hundreds table to have a word.
constexpr double kLimit = 1e15;

void append(QString &text, const char *word) { text += QString::fromUtf8(word); }

// 1 -> singular, 2..4 -> form for 2-4, 0 and 5..19 -> plural.
const char *formFor(int n, const Forms &forms) {
    if (n == 1) return forms[0];
    if (n >= 2 && n <= 4) return forms[1];
    return forms[2];
}

// Appends one group value 1..999 with its name.
void appendGroup(QString &text, int g, const Group &group) {
    const int h = g / 100;
    if (h > 0) {
        append(text, kHundreds[static_cast<std::size_t>(h)]);
        g -= 100 * h;
    }
    if (g >= 20) {
        append(text, kTens[static_cast<std::size_t>(g / 10)]);
        g %= 10;
    }
    const auto &units = group.feminine ? kUnitsFeminine : kUnitsMasculine;
    append(text, units[static_cast<std::size_t>(g)]);
    append(text, formFor(g, group.names));
}

// A negative amount spells no group and no kopecks; the currency is named
// only when the units group of its whole part is 0 (-0.5, -1000).  fmod is
// exact, so this matches the group-by-group subtraction for any finite amount.
QString negativeText(double amount) {
    if (std::isfinite(amount) && std::trunc(std::fmod(amount, 1000.0)) == 0.0)
        return QStringLiteral(" рублей ");
    return QStringLiteral(" ");
}

}  // namespace

QString AmountTooLargeText() { return QStringLiteral(" сумма слишком велика для записи прописью "); }

QString NumberInWords(qint64 n, bool feminine) {
    if (n < 0 || double(n) >= kLimit) return {};
    if (n == 0) return QStringLiteral("ноль");
    QString text;
    for (const Group &group : kGroups) {
        const auto divisor = static_cast<qint64>(group.divisor);
        const qint64 g = n / divisor;
        n -= g * divisor;
        if (g == 0) continue;
        // The units group names no currency; its gender is the counted thing's.
        Group g2 = group;
        if (divisor == 1) g2 = {1.0L, {"", "", ""}, feminine};
        appendGroup(text, static_cast<int>(g), g2);
    }
    return text.simplified();
}

QString QuantityInWords(double q) {
    if (!std::isfinite(q) || q < 0 || q >= kLimit / 1000) return {};
    const auto thousandths = static_cast<qint64>(std::llround(q * 1000));
    const qint64 whole = thousandths / 1000;
    qint64 fraction = thousandths % 1000;
    if (fraction == 0) return NumberInWords(whole);
    static constexpr Forms kParts[] = {{"десятая", "десятых", "десятых"},
                                       {"сотая", "сотых", "сотых"},
                                       {"тысячная", "тысячных", "тысячных"}};
    int digits = 3;
    while (fraction % 10 == 0) {
        fraction /= 10;
        --digits;
    }
    // "одна целая", "две целых": the singular only after a final one that is not eleven.
    auto one = [](qint64 v) { return v % 10 == 1 && v % 100 != 11; };
    QString text = NumberInWords(whole, true) + (one(whole) ? QStringLiteral(" целая ") : QStringLiteral(" целых "));
    text += NumberInWords(fraction, true) + QLatin1Char(' ');
    text += QString::fromUtf8(kParts[digits - 1][one(fraction) ? 0 : 1]);
    return text;
}

QString AmountInWords(double amount) {
    if (std::isnan(amount)) return QStringLiteral(" ");
    if (amount >= kLimit) return AmountTooLargeText();  // +inf too
    if (amount <= -kLimit) return negativeText(amount); // -inf too
    if (amount < 0) return negativeText(amount);

    // The same rounding to the kopeck as every printed figure: kopecks that round to 100
    // carry into the roubles (5.999 is spelled as six roubles).
    const Kopecks rounded = roundToKopecks(amount);
    qint64 roubles = rounded.roubles();
    QString text = QStringLiteral(" ");
    long long last = 0;
    for (const Group &group : kGroups) {
        const auto divisor = static_cast<qint64>(group.divisor);
        const qint64 g = roubles / divisor;
        roubles -= g * divisor;
        last = g;
        if (g > 0) {
            // Amounts below 10^15 keep every group value below 1000.
            const int value = static_cast<int>(g);
            appendGroup(text, value, group);
            int reduced = value % 100;
            if (reduced >= 20) reduced %= 10;
            last = reduced;
        }
    }
    if (last == 0 && !text.contains(QStringLiteral("рублей"))) append(text, "рублей ");

    int kop = rounded.kopecks();
    if (kop > 0) {
        if (kop >= 20) {
            append(text, kTens[static_cast<std::size_t>(kop / 10)]);
            kop %= 10;
        }
        append(text, kUnitsFeminine[static_cast<std::size_t>(kop)]);
        append(text, formFor(kop, kKopecks));
    }
    return text;
}

}  // namespace varnok
