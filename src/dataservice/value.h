// Value: one cell of a query result, an argument or a result of a remote call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tallyon {

/// Raw bytes (a blob column, or an encoded data packet passed to a remote call).
struct Bytes {
    std::string data;
    bool operator==(const Bytes &) const = default;
};

/// A cell or call value. Texts are UTF-8; dates are texts 'YYYY-MM-DD HH:MM:SS'.
using Value = std::variant<std::monostate, std::int64_t, double, std::string, bool, Bytes>;

inline bool isNull(const Value &v) { return std::holds_alternative<std::monostate>(v); }

/// Shortest text that reads back to the same double, at most 15 significant
/// digits, no trailing zeros, "." as decimal separator ("general format").
std::string formatGeneral(double v);

/// The value as text: null gives "", numbers in general format, yes/no as
/// "1"/"0", bytes as they are.
std::string valueToText(const Value &v);

/// The value as a number: text is parsed leniently (not a number gives 0),
/// null gives 0.
double valueToDouble(const Value &v);
std::int64_t valueToInt(const Value &v);

} // namespace tallyon
