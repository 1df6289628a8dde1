// Short spellings of cell values for tables of test cases.
#pragma once

#include "value.h"

#include <cstdint>
#include <string>

namespace tallyon::test {

using S = std::string;

inline Value I(std::int64_t v) { return Value{v}; }
inline Value D(double v) { return Value{v}; }
inline Value T(const char *v) { return Value{S(v)}; }

} // namespace tallyon::test
