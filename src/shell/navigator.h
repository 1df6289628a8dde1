// Navigator: what a screen may ask of the main window: open an overlay, ask
// a question, prompt for a scan, show a tip, and tell which page and overlay
// are in front. Screens reach it through their ProgramContext
// (context.navigation()), never through the window itself.
#pragma once

#include "callback.h"
#include "overlaygeometry.h"
#include "relaystatus.h"

#include <QString>

#include <functional>

class QObject;
class QWidget;

namespace tallyon {

class TfrConfirm;
class TfrFlyFrame;

class Navigator {
public:
    virtual ~Navigator() = default;

    /// The object that closes overlays: a frame opened with openOverlay
    /// posts its WM_KILLFRAME here. Null without a main window.
    virtual QObject *overlayHost() const = 0;

    /// Opens an overlay: the previous overlay goes, make builds the new
    /// frame on the overlay panel it is given, and the panel is placed by
    /// geometry. Returns the new frame, or null (and shows nothing) when
    /// make returns null or there is no main window.
    virtual QWidget *openOverlay(const OverlayGeometry &geometry,
                                 const std::function<QWidget *(QWidget *panel)> &make) = 0;
    /// openOverlay with the geometry that the frame class T declares.
    template <typename T>
    T *openOverlay(const std::function<T *(QWidget *panel)> &make)
    {
        return static_cast<T *>(
            openOverlay(T::overlayGeometry(), [&](QWidget *panel) -> QWidget * { return make(panel); }));
    }

    /// The confirmation overlay asking text; "确定" runs onOk (with the
    /// button) while its target lives.
    virtual TfrConfirm *confirm(const QString &text, ConfirmCallback onOk) = 0;
    /// The scan prompt: onScan receives the scanned identifier while its
    /// target lives. raise lifts the prompt by more pixels than it
    /// declares (the pages lift it by 30). Null (and a tip) when scanning
    /// is not available.
    virtual QWidget *scanPrompt(const QString &prompt, ScanCallback onScan, int raise = 0) = 0;
    /// An administrator's scan (purge, restore): as scanPrompt, and the
    /// local administrator password may stand for it.
    virtual QWidget *adminScan(const QString &prompt, ScanCallback onScan) = 0;
    /// The administrator sign-in (the hub's gate); as adminScan.
    virtual QWidget *adminSignIn(const QString &prompt, ScanCallback onScan) = 0;
    /// A toast tip with text for ms milliseconds, centred on the window; an
    /// open tip closes first. dismissTip closes the open tip, if any.
    virtual void tip(const QString &text, int ms = 2500) = 0;
    virtual void dismissTip() = 0;

    /// Calls onChange with the relay link's state now and whenever it
    /// changes, while receiver lives (the QR screens' relay line). Nothing
    /// without a main window.
    virtual void followRelayStatus(QObject *receiver, std::function<void(const RelayStatus &)> onChange) = 0;

    /// The page in front, and the overlay opened last (it stays set after
    /// it closes, until the next one replaces it); null when none.
    virtual TfrFlyFrame *currentPage() const = 0;
    virtual QWidget *currentOverlay() const = 0;
};

} // namespace tallyon
