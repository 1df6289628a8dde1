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

// The strict reading of what a person types or pastes into a money field:
// every refusal names the field, and only plain decimals pass.
TEST(AmountType, StrictReadingOfTypedAmounts)
{
    struct Case {
        std::string text;
        std::int64_t units; // when accepted
        std::string error;  // empty when accepted
    };
    const std::string notPlain = "不是金额：只能写数字，可带一个小数点和开头的正负号";
    const Case cases[] = {
        {"30", 300000, ""},
        {"30.5", 305000, ""},
        {"-20", -200000, ""},
        {"0.0001", 1, ""},
        {"+7", 70000, ""},
        {" 12.50 ", 125000, ""},
        {"007", 70000, ""},
        {"99999999.9999", 999999999999, ""},   // the limit of one entry
        {"-99999999.9999", -999999999999, ""},
        {"0", 0, ""},
        {"100000000", 0, "充值金额“100000000”超出范围（最大99999999.9999）"}, // just past it
        {"-100000000", 0, "充值金额“-100000000”超出范围（最大99999999.9999）"},
        {"99999999999999", 0, "充值金额“99999999999999”超出范围（最大99999999.9999）"},
        {"1e400", 0, "充值金额“1e400”" + notPlain},
        {"1e3", 0, "充值金额“1e3”" + notPlain},
        {"abc-1e400", 0, "充值金额“abc-1e400”" + notPlain},
        {"3,000", 0, "充值金额“3,000”" + notPlain},
        {"12,5", 0, "充值金额“12,5”" + notPlain},
        {"1.2.3", 0, "充值金额“1.2.3”" + notPlain},
        {".5", 0, "充值金额“.5”" + notPlain},
        {"5.", 0, "充值金额“5.”" + notPlain},
        {"-", 0, "充值金额“-”" + notPlain},
        {"--5", 0, "充值金额“--5”" + notPlain},
        {"inf", 0, "充值金额“inf”" + notPlain},
        {"nan", 0, "充值金额“nan”" + notPlain},
        {"0x10", 0, "充值金额“0x10”" + notPlain},
        {"１２", 0, "充值金额“１２”" + notPlain}, // full-width digits are not typed by the key filter
        {"1/0", 0, "充值金额“1/0”" + notPlain},
        {"0.00001", 0, "充值金额“0.00001”最多4位小数"},
        {"1.50000", 0, "充值金额“1.50000”最多4位小数"},
        {"", 0, "充值金额不能为空"},
        {"   ", 0, "充值金额不能为空"},
        {std::string(40, '9'), 0, "充值金额“" + std::string(24, '9') + "…”超出范围（最大99999999.9999）"},
    };
    for (const Case &c : cases) {
        std::string error;
        const std::optional<Amount> a = Amount::tryRead(c.text, "充值金额", &error);
        EXPECT_EQ(error, c.error) << '"' << c.text << '"';
        EXPECT_EQ(a.has_value(), c.error.empty()) << '"' << c.text << '"';
        if (a) {
            EXPECT_EQ(a->units(), c.units) << '"' << c.text << '"';
            EXPECT_NO_THROW(Amount::read(c.text, "充值金额"));
        } else {
            try {
                Amount::read(c.text, "充值金额");
                ADD_FAILURE() << '"' << c.text << '"';
            } catch (const AmountError &e) {
                EXPECT_EQ(std::string(e.what()), c.error);
            }
        }
    }
}

TEST(AmountType, TextArithmeticAndLimits)
{
    EXPECT_EQ(Amount::read("30.5", "x").text(), "30.5");
    EXPECT_EQ(Amount::read("-0.0001", "x").text(), "-0.0001");
    EXPECT_EQ(Amount::read("0", "x").text(), "0");
    EXPECT_EQ(Amount::read("100.1000", "x").text(), "100.1");
    EXPECT_EQ(Amount::read("30.5", "x").toDouble(), 30.5);
    EXPECT_EQ((Amount::read("0.1", "x") + Amount::read("0.2", "x")).toDouble(), 0.3);
    EXPECT_EQ((Amount::read("20", "x") - Amount::read("50.25", "x")).text(), "-30.25");
    EXPECT_EQ((-Amount::read("20", "x")).units(), -200000);
    EXPECT_LT(Amount::read("-1", "x"), Amount::read("0.0001", "x"));
    // Stored values by the amount rule, half away from zero.
    EXPECT_EQ(Amount::fromDouble(2.67495).units(), 26750);
    EXPECT_EQ(Amount::fromDouble(-2.67495).units(), -26750);
    EXPECT_TRUE(Amount::read("99999999.9999", "x").withinEntryLimit());
    EXPECT_FALSE(Amount::fromDouble(100000000).withinEntryLimit());
    // A total may pass one entry's limit, but never wraps: past its own
    // limit it is an error.
    const Amount top = Amount::fromUnits(Amount::kTotalLimitUnits);
    EXPECT_THROW(top + Amount::fromUnits(1), AmountError);
    EXPECT_THROW(-top - Amount::fromUnits(1), AmountError);
    EXPECT_THROW(Amount::fromDouble(std::numeric_limits<double>::infinity()), AmountError);
    EXPECT_THROW(Amount::fromDouble(1e300), AmountError);
    // Sums of many entries are exact in ten-thousandths.
    Amount sum;
    for (int i = 0; i < 10000; ++i)
        sum = sum + Amount::read("0.0001", "x");
    EXPECT_EQ(sum.text(), "1");
}
