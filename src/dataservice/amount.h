// The one rule for money: balances, scores and bill and recharge amounts
// are kept to 4 decimal places, rounded half away from zero. Every write,
// total and comparison of an amount goes through these functions.
#pragma once

#include <optional>
#include <string_view>

namespace tallyon::amount {

/// Decimal places every stored amount keeps (finer than the 厘 of receipts).
inline constexpr int kDecimals = 4;

/// v rounded to kDecimals places, half away from zero, judged on the
/// decimal value v stands for (2.675 stays 2.675, 1.00005 gives 1.0001).
/// The result is the double nearest to that decimal. Infinities and NaN
/// come back unchanged; callers that store amounts refuse them first.
double round(double v);

/// a + b, a - b by the rule.
double add(double a, double b);
double subtract(double a, double b);

/// Whether a and b are the same amount once both are rounded by the rule.
bool equal(double a, double b);
/// -1, 0 or 1 as a is less than, equal to or greater than b by the rule.
int compare(double a, double b);

/// Adds amounts one at a time, rounding each partial sum, so a total never
/// drifts (0.1 added 10,000 times is exactly 1000).
class Sum {
public:
    void add(double v) { m_total = amount::add(m_total, v); }
    double value() const { return m_total; }

private:
    double m_total = 0;
};

/// The amount a text stands for: an optional sign, digits with one ".",
/// an optional exponent, blanks around; "." whatever the locale. Empty,
/// malformed, infinite or NaN texts ("abc", "", "1e400", "inf", "nan",
/// "1/0") give nullopt. The value is rounded by the rule.
std::optional<double> parse(std::string_view text);

/// Whether v can be stored as an amount (finite).
bool isValid(double v);

} // namespace tallyon::amount
