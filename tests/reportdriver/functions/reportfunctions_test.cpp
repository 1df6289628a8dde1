// The report function library evaluated through report expressions: the
// table of cases (the functions' rules and their edge cases), report
// errors, names in any case, and bad input that must end in a value or a
// report error.
#include "functiontest.h"

#include "reporterror.h"
#include "reporttext.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace tallyon::report::test {
namespace {

// One row of the table: an expression evaluated with no variables, and its result written as
// describe() spells it.
struct Case {
    const char *expression;
    const char *expected; // as describe() spells it
};

// clang-format off
const Case kCases[] = {
    // Words: runs of non-delimiters.
    {"WORDCOUNT('a,,b', ',')", "2"},
    {"WORDPOSITION(2, 'a,,b', ',')", "4"},
    {"EXTRACTWORD(3, 'a,,b', ',')", "''"},
    {"WORDPOSITION(0, 'a b', ' ')", "0"},
    {"WORDPOSITION(1, ',,a', ',')", "3"},
    {"EXTRACTWORD(2, '张三;李四;', ';')", "'李四'"},
    {"WORDCOUNT('中,文,,', ',')", "2"},
    {"WORDCOUNT('a b;c', ' ;')", "3"},
    {"ISWORDPRESENT('b', 'a b', ' ')", "True"},
    {"ISWORDPRESENT('B', 'a b', ' ')", "False"},
    {"ISWORDPRESENT('a b', 'a b', ' ')", "False"},
    {"ISWORDPRESENT('李四', '张三 李四', ' ')", "True"},
    // Occurrences.
    {"NPOS('a', 'banana', 2)", "4"},
    {"NPOS('aa', 'aaaa', 2)", "2"},
    {"NPOS('aa', 'aaaa', 3)", "3"},
    {"NPOS('aa', 'aaaa', 4)", "0"},
    {"NPOS('a', 'banana', 0)", "0"},
    {"NPOS('', 'abc', 1)", "0"},
    {"NPOS('三', '张三李三', 2)", "4"},
    {"ENDPOS('abcabc', 'bc')", "5"},
    {"ENDPOS('ab', 'abc')", "0"},
    {"ENDPOS('abc', 'x')", "0"},
    {"ENDPOS('aaaa', 'aa')", "3"},
    {"ENDPOS('张三张三', '张')", "3"},
    {"REPLACESTR('aaa', 'aa', 'b')", "'ba'"},
    {"REPLACESTR('abc', '', 'x')", "'abc'"},
    {"REPLACESTR('a-b-c', '-', '')", "'abc'"},
    {"REPLACESTR('张三张三', '三', '四')", "'张四张四'"},
    {"REPLICATE('ab', 3)", "'ababab'"},
    {"REPLICATE('ab', -1)", "''"},
    {"REPLICATE('中', 2)", "'中中'"},
    // Padding: the trimmed text, the pad repeated whole.
    {"PADLEFT(' ab ', 5, '*')", "'***ab'"},
    {"PADCENTER('ab', 6, '*')", "'**ab**'"},
    {"PADCENTER('ab', 6, ' ')", "'ab    '"},
    {"PADCENTER('abc', 8, '*')", "'**abc***'"},
    {"PADCENTER('abcdef', 2, '*')", "'abcdef'"},
    {"PADLEFT('ab', -5, '*')", "'ab'"},
    {"PADLEFT('ab', 5, '12')", "'121212ab'"},
    {"PADLEFT('ab', 5, '')", "'ab'"},
    {"PADRIGHT(' ab', 4, '-')", "'ab--'"},
    // Copies count characters.
    {"RIGHTCOPY('abc', 5)", "''"},
    {"LEFTCOPY('abc', 5)", "'abc'"},
    {"LEFTCOPY('abc', -1)", "''"},
    {"RIGHTCOPY('abc', 3)", "'abc'"},
    {"RIGHTCOPY('abc', 0)", "''"},
    {"DELETE('abcdef', 2, 3)", "'aef'"},
    {"DELETE('abc', 0, 1)", "'abc'"},
    {"DELETE('abc', 4, 1)", "'abc'"},
    {"DELETE('abc', 2, 100)", "'a'"},
    {"DELETE('abc', 2, -1)", "'abc'"},
    {"INSERT('-', 'abcd', 3)", "'ab-cd'"},
    {"INSERT('-', 'ab', 0)", "'-ab'"},
    {"INSERT('-', 'ab', 9)", "'ab-'"},
    {"COMPARESTR('abc', 'abd')", "3"},
    {"COMPARESTR('ab', 'abc')", "3"},
    {"COMPARESTR('abc', 'abc')", "0"},
    {"COMPARESTR('', '')", "0"},
    {"COMPARESTR('张三', '张四')", "2"},
    {"TRIMRIGHT(' a ' + CHR(9)) + '|'", "' a|'"},
    {"TRIMLEFT(CHR(10) + ' a ') + '|'", "'a |'"},
    {"TRIMLEFT('　a')", "'　a'"},
    // Characters are code points.
    {"CHR(65)", "'A'"},
    {"CHR(20013)", "'中'"},
    {"CHR(-1)", "''"},
    {"CHR(55296)", "''"},
    {"CHR(1114112)", "''"},
    {"ORD('中')", "20013"},
    {"ORD('A')", "65"},
    {"ORD('')", "'0'"},
    // Conversions.
    {"DATETOSTR('2024-03-05 10:20:30')", "'2024-03-05'"},
    {"TIMETOSTR('2024-03-05 10:20:30')", "'10:20:30'"},
    {"VALIDINT('12')", "True"},
    {"VALIDINT('12a')", "False"},
    {"VALIDINT(' -7 ')", "True"},
    {"VALIDINT('$1F')", "True"},
    {"VALIDINT('2147483648')", "False"},
    {"VALIDINT('-2147483648')", "True"},
    {"VALIDINT('')", "False"},
    {"VALIDINT('1.5')", "False"},
    {"VALIDFLOAT('-1.5e3')", "True"},
    {"VALIDFLOAT('1,5')", "False"},
    {"VALIDFLOAT('')", "False"},
    {"VALIDFLOAT('inf')", "False"},
    {"ISRANGENUM(1, 10, 10)", "True"},
    {"ISRANGENUM(1, 10, 10.5)", "False"},
    {"ISRANGENUM(10, 1, 5)", "False"},
    {"STRTOFLOATDEF('1.5', 0)", "f:1.5"},
    {"STRTOFLOATDEF('x', '无')", "'无'"},
    {"STRTOINTDEF('42', 0)", "42"},
    {"STRTOINTDEF('x', 7)", "7"},
    {"STRTOINTDEF('$1F', 0)", "31"},
    {"STRTOINT(' -42 ')", "-42"},
    {"STRTOFLOAT('2.50')", "f:2.5"},
    // SQL literal builders.
    {"CREATEDATE('2024-3-5')", "''2024-03-05''"},
    {"CREATEDATE('2024-02-30')", "'null'"},
    {"CREATEDATE('2024-03-05 10:00')", "'null'"},
    {"CREATEDATE('')", "'null'"},
    {"CREATESTR('   ')", "'null'"},
    {"CREATESTR('O''Neil')", "''O'Neil''"},
    {"CREATESTR(' a ')", "'' a ''"},
    {"CREATENUM(' 1.5 ')", "' 1.5 '"},
    {"CREATENUM('')", "'null'"},
    // Dates.
    {"INCMONTH('2023-01-31', 1)", "d:2023-02-28"},
    {"INCMONTH('2024-01-31', 1)", "d:2024-02-29"},
    {"INCMONTH('2024-01-15', -1)", "d:2023-12-15"},
    {"INCMONTH('2024-01-15', -13)", "d:2022-12-15"},
    {"INCMONTH('2024-01-15', 12)", "d:2025-01-15"},
    {"INCMONTH('2024-03-31 08:00', 11)", "d:2025-02-28 08:00:00"},
    {"INCTIME(0, '-1;0;0;0')", "d:1899-12-30 23:00:00"},
    {"INCTIME('2024-03-05 23:30', '1;15;0;0')", "d:2024-03-06 00:45:00"},
    {"INCTIME('2024-03-05', '49;0;0;0')", "d:2024-03-07 01:00:00"},
    {"INCTIME('2024-03-05', '0;0;0;-1000')", "d:2024-03-04 23:59:59"},
    {"INCDATE('2024-01-31', '1;1;0')", "d:2024-03-01"},
    {"INCDATE('2024-03-05 10:30', '0;0;1')", "d:2025-03-05 10:30:00"},
    {"INCDATE('2024-01-15', ' 1 ; -1 ; 1 ')", "d:2024-12-16"},
    {"INCDATE('2024-01-15', '1;;2;3')", "d:2027-03-16"},
    {"DAYSPEfrONTH(2024, 2)", "29"},
    {"DAYSPEfrONTH(2023, 2)", "28"},
    {"DAYSPEfrONTH(1900, 2)", "28"},
    {"DAYSPEfrONTH(2000, 2)", "29"},
    {"DAYSPERMONTH(2024, 4)", "30"},
    {"FIRSTDAYOFNEXTMONTH('2024-12-15 10:00')", "d:2025-01-01"},
    {"FIRSTDAYOFPREVMONTH('2024-01-15')", "d:2023-12-01"},
    {"LASTDAYOFPREVMONTH('2024-03-15')", "d:2024-02-29"},
    {"INCDAY('2024-02-28', 2)", "d:2024-03-01"},
    {"INCDAY('2024-02-28 12:00', 0.5)", "d:2024-02-29"},
    {"INCYEAY('2024-02-29', 1)", "d:2025-02-28"},
    {"INCYEAR('2024-02-29', 4)", "d:2028-02-29"},
    {"ISRANGEDATE('2024-01-01', '2024-12-31', '2024-06-30')", "True"},
    {"ISRANGEDATE('2024-01-01', '2024-12-31', '2025-01-01')", "False"},
    {"STRTODATEDEF('2024-02-29', 0)", "d:2024-02-29"},
    {"STRTODATEDEF('2023-02-29', '无')", "'无'"},
    {"VALIDDATE('2024-02-29')", "True"},
    {"VALIDDATE('2023-02-29')", "False"},
    {"VALIDDATE('abc')", "False"},
    {"ISLEAPYEAR(1900)", "False"},
    {"ISLEAPYEAR(2000)", "True"},
    {"ISLEAPYEAR(2024)", "True"},
    {"ISLEAPYEAR(2023)", "False"},
    // Nothing computed: the preset "0".
    {"SWAP(1, 2)", "'0'"},
    {"SWAP()", "'0'"},
    {"DATEDIFF('2024-01-01', '2024-03-05', '')", "'0'"},
    {"DATEDIFF(unknown, names, here)", "'0'"},
    // Capital numerals.
    {"CurrToBigNum(0)", "'零整'"},
    {"CurrToBigNum(10)", "'拾圆整'"},
    {"CurrToBigNum(101)", "'壹佰零壹圆整'"},
    {"CurrToBigNum(10001)", "'壹万零壹圆整'"},
    {"CurrToBigNum(100000)", "'拾万圆整'"},
    {"CurrToBigNum(1.05)", "'壹圆零角伍分'"},
    {"CurrToBigNum(0.5)", "'伍角整'"},
    {"CurrToBigNum(12.34)", "'拾贰圆叁角肆分'"},
    {"CurrToBigNum(-12.3)", "'负拾贰圆叁角整'"},
    {"CurrToBigNum(100010000)", "'壹亿零壹万圆整'"},
    {"CurrToBigNum(10000100)", "'壹仟万零壹佰圆整'"},
    {"CurrToBigNum(0.05)", "'零角伍分'"},
    {"CurrToBigNum(0.001)", "'零角零分壹厘整'"},
    {"CurrToBigNum(110)", "'壹佰壹拾圆整'"},
    {"CurrToBigNum(20.5)", "'贰拾圆伍角整'"},
    {"CurrToBigNum(1000000001)", "'拾亿零壹圆整'"},
    {"CurrToBigNum(1000000000000)", "'壹兆圆整'"},
    {"CurrToBigNum(-0.5)", "'负伍角整'"},
    {"CurrToBigNum(0.005)", "'零角零分伍厘整'"},   // 0.5 cents: half to even gives 0
    {"CurrToBigNum(0.015)", "'零角壹分伍厘'"},     // 1.5 cents: 2
    {"CurrToBigNum(0.00004)", "'零整'"},           // below the fourth decimal
    {"CurrToBigNum('1234.5678')", "'壹仟贰佰叁拾肆圆伍角陆分柒厘捌'"},
    // Digits and full width.
    {"GetNumFromStr('x1a.5', 1 = 1)", "'1A.5'"},
    {"GetNumFromStr('x1a.5', 1 = 0)", "'1.5'"},
    {"GetNumFromStr('tel: 0571-88', 0)", "'057188'"},
    {"StrToGBText('A b.')", "'Ａ　ｂ。'"},
    {"GBTextToStr('Ａ　ｂ。')", "'A b.'"},
    {"StrToGBText('$~!会员')", "'＄～！会员'"},
    {"GBTextToStr('＄～．￥')", "'$~．￥'"},
};
// clang-format on

class ReportFunctions : public ::testing::Test {
protected:
    // Builds the static registry before the first test of the suite runs.
    static void SetUpTestSuite() { libraryRegistry(); }
};

TEST_F(ReportFunctions, TableOfCases)
{
    // Each row runs on its own. SCOPED_TRACE shows the expression in any failure message.
    for (const Case &c : kCases) {
        const QString expression = QString::fromUtf8(c.expression);
        SCOPED_TRACE(c.expression);
        try {
            // describe puts the type into the comparison, so the whole number 12, f:12 and the
            // text '12' are all different results.
            EXPECT_EQ(describe(evaluate(expression)), QString::fromUtf8(c.expected));
        } catch (const ReportError &e) {
            // A report error fails only this row, and the loop goes on, so every failing row is
            // reported in one run.
            ADD_FAILURE() << "report error: " << e.message().toStdString();
        }
    }
}

TEST_F(ReportFunctions, ReportErrorsNameTheFunction)
{
    // An expression that must throw ReportError, and a fragment its message must contain.
    struct ErrorCase {
        const char *expression;
        const char *messagePart;
    };
    // Fragments name the function, the bad argument or the missing item. For example, INCDATE
    // needs three ';' items, so '1;2' reports item 3 missing; INCTIME needs four, so '1;2;3'
    // reports item 4.
    const ErrorCase cases[] = {
        {"STRTOINT('12a')", "STRTOINT: '12a'"},
        {"STRTOINT('2147483648')", "STRTOINT"},
        {"STRTOFLOAT('1,5')", "STRTOFLOAT: '1,5'"},
        {"DAYSPEfrONTH(2024, 13)", "DAYSPEfrONTH: 月份 13"},
        {"DAYSPERMONTH(2024, 0)", "DAYSPERMONTH: 月份 0"},
        {"INCDATE('2024-01-01', '1;2')", "INCDATE: '1;2' 缺少第 3 项"},
        {"INCDATE('2024-01-01', '')", "缺少第 1 项"},
        {"INCDATE('2024-01-01', 'a;b;c')", "'a' 不是整数"},
        {"INCDATE('2024-01-01', '1;2;3.5')", "'3.5' 不是整数"},
        {"INCTIME('2024-01-01', '1;2;3')", "INCTIME: '1;2;3' 缺少第 4 项"},
        {"INCYEAY('9999-06-01', 1)", "INCYEAY: 日期超出范围"},
        {"INCMONTH('0001-01-15', -1)", "日期超出范围"},
        {"INCDAY('9999-12-31', 1)", "INCDAY: 日期超出范围"},
        {"INCTIME('9999-12-31 23:00', '1;0;0;0')", "日期超出范围"},
        {"DATETOSTR(1000000000)", "DATETOSTR: 日期超出范围"},
        {"FIRSTDAYOFNEXTMONTH('9999-12-01')", "日期超出范围"},
        {"LASTDAYOFPREVMONTH('0001-01-05')", "日期超出范围"},
        {"PADLEFT('a', 'x', '*')", "PADLEFT"},
        {"LEFTCOPY('abc', 'many')", "LEFTCOPY"},
        {"REPLICATE('ab', 2000000000)", "REPLICATE 的结果超过"},
        {"REPLICATE('a', 10000000000)", "超出整数范围"},
        {"PADRIGHT('a', 2000000000, '-')", "PADRIGHT 的结果超过"},
        {"CurrToBigNum('abc')", "CurrToBigNum"},
        {"CurrToBigNum(10000000000000000)", "金额超出范围"},
        {"WORDPOSITION('x', 'a b', ' ')", "WORDPOSITION"},
        {"INCDATE('x', '1;1;1')", "INCDATE: 'x' 不是有效的日期"},
    };
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.expression);
        try {
            const ReportValue v = evaluate(QString::fromUtf8(c.expression));
            // A returned value is itself a failure, and the described value is shown.
            ADD_FAILURE() << "no error, value " << describe(v).toStdString();
        } catch (const ReportError &e) {
            // contains rather than equality, so the message may carry more text around the
            // fragment.
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart))) << e.message().toStdString();
        }
    }
}

