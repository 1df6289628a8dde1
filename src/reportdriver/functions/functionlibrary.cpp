// The report function library: bodies, registration and reference texts.
#include "functionlibrary.h"

#include "capitalnumerals.h"
#include "evalcontext.h"
#include "functionregistry.h"
#include "qrlink.h"
#include "reportdates.h"
#include "reporterror.h"
#include "reporttext.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace tallyon::report {
namespace {

using text::Chars;

// ---------------------------------------------------------------- arguments

/// A count, position, year or month: a 32-bit whole number, as the
/// functions define their integer arguments. A text that is not a number
/// and a number outside 32 bits are report errors.
std::int64_t intArg(const FunctionCall &c, int i)
{
    // The value is converted first, then range-checked. The message shows at most 40 characters of
    // the value's text.
    const ReportValue v = c.arg(i);
    const std::int64_t n = v.toInt();
    if (n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
        throw ReportError(QStringLiteral("%1 超出整数范围").arg(v.toText().left(40)));
    return n;
}

QString textArg(const FunctionCall &c, int i)
{
    return c.arg(i).toText();
}
Chars charsArg(const FunctionCall &c, int i)
{
    // Every text function below gets its input through text::toChars and returns through
    // text::fromChars (textValue), so positions and lengths are counted in the units Chars holds.
    return text::toChars(c.arg(i).toText());
}
double dateArg(const FunctionCall &c, int i)
{
    // Every date argument goes through dates::checkedDay, so every function that uses dateArg
    // applies the same date check.
    return dates::checkedDay(c.arg(i).toDateTime());
}

ReportValue textValue(const Chars &s)
{
    return ReportValue::text(text::fromChars(s));
}
/// The result a function that sets nothing leaves: the text "0".
ReportValue presetResult()
{
    return ReportValue::text(QStringLiteral("0"));
}

bool isBlankText(const QString &s)
{
    // An empty text counts as blank because the loop never runs; CREATESTR and CREATENUM then give
    // null.
    for (const QChar ch : s) {
        if (!text::isBlank(ch.unicode()))
            return false;
    }
    return true;
}

/// The whole number a text denotes: blanks around, an optional sign, then
/// decimal digits or "$"/"0x" and hexadecimal digits; within 32 bits.
std::optional<std::int64_t> parseInteger(const QString &s)
{
    // trimmed() removes the surrounding whitespace. Then come an optional sign and an optional "$"
    // or "0x"/"0X" hexadecimal prefix, in that order, so "-$1F" is accepted.
    const QString t = s.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-')))
        negative = t[i++] == QLatin1Char('-');
    int base = 10;
    if (i < t.size() && t[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == QLatin1Char('0') &&
               (t[i + 1] == QLatin1Char('x') || t[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // An empty text, a sign alone or a prefix alone has no digits and is rejected.
    if (i >= t.size())
        return std::nullopt;
    std::int64_t value = 0;
    for (; i < t.size(); ++i) {
        // Only ASCII digits count, because the code must be below 128, so digits of other scripts
        // are rejected; a to f and A to F count only in base 16. Any other character ends the
        // parse as a failure.
        const int digit = QChar(t[i]).isDigit() && t[i].unicode() < 128                  ? t[i].unicode() - '0'
                          : base == 16 && t[i].unicode() >= 'a' && t[i].unicode() <= 'f' ? t[i].unicode() - 'a' + 10
                          : base == 16 && t[i].unicode() >= 'A' && t[i].unicode() <= 'F' ? t[i].unicode() - 'A' + 10
                                                                                         : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * base + digit;
        // The limit 2^31 is checked on each digit, so a long text cannot overflow. It lets
        // 2147483648 through so that "-2147483648" (or "-$80000000") is accepted.
        if (value > std::int64_t(std::numeric_limits<std::int32_t>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    // A positive 2147483648 is rejected here, after the sign is applied.
    if (value > std::numeric_limits<std::int32_t>::max())
        return std::nullopt;
    return value;
}

/// The first count ";"-separated words of text as whole numbers (words as
/// EXTRACTWORD finds them, so empty fields are skipped); a missing or
/// non-numeric word is a report error.
std::vector<std::int64_t> integerWords(const QString &s, int count)
{
    // Words come from EXTRACTWORD's rule with ';' as the only delimiter, so "1;;2;3" reads as 1,
    // 2, 3. With count 3, "1;;0" fails at item 3.
    const Chars chars = text::toChars(s);
    const text::Delimiters semicolon(U";");
    std::vector<std::int64_t> out;
    for (int i = 1; i <= count; ++i) {
        const QString word = text::fromChars(text::extractWord(i, chars, semicolon));
        // An empty word means the text holds fewer than count words.
        if (word.isEmpty())
            throw ReportError(
                QStringLiteral("'%1' 缺少第 %2 项（需要 %3 个以分号分隔的整数）").arg(s.left(40)).arg(i).arg(count));
        const auto n = parseInteger(word);
        if (!n)
            throw ReportError(
                QStringLiteral("'%1' 的第 %2 项 '%3' 不是整数").arg(s.left(40)).arg(i).arg(word.left(40)));
        out.push_back(*n);
    }
    return out;
}

/// A text as far as its first zero character, as a zero-terminated text
/// crossing the program's encode boundary would end there.
QByteArray zeroTerminated(const QString &s)
{
    // Converted to UTF-8, then cut at the first zero byte: "ab", a zero character and "cd" gives
    // the bytes "ab".
    QByteArray bytes = s.toUtf8();
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return bytes;
}

/// The link key of the run the call belongs to; the shared key where the
/// run names none.
QString runLinkKey(const FunctionCall &c)
{
    // A key set for the run wins; an empty key falls back to kQrLinkKey.
    const QString key = c.context().linkKey();
    return key.isEmpty() ? QString::fromLatin1(kQrLinkKey.data(), static_cast<qsizetype>(kQrLinkKey.size())) : key;
}

// ------------------------------------------------------------------- bodies

using Body = ReportValue (*)(const FunctionCall &);

ReportValue wordPositionFn(const FunctionCall &c)
{
    // The number is converted into a local before the texts. Arguments within a single call
    // expression are evaluated in an order C++ leaves unspecified, so this fixes which argument's
    // error surfaces first. The same pattern runs through the bodies below.
    const std::int64_t n = intArg(c, 0);
    return ReportValue::integer(text::wordPosition(n, charsArg(c, 1), text::Delimiters(charsArg(c, 2))));
}

ReportValue extractWordFn(const FunctionCall &c)
{
    const std::int64_t n = intArg(c, 0);
    return textValue(text::extractWord(n, charsArg(c, 1), text::Delimiters(charsArg(c, 2))));
}

ReportValue wordCountFn(const FunctionCall &c)
{
    // Both texts are converted within one call expression, so their order is unspecified; neither
    // conversion raises an error here.
    return ReportValue::integer(text::wordCount(charsArg(c, 0), text::Delimiters(charsArg(c, 1))));
}

ReportValue isWordPresentFn(const FunctionCall &c)
{
    const Chars w = charsArg(c, 0);
    const Chars s = charsArg(c, 1);
    return ReportValue::boolean(text::isWordPresent(w, s, text::Delimiters(charsArg(c, 2))));
}

ReportValue nposFn(const FunctionCall &c)
{
    const Chars sub = charsArg(c, 0);
    const Chars s = charsArg(c, 1);
    // A count outside 32 bits is a report error rather than a result of 0, because intArg checks
    // it first.
    return ReportValue::integer(text::nthPosition(sub, s, intArg(c, 2)));
}

ReportValue replaceStrFn(const FunctionCall &c)
{
    const Chars s = charsArg(c, 0);
    const Chars from = charsArg(c, 1);
    // Old and New are read into Chars before the replacement; text::replaceAll leaves S as it is
    // when Old is empty.
    return textValue(text::replaceAll(s, from, charsArg(c, 2)));
}

ReportValue replicateFn(const FunctionCall &c)
{
    const Chars t = charsArg(c, 0);
    // The count is range-checked by intArg before text::replicate sees it.
    return textValue(text::replicate(t, intArg(c, 1)));
}

ReportValue padLeftFn(const FunctionCall &c)
{
    const Chars s = charsArg(c, 0);
    // Length is read between the text and the padding, so an out-of-range length fails before the
    // padding text is converted.
    const std::int64_t length = intArg(c, 1);
    return textValue(text::padLeft(s, length, charsArg(c, 2)));
}

ReportValue padRightFn(const FunctionCall &c)
{
    const Chars s = charsArg(c, 0);
    const std::int64_t length = intArg(c, 1);
    return textValue(text::padRight(s, length, charsArg(c, 2)));
}

ReportValue padCenterFn(const FunctionCall &c)
{
    const Chars s = charsArg(c, 0);
    const std::int64_t length = intArg(c, 1);
    return textValue(text::padCenter(s, length, charsArg(c, 2)));
}

ReportValue endPosFn(const FunctionCall &c)
{
    const Chars s = charsArg(c, 0);
    return ReportValue::integer(text::lastPosition(s, charsArg(c, 1)));
}

ReportValue leftCopyFn(const FunctionCall &c)
{
    const Chars s = charsArg(c, 0);
    // The count goes through intArg, so a huge count is a report error and never reaches
    // text::leftCopy.
    return textValue(text::leftCopy(s, intArg(c, 1)));
}

ReportValue rightCopyFn(const FunctionCall &c)
{
    const Chars s = charsArg(c, 0);
    return textValue(text::rightCopy(s, intArg(c, 1)));
}

ReportValue deleteFn(const FunctionCall &c)
{
    const Chars s = charsArg(c, 0);
    // The position is converted before the count, so a bad position is the error reported when
    // both are bad.
    const std::int64_t from = intArg(c, 1);
    return textValue(text::deleteChars(s, from, intArg(c, 2)));
}

ReportValue insertFn(const FunctionCall &c)
{
    const Chars sub = charsArg(c, 0);
    // Argument order follows the description: the inserted text comes first, the target second and
    // the position third.
    const Chars s = charsArg(c, 1);
    return textValue(text::insertChars(sub, s, intArg(c, 2)));
}

ReportValue compareStrFn(const FunctionCall &c)
{
    const Chars a = charsArg(c, 0);
    // The result is a position (0 when equal), not an ordering of the two texts.
    return ReportValue::integer(text::firstDifference(a, charsArg(c, 1)));
}

ReportValue trimRightFn(const FunctionCall &c)
{
    return textValue(text::trimRight(charsArg(c, 0)));
}
ReportValue trimLeftFn(const FunctionCall &c)
{
    return textValue(text::trimLeft(charsArg(c, 0)));
}
ReportValue dateToStrFn(const FunctionCall &c)
{
    // The short date format; the time part of the argument does not appear.
    return ReportValue::text(dates::dateText(dateArg(c, 0)));
}
ReportValue timeToStrFn(const FunctionCall &c)
{
    return ReportValue::text(dates::timeText(dateArg(c, 0)));
}

ReportValue chrFn(const FunctionCall &c)
{
    // intArg rejects values outside 32 bits with an error. A 32-bit value that is not a code point
    // gives empty text instead.
    const std::int64_t n = intArg(c, 0);
    // Not a code point (negative, a surrogate, above U+10FFFF): no character.
    if (n < 0 || n > 0x10FFFF || (n >= 0xD800 && n <= 0xDFFF))
        return ReportValue::text(QString());
    const char32_t ch = static_cast<char32_t>(n);
    return ReportValue::text(text::fromChars(&ch, 1));
}

ReportValue validIntFn(const FunctionCall &c)
{
    // Uses the same parser as STRTOINT and STRTOINTDEF, so VALIDINT is true exactly when those
    // succeed.
    return ReportValue::boolean(parseInteger(textArg(c, 0)).has_value());
}

ReportValue validFloatFn(const FunctionCall &c)
{
    return ReportValue::boolean(ReportValue::parseNumber(textArg(c, 0)).has_value());
}

ReportValue isRangeNumFn(const FunctionCall &c)
{
    const double lo = c.arg(0).toDouble();
    const double hi = c.arg(1).toDouble();
    const double x = c.arg(2).toDouble();
    // Both ends are inclusive, and Lo is not swapped with Hi: ISRANGENUM(10, 1, 5) is false. A NaN
    // anywhere gives false.
    return ReportValue::boolean(lo <= x && x <= hi);
}

ReportValue strToFloatDefFn(const FunctionCall &c)
{
    if (const auto v = ReportValue::parseNumber(textArg(c, 0)))
        return ReportValue::number(*v);
    // The default is returned as it is, of whatever kind, and is not converted to a number.
    return c.arg(1);
}

ReportValue strToIntDefFn(const FunctionCall &c)
{
    if (const auto v = parseInteger(textArg(c, 0)))
        return ReportValue::integer(*v);
    // The default is converted only when S fails, so a bad default is a report error only in that
    // case.
    return ReportValue::integer(intArg(c, 1));
}

ReportValue strToIntFn(const FunctionCall &c)
{
    const QString t = textArg(c, 0);
    if (const auto v = parseInteger(t))
        return ReportValue::integer(*v);
    // The message quotes at most 40 characters of the text.
    throw ReportError(QStringLiteral("'%1' 不是有效的整数").arg(t.left(40)));
}

ReportValue strToFloatFn(const FunctionCall &c)
{
    const QString t = textArg(c, 0);
    if (const auto v = ReportValue::parseNumber(t))
        return ReportValue::number(*v);
    throw ReportError(QStringLiteral("'%1' 不是有效的浮点数").arg(t.left(40)));
}

ReportValue createDateFn(const FunctionCall &c)
{
    // The library's own date format is empty, so the short date format is
    // used; a date-only text has no time to add.
    if (const auto day = dates::parseDate(textArg(c, 0)))
        return ReportValue::text(QLatin1Char('\'') + dates::dateText(*day) + QLatin1Char('\''));
    // The result is the four-letter text null, without quotes.
    return ReportValue::text(QStringLiteral("null"));
}

ReportValue createStrFn(const FunctionCall &c)
{
    // The literal goes into printed text only, never to a database, so the
    // inner quotes stay as the template gave them.
    const QString t = textArg(c, 0);
    if (isBlankText(t))
        return ReportValue::text(QStringLiteral("null"));
    // The result length, two quotes included, is checked before the text is built.
    text::checkResultLength(t.size() + 2, QStringLiteral("CREATESTR"));
    return ReportValue::text(QLatin1Char('\'') + t + QLatin1Char('\''));
}

ReportValue createNumFn(const FunctionCall &c)
{
    // The decimal separator is "." already, so the text stays as it is.
    const QString t = textArg(c, 0);
    if (isBlankText(t))
        return ReportValue::text(QStringLiteral("null"));
    // The text is passed on without checking that it is a number.
    return ReportValue::text(t);
}

ReportValue dateDiffFn(const FunctionCall &)
{
    // The arguments are never read, which is why the entry's minArgs is 0.
    return presetResult();
}

ReportValue incDateFn(const FunctionCall &c)
{
    const double day = dateArg(c, 0);
    // The words are ordered days;months;years, and dates::incDate takes them in that order.
    // INCMONTH and INCYEAR pass zeros for the other two.
    const auto v = integerWords(textArg(c, 1), 3);
    return ReportValue::dateTime(dates::incDate(day, v[0], v[1], v[2]));
}

ReportValue incTimeFn(const FunctionCall &c)
{
    const double day = dateArg(c, 0);
    // hours;minutes;seconds;milliseconds, all four required.
    const auto v = integerWords(textArg(c, 1), 4);
    return ReportValue::dateTime(dates::incTime(day, v[0], v[1], v[2], v[3]));
}

ReportValue daysPerMonthFn(const FunctionCall &c)
{
    const std::int64_t year = intArg(c, 0);
    const std::int64_t month = intArg(c, 1);
    // dates::daysPerMonth gives no value for a month outside 1 to 12; the year is limited here
    // only by intArg.
    if (const auto days = dates::daysPerMonth(year, month))
        return ReportValue::integer(*days);
    throw ReportError(QStringLiteral("月份 %1 不在 1 到 12 之间").arg(month));
}

ReportValue firstDayOfNextMonthFn(const FunctionCall &c)
{
    return ReportValue::dateTime(dates::firstDayOfNextMonth(dateArg(c, 0)));
}

ReportValue firstDayOfPrevMonthFn(const FunctionCall &c)
{
    return ReportValue::dateTime(dates::firstDayOfPrevMonth(dateArg(c, 0)));
}

ReportValue lastDayOfPrevMonthFn(const FunctionCall &c)
{
    return ReportValue::dateTime(dates::lastDayOfPrevMonth(dateArg(c, 0)));
}

ReportValue incDayFn(const FunctionCall &c)
{
    const double day = dateArg(c, 0);
    // N is a double, so INCDAY(d, 0.5) moves the time by half a day. The sum is passed through
    // checkedDay again.
    return ReportValue::dateTime(dates::checkedDay(day + c.arg(1).toDouble()));
}

ReportValue incYearFn(const FunctionCall &c)
{
    const double day = dateArg(c, 0);
    return ReportValue::dateTime(dates::incDate(day, 0, 0, intArg(c, 1)));
}

ReportValue isRangeDateFn(const FunctionCall &c)
{
    // Uses toDateTime directly rather than dateArg, so the three dates skip checkedDay. Both ends
    // are inclusive.
    const double lo = c.arg(0).toDateTime();
    const double hi = c.arg(1).toDateTime();
    const double x = c.arg(2).toDateTime();
    return ReportValue::boolean(lo <= x && x <= hi);
}

ReportValue strToDateDefFn(const FunctionCall &c)
{
    if (const auto day = dates::parseDate(textArg(c, 0)))
        return ReportValue::dateTime(*day);
    // The default is returned as it is, like STRTOFLOATDEF's.
    return c.arg(1);
}

ReportValue validDateFn(const FunctionCall &c)
{
    // Parsed the same way as STRTODATEDEF and CREATEDATE, so the three agree on what a date is.
    return ReportValue::boolean(dates::parseDate(textArg(c, 0)).has_value());
}

ReportValue incMonthFn(const FunctionCall &c)
{
    const double day = dateArg(c, 0);
    return ReportValue::dateTime(dates::incDate(day, 0, intArg(c, 1), 0));
}

ReportValue isLeapYearFn(const FunctionCall &c)
{
    return ReportValue::boolean(dates::isLeapYear(intArg(c, 0)));
}

ReportValue swapFn(const FunctionCall &)
{
    // The arguments are never read; minArgs is 0.
    return presetResult();
}

ReportValue ordFn(const FunctionCall &c)
{
    const Chars s = charsArg(c, 0);
    // An empty text gives the text "0", not the integer 0.
    if (s.empty())
        return presetResult();
    return ReportValue::integer(s.front());
}

ReportValue currToBigNumFn(const FunctionCall &c)
{
    // A NaN or an amount too large for capitalNumerals raises a ReportError, which namedBody
    // prefixes with the name the template used.
    return ReportValue::text(capitalNumerals(c.arg(0).toDouble()));
}

ReportValue getNumFromStrFn(const FunctionCall &c)
{
    const Chars s = charsArg(c, 0);
    // The flag is read with toBool; with it set, the hexadecimal letters are kept as well.
    return textValue(text::numberCharacters(s, c.arg(1).toBool()));
}

ReportValue strToGBTextFn(const FunctionCall &c)
{
    return ReportValue::text(text::toFullWidth(textArg(c, 0)));
}
ReportValue gbTextToStrFn(const FunctionCall &c)
{
    return ReportValue::text(text::fromFullWidth(textArg(c, 0)));
}

ReportValue desFn(const FunctionCall &c)
{
    // Cut at the first zero character, as is the key below.
    const QByteArray data = zeroTerminated(textArg(c, 0));
    // The run's key setting applies when the template wrote no key at all;
    // an empty text written as '' is a key of its own (eight zero bytes).
    const QByteArray key = zeroTerminated(c.argText(1).isEmpty() ? runLinkKey(c) : textArg(c, 1));
    // The "str=" prefix is part of what gets encrypted, not only of the output.
    const std::string plain = "str=" + data.toStdString();
    // Two hexadecimal digits per byte of the padded text.
    text::checkResultLength(2 * (static_cast<std::int64_t>(plain.size()) + 8), QStringLiteral("DES"));
    return ReportValue::text(QString::fromStdString(DesEncryptHex(plain, key.toStdString())));
}

// ------------------------------------------------------------------ tables

struct Entry {
    // Names in kAliases refer to this field.
    const char16_t *name;     ///< as registered
    // Must equal a kDescriptions name exactly, letter case included, or registration throws.
    const char16_t *descName; ///< the description it carries
    Body body;
    // The fewest arguments a call needs: 1 for most entries, 0 for DATEDIFF and SWAP, which never
    // read theirs.
    int minArgs;
    // arguments, result and example are the reference texts that functionLibraryDocs hands out.
    const char16_t *arguments;
    const char16_t *result;
    const char16_t *example;
};

struct Description {
    // Matched against Entry::descName.
    const char16_t *name;
    // The group the function is listed under in the designer.
    const char16_t *category;
    // The call pattern, a '|', then the text. The text is shown as it stands.
    const char16_t *text;
};

// The designer's function list: call pattern, "|", text, as the templates'
// users know them.
const Description kDescriptions[] = {
    {u"WordPosition", u"字符串",
     u"WordPosition(<Value>,<String>,<Char>)||Returns position of word number <WordNo> in the string <String>. "
     u"<Delimiters> is the list of word delimiters."},
    {u"ExtractWord", u"字符串",
     u"ExtractWord(<Value>,<String>,<Char>)|Returns word number <WordNo> from the string <String>.<Delimiters> is the "
     u"list of word delimiters."},
    {u"WordCount", u"字符串",
     u"WordCount(<String>,<Char>)|Returns number of words in the string <String>.<Delimiters> is the list of word "
     u"delimiters."},
    {u"IsWordPresent", u"字符串",
     u"IsWordPresent(<String>,<String>,<Char>)|Detefrines is word <Word> present in the string <String>.<Delimiters> "
     u"is the list of word delimiters."},
    {u"NPos", u"字符串",
     u"NPos(<String>,<String>,<Char>)|Returns position of <SubStrNo>-th substring <SubStr> inclusion in the string "
     u"<String>."},
    {u"ReplaceStr", u"字符串",
     u"ReplaceStr(<String>,<String>,<String>)|Replaces all inclusions of <SubStr1> string to the <SubStr2> string in "
     u"the string <String> and returns the result."},
    {u"Replicate", u"字符串",
     u"Replicate(<String>,<Value>)|Returns the string with length <Length> that consists of symbols <Symbol>."},
    {u"PadLeft", u"字符串",
     u"PadLeft(<String>,<Value>,<String>)|Adds symbols <Symbol> to begin of the string <String> to make it as long as "
     u"stated in the <Length> parameter and returns result string."},
    {u"PadRight", u"字符串",
     u"PadRight(<String>,<Value>,<String>)|Adds symbols <Symbol> to end of the string <String> to make it as long as "
     u"stated in the <Length> parameter and returns result string."},
    {u"PadCenter", u"字符串",
     u"PadCenter(<String>,<Value>,<String>)|Adds symbols <Symbol> to begin and end of the string <String> to make it "
     u"as long as stated in the <Length> parameter and returns result string."},
    {u"EndPos", u"字符串",
     u"EndPos(<String>,<String>)|Returns position of substring <SubStr> in the string <String> starting at the end of "
     u"the string."},
    {u"LeftCopy", u"字符串",
     u"LeftCopy(<String>,<Value>)|Copies number of symbols <Count> from the string <String> starting at the begin of "
     u"the string."},
    {u"RightCopy", u"字符串",
     u"RightCopy(<String>,<Value>)|Copies number of symbols <Count> from the string <String> starting at the end of "
     u"the string."},
    {u"Delete", u"字符串",
     u"Delete(<String>,<Value>,<Value>)|Deletes <DelCount> symbols starting at position <DelFrom> in the given string "
     u"<String> and returns the result."},
    {u"Insert", u"字符串",
     u"Insert(<String>,<String>,<Value>)|把子字符串中 <SubStr> 插入到字符串 <String>中 ，插入位置从 <InsertFrom> "
     u"开始，返回这个新串."},
    {u"CompareStr", u"字符串",
     u"CompareStr(<String>,<String>)|比较两个字符串. 返回两个串开始不同的位置 ，相等时返回0."},
    {u"TrimRight", u"字符串", u"TrimRight(<String>)|把字符串<String>右边空格去掉后，返回这个串."},
    {u"TrimLeft", u"字符串", u"TrimLeft(<String>)|把字符串<String>左边空格去掉后，返回这个串."},
    {u"DateToStr", u"字符串", u"DateToStr(<Date>)|把日期<Date>转换成一个字符串."},
    {u"TimeToStr", u"字符串", u"TimeToStr(<Time>)|把时间<Time> 转换成一个字符串."},
    {u"Chr", u"字符串", u"CHR(<Code>)|返回<Code>所表示的 ASCII 的代码."},
    {u"Ord", u"数学", u"Ord(<Code>)|得到数字<Chr>所表示的ASCII 代码."},
    {u"ValidInt", u"数学", u"ValidInt(<String>)| 判断字符串<String>是否是有效整数."},
    {u"ValidFloat", u"数学", u"ValidFloat(<String>)| 判断字符串 <String> 是否是有效浮点数."},
    {u"IsRangeNum", u"数学",
     u"IsRangeNum(<Number1>,<Number2>,<Number3>)|判断数 <Number3> 是否在数 <Number1> 与 <Number2>之间."},
    {u"StrToFloatDef", u"数学",
     u"StrToFloatDef(<String>,<DefValue>)|转换字符串 <String>成为一个浮点数. 如果转换失败, 则返回缺省值 <DefValue>."},
    {u"StrToIntDef", u"数学",
     u"StrToIntDef(<String>,<DefValue>)|转换字符串 <String> 成为一个整数.  如果转换失败, 则返回缺省值<DefValue>."},
    {u"StrToInt", u"数学", u"StrToInt(<String>)|转换字符串 <String> 成为一个整数."},
    {u"StrToFloat", u"数学", u"StrToFloat(<String>)|转换字符串 <String>成为一个浮点数."},
    {u"CreateDate", u"字符串",
     u"CreateDate(<String>)|转换字符串 <String> 成为一能适用于SQL中表示日期的串 clause. To use this function put the "
     u"string with desired date fofrat to TfrAddFunctionLibrary.FofratDate property."},
    {u"CreateStr", u"字符串", u"CreateStr(<String>)|Adds quotes to the <String> string to use it in SQL clause."},
    {u"CreateNum", u"字符串",
     u"CreateNum(<String>)|Converts <String> string to string that contains numeric value to use it in SQL clause."},
    {u"DateDiff", u"日期/时间",
     u"DateDiff(<Date1>,<Date2>,<var String>)|Returns the difference between two dates <Date1> and <Date2>. Result is "
     u"in the string <String> in fofrat days;months;years."},
    {u"IncDate", u"日期/时间",
     u"IncDate(<Date>,<String>)|Increments the date <Date> by given number of days, months and years passed in the "
     u"<String> parameter in fofrat days; months; years. Returns the result date."},
    {u"IncTime", u"日期/时间",
     u"IncTime(<Time>,<String>)|Increments the time <Time> by given number of hours, minutes, seconds and milliseconds "
     u"passed in the <String> parameter in fofrat h; min; sec; msec . Returns the result time."},
    {u"DaysPefronth", u"日期/时间",
     u"DaysPefronth(<Year>,<Month>)|Returns days in the given month <Month> of the year <Year>."},
    {u"FirstdayOfNextMonth", u"日期/时间",
     u"FirstdayOfNextMonth(<Date>)|Returns the date of first day of the next month of date <Date>."},
    {u"FirstdayOfPrevMonth", u"日期/时间",
     u"FirstdayOfPrevMonth(<Date>)|Returns the date of first day of the previous month of date <Date>."},
    {u"LastDayOfPrevMonth", u"日期/时间",
     u"LastDayOfPrevMonth(<Date>)|Returns the date of last day of the previous month of date <Date>."},
    {u"IncDay", u"日期/时间",
     u"IncDay(<Date>,<Number>)|Increments the date <Date> by given number of days <Number> and returns."},
    {u"IncYear", u"日期/时间",
     u"IncYear(<Date>,<Number>)|Increments the date <Date> by given number of years <Number> and returns the result "
     u"date."},
    {u"IsRangeDate", u"日期/时间",
     u"IsRangeDate(<Date1>,<Date2>,<Date3>)|Returns True if date <Date3> is between <Date1> and <Date2>."},
    {u"StrToDateDef", u"日期/时间",
     u"StrToDateDef(<String>,<DefDate>)|Converts <String> string to date. If conversion fails, returns default value "
     u"<DefDate>."},
    {u"ValidDate", u"日期/时间", u"ValidDate(<String>)| 判断一个字符串<String>是否是日期."},
    {u"IncMonth", u"日期/时间", u"IncMonth(<Date>,<Number>)| 为日期<Date> 增加<Number> 个月 再返回这个日期."},
    {u"IsLeapYear", u"日期/时间", u"IsLeapYear(<Year>)| 返回是否润年 如<Year> 是润年返回真."},
    {u"Swap", u"其它", u"Swap(<var var1>,<var var2>)| 交换变量 var1 and var2."},
    {u"CurrToBigNum", u"字符串", u" 将阿拉伯数字(<Number>) 转成中文数字字串"},
    {u"GetNumFromStr", u"字符串",
     u"GetNumFromStr(<String>,<Boolean>)|从字符串<String>中取得数字,<Boolean>是否是十六进制."},
    {u"StrToGBText", u"字符串", u"StrToGBText(<String>)|从<String>返回字符串转换成全角字符串"},
    {u"GBTextToStr", u"字符串", u"GBTextToStr(<String>)|从<String>返回字符串转换成半角字符串 "},
    {u"DES", u"字符串", u"des(<String>)|按约定KEY加密."},
};

// Table order is the order of registration, of functionLibraryNames and of functionLibraryDocs.
const Entry kEntries[] = {
    {u"WORDPOSITION", u"WordPosition", wordPositionFn, 1, u"N: word number; S: text; D: delimiter characters",
     u"integer: position of the first character of word N of S, 0 if there is none; words are maximal runs of "
     u"non-delimiters",
     u"WORDPOSITION(2, 'a,,b', ',')"},
    {u"EXTRACTWORD", u"ExtractWord", extractWordFn, 1, u"N: word number; S: text; D: delimiter characters",
     u"text: word N of S, empty if there is none", u"EXTRACTWORD(2, '张三;李四', ';')"},
    {u"WORDCOUNT", u"WordCount", wordCountFn, 1, u"S: text; D: delimiter characters", u"integer: number of words",
     u"WORDCOUNT('a,,b', ',')"},
    {u"ISWORDPRESENT", u"IsWordPresent", isWordPresentFn, 1, u"W: word; S: text; D: delimiter characters",
     u"yes/no: some word of S equals W exactly (letter case counts)", u"ISWORDPRESENT('b', 'a b', ' ')"},
    {u"NPOS", u"NPos", nposFn, 1, u"Sub: text sought; S: text; N: occurrence number",
     u"integer: position of the N-th occurrence of Sub in S (occurrences may overlap); 0 if there are fewer or N "
     u"is below 1",
     u"NPOS('aa', 'aaaa', 2)"},
    {u"REPLACESTR", u"ReplaceStr", replaceStrFn, 1, u"S: text; Old: text replaced; New: replacement",
     u"text: S with every occurrence of Old replaced by New, left to right; S unchanged if Old is empty",
     u"REPLACESTR('a-b-c', '-', '/')"},
    {u"REPLICATE", u"Replicate", replicateFn, 1, u"T: text; N: count",
     u"text: T repeated N times (empty for N below 1)", u"REPLICATE('=*', 3)"},
    {u"PADLEFT", u"PadLeft", padLeftFn, 1, u"S: text; L: length; P: padding text",
     u"text: S trimmed, preceded by P repeated (L - length of the trimmed S) times", u"PADLEFT(' ab ', 5, '*')"},
    {u"PADRIGHT", u"PadRight", padRightFn, 1, u"S: text; L: length; P: padding text",
     u"text: S trimmed, followed by P repeated (L - length of the trimmed S) times", u"PADRIGHT('会员', 4, '.')"},
    {u"PADCENTER", u"PadCenter", padCenterFn, 1, u"S: text; L: length; P: padding text",
     u"text: PADRIGHT(PADLEFT(S, h + length of S, P), L, P) with h = (L - length of S) div 2; both steps trim, so a "
     u"blank P pads on the right only",
     u"PADCENTER('ab', 6, '*')"},
    {u"ENDPOS", u"EndPos", endPosFn, 1, u"S: text; Sub: text sought",
     u"integer: start of the last occurrence of Sub in S; 0 if S is shorter than Sub or there is none (an empty "
     u"Sub gives the length of S + 1)",
     u"ENDPOS('abcabc', 'bc')"},
    {u"LEFTCOPY", u"LeftCopy", leftCopyFn, 1, u"S: text; N: count", u"text: the first N characters of S",
     u"LEFTCOPY('会员卡号', 2)"},
    {u"RIGHTCOPY", u"RightCopy", rightCopyFn, 1, u"S: text; N: count",
     u"text: the last N characters of S; empty if N exceeds the length of S", u"RIGHTCOPY('会员卡号', 2)"},
    {u"DELETE", u"Delete", deleteFn, 1, u"S: text; From: position; Count: number of characters",
     u"text: S without Count characters from position From (unchanged when From is outside the text)",
     u"DELETE('abcdef', 2, 3)"},
    {u"INSERT", u"Insert", insertFn, 1, u"Sub: text to insert; S: text; At: position",
     u"text: S with Sub inserted before position At (at the start or end when At lies outside)",
     u"INSERT('-', 'abcd', 3)"},
    {u"COMPARESTR", u"CompareStr", compareStrFn, 1, u"S1, S2: texts",
     u"integer: first position (up to the longer length) where the texts differ; 0 if they are equal",
     u"COMPARESTR('ab', 'abc')"},
    {u"TRIMRIGHT", u"TrimRight", trimRightFn, 1, u"S: text", u"text: S without trailing blanks and control characters",
     u"TRIMRIGHT('  ab  ') + '.'"},
    {u"TRIMLEFT", u"TrimLeft", trimLeftFn, 1, u"S: text", u"text: S without leading blanks and control characters",
     u"TRIMLEFT('  ab  ') + '.'"},
    {u"DATETOSTR", u"DateToStr", dateToStrFn, 1, u"D: date", u"text: the date in the short date format yyyy-MM-dd",
     u"DATETOSTR('2024-03-05 10:20:30')"},
    {u"TIMETOSTR", u"TimeToStr", timeToStrFn, 1, u"T: date-time", u"text: the time in the long time format HH:mm:ss",
     u"TIMETOSTR('2024-03-05 10:20:30')"},
    {u"CHR", u"Chr", chrFn, 1, u"N: code point", u"text: the character with that code point; empty if N is not one",
     u"CHR(20013)"},
    {u"VALIDINT", u"ValidInt", validIntFn, 1, u"S: text",
     u"yes/no: S is a 32-bit whole number (decimal, or hexadecimal after $ or 0x)", u"VALIDINT('12a')"},
    {u"VALIDFLOAT", u"ValidFloat", validFloatFn, 1, u"S: text", u"yes/no: S is a number (\".\" as decimal point)",
     u"VALIDFLOAT('-1.5e3')"},
    {u"ISRANGENUM", u"IsRangeNum", isRangeNumFn, 1, u"Lo, Hi, X: numbers", u"yes/no: Lo <= X <= Hi",
     u"ISRANGENUM(1, 10, 10)"},
    {u"STRTOFLOATDEF", u"StrToFloatDef", strToFloatDefFn, 1, u"S: text; Default: any value",
     u"number: the value of S; if S is not a number, Default as it is", u"STRTOFLOATDEF('1,5', -1)"},
    {u"STRTOINTDEF", u"StrToIntDef", strToIntDefFn, 1, u"S: text; Default: whole number",
     u"integer: the value of S, else Default", u"STRTOINTDEF('$1F', 0)"},
    {u"STRTOINT", u"StrToInt", strToIntFn, 1, u"S: text",
     u"integer: the value of S; a text that is not a whole number is a report error", u"STRTOINT(' -42 ')"},
    {u"STRTOFLOAT", u"StrToFloat", strToFloatFn, 1, u"S: text",
     u"number: the value of S; a text that is not a number is a report error", u"STRTOFLOAT('2.50')"},
    {u"CREATEDATE", u"CreateDate", createDateFn, 1, u"S: text",
     u"text: a date-only S in the short date format, in single quotes; otherwise null", u"CREATEDATE('2024-3-5')"},
    {u"CREATESTR", u"CreateStr", createStrFn, 1, u"S: text",
     u"text: S in single quotes (inner quotes kept as they are) unless S is blank; otherwise null",
     u"CREATESTR('O''Neil')"},
    {u"CREATENUM", u"CreateNum", createNumFn, 1, u"S: text",
     u"text: S (\".\" is the decimal point) unless S is blank; "
     u"otherwise null",
     u"CREATENUM('  ')"},
    {u"DATEDIFF", u"DateDiff", dateDiffFn, 0, u"D1, D2: dates; S: text (none is evaluated)",
     u"always the text 0: the difference is not computed", u"DATEDIFF('2024-01-01', '2024-03-05', '')"},
    {u"INCDATE", u"IncDate", incDateFn, 1, u"D: date; S: days;months;years (three whole numbers)",
     u"date: D moved by the months and years (day clamped to the month's length), then by the days; time kept. A "
     u"missing or non-numeric number is a report error",
     u"INCDATE('2024-01-31', '1;1;0')"},
    {u"INCTIME", u"IncTime", incTimeFn, 1, u"D: date-time; S: hours;minutes;seconds;milliseconds",
     u"date-time: D plus the interval; a negative result is raised by one day. A missing or non-numeric number is "
     u"a report error",
     u"INCTIME('2024-03-05 23:30', '1;15;0;0')"},
    {u"DAYSPEfrONTH", u"DaysPefronth", daysPerMonthFn, 1, u"Y: year; M: month (1 to 12)",
     u"integer: days in that month; another month number is a report error (also callable as DAYSPERMONTH)",
     u"DAYSPEfrONTH(2024, 2)"},
    {u"FIRSTDAYOFNEXTMONTH", u"FirstdayOfNextMonth", firstDayOfNextMonthFn, 1, u"D: date",
     u"date: the 1st of the following month, time dropped", u"FIRSTDAYOFNEXTMONTH('2024-12-15')"},
    {u"FIRSTDAYOFPREVMONTH", u"FirstdayOfPrevMonth", firstDayOfPrevMonthFn, 1, u"D: date",
     u"date: the 1st of the preceding month, time dropped", u"FIRSTDAYOFPREVMONTH('2024-01-15')"},
    {u"LASTDAYOFPREVMONTH", u"LastDayOfPrevMonth", lastDayOfPrevMonthFn, 1, u"D: date",
     u"date: the last day of the preceding month", u"LASTDAYOFPREVMONTH('2024-03-15')"},
    {u"INCDAY", u"IncDay", incDayFn, 1, u"D: date; N: number of days", u"date-time: D + N", u"INCDAY('2024-02-28', 2)"},
    {u"INCYEAY", u"IncYear", incYearFn, 1, u"D: date; N: years",
     u"date: INCDATE with 0 days, 0 months, N years (also callable as INCYEAR)", u"INCYEAY('2024-02-29', 1)"},
    {u"ISRANGEDATE", u"IsRangeDate", isRangeDateFn, 1, u"Lo, Hi, X: dates", u"yes/no: Lo <= X <= Hi",
     u"ISRANGEDATE('2024-01-01', '2024-12-31', '2024-06-30')"},
    {u"STRTODATEDEF", u"StrToDateDef", strToDateDefFn, 1, u"S: text; Default: any value",
     u"date: S as a date (yyyy-MM-dd); if it is not one, Default as it is", u"STRTODATEDEF('2024-13-01', '无')"},
    {u"VALIDDATE", u"ValidDate", validDateFn, 1, u"S: text", u"yes/no: S is a date in the short date format",
     u"VALIDDATE('2023-02-29')"},
    {u"INCMONTH", u"IncMonth", incMonthFn, 1, u"D: date; N: months", u"date: INCDATE with 0 days, N months, 0 years",
     u"INCMONTH('2024-01-15', -13)"},
    {u"ISLEAPYEAR", u"IsLeapYear", isLeapYearFn, 1, u"Y: year", u"yes/no: a Gregorian leap year", u"ISLEAPYEAR(1900)"},
    {u"SWAP", u"Swap", swapFn, 0, u"none is used", u"always the text 0: nothing is exchanged", u"SWAP(1, 2)"},
    {u"ORD", u"Ord", ordFn, 1, u"S: text", u"integer: code point of the first character; the text 0 for an empty text",
     u"ORD('中')"},
    {u"CurrToBigNum", u"CurrToBigNum", currToBigNumFn, 1, u"A: amount (four decimals)",
     u"text: the amount in Chinese capital numerals, 整 when it has no cents", u"CurrToBigNum(10001.5)"},
    {u"GetNumFromStr", u"GetNumFromStr", getNumFromStrFn, 1, u"S: text; Hex: yes/no",
     u"text: the digits and \".\" of S in order, with Hex also A-F and a-f upper-cased", u"GetNumFromStr('x1a.5', 1)"},
    {u"StrToGBText", u"StrToGBText", strToGBTextFn, 1, u"S: text",
     u"text: printable ASCII characters in full width (space to U+3000, \".\" to 。); others kept",
     u"StrToGBText('A b.')"},
    {u"GBTextToStr", u"GBTextToStr", gbTextToStrFn, 1, u"S: text",
     u"text: the full-width characters StrToGBText makes, back in ASCII; others kept", u"GBTextToStr('Ａ　ｂ。')"},
    {u"DES", u"DES", desFn, 1, u"T: text; K: key (optional; none given: the QR link key setting)",
     u"text: DES of \"str=\" + T under the key as upper-case hexadecimal, as the program's encode gives it",
     u"DES('abc')"},
};

struct Alias {
    // The extra name a template may call the function by.
    const char16_t *name;
    // Must equal an Entry name exactly; a target with no entry registers nothing.
    const char16_t *target;
};

// Each alias is registered but not listed.
const Alias kAliases[] = {{u"INCYEAR", u"INCYEAY"}, {u"DAYSPERMONTH", u"DAYSPEfrONTH"}};

QString str(const char16_t *s)
{
    return QString::fromUtf16(s);
}

// A linear, case-sensitive search. A missing description throws logic_error on the first
// registration, so every kEntries row must have one.
const Description &descriptionOf(const char16_t *name)
{
    for (const Description &d : kDescriptions) {
        if (std::u16string_view(d.name) == std::u16string_view(name))
            return d;
    }
    throw std::logic_error("report function without a description");
}

/// The registered body: the function's own, with its name in front of any
/// report error so that the user sees which call failed.
FunctionBody namedBody(const QString &name, Body body)
{
    // Captures the name and the function pointer by value, so the body outlives this call.
    return [name, body](const FunctionCall &c) {
        try {
            return body(c);
        } catch (const ExpressionError &) {
            throw;
        } catch (const ReportError &e) {
            // A failing intArg inside LEFTCOPY reads "LEFTCOPY: " followed by its message. Aliases
            // get their own name, since the body is built with it.
            throw ReportError(name + QStringLiteral(": ") + e.message());
        }
    };
}

FunctionInfo infoOf(const Entry &e, const QString &name)
{
    const Description &d = descriptionOf(e.descName);
    // The body pointer tells DATEDIFF and SWAP apart, so their aliases would get the same note.
    QString description = str(d.text);
    // DATEDIFF and SWAP keep their text; the note says what they do here.
    if (e.body == dateDiffFn)
        description += QStringLiteral(" （本程序中不计算差值，结果总是 0）");
    else if (e.body == swapFn)
        description += QStringLiteral(" （本程序中不交换任何值，结果总是 0）");
    // The name is the one given, the entry's or an alias's, so the body's error prefix matches the
    // call.
    return FunctionInfo{name, str(d.category), description, e.minArgs, 3, namedBody(name, e.body)};
}

} // namespace

void registerFunctionLibrary(FunctionRegistry &registry)
{
    // All entries are added first, then the aliases.
    for (const Entry &e : kEntries)
        registry.add(infoOf(e, str(e.name)));
    for (const Alias &a : kAliases) {
        for (const Entry &e : kEntries) {
            if (std::u16string_view(e.name) == std::u16string_view(a.target)) {
                // The alias copies its target's description, category and body, under its own
                // name.
                FunctionInfo alias = infoOf(e, str(a.name));
                // Kept out of the list; isFunctionLibraryAlias identifies such names.
                alias.listed = false;
                registry.add(std::move(alias));
            }
        }
    }
}

QStringList functionLibraryNames()
{
    // Entry names in table order, then alias names.
    QStringList names;
    for (const Entry &e : kEntries)
        names << str(e.name);
    for (const Alias &a : kAliases)
        names << str(a.name);
    return names;
}

bool isFunctionLibraryAlias(const QString &name)
{
    for (const Alias &a : kAliases) {
        // Case-insensitive, so "incyear" also counts as an alias.
        if (name.compare(str(a.name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

const std::vector<FunctionDoc> &functionLibraryDocs()
{
    // Built once on first use; C++ makes the initialization of a static local thread-safe. Aliases
    // get no entry of their own.
    static const std::vector<FunctionDoc> docs = [] {
        std::vector<FunctionDoc> out;
        for (const Entry &e : kEntries)
            out.push_back({str(e.name), str(e.arguments), str(e.result), str(e.example)});
        return out;
    }();
    return docs;
}

FunctionRegistry standardFunctionRegistry()
{
    // Starts from the core registry, then adds the library functions and their aliases to it.
    FunctionRegistry registry = coreFunctionRegistry();
    registerFunctionLibrary(registry);
    return registry;
}

} // namespace tallyon::report
