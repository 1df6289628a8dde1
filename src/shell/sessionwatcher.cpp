// logind session signals over D-Bus.
#include "sessionwatcher.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>

namespace tallyon {

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
// A bus without logind must not hold up the start.
constexpr int kCallTimeoutMs = 2000;

QString sessionPath(QDBusConnection &bus)
{
    QDBusMessage call;
    const QByteArray id = qgetenv("XDG_SESSION_ID");
    if (!id.isEmpty()) {
        call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("GetSession"));
        call << QString::fromUtf8(id);
    } else {
        call = QDBusMessage::createMethodCall(kService, kManagerPath, kManager, QStringLiteral("GetSessionByPID"));
        call << static_cast<uint>(QCoreApplication::applicationPid());
    }
    const QDBusReply<QDBusObjectPath> reply = bus.call(call, QDBus::Block, kCallTimeoutMs);
    return reply.isValid() ? reply.value().path() : QString();
}
} // namespace

SessionWatcher::SessionWatcher(QObject *parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    const QString path = sessionPath(bus);
    if (path.isEmpty())
        return;
    const bool lock = bus.connect(kService, path, kSession, QStringLiteral("Lock"), this, SIGNAL(locked()));
    const bool unlock = bus.connect(kService, path, kSession, QStringLiteral("Unlock"), this, SIGNAL(unlocked()));
    m_watching = lock && unlock;
}

} // namespace tallyon
