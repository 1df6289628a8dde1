// The symbol table: ordering, replacement, removal, ownership, and symbols a
// caller adds before evaluating.
#include "expressioneval.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tallyon {
namespace {

// Counts its instances, so tests see when the table frees a symbol.
class CountedValue : public TSymbolValue
{
public:
    explicit CountedValue(long double value, int &alive) : TSymbolValue(value), m_alive(alive) { ++m_alive; }
    ~CountedValue() override { --m_alive; }

private:
    // Refers to a counter owned by the test, which must outlive every instance.
    int &m_alive;
};

class Halve : public TSymbolFunction
{
public:
    // Ignores the table and returns half of its argument.
    long double Evaluate(TSymbolTable &, long double x) override { return x / 2; }
};

TEST(SymbolTable, KeepsNamesSortedByBytesCaseSensitive)
{
    TSymbolTable table;
    for (const char *name : {"pi", "PI", "_x", "b.c", "b", "Z9", "\xC3\xA9"})
        table.Define(name, std::make_unique<TSymbolValue>(1));
    std::vector<std::string> names;
    for (int i = 0; i < table.Count(); ++i)
        names.push_back(table.Name(i));
    // Sorting is by bytes: capitals come before "_", which comes before lower case. A prefix such
    // as "b" precedes "b.c". The two-byte name comes last because its first byte is above every
    // ASCII byte.
    const std::vector<std::string> expected{"PI", "Z9", "_x", "b", "b.c", "pi", "\xC3\xA9"};
    EXPECT_EQ(names, expected);
    EXPECT_NE(table.Find("pi"), table.Find("PI"));
    EXPECT_EQ(table.Find("Pi"), nullptr);
}

TEST(SymbolTable, DefineReplacesAndFreesRemoveFreesDestroyFrees)
{
    int alive = 0;
    {
        TSymbolTable table;
        table.Define("a", std::make_unique<CountedValue>(1, alive));
        table.Define("b", std::make_unique<CountedValue>(2, alive));
        EXPECT_EQ(alive, 2);

        // Redefining "a" destroys the old instance, so the live count and Count both stay at 2.
        table.Define("a", std::make_unique<CountedValue>(3, alive));
        EXPECT_EQ(alive, 2);
        EXPECT_EQ(table.Count(), 2);
        EXPECT_EQ(static_cast<TSymbolValue *>(table.Find("a"))->Value(), 3);

        table.Remove("b");
        EXPECT_EQ(alive, 1);
        EXPECT_EQ(table.Find("b"), nullptr);
        // Removing an absent name must throw a plain std::runtime_error with the message 找不到名称,
        // not an EExpressionError.
        try {
            table.Remove("b");
            ADD_FAILURE() << "no error";
        } catch (const EExpressionError &) {
            ADD_FAILURE() << "expected a plain error";
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), "找不到名称");
        }
    }
    // Destroying the table frees the remaining "a".
    EXPECT_EQ(alive, 0);
}

TEST(SymbolTable, CallerSymbolsTakePartInEvaluation)
{
    TSymbolTable table;
    table.Define("price", std::make_unique<TSymbolValue>(12.5L));
    table.Define("half", std::make_unique<Halve>());
    // The body's outer spaces and its trailing ";" are stripped when it is stored.
    table.Define("net", std::make_unique<TSymbolExpression>(" price - 2.5 ;", 1));
    // half(12.5)*2 is 12.5, and net is 12.5-2.5 = 10, so the result is 22.5.
    EXPECT_EQ(Evaluate("half(price)*2+net", table), 22.5L);
    // Without the standard symbols, their names are undefined.
    try {
        Evaluate("sqrt(4)", table);
        ADD_FAILURE() << "no error";
    } catch (const EExpressionError &e) {
        EXPECT_EQ(e.Message(), "未定义的名称“sqrt”");
        // The position is one past the undefined name: "sqrt" has 4 characters, so it is 5.
        EXPECT_EQ(e.Position(), 5);
    }
}

TEST(SymbolTable, StoredBodiesArePrepared)
{
    const TSymbolExpression expression("\t a\r\n+ b; \n", 3);
    // Leading whitespace and everything from the final ";" on are dropped, and the tab and
    // line-break characters inside become spaces, so "\r\n" becomes two spaces.
    EXPECT_EQ(expression.Body(), "a  + b");
    EXPECT_EQ(expression.DefPos(), 3);
    const TExpressionFunction function("x", 7, " x*x;");
    EXPECT_EQ(function.Body(), "x*x");
    EXPECT_EQ(function.ParamName(), "x");
    try {
        // A body of only whitespace throws 算式为空 at the definition position it was given.
        const TSymbolExpression empty(" \t\r\n", 9);
        ADD_FAILURE() << "no error";
    } catch (const EExpressionError &e) {
        EXPECT_EQ(e.Message(), "算式为空");
        EXPECT_EQ(e.Position(), 9);
    }
}

// A body that replaces its own symbol while it runs: the running symbol must
// stay intact until it returns, and the replacement must be in the table.
TEST(SymbolTable, SymbolRedefinedWhileRunningStaysValid)
{
    TSymbolTable table;
    DefineStandardSymbols(table);
    // f's body is "x*3 :f(y)=y+1": the call returns 6 and, while it runs, replaces f, so the next
    // call uses y+1 and gives 3.
    EXPECT_EQ(Evaluate(":f(x)=x*3 :f(y)=y+1; f(2)", table), 6);
    EXPECT_EQ(Evaluate("f(2)", table), 3);
    // A definition can replace a standard function with a plain value.
    EXPECT_EQ(Evaluate(":sin=5; sin", table), 5);
    // Each evaluation of the first argument redefines num.min while num.min is running; the
    // minimum of 3 is still found, and afterwards the name holds 7.
    EXPECT_NEAR(static_cast<double>(Evaluate("num.min((x-1)^2+3 :num.min=7, x)", table)), 3.0, 1e-9);
    EXPECT_EQ(Evaluate("num.min", table), 7);
}

} // namespace
} // namespace tallyon
