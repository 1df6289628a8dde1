// Day-number date arithmetic with truncating division, as the templates'
// date functions define it.
#include "reportdates.h"

#include "reporterror.h"

#include <QDate>

#include <algorithm>
#include <cmath>

namespace tallyon::report::dates {
namespace {

// Converts between day numbers and calendar dates around the epoch 1899-12-30 and builds the date
// functions of the templates on that conversion. Each public function passes its input through
// checkedDay, directly or through dateOf, and then does calendar arithmetic on a QDate or on plain
// year and month numbers. Its result is checked again, either by checkedDay or by the 1..9999 year
// test in dayOf. Only incDate and incTime keep the time of day, the fraction of the day number;
// the month functions drop it.
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

QDate dateOf(double day)
{
    // floor, not truncation, so a negative day number such as -0.25 gives 1899-12-29, the day
    // before the epoch, with 0.75 of a day as its time, counted forward from midnight.
    return kEpoch.addDays(static_cast<qint64>(std::floor(checkedDay(day))));
}

double dayOf(const QDate &date)
{
    return static_cast<double>(kEpoch.daysTo(date));
}

double dayOf(std::int64_t year, std::int64_t month, std::int64_t dayOfMonth)
{
    if (year < 1 || year > 9999)
        throw ReportError(QStringLiteral("日期超出范围（年份 %1）").arg(year));
    return dayOf(QDate(static_cast<int>(year), static_cast<int>(month), static_cast<int>(dayOfMonth)));
}

} // namespace

double checkedDay(double day)
{
    if (!(day >= kFirstDay && day < kEndDay))
        throw ReportError(QStringLiteral("日期超出范围"));
    return day;
}

bool isLeapYear(std::int64_t year)
{
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

std::optional<int> daysPerMonth(std::int64_t year, std::int64_t month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12)
        return std::nullopt;
    return days[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
}

double incDate(double day, std::int64_t days, std::int64_t months, std::int64_t years)
{
    const QDate date = dateOf(day);
    const double timeOfDay = day - std::floor(day);
    // months / 12 and months % 12 both truncate toward zero. 2024-01-31 with months -1 gives year
    // 2024 and month 0, which the branch below turns into 2023-12. With months 14 it gives year
    // 2025 and month 3.
    std::int64_t year = date.year() + years + months / 12;
    std::int64_t month = date.month() + months % 12;
    if (month < 1) {
        month += 12;
        --year;
    } else if (month > 12) {
        month -= 12;
        ++year;
    }
    if (year < 1 || year > 9999)
        throw ReportError(QStringLiteral("日期超出范围（年份 %1）").arg(year));
    // month is 1..12 here, so daysPerMonth has a value. 2024-01-31 plus one month clamps 31 to 29,
    // giving 2024-02-29, and only then are the days added.
    const int dayOfMonth = std::min(date.day(), *daysPerMonth(year, month));
    return checkedDay(dayOf(year, month, dayOfMonth) + static_cast<double>(days) + timeOfDay);
}

double incTime(double day, std::int64_t hours, std::int64_t minutes, std::int64_t seconds, std::int64_t msecs)
{
    checkedDay(day);
    // Whole days of the hours go straight to the day part, and the remaining hours join the other
    // units as milliseconds. For example, hours -25 gives -1 day plus -3,600,000 ms.
    const std::int64_t ms = (hours % 24) * 3600000 + minutes * 60000 + seconds * 1000 + msecs;
    double result = day + static_cast<double>(hours / 24) + static_cast<double>(ms) / kMsPerDay;
    if (result < 0)
        result += 1;
    return checkedDay(result);
}

double firstDayOfNextMonth(double day)
{
    const QDate date = dateOf(day);
    return date.month() == 12 ? dayOf(std::int64_t(date.year()) + 1, 1, 1) : dayOf(date.year(), date.month() + 1, 1);
}

double firstDayOfPrevMonth(double day)
{
    const QDate date = dateOf(day);
    return date.month() == 1 ? dayOf(std::int64_t(date.year()) - 1, 12, 1) : dayOf(date.year(), date.month() - 1, 1);
}

double lastDayOfPrevMonth(double day)
{
    const QDate date = dateOf(day);
    // The day before the 1st of day's month. checkedDay turns any date in January of year 1 into
    // an error.
    return checkedDay(dayOf(date.year(), date.month(), 1) - 1);
}

QString dateText(double day)
{
    return dateOf(day).toString(QStringLiteral("yyyy-MM-dd"));
}

QString timeText(double day)
{
    checkedDay(day);
    // Whole milliseconds, so 0.999999999 of a day does not read as 24:00.
    auto ms = static_cast<int>(std::llround((day - std::floor(day)) * kMsPerDay));
    ms = std::min(ms, static_cast<int>(kMsPerDay) - 1);
    return QTime::fromMSecsSinceStartOfDay(ms).toString(QStringLiteral("HH:mm:ss"));
}

std::optional<double> parseDate(const QString &text)
{
    const QDate date = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-M-d"));
    if (!date.isValid())
        return std::nullopt;
    return dayOf(date);
}

} // namespace tallyon::report::dates
