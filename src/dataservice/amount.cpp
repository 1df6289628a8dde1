// Rounding, summing and parsing of amounts.
#include "amount.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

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

double add(double a, double b)
{
    return round(round(a) + round(b));
}

double subtract(double a, double b)
{
    return round(round(a) - round(b));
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
