// ReportValue conversions and ordering.
#include "reportvalue.h"

#include "datapacket.h"
#include "reporterror.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tallyon::report {
namespace {

// Day 0 of the day-number scale; 1900-01-01 is day 2.
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;

} // namespace

// Each factory sets only the type and the one member it uses. The other members keep their
// defaults, which operator== never reads for that type.
ReportValue ReportValue::boolean(bool v)
{
    ReportValue r;
    r.m_type = Type::Boolean;
    r.m_bool = v;
    return r;
}

ReportValue ReportValue::integer(std::int64_t v)
{
    ReportValue r;
    r.m_type = Type::Integer;
    r.m_int = v;
    return r;
}

ReportValue ReportValue::number(double v)
{
    ReportValue r;
    r.m_type = Type::Float;
    r.m_double = v;
    return r;
}

ReportValue ReportValue::text(const QString &v)
{
    ReportValue r;
    r.m_type = Type::Text;
    r.m_text = v;
    return r;
}

// The day number is taken as given, without a range check. toText gives an empty text for a number
// out of range.
ReportValue ReportValue::dateTime(double dayNumber)
{
    ReportValue r;
    r.m_type = Type::DateTime;
    r.m_double = dayNumber;
    return r;
}

ReportValue ReportValue::dateTime(const QDateTime &v) { return dateTime(dayNumberFromDateTime(v)); }

ReportValue ReportValue::fromCell(const Value &cell, FieldType type)
{
    // A null cell stays null whatever the field type.
    if (std::holds_alternative<std::monostate>(cell))
        return {};
    // A Boolean field arrives as an integer cell: any non-zero value becomes true and 0 becomes
    // false. Other field types keep the integer.
    if (const auto *i = std::get_if<std::int64_t>(&cell))
        return type == FieldType::Boolean ? boolean(*i != 0) : integer(*i);
    if (const auto *d = std::get_if<double>(&cell))
        return number(*d);
    if (const auto *b = std::get_if<bool>(&cell))
        return boolean(*b);
    if (const auto *s = std::get_if<std::string>(&cell)) {
        const QString t = QString::fromStdString(*s);
        // Only for a DateTime field is the text tried as a date. If it does not parse, the text
        // itself is kept rather than failing.
        if (type == FieldType::DateTime) {
            if (const auto day = parseDateTime(t))
                return dateTime(*day);
        }
        return text(t);
    }
    // The remaining alternative is read as Bytes, each byte becoming one Latin-1 character.
    const auto &bytes = std::get<Bytes>(cell);
    return text(QString::fromLatin1(bytes.data.data(), static_cast<qsizetype>(bytes.data.size())));
}

bool ReportValue::toBool() const
{
    switch (m_type) {
    case Type::Null: return false;
    case Type::Boolean: return m_bool;
    case Type::Integer: return m_int != 0;
    case Type::Float:
    case Type::DateTime: return m_double != 0;
    case Type::Text: {
        const QString t = m_text.trimmed();
        if (t == QStringLiteral("是") || t.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0
            || t.compare(QStringLiteral("yes"), Qt::CaseInsensitive) == 0)
            return true;
        const auto n = parseNumber(t);
        return n && *n != 0;
    }
    }
    return false;
}

std::int64_t ReportValue::toInt() const
{
    switch (m_type) {
    case Type::Null: return 0;
    case Type::Boolean: return m_bool ? 1 : 0;
    case Type::Integer: return m_int;
    default: break;
    }
    const double d = toDouble();
    // The limit stays below the int64 maximum (about 9.22e18), so the cast cannot overflow. The
    // value is then truncated toward zero: 2.7 gives 2, -2.7 gives -2, and date-time 45000.75
    // gives 45000.
    if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
        throw ReportError(QStringLiteral("数值 %1 超出整数范围").arg(toText()));
    return static_cast<std::int64_t>(std::trunc(d));
}

double ReportValue::toDouble() const
{
    switch (m_type) {
    case Type::Null: return 0;
    case Type::Boolean: return m_bool ? 1 : 0;
    case Type::Integer: return static_cast<double>(m_int);
    case Type::Float:
    case Type::DateTime: return m_double;
    case Type::Text: break;
    }
    // A number is tried first. Only a blank text counts as 0; any other text throws, with at most
    // its first 40 characters in the message.
    if (const auto n = parseNumber(m_text))
        return *n;
    if (m_text.trimmed().isEmpty())
        return 0;
    throw ReportError(QStringLiteral("'%1' 不是有效的数字").arg(m_text.left(40)));
}

