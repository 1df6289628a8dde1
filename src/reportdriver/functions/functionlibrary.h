// The report function library: the 52 functions templates call beside the
// engine's core functions (word and position functions, conversions, SQL
// literal builders, date arithmetic, capital numerals, full-width text and
// the QR link encryption), registered with the engine's function registry.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace tallyon::report {

class FunctionRegistry;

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

/// The key DES uses when a template gives none (the second argument's text
/// is empty). Defaults to the shared QR link key; the program hands the
/// configured one to the driver (SetLinkKeyFRP). Not for use while a report
/// is being prepared on another thread.
void setLinkKey(const QString &key);
QString linkKey();

} // namespace tallyon::report
