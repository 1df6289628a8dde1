// The program's own event numbers and the events that carry them: closing a
// frame, scan notices, closing tips and the caption-button clicks of the
// skinned window.
#pragma once

#include "noticekind.h"

#include <QEvent>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace tallyon {

/// Event numbers shared by every screen; the numbers are fixed because the
/// report driver and the relay code know them too.
namespace EventType {
inline constexpr QEvent::Type WM_KILLFRAME = QEvent::Type(9024);   ///< a frame asks its host to close it
inline constexpr QEvent::Type WM_RDMNOTIFY = QEvent::Type(9025);   ///< scan notice to the application window
inline constexpr QEvent::Type WM_RDMMSG = QEvent::Type(9026);      ///< scan notice forwarded to a screen
inline constexpr QEvent::Type WM_KILLTIPS = QEvent::Type(1630);    ///< an open tip must close
inline constexpr QEvent::Type WM_KILLPREVIEW = QEvent::Type(1632); ///< the report preview releases itself
inline constexpr QEvent::Type SkinButtonClick = QEvent::Type(32869); ///< a caption button was clicked
inline constexpr QEvent::Type SkinButtonCommand = QEvent::Type(32868); ///< help or custom button, for the window
} // namespace EventType

/// WM_KILLFRAME: posted by a frame to its host; carries the closing frame
/// (null when the frame is already gone, or when a host closes its own inner
/// frames).
class KillFrameEvent : public QEvent {
public:
    explicit KillFrameEvent(QWidget *frame) : QEvent(EventType::WM_KILLFRAME), m_frame(frame) {}
    QWidget *frame() const { return m_frame; }

private:
    QPointer<QWidget> m_frame;
};

/// WM_RDMNOTIFY / WM_RDMMSG: a scan notice. text is the WeChat identifier,
/// or an error line for a link error. The text lives in the event, so
/// whoever drops the event frees it.
class NoticeEvent : public QEvent {
public:
    NoticeEvent(QEvent::Type type, NoticeKind kind, QString text);
    ~NoticeEvent() override;
    NoticeEvent(const NoticeEvent &) = delete;
    NoticeEvent &operator=(const NoticeEvent &) = delete;

    NoticeKind kind() const { return m_kind; }
    const QString &text() const { return m_text; }
    /// A copy with another type (the forwarded form keeps kind and text).
    NoticeEvent *forwarded(QEvent::Type type) const { return new NoticeEvent(type, m_kind, m_text); }

    /// Notice events alive in the process; lets tests see that a notice
    /// nobody takes is dropped, not kept.
    static int liveCount();

private:
    NoticeKind m_kind;
    QString m_text;
};

/// 32869 / 32868: a caption button of a skinned window (id -1 minimise,
/// -2 maximise, -3 restore, -4 close, -5 help) and its index in the list.
class SkinButtonEvent : public QEvent {
public:
    SkinButtonEvent(QEvent::Type type, int id, int index) : QEvent(type), m_id(id), m_index(index) {}
    int id() const { return m_id; }
    int index() const { return m_index; }

private:
    int m_id;
    int m_index;
};

/// The hidden object that stands for the program's application window: the
/// data service and the relay post their notices here. It ignores them; the
/// main window's event filter takes them on the way.
QObject *appWindow();

/// Posts a WM_RDMNOTIFY notice to appWindow(). Safe to call from the data
/// service's notice sink on the user-interface thread.
void postNotice(NoticeKind kind, const QString &text);

/// Posts WM_KILLFRAME for frame to host; nothing when host is null.
void postKillFrame(QObject *host, QWidget *frame);

} // namespace tallyon
