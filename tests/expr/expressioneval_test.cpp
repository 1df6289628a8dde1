// The evaluator's language: operators, numbers, names, definitions, the
// numeric functions, errors with their positions, limits and the
// floating-point settings around an evaluation.
#include "evalcase.h"
#include "expressioneval.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <chrono>
#include <cmath>
#include <string>

namespace tallyon {
namespace {

using testing::EvalCase;
using testing::fails;
using testing::failsPlain;
using testing::gives;

constexpr long double Inf = HUGE_VALL;
constexpr long double Pi = 3.1415926535897932385L;
constexpr const char *Invalid = "无效的数值运算(如0/0、负数开方)";

// Each text is evaluated in a fresh table of the standard symbols.
class EvaluateCase : public ::testing::TestWithParam<EvalCase>
{
};

TEST_P(EvaluateCase, GivesValueOrError)
{
    TSymbolTable table;
    DefineStandardSymbols(table);
    testing::checkCase(GetParam(), table);
}

const EvalCase LanguageCases[] = {
    // Precedence, associativity, signs.
    gives("1+2*3", 7),
    gives("(1+2)*3", 9),
    gives("2^3^2", 64),
    gives("-2^2", -4),
    gives("2*-3", -6),
    // frac(7/3)*3 is 1 to the last bit or two.
    gives("7%3", 1, 1e-18L),
    gives("-7%3", -1, 1e-18L),
    gives("7%3=1", 1),
    gives("1.5%1", 0.5),
    gives("10-4-3", 3),
    gives("2*3^2", 18),
    gives("--5", 5),
    gives(" \t1 +\r\n2 ", 3),
    gives("1+2=3&2<3", 1),
    // Numbers.
    gives("1,5*2", 3),
    gives("1.5*2", 3),
    gives("$FF", 255),
    gives("$ff+1", 256),
    gives("$FFFFFFFF", -1),
    gives(".5", 0.5),
    gives("5.", 5),
    gives("1e3", 1000),
    gives("2E-3", 2e-3L),
    gives("1E+2*2", 200),
    gives("0.000000000000000000000000001", 1e-27L),
    gives("1.5e300", 1.5e300L),
    gives("12345678901234567890123", 12345678901234567890123.0L),
    gives("1e5000", Inf),
    // Comparisons and logic, with the tolerance rule.
    gives("1=1", 1),
    gives("1#1", 0),
    gives("2>1&1>2", 0),
    gives("2>1|1>2", 1),
    gives("0.1+0.2=0.3", 1),
    gives("1<1", 0),
    gives("inf=inf", 1),
    gives("-inf=inf", 0),
    fails("inf=-inf", "数字格式不正确", 6),
    gives("inf>1", 1),
    // Division by zero and overflow give IEEE results.
    gives("1/0", Inf),
    gives("-1/0", -Inf),
    gives("0^-1", Inf),
    gives("0^0", 1),
    gives("0^2.5", 0),
    gives("2^-2", 0.25),
    gives("(-2)^3", -8),
    gives("2^0.5", std::sqrt(2.0L), 1e-15L),
    gives("2^100000", Inf),
    gives("10^4000*10^4000", Inf),
    gives("ln(0)", -Inf),
    // Invalid operations: positioned for * / % ^ and functions, plain for + -.
    fails("0/0", Invalid, 4),
    fails("0/0+1", Invalid, 6),
    fails("7%0", Invalid, 4),
    fails("(-8)^(1/3)", Invalid, 11),
    fails("sqrt(-1)", Invalid, 8),
    failsPlain("inf-inf", Invalid),
    // Parentheses: a missing ")" is accepted, text after a surplus ")" ignored.
    gives("(1+2", 3),
    gives("2*(3+4", 14),
    gives("1+2)+5", 3),
    gives("1+2)*3", 3),
    gives("1;2", 1),
    // Syntax errors and their positions.
    fails("", "算式为空", 0),
    fails("   ", "此处应为数值", 4),
    fails("2 3", "此处应为运算符", 3),
    fails("2(3)", "此处应为运算符", 2),
    fails("*2", "不应出现的字符“*”", 1),
    fails("2+", "此处应为数值", 3),
    fails("()", "此处应为数值", 2),
    fails("2+?", "不应出现的字符“?”", 3),
    fails("2+\xE5\x85\x83", "不应出现的字符“\xE5\x85\x83”", 3),
    fails("1.2.3", "数字格式不正确", 6),
    fails("1,5,5", "数字格式不正确", 6),
    fails("2*-", "数字格式不正确", 4),
    fails("$", "数字格式不正确", 2),
    fails("$G", "数字格式不正确", 2),
    fails("$100000000", "数字格式不正确", 11),
    fails("1e", "数字格式不正确", 3),
    fails("1e+", "数字格式不正确", 4),
    fails("sin (0)", "此处应为“(”", 4),
    fails("PI", "未定义的名称“PI”", 3),
    fails("1+abc*2", "未定义的名称“abc”", 6),
    // Names and functions.
    gives("pi", Pi),
    gives("sin(0", 0),
    gives("sqrt(16)+abs(-2)", 6),
    gives("sqrt(sqrt(16))", 2),
    gives("kb*Mb/Gb", 1),
    // Definitions.
    gives(":x=5; x*2", 10),
    gives(":x=5; :y=x+1; x*y", 30),
    gives(":r=2; pi*r^2", 4 * Pi, 1e-15L),
    gives(":sq(x)=x*x; sq(3)+sq(4)", 25),
    gives(":f(x)=x*2; f(f(3))", 12),
    gives(":a()=b*2; :b=4; a", 8),
    gives(":x=10; :f(x)=x+1; f(1)+x", 12),
    gives(":f(f)=f*2; f(3)", 6),
    gives(":f()=2\t*\n3; f", 6),
    fails(":g()=g+1; g", "循环引用", 0),
    fails(":f(x)=f(x); f(1)", "循环引用", 16),
    fails(":a()=1+; a", "此处应为数值", 3),
    fails(":=5", "此处应为名称", 2),
    fails(":", "此处应为名称", 2),
    fails(":x 5", "此处应为“=”或“(”", 4),
    fails(":f(1)=2", "此处应为名称", 4),
    fails(":f(x y)=1", "此处应为“)”", 6),
    fails(":f()2", "此处应为“=”", 5),
    fails(":f()=", "算式为空", 6),
    fails(":x=1;", "此处应为数值", 6),
    fails("1+:x=1; x", "不应出现的字符“:”", 3),
    // Running bodies that redefine their own names.
    gives(":f(x)=x :f=2; f(1)+f", 3),
    gives(":g()=7 :g=5; g+g", 12),
    // Standard functions' errors are placed before the closing parenthesis.
    fails("fac(2.5)", "无定义", 8),
    fails("bin(12)", "二进制数无效", 7),
    fails("bin(11111111111111111)", "二进制数最多16位", 22),
    // Numeric functions.
    gives("num.solve(x^2=4, x)", 2, 1e-4L),
    gives("num.argmin((x-3)^2, x)", 3, 1e-4L),
    gives("num.min((x-3)^2+1, x)", 1, 1e-8L),
    gives("num.root(x-2,x)", 2, 1e-5L),
    gives("num.root( x-2 , x )*10", 20, 1e-4L),
    gives("num.solve(2*x+1=x+4, x)", 3, 1e-5L),
    gives("num.min(0*x+7, x)", 7),
    gives("num.min(-x, x)", -Inf),
    gives(":x=9; num.argmin((x-1)^2, x)+x", 10, 1e-4L),
    fails("num.root(x*x+1, x)", "找不到解，请换一个初始值", 18),
    fails("num.min(x, 1)", "此处应为名称", 12),
    fails("num.min(x", "此处应为“,”", 10),
    fails("num.min(x), x)", "此处应为“,”", 10),
    fails("num.min(x, x", "此处应为“)”", 13),
    fails("num.min (x, x)", "此处应为“(”", 8),
    fails("num.solve(x^2, x)", "缺少“=”", 14),
    fails("num.solve(x=1=2, x)", "多余的“=”", 14),
    fails("num.min(1/, x)", "无法计算初始值: 此处应为数值", 12),
    fails("num.min(, x)", "无法计算初始值: 算式为空", 9),
};

INSTANTIATE_TEST_SUITE_P(Language, EvaluateCase, ::testing::ValuesIn(LanguageCases));

TEST(Evaluate, DefinitionsStayInTheTable)
{
    TSymbolTable table;
    DefineStandardSymbols(table);
    EXPECT_EQ(Evaluate(":x=5; x*2", table), 10);
    EXPECT_EQ(Evaluate("x+1", table), 6);
    EXPECT_EQ(Evaluate(":area()=w*h; :w=2; :h=3; area", table), 6);
    // A stored expression uses the values current when it is evaluated.
    EXPECT_EQ(Evaluate(":w=10; area", table), 30);
    // A parameter hides a same-named value only while the body runs.
    EXPECT_EQ(Evaluate(":twice(x)=2*x; twice(7)+x", table), 19);
    EXPECT_EQ(Evaluate("x", table), 5);
    // A redefinition replaces the old symbol, whatever its kind.
    EXPECT_EQ(Evaluate(":x(y)=y+100; x(1)", table), 101);
    EXPECT_EQ(table.Find("x")->Kind(), TSymbolKind::Function);
}

TEST(Evaluate, ParameterNameIsRemovedAfterTheCall)
{
    TSymbolTable table;
    DefineStandardSymbols(table);
    EXPECT_EQ(Evaluate(":f(t)=t+1; f(1)", table), 2);
    EXPECT_EQ(table.Find("t"), nullptr);
    // Also when the body fails.
    EXPECT_THROW(Evaluate(":g(t)=t/0*0; g(1)", table), EExpressionError);
    EXPECT_EQ(table.Find("t"), nullptr);
    EXPECT_THROW(Evaluate("num.root(v*v+1, v)", table), EExpressionError);
    EXPECT_EQ(table.Find("v"), nullptr);
    const auto *busy = dynamic_cast<TExpressionFunction *>(table.Find("g"));
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(busy->Busy());
}

TEST(Evaluate, DefinitionsStayInTheTableTheyWereMadeIn)
{
    TSymbolTable first, second;
    DefineStandardSymbols(first);
    DefineStandardSymbols(second);
    EXPECT_EQ(Evaluate(":tableProbe=41; tableProbe+1", first), 42);
    const TSymbol *probe = first.Find("tableProbe");
    ASSERT_NE(probe, nullptr);
    EXPECT_EQ(static_cast<const TSymbolValue *>(probe)->Value(), 41);
    EXPECT_EQ(Evaluate("tableProbe", first), 41);
    EXPECT_EQ(second.Find("tableProbe"), nullptr);
    EXPECT_THROW(Evaluate("tableProbe", second), EExpressionError);
}

TEST(Evaluate, MissingGuessIsReported)
{
    TSymbolTable table;
    DefineStandardSymbols(table);
    table.Remove("num.Guess");
    testing::checkCase(fails("num.min(x^2, x)", "初始值未定义", 15), table);
    table.Define("num.Guess", std::make_unique<TSymbolExpression>("1", 1));
    testing::checkCase(fails("num.min(x^2, x)", "初始值未定义", 15), table);
    // Another guess finds another local minimum.
    table.Define("num.Guess", std::make_unique<TParameterValue>(-3));
    testing::checkCase(gives("num.argmin((x^2-4)^2, x)", -2, 1e-4L), table);
}

TEST(Evaluate, DeepNestingIsRefusedNotOverflowingTheStack)
{
    TSymbolTable table;
    DefineStandardSymbols(table);

    const std::string parentheses = std::string(100000, '(') + "1";
    testing::checkCase(fails(parentheses.c_str(), "算式嵌套太深", MaxExpressionNesting + 1), table);
    const std::string allowed = std::string(MaxExpressionNesting - 1, '(') + "1";
    testing::checkCase(gives(allowed.c_str(), 1), table);

    std::string functions;
    for (int i = 0; i < 10000; ++i)
        functions += "sqrt(";
    functions += "1";
    EXPECT_THROW(Evaluate(functions, table), EExpressionLimit);

    // A chain of stored expressions, each using the one before.
    std::string chain = ":f0()=1;";
    for (int i = 1; i <= 1000; ++i)
        chain += ":f" + std::to_string(i) + "()=f" + std::to_string(i - 1) + "+1;";
    chain += "f1000";
    EXPECT_THROW(Evaluate(chain, table), EExpressionLimit);
    EXPECT_EQ(Evaluate("f10", table), 11);
    // The position points into the text as given, at the use that went too deep.
    testing::checkCase(fails("1+f1000", "算式嵌套太深", 8), table);
    testing::checkCase(fails("1+f500+1", "算式嵌套太深", 7), table);
}

TEST(Evaluate, RunawayWorkIsRefusedQuickly)
{
    TSymbolTable table;
    DefineStandardSymbols(table);

    // Each definition uses the one before twice: 2^60 evaluations.
    std::string doubling = ":a0()=1;";
    for (int i = 1; i <= 60; ++i)
        doubling += ":a" + std::to_string(i) + "()=a" + std::to_string(i - 1) + "+a" + std::to_string(i - 1) + ";";
    const std::string cases[] = {
        doubling + "a60",
        "num.min(num.min(num.min(-x-y-z, x), y), z)",
    };
    for (const std::string &text : cases) {
        SCOPED_TRACE(text);
        const auto started = std::chrono::steady_clock::now();
        try {
            Evaluate(text, table);
            ADD_FAILURE() << "no error";
        } catch (const EExpressionLimit &e) {
            EXPECT_EQ(e.Message(), "算式太复杂，无法计算");
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    }
    // Modest nesting still works.
    EXPECT_NEAR(static_cast<double>(Evaluate("num.min(num.min((x-1)^2+(y-2)^2, x), y)", table)), 0.0, 1e-6);
    EXPECT_EQ(Evaluate("a10", table), 1024);
}

// The caller's rounding mode, exception traps and flags are in force around
// the evaluation and come back after it, also on error.
TEST(Evaluate, RestoresFloatingPointSettings)
{
    TSymbolTable table;
    DefineStandardSymbols(table);
    const long double third = Evaluate("1/3", table);

    fenv_t original;
    fegetenv(&original);
    fesetround(FE_UPWARD);
    feclearexcept(FE_ALL_EXCEPT);
    feraiseexcept(FE_INEXACT);
    feenableexcept(FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);

    // With the traps of the caller, these would end the process.
    const long double infinite = Evaluate("1/0", table);
    const long double huge = Evaluate("10^4000*10^4000", table);
    const long double thirdUpward = Evaluate("1/3", table);
    bool invalidRaised = false;
    try {
        Evaluate("0/0", table);
    } catch (const EExpressionError &) {
        invalidRaised = true;
    }
    const int round = fegetround();
    const int traps = fegetexcept();
    const int flags = fetestexcept(FE_ALL_EXCEPT);
    fesetenv(&original);

    EXPECT_TRUE(std::isinf(infinite));
    EXPECT_TRUE(std::isinf(huge));
    EXPECT_EQ(thirdUpward, third);
    EXPECT_TRUE(invalidRaised);
    EXPECT_EQ(round, FE_UPWARD);
    EXPECT_EQ(traps, FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
    EXPECT_EQ(flags, FE_INEXACT);
}

} // namespace
} // namespace tallyon
