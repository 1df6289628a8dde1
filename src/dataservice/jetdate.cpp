// Calendar arithmetic on plain local dates: no time zone is involved, since
// the database stores local times as text.
#include "jetdate.h"

#include "asciicase.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace tallyon {
namespace {

// The Gregorian rule: 2000 is a leap year, 1900 is not.
bool isLeap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// m must be 1..12. parseJetDate checks the month before calling this, and addMonths only produces
// 1..12.
int daysInMonth(int y, int m)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeap(y) ? 29 : days[m - 1];
}

// The inverse of daysFromCivil, with day 0 being 1970-01-01. It works in 400-year eras of 146097
// days and in years starting in March, so a leap day falls last. Trace of day 0: z 719468, era 4,
// doe 135080, yoe 369, doy 306, mp 10, giving day 1, month 1, year 1970.
JetDateTime civilFromDays(long long z)
{
    z += 719468;
    // Rounds toward minus infinity so days before an era's start land in the previous era.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const long long doe = z - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    JetDateTime d;
    d.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    d.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // In the March-based count, January and February belong to the next calendar year.
    d.year = static_cast<int>(yoe + era * 400 + (d.month <= 2));
    return d;
}

// Seconds since 1970-01-01 00:00:00 on the same plain local clock, with no zone applied.
long long toSeconds(const JetDateTime &d)
{
    return daysFromCivil(d.year, d.month, d.day) * 86400 + d.hour * 3600 + d.minute * 60 + d.second;
}

JetDateTime fromSeconds(long long s)
{
    // C++ division truncates toward zero, so a negative remainder is moved into the previous day:
    // -1 gives days -1 and rem 86399, which is 1969-12-31 23:59:59.
    long long days = s / 86400, rem = s % 86400;
    if (rem < 0) {
        rem += 86400;
        --days;
    }
    JetDateTime d = civilFromDays(days);
    d.hour = static_cast<int>(rem / 3600);
    d.minute = static_cast<int>(rem / 60 % 60);
    d.second = static_cast<int>(rem % 60);
    return d;
}

// Division rounding toward minus infinity: floorDiv(-1, 12) is -1, where -1 / 12 is 0.
long long floorDiv(long long a, long long b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

JetDateTime addMonths(JetDateTime d, long long months)
{
    // Counting months as year*12 + (month-1) makes splitting work for either sign. For 2024-01-31,
    // -1 gives total 24287, which splits into 2023-12-31. +1 gives 2024-02, where the day is
    // clamped to 29.
    long long total = static_cast<long long>(d.year) * 12 + (d.month - 1) + months;
    d.year = static_cast<int>(floorDiv(total, 12));
    d.month = static_cast<int>(total - static_cast<long long>(d.year) * 12 + 1);
    // Jet keeps the day but clamps it to the length of the target month.
    if (d.day > daysInMonth(d.year, d.month))
        d.day = daysInMonth(d.year, d.month);
    return d;
}

bool validRange(int lo, int v, int hi) { return v >= lo && v <= hi; }

} // namespace

