// The expression evaluator: a single pass over the text with one small
// operand-operator stack per nesting level; no tokens are built.
#include "expressioneval.h"

#include "exprchars.h"

#include <array>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <locale.h>

namespace tallyon {

namespace {

using namespace exprchars;

// Work allowed for the evaluations nested in one top-level evaluation
// (stored expressions, function bodies, numeric searches), counted as the
// characters evaluated plus a fixed cost per evaluation, which is high
// because a search point that fails costs an exception. Nested numeric
// searches or definitions that double each other grow without bound; this
// stops them within a fraction of a second, and still allows some 60,000
// nested evaluations: six numeric searches that run to their limit, or a
// hundred that converge.
constexpr long long WorkBudget = 16'000'000;
constexpr long long WorkPerEvaluation = 256;

// The evaluator is not thread-safe (its default table is shared), but these
// counters are per thread so that separate tables in separate threads work.
thread_local int t_nesting = 0;
thread_local long long t_work = 0;

constexpr std::array<std::uint8_t, 256> makePrecedences()
{
    std::array<std::uint8_t, 256> p{};
    p['|'] = 1;
    p['&'] = 1;
    p['='] = 2;
    p['#'] = 2;
    p['>'] = 2;
    p['<'] = 2;
    p['+'] = 3;
    p['-'] = 3;
    p['/'] = 4;
    p['*'] = 4;
    p['%'] = 4;
    p['^'] = 5;
    return p;
}

constexpr std::array<std::uint8_t, 256> Precedences = makePrecedences();

int precedence(char c)
{
    return Precedences[static_cast<unsigned char>(c)];
}

// Sets the floating-point unit to its defaults for one top-level evaluation:
// extended precision, round to nearest, every exception masked, so division
// by zero and overflow give IEEE results and an invalid operation gives a
// NaN that the evaluator reports. The caller's settings, and then also its
// exception flags, come back on destruction.
//
// Saving and loading the whole environment costs more than evaluating a bill
// amount, so when the caller already runs with those defaults (the normal
// case) nothing is saved or changed; the evaluation then leaves its sticky
// exception flags like any other arithmetic does.
class FloatingPointScope
{
public:
    FloatingPointScope()
    {
        m_changed = !isDefaultEnvironment();
        if (m_changed) {
            fegetenv(&m_saved);
            fesetenv(FE_DFL_ENV);
        }
    }
    ~FloatingPointScope()
    {
        if (m_changed)
            fesetenv(&m_saved);
    }
    FloatingPointScope(const FloatingPointScope &) = delete;
    FloatingPointScope &operator=(const FloatingPointScope &) = delete;

private:
    static bool isDefaultEnvironment()
    {
#if defined(__x86_64__) || defined(__i386__)
        // x87: all exceptions masked, 64-bit mantissa, round to nearest.
        // SSE: all exceptions masked, round to nearest, no flush to zero.
        constexpr std::uint16_t DefaultControl = 0x037f;
        constexpr std::uint32_t DefaultMxcsr = 0x1f80;
        constexpr std::uint32_t MxcsrFlags = 0x3f;
        std::uint16_t control = 0;
        std::uint32_t mxcsr = 0;
        asm volatile("fnstcw %0" : "=m"(control));
        asm volatile("stmxcsr %0" : "=m"(mxcsr));
        return control == DefaultControl && (mxcsr & ~MxcsrFlags) == DefaultMxcsr;
#else
        return false;
#endif
    }

    bool m_changed = false;
    fenv_t m_saved;
};

// Counts one nesting level for the lifetime of the object.
class NestingLevel
{
public:
    explicit NestingLevel(int position)
    {
        if (t_nesting >= MaxExpressionNesting)
            throw EExpressionLimit("算式嵌套太深", position);
        ++t_nesting;
    }
    ~NestingLevel() { --t_nesting; }
    NestingLevel(const NestingLevel &) = delete;
    NestingLevel &operator=(const NestingLevel &) = delete;
};

// Number texts are read in the "C" locale whatever the program's locale is
// (Qt programs set the user's), so "." is always the decimal separator.
locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

// 10^0 .. 10^27 are exact in the 64-bit mantissa (5^27 < 2^64).
constexpr int MaxExactPower = 27;

constexpr std::array<long double, MaxExactPower + 1> makePowersOfTen()
{
    std::array<long double, MaxExactPower + 1> p{};
    long double v = 1;
    for (auto &x : p) {
        x = v;
        v *= 10;
    }
    return p;
}

constexpr std::array<long double, MaxExactPower + 1> PowersOfTen = makePowersOfTen();

// Reads a decimal number text: optional "-", digits with at most one decimal
// separator ("." or ","), at least one digit, optional exponent. Returns
// false when the text is not such a number.
bool readDecimal(std::string_view text, long double &value)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++i;

