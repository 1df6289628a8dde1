// DES link encoding: the cipher against published DES known answers, the key
// and padding rules, the hexadecimal form and the link text.
#include "qrlink.h"

#include <gtest/gtest.h>
#include <nettle/des.h>

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tallyon {
namespace {

std::string fromHex(const std::string &hex)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Independent of the code under test: decrypt with the library and look at
// the padding the encryption added.
std::string decrypt(const std::string &cipher, std::string key)
{
    key.resize(8, '\0');
    des_ctx ctx;
    des_set_key(&ctx, reinterpret_cast<const std::uint8_t *>(key.data()));
    std::string out(cipher.size(), '\0');
    des_decrypt(&ctx, cipher.size(), reinterpret_cast<std::uint8_t *>(out.data()),
                reinterpret_cast<const std::uint8_t *>(cipher.data()));
    return out;
}

TEST(DesEncrypt, MatchesPublishedKnownAnswers)
{
    struct Case {
        const char *key, *plain, *cipher;
    };
    const Case cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405"},
        {"0E329232EA6D0D73", "8787878787878787", "0000000000000000"},
        // Weak key; the zero key is the same key, its parity bits aside.
        {"0101010101010101", "DD7F121CA5015619", "4000000000000000"},
        {"0000000000000000", "DD7F121CA5015619", "4000000000000000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(DesEncryptHex(fromHex(c.plain), fromHex(c.key)), c.cipher);
    }
}

TEST(DesEncrypt, PadsPartialBlocksOnlyWithTheMissingCount)
{
    struct Case {
        std::string plain;
        std::size_t paddedSize;
    };
    const Case cases[] = {
        {"12345678", 8},                               // a whole block: nothing added
        {"mchid=0123ABCD&accesscode=1", 32},           // 27 bytes: five of value 5
        {"mchid=0123ABCD&accesscode=-1", 32},          // 28 bytes: four of value 4
        {"mchid=0123ABCD&accesscode=123456", 32},      // 32 bytes: none
        {"str=abc", 8},                                // 7 bytes: one of value 1
        {"a", 8},
        {std::string(16, 'x'), 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.plain);
        const std::string cipher = DesEncrypt(c.plain, "kv3tq7");
        ASSERT_EQ(cipher.size(), c.paddedSize);
        const std::size_t pad = c.paddedSize - c.plain.size();
        EXPECT_EQ(decrypt(cipher, "kv3tq7"), c.plain + std::string(pad, static_cast<char>(pad)));
        EXPECT_EQ(DesEncryptHex(c.plain, "kv3tq7").size(), 2 * c.paddedSize);
    }
}

TEST(DesEncrypt, EncryptsEachBlockOnItsOwn)
{
    const std::string cipher = DesEncrypt("ABCDEFGHABCDEFGH", "kv3tq7");
    EXPECT_EQ(cipher.substr(0, 8), cipher.substr(8, 8));
    EXPECT_EQ(cipher.substr(0, 8), DesEncrypt("ABCDEFGH", "kv3tq7"));
}

TEST(DesEncrypt, KeyIsItsFirstEightBytesCompletedWithZeros)
{
    const std::string plain = "mchid=0123ABCD&accesscode=0";
    const std::string base = DesEncryptHex(plain, "kv3tq7");
    EXPECT_EQ(DesEncryptHex(plain, std::string("kv3tq7\0\0", 8)), base);
    EXPECT_EQ(DesEncryptHex(plain, "kv3tq7ab"), DesEncryptHex(plain, "kv3tq7abXYZ"));
    EXPECT_NE(DesEncryptHex(plain, "kv3tq7ab"), base);
    // The lowest bit of each key byte is a parity bit DES does not use.
    EXPECT_EQ(DesEncryptHex(plain, "jw2up6"), base);
    EXPECT_NE(DesEncryptHex(plain, "kv3tq8"), base);
}

TEST(DesEncrypt, RefusesATrailingZeroByte)
{
    for (const std::string &plain : {std::string(1, '\0'), std::string("abc\0", 4), std::string("12345678\0", 9)}) {
        try {
            DesEncrypt(plain, "kv3tq7");
            ADD_FAILURE() << "no error for a plaintext of " << plain.size() << " bytes";
        } catch (const std::invalid_argument &e) {
            EXPECT_STREQ(e.what(), "Error: the last char is NULL char.");
        }
    }
    // A zero byte inside the text is ordinary data.
    EXPECT_EQ(DesEncrypt(std::string("a\0b", 3), "kv3tq7").size(), 8u);
}

TEST(DesEncryptHex, EmptyPlaintextGivesEmptyText)
{
    EXPECT_EQ(DesEncrypt("", "kv3tq7"), "");
    EXPECT_EQ(DesEncryptHex("", "kv3tq7"), "");
}

TEST(DesEncryptHex, IsUpperCaseHexOfTheCiphertext)
{
    const std::string plain = "mchid=89ABCDEF&accesscode=654321";
    const std::string cipher = DesEncrypt(plain, "kv3tq7");
    const std::string hex = DesEncryptHex(plain, "kv3tq7");
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
    EXPECT_EQ(fromHex(hex), cipher);
}

TEST(BuildQrLink, IsTheAddressThenTheEncryptedParameter)
{
    const std::string plain = linkPlaintext("0123ABCD", "-1");
    EXPECT_EQ(plain, "mchid=0123ABCD&accesscode=-1");
    const std::string link = BuildQrLink(plain, "https://scan.example.net");
    EXPECT_EQ(link, "https://scan.example.net/?str=" + DesEncryptHex(plain, "kv3tq7"));
    EXPECT_EQ(link.size(), std::string("https://scan.example.net/?str=").size() + 64);
    EXPECT_EQ(BuildQrLink(plain, kDefaultLandingPage, "otherkey"),
              std::string(kDefaultLandingPage) + "/?str=" + DesEncryptHex(plain, "otherkey"));
}

} // namespace
} // namespace tallyon
