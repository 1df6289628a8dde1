// A table row for evaluator tests: a text and either its value or the error
// it raises, and a check that runs one row in a table.
#pragma once

#include "expressioneval.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace tallyon::testing {

enum class Outcome {
    Value,     ///< evaluates to `value` (within `tolerance`)
    Error,     ///< EExpressionError with `message` at `position`
    Plain,     ///< a plain std::runtime_error with `message`
};

struct EvalCase {
    const char *text;
    Outcome outcome;
    long double value;
    long double tolerance;
    const char *message;
    int position;
};

inline EvalCase gives(const char *text, long double value, long double tolerance = 0)
{
    return {text, Outcome::Value, value, tolerance, nullptr, 0};
}

inline EvalCase fails(const char *text, const char *message, int position)
{
    return {text, Outcome::Error, 0, 0, message, position};
}

inline EvalCase failsPlain(const char *text, const char *message)
{
    return {text, Outcome::Plain, 0, 0, message, 0};
}

inline void PrintTo(const EvalCase &c, std::ostream *os)
{
    *os << '"' << c.text << '"';
}

/// Evaluates the row's text in the table and checks the outcome.
inline void checkCase(const EvalCase &c, TSymbolTable &table)
{
    SCOPED_TRACE(std::string("text: ") + c.text);
    switch (c.outcome) {
    case Outcome::Value: {
        long double value = 0;
        ASSERT_NO_THROW(value = Evaluate(c.text, table));
        if (c.tolerance == 0 || std::isinf(c.value)) {
            EXPECT_EQ(value, c.value);
        } else {
            EXPECT_LE(std::fabs(value - c.value), c.tolerance)
                << "value " << static_cast<double>(value) << ", expected " << static_cast<double>(c.value);
        }
        break;
    }
    case Outcome::Error:
        try {
            const long double value = Evaluate(c.text, table);
            ADD_FAILURE() << "no error, value " << static_cast<double>(value);
        } catch (const EExpressionError &e) {
            EXPECT_EQ(e.Message(), c.message);
            EXPECT_EQ(e.Position(), c.position);
        }
        break;
    case Outcome::Plain:
        try {
            const long double value = Evaluate(c.text, table);
            ADD_FAILURE() << "no error, value " << static_cast<double>(value);
        } catch (const EExpressionError &e) {
            ADD_FAILURE() << "positioned error " << e.what() << " at " << e.Position();
        } catch (const std::runtime_error &e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        break;
    }
}

} // namespace tallyon::testing
