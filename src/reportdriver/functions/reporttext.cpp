// Code-point text operations of the report functions.
#include "reporttext.h"

#include "reporterror.h"

#include <algorithm>
#include <vector>

namespace tallyon::report::text {
namespace {

/// Knuth-Morris-Pratt over code points: every occurrence of a needle in a
/// text in one linear pass, whatever the texts hold (a naive search of a
/// long run of "a" in a million "a" would not finish).
class Matcher {
public:
    // Converts QString to and from UTF-32 Chars so that every text function counts code points,
    // and builds the text functions of the report on those strings. Searches go through Matcher, a
    // prefix-table matcher that calls back once per occurrence and lets the caller choose
    // overlapping matches, non-overlapping matches or a stop. The word functions share one loop
    // that skips delimiters and then takes a word, testing characters against a Delimiters set.
    // Functions that grow a text check the length against kMaxResultLength before building it, and
    // compare repeat counts by division so that the check cannot overflow. Full-width conversion
    // works on UTF-16 units through one mapping table and its sorted inverse.
    explicit Matcher(const Chars &needle) : m_needle(needle), m_fail(needle.size(), 0)
    {
        // m_fail[i] becomes the length of the longest proper prefix of the needle that also ends
        // at i; for the needle "aab" the table is 0, 1, 0.
        std::size_t k = 0;
        for (std::size_t i = 1; i < needle.size(); ++i) {
            while (k > 0 && needle[i] != needle[k])
                k = m_fail[k - 1];
            if (needle[i] == needle[k])
                ++k;
            m_fail[i] = k;
        }
    }

    /// Calls hit(start) for each occurrence in hay at or after from, in
    /// order; overlapping ones too unless hit returns Restart, which goes
    /// on after the match. hit returns Stop to end the search.
    enum class Next { Go, Restart, Stop };
    template <typename Hit>
    void scan(const Chars &hay, Hit hit) const
    {
        const std::size_t m = m_needle.size();
        // With an empty needle there are no hits at all, so each caller handles the empty case
        // itself.
        if (m == 0)
            return;
        std::size_t k = 0;
        for (std::size_t i = 0; i < hay.size(); ++i) {
            while (k > 0 && hay[i] != m_needle[k])
                k = m_fail[k - 1];
            if (hay[i] == m_needle[k])
                ++k;
            if (k == m) {
                // i is the last matched character, so the match starts m - 1 positions earlier.
                const Next next = hit(i + 1 - m);
                if (next == Next::Stop)
                    return;
                // Go falls back through the table so that overlapping matches are found: "aa" in
                // "aaaa" hits at 0, 1 and 2. Restart clears k, so the same search hits only at 0
                // and 2.
                k = next == Next::Restart ? 0 : m_fail[k - 1];
            }
        }
    }

private:
    // The needle is held by reference, so it must outlive the matcher; every use in this file
    // builds a temporary Matcher and scans within one expression.
    const Chars &m_needle;
    std::vector<std::size_t> m_fail;
};

std::int64_t size64(const Chars &s)
{
    return static_cast<std::int64_t>(s.size());
}

Chars repeated(const Chars &t, std::int64_t n)
{
    Chars out;
    // The callers have already bounded n * t.size() by kMaxResultLength, so this product cannot
    // overflow.
    out.reserve(static_cast<std::size_t>(n) * t.size());
    for (std::int64_t i = 0; i < n; ++i)
        out += t;
    return out;
}

} // namespace

Chars toChars(const QString &s)
{
    Chars out;
    // The UTF-16 length is an upper bound on the number of code points, so no reallocation
    // follows.
    out.reserve(static_cast<std::size_t>(s.size()));
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = s.at(i);
        if (c.isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
            out.push_back(QChar::surrogateToUcs4(c, s.at(i + 1)));
            ++i;
        } else {
            // A lone surrogate stays one character, so nothing is lost.
            out.push_back(c.unicode());
        }
    }
    return out;
}

