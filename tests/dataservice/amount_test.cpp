// The amount rule: 4 decimals, half away from zero, sums that never drift.
#include "amount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace tallyon;

TEST(Amount, RoundsToFourPlacesHalfAwayFromZero)
{
    struct Case {
        double in;
        double out;
    };
    const Case cases[] = {
        {2.675, 2.675},         {1.00005, 1.0001},      {-1.00005, -1.0001},
        {0.00005, 0.0001},      {-0.00005, -0.0001},    {0.00004999, 0},
        {1.23454, 1.2345},      {-1.23454, -1.2345},    {1.23455, 1.2346},
        {-1.23455, -1.2346},    {0.1 + 0.2, 0.3},       {100, 100},
        {1e15, 1e15},           {-0.0, 0},              {123456789.12345, 123456789.1235},
    };
    for (const Case &c : cases)
        EXPECT_EQ(amount::round(c.in), c.out) << "round(" << c.in << ")";
    EXPECT_FALSE(std::signbit(amount::round(-0.00001))) << "no negative zero";
}

TEST(Amount, SumsDoNotDrift)
{
    amount::Sum s;
    for (int i = 0; i < 10000; ++i)
        s.add(0.1);
    EXPECT_EQ(s.value(), 1000.0);

    amount::Sum back;
    for (int i = 0; i < 10000; ++i)
        back.add(-0.1);
    EXPECT_EQ(back.value(), -1000.0);

    EXPECT_EQ(amount::add(0.1, 0.2), 0.3);
    EXPECT_EQ(amount::subtract(120.5, 50), 70.5);
    EXPECT_EQ(amount::subtract(0.3, 0.1), 0.2);
}

TEST(Amount, ComparesByTheRule)
{
    EXPECT_TRUE(amount::equal(0.1 + 0.2, 0.3));
    EXPECT_TRUE(amount::equal(1.00004, 1.0));
    EXPECT_FALSE(amount::equal(1.0001, 1.0));
    EXPECT_EQ(amount::compare(0.30000000001, 0.3), 0);
    EXPECT_EQ(amount::compare(-2, 1), -1);
    EXPECT_EQ(amount::compare(2, 1), 1);
}

TEST(Amount, ParsesOnlyFiniteDecimalText)
{
    struct Case {
        std::string text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"50", true, 50},       {" 12.5 ", true, 12.5},   {"-3", true, -3},     {"+3", true, 3},
        {".5", true, 0.5},      {"5.", true, 5},          {"1e3", true, 1000},  {"2.67499", true, 2.675},
        {"abc", false, 0},      {"", false, 0},           {"  ", false, 0},     {"-", false, 0},
        {"1.2.3", false, 0},    {"1e400", false, 0},      {"inf", false, 0},    {"nan", false, 0},
        {"1/0", false, 0},      {"0x10", false, 0},       {"1e", false, 0},     {"12,5", false, 0},
    };
    for (const Case &c : cases) {
        const auto v = amount::parse(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << '"' << c.text << '"';
        if (c.ok && v) {
            EXPECT_EQ(*v, c.value) << '"' << c.text << '"';
        }
    }
    EXPECT_FALSE(amount::isValid(std::numeric_limits<double>::infinity()));
    EXPECT_FALSE(amount::isValid(std::nan("")));
}