TEST_F(ReportFunctions, ChineseTextIsCutAtCharacterBoundaries)
{
    // Two characters outside the Basic Multilingual Plane (two UTF-16 units
    // each) among common ones: a byte or unit count would split them.
    VariableContext context;
    // Four characters in six UTF-16 units: the first and third are surrogate pairs. Positions and
    // lengths in the cases count characters; RIGHTCOPY(name, 2) takes the last two characters,
    // which are three units.
    context.variables.insert(QStringLiteral("name"), ReportValue::text(QStringLiteral("𠀂张𡒄三")));
    struct Cut {
        const char *expression, *expected;
    };
    // ORD gives one code point for a surrogate pair, and CHR turns it back into the same two-unit
    // character.
    const Cut cases[] = {
        {"COPY('张三丰', 2, 1)", "'三'"},
        {"COPY('会员张三', 3, 2)", "'张三'"},
        {"PADLEFT('张三', 4, '*')", "'**张三'"},
        {"PADRIGHT('张三', 3, '　')", "'张三　'"},
        {"PADLEFT(name, 6, '*')", "'**𠀂张𡒄三'"},
        {"PADCENTER(name, 8, '-')", "'--𠀂张𡒄三--'"},
        {"LEFTCOPY(name, 1)", "'𠀂'"},
        {"RIGHTCOPY(name, 2)", "'𡒄三'"},
        {"DELETE(name, 2, 2)", "'𠀂三'"},
        {"INSERT('·', name, 2)", "'𠀂·张𡒄三'"},
        {"EXTRACTWORD(2, name, '张')", "'𡒄三'"},
        {"WORDPOSITION(2, name, '张')", "3"},
        {"NPOS('三', name, 1)", "4"},
        {"ENDPOS(name, '𡒄')", "3"},
        {"COMPARESTR(name, '𠀂张𡒄四')", "4"},
        {"ORD(name)", "131074"},
        {"CHR(ORD(RIGHTCOPY(name, 2)))", "'𡒄'"},
        {"REPLICATE(LEFTCOPY(name, 1), 2)", "'𠀂𠀂'"},
    };
    for (const Cut &c : cases) {
        SCOPED_TRACE(c.expression);
        // Evaluated with name bound in the context. Other names would raise the context's
        // unknown-name error.
        EXPECT_EQ(describe(evaluate(QString::fromUtf8(c.expression), context)), QString::fromUtf8(c.expected));
    }
}

