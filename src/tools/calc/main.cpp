// tallyon-calc: a command-line calculator on the expression evaluator.
#include "expressioneval.h"
#include "generalformat.h"

#include <iostream>
#include <string>
#include <string_view>

namespace {

constexpr std::string_view Usage =
    "Usage: tallyon-calc [EXPRESSION]...\n"
    "Evaluates each EXPRESSION, or each line of standard input when none is\n"
    "given, and prints its value. Definitions (:x=2; :f(x)=x*x;) carry over\n"
    "to the expressions after them. Errors go to standard error with their\n"
    "position; the exit status is 1 when any evaluation failed.\n";

bool isBlankLine(std::string_view line)
{
    return line.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// Evaluates one text in the run's table; false when it failed.
bool evaluateAndPrint(std::string_view text, tallyon::TSymbolTable &symbols)
{
    try {
        const long double value = tallyon::Evaluate(text, symbols);
        std::cout << tallyon::formatGeneral(value) << '\n';
        return true;
    } catch (const tallyon::EExpressionError &e) {
        std::cout.flush();
        if (e.Position() > 0)
            std::cerr << "error at position " << e.Position() << ": " << e.Message() << '\n';
        else
            std::cerr << "error: " << e.Message() << '\n';
    } catch (const std::runtime_error &e) {
        std::cout.flush();
        std::cerr << "error: " << e.what() << '\n';
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        std::cout << Usage;
        return 0;
    }
    // One table for the run: definitions carry over to later expressions.
    tallyon::TSymbolTable symbols;
    tallyon::DefineStandardSymbols(symbols);
    bool failed = false;
    if (argc > 1) {
        for (int i = 1; i < argc; ++i)
            failed = !evaluateAndPrint(argv[i], symbols) || failed;
    } else {
        // Blank lines are skipped so that a stray empty line is not an error.
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!isBlankLine(line))
                failed = !evaluateAndPrint(line, symbols) || failed;
        }
    }
    return failed ? 1 : 0;
}
