// The merchant identifier: mask formatting, the three steps, the fixed
// constants (worked examples computed by hand from the documented rules) and
// the form of the result.
#include "merchantid.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tallyon {
namespace {

TEST(FormatMask, FollowsTheMaskCharacterRules)
{
    struct Case {
        const char *source, *mask;
        char filler;
        const char *expected;
    };
    const Case cases[] = {
        {"AB-12cd", "?\?-?", '0', "AB--"},     // '?' takes any character, '-' consumes nothing
        {"a1b2", "DDCC", '*', "12**"},        // D skips non-digits; C finds no letter after "2"
        {"x9y", "dc", '0', "9y"},             // mask letters compare case-insensitively
        {"", "?\?-x", 'F', "FF-x"},            // exhausted: wildcards give the filler, literals stay
        {"123", "C?", '#', "##"},             // C runs out while skipping
        {"\xC3\xA9" "z5", "CD", '0', "z5"},   // only ASCII letters count as letters
        {"ab", "D", 'z', "z"},
        {"123456789012345", "???\?-???\?-????", '0', "1234-5678-9012"},
        {"12", "???\?-???\?-????", '0', "1200-0000-0000"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.source) + " / " + c.mask);
        EXPECT_EQ(formatMask(c.source, c.mask, c.filler), c.expected);
    }
}

TEST(Mchid, WorkedExamplesGiveTheDocumentedSteps)
{
    struct Case {
        const char *serial, *s1, *s2, *s3, *mchid;
    };
    const Case cases[] = {
        {"", "0123-4567-8901", "4011-3441-7740", "BXQB-VDZT-CHWF", "A9A57771"},
        {"AB", "1323-4567-8901", "5211-3441-7740", "RQQB-VDZT-CHWF", "488241F5"},
        // The serial's own '-' is removed with the mask's: 11 characters, padded by the next mask.
        {"WD-WCC4N1234567", "7596-7948-0240", "1484-0822-5089", "XRZV-BJTD-JDKB", "6A85B3C4"},
        {"S3Z9NB0K123456A", "3422-2762-9135", "7310-1646-8574", "VBQQ-RFZJ-HWXC", "7E6B18A6"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.serial);
        EXPECT_EQ(mchidStep1(c.serial), c.s1);
        EXPECT_EQ(mchidStep2(c.s1), c.s2);
        EXPECT_EQ(mchidStep3(c.s2), c.s3);
        EXPECT_EQ(mchidFromSerial(c.serial), c.mchid);
    }
}

TEST(Mchid, ShortSerialsArePaddedAndLongOnesCut)
{
    EXPECT_EQ(mchidFromSerial("AB"), mchidFromSerial("AB0000000000"));
    EXPECT_EQ(mchidFromSerial(""), mchidFromSerial("000000000000"));
    EXPECT_EQ(mchidFromSerial("S3Z9NB0K123456789"), mchidFromSerial("S3Z9NB0K1234"));
    EXPECT_NE(mchidFromSerial("S3Z9NB0K1234"), mchidFromSerial("S3Z9NB0K1235"));
}

TEST(Mchid, IsAlwaysEightUpperCaseHexDigits)
{
    bool sawLeadingZero = false;
    std::set<std::string> seen;
    for (int i = 0; i < 2000; ++i) {
        std::string serial = "SN" + std::to_string(i * 7919);
        if (i % 3 == 0)
            serial += "\xFF\x80 -?";
        const std::string id = mchidFromSerial(serial);
        ASSERT_EQ(id.size(), 8u) << serial;
        ASSERT_EQ(id.find_first_not_of("0123456789ABCDEF"), std::string::npos) << id;
        sawLeadingZero = sawLeadingZero || id[0] == '0';
        seen.insert(id);
    }
    EXPECT_TRUE(sawLeadingZero) << "no identifier below 10000000 was produced, so zero padding went untested";
    EXPECT_GT(seen.size(), 100u);
}

} // namespace
} // namespace tallyon
