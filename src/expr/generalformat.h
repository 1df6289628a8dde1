// The general floating-point text of a value, as results are shown.
#pragma once

#include <string>

namespace tallyon {

/// The shortest text that reads back to the same double, with at most 15
/// significant digits, no trailing zeros and "." as decimal separator:
/// 0.1+0.2 shows as "0.3", 1/3 as "0.333333333333333", 1e20 as "1e+20".
/// Infinities are "inf" and "-inf" (the evaluator's own name for +∞), zero
/// is "0" whatever its sign. Values beyond the range of a double keep their
/// magnitude (15 significant digits) instead of showing as infinite or 0.
std::string formatGeneral(long double value);

} // namespace tallyon
