// PagewellLibrary: the report driver libpagewell.so, loaded by full path
// from the program folder with its entries looked up by name. A loaded
// library stays for the rest of the process.
#pragma once

#include "pagewellapi.h"

#include <QString>

#include <stdexcept>

namespace tallyon {

/// The driver cannot be loaded; the message is "Unable to Load
/// libpagewell.so".
class DriverLoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct PagewellLibrary {
    QString path;
    pagewell::ShowFRPFn ShowFRP = nullptr;
    pagewell::NextFRPFn NextFRP = nullptr;
    pagewell::PrevFRPFn PrevFRP = nullptr;
    pagewell::PrintFRPFn PrintFRP = nullptr;
    pagewell::ZoomFRPFn ZoomFRP = nullptr;
    pagewell::SetBoundsFn SetBounds = nullptr;
    pagewell::DesgnFRPFn DesgnFRP = nullptr;
    pagewell::SetPgSizeFn setPgSize = nullptr;
    pagewell::SetLinkKeyFRPFn SetLinkKeyFRP = nullptr;
    pagewell::SaveTemplateFRPFn SaveTemplateFRP = nullptr;
    pagewell::RestoreTemplateFRPFn RestoreTemplateFRP = nullptr;

    /// The library at path, loaded on the first call for that path and kept
    /// loaded. Throws DriverLoadError when the file is missing or not a
    /// loadable library; an entry that is missing stays null.
    static PagewellLibrary &load(const QString &path);
    /// The message of a failed load.
    static QString loadErrorText();
};

/// The driver's path in a program folder.
QString pagewellPath(const QString &programDir);

} // namespace tallyon
