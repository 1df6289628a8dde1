// The print handler of the program: opens the print screen on the main
// window's overlay for a screen's print call.
#pragma once

#include "printrequest.h"

#include <QString>

namespace tallyon {

class TfmMain;
class TfrPrintItem;

/// Shows request on main's overlay with the driver at driverPath: the
/// print screen that is open for the same screen is reused, otherwise a new
/// one is opened. A driver that cannot be loaded is reported with the error
/// box ("Unable to Load libpagewell.so") and nothing opens; null is
/// returned then.
TfrPrintItem *openPrintScreen(TfmMain &main, const PrintRequest &request, const QString &driverPath);

/// The handler for ProgramContext::setPrintHandler: openPrintScreen on the
/// main window with the driver in programDir.
PrintHandler makePrintHandler(const QString &programDir);

} // namespace tallyon