    // Up to 19 significant digits fit an unsigned 64-bit integer exactly.
    std::uint64_t mantissa = 0;
    int significant = 0;
    int exponent = 0;
    bool anyDigit = false;
    bool separatorSeen = false;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (isDigit(c)) {
            anyDigit = true;
            if (mantissa == 0 && c == '0') {
                // A leading zero only shifts the digits after the separator.
                if (separatorSeen)
                    --exponent;
                continue;
            }
            // Digits beyond the 19th leave the exact path below.
            if (significant < 19) {
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
                if (separatorSeen)
                    --exponent;
            }
            ++significant;
        } else if ((c == '.' || c == ',') && !separatorSeen) {
            separatorSeen = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return false;

    long long written = 0;
    if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
        ++i;
        bool negativeExponent = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            negativeExponent = text[i++] == '-';
        if (i >= text.size() || !isDigit(text[i]))
            return false;
        for (; i < text.size() && isDigit(text[i]); ++i) {
            if (written < 1'000'000)
                written = written * 10 + (text[i] - '0');
        }
        if (negativeExponent)
            written = -written;
    }
    if (i != text.size())
        return false;

    const long long scale = exponent + written;
    if (mantissa == 0) {
        value = negative ? -0.0L : 0.0L;
        return true;
    }
    if (significant <= 19 && scale >= -MaxExactPower && scale <= MaxExactPower) {
        // Both operands exact, so one correctly rounded operation.
        const long double m = static_cast<long double>(mantissa);
        value = scale >= 0 ? m * PowersOfTen[static_cast<std::size_t>(scale)]
                           : m / PowersOfTen[static_cast<std::size_t>(-scale)];
    } else {
        std::string copy(text);
        for (char &c : copy) {
            if (c == ',')
                c = '.';
        }
        value = strtold_l(copy.c_str(), nullptr, cLocale());
        return true;
    }
    if (negative)
        value = -value;
    return true;
}

long double intPower(long double base, long double exponent)
{
    // Square and multiply: a whole exponent up to 2^31 - 1 needs at most 31
    // squarings.
    auto n = static_cast<std::uint64_t>(std::fabs(exponent));
    long double result = 1;
    while (n != 0) {
        if (n & 1)
            result *= base;
        n >>= 1;
        if (n != 0)
            base *= base;
    }
    return exponent < 0 ? 1 / result : result;
}

long double power(long double a, long double b)
{
    if (b == 0)
        return 1;
    if (a == 0 && b > 0)
        return 0;
    if (b == std::trunc(b) && std::fabs(b) <= 2147483647.0L)
        return intPower(a, b);
    return std::exp(b * std::log(a));
}

bool equalWithTolerance(long double a, long double b)
{
    if (a == b)
        return true;
    // An infinity equals only itself; the relative tolerance would make
    // +inf and -inf equal.
    if (std::isinf(a) || std::isinf(b))
        return false;
    return std::fabs(a - b) <= std::fmin(std::fabs(a), std::fabs(b)) * 1e-16L;
}

long double combine(char op, long double a, long double b)
{
    switch (op) {
    case '+':
        return a + b;
    case '-':
        return a - b;
    case '*':
        return a * b;
    case '/':
        return a / b;
    case '%': {
        const long double q = a / b;
        return (q - std::trunc(q)) * b;
    }
    case '^':
        return power(a, b);
    case '=':
        return equalWithTolerance(a, b) ? 1 : 0;
    case '#':
        return equalWithTolerance(a, b) ? 0 : 1;
    case '<':
        return a < b && !equalWithTolerance(a, b) ? 1 : 0;
    case '>':
        return a > b && !equalWithTolerance(a, b) ? 1 : 0;
    case '&':
        return a != 0 && b != 0 ? 1 : 0;
    case '|':
        return a != 0 || b != 0 ? 1 : 0;
    }
    return 0;
}

// The character at the index for an error message: a whole UTF-8 sequence
// when one starts there, so the message stays valid text.
std::string characterAt(std::string_view text, std::size_t index)
{
    const auto lead = static_cast<unsigned char>(text[index]);
    std::size_t length = 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
        length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
        length = 4;
    if (index + length > text.size())
        length = 1;
    for (std::size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[index + k]) & 0xC0) != 0x80)
            length = 1;
    }
    return std::string(text.substr(index, length));
}

class Parser
{
public:
    Parser(std::string_view text, TSymbolTable &table) : m_text(text), m_table(table) {}

    long double parseExpression();

private:
    struct Entry {
        long double value;
        char op;
    };

