// The numeric functions num.argmin, num.min, num.root and num.solve: a step
// search in one variable.
#pragma once

#include "symbol.h"

#include <cstdint>

namespace tallyon {

class TemporaryBinding;

/// What a TOptimizationFunction returns, stored as its `Mode` byte.
enum class TOptimizationMode : std::uint8_t {
    ArgMin = 0, ///< the x of the minimum
    Min = 1,    ///< the minimum value
    Root = 2,   ///< the x where the expression is zero
    Solve = 3,  ///< the x where left = right
};

/// Reads "expression, variable" (or "left = right, variable" for the solve
/// mode) and searches the variable, starting from the value "num.Guess",
/// for the minimum of the expression or of its magnitude.
class TOptimizationFunction : public TSymbolicFunction
{
public:
    explicit TOptimizationFunction(TOptimizationMode mode) : m_mode(mode) {}

    std::unique_ptr<TSymbolicFunction> Create() const override;
    /// Throws EExpressionError for a malformed argument list, an expression
    /// that fails at the starting guess, or (root and solve modes) a search
    /// that ends away from zero.
    long double Evaluate(std::string_view text, int &position, TSymbolTable &table) override;
    std::string ParamsText() const override;
    std::string Description() const override;

    TOptimizationMode Mode() const { return m_mode; }

private:
    /// The step search over `expression` with `variable` bound to the guess.
    /// `start` is the position of the expression in the evaluated text, for
    /// errors at the guess; `position` is where the search reports failure.
    long double Minimize(const std::string &expression, TemporaryBinding &variable, long double guess,
                         TSymbolTable &table, bool absolute, bool returnMinimum, int start,
                         int position) const;

    TOptimizationMode m_mode;
};

} // namespace tallyon