// Trace of (1970, 1, 1): y becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 4*146097 +
// 135080 - 719468 = 0.
long long daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Reads Y-M-D or Y/M/D with the same separator twice, then optionally ' ' or 'T' and
// H:M[:S[.fraction]], with blanks allowed around the whole text. "2024/3/5T8:07" parses.
// "2024-3/5" fails. "12345-01-01" fails, because the year stops after four digits and '5' is no
// separator.
std::optional<JetDateTime> parseJetDate(std::string_view t)
{
    std::size_t i = 0;
    auto skipBlanks = [&] {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
            ++i;
    };
    auto number = [&](int maxDigits, int &out) {
        const std::size_t start = i;
        out = 0;
        // The digit cap stops the read early, leaving any further digit to fail the separator
        // check.
        while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])) && i - start < std::size_t(maxDigits))
            out = out * 10 + (t[i++] - '0');
        return i > start;
    };
    JetDateTime d;
    skipBlanks();
    if (!number(4, d.year) || i >= t.size() || (t[i] != '-' && t[i] != '/'))
        return std::nullopt;
    const char sep = t[i++];
    if (!number(2, d.month) || i >= t.size() || t[i] != sep)
        return std::nullopt;
    ++i;
    if (!number(2, d.day))
        return std::nullopt;
    // A space or 'T' followed only by blanks yields the date alone.
    if (i < t.size() && (t[i] == ' ' || t[i] == 'T')) {
        ++i;
        skipBlanks();
        if (i < t.size()) {
            if (!number(2, d.hour) || i >= t.size() || t[i] != ':')
                return std::nullopt;
            ++i;
            if (!number(2, d.minute))
                return std::nullopt;
            if (i < t.size() && t[i] == ':') {
                ++i;
                if (!number(2, d.second))
                    return std::nullopt;
                // Fractions of a second are read and dropped.
                if (i < t.size() && t[i] == '.') {
                    ++i;
                    while (i < t.size() && std::isdigit(static_cast<unsigned char>(t[i])))
                        ++i;
                }
            }
        }
    }
    skipBlanks();
    if (i != t.size())
        return std::nullopt;
    // The month is tested before the day range, so daysInMonth never sees a bad month. 29 February
    // passes only in leap years. The year itself is not range-checked.
    if (!validRange(1, d.month, 12) || !validRange(1, d.day, daysInMonth(d.year, d.month)) || !validRange(0, d.hour, 23)
        || !validRange(0, d.minute, 59) || !validRange(0, d.second, 59))
        return std::nullopt;
    return d;
}

std::string formatStorage(const JetDateTime &d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", d.year, d.month, d.day, d.hour, d.minute, d.second);
    return buf;
}

std::string formatDate(const JetDateTime &d)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

JetDateTime localNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    // localtime_r (POSIX) applies the process's local time zone.
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

// Serials count days from 1899-12-30: 0 gives 1899-12-30 00:00:00 and 1.5 gives 1899-12-31
// 12:00:00. The fraction is rounded to the nearest second, and the magnitude bound keeps
// serial*86400 well inside long long.
std::optional<JetDateTime> fromSerial(double serial)
{
    if (!std::isfinite(serial) || std::fabs(serial) > 3e6)
        return std::nullopt;
    const long long base = daysFromCivil(1899, 12, 30) * 86400;
    return fromSeconds(base + std::llround(serial * 86400.0));
}

std::optional<JetDateTime> dateAdd(std::string_view interval, long long n, const JetDateTime &d)
{
    // Interval names are matched case-insensitively. yyyy, q and m go through addMonths and its
    // clamp, so 2024-02-29 plus 1 yyyy gives 2025-02-28. y, d and w all add whole days. Unknown
    // names give nullopt.
    const std::string iv = lowerAscii(interval);
    if (iv == "yyyy")
        return addMonths(d, n * 12);
    if (iv == "q")
        return addMonths(d, n * 3);
    if (iv == "m")
        return addMonths(d, n);
    long long seconds;
    if (iv == "y" || iv == "d" || iv == "w")
        seconds = n * 86400;
    else if (iv == "ww")
        seconds = n * 7 * 86400;
    else if (iv == "h")
        seconds = n * 3600;
    else if (iv == "n")
        seconds = n * 60;
    else if (iv == "s")
        seconds = n;
    else
        return std::nullopt;
    return fromSeconds(toSeconds(d) + seconds);
}

