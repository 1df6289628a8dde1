// The numeric functions num.argmin, num.min, num.root and num.solve.
#include "optimizationfunction.h"

#include "expressioneval.h"
#include "exprchars.h"

#include <cmath>

namespace tallyon {

namespace {

// Every num.* search reads its starting value under this name. Evaluate accepts the symbol found
// here only if it is of kind Value.
constexpr std::string_view GuessName = "num.Guess";

// The search gives up after this many rounds of at most two evaluations.
constexpr int MaxRounds = 5000;

// Evaluates the expression at the current binding; a value the expression
// cannot produce there counts as no improvement (`fallback`). Limit errors
// are not such values: they end the whole evaluation.
long double evaluateAt(const std::string &expression, TSymbolTable &table, bool absolute,
                       long double fallback)
{
    // The expression reads the variable through the table, so the binding must already hold the
    // trial point. In absolute mode the search minimizes |f|, which turns a root search into a
    // minimum search.
    try {
        const long double value = Evaluate(expression, table);
        return absolute ? std::fabs(value) : value;
    } catch (const EExpressionLimit &) {
        // This handler comes first so that a nesting or time limit always leaves the search and is
        // never treated as a failed trial point.
        throw;
    } catch (const std::runtime_error &) {
        // Returning the current best f makes the trial compare as not smaller, so a point where
        // the expression fails, such as a domain error, is never accepted.
        return fallback;
    }
}

} // namespace

// The copy carries the mode, the only field of the class.
std::unique_ptr<TSymbolicFunction> TOptimizationFunction::Create() const
{
    return std::make_unique<TOptimizationFunction>(m_mode);
}

std::string TOptimizationFunction::ParamsText() const
{
    // Only the solve mode takes a "left = right" equation; the other three take a plain
    // expression.
    return m_mode == TOptimizationMode::Solve ? "equation,x" : "expression,x";
}

std::string TOptimizationFunction::Description() const
{
    switch (m_mode) {
    case TOptimizationMode::ArgMin:
        return "Find x that minimizes expression";
    case TOptimizationMode::Min:
        return "Minimum value for expression in x";
    case TOptimizationMode::Root:
        return "Root of expression in x";
    case TOptimizationMode::Solve:
        return "Solve equation in x";
    }
    // This is reached only by a mode byte outside the four enumerators.
    return {};
}

// On entry `position` points at the first argument. On return it points just past the variable
// name, so reading continues from there.
long double TOptimizationFunction::Evaluate(std::string_view text, int &position, TSymbolTable &table)
{
    // Positions are 1-based in errors and in `position`; `index` is 0-based.
    int start = position;
    std::size_t index = static_cast<std::size_t>(position - 1);

    // The expression runs to the first "," outside parentheses.
    int depth = 0;
    // The scan tracks parenthesis depth. For "f(x,1),x" the comma at index 3 has depth 1 and is
    // skipped, and the split comes at index 6.
    for (;; ++index) {
        if (index >= text.size()) {
            position = static_cast<int>(index) + 1;
            // Without a top-level comma the variable argument is missing; the error points one
            // past the end of the text.
            throw EExpressionError("此处应为“,”", position);
        }
        const char c = text[index];
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // A ")" with no matching "(" ends the call before any comma was found.
            if (--depth < 0) {
                position = static_cast<int>(index) + 1;
                throw EExpressionError("此处应为“,”", position);
            }
        } else if (c == ',' && depth == 0) {
            break;
        }
    }
    // The expression stays text. It is evaluated anew at every trial point through the table.
    std::string expression(text.substr(static_cast<std::size_t>(start - 1),
                                       index - static_cast<std::size_t>(start - 1)));
    ++index;
    exprchars::skipBlanks(text, index);
    const int namePosition = static_cast<int>(index) + 1;
    position = namePosition;

    if (index >= text.size() || !exprchars::isNameStart(text[index]))
        throw EExpressionError("此处应为名称", position);
    // readName moves index past the name. From here on, `position` is also where a failed search
    // is reported.
    const std::string_view variableName = exprchars::readName(text, index);
    position = static_cast<int>(index) + 1;

