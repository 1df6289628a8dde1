// Placing the overlay panel.
#include "overlaygeometry.h"

namespace tallyon {

QRect overlayRect(QSize client, const OverlayGeometry &g)
{
    // Integer division truncates toward zero, also for a client area
    // smaller than the panel.
    const int left = (client.width() - g.width) / 2;
    const int top = (client.height() - g.height) / 2 - g.raise;
    return {left, top, g.width, g.height};
}

} // namespace tallyon