TEST_F(ReportFunctions, FullWidthRoundTrip)
{
    QString ascii;
    // Every printable ASCII character from 32 to 126: 95 characters, hence the left(95) and
    // mid(95) below.
    for (char16_t c = 32; c <= 126; ++c)
        ascii.append(QChar(c));
    // A tab, a newline, Chinese text and a surrogate pair follow. They must pass through
    // toFullWidth unchanged.
    const QString mixed = ascii + QStringLiteral("会员\t张三\n𠀂");
    const QString wide = text::toFullWidth(mixed);
    // No printable ASCII character is left, and the others are untouched.
    for (const QChar c : wide.left(95))
        EXPECT_GT(c.unicode(), 126) << "left as it was: " << int(c.unicode());
    EXPECT_EQ(wide.mid(95), QStringLiteral("会员\t张三\n𠀂"));
    // fromFullWidth must give back exactly the mixed input, so the conversion is one-to-one on
    // these characters.
    EXPECT_EQ(text::fromFullWidth(wide), mixed);

    VariableContext context;
    context.variables.insert(QStringLiteral("s"), ReportValue::text(mixed));
    // The report functions must give the same round trip and the same wide text as the text::
    // helpers.
    EXPECT_EQ(evaluate(QStringLiteral("GBTextToStr(StrToGBText(s))"), context).toText(), mixed);
    EXPECT_EQ(evaluate(QStringLiteral("StrToGBText(s)"), context).toText(), wide);
}