QString ReportValue::toText() const
{
    switch (m_type) {
    case Type::Null: return {};
    case Type::Boolean: return m_bool ? QStringLiteral("True") : QStringLiteral("False");
    case Type::Integer: return QString::number(m_int);
    case Type::Float: return QString::fromStdString(formatGeneral(m_double));
    case Type::Text: return m_text;
    case Type::DateTime: {
        QDate date;
        QTime time;
        // A day number that is not finite or lies beyond ±3,000,000 has no date, so it shows as an
        // empty text.
        if (!dateAndTimeOfDayNumber(m_double, date, time))
            return {};
        // Exactly midnight drops the time part: day 2.0 shows as "1900-01-01", and day 2.5 as
        // "1900-01-01 12:00:00".
        if (time == QTime(0, 0))
            return date.toString(QStringLiteral("yyyy-MM-dd"));
        return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH:mm:ss"));
    }
    }
    return {};
}

double ReportValue::toDateTime() const
{
    if (m_type == Type::Text) {
        if (const auto d = parseDateTime(m_text))
            return *d;
        if (const auto n = parseNumber(m_text))
            return *n;
        throw ReportError(QStringLiteral("'%1' 不是有效的日期").arg(m_text.left(40)));
    }
    return toDouble();
}

QDateTime ReportValue::toQDateTime() const { return dateTimeFromDayNumber(toDateTime()); }

std::optional<double> ReportValue::parseNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Only plain decimal forms: C's strtod would also take "inf", "nan" and hex.
    for (const QChar c : t) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || u == '.' || u == '-' || u == '+' || u == 'e' || u == 'E'))
            return std::nullopt;
    }
    bool ok = false;
    const double v = t.toDouble(&ok);
    // A result that is not finite is rejected here, so callers never receive infinity.
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

namespace {

/// "yyyy-M-d[ H:m[:s[.zzz]]]" ("/" or "-" between date parts, " " or "T"
/// before the time) read digit by digit: no time-zone look-ups per value.
std::optional<double> parseDateTimeFast(QStringView t)
{
    qsizetype i = 0;
    const qsizetype n = t.size();
    // Reads up to maxDigits digits at the current index and succeeds if at least one was read. A
    // longer run of digits is left in place and fails the next separator or end check.
    auto number = [&](int maxDigits, int &out) {
        int digits = 0;
        out = 0;
        while (i < n && digits < maxDigits && t[i] >= u'0' && t[i] <= u'9') {
            out = out * 10 + (t[i].unicode() - u'0');
            ++i;
            ++digits;
        }
        return digits > 0;
    };
    // Consumes one character when it is one of seps.
    auto separator = [&](std::initializer_list<char16_t> seps) {
        if (i < n && std::find(seps.begin(), seps.end(), t[i].unicode()) != seps.end()) {
            ++i;
            return true;
        }
        return false;
    };
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
    // The year takes up to 4 digits, the month and day up to 2. "2024/3/5" passes; "2024-003-05"
    // fails at the second separator.
    if (!number(4, y) || !separator({u'-', u'/'}) || !number(2, mo) || !separator({u'-', u'/'}) || !number(2, d))
        return std::nullopt;
    // Anything after the date must begin with a blank or 'T'; further blanks before the hour are
    // skipped.
    if (i < n) {
        if (!separator({u' ', u'T'}))
            return std::nullopt;
        while (i < n && t[i] == u' ')
            ++i;
        if (!number(2, h) || !separator({u':'}) || !number(2, mi))
            return std::nullopt;
        // Seconds and fraction are optional. The fraction reads at most 3 digits, taken as that
        // many milliseconds, and anything left over fails the end check.
        if (separator({u':'})) {
            if (!number(2, s))
                return std::nullopt;
            if (separator({u'.'}) && !number(3, ms))
                return std::nullopt;
        }
        if (i != n)
            return std::nullopt;
    }
    const QDate date(y, mo, d);
    // QDate rejects impossible dates such as 2023-02-29. The hour, minute and second are checked
    // here because they were read as free numbers.
    if (!date.isValid() || h > 23 || mi > 59 || s > 59)
        return std::nullopt;
    // Example: 1900-01-01 06:00 gives 2 + 21600 / 86400 = 2.25.
    return static_cast<double>(kEpoch.daysTo(date)) + ((h * 60 + mi) * 60 + s + ms / 1000.0) / 86400.0;
}

} // namespace

