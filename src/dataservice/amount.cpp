// Rounding, summing and parsing of amounts.
#include "amount.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tallyon::amount {

namespace {

constexpr double kScale = 10000.0;
// Beyond this the scaled value has no fraction bits left: it is already whole.
constexpr double kWholeLimit = 4503599627370496.0; // 2^52

} // namespace

double round(double v)
{
    if (!std::isfinite(v))
        return v;
    const double scaled = v * kScale;
    if (std::fabs(scaled) >= kWholeLimit)
        return v;
    // A decimal half (x.xxxx5) rarely has an exact binary form: the scaled
    // value lands a few units in the last place either side of .5. Those
    // count as the half, so the rounding follows the decimal the user typed.
    const double whole = std::floor(std::fabs(scaled));
    const double fraction = std::fabs(scaled) - whole;
    const double ulp = std::nextafter(std::fabs(scaled), INFINITY) - std::fabs(scaled);
    const double tolerance = 4 * ulp;
    double magnitude;
    if (tolerance < 0.25 && std::fabs(fraction - 0.5) <= tolerance)
        magnitude = whole + 1;
    else
        magnitude = std::round(std::fabs(scaled));
    const double rounded = std::copysign(magnitude, v) / kScale;
    return rounded == 0 ? 0.0 : rounded; // no -0 in stored amounts
}

namespace {

constexpr std::int64_t kLimitUnits = Amount::kTotalLimitUnits;

/// v in ten-thousandths by the rule; nullopt when it is not finite or lies
/// beyond the total limit.
std::optional<std::int64_t> unitsOf(double v)
{
    if (!std::isfinite(v))
        return std::nullopt;
    const double r = round(v) * kScale;
    if (std::fabs(r) > static_cast<double>(kLimitUnits))
        return std::nullopt;
    return static_cast<std::int64_t>(std::llround(r));
}

/// a + b in ten-thousandths; nullopt when either is no amount or the sum
/// passes the total limit. Both lie within the limit, so the sum cannot
/// overflow 64 bits.
std::optional<std::int64_t> sumUnits(std::optional<std::int64_t> a, std::optional<std::int64_t> b)
{
    if (!a || !b)
        return std::nullopt;
    const std::int64_t s = *a + *b;
    if (s > kLimitUnits || s < -kLimitUnits)
        return std::nullopt;
    return s;
}

double fromUnits(std::int64_t units)
{
    return static_cast<double>(units) / kScale;
}

} // namespace

double add(double a, double b)
{
    if (const std::optional<std::int64_t> s = sumUnits(unitsOf(a), unitsOf(b)))
        return fromUnits(*s);
    return round(round(a) + round(b));
}

double subtract(double a, double b)
{
    const std::optional<std::int64_t> y = unitsOf(b);
    if (const std::optional<std::int64_t> s = sumUnits(unitsOf(a), y ? std::optional<std::int64_t>(-*y) : y))
        return fromUnits(*s);
    return round(round(a) - round(b));
}

void Sum::add(double v)
{
    if (m_exact) {
        if (const std::optional<std::int64_t> s = sumUnits(m_units, unitsOf(v))) {
            m_units = *s;
            return;
        }
        m_exact = false;
        m_inexact = fromUnits(m_units);
    }
    m_inexact = round(round(m_inexact) + round(v));
}

double Sum::value() const
{
    return m_exact ? fromUnits(m_units) : m_inexact;
}

bool equal(double a, double b)
{
    return round(a) == round(b);
}

int compare(double a, double b)
{
    const double x = round(a);
    const double y = round(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

bool isValid(double v)
{
    return std::isfinite(v);
}

std::optional<double> parse(std::string_view text)
{
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b])))
        ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1])))
        --e;
    const std::string_view t = text.substr(b, e - b);
    // Only the characters of a plain decimal number: strtod alone would
    // also take "inf", "nan" and hexadecimal forms.
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-'))
        ++i;
    bool digits = false;
    bool point = false;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (std::isdigit(static_cast<unsigned char>(c)))
            digits = true;
        else if (c == '.' && !point)
            point = true;
        else
            break;
    }
    if (!digits)
        return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < t.size() && (t[j] == '+' || t[j] == '-'))
            ++j;
        const std::size_t first = j;
        while (j < t.size() && std::isdigit(static_cast<unsigned char>(t[j])))
            ++j;
        if (j == first)
            return std::nullopt;
        i = j;
    }
    if (i != t.size())
        return std::nullopt;
    // from_chars reads "." whatever the process locale is; it does not take
    // a leading '+'.
    std::string_view digitsText = t;
    if (!digitsText.empty() && digitsText.front() == '+')
        digitsText.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(digitsText.data(), digitsText.data() + digitsText.size(), v);
    if (ec != std::errc() || end != digitsText.data() + digitsText.size() || !std::isfinite(v))
        return std::nullopt;
    return round(v);
}

} // namespace tallyon::amount

