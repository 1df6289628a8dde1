// Letter case of names: field, index, operation and interval names are
// compared without regard to the case of ASCII letters. Other bytes (the
// UTF-8 of Chinese names) are compared and kept as they are, whatever the
// process locale.
#pragma once

#include <string>
#include <string_view>

namespace tallyon {

/// s with the ASCII letters A-Z lowered; every other byte unchanged.
std::string lowerAscii(std::string_view s);

/// Whether a and b are the same name without regard to ASCII case.
bool sameName(std::string_view a, std::string_view b);

} // namespace tallyon
