// The installation's merchant identifier (mchid): 8 upper-case hexadecimal
// digits derived from the first disk's serial. The relay knows the shop by
// it, so every step and constant here is fixed for good (docs/merchant-id.md).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace tallyon {

/// Fixed constants of the derivation. Changing any of them changes every
/// installation's identifier.
inline constexpr std::string_view kMchidTag = "TYON";
inline constexpr std::string_view kMchidLetters = "HXKQBRMVTDZFNJWC";
inline constexpr char kMchidFiller = 'Q';

/// One output character per mask character (compared case-insensitively):
/// '?' takes the next source character, 'C' the next ASCII letter and 'D'
/// the next ASCII digit (skipping others), filler when the source runs out;
/// any other mask character is copied and consumes nothing.
std::string formatMask(std::string_view source, std::string_view mask, char filler);

/// S1 from the trimmed serial S0: "DDDD-DDDD-DDDD" digits.
std::string mchidStep1(std::string_view s0);
/// S2 from S1, mixed with kMchidTag; the '-' stay in place.
std::string mchidStep2(std::string_view s1);
/// S3 from S2: "CCCC-CCCC-CCCC" letters of kMchidLetters.
std::string mchidStep3(std::string_view s2);

/// The identifier of a trimmed serial: CRC-32 of S3 as 8 upper-case
/// hexadecimal digits. Defined for every text, the empty one included.
std::string mchidFromSerial(std::string_view s0);

/// This machine's identifier (readDiskSerial under root, then
/// mchidFromSerial). Never throws: an unreadable serial counts as empty.
std::string computeMchid(const std::filesystem::path &root = "/");

} // namespace tallyon