namespace tallyon {

namespace {

std::string quoted(std::string_view text)
{
    // Long pastes are cut in the message; the field keeps them whole.
    constexpr std::size_t kShown = 24;
    std::string t(text.substr(0, kShown));
    if (text.size() > kShown)
        t += "…";
    return "“" + t + "”";
}

std::string limitText()
{
    return Amount::fromUnits(Amount::kEntryLimitUnits).text();
}

} // namespace

Amount Amount::fromUnits(std::int64_t units)
{
    // Both operands of + and - lie within the limit, so the sum cannot
    // overflow 64 bits before this check sees it.
    if (units > kTotalLimitUnits || units < -kTotalLimitUnits)
        throw AmountError("金额超出范围（最大" + fromUnitsUnchecked(kTotalLimitUnits) + "）");
    return Amount(units);
}

std::string Amount::fromUnitsUnchecked(std::int64_t units)
{
    return Amount(units).text();
}

Amount Amount::fromDouble(double v)
{
    if (!std::isfinite(v))
        throw AmountError("金额不是有限的数");
    const double r = amount::round(v) * static_cast<double>(kScale);
    if (std::fabs(r) > static_cast<double>(kTotalLimitUnits))
        throw AmountError("金额超出范围（最大" + fromUnitsUnchecked(kTotalLimitUnits) + "）");
    return Amount(static_cast<std::int64_t>(std::llround(r)));
}

std::optional<Amount> Amount::tryRead(std::string_view text, std::string_view field, std::string *error)
{
    auto refuse = [&](const std::string &why) -> std::optional<Amount> {
        if (error)
            *error = std::string(field) + why;
        return std::nullopt;
    };
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
        ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
        --e;
    const std::string_view t = text.substr(b, e - b);
    if (t.empty())
        return refuse("不能为空");
    std::size_t i = 0;
    bool negative = false;
    if (t[i] == '+' || t[i] == '-') {
        negative = t[i] == '-';
        ++i;
    }
    const std::size_t intStart = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9')
        ++i;
    const std::size_t intEnd = i;
    std::size_t fracStart = i, fracEnd = i;
    if (i < t.size() && t[i] == '.') {
        fracStart = ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9')
            ++i;
        fracEnd = i;
    }
    const bool plain = i == t.size() && intEnd > intStart && (fracStart == intEnd || fracEnd > fracStart);
    if (!plain)
        return refuse(quoted(t) + "不是金额：只能写数字，可带一个小数点和开头的正负号");
    if (fracEnd - fracStart > 4)
        return refuse(quoted(t) + "最多4位小数");
    // Leading zeros do not count towards the size.
    std::size_t firstDigit = intStart;
    while (firstDigit + 1 < intEnd && t[firstDigit] == '0')
        ++firstDigit;
    if (intEnd - firstDigit > 8)
        return refuse(quoted(t) + "超出范围（最大" + limitText() + "）");
    std::int64_t units = 0;
    for (std::size_t k = firstDigit; k < intEnd; ++k)
        units = units * 10 + (t[k] - '0');
    units *= kScale;
    std::int64_t frac = 0;
    std::size_t places = 0;
    for (std::size_t k = fracStart; k < fracEnd; ++k, ++places)
        frac = frac * 10 + (t[k] - '0');
    for (; places < 4; ++places)
        frac *= 10;
    units += frac;
    return Amount(negative ? -units : units);
}

Amount Amount::read(std::string_view text, std::string_view field)
{
    std::string error;
    const std::optional<Amount> a = tryRead(text, field, &error);
    if (!a)
        throw AmountError(error);
    return *a;
}

std::string Amount::text() const
{
    const std::uint64_t magnitude =
        m_units < 0 ? static_cast<std::uint64_t>(-(m_units + 1)) + 1 : static_cast<std::uint64_t>(m_units);
    std::string out = std::to_string(magnitude / kScale);
    std::uint64_t frac = magnitude % kScale;
    if (frac != 0) {
        std::string digits = std::to_string(frac);
        digits.insert(0, 4 - digits.size(), '0');
        while (!digits.empty() && digits.back() == '0')
            digits.pop_back();
        out += "." + digits;
    }
    return m_units < 0 ? "-" + out : out;
}

} // namespace tallyon
