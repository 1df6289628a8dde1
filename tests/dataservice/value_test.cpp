// General floating-point format: shortest text that reads back, at most 15
// significant digits, fixed notation for ordinary magnitudes.
#include "value.h"

#include <gtest/gtest.h>

namespace tallyon {
namespace {

TEST(FormatGeneral, ShortestTextInFixedOrScientificForm)
{
    const std::pair<double, const char *> cases[] = {
        {0, "0"},
        {100, "100"},
        {1500, "1500"},
        {60, "60"},
        {-30, "-30"},
        {12.5, "12.5"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"}, // 15 significant digits at most
        {1.0 / 3, "0.333333333333333"},
        {123456789012345.0, "123456789012345"},
        {1e15, "1E15"},
        {1.5e20, "1.5E20"},
        {0.00001, "0.00001"},
        {0.000001, "1E-6"},
        {-2.5e-7, "-2.5E-7"},
        {99.99, "99.99"},
    };
    for (const auto &[v, text] : cases)
        EXPECT_EQ(formatGeneral(v), text) << v;
}

TEST(ValueText, RendersEachKind)
{
    EXPECT_EQ(valueToText(Value{}), "");
    EXPECT_EQ(valueToText(Value{std::int64_t{-7}}), "-7");
    EXPECT_EQ(valueToText(Value{30.0}), "30");
    EXPECT_EQ(valueToText(Value{true}), "1");
    EXPECT_EQ(valueToInt(Value{std::string(" 42")}), 42);
    EXPECT_EQ(valueToDouble(Value{std::string("x")}), 0);
}

} // namespace
} // namespace tallyon
