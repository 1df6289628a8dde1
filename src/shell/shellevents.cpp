// Scan notice events and the application window object they are posted to.
#include "shellevents.h"

#include <QCoreApplication>

#include <atomic>

namespace tallyon {

namespace {
std::atomic<int> g_liveNotices{0};
} // namespace

NoticeEvent::NoticeEvent(QEvent::Type type, NoticeKind kind, QString text) : QEvent(type), m_kind(kind), m_text(std::move(text))
{
    ++g_liveNotices;
}

NoticeEvent::~NoticeEvent()
{
    --g_liveNotices;
}

int NoticeEvent::liveCount()
{
    return g_liveNotices.load();
}

QObject *appWindow()
{
    // Parented to the application so it goes away with it; recreated if a
    // test makes a second application object.
    static QPointer<QObject> window;
    if (!window) {
        window = new QObject(QCoreApplication::instance());
        window->setObjectName(QStringLiteral("AppWindow"));
    }
    return window;
}

void postNotice(NoticeKind kind, const QString &text)
{
    QCoreApplication::postEvent(appWindow(), new NoticeEvent(EventType::WM_RDMNOTIFY, kind, text));
}

void postKillFrame(QObject *host, QWidget *frame)
{
    if (host)
        QCoreApplication::postEvent(host, new KillFrameEvent(frame));
}

} // namespace tallyon
