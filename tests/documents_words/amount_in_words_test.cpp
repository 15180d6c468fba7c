#include "AmountInWords.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct Row {
    double amount;
    const char *text;  // exact result, spaces included
};

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr const char *kTooLarge = " сумма слишком велика для записи прописью ";

const Row kRows[] = {
    // Worked results.
    {0, " рублей "},
    {1, " один рубль "},
    {2, " два рубля "},
    {5, " пять рублей "},
    {11, " одиннадцать рублей "},
    {20, " двадцать  рублей "},
    {21, " двадцать один рубль "},
    {100, " сто  рублей "},
    {101, " сто один рубль "},
    {1000, " одна тысяча рублей "},
    {1001, " одна тысяча один рубль "},
    {2000, " две тысячи рублей "},
    {5000, " пять тысяч рублей "},
    {21000, " двадцать одна тысяча рублей "},
    {1000000, " один миллион рублей "},
    {1.01, " один рубль одна копейка "},
    {0.01, " рублей одна копейка "},
    {0.5, " рублей пятьдесят  копеек "},
    {12.34, " двенадцать рублей тридцать четыре копейки "},
    // A half kopeck goes up, as the figure "10,13" beside the words shows it.
    {10.125, " десять рублей тринадцать копеек "},
    {1234567.89,
     " один миллион двести тридцать четыре тысячи пятьсот шестьдесят семь рублей "
     "восемьдесят девять копеек "},

    // Edge cases: the kopecks of the amount's shortest decimal form, half away from zero,
    // whatever side of it the double lies on (0.995 is held a little below, 2.675 too).
    {0.995, " один рубль "},
    {2.675, " два рубля шестьдесят восемь копеек "},
    {0.125, " рублей тринадцать копеек "},
    {0.375, " рублей тридцать восемь копеек "},
    {2000000, " два миллиона рублей "},
    {3000000000.0, " три миллиарда рублей "},
    {4000000000000.0, " четыре триллиона рублей "},
    {12.02, " двенадцать рублей две копейки "},
    {14.11, " четырнадцать рублей одиннадцать копеек "},
    {22.22, " двадцать два рубля двадцать две копейки "},
    {1000001, " один миллион один рубль "},
    {999999999999999.0,
     " девятьсот девяносто девять триллионов девятьсот девяносто девять миллиардов "
     "девятьсот девяносто девять миллионов девятьсот девяносто девять тысяч "
     "девятьсот девяносто девять рублей "},
    // The largest double below 10^15: doubles there are an eighth of a rouble apart, so its
    // shortest decimal form is ...999.9 and that is what is printed and spelled.
    {999999999999999.875,
     " девятьсот девяносто девять триллионов девятьсот девяносто девять миллиардов "
     "девятьсот девяносто девять миллионов девятьсот девяносто девять тысяч "
     "девятьсот девяносто девять рублей девяносто  копеек "},

    // Negative amounts: no groups, no kopecks.
    {-0.5, " рублей "},
    {-1000, " рублей "},
    {-5, " "},
    {-1234.56, " "},
    {-0.0, " рублей "},
    {-1e15, " рублей "},
    {-1000000000000001.0, " "},
    {-kInf, " "},

    // Kopecks rounding to 100 carry into the next whole rouble.
    {5.999, " шесть рублей "},
    {0.999, " один рубль "},
    {0.9951, " один рубль "},
    {999.999, " одна тысяча рублей "},
    {19.996, " двадцать  рублей "},
    {999999.9999, " один миллион рублей "},

    // 10^15 and above are refused with a fixed text.
    {1e15, kTooLarge},
    {1000000000000001.0, kTooLarge},
    {1e18, kTooLarge},
    {1e300, kTooLarge},
    {std::numeric_limits<double>::max(), kTooLarge},
    {kInf, kTooLarge},

    // Not a number.
    {kNaN, " "},
};

TEST(AmountInWords, TableOfResults) {
    for (const Row &row : kRows) {
        SCOPED_TRACE(::testing::Message() << "amount " << std::hexfloat << row.amount << std::defaultfloat
                                          << " (" << row.amount << ")");
        EXPECT_EQ(varnok::AmountInWords(row.amount).toStdString(), std::string(row.text));
    }
}

TEST(AmountInWords, RefusalTextIsTheFixedOne) {
    EXPECT_EQ(varnok::AmountTooLargeText().toStdString(), std::string(kTooLarge));
}

// A fraction that rounds to 100 kopecks reads exactly as the next whole rouble.
TEST(AmountInWords, CarryMatchesNextWholeRouble) {
    for (int n = 0; n < 3000; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(varnok::AmountInWords(n + 0.999), varnok::AmountInWords(n + 1.0));
        // 99 kopecks stay kopecks: the whole part's words followed by them.
        const QString whole = varnok::AmountInWords(n);
        EXPECT_EQ(varnok::AmountInWords(n + 0.99), whole + QStringLiteral("девяносто девять копеек "));
    }
}

}  // namespace
