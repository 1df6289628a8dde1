// Number and date patterns.
#include "textformat.h"

#include <QDateTime>

#include <cmath>
#include <cstdio>
#include <string>

namespace tallyon::report {
namespace {

/// The decimal digits of |v| rounded half away from zero to decimals
/// places, as a whole part and a fraction part.
void decimalDigits(double v, int decimals, std::string &whole, std::string &fraction)
{
    // Clamped so that keep, and with it the padding and the rounding position, stays within a
    // small range; a count of -3 is treated as 0 and 20 as 15.
    decimals = std::clamp(decimals, 0, 15);
    // 15 significant digits: the decimal value the double stands for.
    char buf[64];
    // "%.14e" prints one digit, a point, 14 more digits and an exponent, so mant gets the 15
    // significant digits; 2.675 prints as 2.67500000000000e+00, and fabs drops the sign so
    // rounding works on the magnitude.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(v));
    std::string mant;
    const char *p = buf;
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.')
            mant += *p;
    }
    // The exponent of the printed form: 0 for 2.675, -3 for 0.004; without an 'e' the digits are
    // read as 0.
    const int exp = *p ? std::atoi(p + 1) : 0;
    // digits mant[0..] with the decimal point after position exp+1.
    int pointPos = exp + 1;
    std::string digits = mant;
    // Below 1, zeros go in front so a digit stands before the point: 0.004 has exp -3 and pointPos
    // -2, so three zeros give 000400... with pointPos 1, read as 0.004.
    if (pointPos <= 0) {
        digits = std::string(static_cast<std::size_t>(-pointPos + 1), '0') + digits;
        pointPos = 1;
    }
    // Pads with zeros so that digits[keep], the first dropped digit, always exists.
    if (static_cast<int>(digits.size()) < pointPos + decimals + 1)
        digits.append(static_cast<std::size_t>(pointPos + decimals + 1 - static_cast<int>(digits.size())), '0');
    const int keep = pointPos + decimals;
    // Only the first dropped digit decides. The digits are the 15-digit decimal form, so 2.675 to
    // two places sees '5' and gives 2.68, even though the double lies slightly below 2.675.
    const bool up = digits[static_cast<std::size_t>(keep)] >= '5';
    digits.resize(static_cast<std::size_t>(keep));
    if (up) {
        int i = keep - 1;
        // Carry from the right: 9.995 to two places keeps 999, rounds up, and every 9 turns to 0.
        while (i >= 0) {
            if (digits[static_cast<std::size_t>(i)] == '9') {
                digits[static_cast<std::size_t>(i)] = '0';
                --i;
            } else {
                ++digits[static_cast<std::size_t>(i)];
                break;
            }
        }
        // A carry out of the top digit adds a leading 1 and moves the point, so 999 becomes 1000
        // with pointPos 2: whole 10, fraction 00.
        if (i < 0) {
            digits.insert(digits.begin(), '1');
            ++pointPos;
        }
    }
    whole = digits.substr(0, static_cast<std::size_t>(pointPos));
    fraction = digits.substr(static_cast<std::size_t>(pointPos));
    // Leading zeros go; a whole part of zero becomes empty, and callers add the 0 (roundDecimal)
    // or pad to minWhole (formatSection).
    const std::size_t nz = whole.find_first_not_of('0');
    whole = nz == std::string::npos ? std::string() : whole.substr(nz);
}

// Splits at ';' outside quotes and keeps the quote characters for formatSection. "0;(0)" gives two
// sections, and a pattern without ';' gives one.
QStringList splitSections(const QString &pattern)
{
    QStringList out;
    QString cur;
    QChar quote;
    for (const QChar c : pattern) {
        // Inside a quote, ';' and the other quote character belong to the section; only the
        // opening character closes it, and an unclosed quote runs to the end.
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            cur += c;
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            cur += c;
        } else if (c == QLatin1Char(';')) {
            out << cur;
            cur.clear();
        } else {
            cur += c;
        }
    }
    // The last section is always added, so "0;" ends with an empty section, which formatNumber
    // treats as no negative section.
    out << cur;
    return out;
}

