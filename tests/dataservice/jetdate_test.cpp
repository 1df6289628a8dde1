// Jet date arithmetic: DateDiff counts boundaries crossed, DateAdd clamps
// month ends, Format and the literal forms.
#include "jetdate.h"

#include <gtest/gtest.h>

namespace tallyon {
namespace {

// Parses the text and records a test failure when it does not parse; in that case it returns a
// default JetDateTime so the surrounding loop goes on.
JetDateTime at(const char *text)
{
    const auto d = parseJetDate(text);
    EXPECT_TRUE(d.has_value()) << text;
    return d.value_or(JetDateTime{});
}

// DateDiff counts boundaries crossed, not time elapsed. Two seconds across midnight make one day,
// a whole day within one date makes zero, and a later start gives a negative count. With 'ww',
// Saturday to Sunday counts one.
TEST(JetDate, DateDiffCountsCalendarBoundaries)
{
    struct Case {
        const char *interval, *from, *to;
        long long expected;
    } cases[] = {
        {"d", "2026-03-01 23:59:59", "2026-03-02 00:00:01", 1},
        {"d", "2026-03-02 00:00:00", "2026-03-02 23:59:59", 0},
        {"d", "2026-03-05", "2026-03-01", -4},
        {"m", "2026-01-31", "2026-02-01", 1},
        {"m", "2026-02-01", "2026-02-28", 0},
        {"m", "2025-12-15", "2026-01-15", 1},
        {"yyyy", "2025-12-31 23:59:59", "2026-01-01", 1},
        {"yyyy", "2026-01-01", "2026-12-31", 0},
        {"YYYY", "2020-06-01", "2026-06-01", 6},
        {"n", "2026-01-01 10:00:59", "2026-01-01 10:01:00", 1},
        {"h", "2026-01-01 10:59:59", "2026-01-01 11:00:00", 1},
        {"s", "2026-01-01 10:00:00", "2026-01-01 10:01:01", 61},
        {"q", "2026-03-31", "2026-04-01", 1},
        {"ww", "2026-12-12", "2026-12-13", 1}, // Saturday to Sunday
        {"w", "2026-12-12", "2026-12-18", 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dateDiff(c.interval, at(c.from), at(c.to)), c.expected) << c.interval << " " << c.from << " " << c.to;
    // An unknown interval yields an empty result rather than a number.
    EXPECT_FALSE(dateDiff("x", at("2026-01-01"), at("2026-01-02")));
}

TEST(JetDate, PeriodStartsBoundTheDaysDateDiffCountsAlike)
{
    // For every day x near each reference day: DateDiff(iv, x, day) = -k
    // exactly when x lies in [periodStart(k), periodStart(k + 1)).
    const char *days[] = {"2028-02-29", "2027-01-01", "2026-03-31", "2026-12-13", "2026-12-19", "2000-01-02"};
    for (const char *iv : {"d", "y", "ww", "m", "q", "yyyy"})
        for (const char *dayText : days) {
            const JetDateTime day = at(dayText);
            // For each x from 800 days before to 400 days after, k = -DateDiff(iv, x, day) places
            // x in period k counted from day's period. x must lie in [periodStart(k),
            // periodStart(k+1)), and the zero-padded date texts compare in date order.
            for (int offset = -800; offset <= 400; ++offset) {
                const JetDateTime x = *dateAdd("d", offset, day);
                const long long k = -*dateDiff(iv, x, day);
                const std::string from = formatDate(*periodStart(iv, day, k));
                const std::string to = formatDate(*periodStart(iv, day, k + 1));
                EXPECT_TRUE(from <= formatDate(x) && formatDate(x) < to)
                    << iv << " " << dayText << " " << formatDate(x) << " not in [" << from << ", " << to << ")";
            }
        }
    EXPECT_EQ(formatDate(*periodStart("ww", at("2026-12-13"), 0)), "2026-12-13"); // a Sunday
    // Quarter -1 of 31 March 2026 begins on 1 October 2025. An interval without periods, such as
    // 'n', has no start.
    EXPECT_EQ(formatDate(*periodStart("q", at("2026-03-31"), -1)), "2025-10-01");
    EXPECT_FALSE(periodStart("n", at("2026-01-01"), 0));
}

TEST(JetDate, DateAddKeepsTheDayWithinTheMonth)
{
    struct Case {
        const char *interval;
        long long n;
        const char *from, *expected;
    } cases[] = {
        {"n", 10, "2026-12-12 23:55:00", "2026-12-13 00:05:00"},
        {"m", 1, "2026-01-31 08:00:00", "2026-02-28 08:00:00"},
        {"m", 1, "2028-01-31", "2028-02-29 00:00:00"},
        {"yyyy", -1, "2028-02-29", "2027-02-28 00:00:00"},
        {"d", -1, "2026-03-01", "2026-02-28 00:00:00"},
        {"m", -13, "2026-01-15", "2024-12-15 00:00:00"},
    };
    for (const Case &c : cases) {
        // Adding months keeps the day unless the target month is shorter. 31 January plus one
        // month is 28 February in 2026 but 29 February in 2028, and a year before 29 February 2028
        // is 28 February 2027.
        const auto r = dateAdd(c.interval, c.n, at(c.from));
        ASSERT_TRUE(r) << c.interval;
        EXPECT_EQ(formatStorage(*r), c.expected) << c.interval << " " << c.n << " " << c.from;
    }
}

TEST(JetDate, ParsesTheStoredAndLiteralForms)
{
    // Parsing pads month and day, and accepts slashes, surrounding spaces and a 'T' with
    // fractional seconds, which are dropped.
    EXPECT_EQ(formatStorage(at("2026-1-5")), "2026-01-05 00:00:00");
    EXPECT_EQ(formatStorage(at(" 2026/12/31 8:05 ")), "2026-12-31 08:05:00");
    EXPECT_EQ(formatStorage(at("2026-12-31T08:05:09.250")), "2026-12-31 08:05:09");
    // Refused: a bare year, 30 February, month 13, hour 24 and trailing text.
    for (const char *bad : {"", "2026", "2026-02-30", "2026-13-01", "2026-01-01 24:00", "2026-01-01x", "yesterday"})
        EXPECT_FALSE(parseJetDate(bad)) << bad;
}

TEST(JetDate, FormatWritesTheRequestedParts)
{
    const JetDateTime d = at("2026-03-07 09:04:05");
    EXPECT_EQ(formatJet(d, "yyyy-mm-dd"), "2026-03-07");
    EXPECT_EQ(formatJet(d, "yyyy-mm"), "2026-03");
    EXPECT_EQ(formatJet(d, "yyyy"), "2026");
    EXPECT_EQ(formatJet(d, "hh:mm:ss"), "09:04:05");
    // Single letters give an unpadded month and day, and 'yy' gives the last two digits of the
    // year.
    EXPECT_EQ(formatJet(d, "m/d/yy"), "3/7/26");
}

TEST(JetDate, SerialNumbersCountDaysFrom1899)
{
    EXPECT_EQ(formatStorage(*fromSerial(0)), "1899-12-30 00:00:00");
    // Serial 0 is 30 December 1899, and the fraction .5 adds twelve hours.
    EXPECT_EQ(formatStorage(*fromSerial(46000.5)), "2025-12-09 12:00:00");
}

} // namespace
} // namespace tallyon
