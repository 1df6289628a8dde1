// DES encryption of the QR link parameter and the links built from it. The
// landing page and the report driver decrypt with the same rules, so the key
// handling, the padding and the hexadecimal form are part of the link format.
#pragma once

#include <string>
#include <string_view>

namespace tallyon {

/// The key shared with the landing page and the report driver's "DES"
/// function. Callers that read it from the settings pass their own.
inline constexpr std::string_view kQrLinkKey = "kv3tq7";

/// Landing page address used until the settings give another one: the
/// reference landing page on this machine.
inline constexpr std::string_view kDefaultLandingPage = "http://127.0.0.1:8080";

/// DES (ECB) of plain under key: the key is its first 8 bytes, completed
/// with zero bytes; a partial last block is padded with n bytes of value n
/// (a multiple of 8 gets no padding). Returns the raw ciphertext bytes.
/// Throws std::invalid_argument("Error: the last char is NULL char.") when
/// plain ends in a zero byte, since the padding could not be told from it.
std::string DesEncrypt(std::string_view plain, std::string_view key);

/// DesEncrypt as upper-case hexadecimal (two digits per byte); an empty
/// plaintext gives an empty text. Throws as DesEncrypt.
std::string DesEncryptHex(std::string_view plain, std::string_view key);

/// The text a QR symbol carries: landingPage + "/?str=" + the hexadecimal
/// ciphertext of plaintext. landingPage is scheme and host, no trailing '/'.
std::string BuildQrLink(std::string_view plaintext, std::string_view landingPage,
                        std::string_view key = kQrLinkKey);

/// The link plaintext for a merchant and an access code text:
/// "mchid=" + mchid + "&accesscode=" + code.
std::string linkPlaintext(std::string_view mchid, std::string_view accessCode);

} // namespace tallyon