QString formatSection(const QString &section, double absValue, bool negative)
{
    // Split into prefix, placeholder run, suffix.
    int first = -1, last = -1;
    QChar quote;
    for (int i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
            continue;
        }
        if (c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.') || c == QLatin1Char(',')) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    // Drops the quote characters and keeps what they enclose, so "'USD '0" gets the prefix USD
    // followed by a space.
    auto literal = [](const QString &s) {
        QString out;
        QChar q;
        for (const QChar c : s) {
            if (!q.isNull()) {
                if (c == q)
                    q = QChar();
                else
                    out += c;
            } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
                q = c;
            } else {
                out += c;
            }
        }
        return out;
    };
    // A section with no placeholders prints only its literal text, without the value.
    if (first < 0)
        return literal(section);
    const QString prefix = literal(section.left(first));
    const QString suffix = literal(section.mid(last + 1));
    const QString body = section.mid(first, last - first + 1);
    const int dot = static_cast<int>(body.indexOf(QLatin1Char('.')));
    const QString wholePat = dot < 0 ? body : body.left(dot);
    const QString fracPat = dot < 0 ? QString() : body.mid(dot + 1);
    const bool thousands = wholePat.contains(QLatin1Char(','));
    // Counts the 0s of the whole part: "#,##0" gives 1, so a value below 1 still prints as 0.
    const int minWhole = static_cast<int>(wholePat.count(QLatin1Char('0')));
    // "0.0#" allows at most two decimals and at least one.
    const int maxFrac = static_cast<int>(fracPat.count(QLatin1Char('0')) + fracPat.count(QLatin1Char('#')));
    const int minFrac = static_cast<int>(fracPat.count(QLatin1Char('0')));
    double v = absValue;
    // A '%' anywhere in the section, quoted or not, multiplies by 100 before rounding. The '%'
    // itself is copied with the prefix or suffix.
    if (section.contains(QLatin1Char('%')))
        v *= 100;

    std::string whole, fraction;
    decimalDigits(v, maxFrac, whole, fraction);
    // Trailing zeros are dropped down to minFrac: 1.5 with "0.0#" rounds to 50 and prints 1.5.
    while (static_cast<int>(fraction.size()) > minFrac && !fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    if (static_cast<int>(whole.size()) < minWhole)
        whole.insert(0, static_cast<std::size_t>(minWhole - static_cast<int>(whole.size())), '0');
    QString w = QString::fromStdString(whole);
    // Commas go every three digits from the right: 1234567 gets them at 4 and then 1, giving
    // 1,234,567.
    if (thousands) {
        for (int i = static_cast<int>(w.size()) - 3; i > 0; i -= 3)
            w.insert(i, QLatin1Char(','));
    }
    QString out = w;
    if (!fraction.empty())
        out += QLatin1Char('.') + QString::fromStdString(fraction);
    // Zero is judged after rounding, so -0.001 with "0.00" prints 0.00 without a minus.
    const bool zero = whole.find_first_not_of('0') == std::string::npos
                      && fraction.find_first_not_of('0') == std::string::npos;
    return (negative && !zero ? QStringLiteral("-") : QString()) + prefix + out + suffix;
}

} // namespace

// NaN and infinities come back unchanged. Otherwise the rounded digits are written as decimal text
// and read back with strtod, so 2.675 to 2 places gives the double nearest 2.68.
double roundDecimal(double v, int decimals)
{
    if (!std::isfinite(v))
        return v;
    std::string whole, fraction;
    decimalDigits(v, decimals, whole, fraction);
    const std::string text = (v < 0 ? "-" : "") + (whole.empty() ? std::string("0") : whole) + "." + fraction;
    return std::strtod(text.c_str(), nullptr);
}

// Both a NaN or infinity and an empty pattern fall back to formatGeneral.
QString formatNumber(const QString &pattern, double value)
{
    if (!std::isfinite(value))
        return QString::fromStdString(formatGeneral(value));
    if (pattern.isEmpty())
        return QString::fromStdString(formatGeneral(value));
    const QStringList sections = splitSections(pattern);
    // Three sections are needed for the zero section to apply; -0.0 also compares equal to 0 and
    // takes it.
    if (value == 0 && sections.size() >= 3)
        return formatSection(sections[2], 0, false);
    // A non-empty negative section receives the magnitude and no minus, so it must supply its own
    // sign marks, as in "(0)". An empty one falls through to the first section with a minus.
    if (value < 0 && sections.size() >= 2 && !sections[1].isEmpty())
        return formatSection(sections[1], -value, false);
    return formatSection(sections[0], std::fabs(value), value < 0);
}

