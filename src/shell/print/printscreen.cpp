// Opening the print screen for a print call.
#include "printscreen.h"

#include "navigator.h"
#include "pagewelllibrary.h"
#include "programcontext.h"
#include "tallyonapplication.h"
#include "tfrprintitem.h"

namespace tallyon {

TfrPrintItem *openPrintScreen(ProgramContext &context, const PrintRequest &request, const QString &driverPath)
{
    PagewellLibrary *driver = nullptr;
    try {
        driver = &PagewellLibrary::load(driverPath);
    } catch (const DriverLoadError &e) {
        reportError(QString::fromUtf8(e.what()));
        return nullptr;
    }
    // Links a template prints with DES then open on the shop's landing page
    // (an empty key keeps the driver's built-in one).
    if (driver->SetLinkKeyFRP) {
        const QString key = context.qrLinks().key;
        driver->SetLinkKeyFRP(&key);
    }
    Navigator &navigation = context.navigation();
    auto *screen = qobject_cast<TfrPrintItem *>(navigation.currentOverlay());
    const bool reuse = screen && screen->isVisible() && screen->ownerScreen() == request.requester;
    if (!reuse) {
        screen = navigation.openOverlay<TfrPrintItem>([&](QWidget *panel) {
            return new TfrPrintItem(context, *driver, navigation.overlayHost(), request.requester, panel);
        });
    }
    if (screen)
        screen->ShowReport(request.templateName, request.data, request.variables);
    return screen;
}

PrintHandler makePrintHandler(ProgramContext &context, const QString &programDir)
{
    return [&context, driverPath = pagewellPath(programDir)](const PrintRequest &request) {
        if (context.navigation().overlayHost())
            openPrintScreen(context, request, driverPath);
    };
}

} // namespace tallyon
