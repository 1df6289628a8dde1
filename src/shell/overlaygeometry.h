// The size, border and lift of the main window's overlay panel. Each
// overlay screen declares its own as a static overlayGeometry().
#pragma once

#include <QRect>
#include <QSize>

namespace tallyon {

/// Size of the overlay panel, its border width and how far it is raised
/// above the centre of the main window.
struct OverlayGeometry {
    int width = 0;
    int height = 0;
    int border = 0;
    int raise = 0;

    /// The same panel lifted by extra more pixels.
    constexpr OverlayGeometry raisedBy(int extra) const { return {width, height, border, raise + extra}; }
    bool operator==(const OverlayGeometry &) const = default;
};

/// Where the overlay panel goes in a client area of that size: centred
/// (halves truncated toward zero), then raised.
QRect overlayRect(QSize client, const OverlayGeometry &g);

} // namespace tallyon
