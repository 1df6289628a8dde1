// Number and date patterns of FORMATFLOAT, FORMATDATETIME and the display
// format of text objects.
#pragma once

#include "reportvalue.h"

#include <QString>

namespace tallyon::report {

/// A number by a pattern such as "0.00", "#,##0.00", "0.0%"... Sections
/// "positive;negative;zero" as in the usual number patterns; "0" a digit
/// always shown, "#" a digit shown when significant, "," (in the whole
/// part) thousands separators, "." the decimal mark; other characters (and
/// texts in quotes) are copied. Rounds half away from zero on the decimal
/// value the number stands for (2.675 with "0.00" gives 2.68).
QString formatNumber(const QString &pattern, double value);

/// A date-time (day number) by a pattern: yyyy, yy, m, mm (month; minutes
/// after h/hh), mmm/mmmm (month as 1月), d, dd, h, hh, n, nn (minutes), s,
/// ss, zzz; texts in quotes copied.
QString formatDateTimePattern(const QString &pattern, double dayNumber);

/// A value by an object's display format: numbers by formatNumber,
/// date-times by formatDateTimePattern, a text that reads as a number with
/// a number pattern; an empty pattern or null gives the plain text.
QString formatDisplay(const QString &pattern, const ReportValue &value);

/// v rounded to decimals places, half away from zero, judged on the decimal
/// value v stands for (at most 15 significant digits).
double roundDecimal(double v, int decimals);

} // namespace tallyon::report