TEST_F(ReportFunctions, EveryNameIsCalledInAnyLetterCase)
{
    const auto &docs = functionLibraryDocs();
    // 52 documented entries, while RegisteredInOrderWithDescriptions lists 54 names including the
    // two aliases.
    ASSERT_EQ(docs.size(), 52u);
    for (const FunctionDoc &d : docs) {
        SCOPED_TRACE(d.name.toStdString());
        // Each example must start with the exact name and "(" so the argument part can be split
        // off and reused with the name's case changed.
        ASSERT_TRUE(d.example.startsWith(d.name + QLatin1Char('('))) << d.example.toStdString();
        const QString args = d.example.mid(d.name.size());
        // The result of the example as written is the reference for the lower-case and upper-case
        // calls below.
        const ReportValue asRegistered = evaluate(d.example);
        EXPECT_EQ(describe(evaluate(d.name.toLower() + args)), describe(asRegistered));
        EXPECT_EQ(describe(evaluate(d.name.toUpper() + args)), describe(asRegistered));
    }
    // The aliases call the same bodies.
    EXPECT_EQ(describe(evaluate(QStringLiteral("incyear('2024-02-29', 1)"))),
              describe(evaluate(QStringLiteral("incyeay('2024-02-29', 1)"))));
    // Each alias, written in lower case, gives the same described value as its listed function
    // with the same arguments.
    EXPECT_EQ(describe(evaluate(QStringLiteral("dayspermonth(2023, 2)"))),
              describe(evaluate(QStringLiteral("dayspefronth(2023, 2)"))));
}

