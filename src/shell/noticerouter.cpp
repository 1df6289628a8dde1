// Routing of scan notices before they reach the application window; link
// errors to the log.
#include "noticerouter.h"

#include "shellevents.h"

#include <QCoreApplication>

Q_LOGGING_CATEGORY(lcRelay, "tallyon.relay")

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

void NoticeRouter::logLinkError(const QString &line)
{
    // The line is "date time" + "ErrorEvent:" + code + "\r\n"; the relay is
    // retried every 3 s, so a lasting failure is written once and then
    // summed up now and then instead of filling the log.
    const QString trimmed = line.trimmed();
    const QString code = trimmed.section(QStringLiteral("ErrorEvent:"), 1);
    const QDateTime now = QDateTime::currentDateTime();
    if (code == m_lastCode && m_lastLogged.isValid() && m_lastLogged.secsTo(now) < kRepeatLogSeconds) {
        ++m_repeats;
        return;
    }
    if (m_repeats > 0)
        qCWarning(lcRelay).noquote() << QStringLiteral("ErrorEvent:") + m_lastCode << "repeated" << m_repeats << "more times";
    qCWarning(lcRelay).noquote() << trimmed;
    m_lastCode = code;
    m_lastLogged = now;
    m_repeats = 0;
}

bool NoticeRouter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == EventType::WM_RDMNOTIFY) {
        const auto *notice = static_cast<NoticeEvent *>(event);
        if (notice->kind() == NoticeKind::LinkError) {
            logLinkError(notice->text());
        } else {
            QObject *receiver = noticeReceiver(m_overlay ? m_overlay() : nullptr, m_page ? m_page() : nullptr);
            if (receiver)
                QCoreApplication::postEvent(receiver, notice->forwarded(EventType::WM_RDMMSG));
        }
        // Not taken: the notice goes on to the application window, which
        // ignores it.
    }
    return QObject::eventFilter(watched, event);
}

} // namespace tallyon
