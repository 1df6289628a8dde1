// The table of overlay panel sizes.
#include "overlaykind.h"

namespace tallyon {

OverlayGeometry overlayGeometry(OverlayKind kind)
{
    switch (kind) {
    case OverlayKind::Confirm:
        return {330, 210, 22, 30};
    case OverlayKind::ScanPrompt:
        return {360, 340, 0, 0};
    case OverlayKind::ScanPromptRaised:
        return {360, 340, 0, 30};
    case OverlayKind::Recharge:
        return {380, 300, 0, 30};
    case OverlayKind::RegWxid:
    case OverlayKind::QrLogin:
    case OverlayKind::QrLogin2:
        return {360, 340, 0, 0};
    case OverlayKind::QrCode:
        return {550, 340, 0, 0};
    }
    return {};
}

QRect overlayRect(QSize client, const OverlayGeometry &g)
{
    // Integer division truncates toward zero, also for a client area
    // smaller than the panel.
    const int left = (client.width() - g.width) / 2;
    const int top = (client.height() - g.height) / 2 - g.raise;
    return {left, top, g.width, g.height};
}

} // namespace tallyon
