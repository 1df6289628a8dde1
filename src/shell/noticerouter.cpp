// Routing of scan notices before they reach the application window.
#include "noticerouter.h"

#include "shellevents.h"

#include <QCoreApplication>

namespace tallyon {

NoticeRouter::NoticeRouter(Provider overlay, Provider page, QObject *parent)
    : QObject(parent), m_overlay(std::move(overlay)), m_page(std::move(page))
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

NoticeRouter::~NoticeRouter()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

QObject *NoticeRouter::noticeReceiver(QObject *overlay, QObject *page)
{
    return overlay ? overlay : page;
}

bool NoticeRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == EventType::WM_RDMNOTIFY) {
        const auto *notice = static_cast<NoticeEvent *>(event);
        QObject *receiver = noticeReceiver(m_overlay ? m_overlay() : nullptr, m_page ? m_page() : nullptr);
        if (receiver)
            QCoreApplication::postEvent(receiver, notice->forwarded(EventType::WM_RDMMSG));
        // Not taken: the notice goes on to the application window, which
        // ignores it.
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tallyon
