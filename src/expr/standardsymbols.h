// The built-in values and functions, and the process-wide default table.
#pragma once

#include "symboltable.h"

namespace tallyon {

/// Defines the standard values ("pi", "e", "inf", "kb", "Mb", "Gb"), the
/// mathematical functions, the numeric functions "num.argmin", "num.min",
/// "num.root", "num.solve" and their starting point "num.Guess" in the table,
/// replacing symbols of the same names.
void DefineStandardSymbols(TSymbolTable &table);

/// The table Evaluate uses when given none: the standard symbols, plus every
/// definition made by texts evaluated in it. Created on first use, freed at
/// program end. Not thread-safe, like everything that evaluates in it.
TSymbolTable &DefaultSymbols();

} // namespace tallyon