QString fromChars(const char32_t *begin, std::size_t length)
{
    QString out;
    // Only a lower bound: characters outside the Basic Multilingual Plane need two units each, so
    // the string may still grow.
    out.reserve(static_cast<qsizetype>(length));
    for (std::size_t i = 0; i < length; ++i) {
        const char32_t c = begin[i];
        if (QChar::requiresSurrogates(c)) {
            out.append(QChar(QChar::highSurrogate(c)));
            out.append(QChar(QChar::lowSurrogate(c)));
        } else {
            out.append(QChar(static_cast<char16_t>(c)));
        }
    }
    return out;
}

QString fromChars(const Chars &s)
{
    return fromChars(s.data(), s.size());
}

void checkResultLength(std::int64_t length, const QString &what)
{
    // A length exactly equal to kMaxResultLength is still allowed.
    if (length > kMaxResultLength)
        throw ReportError(QStringLiteral("%1 的结果超过 %2 个字符").arg(what).arg(kMaxResultLength));
}

Delimiters::Delimiters(const Chars &chars)
{
    for (const char32_t c : chars) {
        // ASCII characters go to a 128-bit bitmap held in two words; 'A' (65) sets bit 1 of the
        // second word. All other characters go to a sorted list that is searched by binary search,
        // where duplicates do no harm.
        if (c < 128)
            m_ascii[c / 64] |= std::uint64_t(1) << (c % 64);
        else
            m_sorted.push_back(c);
    }
    std::sort(m_sorted.begin(), m_sorted.end());
}

bool Delimiters::contains(char32_t c) const
{
    if (c < 128)
        return (m_ascii[c / 64] >> (c % 64)) & 1;
    return std::binary_search(m_sorted.begin(), m_sorted.end(), c);
}

std::int64_t wordPosition(std::int64_t n, const Chars &s, const Delimiters &d)
{
    if (n < 1)
        return 0;
    std::int64_t count = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        // Leading and repeated delimiters are skipped, so no word is ever empty. For ",ab,,cd"
        // with the delimiter "," word 2 starts at index 5, and the function returns 6.
        while (i < s.size() && d.contains(s[i]))
            ++i;
        if (i >= s.size())
            break;
        if (++count == n)
            return static_cast<std::int64_t>(i) + 1;
        while (i < s.size() && !d.contains(s[i]))
            ++i;
    }
    return 0;
}

Chars extractWord(std::int64_t n, const Chars &s, const Delimiters &d)
{
    const std::int64_t pos = wordPosition(n, s, d);
    if (pos == 0)
        return {};
    // The scan runs from the word's start to the next delimiter or the end; in the example above
    // this gives "cd".
    std::size_t end = static_cast<std::size_t>(pos - 1);
    while (end < s.size() && !d.contains(s[end]))
        ++end;
    return s.substr(static_cast<std::size_t>(pos - 1), end - static_cast<std::size_t>(pos - 1));
}

namespace {

/// Calls word(begin, end) for each word of s until it returns false.
template <typename Word>
void forEachWord(const Chars &s, const Delimiters &d, Word word)
{
    // word receives a half-open range [begin, end) into s.
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && d.contains(s[i]))
            ++i;
        if (i >= s.size())
            return;
        const std::size_t begin = i;
        while (i < s.size() && !d.contains(s[i]))
            ++i;
        if (!word(begin, i))
            return;
    }
}

} // namespace

std::int64_t wordCount(const Chars &s, const Delimiters &d)
{
    std::int64_t count = 0;
    forEachWord(s, d, [&count](std::size_t, std::size_t) {
        ++count;
        return true;
    });
    return count;
}

bool isWordPresent(const Chars &w, const Chars &s, const Delimiters &d)
{
    // One pass over the words; comparing word i for each i from 1 would be
    // quadratic in the number of words.
    bool found = false;
    forEachWord(s, d, [&](std::size_t begin, std::size_t end) {
        // Words are never empty, so an empty w is never found. Returning !found stops the walk at
        // the first equal word.
        found =
            end - begin == w.size() && std::equal(w.begin(), w.end(), s.begin() + static_cast<std::ptrdiff_t>(begin));
        return !found;
    });
    return found;
}

