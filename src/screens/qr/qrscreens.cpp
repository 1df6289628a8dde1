// The QR screens' makers for the shell's frame registry.
#include "qrscreens.h"

#include "imagebutton.h"
#include "programcontext.h"
#include "qrsymbol.h"
#include "tfrgetwxid.h"
#include "tfrqrlogin.h"
#include "tfrqrlogin2.h"

static void initQrIcons() { Q_INIT_RESOURCE(qrscreens); }

namespace tallyon {

void registerQrScreens(ProgramContext &context)
{
    initQrIcons();
    initShellIcons();
    // libzint is loaded by the first QR code drawn (QrSymbol), not before
    // the main window shows.
    FrameRegistry &frames = context.frames();
    // The sign-in screens take their code from the shared instance; the scan
    // prompt asks an instance of its own, as it always has.
    frames.set<TfrQrLogin>(FrameRole::StartupSignIn, [](const FrameRequest &r) -> QWidget * {
        auto *frame = new TfrQrLogin(r.context->sharedDataService(), r.context->qrLinks(), r.host, r.onScan, r.parent);
        // Without the relay nobody could ever sign in: the administrator's
        // password may stand for the scan here too.
        frame->offerPassword(*r.context);
        return frame;
    });
    frames.set<TfrQrLogin2>(FrameRole::AdminSignIn, [](const FrameRequest &r) -> QWidget * {
        auto *frame = new TfrQrLogin2(r.context->sharedDataService(), r.context->qrLinks(), r.host, r.onScan, r.parent);
        if (r.offerPassword)
            frame->offerPassword(*r.context);
        return frame;
    });
    frames.set<TfrGetWxid>(FrameRole::ScanPrompt, [](const FrameRequest &r) -> QWidget * {
        const auto service = r.context->createDataService();
        auto *frame = new TfrGetWxid(*service, r.context->qrLinks(), r.host, r.prompt, r.onScan, r.parent);
        if (r.offerPassword)
            frame->offerPassword(*r.context);
        return frame;
    });
}

void releaseQrScreens(ProgramContext &context)
{
    for (FrameRole role : {FrameRole::StartupSignIn, FrameRole::AdminSignIn, FrameRole::ScanPrompt})
        context.frames().remove(role);
    QrSymbol::unloadLibrary();
}

} // namespace tallyon
