// The amount rule: 4 decimals, half away from zero, sums that never drift.
#include "amount.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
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

    // Near the largest total a double has fewer than 4 decimals to spare;
    // sums of ten-thousandths are still exact there (a double sum that
    // rounds each step ends at 499999999999.6638).
    amount::Sum large;
    for (int i = 0; i < 5000; ++i)
        large.add(99999999.9999);
    EXPECT_EQ(large.value(), 499999999999.5);
    EXPECT_TRUE(large.exact());
    EXPECT_EQ(amount::add(499999999999.4999, 0.0001), 499999999999.5);
    EXPECT_EQ(amount::subtract(-499999999999.4999, 0.0001), -499999999999.5);

    // Past the total limit a sum is shown as a double sum, never wrapped;
    // what is not finite stays so.
    amount::Sum beyond;
    beyond.add(900000000000);
    beyond.add(900000000000);
    EXPECT_FALSE(beyond.exact());
    EXPECT_EQ(beyond.value(), 1800000000000.0);
    EXPECT_EQ(amount::add(900000000000, 900000000000), 1800000000000.0);
    amount::Sum broken;
    broken.add(1);
    broken.add(std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isinf(broken.value()));
    EXPECT_TRUE(std::isnan(amount::add(1, std::nan(""))));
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
        {"2.67495", true, 2.675}, {"-2.67495", true, -2.675},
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

namespace {

/// The decimal text of a count of ten-thousandths, written digit by digit
/// without Amount: "-1234.5", "0.0001", "7".
std::string decimalOfUnits(std::int64_t units)
{
    const bool negative = units < 0;
    const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
    std::string fraction = std::to_string(magnitude % 10000);
    fraction.insert(0, 4 - fraction.size(), '0');
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    return (negative ? "-" : "") + std::to_string(magnitude / 10000) + (fraction.empty() ? "" : "." + fraction);
}

} // namespace

// 10,000 amounts of every size up to one entry's limit, both signs, typed
// as a person would type them: their Amount sum and their sum as stored
// doubles are the exact decimal sum, computed from the generated integers.
TEST(AmountType, TenThousandRandomAmountsSumToTheExactDecimalSum)
{
    std::mt19937_64 random(20261213);
    std::uniform_int_distribution<int> digits(1, 12); // so cents and millions mix
    std::int64_t exact = 0;
    Amount typed;
    amount::Sum stored;
    for (int i = 0; i < 10000; ++i) {
        std::int64_t top = 1;
        for (int d = digits(random); d > 0; --d)
            top *= 10;
        const std::int64_t magnitude = std::uniform_int_distribution<std::int64_t>(0, top - 1)(random);
        const bool negative = random() % 3 == 0;
        std::string fraction = std::to_string(magnitude % 10000);
        fraction.insert(0, 4 - fraction.size(), '0');
        const std::string text = (negative ? "-" : "") + std::to_string(magnitude / 10000) + "." + fraction;
        exact += negative ? -magnitude : magnitude;

        const Amount a = Amount::read(text, "金额");
        ASSERT_EQ(a.units(), negative ? -magnitude : magnitude) << text;
        typed = typed + a;
        const std::optional<double> d = amount::parse(text);
        ASSERT_TRUE(d.has_value()) << text;
        stored.add(*d);
    }
    ASSERT_GT(std::abs(exact), 1'000'000'000'000) << "the sum reaches beyond 8 digits before the point";
    EXPECT_EQ(typed.units(), exact);
    EXPECT_EQ(typed.text(), decimalOfUnits(exact));
    EXPECT_TRUE(stored.exact());
    EXPECT_EQ(stored.value(), std::stod(decimalOfUnits(exact))) << decimalOfUnits(exact);
}
