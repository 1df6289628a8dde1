// Text operations of the report functions on code points: positions and
// lengths count characters, so a Chinese name (or one with a character
// outside the Basic Multilingual Plane) is never cut in half.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

namespace tallyon::report::text {

using Chars = std::u32string;

/// Longest text a function may build (a REPLICATE or PADLEFT count that
/// asks for more is a report error, not an exhausted memory).
inline constexpr std::int64_t kMaxResultLength = 8 * 1024 * 1024;

Chars toChars(const QString &s);
QString fromChars(const Chars &s);
QString fromChars(const char32_t *begin, std::size_t length);

/// Throws ReportError when a text of length characters would exceed
/// kMaxResultLength; what names the function in the message.
void checkResultLength(std::int64_t length, const QString &what);

/// Blanks and control characters (code points up to U+0020), which the
/// trim functions remove.
inline bool isBlank(char32_t c)
{
    return c <= 0x20;
}

/// A set of delimiter characters (each character of the delimiter text).
class Delimiters {
public:
    explicit Delimiters(const Chars &chars);
    bool contains(char32_t c) const;

private:
    std::u32string m_sorted;
    std::uint64_t m_ascii[2] = {0, 0};
};

/// 1-based position of the first character of word n (words: maximal runs
/// of non-delimiters); 0 when there is no word n (n below 1 included).
std::int64_t wordPosition(std::int64_t n, const Chars &s, const Delimiters &d);
/// Word n, empty when there is none.
Chars extractWord(std::int64_t n, const Chars &s, const Delimiters &d);
std::int64_t wordCount(const Chars &s, const Delimiters &d);
/// Whether some word of s equals w exactly (letter case counts).
bool isWordPresent(const Chars &w, const Chars &s, const Delimiters &d);

/// 1-based position of the n-th occurrence of sub in s, occurrences
/// allowed to overlap; 0 when sub is empty, n is below 1 or there are fewer.
/// Linear in the lengths (no quadratic search on long texts).
std::int64_t nthPosition(const Chars &sub, const Chars &s, std::int64_t n);
/// 1-based start of the last occurrence of sub in s; 0 when s is shorter
/// than sub or sub does not occur. An empty sub "occurs" at length + 1, the
/// first start position tried from the end.
std::int64_t lastPosition(const Chars &s, const Chars &sub);
/// s with every occurrence of from replaced by to, left to right in the
/// unprocessed rest; s unchanged when from is empty. Throws ReportError
/// when the result would exceed kMaxResultLength.
Chars replaceAll(const Chars &s, const Chars &from, const Chars &to);

/// t repeated n times (empty for n below 1). Throws like replaceAll.
Chars replicate(const Chars &t, std::int64_t n);

Chars trimBoth(const Chars &s);
Chars trimLeft(const Chars &s);
Chars trimRight(const Chars &s);

/// s trimmed, preceded (padLeft) or followed (padRight) by pad repeated
/// (length - trimmed length) times; a multi-character pad is repeated whole.
Chars padLeft(const Chars &s, std::int64_t length, const Chars &pad);
Chars padRight(const Chars &s, std::int64_t length, const Chars &pad);
/// h = (length - length of s) / 2 truncated; padRight(padLeft(s, h + |s|), length).
Chars padCenter(const Chars &s, std::int64_t length, const Chars &pad);

Chars leftCopy(const Chars &s, std::int64_t n);
/// The last n characters; empty when n exceeds the length or is below 1.
Chars rightCopy(const Chars &s, std::int64_t n);
/// s without count characters from position from (1-based); unchanged when
/// from is outside 1..length or count is below 1.
Chars deleteChars(const Chars &s, std::int64_t from, std::int64_t count);
/// s with sub inserted before position at, clamped to 1..length + 1.
Chars insertChars(const Chars &sub, const Chars &s, std::int64_t at);
/// First 1-based position, up to the longer length, where the texts differ;
/// 0 when they are equal.
std::int64_t firstDifference(const Chars &a, const Chars &b);

/// The characters of s that are digits or ".", with hex also A-F and a-f
/// (upper-cased).
Chars numberCharacters(const Chars &s, bool hex);

/// StrToGBText: space to U+3000, "." to "。", "$" to "＄", "~" to "～", every
/// other printable ASCII character to its full-width form U+FF01.. ; all
/// other characters kept.
QString toFullWidth(const QString &s);
/// GBTextToStr: exactly the characters toFullWidth produces, mapped back.
QString fromFullWidth(const QString &s);

} // namespace tallyon::report::text
