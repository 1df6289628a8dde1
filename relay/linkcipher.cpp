// LinkCipher on nettle's DES; the inverse of the program's link encoding.
#include "linkcipher.h"

#include <nettle/des.h>

#include <array>
#include <cstdint>
#include <regex>

namespace tallyon::relayserver {
namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

std::optional<std::string> decryptLinkParameter(std::string_view hex, std::string_view key)
{
    // Only whole 8-byte blocks are accepted. Each block is 16 digits, so 512 digits are at most 32
    // blocks, and an empty or odd-length parameter is refused before any decoding.
    constexpr std::size_t kMaxDigits = 512;
    if (hex.empty() || hex.size() > kMaxDigits || hex.size() % (2 * DES_BLOCK_SIZE) != 0)
        return std::nullopt;
    std::string cipher(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < cipher.size(); ++i) {
        const int hi = hexValue(hex[2 * i]);
        const int lo = hexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        cipher[i] = static_cast<char>(hi * 16 + lo);
    }
    std::array<std::uint8_t, DES_KEY_SIZE> keyBytes{};
    // A key shorter than 8 bytes is completed with zeros, and any bytes past the eighth are
    // ignored.
    for (std::size_t i = 0; i < keyBytes.size() && i < key.size(); ++i)
        keyBytes[i] = static_cast<std::uint8_t>(key[i]);
    des_ctx ctx;
    // The result only flags weak keys; the shop encrypts with whatever key
    // it is given, so the same schedule is used here.
    (void)des_set_key(&ctx, keyBytes.data());
    std::string plain(cipher.size(), '\0');
    // The length is a whole number of blocks because of the check above, and each block is
    // decrypted on its own.
    des_decrypt(&ctx, cipher.size(), reinterpret_cast<std::uint8_t *>(plain.data()),
                reinterpret_cast<const std::uint8_t *>(cipher.data()));

    // plain is never empty here. With 16 bytes ending in three bytes of value 3, the text is cut
    // to 13. A last byte of 0, or of 8 and above, or a run that does not match, leaves the text
    // whole.
    const auto last = static_cast<unsigned char>(plain.back());
    if (last >= 1 && last < DES_BLOCK_SIZE) {
        bool padded = true;
        for (std::size_t i = plain.size() - last; i < plain.size(); ++i)
            padded = padded && static_cast<unsigned char>(plain[i]) == last;
        if (padded)
            plain.resize(plain.size() - last);
    }
    return plain;
}

std::optional<LinkRequest> parseLinkText(std::string_view text)
{
    // regex_match needs the whole text to fit, so any leading or trailing text makes the link
    // invalid.
    static const std::regex shape("mchid=([0-9A-F]{8})&accesscode=(-1|0|1|[1-9][0-9]{5})");
    std::match_results<std::string_view::const_iterator> m;
    if (!std::regex_match(text.begin(), text.end(), m, shape))
        return std::nullopt;
    return LinkRequest{m[1].str(), m[2].str()};
}

std::optional<LinkRequest> readLink(std::string_view hex, std::string_view key)
{
    const std::optional<std::string> text = decryptLinkParameter(hex, key);
    if (!text)
        return std::nullopt;
    return parseLinkText(*text);
}

} // namespace tallyon::relayserver
