// Start-up warm-ups on other threads.
#include "startupwarmup.h"

#include <QDBusConnection>
#include <QGuiApplication>
#include <QThreadPool>

#include <fontconfig/fontconfig.h>

namespace tallyon {

FontConfigWarmUp::FontConfigWarmUp() : m_thread([] { FcInit(); }) {}

FontConfigWarmUp::~FontConfigWarmUp()
{
    join();
}

void FontConfigWarmUp::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void connectSessionBusInBackground()
{
    // Only the desktop platforms have the accessibility bridge.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("wayland"))
        return;
    QThreadPool::globalInstance()->start([] { QDBusConnection::sessionBus(); });
}

} // namespace tallyon
