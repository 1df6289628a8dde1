// Fuzz target: arbitrary text through the expression evaluator. An
// evaluation may fail with an error; it must never crash, hang, or leave a
// stored expression or function marked as running.
#include "expressioneval.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

bool anySymbolBusy(const tallyon::TSymbolTable &table)
{
    for (int i = 0; i < table.Count(); ++i) {
        const tallyon::TSymbol *symbol = table.Symbol(i);
        if (const auto *expression = dynamic_cast<const tallyon::TSymbolExpression *>(symbol)) {
            if (expression->Busy())
                return true;
        } else if (const auto *function = dynamic_cast<const tallyon::TExpressionFunction *>(symbol)) {
            if (function->Busy())
                return true;
        }
    }
    return false;
}

void evaluate(std::string_view text, tallyon::TSymbolTable &table)
{
    try {
        tallyon::Evaluate(text, table);
    } catch (const tallyon::EExpressionError &) {
    } catch (const std::runtime_error &) {
        // Plain errors without a position (∞ − ∞ and the like) are allowed too.
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    tallyon::TSymbolTable table;
    tallyon::DefineStandardSymbols(table);
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    // Twice in the same table: the second run sees the definitions of the first.
    evaluate(text, table);
    evaluate(text, table);
    if (anySymbolBusy(table))
        __builtin_trap();
    return 0;
}
