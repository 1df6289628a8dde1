// The expression evaluator: the value of an expression written as text.
#pragma once

#include "expressionerror.h"
#include "optimizationfunction.h"
#include "standardsymbols.h"
#include "symbol.h"
#include "symboltable.h"

#include <string_view>

namespace tallyon {

/// Evaluates the text in extended precision and returns its value.
///
/// Names are read from, and definitions (":name=...") stored in, `symbols`
/// (the caller's table: DefineStandardSymbols gives it the built-in names);
/// definitions stay there for later evaluations in the same table. Division by zero and overflow give infinities; an invalid
/// operation (0/0, the square root of a negative number) is an error. The
/// caller's floating-point settings are restored before returning, also on
/// error.
///
/// Throws EExpressionError (message and 1-based position) for anything wrong
/// in the text, EExpressionLimit when it nests too deeply or would take
/// practically for ever; a few routine errors without a position are plain
/// std::runtime_error (the invalid operation of ∞ − ∞, for one).
long double Evaluate(std::string_view text, TSymbolTable &symbols);

/// How deeply parentheses, function arguments and nested evaluations of
/// stored expressions may nest before the text is refused.
inline constexpr int MaxExpressionNesting = 128;

} // namespace tallyon
