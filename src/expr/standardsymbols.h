// The built-in values and functions.
#pragma once

#include "symboltable.h"

namespace tallyon {

/// Defines the standard values ("pi", "e", "inf", "kb", "Mb", "Gb"), the
/// mathematical functions, the numeric functions "num.argmin", "num.min",
/// "num.root", "num.solve" and their starting point "num.Guess" in the table,
/// replacing symbols of the same names.
void DefineStandardSymbols(TSymbolTable &table);

} // namespace tallyon