QString formatDateTimePattern(const QString &pattern, double dayNumber)
{
    QDate d;
    QTime t;
    if (!dateAndTimeOfDayNumber(dayNumber, d, t))
        return {};
    QString out;
    // An empty pattern means yyyy-mm-dd. Letters are matched in either case.
    const QString p = pattern.isEmpty() ? QStringLiteral("yyyy-mm-dd") : pattern;
    // After an h run, the next m run reads as minutes. Literals and other letters leave the flag
    // set, so in "hh:mm" the mm is minutes; any m run clears it.
    bool afterHour = false;
    int i = 0;
    auto run = [&](QChar c) {
        int n = 0;
        // Counts repeats of the same letter in either case, so a run of four y's, upper or lower
        // case, is one token of length 4.
        while (i + n < p.size() && p[i + n].toLower() == c)
            ++n;
        return n;
    };
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    while (i < p.size()) {
        const QChar c = p[i].toLower();
        // Copies quoted text up to the matching quote; an unclosed quote copies the rest of the
        // pattern.
        if (p[i] == QLatin1Char('"') || p[i] == QLatin1Char('\'')) {
            const int end = static_cast<int>(p.indexOf(p[i], i + 1));
            out += p.mid(i + 1, end < 0 ? -1 : end - i - 1);
            i = end < 0 ? static_cast<int>(p.size()) : end + 1;
            continue;
        }
        int n = 0;
        if (c == QLatin1Char('y')) {
            n = run(c);
            // y or yy gives two digits of the year; three or more give the full year.
            out += n <= 2 ? two(d.year() % 100) : QString::number(d.year());
        } else if (c == QLatin1Char('m')) {
            n = run(c);
            if (afterHour && n <= 2)
                out += n == 2 ? two(t.minute()) : QString::number(t.minute());
            else if (n >= 3)
                out += QString::number(d.month()) + QStringLiteral("月");
            else
                out += n == 2 ? two(d.month()) : QString::number(d.month());
            afterHour = false;
        } else if (c == QLatin1Char('d')) {
            n = run(c);
            out += n >= 2 ? two(d.day()) : QString::number(d.day());
        } else if (c == QLatin1Char('h')) {
            n = run(c);
            out += n >= 2 ? two(t.hour()) : QString::number(t.hour());
            afterHour = true;
        } else if (c == QLatin1Char('n')) {
            n = run(c);
            out += n >= 2 ? two(t.minute()) : QString::number(t.minute());
        } else if (c == QLatin1Char('s')) {
            n = run(c);
            out += n >= 2 ? two(t.second()) : QString::number(t.second());
        } else if (c == QLatin1Char('z')) {
            n = run(c);
            // Any run of z gives three-digit milliseconds.
            out += QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
        } else {
            // Every other character is copied one at a time.
            out += p[i];
            n = 1;
        }
        i += n;
    }
    return out;
}

QString formatDisplay(const QString &pattern, const ReportValue &value)
{
    if (pattern.isEmpty() || value.isNull())
        return value.toText();
    // Any y, d or h, quoted or not and in either case, makes the pattern a date pattern; otherwise
    // it is taken as a number pattern.
    const bool datePattern = pattern.contains(QLatin1Char('y'), Qt::CaseInsensitive)
                             || pattern.contains(QLatin1Char('d'), Qt::CaseInsensitive)
                             || pattern.contains(QLatin1Char('h'), Qt::CaseInsensitive);
    // When the kind of value and the kind of pattern do not match, the plain text is used.
    if (value.isDateTime())
        return datePattern ? formatDateTimePattern(pattern, value.toDouble()) : value.toText();
    if (value.isNumber())
        return datePattern ? value.toText() : formatNumber(pattern, value.toDouble());
    // A text is parsed as whichever kind the pattern asks for. If parsing fails, the text is shown
    // as it is.
    if (value.isText()) {
        if (datePattern) {
            if (const auto d = ReportValue::parseDateTime(value.toText()))
                return formatDateTimePattern(pattern, *d);
        } else if (const auto n = ReportValue::parseNumber(value.toText())) {
            return formatNumber(pattern, *n);
        }
    }
    return value.toText();
}

} // namespace tallyon::report
