// NoticeRouter: the application-wide event filter that hands each scan
// notice (WM_RDMNOTIFY) to the screen waiting for it as WM_RDMMSG: the
// current overlay if there is one, else the page in front. A relay link
// error (kind 0) is no scan: it goes to the program's log, never to a
// screen, so it neither opens a box nor closes a screen.
#pragma once

#include <QDateTime>
#include <QLoggingCategory>
#include <QObject>
#include <QString>

#include <functional>

Q_DECLARE_LOGGING_CATEGORY(lcRelay)

namespace tallyon {

class NoticeRouter : public QObject {
    Q_OBJECT
public:
    using Provider = std::function<QObject *()>;
    /// overlay / page give the current overlay and the current page (either
    /// may return null). Installs itself on the application; removed when
    /// destroyed.
    NoticeRouter(Provider overlay, Provider page, QObject *parent = nullptr);
    ~NoticeRouter() override;

    /// The receiver of a notice: overlay, else page, else none (the notice
    /// is then dropped with its text).
    static QObject *noticeReceiver(QObject *overlay, QObject *page);

    /// How often the same link error line is written to the log while it
    /// repeats every few seconds: once, then once per this many seconds
    /// with the number of repeats in between.
    static constexpr int kRepeatLogSeconds = 600;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void logLinkError(const QString &line);

    Provider m_overlay;
    Provider m_page;
    QString m_lastCode;
    QDateTime m_lastLogged;
    int m_repeats = 0;
};

} // namespace tallyon
