// Local calendar dates and times with the arithmetic of Jet's date
// functions (DateAdd, DateDiff, Format), independent of any time zone.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tallyon {

struct JetDateTime {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0;
    bool hasTime() const { return hour || minute || second; }
    bool operator==(const JetDateTime &) const = default;
};

/// Reads 'YYYY-MM-DD', 'YYYY/M/D', optionally followed by a blank or 'T' and
/// 'HH:MM' or 'HH:MM:SS'. Surrounding blanks are allowed. nullopt when the
/// text is not a valid date.
std::optional<JetDateTime> parseJetDate(std::string_view text);

/// 'YYYY-MM-DD HH:MM:SS', the stored form.
std::string formatStorage(const JetDateTime &d);
/// 'YYYY-MM-DD', the short date format.
std::string formatDate(const JetDateTime &d);

/// The current local date and time.
JetDateTime localNow();

/// A Jet date serial (days since 1899-12-30, fraction = time of day).
std::optional<JetDateTime> fromSerial(double serial);

/// Days since 1970-01-01 of a calendar date (proleptic Gregorian).
long long daysFromCivil(int y, int m, int d);

/// DateAdd(interval, n, d) for "yyyy", "q", "m", "y", "d", "w", "ww", "h",
/// "n", "s" (case-insensitive); nullopt for another interval.
std::optional<JetDateTime> dateAdd(std::string_view interval, long long n, const JetDateTime &d);

/// DateDiff(interval, a, b): the number of interval boundaries crossed from a
/// to b, as Jet counts them. nullopt for an unknown interval.
std::optional<long long> dateDiff(std::string_view interval, const JetDateTime &a, const JetDateTime &b);

/// The first day of the calendar period of `interval` ("yyyy", "q", "m",
/// "ww" weeks from Sunday, "d" or "y" days) that holds day, moved by shift
/// whole periods: DateDiff(interval, x, day) = -shift exactly for the dates
/// x from that day up to (not including) the start for shift + 1. The year
/// is not limited to 0..9999. nullopt for another interval.
std::optional<JetDateTime> periodStart(std::string_view interval, const JetDateTime &day, long long shift);

/// Format(d, fmt) with yyyy, yy, mm/m (month, or minutes after an hour),
/// dd/d, hh/h, nn/n, ss/s; other characters are copied.
std::string formatJet(const JetDateTime &d, std::string_view fmt);

} // namespace tallyon
