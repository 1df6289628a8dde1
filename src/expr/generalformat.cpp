// The general floating-point text of a value.
#include "generalformat.h"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace tallyon {

namespace {

constexpr int MaxDigits = 15;

// std::to_chars and std::from_chars ignore the locale, so "." stays the
// separator in programs that set the user's locale.
template<typename T>
std::string toChars(T value, std::chars_format format, int precision)
{
    char buffer[128];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    return std::string(buffer, result.ptr);
}

// Drops trailing zeros of the decimals (and a bare "."), keeping an exponent.
std::string withoutTrailingZeros(const std::string &text)
{
    const std::size_t point = text.find('.');
    if (point == std::string::npos)
        return text;
    const std::size_t exponent = text.find('e');
    const std::size_t end = exponent == std::string::npos ? text.size() : exponent;
    std::size_t last = end;
    while (last > point + 1 && text[last - 1] == '0')
        --last;
    if (last == point + 1)
        --last;
    return text.substr(0, last) + text.substr(end);
}

// The value with the given number of significant digits: plain decimals
// for decimal exponents from -4 to 14, otherwise with an exponent.
std::string withDigits(double value, int digits)
{
    const std::string scientific = toChars(value, std::chars_format::scientific, digits - 1);
    const int exponent = std::atoi(scientific.c_str() + scientific.find('e') + 1);
    if (exponent < -4 || exponent >= MaxDigits)
        return withoutTrailingZeros(scientific);
    const int decimals = digits - 1 - exponent;
    return withoutTrailingZeros(toChars(value, std::chars_format::fixed, decimals > 0 ? decimals : 0));
}

} // namespace

std::string formatGeneral(long double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    if (value == 0)
        return "0";

    const double shown = static_cast<double>(value);
    if (std::isinf(shown) || shown == 0) {
        // Beyond the range of a double: keep the magnitude, drop zeros.
        return toChars(value, std::chars_format::general, MaxDigits);
    }

    for (int digits = 1; digits < MaxDigits; ++digits) {
        double back = 0;
        const std::string text = toChars(shown, std::chars_format::scientific, digits - 1);
        std::from_chars(text.data(), text.data() + text.size(), back);
        if (back == shown)
            return withDigits(shown, digits);
    }
    return withDigits(shown, MaxDigits);
}

} // namespace tallyon
