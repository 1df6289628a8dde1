// Opening the print screen for a print call.
#include "printscreen.h"

#include "pagewelllibrary.h"
#include "programcontext.h"
#include "tallyonapplication.h"
#include "tfmmain.h"
#include "tfrprintitem.h"

namespace tallyon {

TfrPrintItem *openPrintScreen(TfmMain &main, const PrintRequest &request, const QString &driverPath)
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
        const QString key = main.context().qrLinks().key;
        driver->SetLinkKeyFRP(&key);
    }
    auto *screen = qobject_cast<TfrPrintItem *>(main.CurrentOverlay());
    const bool reuse = screen && screen->isVisible() && screen->ownerScreen() == request.requester;
    if (!reuse) {
        screen = main.openOverlay<TfrPrintItem>([&](QWidget *panel) {
            return new TfrPrintItem(main.context(), *driver, &main, request.requester, panel);
        });
    }
    if (screen)
        screen->ShowReport(request.templateName, request.data, request.variables);
    return screen;
}

PrintHandler makePrintHandler(const QString &programDir)
{
    return [driverPath = pagewellPath(programDir)](const PrintRequest &request) {
        if (TfmMain *main = TfmMain::instance())
            openPrintScreen(*main, request, driverPath);
    };
}

} // namespace tallyon
