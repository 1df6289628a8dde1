// Derivation of the merchant identifier from the disk serial.
#include "merchantid.h"

#include "diskserial.h"

#include <zlib.h>

#include <cctype>
#include <cstdio>

namespace tallyon {

namespace {

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }

std::string withoutDashes(std::string_view s)
{
    std::string out;
    for (const char c : s)
        if (c != '-')
            out += c;
    return out;
}

char digitOf(unsigned value) { return static_cast<char>('0' + value % 16 % 10); }

unsigned code(char c) { return static_cast<unsigned char>(c); }

} // namespace

std::string formatMask(std::string_view source, std::string_view mask, char filler)
{
    std::string out;
    out.reserve(mask.size());
    std::size_t pos = 0;
    for (const char m : mask) {
        const char kind = static_cast<char>(std::toupper(static_cast<unsigned char>(m)));
        if (kind != '?' && kind != 'C' && kind != 'D') {
            out += m;
            continue;
        }
        if (kind == 'C')
            while (pos < source.size() && !isAsciiLetter(source[pos]))
                ++pos;
        else if (kind == 'D')
            while (pos < source.size() && !isAsciiDigit(source[pos]))
                ++pos;
        out += pos < source.size() ? source[pos++] : filler;
    }
    return out;
}

std::string mchidStep1(std::string_view s0)
{
    // "\?" keeps "??-" from being read as a trigraph.
    std::string chars = withoutDashes(formatMask(s0, "???\?-???\?-????", '0'));
    for (std::size_t i = 0; i < chars.size(); ++i)
        chars[i] = digitOf(code(chars[i]) + static_cast<unsigned>(i));
    return formatMask(chars, "DDDD-DDDD-DDDD", '0');
}

std::string mchidStep2(std::string_view s1)
{
    std::string out(s1);
    for (std::size_t j = 0; j < out.size(); ++j)
        if (out[j] != '-')
            out[j] = digitOf(code(out[j]) + code(kMchidTag[j % kMchidTag.size()]));
    return out;
}

std::string mchidStep3(std::string_view s2)
{
    std::string digits = withoutDashes(formatMask(s2, "DDDD-DDDD-DDDD", '0'));
    for (std::size_t i = 0; i < digits.size(); ++i)
        digits[i] = kMchidLetters[(static_cast<unsigned>(digits[i] - '0') + i) % 16];
    return formatMask(digits, "CCCC-CCCC-CCCC", kMchidFiller);
}

std::string mchidFromSerial(std::string_view s0)
{
    const std::string s3 = mchidStep3(mchidStep2(mchidStep1(s0)));
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef *>(s3.data()), static_cast<uInt>(s3.size()));
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08lX", static_cast<unsigned long>(crc & 0xFFFFFFFFUL));
    return hex;
}

std::string computeMchid(const std::filesystem::path &root)
{
    return mchidFromSerial(readDiskSerial(root));
}

} // namespace tallyon
