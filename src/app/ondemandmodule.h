// Modules of the program's library folder that the program loads when one
// of their screens or commands is first used, so that no start maps them
// or the libraries they need.
#pragma once

#include <QString>
#include <QtGlobal>

namespace tallyon {

/// The entry of moduleName (a file of the library folder), the module
/// loaded and kept on the first call. nullptr after an error box headed
/// failure, with the loader's reason, when the module or the entry cannot
/// be had; with why given, no box: the reason is put there instead.
QFunctionPointer onDemandEntry(const char *moduleName, const char *entry, const QString &failure,
                               QString *why = nullptr);

} // namespace tallyon
