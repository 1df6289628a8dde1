// The print handler of the program: opens the print screen on the main
// window's overlay for a screen's print call.
#pragma once

#include "printrequest.h"

#include <QString>

namespace tallyon {

class ProgramContext;
class TfrPrintItem;

/// Shows request on the overlay of the context's navigation with the driver
/// at driverPath: the
/// print screen that is open for the same screen is reused, otherwise a new
/// one is opened. A driver that cannot be loaded is reported with the error
/// box ("Unable to Load libpagewell.so") and nothing opens; null is
/// returned then.
TfrPrintItem *openPrintScreen(ProgramContext &context, const PrintRequest &request, const QString &driverPath);

/// The handler for context.setPrintHandler: openPrintScreen in context with
/// the driver in programDir, while a main window shows the overlays.
PrintHandler makePrintHandler(ProgramContext &context, const QString &programDir);

} // namespace tallyon