std::int64_t nthPosition(const Chars &sub, const Chars &s, std::int64_t n)
{
    if (sub.empty() || n < 1)
        return 0;
    std::int64_t seen = 0;
    std::int64_t result = 0;
    // Matches overlap here because the callback returns Go, so "aa" in "aaa" with n = 2 gives 2.
    Matcher(sub).scan(s, [&](std::size_t start) {
        if (++seen < n)
            return Matcher::Next::Go;
        result = static_cast<std::int64_t>(start) + 1;
        return Matcher::Next::Stop;
    });
    return result;
}

std::int64_t lastPosition(const Chars &s, const Chars &sub)
{
    if (s.size() < sub.size())
        return 0;
    // An empty sub in "abc" gives 4.
    if (sub.empty())
        return size64(s) + 1;
    std::int64_t result = 0;
    // Every match overwrites result, so the last one wins.
    Matcher(sub).scan(s, [&](std::size_t start) {
        result = static_cast<std::int64_t>(start) + 1;
        return Matcher::Next::Go;
    });
    return result;
}

Chars replaceAll(const Chars &s, const Chars &from, const Chars &to)
{
    if (from.empty())
        return s;
    Chars out;
    std::size_t copied = 0;
    const QString what = QStringLiteral("REPLACESTR");
    // Restart makes the matches non-overlapping and taken left to right: "aaa" with "aa" replaced
    // by "b" gives "ba".
    Matcher(from).scan(s, [&](std::size_t start) {
        // The check comes before each append, so an over-long result is refused before its memory
        // is used.
        checkResultLength(size64(out) + static_cast<std::int64_t>(start - copied) + size64(to), what);
        out.append(s, copied, start - copied);
        out += to;
        copied = start + from.size();
        return Matcher::Next::Restart;
    });
    checkResultLength(size64(out) + static_cast<std::int64_t>(s.size() - copied), what);
    out.append(s, copied, Chars::npos);
    return out;
}

Chars replicate(const Chars &t, std::int64_t n)
{
    if (n < 1 || t.empty())
        return {};
    // Division instead of n * size cannot overflow. For example, a three-character t allows n up
    // to 2,796,202. Passing kMaxResultLength + 1 raises the standard error message.
    if (n > kMaxResultLength / size64(t))
        checkResultLength(kMaxResultLength + 1, QStringLiteral("REPLICATE"));
    return repeated(t, n);
}

Chars trimLeft(const Chars &s)
{
    std::size_t b = 0;
    while (b < s.size() && isBlank(s[b]))
        ++b;
    return s.substr(b);
}

Chars trimRight(const Chars &s)
{
    std::size_t e = s.size();
    while (e > 0 && isBlank(s[e - 1]))
        --e;
    return s.substr(0, e);
}

Chars trimBoth(const Chars &s)
{
    return trimLeft(trimRight(s));
}

namespace {

Chars padding(std::int64_t missing, const Chars &pad, const QString &what)
{
    if (missing < 1 || pad.empty())
        return {};
    if (missing > kMaxResultLength / size64(pad))
        checkResultLength(kMaxResultLength + 1, what);
    return repeated(pad, missing);
}

} // namespace

Chars padLeft(const Chars &s, std::int64_t length, const Chars &pad)
{
    const Chars t = trimBoth(s);
    // missing counts repetitions of the pad, not characters. s "x", length 3 and pad "ab" give
    // missing 2 and the result "ababx", five characters long.
    Chars out = padding(length - size64(t), pad, QStringLiteral("PADLEFT"));
    checkResultLength(size64(out) + size64(t), QStringLiteral("PADLEFT"));
    return out + t;
}

Chars padRight(const Chars &s, std::int64_t length, const Chars &pad)
{
    Chars t = trimBoth(s);
    const Chars p = padding(length - size64(t), pad, QStringLiteral("PADRIGHT"));
    checkResultLength(size64(p) + size64(t), QStringLiteral("PADRIGHT"));
    return t + p;
}

Chars padCenter(const Chars &s, std::int64_t length, const Chars &pad)
{
    // half is taken from the untrimmed length. For s "ab", length 6 and pad "*", half is 2:
    // padLeft gives "**ab" and padRight then gives "**ab**".
    const std::int64_t half = (length - size64(s)) / 2;
    return padRight(padLeft(s, half + size64(s), pad), length, pad);
}

