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
    // The shortest of %.1g .. %.15g that reads back exactly; if none does,
    // 15 significant digits is the most the format shows.
    char buf[40];
    for (int prec = 1; prec <= 15; ++prec) {
        std::snprintf(buf, sizeof buf, "%.*g", prec, v);
        if (std::strtod(buf, nullptr) == v)
            return buf;
    }
    std::snprintf(buf, sizeof buf, "%.15g", v);
    return buf;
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
    if (const auto *s = std::get_if<std::string>(&v)) {
        std::int64_t out = 0;
        const char *b = s->data();
        while (b < s->data() + s->size() && (*b == ' ' || *b == '\t'))
            ++b;
        if (std::from_chars(b, s->data() + s->size(), out).ec == std::errc())
            return out;
    }
    return static_cast<std::int64_t>(std::llround(valueToDouble(v)));
}

} // namespace tallyon
