// The overlay kinds of the main window and the size, border and lift of
// the overlay panel for each.
#pragma once

#include <QRect>
#include <QSize>

namespace tallyon {

enum class OverlayKind {
    Confirm,          ///< TfrConfirm from ShowConfirm
    ScanPrompt,       ///< TfrGetWxid from ShowScanPrompt and the member editor
    ScanPromptRaised, ///< TfrGetWxid from the consumption and member pages
    Recharge,         ///< TfrRecharge
    RegWxid,          ///< TfrRegWxid, self-registration QR
    QrLogin,          ///< TfrQrLogin, scan sign-in at start
    QrLogin2,         ///< TfrQrLogin2, administrator scan
    QrCode,           ///< TfrQrCode, become administrator
};

/// Size of the overlay panel, its border width and how far it is raised
/// above the centre of the main window.
struct OverlayGeometry {
    int width = 0;
    int height = 0;
    int border = 0;
    int raise = 0;
};

OverlayGeometry overlayGeometry(OverlayKind kind);

/// Where the overlay panel goes in a client area of that size: centred
/// (halves truncated toward zero), then raised.
QRect overlayRect(QSize client, const OverlayGeometry &g);

} // namespace tallyon