// For calendar units this counts boundaries crossed, not whole units elapsed. 2023-12-31 to
// 2024-01-01 gives 1 for yyyy, q, m and d alike. The result is negative when b is earlier.
std::optional<long long> dateDiff(std::string_view interval, const JetDateTime &a, const JetDateTime &b)
{
    const std::string iv = lowerAscii(interval);
    const long long da = daysFromCivil(a.year, a.month, a.day), db = daysFromCivil(b.year, b.month, b.day);
    if (iv == "yyyy")
        return b.year - a.year;
    if (iv == "q")
        return (b.year * 4LL + (b.month - 1) / 3) - (a.year * 4LL + (a.month - 1) / 3);
    if (iv == "m")
        return (b.year * 12LL + b.month) - (a.year * 12LL + a.month);
    if (iv == "d" || iv == "y")
        return db - da;
    // Whole days divided by 7, truncated toward zero, so -13 days gives -1.
    if (iv == "w")
        return (db - da) / 7;
    if (iv == "ww") {
        // Sundays crossed: 1970-01-04 was a Sunday.
        return floorDiv(db - 3, 7) - floorDiv(da - 3, 7);
    }
    const long long sa = toSeconds(a), sb = toSeconds(b);
    // Counts hour boundaries, so 10:59:59 to 11:00:00 is 1 hour.
    if (iv == "h")
        return floorDiv(sb, 3600) - floorDiv(sa, 3600);
    if (iv == "n")
        return floorDiv(sb, 60) - floorDiv(sa, 60);
    if (iv == "s")
        return sb - sa;
    return std::nullopt;
}

// The first day of the period containing day, moved by shift periods. A month index is year*12 +
// month-1. For q, 2024-05-10 with shift -1 gives (8096 + 1 - 1)*3 = 24288, which is 2024-01-01.
// Intervals w, h, n and s give nullopt.
std::optional<JetDateTime> periodStart(std::string_view interval, const JetDateTime &day, long long shift)
{
    const std::string iv = lowerAscii(interval);
    auto monthStart = [](long long index) {
        const long long year = floorDiv(index, 12);
        return JetDateTime{static_cast<int>(year), static_cast<int>(index - year * 12 + 1), 1};
    };
    if (iv == "yyyy")
        return monthStart((day.year + shift) * 12);
    if (iv == "q")
        return monthStart((day.year * 4LL + (day.month - 1) / 3 + shift) * 3);
    if (iv == "m")
        return monthStart(day.year * 12LL + day.month - 1 + shift);
    const long long days = daysFromCivil(day.year, day.month, day.day);
    if (iv == "d" || iv == "y")
        return civilFromDays(days + shift);
    if (iv == "ww") {
        // Weeks start on Sunday, as DateDiff counts them: 1970-01-04.
        return civilFromDays((floorDiv(days - 3, 7) + shift) * 7 + 3);
    }
    return std::nullopt;
}

// Each token is a run of the same letter, case ignored. Thus "yyyy-mm-dd hh:mm" gives year, month,
// day, hour and then minutes.
std::string formatJet(const JetDateTime &d, std::string_view fmt)
{
    std::string out;
    bool afterHour = false;
    char buf[16];
    std::size_t i = 0;
    while (i < fmt.size()) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(fmt[i])));
        std::size_t run = 1;
        while (i + run < fmt.size() && std::tolower(static_cast<unsigned char>(fmt[i + run])) == c)
            ++run;
        auto put = [&](int v, bool twoDigits) {
            std::snprintf(buf, sizeof buf, twoDigits ? "%02d" : "%d", v);
            out += buf;
        };
        switch (c) {
        case 'y':
            if (run >= 4) {
                std::snprintf(buf, sizeof buf, "%04d", d.year);
                out += buf;
            } else {
                // One to three y's give a two-digit year, so 2024 gives "24".
                put(d.year % 100, true);
            }
            break;
        case 'm':
            // m means minutes when the previous token, skipping ':' and ' ', was an hour. So
            // "hh:mm" gives minutes and "mm/dd" gives the month.
            put(afterHour ? d.minute : d.month, run >= 2);
            break;
        case 'd': put(d.day, run >= 2); break;
        case 'h': put(d.hour, run >= 2); break;
        case 'n': put(d.minute, run >= 2); break;
        case 's': put(d.second, run >= 2); break;
        // Any other character run is copied as written, in its original case.
        default: out.append(fmt.substr(i, run)); break;
        }
        if (c == 'h')
            afterHour = true;
        else if (c != ':' && c != ' ')
            afterHour = false;
        i += run;
    }
    return out;
}

} // namespace tallyon