    // 1-based position of the next character, as errors report it.
    int position() const { return static_cast<int>(m_index) + 1; }
    bool atEnd() const { return m_index >= m_text.size(); }
    void skipBlanks() { exprchars::skipBlanks(m_text, m_index); }
    void expect(char c);
    void reduce(Entry *stack, int &top, int minPrecedence);
    long double parseOperand();
    long double parseNumber();
    long double parseName();
    void parseDefinition();
    std::string_view readBody();

    std::string_view m_text;
    TSymbolTable &m_table;
    std::size_t m_index = 0;
};

void Parser::expect(char c)
{
    if (atEnd() || m_text[m_index] != c)
        throw EExpressionError(std::string("此处应为“") + c + "”", position());
    ++m_index;
}

long double Parser::parseExpression()
{
    NestingLevel level(position());
    // Precedences rise strictly from the bottom entry (precedence 0) to the
    // top, so five levels of operators need at most six entries.
    Entry stack[6];
    int top = 0;
    stack[0] = {0, ' '};
    int count = 0;
    char pending = '+';

    skipBlanks();
    while (!atEnd() && m_text[m_index] != ')' && m_text[m_index] != ';') {
        const char c = m_text[m_index];
        if (c == ':') {
            ++m_index;
            parseDefinition();
            skipBlanks();
            continue;
        }
        if (precedence(c) != 0) {
            // A leading sign applies to the bottom value 0: -5 is 0 - 5.
            if (count == 0 && c != '+' && c != '-')
                throw EExpressionError("不应出现的字符“" + characterAt(m_text, m_index) + "”", position());
            pending = c;
            ++m_index;
            skipBlanks();
        } else if (count != 0) {
            throw EExpressionError("此处应为运算符", position());
        }
        const long double value = parseOperand();
        reduce(stack, top, precedence(pending));
        stack[++top] = {value, pending};
        ++count;
        skipBlanks();
    }
    if (count == 0)
        throw EExpressionError("此处应为数值", position());
    reduce(stack, top, 1);
    if (!atEnd())
        ++m_index;
    return stack[0].value;
}

void Parser::reduce(Entry *stack, int &top, int minPrecedence)
{
    while (precedence(stack[top].op) >= minPrecedence) {
        const char op = stack[top].op;
        const long double result = combine(op, stack[top - 1].value, stack[top].value);
        if (std::isnan(result)) {
            // The additive and logical operators pass the invalid operation
            // on without a position; the others tie it to the position.
            if (op == '+' || op == '-' || op == '&' || op == '|')
                throw std::runtime_error(InvalidOperationMessage);
            throw EExpressionError(InvalidOperationMessage, position());
        }
        stack[top - 1].value = result;
        --top;
    }
}

long double Parser::parseOperand()
{
    if (atEnd())
        throw EExpressionError("此处应为数值", position());
    const char c = m_text[m_index];
    if (isDigit(c) || c == '$' || c == ',' || c == '.' || c == '-')
        return parseNumber();
    if (c == '(') {
        ++m_index;
        return parseExpression();
    }
    if (isNameStart(c))
        return parseName();
    throw EExpressionError("不应出现的字符“" + characterAt(m_text, m_index) + "”", position());
}

long double Parser::parseNumber()
{
    const std::size_t start = m_index;
    const auto isHex = [](char h) {
        return isDigit(h) || (h >= 'A' && h <= 'F') || (h >= 'a' && h <= 'f');
    };
    if (m_text[m_index] == '$' && m_index + 1 < m_text.size() && isHex(m_text[m_index + 1])) {
        // A 32-bit signed integer in hexadecimal: $FFFFFFFF is -1.
        std::uint64_t value = 0;
        bool tooLong = false;
        for (++m_index; m_index < m_text.size() && isHex(m_text[m_index]); ++m_index) {
            const char h = m_text[m_index];
            const int digit = isDigit(h) ? h - '0' : (h | 0x20) - 'a' + 10;
            value = value * 16 + static_cast<std::uint64_t>(digit);
            if (value > 0xFFFFFFFFu) {
                tooLong = true;
                value = 0;
            }
        }
        if (tooLong)
            throw EExpressionError("数字格式不正确", position());
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    }

    // The first character always belongs to the number; a sign continues it
    // only right after the exponent letter.
    ++m_index;
    while (!atEnd()) {
        const char c = m_text[m_index];
        if (isDigit(c) || c == ',' || c == '.' || c == 'E' || c == 'e'
            || ((c == '+' || c == '-') && (m_text[m_index - 1] == 'E' || m_text[m_index - 1] == 'e')))
            ++m_index;
        else
            break;
    }
    long double value = 0;
    if (!readDecimal(m_text.substr(start, m_index - start), value))
        throw EExpressionError("数字格式不正确", position());
    return value;
}

