// Expressions: the language, the core functions, variables and the function
// registry's unevaluated arguments.
#include "evalcontext.h"
#include "expression.h"
#include "functionregistry.h"
#include "reporterror.h"
#include "textformat.h"

#include <QHash>

#include <gtest/gtest.h>

using namespace tallyon::report;

namespace {

/// The core functions, made once for these tests.
const FunctionRegistry &core()
{
    // Built on the first call and shared by every test in this file.
    static const FunctionRegistry r = coreFunctionRegistry();
    return r;
}

/// Names from a table; aggregates over a fixed list of rows of "n".
class TableContext : public EvalContext {
public:
    // Keys must be lower case: valueOf lowercases the name before looking it up, so lookup ignores
    // case, e.g. frdbMaster.je finds "frdbmaster.je".
    QHash<QString, ReportValue> names;
    std::vector<ReportValue> rows;
    // -1 outside an aggregate; while aggregate() runs, it is the index of the row that "n" reads.
    int current = -1;
    // Defaults to the core registry; a test can point it at a registry of its own.
    const FunctionRegistry *registry = &core();

    const FunctionRegistry &functions() const override { return *registry; }

    ReportValue valueOf(QStringView name) override
    {
        // "n" means the current row only while an aggregate runs; at any other time it is looked
        // up in the table like any other name.
        if (name.compare(QStringLiteral("n"), Qt::CaseInsensitive) == 0 && current >= 0)
            return rows[static_cast<std::size_t>(current)];
        const auto it = names.constFind(name.toString().toLower());
        if (it == names.constEnd())
            throw ReportError(QStringLiteral("unknown ") + name.toString());
        return it.value();
    }
    ReportValue fieldValue(QStringView dataSet, QStringView field) override
    {
        // The data set and field are joined with a dot, so frdbMaster."je" reaches the same entry
        // as frdbMaster.je.
        return valueOf(dataSet.toString() + QLatin1Char('.') + field.toString());
    }
    // A fixed clock makes NOW, DATE and TIME repeatable; 13:45:10 is past noon, so TIME > 0.5
    // holds.
    QDateTime now() const override { return QDateTime(QDate(2024, 2, 29), QTime(13, 45, 10)); }
    ReportValue aggregate(AggregateKind kind, const std::function<ReportValue()> &perRow) override
    {
        AggregateAccumulator acc(kind);
        for (current = 0; current < static_cast<int>(rows.size()); ++current) {
            // COUNT() passes no per-row expression, so each row is counted through addRow().
            if (perRow)
                acc.add(perRow());
            else
                acc.addRow();
        }
        // Resetting the index keeps "n" from reading a row after the aggregate ends.
        current = -1;
        return acc.result();
    }
};

// Always compiles against core(), whatever registry the context holds.
QString eval(const QString &text, EvalContext &ctx) { return Expression::compile(text, core()).evaluate(ctx).toText(); }

struct Case {
    const char *expression;
    const char *expected;
};

TEST(Expression, EvaluatesTheLanguage)
{
    TableContext ctx;
    ctx.names.insert(QStringLiteral("price"), ReportValue::number(12.5));
    ctx.names.insert(QStringLiteral("qty"), ReportValue::integer(3));
    ctx.names.insert(QStringLiteral("name"), ReportValue::text(QStringLiteral("王小明")));
    ctx.names.insert(QStringLiteral("day"), ReportValue::dateTime(ReportValue::parseDateTime(QStringLiteral("2024-03-01")).value()));
    ctx.names.insert(QStringLiteral("frdbmaster.je"), ReportValue::number(7.25));
    ctx.names.insert(QStringLiteral("客户 名称"), ReportValue::text(QStringLiteral("张三")));
    // The third row is null: COUNT() gives 4, COUNT(n) gives 3, and AVG(n) is 0.6/3 = 0.2, so null
    // rows are left out of the average.
    ctx.rows = {ReportValue::number(0.1), ReportValue::number(0.2), ReportValue(), ReportValue::number(0.3)};
    // Worked points: iif never evaluates 1/0; copy from position 0 yields "a"; ROUND(-2.5) gives
    // -3; INT(-7.9) truncates to -7; day - 1 from 2024-03-01 gives 2024-02-29; PAGE#, TOTALPAGES
    // and LINE# add up to 0 in this context.
    const Case cases[] = {
        {"1 + 2 * 3", "7"},
        {"(1 + 2) * 3", "9"},
        {"7 / 2", "3.5"},
        {"7 div 2", "3"},
        {"7 MOD 4", "3"},
        {"-qty + 1", "-2"},
        {"price * qty", "37.5"},
        {"'it''s'", "it's"},
        {"'单价：' + price", "单价：12.5"},
        {"name + '先生'", "王小明先生"},
        {"1 < 2", "True"},
        {"'b' > 'a' and not (1 = 2)", "True"},
        {"qty <> 3 or 2 >= 3", "False"},
        {"'10' = 10", "True"},
        {"IIF(qty > 2, '多', '少')", "多"},
        {"iif(1 = 1, 'ok', 1 / 0)", "ok"},
        {"COPY(name, 2, 2)", "小明"},
        {"copy('abc', 0, 2)", "a"},
        {"LENGTH(name)", "3"},
        {"POS('明', name)", "3"},
        {"TRIM('  x  ') + '|'", "x|"},
        {"UPPERCASE('abc') + lowercase('DEF')", "ABCdef"},
        {"ROUND(2.675, 2)", "2.68"},
        {"ROUND(-2.5)", "-3"},
        {"INT(-7.9)", "-7"},
        {"FRAC(7.25)", "0.25"},
        {"STR(qty) + 'x'", "3x"},
        {"FORMATFLOAT('#,##0.00', 1234567.891)", "1,234,567.89"},
        {"FORMATFLOAT('0.0', -0.04)", "0.0"},
        {"FORMATDATETIME('yyyy-mm-dd hh:nn:ss', NOW)", "2024-02-29 13:45:10"},
        {"FORMATDATETIME('yyyy年m月d日', DATE)", "2024年2月29日"},
        {"day - 1", "2024-02-29"},
        {"day - DATE", "1"},
        {"TIME > 0.5", "True"},
        {"frdbMaster.\"je\" * 2", "14.5"},
        {"frdbMaster.je", "7.25"},
        {"[客户 名称]", "张三"},
        {"SUM(n)", "0.6"},
        {"COUNT()", "4"},
        {"COUNT(n)", "3"},
        {"AVG(n)", "0.2"},
        {"MAX(n) + MIN(n)", "0.4"},
        {"PAGE# + TOTALPAGES + LINE#", "0"},
        {"True and FALSE", "False"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(eval(QString::fromUtf8(c.expression), ctx).toStdString(), c.expected) << c.expression;
}

TEST(Expression, CompileErrorsPointAtTheFault)
{
    // Positions are zero-based character offsets: "1 +" fails at 3, its end, and "SUM(1 + SUM(n))"
    // fails at 8, the nested SUM.
    const struct {
        const char *text;
        int position;
    } cases[] = {
        {"SUM(1 + SUM(n))", 8}, {"1 +", 3}, {"(1 + 2", 6}, {"NOSUCHFN(1)", 0}, {"'open", 0}, {"1 2", 2}, {"IIF(1, 2)", 0}, {"a $ b", 2}, {"", 0},
    };
    for (const auto &c : cases) {
        try {
            Expression::compile(QString::fromUtf8(c.text), core());
            ADD_FAILURE() << c.text << " compiled";
        } catch (const ExpressionError &e) {
            EXPECT_EQ(e.position(), c.position) << c.text << ": " << e.message().toStdString();
        }
    }
}

TEST(Expression, TextTemplatePartsAndPositions)
{
    TableContext ctx;
    ctx.names.insert(QStringLiteral("qty"), ReportValue::integer(3));
    // Brackets inside a quoted string in an expression are part of the text, so '[多]' comes out
    // with its brackets.
    const TextTemplate t = TextTemplate::compile(QStringLiteral("共 [qty] 件，[IIF(qty > 1, '[多]', '少')]"), core());
    EXPECT_EQ(t.evaluate(ctx).toStdString(), "共 3 件，[多]");
    EXPECT_FALSE(t.isConstant());
    try {
        TextTemplate::compile(QStringLiteral("ab[1 + ]"), core());
        ADD_FAILURE();
    } catch (const ExpressionError &e) {
        EXPECT_EQ(e.position(), 7); // the "]" after "+ " within the whole content
    }
    try {
        TextTemplate::compile(QStringLiteral("x [qty"), core());
        ADD_FAILURE();
    } catch (const ExpressionError &e) {
        // An unclosed bracket is reported at the bracket's own position, 2.
        EXPECT_EQ(e.position(), 2);
    }
}

TEST(Expression, RegisteredFunctionsGetTheirArgumentsUnevaluated)
{
    FunctionRegistry registry;
    registerCoreFunctions(registry);
    QStringList seen;
    registry.add({QStringLiteral("Probe"), QStringLiteral("其它"), QStringLiteral("Probe(a,b,c)|test"), 0, 3,
                  [&seen](const FunctionCall &c) {
                      // argText gives an argument's source text without the surrounding blanks,
                      // and an empty string for an argument that was not given, as the third one
                      // here.
                      seen = {c.argText(0), c.argText(1), c.argText(2)};
                      // Only the second argument is evaluated; the first would fail.
                      return ReportValue::text(c.arg(1).toText() + c.evaluate(QStringLiteral("'!'")).toText());
                  }});
    TableContext ctx;
    ctx.registry = &registry;
    ctx.names.insert(QStringLiteral("qty"), ReportValue::integer(3));
    const Expression e = Expression::compile(QStringLiteral("probe( 1/0 , qty + 1 )"), registry);
    EXPECT_EQ(e.evaluate(ctx).toText().toStdString(), "4!");
    // The source texts come back with their blanks trimmed, e.g. " 1/0 " becomes "1/0".
    EXPECT_EQ(seen, (QStringList{QStringLiteral("1/0"), QStringLiteral("qty + 1"), QString()}));
    // Lookup ignores letter case; the registered spelling is kept.
    ASSERT_NE(registry.find(u"PROBE"), nullptr);
    EXPECT_EQ(registry.find(u"PROBE")->name.toStdString(), "Probe");
}

TEST(Expression, EvaluationErrorsAreReportErrors)
{
    TableContext ctx;
    // Each of these compiles; the failure appears only when it is evaluated.
    for (const char *text : {"1 / 0", "nosuchname", "'abc' * 2", "5 mod 0"}) {
        const Expression e = Expression::compile(QString::fromUtf8(text), core());
        EXPECT_THROW(e.evaluate(ctx), ReportError) << text;
    }
}

TEST(Expression, LongAndDeepInputIsHandled)
{
    TableContext ctx;
    // A 100,000-character expression: compiled and evaluated without recursion trouble.
    QString sum = QStringLiteral("1");
    while (sum.size() < 100000)
        sum += QStringLiteral("+1");
    // The text has 1 + 2k characters and the loop stops at 100001, so k = 50000 and the value is
    // 50001 = (100001 + 1) / 2.
    EXPECT_EQ(eval(sum, ctx).toStdString(), std::to_string((sum.size() + 1) / 2));
    QString text = QStringLiteral("'");
    text += QString(99998, QLatin1Char('x'));
    text += QLatin1Char('\'');
    EXPECT_EQ(eval(text, ctx).size(), 99998);
    // Nesting deeper than the limit is refused, not a stack overflow.
    const QString deep = QString(10000, QLatin1Char('(')) + QLatin1Char('1') + QString(10000, QLatin1Char(')'));
    try {
        Expression::compile(deep, core());
        ADD_FAILURE() << "compiled";
    } catch (const ExpressionError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("嵌套过深"))) << e.message().toStdString();
    }
    // 10000 unary minus signs hit the nesting limit in the same way.
    const QString minus = QString(10000, QLatin1Char('-')) + QLatin1Char('1');
    EXPECT_THROW(Expression::compile(minus, core()), ExpressionError);
}

TEST(TextFormat, NumbersAndDates)
{
    const Case numbers[] = {
        {"0.00", "2.68"}, {"#,##0.00", "2.68"}, {"0", "3"}, {"#.##", "2.68"}, {"0.000", "2.675"}, {"'¥'0.00", "¥2.68"},
    };
    // 2.675 rounds to 2.68 under "0.00" and keeps all three decimals under "0.000".
    for (const Case &c : numbers)
        EXPECT_EQ(formatNumber(QString::fromUtf8(c.expression), 2.675).toStdString(), c.expected) << c.expression;
    EXPECT_EQ(formatNumber(QStringLiteral("#,##0.00"), -1234.5).toStdString(), "-1,234.50");
    // Sections separated by ';' give the positive, negative and zero formats: -3 takes "(0.00)"
    // and becomes "(3.00)", while 0 takes the third section.
    EXPECT_EQ(formatNumber(QStringLiteral("0.00;(0.00);零"), -3).toStdString(), "(3.00)");
    EXPECT_EQ(formatNumber(QStringLiteral("0.00;(0.00);零"), 0).toStdString(), "零");
    // % multiplies by 100: 0.256 becomes 25.6, which rounds to 26%.
    EXPECT_EQ(formatNumber(QStringLiteral("0%"), 0.256).toStdString(), "26%");
    // 999.995 rounds up to 1000.00, and the carry gains a thousands separator.
    EXPECT_EQ(formatNumber(QStringLiteral("#,##0.00"), 999.995).toStdString(), "1,000.00");
    const double day = ReportValue::parseDateTime(QStringLiteral("2026-01-05 08:04:09")).value();
    // In this pattern m is the month and n the minutes; in "hh:mm", m right after h is read as
    // minutes.
    EXPECT_EQ(formatDateTimePattern(QStringLiteral("yy/m/d h:n:s"), day).toStdString(), "26/1/5 8:4:9");
    EXPECT_EQ(formatDateTimePattern(QStringLiteral("hh:mm"), day).toStdString(), "08:04");
    // formatDisplay parses a text value as a number or a date before applying the pattern.
    EXPECT_EQ(formatDisplay(QStringLiteral("#,##0.00"), ReportValue::text(QStringLiteral("1234"))).toStdString(), "1,234.00");
    EXPECT_EQ(formatDisplay(QStringLiteral("yyyy-mm-dd"), ReportValue::text(QStringLiteral("2026-01-05 08:04:09"))).toStdString(),
              "2026-01-05");
}

TEST(ReportValue, DayNumbersAreExactDates)
{
    // Day numbers count days from 1899-12-30, with the fraction giving the time of day: 1900-01-01
    // at noon is 2.5, and -1.25 is 30 hours before day 0.
    EXPECT_EQ(dayNumberFromDateTime(QDateTime(QDate(1899, 12, 30), QTime(0, 0))), 0.0);
    EXPECT_EQ(dayNumberFromDateTime(QDateTime(QDate(1900, 1, 1), QTime(12, 0))), 2.5);
    EXPECT_EQ(dateTimeFromDayNumber(-1.25), QDateTime(QDate(1899, 12, 28), QTime(18, 0)));
    EXPECT_EQ(ReportValue::dateTime(45351.0).toText().toStdString(), "2024-02-29");
    EXPECT_EQ(ReportValue::parseNumber(QStringLiteral(" 12.5 ")).value(), 12.5);
    EXPECT_FALSE(ReportValue::parseNumber(QStringLiteral("inf")).has_value());
    EXPECT_FALSE(ReportValue::parseNumber(QStringLiteral("0x10")).has_value());
    EXPECT_THROW(ReportValue::text(QStringLiteral("abc")).toDouble(), ReportError);
}

TEST(Aggregate, SumsAmountsWithoutDrift)
{
    AggregateAccumulator sum(AggregateKind::Sum);
    for (int i = 0; i < 10000; ++i)
        sum.add(ReportValue::number(0.1));
    // 10000 additions of 0.1 must give exactly 1000, with no accumulated binary error.
    EXPECT_EQ(sum.result().toDouble(), 1000.0);
    // Large amounts where rounding the running double total after each step
    // drifts in the 4th decimal.
    AggregateAccumulator large(AggregateKind::Sum);
    for (int i = 0; i < 10000; ++i)
        large.add(ReportValue::number(123456.7891));
    EXPECT_EQ(large.result().toDouble(), 1234567891.0);
    AggregateAccumulator ints(AggregateKind::Sum);
    ints.add(ReportValue::integer(2));
    ints.add(ReportValue::integer(3));
    // A sum of integers stays an integer value.
    EXPECT_EQ(ints.result(), ReportValue::integer(5));
    AggregateAccumulator avg(AggregateKind::Avg);
    // An average over no values is null rather than zero or an error.
    EXPECT_TRUE(avg.result().isNull());
}

} // namespace