TEST_F(ReportFunctions, RegisteredInOrderWithDescriptions)
{
    // The 52 in their fixed order, then the two aliases.
    const QStringList expected =
        QStringLiteral("WORDPOSITION EXTRACTWORD WORDCOUNT ISWORDPRESENT NPOS REPLACESTR REPLICATE PADLEFT PADRIGHT "
                       "PADCENTER ENDPOS LEFTCOPY RIGHTCOPY DELETE INSERT COMPARESTR TRIMRIGHT TRIMLEFT DATETOSTR "
                       "TIMETOSTR CHR VALIDINT VALIDFLOAT ISRANGENUM STRTOFLOATDEF STRTOINTDEF STRTOINT STRTOFLOAT "
                       "CREATEDATE CREATESTR CREATENUM DATEDIFF INCDATE INCTIME DAYSPEfrONTH FIRSTDAYOFNEXTMONTH "
                       "FIRSTDAYOFPREVMONTH LASTDAYOFPREVMONTH INCDAY INCYEAY ISRANGEDATE STRTODATEDEF VALIDDATE "
                       "INCMONTH ISLEAPYEAR SWAP ORD CurrToBigNum GetNumFromStr StrToGBText GBTextToStr DES INCYEAR "
                       "DAYSPERMONTH")
            .split(QLatin1Char(' '));
    // The 52 functions plus the two aliases.
    ASSERT_EQ(expected.size(), 54);
    EXPECT_EQ(functionLibraryNames(), expected);

    // The registry holds them in that order, after the core functions.
    QStringList registered;
    // The filter skips core functions. The library's names must then come out in exactly the
    // expected order, aliases last.
    for (const FunctionInfo *f : libraryRegistry().functions()) {
        if (expected.contains(f->name))
            registered << f->name;
    }
    EXPECT_EQ(registered, expected);

    struct Described {
        const char *name, *category, *text;
    };
    // Each text is a fragment of the description, checked with contains, next to an exact category
    // match.
    const Described described[] = {
        {"WORDPOSITION", "字符串", "WordPosition(<Value>,<String>,<Char>)||Returns position of word number <WordNo>"},
        {"INSERT", "字符串", "Insert(<String>,<String>,<Value>)|把子字符串中 <SubStr> 插入到字符串 <String>中 ，"},
        {"ORD", "数学", "Ord(<Code>)|得到数字<Chr>所表示的ASCII 代码."},
        {"DAYSPEfrONTH", "日期/时间", "DaysPefronth(<Year>,<Month>)|Returns days in the given month"},
        {"INCYEAY", "日期/时间", "IncYear(<Date>,<Number>)|Increments the date <Date> by given number of years"},
        {"SWAP", "其它", "Swap(<var var1>,<var var2>)| 交换变量 var1 and var2. （本程序中不交换任何值，结果总是 0）"},
        {"DATEDIFF", "日期/时间", "in fofrat days;months;years. （本程序中不计算差值，结果总是 0）"},
        {"CurrToBigNum", "字符串", " 将阿拉伯数字(<Number>) 转成中文数字字串"},
        {"DES", "字符串", "des(<String>)|按约定KEY加密."},
    };
    for (const Described &d : described) {
        SCOPED_TRACE(d.name);
        const FunctionInfo *f = libraryRegistry().find(QString::fromUtf8(d.name));
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->category, QString::fromUtf8(d.category));
        EXPECT_TRUE(f->description.contains(QString::fromUtf8(d.text))) << f->description.toStdString();
    }
    // Accepted in lower case for the registered INCYEAR. The listed name INCYEAY is not an alias.
    EXPECT_TRUE(isFunctionLibraryAlias(QStringLiteral("incyear")));
    EXPECT_FALSE(isFunctionLibraryAlias(QStringLiteral("INCYEAY")));
    // The aliases are called like their functions but listed once, under
    // the function's own name.
    for (const char *name : {"INCYEAR", "DAYSPERMONTH"})
        EXPECT_FALSE(libraryRegistry().find(QString::fromLatin1(name))->listed) << name;
    // listed decides which entries appear under their own name. Both aliases are hidden, and their
    // target INCYEAY is not.
    EXPECT_TRUE(libraryRegistry().find(QStringLiteral("INCYEAY"))->listed);
}

