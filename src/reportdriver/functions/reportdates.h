// Date arithmetic of the report functions on day numbers (days since
// 1899-12-30, the time of day as the fraction counted forward from
// midnight, as ReportValue keeps them).
#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace tallyon::report::dates {

/// Day numbers of 0001-01-01 00:00 and of the end of 9999-12-31: the dates
/// the functions accept and produce; outside them a function reports an error.
inline constexpr double kFirstDay = -693593.0;
inline constexpr double kEndDay = 2958466.0;

/// Throws ReportError("日期超出范围") when day is outside [kFirstDay, kEndDay)
/// or not a number; returns day otherwise.
double checkedDay(double day);

bool isLeapYear(std::int64_t year);
/// Days of month (1..12) in year; nullopt for another month number.
std::optional<int> daysPerMonth(std::int64_t year, std::int64_t month);

/// day moved by months and years (months div 12 to the years, truncated;
/// the day clamped to the new month's length), then by days; the time of
/// day kept. Throws ReportError when the result is out of range.
double incDate(double day, std::int64_t days, std::int64_t months, std::int64_t years);
/// day + h div 24 + the rest of the interval in milliseconds; a negative
/// result is raised by one day. Throws ReportError when out of range.
double incTime(double day, std::int64_t hours, std::int64_t minutes, std::int64_t seconds, std::int64_t msecs);

/// The 1st of the month after / before day's month; the last day of the
/// month before. Time dropped.
double firstDayOfNextMonth(double day);
double firstDayOfPrevMonth(double day);
double lastDayOfPrevMonth(double day);

/// yyyy-MM-dd and HH:mm:ss of a day number (the system short date and long
/// time formats).
QString dateText(double day);
QString timeText(double day);

/// The day number of a text in the short date format (yyyy-MM-dd, leading
/// zeros optional, blanks around allowed), date only; nullopt otherwise.
std::optional<double> parseDate(const QString &text);

} // namespace tallyon::report::dates
