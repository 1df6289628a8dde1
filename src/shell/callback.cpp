// The queued opening of an overlay.
#include "callback.h"

#include <QTimer>

namespace tallyon {

void openOverlayLater(QObject *context, std::function<void()> open)
{
    QTimer::singleShot(0, context, std::move(open));
}

} // namespace tallyon
