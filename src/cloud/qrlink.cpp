// DES link encoding on nettle's DES.
#include "qrlink.h"

#include <nettle/des.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace tallyon {

std::string DesEncrypt(std::string_view plain, std::string_view key)
{
    if (!plain.empty() && plain.back() == '\0')
        throw std::invalid_argument("Error: the last char is NULL char.");

    // Only the first 8 key bytes count, and a shorter key is completed with zeros, so "abc" gives
    // a, b, c and then five zero bytes.
    std::array<std::uint8_t, DES_KEY_SIZE> keyBytes{};
    for (std::size_t i = 0; i < keyBytes.size() && i < key.size(); ++i)
        keyBytes[i] = static_cast<std::uint8_t>(key[i]);
    des_ctx ctx;
    // The result only reports weak keys; the schedule is set up for every
    // key, and the peers encrypt with whatever key they are given.
    (void)des_set_key(&ctx, keyBytes.data());

    std::string padded(plain);
    // A 13-byte text has r = 5 and gets three bytes of value 3, making 16; a 16-byte text is left
    // as it is.
    if (const std::size_t r = padded.size() % DES_BLOCK_SIZE; r != 0)
        padded.append(DES_BLOCK_SIZE - r, static_cast<char>(DES_BLOCK_SIZE - r));

    std::string out(padded.size(), '\0');
    // Each 8-byte block is encrypted on its own with the same schedule, which is why the text is
    // padded to whole blocks first.
    des_encrypt(&ctx, padded.size(), reinterpret_cast<std::uint8_t *>(out.data()),
                reinterpret_cast<const std::uint8_t *>(padded.data()));
    return out;
}

std::string DesEncryptHex(std::string_view plain, std::string_view key)
{
    const std::string cipher = DesEncrypt(plain, key);
    // Ciphertext lengths are multiples of 8, so this only catches an empty plaintext.
    if (cipher.size() < 2)
        return {};
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string hex;
    hex.reserve(cipher.size() * 2);
    for (const char c : cipher) {
        const auto b = static_cast<unsigned char>(c);
        // High nibble first: byte 0x3F becomes "3F".
        hex += digits[b >> 4];
        hex += digits[b & 0x0F];
    }
    return hex;
}

std::string BuildQrLink(std::string_view plaintext, std::string_view landingPage, std::string_view key)
{
    // The hexadecimal text uses only 0-9 and A-F, so it goes into the query without escaping.
    return std::string(landingPage) + "/?str=" + DesEncryptHex(plaintext, key);
}

std::string linkPlaintext(std::string_view mchid, std::string_view accessCode)
{
    return "mchid=" + std::string(mchid) + "&accesscode=" + std::string(accessCode);
}

} // namespace tallyon
