// Display width of UTF-8 text.
#include "textwidth.h"

namespace tallyon {

bool isWideCodePoint(char32_t cp)
{
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) || (cp >= 0x3041 && cp <= 0x33FF)
        || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF)
        || (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F)
        || (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

std::size_t displayWidth(std::string_view s)
{
    std::size_t width = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The sequence length comes from the lead byte: 1 for ASCII, 2 for 110xxxxx, 3 for
        // 1110xxxx and 4 for 11110xxx; a continuation byte or 0xF8 to 0xFF gives 0.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // A bad lead byte, or a sequence cut off by the end of the text, counts as one column and
        // moves on by one byte. Continuation bytes are not checked.
        if (len == 0 || i + static_cast<std::size_t>(len) > s.size()) {
            ++width;
            ++i;
            continue;
        }
        // The mask keeps only the lead byte's payload bits: for len 3 it is 0xFF >> 4 = 0x0F.
        char32_t cp = len == 1 ? c : c & (0xFF >> (len + 1));
        for (int k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]) & 0x3F);
        width += isWideCodePoint(cp) ? 2 : 1;
        i += static_cast<std::size_t>(len);
    }
    return width;
}

} // namespace tallyon
