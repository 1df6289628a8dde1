// LinkCipher: reads the str parameter of a QR link: hexadecimal DES (ECB)
// ciphertext of "mchid=...&accesscode=..." under the shared key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallyon::relayserver {

/// What a QR link asks for.
struct LinkRequest {
    std::string mchid; ///< 8 upper-case hexadecimal digits
    std::string code;  ///< "1", "-1", "0" or a six-digit access code
};

/// Decrypts the hexadecimal parameter with key (its first 8 bytes, zero
/// completed) and removes the link padding (n bytes of value n, n < 8; a
/// whole block is never padding). nullopt for text that is not whole blocks
/// of hexadecimal digits or longer than 512 digits.
std::optional<std::string> decryptLinkParameter(std::string_view hex, std::string_view key);

/// Parses a decrypted link text. Only the shapes the program builds are
/// accepted: "mchid=" + 8 upper-case hexadecimal digits + "&accesscode="
/// + "1", "-1", "0" or a number from 100000 to 999999. Everything else is
/// refused, so no other text ever reaches the shop's statements.
std::optional<LinkRequest> parseLinkText(std::string_view text);

/// Both steps.
std::optional<LinkRequest> readLink(std::string_view hex, std::string_view key);

} // namespace tallyon::relayserver
