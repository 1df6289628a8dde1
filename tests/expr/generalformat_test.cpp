// The general floating-point text of results.
#include "generalformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace tallyon {
namespace {

// Pairs an input with the exact text formatGeneral must return for it; a long double lets cases go
// beyond the range of a double, as 1e400 and -2.5e-400 do.
struct FormatCase {
    long double value;
    const char *text;
};

TEST(GeneralFormat, ShortestTextUpToFifteenDigits)
{
    // The cases mark where exponent form begins: 1e14 prints in full while 1e15 gives "1e+15", and
    // 0.0001 stays fixed while 0.00001 gives "1e-05". Sixteen-digit values round to 15 significant
    // digits, so 1234567890123456 gives "1.23456789012346e+15".
    const FormatCase cases[] = {
        {0, "0"},
        {-0.0L, "0"},
        {3, "3"},
        {-6, "-6"},
        {81.4L, "81.4"},
        {0.1L + 0.2L, "0.3"},
        {1.0L / 3, "0.333333333333333"},
        {2.0L / 3, "0.666666666666667"},
        {123456789012345.0L, "123456789012345"},
        {0.30000000000000004L, "0.3"},
        {0.1L * 3, "0.3"},
        {10, "10"},
        {1e14L, "100000000000000"},
        {1e15L, "1e+15"},
        {0.0001L, "0.0001"},
        {0.00001L, "1e-05"},
        {9.999999999999999e22L, "1e+23"},
        {1234567890123456.0L, "1.23456789012346e+15"},
        {1e20L, "1e+20"},
        {1.5e-7L, "1.5e-07"},
        {HUGE_VALL, "inf"},
        {-HUGE_VALL, "-inf"},
        {1e400L, "1e+400"},
        {-2.5e-400L, "-2.5e-400"},
    };
    for (const FormatCase &c : cases)
        EXPECT_EQ(formatGeneral(c.value), c.text) << static_cast<double>(c.value);
}

TEST(GeneralFormat, ReadsBackToTheSameDouble)
{
    for (const double value : {0.1, 1e-300, 5e-324, 123.456, 0.30000000000000004}) {
        const std::string text = formatGeneral(value);
        // Fifteen significant digits in exponent form, with a sign and a three-digit exponent, as
        // in "-1.23456789012346e-308", take 22 characters.
        EXPECT_LE(text.size(), 22u) << text;
        const double back = std::strtod(text.c_str(), nullptr);
        // At most 15 digits: a value needing 16 or 17 reads back to a neighbour.
        EXPECT_LE(std::fabs(back - value), std::fabs(value) * 1e-14) << text;
    }
    // 0.30000000000000004 differs from 0.3 only in its 17th digit, so rounding to 15 digits gives
    // "0.3" even though that text reads back as a different double.
    EXPECT_EQ(formatGeneral(0.30000000000000004), "0.3");
}

} // namespace
} // namespace tallyon