std::optional<double> ReportValue::parseDateTime(const QString &text)
{
    // The fast parser runs on a trimmed view. Only when it fails is a copy made and Qt's format
    // parser tried.
    if (const auto fast = parseDateTimeFast(QStringView(text).trimmed()))
        return fast;
    QString t = text.trimmed();
    // Normalising "/" and "T" lets one set of formats cover both spellings.
    t.replace(QLatin1Char('/'), QLatin1Char('-'));
    t.replace(QLatin1Char('T'), QLatin1Char(' '));
    static const QString formats[] = {
        QStringLiteral("yyyy-M-d H:m:s"), QStringLiteral("yyyy-M-d H:m:s.zzz"), QStringLiteral("yyyy-M-d H:m"),
        QStringLiteral("yyyy-M-d"),
    };
    // The first format that yields a valid date-time wins.
    for (const QString &f : formats) {
        const QDateTime dt = QDateTime::fromString(t, f);
        if (dt.isValid())
            return dayNumberFromDateTime(dt);
    }
    return std::nullopt;
}

bool ReportValue::operator==(const ReportValue &o) const
{
    // Values of different types never compare equal, so integer 1 and float 1.0 differ;
    // compareValues orders across types.
    if (m_type != o.m_type)
        return false;
    switch (m_type) {
    case Type::Null: return true;
    case Type::Boolean: return m_bool == o.m_bool;
    case Type::Integer: return m_int == o.m_int;
    case Type::Float:
    case Type::DateTime: return m_double == o.m_double;
    case Type::Text: return m_text == o.m_text;
    }
    return false;
}

double dayNumberFromDateTime(const QDateTime &dt)
{
    // Calendar arithmetic, not time-zone arithmetic: a day is always 1.0,
    // also across a change of daylight saving time.
    const qint64 days = kEpoch.daysTo(dt.date());
    // Only the date and time-of-day fields are read, so the zone or offset of dt does not affect
    // the result.
    const double ms = dt.time().msecsSinceStartOfDay();
    return static_cast<double>(days) + ms / kMsPerDay;
}

QDateTime dateTimeFromDayNumber(double dayNumber)
{
    QDate date;
    QTime time;
    if (!dateAndTimeOfDayNumber(dayNumber, date, time))
        return {};
    return QDateTime(date, time);
}

bool dateAndTimeOfDayNumber(double dayNumber, QDate &date, QTime &time)
{
    if (!std::isfinite(dayNumber) || std::fabs(dayNumber) > 3.0e6)
        return false;
    // floor makes the fraction always count forward from midnight: -1.5 has whole part -2 and
    // fraction 0.5, which is 1899-12-28 12:00.
    const double whole = std::floor(dayNumber);
    // The fraction is rounded to whole milliseconds. A fraction that rounds up to a full day
    // carries into the next day, so 1.9999999999 becomes day 2 at 00:00.
    qint64 ms = std::llround((dayNumber - whole) * kMsPerDay);
    qint64 days = static_cast<qint64>(whole);
    if (ms >= static_cast<qint64>(kMsPerDay)) {
        ms -= static_cast<qint64>(kMsPerDay);
        ++days;
    }
    date = kEpoch.addDays(days);
    time = QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms));
    return true;
}

int compareValues(const ReportValue &a, const ReportValue &b)
{
    using T = ReportValue::Type;
    // Null sorts below everything else, and two nulls are equal.
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    // Boolean, Integer, Float and DateTime all count as numeric here, so true compares as 1
    // against 0.5.
    auto numeric = [](const ReportValue &v) { return v.type() != T::Text; };
    auto cmp = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    if (numeric(a) && numeric(b)) {
        // Two integers are compared exactly, without going through double, which would lose
        // precision above 2^53.
        if (a.type() == T::Integer && b.type() == T::Integer)
            return cmp(a.toInt(), b.toInt());
        return cmp(a.toDouble(), b.toDouble());
    }
    if (a.isText() && b.isText())
        return cmp(QString::compare(a.toText(), b.toText(), Qt::CaseSensitive), 0);
    // A number or date against a text: by value when the text denotes one.
    const ReportValue &text = a.isText() ? a : b;
    const ReportValue &other = a.isText() ? b : a;
    // A date-time reads the text as a date; any other value reads it as a number. Example: a =
    // text "10" and b = integer 9 give c = cmp(9, 10) = -1, negated because a is the text, so "10"
    // > 9.
    std::optional<double> n = other.isDateTime() ? ReportValue::parseDateTime(text.toText())
                                                 : ReportValue::parseNumber(text.toText());
    if (n) {
        const int c = cmp(other.toDouble(), *n);
        return a.isText() ? -c : c;
    }
    // When the text denotes no value, both sides compare as texts, so integer 5 against "abc"
    // compares "5" with "abc".
    return cmp(QString::compare(a.toText(), b.toText(), Qt::CaseSensitive), 0);
}

} // namespace tallyon::report
