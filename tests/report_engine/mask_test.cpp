/*
 * Checks how numbers and dates turn into display text, mostly through a table of mask, value and
 * expected string. The table passes the decimal separator itself, so its results don't hang on the
 * locale. The second test leaves the separator out and therefore needs the Russian locale that
 * main() sets up before the application object is created.
 */
#include "DisplayMask.h"
#include "TestSupport.h"

#include <limits>

using namespace varnok::report;

namespace {

// The strings are UTF-8 and compared exactly, so trailing blanks in a mask must come back in the
// result.
struct MaskCase {
    const char *mask;
    double value;
    const char *expected;
};

// Decimal separator ',' as on a Russian desktop.
const MaskCase cases[] = {
    {"0.00  ", 1234.5, "1234,50  "},
    {"0.00", 0, "0,00"},
    {"0.00", -0.0, "0,00"},
    {"0.00", 97.619047619, "97,62"},
    {"0.00", 0.125, "0,13"},            // tie away from zero
    {"0.00", 2.675, "2,68"},            // held as 2.67499999…: the decimal form decides
    {"0.00", -2.675, "-2,68"},
    {"0.00", -1234.567, "-1234,57"},
    {"0.00", -0.004, "0,00"},           // rounds to zero: no minus
    {"0.00", 1e15, "1000000000000000,00"},
    {"0", 123456789012345678.0, "123456789012346000"}, // 15 significant digits
    {"0   ", 2, "2   "},
    {"0   ", 2.5, "3   "},
    {"0   ", -2.5, "-3   "},
    {"0  ", 0.4, "0  "},
    {"0 %   ", 20, "20 %   "},
    {"# ###", 1234, "1 234"},
    {"# ###", 1234567, "1234 567"},     // extra digits go before the first place
    {"# ###", 50, " 50"},               // literals print as they stand
    {"# ###", -1234, "-1 234"},
    {"# ###", 0, " "},
    {"00", 50, "50"},
    {"00", 5, "05"},
    {"00", 0, "00"},
    {"00", (12.34 - 12) * 100, "34"},   // 33.99999999999998…
    {"00", 123, "123"},
    {"0.##", 1, "1"},
    {"0.0#", 1.5, "1,5"},
    {"#.##", 0.5, ",5"},
    {"#", 0, ""},
    {"abc", 5, "abc"},
    {"0.00", std::numeric_limits<double>::quiet_NaN(), ""},
    {"0.00", std::numeric_limits<double>::infinity(), ""},
};

} // namespace

// Values are taken to 15 significant digits before the mask rounds them: 33.99999999999998 becomes
// 34.0000000000000 and prints "34", and 2.675 becomes an exact tie that goes up to 2,68. In a
// mask, 0 forces a digit while # drops a leading or trailing zero.
TEST(DisplayMask, FormatsTableOfCases)
{
    for (const MaskCase &c : cases)
        EXPECT_EQ(formatMasked(c.value, QString::fromUtf8(c.mask), QStringLiteral(",")),
                  QString::fromUtf8(c.expected))
            << "mask \"" << c.mask << "\" value " << c.value;
}

TEST(DisplayMask, UsesSystemSeparatorAndShortDate)
{
    EXPECT_EQ(formatMasked(1.5, QStringLiteral("0.00")), QStringLiteral("1,50"));
    // A separator passed in wins over the system's.
    EXPECT_EQ(formatMasked(1.5, QStringLiteral("0.00"), QStringLiteral(".")), QStringLiteral("1.50"));
    EXPECT_EQ(formatGeneral(2.5), QStringLiteral("2,5"));
    // No thousands grouping, whatever the locale would add.
    EXPECT_EQ(formatGeneral(1234567), QStringLiteral("1234567"));
    EXPECT_EQ(formatShortDate(QDate(2024, 3, 7)), QStringLiteral("07.03.2024"));
}
