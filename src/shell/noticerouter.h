// NoticeRouter: the application-wide event filter that hands each scan
// notice (WM_RDMNOTIFY) to the screen waiting for it as WM_RDMMSG: the
// current overlay if there is one, else the page in front.
#pragma once

#include <QObject>

#include <functional>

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

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Provider m_overlay;
    Provider m_page;
};

} // namespace tallyon
