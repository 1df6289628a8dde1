// The evaluator against muparser on the same texts, each parsed and evaluated
// from its text on every iteration, as the bill editor uses it.
#include "expressioneval.h"

#include <benchmark/benchmark.h>
#include <muParser.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Text {
    const char *label;
    const char *text;
};

// Bill amounts as the bill editor collects them, then longer mixed texts
// that both languages read alike.
const Text Texts[] = {
    {"bill, 1 group", "(2*15)"},
    {"bill, 3 groups", "(1*30)+(2*12.5)+(3*8.8)"},
    {"bill, 6 groups", "(1*128)+(3*9.9)+(10*0.5)+(2*45)+(1*12.8)+(4*3.75)"},
    {"arithmetic, nested", "((((1+2)*3-4)/5+6)*7-8)/9+10*(11-12/(13+14))"},
    {"arithmetic, long", "3.5*(2+4.25)/(1.5-0.25)*7-12/(3+5)+2*(4-1.5)*(6+2)-100/7*0.125+99.99*3"},
    {"functions", "sqrt(2)*sin(0.5)+cos(0.25)/3-(4.5*(2+3.25))/7+exp(1.5)-ln(10)*abs(-3.25)"},
};

void BM_Evaluate(benchmark::State &state)
{
    const Text &t = Texts[state.range(0)];
    tallyon::TSymbolTable table;
    tallyon::DefineStandardSymbols(table);
    const std::string text = t.text;
    for (auto _ : state)
        benchmark::DoNotOptimize(tallyon::Evaluate(text, table));
    state.SetLabel(t.label);
}

void BM_Muparser(benchmark::State &state)
{
    const Text &t = Texts[state.range(0)];
    mu::Parser parser;
    const std::string text = t.text;
    for (auto _ : state) {
        // SetExpr drops the compiled form, so Eval parses the text again.
        parser.SetExpr(text);
        benchmark::DoNotOptimize(parser.Eval());
    }
    state.SetLabel(t.label);
}

// Both must compute the same values, or the comparison means nothing.
void checkSameValues()
{
    mu::Parser parser;
    tallyon::TSymbolTable table;
    tallyon::DefineStandardSymbols(table);
    for (const Text &t : Texts) {
        parser.SetExpr(t.text);
        const double theirs = parser.Eval();
        const double ours = static_cast<double>(tallyon::Evaluate(t.text, table));
        if (std::fabs(theirs - ours) > 1e-9 * std::fabs(ours)) {
            std::fprintf(stderr, "%s: %.17g here, %.17g in muparser\n", t.text, ours, theirs);
            std::exit(1);
        }
    }
}

constexpr int TextCount = static_cast<int>(std::size(Texts));

BENCHMARK(BM_Evaluate)->DenseRange(0, TextCount - 1);
BENCHMARK(BM_Muparser)->DenseRange(0, TextCount - 1);

} // namespace

int main(int argc, char **argv)
{
    checkSameValues();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
