// The one rule for money: balances, scores and bill and recharge amounts
// are kept to 4 decimal places, rounded half away from zero. Every write,
// total and comparison of an amount goes through these functions.
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tallyon::amount {

/// Decimal places every stored amount keeps (finer than the 厘 of receipts).
inline constexpr int kDecimals = 4;

/// v rounded to kDecimals places, half away from zero, judged on the
/// decimal value v stands for (2.675 stays 2.675, 1.00005 gives 1.0001).
/// The result is the double nearest to that decimal. Infinities and NaN
/// come back unchanged; callers that store amounts refuse them first.
double round(double v);

/// a + b, a - b by the rule: both rounded, then added as exact
/// ten-thousandths (as Amount does), so the result is the double nearest to
/// the exact decimal sum. Past Amount's total limit, or for a value that is
/// not finite, the doubles are added and rounded as they are.
double add(double a, double b);
double subtract(double a, double b);

/// Whether a and b are the same amount once both are rounded by the rule.
bool equal(double a, double b);
/// -1, 0 or 1 as a is less than, equal to or greater than b by the rule.
int compare(double a, double b);

/// Adds amounts, each rounded by the rule, as exact ten-thousandths (as
/// Amount does), so a total never drifts: 0.1 added 10,000 times is exactly
/// 1000, and the totals of grids and statistics are right to the 4th
/// decimal however many rows they sum. A total that would pass Amount's
/// total limit, or an addend that is not finite, turns the sum into a plain
/// double sum from there on (shown, never wrapped).
class Sum {
public:
    void add(double v);
    /// The double nearest to the exact total.
    double value() const;
    /// Whether every addend was summed exactly (nothing passed the limits).
    bool exact() const { return m_exact; }

private:
    std::int64_t m_units = 0;
    double m_inexact = 0;
    bool m_exact = true;
};

/// The amount a text stands for: an optional sign, digits with one ".",
/// an optional exponent, blanks around; "." whatever the locale. Empty,
/// malformed, infinite or NaN texts ("abc", "", "1e400", "inf", "nan",
/// "1/0") give nullopt. The value is rounded by the rule.
std::optional<double> parse(std::string_view text);

/// Whether v can be stored as an amount (finite).
bool isValid(double v);

} // namespace tallyon::amount

namespace tallyon {

/// Why a text or a value is not an amount. The message is for the operator
/// (Chinese) and names the field it came from.
class AmountError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// An amount of money: a signed count of ten-thousandths, so "4 decimals"
/// is the type itself and sums never drift. Arithmetic is checked: a result
/// beyond kTotalLimit throws AmountError instead of wrapping.
class Amount {
public:
    static constexpr std::int64_t kScale = 10000;
    /// The largest amount one entry (a recharge, a bill, an item price) may
    /// hold: 99,999,999.9999. A shop's till never takes more at once, and
    /// every amount up to it has an exact 4-place double form.
    static constexpr std::int64_t kEntryLimitUnits = 999'999'999'999;
    /// The largest balance, score or total: 900,000,000,000 (9e15 units,
    /// below 2^53, so the stored double still holds it exactly).
    static constexpr std::int64_t kTotalLimitUnits = 9'000'000'000'000'000;

    constexpr Amount() = default;

    /// From ten-thousandths; throws AmountError beyond kTotalLimitUnits.
    static Amount fromUnits(std::int64_t units);
    /// From a stored value, rounded by the amount rule; throws AmountError
    /// for a value that is not finite or lies beyond the total limit.
    static Amount fromDouble(double v);

    /// The strict reading of what a person typed or pasted into field
    /// (named in the message, e.g. "充值金额"): blanks around are dropped,
    /// then an optional sign, digits, and optionally "." with 1 to 4
    /// digits; at most 99,999,999.9999 either way. Anything else throws
    /// AmountError with a Chinese message naming field.
    static Amount read(std::string_view text, std::string_view field);
    /// As read(), without throwing: nullopt and the message in *error.
    static std::optional<Amount> tryRead(std::string_view text, std::string_view field, std::string *error = nullptr);

    constexpr std::int64_t units() const { return m_units; }
    double toDouble() const { return static_cast<double>(m_units) / kScale; }
    /// "30", "30.5", "-0.0001": no trailing zeros, "." as the point.
    std::string text() const;
    /// Whether it lies within the limit of one entry.
    bool withinEntryLimit() const { return m_units >= -kEntryLimitUnits && m_units <= kEntryLimitUnits; }

    Amount operator-() const { return fromUnits(-m_units); }
    Amount operator+(Amount o) const { return fromUnits(m_units + o.m_units); }
    Amount operator-(Amount o) const { return fromUnits(m_units - o.m_units); }
    constexpr auto operator<=>(const Amount &) const = default;

private:
    constexpr explicit Amount(std::int64_t units) : m_units(units) {}
    static std::string fromUnitsUnchecked(std::int64_t units);
    std::int64_t m_units = 0;
};

} // namespace tallyon