long double Parser::parseName()
{
    const std::string_view name = readName(m_text, m_index);
    TSymbol *symbol = m_table.Find(name);
    if (!symbol)
        throw EExpressionError("未定义的名称“" + std::string(name) + "”", position());

    switch (symbol->Kind()) {
    case TSymbolKind::Value:
        return static_cast<TSymbolValue *>(symbol)->Value();

    case TSymbolKind::Expression: {
        // A share keeps the symbol alive if its body redefines its name.
        const std::shared_ptr<TSymbol> shared = m_table.Share(name);
        try {
            return static_cast<TSymbolExpression &>(*shared).Evaluate(m_table);
        } catch (const EExpressionLimit &e) {
            throw EExpressionLimit(e.Message(), position());
        }
    }

    case TSymbolKind::Function: {
        const std::shared_ptr<TSymbol> shared = m_table.Share(name);
        expect('(');
        long double argument = 0;
        try {
            argument = parseExpression();
        } catch (const EExpressionLimit &) {
            throw;
        } catch (const std::runtime_error &e) {
            throw EExpressionError(e.what(), position() - 1);
        }
        try {
            return static_cast<TSymbolFunction &>(*shared).Evaluate(m_table, argument);
        } catch (const EExpressionLimit &e) {
            throw EExpressionLimit(e.Message(), position());
        } catch (const std::runtime_error &e) {
            throw EExpressionError(e.what(), position() - 1);
        }
    }

    case TSymbolKind::Symbolic: {
        const std::shared_ptr<TSymbol> shared = m_table.Share(name);
        expect('(');
        skipBlanks();
        int functionPosition = position();
        // The function advances the position; errors after that count from
        // where it stopped.
        const auto follow = [&] {
            const auto index = static_cast<std::size_t>(std::max(functionPosition - 1, 0));
            m_index = std::max(m_index, std::min(index, m_text.size()));
        };
        long double value = 0;
        try {
            value = static_cast<TSymbolicFunction &>(*shared).Evaluate(m_text, functionPosition, m_table);
        } catch (const EExpressionLimit &e) {
            follow();
            throw EExpressionLimit(e.Message(), position());
        } catch (const EExpressionError &) {
            throw;
        } catch (const std::runtime_error &e) {
            follow();
            throw EExpressionError(e.what(), position() - 1);
        }
        follow();
        skipBlanks();
        expect(')');
        return value;
    }
    }
    throw EExpressionError("未定义的名称“" + std::string(name) + "”", position());
}

// The text after "=" up to and including the next ";", or to the end.
std::string_view Parser::readBody()
{
    const std::size_t start = m_index;
    while (!atEnd() && m_text[m_index] != ';')
        ++m_index;
    if (!atEnd())
        ++m_index;
    return m_text.substr(start, m_index - start);
}

void Parser::parseDefinition()
{
    skipBlanks();
    if (atEnd() || !isNameStart(m_text[m_index]))
        throw EExpressionError("此处应为名称", position());
    const std::string_view name = readName(m_text, m_index);
    skipBlanks();

    if (!atEnd() && m_text[m_index] == '=') {
        ++m_index;
        const long double value = parseExpression();
        m_table.Define(name, std::make_unique<TSymbolValue>(value));
        return;
    }
    if (atEnd() || m_text[m_index] != '(')
        throw EExpressionError("此处应为“=”或“(”", position());

    ++m_index;
    skipBlanks();
    if (!atEnd() && m_text[m_index] == ')') {
        ++m_index;
        skipBlanks();
        expect('=');
        skipBlanks();
        const int bodyPosition = position();
        const std::string_view body = readBody();
        m_table.Define(name, std::make_unique<TSymbolExpression>(body, bodyPosition));
        return;
    }
    if (atEnd() || !isNameStart(m_text[m_index]))
        throw EExpressionError("此处应为名称", position());
    const std::string_view parameter = readName(m_text, m_index);
    skipBlanks();
    expect(')');
    skipBlanks();
    expect('=');
    skipBlanks();
    const int bodyPosition = position();
    const std::string_view body = readBody();
    m_table.Define(name, std::make_unique<TExpressionFunction>(std::string(parameter), bodyPosition, body));
}

} // namespace

long double Evaluate(std::string_view text, TSymbolTable &symbols)
{
    if (text.empty())
        throw EExpressionError("算式为空", 0);
    if (t_nesting == 0) {
        FloatingPointScope scope;
        t_work = 0;
        return Parser(text, symbols).parseExpression();
    }
    t_work += WorkPerEvaluation + static_cast<long long>(text.size());
    if (t_work > WorkBudget)
        throw EExpressionLimit("算式太复杂，无法计算", 0);
    return Parser(text, symbols).parseExpression();
}

} // namespace tallyon
