// Errors raised by the expression evaluator.
#pragma once

#include <stdexcept>
#include <string>

namespace tallyon {

/// An error found while evaluating an expression text: the message and the
/// 1-based position in the evaluated text at which it was found, 0 when the
/// error is not tied to a position.
///
/// Errors without a position that come from inside a routine (for example
/// the invalid floating-point operation of ∞ − ∞, or "找不到名称" from
/// TSymbolTable::Remove) are plain std::runtime_error objects; the evaluator
/// turns most of them into EExpressionError where it knows the position.
class EExpressionError : public std::runtime_error
{
public:
    EExpressionError(const std::string &message, int position)
        : std::runtime_error(message), m_position(position) {}

    /// The message without the position.
    std::string Message() const { return what(); }
    int Position() const { return m_position; }

private:
    int m_position;
};

/// The text exceeds what the evaluator handles: parentheses or definitions
/// nested too deeply, or nested evaluations that would run practically for
/// ever. Its position is in the text given to Evaluate: where the nesting
/// went too deep, or the use of the stored expression or function whose
/// evaluation did. Never swallowed inside the evaluator, so that the numeric
/// search cannot mistake it for a point where its expression fails.
class EExpressionLimit : public EExpressionError
{
public:
    using EExpressionError::EExpressionError;
};

/// The message of the invalid floating-point operation (0/0, ∞ − ∞, the square
/// root or logarithm of a negative number), raised as a plain error.
inline constexpr const char *InvalidOperationMessage = "无效的数值运算(如0/0、负数开方)";

} // namespace tallyon
