// The report function library: the 52 functions templates call beside the
// engine's core functions (word and position functions, conversions, SQL
// literal builders, date arithmetic, capital numerals, full-width text and
// the QR link encryption), registered with the engine's function registry.
#pragma once

#include "functionregistry.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace tallyon::report {


/// What the reference page says about a function beyond its registered
/// description: its arguments, its result and an example expression (the
/// page shows the example's value as the library computes it).
struct FunctionDoc {
    QString name;
    QString arguments;
    QString result;
    QString example;
};

/// Adds the library's functions to registry in their fixed order (the
/// function's number is its position among them), then the aliases
/// INCYEAR and DAYSPERMONTH; names match in any letter case. Registering
/// twice replaces the functions in place. Call before templates are
/// compiled (the driver does it when it is loaded).
void registerFunctionLibrary(FunctionRegistry &registry);

/// The library's names in registration order: the 52 functions, then the
/// two aliases.
QStringList functionLibraryNames();
/// Whether name (any case) is one of the aliases (registered unlisted: the
/// designer's list leaves them out, their targets carry the description).
bool isFunctionLibraryAlias(const QString &name);

/// Arguments, result and example of each function (aliases excluded), in
/// registration order.
const std::vector<FunctionDoc> &functionLibraryDocs();

/// A new registry with the core functions and the library's: what the
/// driver, the designer and the report tool prepare templates with. DES
/// without a key of its own uses the link key of the run (EvalContext::
/// linkKey; RenderOptions::linkKey), the shared QR link key where that is
/// empty.
FunctionRegistry standardFunctionRegistry();

} // namespace tallyon::report
