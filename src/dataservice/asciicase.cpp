// ASCII case folding.
#include "asciicase.h"

namespace tallyon {

namespace {

char lowered(char c)
{
    // Only A-Z move, so bytes at or above 0x80, including UTF-8 sequences and negative signed
    // chars, come back unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

} // namespace

std::string lowerAscii(std::string_view s)
{
    std::string out(s);
    for (char &c : out)
        c = lowered(c);
    return out;
}

bool sameName(std::string_view a, std::string_view b)
{
    // Folding never changes a length, so names of different sizes can never match.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowered(a[i]) != lowered(b[i]))
            return false;
    return true;
}

} // namespace tallyon
