// ReportValue: the value an expression of a report yields: null, yes/no,
// whole number, floating point, text or date-time.
#pragma once

#include "value.h"

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace tallyon {
enum class FieldType : std::uint8_t;
}

namespace tallyon::report {

/// Date-times are day numbers: whole days since 1899-12-30 with the time of
/// day as the fraction, so adding 1 is "the next day" and subtracting two
/// dates gives days, exactly as the templates' date arithmetic expects.
/// Day 0 is 1899-12-30 00:00; day -1.5 is 1899-12-28 12:00 (the fraction
/// always counts forward from midnight, as the sign of the whole part is
/// that of the day).
class ReportValue {
public:
    enum class Type : std::uint8_t { Null, Boolean, Integer, Float, Text, DateTime };

    ReportValue() = default;
    static ReportValue boolean(bool v);
    static ReportValue integer(std::int64_t v);
    static ReportValue number(double v);
    static ReportValue text(const QString &v);
    static ReportValue dateTime(double dayNumber);
    static ReportValue dateTime(const QDateTime &v);

    /// A cell of a data packet as a report value: integer, float, boolean
    /// and null as they are; a DateTime field's text 'YYYY-MM-DD HH:MM:SS'
    /// as a date-time (a text that is not a date stays text); other texts
    /// as text; bytes as text (Latin-1).
    static ReportValue fromCell(const Value &cell, FieldType type);

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isNumber() const { return m_type == Type::Integer || m_type == Type::Float; }
    bool isText() const { return m_type == Type::Text; }
    bool isDateTime() const { return m_type == Type::DateTime; }

    /// Yes/no: numbers are true when not 0, texts when "是", "true", "yes",
    /// "1" (any case, trimmed) or another number that is not 0; null is false.
    bool toBool() const;
    /// Whole number: floats and date-times truncated toward zero; texts parsed
    /// (a text that is not a number throws ReportError); null gives 0.
    std::int64_t toInt() const;
    /// Floating point; texts parsed ("." decimal mark, blanks around
    /// allowed; a text that is not a number throws ReportError); a date-time
    /// gives its day number; null gives 0.
    double toDouble() const;
    /// Text: numbers in the general format (shortest, at most 15 digits);
    /// yes/no as "True"/"False"; a date-time as
    /// "yyyy-MM-dd" when it has no time, else "yyyy-MM-dd HH:mm:ss"; null "".
    QString toText() const;
    /// The day number: texts parsed as "yyyy-MM-dd[ HH:mm[:ss]]" (or a number);
    /// a text that is neither throws ReportError.
    double toDateTime() const;
    QDateTime toQDateTime() const;

    /// The number a text denotes ("." as decimal mark, blanks around), if any.
    static std::optional<double> parseNumber(const QString &text);
    /// The day number of a text "yyyy-MM-dd", "yyyy-MM-dd HH:mm" or
    /// "yyyy-MM-dd HH:mm:ss" ("/" also accepted between date parts), if any.
    static std::optional<double> parseDateTime(const QString &text);

    /// Same type and value (1 and 1.0 differ; use compare for ordering).
    bool operator==(const ReportValue &other) const;

private:
    Type m_type = Type::Null;
    bool m_bool = false;
    std::int64_t m_int = 0;
    double m_double = 0;
    QString m_text;
};

/// Day number <-> local date-time (millisecond precision).
double dayNumberFromDateTime(const QDateTime &dt);
QDateTime dateTimeFromDayNumber(double dayNumber);
/// Day number -> calendar date and time of day, without time-zone work
/// (false for a number out of range).
bool dateAndTimeOfDayNumber(double dayNumber, QDate &date, QTime &time);

/// Orders two values as the comparison operators do: numbers and date-times
/// by value, texts by their characters, yes/no as 0/1; a number against a
/// text that denotes a number by value, otherwise both as texts; null is
/// lower than everything else. Returns -1, 0 or 1.
int compareValues(const ReportValue &a, const ReportValue &b);

} // namespace tallyon::report
