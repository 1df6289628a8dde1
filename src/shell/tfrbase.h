// TfrBase: the base of the program's frames: created by a host on one of
// its panels, closed by asking the host (WM_KILLFRAME), able to host inner
// frames itself, and told about scan notices (WM_RDMMSG).
#pragma once

#include "innerframes.h"

#include <QFrame>
#include <QPointer>
#include <QString>

namespace tallyon {

class NoticeEvent;

/// A screen shown inside another control. It fills its parent panel's
/// client area, is white with the grey Verdana 15 px text of the screens,
/// and never destroys itself: closing posts WM_KILLFRAME to Host, which
/// destroys it after the frame's own handler has returned.
class TfrBase : public QFrame {
    Q_OBJECT
public:
    /// Makes the frame with parent panel as parent and host as the receiver
    /// of its close request; the frame is visible and in front.
    TfrBase(QObject *host, QWidget *parentPanel);

    QObject *Host() const { return m_host; }

    /// Asks Host to close this frame (posts WM_KILLFRAME).
    Q_INVOKABLE void btCloseClick();

    /// The frame's inner frames (holder Panel0 and cover TransPnl1 are set
    /// by frames that host inner screens).
    InnerFrames &innerFrames() { return m_inner; }

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

    /// WM_KILLFRAME from an inner frame: closes all inner frames.
    virtual void killFrame(QWidget *frame);
    /// WM_RDMMSG: frames that wait for a scan override this; ignored here.
    virtual void RDMMSG(const NoticeEvent &notice);
    /// The field that takes the focus when the frame becomes showing
    /// (editing frames); null for none.
    virtual QWidget *firstInputField() const { return nullptr; }

    /// Makes a left-button drag on w move the main window (labels and
    /// separators of the frame), or, with dragParent, the panel the frame
    /// lies in (overlay frames).
    void addDragHandle(QWidget *w, bool dragParent = false);

private:
    QPointer<QObject> m_host;
    InnerFrames m_inner;
};

/// Keeps frame sized to parent's client area as the parent resizes.
void fillParent(QWidget *frame);

/// A frame made on a panel that already shows is shown by TfrBase's
/// constructor, before the frame's own constructor makes its controls, and
/// a control made on a shown widget stays hidden. This shows the controls
/// frame made and did not hide itself, as they show when the panel was
/// hidden at the frame's making. Called by whoever shows a newly made frame.
void showMadeControls(QWidget *frame);

} // namespace tallyon
