// Stored expressions and functions: evaluation of their bodies.
#include "symbol.h"

#include "expressioneval.h"
#include "exprchars.h"

#include <cmath>

namespace tallyon {

namespace {

// A body is the text typed after "=" up to and including the next ";".
std::string prepareBody(std::string_view body, int defPos)
{
    std::size_t first = 0;
    std::size_t last = body.size();
    while (first < last && exprchars::isBlank(body[first]))
        ++first;
    while (last > first && exprchars::isBlank(body[last - 1]))
        --last;
    if (first == last)
        throw EExpressionError("算式为空", defPos);
    if (body[last - 1] == ';')
        --last;
    std::string result(body.substr(first, last - first));
    for (char &c : result) {
        if (exprchars::isBlank(c))
            c = ' ';
    }
    return result;
}

// Marks a body as running for the lifetime of the object, so that a body
// that refers to itself is reported instead of recursing.
class BusyMark
{
public:
    explicit BusyMark(bool &busy) : m_busy(busy)
    {
        if (m_busy)
            throw EExpressionError("循环引用", 0);
        m_busy = true;
    }
    ~BusyMark() { m_busy = false; }
    BusyMark(const BusyMark &) = delete;
    BusyMark &operator=(const BusyMark &) = delete;

private:
    bool &m_busy;
};

} // namespace

TSymbolExpression::TSymbolExpression(std::string_view body, int defPos)
    : TSymbol(TSymbolKind::Expression), m_body(prepareBody(body, defPos)), m_defPos(defPos)
{
}

long double TSymbolExpression::Evaluate(TSymbolTable &table)
{
    BusyMark mark(m_busy);
    return tallyon::Evaluate(m_body, table);
}

TExpressionFunction::TExpressionFunction(std::string paramName, int defPos, std::string_view body)
    : m_paramName(std::move(paramName)), m_defPos(defPos), m_body(prepareBody(body, defPos))
{
}

long double TExpressionFunction::Evaluate(TSymbolTable &table, long double x)
{
    BusyMark mark(m_busy);
    // Declared after the mark, so the binding is undone before Busy clears.
    TemporaryBinding parameter(table, m_paramName, x);
    return tallyon::Evaluate(m_body, table);
}

long double TStandardFunction::Evaluate(TSymbolTable &, long double x)
{
    const long double result = m_routine(x);
    // Routines run with floating-point traps masked; an invalid operation
    // inside them shows as a NaN result.
    if (std::isnan(result))
        throw std::runtime_error(InvalidOperationMessage);
    return result;
}

} // namespace tallyon
