// The function registry and the core functions.
#include "functionregistry.h"

#include "evalcontext.h"
#include "expression.h"
#include "textformat.h"

#include <cmath>

namespace tallyon::report {

QString FunctionCall::argText(int i) const
{
    // An index outside 0..argCount()-1, negative ones included, gives an empty text instead of
    // throwing, so a body can read an optional argument's text without first checking argCount.
    return i >= 0 && i < argCount() ? m_texts[static_cast<std::size_t>(i)] : QString();
}

ReportValue FunctionCall::arg(int i) const
{
    if (i < 0 || i >= static_cast<int>(m_args.size()))
        return {};
    // Each call evaluates the compiled argument again in the current context, so a body that reads
    // the same argument twice evaluates it twice; a missing argument comes back as a null value.
    return m_args[static_cast<std::size_t>(i)]->evaluate(m_context);
}

// Unlike arg, this takes free text and leaves parsing and evaluation to the context's
// evaluateText, so it costs a compile on every call.
ReportValue FunctionCall::evaluate(const QString &expression) const { return m_context.evaluateText(expression); }

FunctionRegistry coreFunctionRegistry()
{
    FunctionRegistry r;
    registerCoreFunctions(r);
    return r;
}

void FunctionRegistry::add(FunctionInfo info)
{
    // A case-insensitive linear scan: re-adding a name in another case overwrites the entry in its
    // old slot, so functions() keeps its order and no two entries ever differ only in letter case.
    for (FunctionInfo &f : m_functions) {
        if (f.name.compare(info.name, Qt::CaseInsensitive) == 0) {
            f = std::move(info);
            return;
        }
    }
    // push_back on a std::deque leaves references to existing elements valid, which is what keeps
    // pointers returned by find and functions() valid as later functions are added.
    m_functions.push_back(std::move(info));
}

const FunctionInfo *FunctionRegistry::find(QStringView name) const
{
    // Because add never keeps two names equal up to case, at most one entry can match here.
    for (const FunctionInfo &f : m_functions) {
        if (QStringView(f.name).compare(name, Qt::CaseInsensitive) == 0)
            return &f;
    }
    return nullptr;
}

std::vector<const FunctionInfo *> FunctionRegistry::functions() const
{
    std::vector<const FunctionInfo *> out;
    out.reserve(m_functions.size());
    for (const FunctionInfo &f : m_functions)
        out.push_back(&f);
    return out;
}

namespace {

/// A count or position argument kept within what a text can use.
qsizetype clampedInt(const ReportValue &v)
{
    // NaN becomes 0, and clamping to ±1e9 before the cast keeps infinities and huge values out of
    // an overflowing conversion; for example 1e20 becomes 1000000000.
    const double d = v.toDouble();
    if (std::isnan(d))
        return 0;
    return static_cast<qsizetype>(std::clamp(d, -1.0e9, 1.0e9));
}

ReportValue wholeOrFloat(double d)
{
    // Below 9e15 every whole double is exact and fits in int64, so the result is an Integer; for
    // example 3.0 becomes integer 3, while 1e16 stays a Number.
    if (std::fabs(d) < 9.0e15)
        return ReportValue::integer(static_cast<std::int64_t>(d));
    return ReportValue::number(d);
}

} // namespace

void registerCoreFunctions(FunctionRegistry &r)
{
    const QString text = QStringLiteral("字符串");
    const QString math = QStringLiteral("数学");
    const QString date = QStringLiteral("日期/时间");
    const QString other = QStringLiteral("其它");

    // Because arguments are evaluated only on demand, IIF evaluates just the chosen branch, so an
    // error in the other branch (a division by zero, an unknown name) is never raised.
    r.add({QStringLiteral("IIF"), other, QStringLiteral("IIF(<条件>,<值1>,<值2>)|条件成立时为值1，否则为值2；只计算用到的那个值"), 3, 3,
           [](const FunctionCall &c) { return c.arg(0).toBool() ? c.arg(1) : c.arg(2); }});
    r.add({QStringLiteral("STR"), text, QStringLiteral("STR(<值>)|值的文本"), 1, 1,
           [](const FunctionCall &c) { return ReportValue::text(c.arg(0).toText()); }});
    r.add({QStringLiteral("FORMATFLOAT"), text,
           QStringLiteral("FORMATFLOAT(<格式>,<数值>)|按格式（如 '#,##0.00'）写出数值，四舍五入"), 2, 2,
           [](const FunctionCall &c) { return ReportValue::text(formatNumber(c.arg(0).toText(), c.arg(1).toDouble())); }});
    r.add({QStringLiteral("FORMATDATETIME"), date,
           QStringLiteral("FORMATDATETIME(<格式>,<日期>)|按格式（如 'yyyy-mm-dd hh:nn'）写出日期时间"), 2, 2,
           [](const FunctionCall &c) {
               return ReportValue::text(formatDateTimePattern(c.arg(0).toText(), c.arg(1).toDateTime()));
           }});
    r.add({QStringLiteral("COPY"), text, QStringLiteral("COPY(<文本>,<起始>,<个数>)|从第几个字符起取若干字符（按字符计，从 1 起）"), 3, 3,
           [](const FunctionCall &c) {
               const QString s = c.arg(0).toText();
               qsizetype from = clampedInt(c.arg(1));
               qsizetype count = clampedInt(c.arg(2));
               // A start before 1 eats into the count: COPY('abcdef', 0, 3) becomes start 1 with
               // count 2, giving 'ab', and COPY('abcdef', -2, 3) leaves count 0, giving an empty
               // text.
               if (from < 1) {
                   count += from - 1;
                   from = 1;
               }
               // A start past the end, such as 7 for a six-character text, also gives an empty
               // text; mid itself cuts a count that runs past the end.
               if (count <= 0 || from > s.size())
                   return ReportValue::text(QString());
               return ReportValue::text(s.mid(from - 1, count));
           }});
    r.add({QStringLiteral("LENGTH"), text, QStringLiteral("LENGTH(<文本>)|字符个数"), 1, 1,
           [](const FunctionCall &c) { return ReportValue::integer(c.arg(0).toText().size()); }});
    r.add({QStringLiteral("POS"), text, QStringLiteral("POS(<子串>,<文本>)|子串第一次出现的位置，没有为 0"), 2, 2,
           [](const FunctionCall &c) {
               const QString sub = c.arg(0).toText();
               // An empty search text gives 0 here, whereas indexOf would report a match at 0,
               // which would become position 1.
               if (sub.isEmpty())
                   return ReportValue::integer(0);
               // indexOf returns -1 when the text is absent, so the +1 turns that into 0 and a
               // match at index 0 into position 1.
               return ReportValue::integer(c.arg(1).toText().indexOf(sub) + 1);
           }});
    r.add({QStringLiteral("TRIM"), text, QStringLiteral("TRIM(<文本>)|去掉两端空白"), 1, 1,
           [](const FunctionCall &c) { return ReportValue::text(c.arg(0).toText().trimmed()); }});
    r.add({QStringLiteral("UPPERCASE"), text, QStringLiteral("UPPERCASE(<文本>)|转大写"), 1, 1,
           [](const FunctionCall &c) { return ReportValue::text(c.arg(0).toText().toUpper()); }});
    r.add({QStringLiteral("LOWERCASE"), text, QStringLiteral("LOWERCASE(<文本>)|转小写"), 1, 1,
           [](const FunctionCall &c) { return ReportValue::text(c.arg(0).toText().toLower()); }});
    r.add({QStringLiteral("ROUND"), math, QStringLiteral("ROUND(<数值>[,<小数位>])|四舍五入（五入远离零）"), 1, 2,
           [](const FunctionCall &c) {
               const double v = c.arg(0).toDouble();
               // Decimal places are clamped to 0..15; with none, the rounded value goes through
               // wholeOrFloat, so ROUND(2.6) is integer 3 while ROUND(3.14159, 2) stays a Number.
               const int places = c.argCount() > 1 ? static_cast<int>(std::clamp<std::int64_t>(c.arg(1).toInt(), 0, 15)) : 0;
               const double r = roundDecimal(v, places);
               return places == 0 ? wholeOrFloat(r) : ReportValue::number(r);
           }});
    r.add({QStringLiteral("INT"), math, QStringLiteral("INT(<数值>)|整数部分（向零截断）"), 1, 1,
           [](const FunctionCall &c) {
               const ReportValue v = c.arg(0);
               // An Integer passes through untouched, avoiding a round trip through double that
               // would lose digits above 2^53.
               if (v.type() == ReportValue::Type::Integer)
                   return v;
               return wholeOrFloat(std::trunc(v.toDouble()));
           }});
    r.add({QStringLiteral("FRAC"), math, QStringLiteral("FRAC(<数值>)|小数部分"), 1, 1,
           [](const FunctionCall &c) {
               const double v = c.arg(0).toDouble();
               // Truncation keeps the sign, so FRAC(-2.75) is -0.75, not 0.25.
               return ReportValue::number(v - std::trunc(v));
           }});
    r.add({QStringLiteral("DATE"), date, QStringLiteral("DATE|今天的日期"), 0, 0,
           [](const FunctionCall &c) {
               // The whole part of the day number is the date and the fraction the time of day, so
               // flooring drops the time.
               return ReportValue::dateTime(std::floor(dayNumberFromDateTime(c.context().now())));
           }});
    r.add({QStringLiteral("TIME"), date, QStringLiteral("TIME|现在的时刻（不含日期）"), 0, 0,
           [](const FunctionCall &c) {
               const double d = dayNumberFromDateTime(c.context().now());
               // Only the fraction is kept; for example a day number of 45000.75 gives 0.75, three
               // quarters of a day.
               return ReportValue::dateTime(d - std::floor(d));
           }});
    r.add({QStringLiteral("FIELDCOUNT"), other, QStringLiteral("FIELDCOUNT|数据的字段个数"), 0, 0,
           [](const FunctionCall &c) { return ReportValue::integer(c.context().fieldCount()); }});
    r.add({QStringLiteral("FIELDNAME"), other, QStringLiteral("FIELDNAME(<n>)|数据的第 n 个字段名（从 1 起；没有为空）"), 1, 1,
           [](const FunctionCall &c) {
               const std::int64_t n = c.arg(0).toInt();
               // n counts from 1 and is shifted to a 0-based index; the 1..100000 bound keeps the
               // int cast in range, and anything outside it gives an empty name.
               return ReportValue::text(n >= 1 && n <= 100000 ? c.context().fieldName(static_cast<int>(n - 1)) : QString());
           }});
    r.add({QStringLiteral("FIELDVALUE"), other, QStringLiteral("FIELDVALUE(<n>)|当前记录第 n 个字段的值（从 1 起；没有为空）"), 1, 1,
           [](const FunctionCall &c) {
               const std::int64_t n = c.arg(0).toInt();
               return n >= 1 && n <= 100000 ? c.context().fieldValueAt(static_cast<int>(n - 1)) : ReportValue();
           }});
    r.add({QStringLiteral("NOW"), date, QStringLiteral("NOW|现在的日期和时刻"), 0, 0,
           [](const FunctionCall &c) { return ReportValue::dateTime(c.context().now()); }});
}

} // namespace tallyon::report
