// Character classes of the expression language, shared by the parser and the
// functions that read their own arguments.
#pragma once

#include <cstddef>
#include <string_view>

namespace tallyon::exprchars {

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

inline bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

inline bool isLetter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

inline bool isNameStart(char c)
{
    return isLetter(c) || c == '_';
}

// "." belongs to names so that "num.min" is one name.
inline bool isNameChar(char c)
{
    return isLetter(c) || isDigit(c) || c == '_' || c == '.';
}

/// Advances the 0-based index over blanks.
inline void skipBlanks(std::string_view text, std::size_t &index)
{
    while (index < text.size() && isBlank(text[index]))
        ++index;
}

/// Reads a name starting at the 0-based index (which must hold a name start)
/// and advances the index past it.
inline std::string_view readName(std::string_view text, std::size_t &index)
{
    const std::size_t start = index;
    ++index;
    while (index < text.size() && isNameChar(text[index]))
        ++index;
    return text.substr(start, index - start);
}

} // namespace tallyon::exprchars
