// Text and number conversions of cell values.
#include "value.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tallyon {

std::string formatGeneral(double v)
{
    if (std::isnan(v))
        return "NAN";
    if (std::isinf(v))
        return v > 0 ? "INF" : "-INF";
    if (v == 0)
        return "0";
    // The fewest significant digits (at most 15) that read back exactly.
    char buf[40];
    // Tries 1 to 15 significant digits and keeps the first that reads back exactly. For example,
    // 0.1 succeeds at p = 1 as "1e-01". When none reads back, 15 stays.
    int digits = 15;
    for (int p = 1; p <= 15; ++p) {
        std::snprintf(buf, sizeof buf, "%.*e", p - 1, v);
        if (std::strtod(buf, nullptr) == v) {
            digits = p;
            break;
        }
    }
    std::snprintf(buf, sizeof buf, "%.*e", digits - 1, v);
    // buf is "[-]d.ddde[+-]xx": split into sign, digit string and exponent.
    const std::string text = buf;
    const bool negative = text[0] == '-';
    const std::size_t e = text.find('e');
    std::string mantissa;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i)
        if (text[i] != '.')
            mantissa += text[i];
    // Trims the mantissa's trailing zeros but always keeps at least one digit.
    while (mantissa.size() > 1 && mantissa.back() == '0')
        mantissa.pop_back();
    const int exponent = std::atoi(text.c_str() + e + 1);

    std::string out = negative ? "-" : "";
    // For example, 1.5e20 gives mantissa "15" and exponent 20, which becomes "1.5E20". 1e-7 has a
    // one-digit mantissa and becomes "1E-7".
    if (exponent >= 15 || exponent < -5) {
        // Scientific form for very large and very small values: 1.5E20, 1E-7.
        out += mantissa.substr(0, 1);
        if (mantissa.size() > 1)
            out += "." + mantissa.substr(1);
        return out + "E" + std::to_string(exponent);
    }
    // Writes -exponent - 1 zeros after "0.": 1.25e-03 gives "0.00125".
    if (exponent < 0)
        return out + "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + mantissa;
    const std::size_t intDigits = static_cast<std::size_t>(exponent) + 1;
    // Pads with zeros when all digits are before the point: 1.2e+03 has intDigits 4 and gives
    // "1200". Otherwise it splits, so 1.25e+00 gives "1.25".
    if (mantissa.size() <= intDigits)
        return out + mantissa + std::string(intDigits - mantissa.size(), '0');
    return out + mantissa.substr(0, intDigits) + "." + mantissa.substr(intDigits);
}

std::string valueToText(const Value &v)
{
    struct Visitor {
        std::string operator()(std::monostate) const { return {}; }
        std::string operator()(std::int64_t i) const { return std::to_string(i); }
        std::string operator()(double d) const { return formatGeneral(d); }
        std::string operator()(const std::string &s) const { return s; }
        std::string operator()(bool b) const { return b ? "1" : "0"; }
        std::string operator()(const Bytes &b) const { return b.data; }
    };
    return std::visit(Visitor{}, v);
}

double valueToDouble(const Value &v)
{
    struct Visitor {
        double operator()(std::monostate) const { return 0; }
        double operator()(std::int64_t i) const { return static_cast<double>(i); }
        double operator()(double d) const { return d; }
        // Parses a leading number and ignores what follows it; text that does not start with a
        // number gives 0.
        double operator()(const std::string &s) const { return std::strtod(s.c_str(), nullptr); }
        double operator()(bool b) const { return b ? 1 : 0; }
        double operator()(const Bytes &) const { return 0; }
    };
    return std::visit(Visitor{}, v);
}

std::int64_t valueToInt(const Value &v)
{
    if (const auto *i = std::get_if<std::int64_t>(&v))
        return *i;
    // Text is first read as an exact integer after leading spaces and tabs. from_chars stops at
    // the first non-digit and still succeeds, so "12abc" yields 12.
    if (const auto *s = std::get_if<std::string>(&v)) {
        std::int64_t out = 0;
        const char *b = s->data();
        while (b < s->data() + s->size() && (*b == ' ' || *b == '\t'))
            ++b;
        if (std::from_chars(b, s->data() + s->size(), out).ec == std::errc())
            return out;
    }
    // Every other value goes through valueToDouble and rounds half away from zero: 2.5 gives 3,
    // true gives 1, null gives 0.
    return static_cast<std::int64_t>(std::llround(valueToDouble(v)));
}

} // namespace tallyon