Chars leftCopy(const Chars &s, std::int64_t n)
{
    if (n < 1)
        return {};
    return s.substr(0, static_cast<std::size_t>(std::min(n, size64(s))));
}

Chars rightCopy(const Chars &s, std::int64_t n)
{
    // Unlike leftCopy, an n larger than the length is not clamped: "abc" with n 5 gives an empty
    // text.
    if (n < 1 || n > size64(s))
        return {};
    return s.substr(s.size() - static_cast<std::size_t>(n));
}

Chars deleteChars(const Chars &s, std::int64_t from, std::int64_t count)
{
    if (from < 1 || from > size64(s) || count < 1)
        return s;
    Chars out = s;
    // count is clamped to the characters left, so "abcde" with from 4 and count 10 gives "abc".
    out.erase(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(std::min(count, size64(s) - from + 1)));
    return out;
}

Chars insertChars(const Chars &sub, const Chars &s, std::int64_t at)
{
    checkResultLength(size64(s) + size64(sub), QStringLiteral("INSERT"));
    // The length check comes before clamping, and the check does not depend on at. An at of 0
    // inserts at the start, and 99 appends to the end.
    const std::int64_t pos = std::clamp<std::int64_t>(at, 1, size64(s) + 1);
    Chars out = s;
    out.insert(static_cast<std::size_t>(pos - 1), sub);
    return out;
}

std::int64_t firstDifference(const Chars &a, const Chars &b)
{
    const std::size_t n = std::max(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Running past the shorter text counts as a difference, so "ab" against "abc" gives 3.
        if (i >= a.size() || i >= b.size() || a[i] != b[i])
            return static_cast<std::int64_t>(i) + 1;
    }
    return 0;
}

Chars numberCharacters(const Chars &s, bool hex)
{
    Chars out;
    for (const char32_t c : s) {
        // "x1.5e" gives "1.5", or "1.5E" with hex.
        if ((c >= U'0' && c <= U'9') || c == U'.')
            out.push_back(c);
        else if (hex && c >= U'A' && c <= U'F')
            out.push_back(c);
        else if (hex && c >= U'a' && c <= U'f')
            out.push_back(c - U'a' + U'A');
    }
    return out;
}

namespace {

char16_t fullWidthOf(char16_t c)
{
    switch (c) {
    case u' ':
        return u'\u3000';
    case u'.':
        return u'\u3002';
    case u'$':
        return u'\uFF04';
    case u'~':
        return u'\uFF5E';
    default:
        // Every other character in 33..126 moves by a fixed offset: "!" becomes U+FF01 and "A"
        // becomes U+FF21.
        return static_cast<char16_t>(0xFF01 + (c - 33));
    }
}

} // namespace

QString toFullWidth(const QString &s)
{
    QString out = s;
    for (QChar &c : out) {
        // This works on UTF-16 units. Surrogate units lie outside 32..126, so characters outside
        // the Basic Multilingual Plane pass through unchanged.
        if (c.unicode() >= 32 && c.unicode() <= 126)
            c = QChar(fullWidthOf(c.unicode()));
    }
    return out;
}

QString fromFullWidth(const QString &s)
{
    // The inverse of exactly the table above: U+FF0E (a full-width ".") is
    // not in it, since "." becomes "。".
    static const auto inverse = [] {
        std::vector<std::pair<char16_t, char16_t>> table;
        for (char16_t c = 32; c <= 126; ++c)
            table.emplace_back(fullWidthOf(c), c);
        // Sorted by the full-width character so that lower_bound can find it. The table is built
        // once, when fromFullWidth is first called.
        std::sort(table.begin(), table.end());
        return table;
    }();
    QString out = s;
    for (QChar &c : out) {
        // A probe with second 0 sorts at or before the entry with that first character, so one
        // comparison tells whether the character is in the table.
        const auto it = std::lower_bound(inverse.begin(), inverse.end(), std::pair<char16_t, char16_t>(c.unicode(), 0));
        if (it != inverse.end() && it->first == c.unicode())
            c = QChar(it->second);
    }
    return out;
}

} // namespace tallyon::report::text
