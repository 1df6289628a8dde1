// The standard symbols: every name with its kind and description, and the
// values of the built-in functions at ordinary and boundary arguments.
#include "evalcase.h"
#include "expressioneval.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>

#include <cmath>
#include <string>

namespace tallyon {
namespace {

using testing::EvalCase;
using testing::fails;
using testing::gives;

constexpr long double Inf = HUGE_VALL;
constexpr long double Pi = 3.1415926535897932385L;
// The message the evaluator gives for an invalid floating-point result; the cases below expect it
// for arcsin(2), ln(-1) and for rounding results out of integer range.
constexpr const char *Invalid = "无效的数值运算(如0/0、负数开方)";

TEST(StandardSymbols, ValuesAndNumericFunctionSettings)
{
    TSymbolTable table;
    DefineStandardSymbols(table);
    // Reads a value through a static_cast, so it is used only on names that hold plain values.
    const auto value = [&](const char *name) { return static_cast<const TSymbolValue *>(table.Find(name))->Value(); };
    EXPECT_EQ(value("pi"), Pi);
    EXPECT_EQ(value("e"), std::exp(1.0L));
    EXPECT_EQ(value("inf"), Inf);
    EXPECT_EQ(value("kb"), 1024);
    EXPECT_EQ(value("Mb"), 1048576);
    EXPECT_EQ(value("Gb"), 1073741824);
    // num.Guess is the starting point for the num.* functions; the evaluator's tests show that
    // removing it fails them and that setting it to -3 finds another minimum.
    EXPECT_EQ(value("num.Guess"), 0.500000001L);
    // The guess must be a TParameterValue, not just any TSymbolValue.
    EXPECT_NE(dynamic_cast<const TParameterValue *>(table.Find("num.Guess")), nullptr);

    const auto *solve = dynamic_cast<const TOptimizationFunction *>(table.Find("num.solve"));
    const auto *root = dynamic_cast<const TOptimizationFunction *>(table.Find("num.root"));
    ASSERT_NE(solve, nullptr);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(solve->Mode(), TOptimizationMode::Solve);
    EXPECT_EQ(solve->ParamsText(), "equation,x");
    EXPECT_EQ(root->ParamsText(), "expression,x");
    // Create makes a new symbol of the same class, and the copy must keep the Root mode.
    const auto copy = root->Create();
    EXPECT_EQ(dynamic_cast<const TOptimizationFunction &>(*copy).Mode(), TOptimizationMode::Root);
}

// Each case gets a fresh table, so definitions made in one case cannot reach another.
class StandardFunctionCase : public ::testing::TestWithParam<EvalCase>
{
};

TEST_P(StandardFunctionCase, GivesValueOrError)
{
    TSymbolTable table;
    DefineStandardSymbols(table);
    testing::checkCase(GetParam(), table);
}

// Each error position equals the length of the text, which is the 1-based column of the closing
// parenthesis: "fac(-1)" has 7 characters and expects 7. Ties in round go to the even neighbour
// (2.5 gives 2, 3.5 gives 4). ceil and floor accept only results within 32-bit integers, while
// round reaches 64-bit ones. arctanh at 1 and beyond gives ±1.1E4932 rather than infinity. arccosh
// below 1 gives 0.
const EvalCase FunctionCases[] = {
    gives("sin(pi/2)", 1, 1e-17L),
    gives("cos(0)", 1),
    gives("arctan(1)*4", Pi, 1e-17L),
    gives("arcsin(1)*2", Pi, 1e-17L),
    gives("arccos(-1)", Pi, 1e-17L),
    gives("arccos(0.5)*3", Pi, 1e-17L),
    fails("arcsin(2)", Invalid, 9),
    gives("tan(pi/4)", 1, 1e-17L),
    gives("cot(pi/4)", 1, 1e-17L),
    gives("cot(0)", Inf),
    gives("sinh(1)", std::sinh(1.0L), 1e-17L),
    gives("sinh(-20000)", -Inf),
    gives("cosh(0)", 1),
    gives("tanh(0.5)", std::tanh(0.5L), 1e-17L),
    gives("tanh(6000)", 1),
    gives("tanh(-6000)", -1),
    gives("arccosh(1)", 0),
    gives("arccosh(0.5)", 0),
    gives("arccosh(2)", std::acosh(2.0L), 1e-17L),
    gives("arccosh(1e20)", std::acosh(1e20L), 1e-15L),
    gives("arcsinh(0)", 0),
    gives("arcsinh(-1)", -std::asinh(1.0L), 1e-17L),
    gives("arcsinh(-1e20)", -std::asinh(1e20L), 1e-15L),
    gives("arctanh(0.5)", std::atanh(0.5L), 1e-17L),
    gives("arctanh(-0.5)", -std::atanh(0.5L), 1e-17L),
    gives("arctanh(1)", 1.1E4932L),
    gives("arctanh(-2)", -1.1E4932L),
    gives("log10(1000)", 3, 1e-18L),
    gives("log2(8)", 3),
    gives("ln(e)", 1),
    fails("ln(-1)", Invalid, 6),
    fails("log10(-1)", Invalid, 9),
    gives("sqrt(16)", 4),
    gives("exp(0)", 1),
    gives("exp(100000)", Inf),
    gives("fac(0)", 1),
    gives("fac(1)", 1),
    gives("fac(5)", 120),
    gives("fac(4.9999999)", 120),
    gives("fac(20)", 2432902008176640000.0L),
    gives("fac(5000)", Inf),
    gives("fac(1e15)", Inf),
    fails("fac(-1)", "无定义", 7),
    fails("fac(4.9)", "无定义", 8),
    fails("fac(1e30)", Invalid, 9),
    gives("abs(-3)", 3),
    gives("ceil(1.2)", 2),
    gives("ceil(-1.2)", -1),
    gives("ceil(-2147483648)", -2147483648.0L),
    fails("ceil(3e9)", Invalid, 9),
    gives("floor(-1.2)", -2),
    gives("floor(2147483647.5)", 2147483647),
    fails("floor(-2147483649)", Invalid, 18),
    gives("round(2.5)", 2),
    gives("round(3.5)", 4),
    gives("round(-2.5)", -2),
    gives("round(-2.6)", -3),
    gives("round(1e18)", 1e18L),
    fails("round(1e19)", Invalid, 11),
    fails("round(9223372036854775807.5)", Invalid, 28),
    gives("round(-9223372036854775808)", -9223372036854775808.0L),
    fails("round(inf)", Invalid, 10),
    gives("frac(-1.25)", -0.25),
    fails("frac(inf)", Invalid, 9),
    gives("bin(0)", 0),
    gives("bin(101)", 5),
    gives("bin(100.6)", 5),
    gives("bin(1111111111111111)", 65535),
    fails("bin(-1)", "二进制数无效", 7),
    fails("bin(2)", "二进制数无效", 6),
    fails("bin(inf)", "二进制数无效", 8),
    gives("randn(0)", 0),
    gives("rand(0)", 0),
};

INSTANTIATE_TEST_SUITE_P(Functions, StandardFunctionCase, ::testing::ValuesIn(FunctionCases));

TEST(StandardSymbols, EveryFunctionOfTheDefaultTableIsEvaluatedAbove)
{
    // Derived from the table itself: a function added without a case here,
    // or a case whose function went missing, shows up.
    TSymbolTable table;
    DefineStandardSymbols(table);
    int functions = 0;
    for (int i = 0; i < table.Count(); ++i) {
        const std::string &name = table.Name(i);
        // Only Function symbols need a case; values such as pi and kb are checked in the first
        // test.
        if (table.Find(name)->Kind() != TSymbolKind::Function)
            continue;
        ++functions;
        const bool used = std::any_of(std::begin(FunctionCases), std::end(FunctionCases), [&](const EvalCase &c) {
            // A name counts as used when it appears followed by "(" in any case, so a match inside
            // a longer name, such as "arcsinh(" for "sinh", also counts.
            return std::string_view(c.text).find(name + "(") != std::string_view::npos;
        });
        EXPECT_TRUE(used) << name << " has no case";
    }
    // Without this check, a table with no functions would pass the loop unchecked.
    EXPECT_GT(functions, 0);
    EXPECT_NE(table.Find("num.solve"), nullptr);
}

TEST(StandardSymbols, RandomFunctionsStayInTheirRange)
{
    TSymbolTable table;
    DefineStandardSymbols(table);
    long double sum = 0;
    long double sumSquares = 0;
    // With 4000 draws, the standard error of the mean is 2/sqrt(4000), about 0.032, so the
    // six-error bound below is about 0.19.
    constexpr int Draws = 4000;
    for (int i = 0; i < Draws; ++i) {
        const long double r = Evaluate("rand(10)", table);
        // ASSERT stops at the first draw outside [0, 10) instead of reporting thousands of
        // failures.
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 10);
        const long double n = Evaluate("randn(2)", table);
        sum += n;
        sumSquares += n * n;
    }
    // Mean 0 and standard deviation 2, well within six standard errors.
    EXPECT_NEAR(static_cast<double>(sum / Draws), 0.0, 6 * 2 / std::sqrt(Draws));
    // The mean is near 0, so the root mean square estimates the standard deviation of 2.
    EXPECT_NEAR(static_cast<double>(std::sqrt(sumSquares / Draws)), 2.0, 0.15);
}

} // namespace
} // namespace tallyon