    // The guess is looked up on every call, so redefining num.Guess in the table changes where
    // later searches start.
    const TSymbol *guessSymbol = table.Find(GuessName);
    if (!guessSymbol || guessSymbol->Kind() != TSymbolKind::Value)
        throw EExpressionError("初始值未定义", position);
    const long double guess = static_cast<const TSymbolValue *>(guessSymbol)->Value();
    TemporaryBinding variable(table, std::string(variableName), guess);

    long double result = 0;
    // ArgMin and Min run the same search and differ only in what they return; Root and Solve
    // search the magnitude.
    switch (m_mode) {
    case TOptimizationMode::ArgMin:
        result = Minimize(expression, variable, guess, table, false, false, start, position);
        break;
    case TOptimizationMode::Min:
        result = Minimize(expression, variable, guess, table, false, true, start, position);
        break;
    case TOptimizationMode::Root:
        result = Minimize(expression, variable, guess, table, true, false, start, position);
        break;
    case TOptimizationMode::Solve: {
        // left = right is solved as the root of (left)-(right).
        const std::size_t equals = expression.find('=');
        if (equals == std::string::npos)
            throw EExpressionError("缺少“=”", namePosition - 2);
        const std::size_t extra = expression.find('=', equals + 1);
        if (extra != std::string::npos)
            throw EExpressionError("多余的“=”", start + static_cast<int>(extra));
        // For example, "x*x=2" becomes "(x*x)-(2)", whose root is the solution.
        expression = "(" + expression.substr(0, equals) + ")-(" + expression.substr(equals + 1) + ")";
        // The rewritten text is three characters longer before the right side,
        // so errors there point into the text as typed.
        start -= 3;
        result = Minimize(expression, variable, guess, table, true, false, start, position);
        break;
    }
    }

    // A result smaller than 1e-100 in magnitude (for example a root found at 3e-120) returns 0.
    // Anything beyond ±1e100, and NaN, becomes an infinity.
    if (std::fabs(result) < 1e-100L)
        return 0;
    if (result > 1e100L || std::isnan(result))
        return HUGE_VALL;
    if (result < -1e100L)
        return -HUGE_VALL;
    return result;
}

long double TOptimizationFunction::Minimize(const std::string &expression, TemporaryBinding &variable,
                                            long double guess, TSymbolTable &table, bool absolute,
                                            bool returnMinimum, int start, int position) const
{
    long double x = guess;
    long double f = 0;
    try {
        // The first evaluation uses the guess set by the binding. Unlike later trial failures, its
        // errors are reported, shifted by `start` so they point into the typed text.
        f = tallyon::Evaluate(expression, table);
        if (absolute)
            f = std::fabs(f);
    } catch (const EExpressionLimit &) {
        throw;
    } catch (const EExpressionError &e) {
        throw EExpressionError("无法计算初始值: " + e.Message(), start + e.Position());
    }

    // Each round tries x+step, then x-step. A successful move grows the step by 1.1; when neither
    // side improves, the step is halved.
    long double step = 1;
    for (int remaining = MaxRounds; remaining > 0; --remaining) {
        // The search has converged once the step is too small to change x in extended precision.
        if (x + step == x)
            break;
        variable.SetValue(x + step);
        long double g = evaluateAt(expression, table, absolute, f);
        if (g < f) {
            x += step;
            f = g;
            // Starting from 1, the step runs 1, 1.1, 1.21, … while moves keep improving.
            step *= 1.1L;
            continue;
        }
        variable.SetValue(x - step);
        g = evaluateAt(expression, table, absolute, f);
        if (g < f) {
            x -= step;
            f = g;
            // Keep walking in the direction that improved.
            step *= -1.1L;
        } else {
            step /= 2;
        }
    }

    // Min returns the value reached, with no check against zero.
    if (returnMinimum)
        return f;
    // Root and solve accept the end point only when |f| is at most 1e-5.
    if (absolute && f > 1e-5L)
        throw EExpressionError("找不到解，请换一个初始值", position);
    return x;
}

} // namespace tallyon