// Every function with every kind of awkward argument in every place: a
// million-character text, a long run of one letter (the worst case of a
// naive search), negative and huge numbers, a non-number, an empty text and
// a date far out of range. Each call gives a value or a report error.
TEST_F(ReportFunctions, BadInputGivesAValueOrAReportError)
{
    VariableContext context;
    // Seven characters: two letters, a comma, a Chinese character, a space, a semicolon and a
    // digit. The last three delimiters match the ',; ' set used below.
    QString pattern = QStringLiteral("ab,中 ;1");
    QString big;
    big.reserve(1000000);
    // Repeated until the text reaches a million characters, then cut to exactly 1000000.
    while (big.size() < 1000000)
        big += pattern;
    big.truncate(1000000);
    context.variables.insert(QStringLiteral("big"), ReportValue::text(big));
    // run is a million 'a's. halfrun is 500000 'a's then a 'b'; searching it in run + 'b' is the
    // worst case for a naive search.
    context.variables.insert(QStringLiteral("run"), ReportValue::text(QString(1000000, QLatin1Char('a'))));
    context.variables.insert(QStringLiteral("halfrun"),
                             ReportValue::text(QString(500000, QLatin1Char('a')) + QLatin1Char('b')));
    // Each entry is an expression put into one argument slot: the long texts, negative and huge
    // numbers, the int maximum, a non-number, empty text and a date with a five-digit year.
    const QStringList awkward = {
        QStringLiteral("big"),           QStringLiteral("run"),   QStringLiteral("halfrun"), QStringLiteral("-5"),
        QStringLiteral("2147483647"),    QStringLiteral("1e300"), QStringLiteral("'x'"),     QStringLiteral("''"),
        QStringLiteral("'99999-01-01'"), QStringLiteral("-1e9"),
    };
    // Ordinary values for the other two slots: a date, a number and a text with a ';' separator.
    const QStringList plain = {QStringLiteral("'2024-01-31'"), QStringLiteral("3"), QStringLiteral("'a;b'")};

    int values = 0, errors = 0;
    // Every library name, times 3 slots, times 10 awkward values: 54 × 3 × 10 = 1620 calls.
    for (const QString &name : functionLibraryNames()) {
        for (int slot = 0; slot < 3; ++slot) {
            for (const QString &odd : awkward) {
                QStringList args = plain;
                args[slot] = odd;
                // For example, slot 1 with "-5" gives NAME('2024-01-31', -5, 'a;b'). Functions
                // taking fewer arguments get extra ones, which may lead to a report error.
                const QString call = name + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
                try {
                    const ReportValue v = evaluate(call, context);
                    // No value may be longer than twice text::kMaxResultLength characters.
                    EXPECT_LE(v.toText().size(), 2 * text::kMaxResultLength) << call.toStdString();
                    ++values;
                } catch (const ReportError &e) {
                    // Every report error must carry a message.
                    EXPECT_FALSE(e.message().isEmpty()) << call.toStdString();
                    ++errors;
                }
            }
        }
    }
    // Both outcomes occur; the point is that every call returned.
    EXPECT_GT(values, 0);
    // Both counters must be positive, so the awkward set reaches both outcomes.
    EXPECT_GT(errors, 0);

    // Long texts still give the right answers, in linear time.
    EXPECT_EQ(evaluate(QStringLiteral("NPOS(halfrun, run + 'b', 1)"), context).toInt(), 500001);
    // Matches overlap. In a million 'a's, the 999999th "aa" starts at position 999999, the last
    // place one fits.
    EXPECT_EQ(evaluate(QStringLiteral("NPOS('aa', run, 999999)"), context).toInt(), 999999);
    // ENDPOS gives the 1-based start of the last occurrence. A 999999-character run of 'a' fits in
    // a million 'a's at 1 and 2, so the result is 2.
    EXPECT_EQ(evaluate(QStringLiteral("ENDPOS(run, LEFTCOPY(run, 999999))"), context).toInt(), 2);
    // Each "ab,中 ;1" holds "中" and "1", which runs on into the next "ab".
    EXPECT_EQ(evaluate(QStringLiteral("WORDCOUNT(big, ',; ')"), context).toInt(), 2 * (1000000 / 7) + 1);
    // 'zz' occurs nowhere, so the whole million characters are scanned and the result is False.
    EXPECT_EQ(evaluate(QStringLiteral("ISWORDPRESENT('zz', big, ',; ')"), context).toBool(), false);
    // Replacement runs left to right without overlap, so a million 'a's become 500000 'b's.
    EXPECT_EQ(evaluate(QStringLiteral("LENGTH(REPLACESTR(run, 'aa', 'b'))"), context).toInt(), 500000);
    // A text whose encryption would pass the length limit.
    EXPECT_THROW(evaluate(QStringLiteral("DES(REPLICATE('中', 2000000))"), context), ReportError);
    // Hex gives two digits per byte. "str=" plus a million one-byte letters is 1000004 bytes,
    // padded to whole 8-byte blocks: 1000008 bytes.
    EXPECT_EQ(evaluate(QStringLiteral("LENGTH(DES(run))"), context).toInt(), 2 * 1000008);
}

} // namespace
} // namespace tallyon::report::test
