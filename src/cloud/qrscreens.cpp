// The QR screens' makers for the shell's frame registry.
#include "qrscreens.h"

#include "frameregistry.h"
#include "imagebutton.h"
#include "qrsymbol.h"
#include "tfrgetwxid.h"
#include "tfrqrcode.h"
#include "tfrqrlogin.h"
#include "tfrqrlogin2.h"
#include "tfrregwxid.h"

// Q_INIT_RESOURCE cannot be used inside a namespace, so the resource is registered from this
// function at file scope.
static void initQrIcons() { Q_INIT_RESOURCE(qrscreens); }

namespace tallyon {

void registerQrScreens()
{
    // Icons and the symbol library are set up before any maker is registered, so a screen made
    // through the registry finds them.
    initQrIcons();
    initShellIcons();
    QrSymbol::loadLibrary();
    // Only TfrQrLogin falls back to "cbWX" when the request gives no handler name; the other
    // makers pass the request's name unchanged.
    FrameRegistry::set(QStringLiteral("TfrQrLogin"), [](const FrameRequest &r) -> QWidget * {
        // The start-up sign-in has no target; its handler name is "cbWX".
        const QString name = r.callbackName.isEmpty() ? QStringLiteral("cbWX") : r.callbackName;
        return new TfrQrLogin(r.host, name, r.link, r.parent);
    });
    FrameRegistry::set(QStringLiteral("TfrQrLogin2"), [](const FrameRequest &r) -> QWidget * {
        return new TfrQrLogin2(r.host, r.callbackName, r.link, r.parent);
    });
    FrameRegistry::set(QStringLiteral("TfrQrCode"), [](const FrameRequest &r) -> QWidget * {
        return new TfrQrCode(r.host, r.callbackName, r.link, r.parent);
    });
    FrameRegistry::set(QStringLiteral("TfrGetWxid"), [](const FrameRequest &r) -> QWidget * {
        return new TfrGetWxid(r.host, r.prompt, r.callbackName, r.link, r.parent);
    });
    FrameRegistry::set(QStringLiteral("TfrRegWxid"), [](const FrameRequest &r) -> QWidget * {
        return new TfrRegWxid(r.host, r.link, r.parent);
    });
}

void releaseQrScreens()
{
    // Each name registered above gets an empty maker in place of its own.
    for (const char *name : {"TfrQrLogin", "TfrQrLogin2", "TfrQrCode", "TfrGetWxid", "TfrRegWxid"})
        FrameRegistry::set(QString::fromLatin1(name), {});
    // The library is unloaded only after the makers are cleared, so the registry can create no new
    // screen once it is gone.
    QrSymbol::unloadLibrary();
}

} // namespace tallyon
