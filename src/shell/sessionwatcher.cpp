// logind session signals over D-Bus.
#include "sessionwatcher.h"

#include "startup.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace tallyon {

namespace {
const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kManagerPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSession = QStringLiteral("org.freedesktop.login1.Session");
// A bus without logind answers with an error after this at the latest.
constexpr int kCallTimeoutMs = 2000;
// A window that is never painted (started minimized) still gets watched.
constexpr int kLatestStartMs = 1000;

QDBusMessage sessionPathCall()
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
    return call;
}
} // namespace

SessionWatcher::SessionWatcher(QObject *parent) : QObject(parent)
{
    // Connecting to the system bus and asking logind take a round trip or
    // more each: done after the window's first paint, never before it.
    if (auto *window = qobject_cast<QWidget *>(parent)) {
        afterFirstPaint(window, [self = QPointer<SessionWatcher>(this)] {
            if (self)
                self->start();
        }, kLatestStartMs);
    } else {
        QTimer::singleShot(0, this, &SessionWatcher::start);
    }
}

void SessionWatcher::start()
{
    if (m_started)
        return;
    m_started = true;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(sessionPathCall(), kCallTimeoutMs), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending] {
        pending->deleteLater();
        const QDBusPendingReply<QDBusObjectPath> reply = *pending;
        if (reply.isError())
            return;
        const QString path = reply.value().path();
        if (path.isEmpty())
            return;
        QDBusConnection bus = QDBusConnection::systemBus();
        const bool lock = bus.connect(kService, path, kSession, QStringLiteral("Lock"), this, SIGNAL(locked()));
        const bool unlock = bus.connect(kService, path, kSession, QStringLiteral("Unlock"), this, SIGNAL(unlocked()));
        m_watching = lock && unlock;
    });
}

} // namespace tallyon
