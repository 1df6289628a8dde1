// Display width of UTF-8 text: where the shop's rules count "a Chinese
// character as two", wide characters count 2 and all others 1.
#pragma once

#include <cstddef>
#include <string_view>

namespace tallyon {

/// True for code points shown double-width (CJK, Hangul, full-width forms).
bool isWideCodePoint(char32_t cp);

/// Sum of 1 per narrow and 2 per wide character; invalid bytes count 1.
std::size_t displayWidth(std::string_view utf8);

} // namespace tallyon
