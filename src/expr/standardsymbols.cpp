// The built-in values and functions, and the process-wide default table.
#include "standardsymbols.h"

#include "expressionerror.h"
#include "optimizationfunction.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>

namespace tallyon {

namespace {

constexpr long double Pi = 3.1415926535897932385L;
constexpr long double Ln2 = 0.6931471805599453094172321214581765680755L;
// The value arctanh returns at and beyond ±1.
constexpr long double LargeExtended = 1.1E4932L;
// Above this, e^(2x) overflows and tanh is ±1 to full precision.
constexpr long double TanhLimit = 5678.22249441322L;

[[noreturn]] void invalidOperation()
{
    // This error carries only a message and no position, unlike the EExpressionError thrown for
    // faults in the text.
    throw std::runtime_error(InvalidOperationMessage);
}

// A whole number converted to an integer type of the given range: beyond the
// range the conversion is an invalid operation, as the processor's integer
// store reports it, instead of a silently wrapped value.
long double checkedWhole(long double whole, long double low, long double high)
{
    // The test is written as a negated conjunction so that NaN, which fails both comparisons, is
    // refused as well.
    if (!(whole >= low && whole <= high))
        invalidOperation();
    return whole;
}

long double checkedInt32(long double whole)
{
    // This is the 32-bit signed range; ceil and floor use it, while round uses the 64-bit range.
    return checkedWhole(whole, -2147483648.0L, 2147483647.0L);
}

// Nearest whole number, halves to the even neighbour, independent of the
// rounding mode; a 64-bit integer.
long double roundHalfEven(long double x)
{
    if (!std::isfinite(x))
        invalidOperation();
    const long double down = std::floor(x);
    const long double fraction = x - down; // exact: both share x's last bit
    long double whole = down + 1;
    // Halves go to the even neighbour. 2.5 has down 2 (even), so the result is 2. 3.5 has down 3
    // (odd), so the result is 4. -2.5 has down -3 (odd), so the result is -2.
    if (fraction < 0.5L || (fraction == 0.5L && std::fmod(down, 2.0L) == 0))
        whole = down;
    return checkedWhole(whole, -9223372036854775808.0L, 9223372036854775807.0L);
}

std::mt19937_64 &randomEngine()
{
    // A single engine is seeded once from random_device on first use, and rand and randn draw from
    // it.
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}

// Uniform in [0, 1): 63 random bits fit the 64-bit mantissa exactly.
long double uniform()
{
    // The shift keeps the top 63 bits. Multiplying by 2^-63 gives at most (2^63-1)/2^63, which is
    // below 1.
    return static_cast<long double>(randomEngine()() >> 1) * 0x1p-63L;
}

long double sinRoutine(long double x) { return std::sin(x); }
long double cosRoutine(long double x) { return std::cos(x); }
long double arctanRoutine(long double x) { return std::atan(x); }

long double arccosRoutine(long double x)
{
    // The term sqrt((1+x)(1-x)) equals sqrt(1-x²), the sine of the angle. For |x| > 1 the product
    // is negative and the square root yields NaN.
    return std::atan2(std::sqrt((1 + x) * (1 - x)), x);
}

long double arcsinRoutine(long double x)
{
    return std::atan2(x, std::sqrt((1 + x) * (1 - x)));
}

long double tanRoutine(long double x) { return std::tan(x); }
long double cotRoutine(long double x) { return 1 / std::tan(x); }
long double sinhRoutine(long double x) { return (std::exp(x) - std::exp(-x)) / 2; }
long double coshRoutine(long double x) { return (std::exp(x) + std::exp(-x)) / 2; }

long double tanhRoutine(long double x)
{
    if (x > TanhLimit)
        return 1;
    if (x < -TanhLimit)
        return -1;
    // As an example, x = 0 gives (1-1)/(1+1) = 0.
    const long double e2x = std::exp(2 * x);
    return (e2x - 1) / (e2x + 1);
}

long double arccoshRoutine(long double x)
{
    // Arguments at or below 1 return 0 rather than NaN.
    if (x <= 1)
        return 0;
    // For large x, x+sqrt(x²-1) is about 2x, so ln 2 + ln x avoids overflowing (x-1)(x+1).
    if (x > 1e10L)
        return Ln2 + std::log(x);
    return std::log(x + std::sqrt((x - 1) * (x + 1)));
}

long double arcsinhRoutine(long double x)
{
    if (x == 0)
        return 0;
    const long double a = std::fabs(x);
    // The same large-argument shortcut is applied to the magnitude, and the sign is restored
    // afterwards.
    const long double r = a > 1e10L ? Ln2 + std::log(a) : std::asinh(a);
    return x < 0 ? -r : r;
}

long double arctanhRoutine(long double x)
{
    if (x == 0)
        return 0;
    const long double a = std::fabs(x);
    // At and beyond |x| = 1, the result is LargeExtended carrying the sign of x, instead of an
    // infinity or NaN.
    const long double r = a >= 1 ? LargeExtended : 0.5L * std::log((1 + a) / (1 - a));
    return x < 0 ? -r : r;
}

long double log10Routine(long double x) { return std::log10(x); }
long double log2Routine(long double x) { return std::log2(x); }
long double lnRoutine(long double x) { return std::log(x); }
long double sqrtRoutine(long double x) { return std::sqrt(x); }
long double expRoutine(long double x) { return std::exp(x); }

long double facRoutine(long double x)
{
    // The negated test also refuses NaN.
    if (!(x >= 0))
        throw std::runtime_error("无定义");
    const long double n = roundHalfEven(x);
    // Values within 1e-6 of a whole number are accepted: 5.0000001 gives 120, while 5.1 is
    // refused.
    if (std::fabs(x - n) > 1e-6L)
        throw std::runtime_error("无定义");
    // Once the product overflows it stays +inf, so stop there: n may be huge.
    long double product = 1;
    // The loop ends at the first infinite product, so a huge n does not run through every factor.
    for (long double i = 2; i <= n && !std::isinf(product); ++i)
        product *= i;
    return product;
}

long double absRoutine(long double x) { return std::fabs(x); }
long double ceilRoutine(long double x) { return checkedInt32(std::ceil(x)); }
long double floorRoutine(long double x) { return checkedInt32(std::floor(x)); }
long double roundRoutine(long double x) { return roundHalfEven(x); }
// The result keeps the sign of x: frac(-2.75) is -0.75.
long double fracRoutine(long double x) { return x - std::trunc(x); }
// The result lies in [0, x) for positive x; for negative x it lies in (x, 0].
long double randRoutine(long double x) { return x * uniform(); }

// Polar method: a point uniform in the unit disc gives a normal deviate.
long double randnRoutine(long double x)
{
    long double u = 0;
    long double s = 0;
    do {
        u = 2 * uniform() - 1;
        const long double v = 2 * uniform() - 1;
        s = u * u + v * v;
    } while (s >= 1 || s == 0);
    // The normal deviate is scaled by x, which acts as the standard deviation.
    return x * u * std::sqrt(-2 * std::log(s) / s);
}

// Reads the decimal digits of x (rounded to a whole number) as binary digits.
long double binRoutine(long double x)
{
    std::string digits;
    if (!std::isfinite(x)) {
        // These letter strings fail the digit check below and so produce the invalid-binary error.
        digits = std::isnan(x) ? "NAN" : (x > 0 ? "INF" : "-INF");
    } else {
        const long double whole = std::round(x);
        // Values this large cannot have 16 digits, so they are refused before the conversion to
        // long long.
        if (std::fabs(whole) >= 1e17L) {
            throw std::runtime_error("二进制数最多16位");
        }
        // A negative value keeps its "-", which the digit check below refuses.
        digits = std::to_string(static_cast<long long>(whole));
    }
    if (digits.size() > 16)
        throw std::runtime_error("二进制数最多16位");
    long double value = 0;
    for (char c : digits) {
        if (c != '0' && c != '1')
            throw std::runtime_error("二进制数无效");
        // Example: 101 gives ((0·2+1)·2+0)·2+1 = 5.
        value = value * 2 + (c - '0');
    }
    return value;
}

struct StandardValue {
    const char *name;
    long double value;
};

struct StandardFunction {
    const char *name;
    TStandardFunction::RoutineType routine;
    const char *description;
};

} // namespace

void DefineStandardSymbols(TSymbolTable &table)
{
    // Each value is stored in the caller's table under its name, as a TSymbolValue.
    const StandardValue values[] = {
        {"pi", Pi},     {"e", std::exp(1.0L)}, {"inf", HUGE_VALL},
        {"kb", 1024.0L}, {"Mb", 1048576.0L},     {"Gb", 1073741824.0L},
    };
    for (const StandardValue &v : values)
        table.Define(v.name, std::make_unique<TSymbolValue>(v.value));

    const StandardFunction functions[] = {
        {"sin", sinRoutine, ""},
        {"cos", cosRoutine, ""},
        {"arctan", arctanRoutine, ""},
        {"arccos", arccosRoutine, ""},
        {"arcsin", arcsinRoutine, ""},
        {"tan", tanRoutine, ""},
        {"cot", cotRoutine, ""},
        {"sinh", sinhRoutine, ""},
        {"cosh", coshRoutine, ""},
        {"tanh", tanhRoutine, ""},
        {"arccosh", arccoshRoutine, ""},
        {"arcsinh", arcsinhRoutine, ""},
        {"arctanh", arctanhRoutine, ""},
        {"log10", log10Routine, "Base 10 logarithm"},
        {"log2", log2Routine, "Base 2 logarithm"},
        {"ln", lnRoutine, "Base e logarithm"},
        {"sqrt", sqrtRoutine, "Square root"},
        {"exp", expRoutine, "e^x"},
        {"fac", facRoutine, "x!"},
        {"abs", absRoutine, "|x|"},
        {"ceil", ceilRoutine, "Rounds up toward positive infinity"},
        {"floor", floorRoutine, "Rounds toward negative infinity"},
        {"round", roundRoutine, "Round to nearest integer"},
        {"frac", fracRoutine, "Fractional part of real number"},
        {"rand", randRoutine, "Random number in [0;x["},
        {"randn", randnRoutine, "Gaussian random number, StdDev=x"},
        {"bin", binRoutine, "Convert binary number"},
    };
    // Each routine is wrapped with its description; the trigonometric and hyperbolic entries have
    // empty descriptions.
    for (const StandardFunction &f : functions)
        table.Define(f.name, std::make_unique<TStandardFunction>(f.routine, f.description));

    table.Define("num.argmin", std::make_unique<TOptimizationFunction>(TOptimizationMode::ArgMin));
    table.Define("num.min", std::make_unique<TOptimizationFunction>(TOptimizationMode::Min));
    table.Define("num.root", std::make_unique<TOptimizationFunction>(TOptimizationMode::Root));
    table.Define("num.solve", std::make_unique<TOptimizationFunction>(TOptimizationMode::Solve));
    // This is the starting point read by the four num.* functions above. It is stored as a
    // TParameterValue rather than a TSymbolValue.
    table.Define("num.Guess", std::make_unique<TParameterValue>(0.500000001L));
}

} // namespace tallyon
