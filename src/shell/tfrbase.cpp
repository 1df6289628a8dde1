// The frame base: creation on a panel, closing, notices and dragging.
#include "tfrbase.h"

#include "paneldragger.h"
#include "shellevents.h"
#include "shellfonts.h"
#include "tskinform.h"

#include <QMouseEvent>
#include <QShowEvent>

namespace tallyon {

namespace {

/// Resizes the frame with its parent panel (the frame is aligned to the
/// parent's client area).
class ParentFiller : public QObject {
public:
    // The filter object is a child of the frame, so it is deleted with the frame; a frame with no
    // parent gets neither a filter nor a size.
    explicit ParentFiller(QWidget *frame) : QObject(frame), m_frame(frame)
    {
        if (QWidget *parent = frame->parentWidget()) {
            parent->installEventFilter(this);
            frame->setGeometry(parent->contentsRect());
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // ContentsRectChange is handled too, because changed margins alter the client area without
        // a resize; returning false lets the parent see every event.
        if (event->type() == QEvent::Resize || event->type() == QEvent::ContentsRectChange) {
            if (watched == m_frame->parentWidget())
                m_frame->setGeometry(m_frame->parentWidget()->contentsRect());
        }
        return false;
    }

private:
    QWidget *m_frame;
};

/// FrameMouseMove: a left-button drag on a label moves the main window.
class WindowDragHandle : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseMove) {
            auto *me = static_cast<QMouseEvent *>(event);
            // Any move with the left button held starts a drag of the watched widget's top-level
            // window; the event is never consumed.
            if (me->buttons() & Qt::LeftButton)
                startWindowDrag(static_cast<QWidget *>(watched)->window());
        }
        return false;
    }
};

} // namespace

void fillParent(QWidget *frame)
{
    // Ownership passes to the frame through the QObject parent set in ParentFiller.
    new ParentFiller(frame);
}

void showMadeControls(QWidget *frame)
{
    if (!frame || !frame->isVisible())
        return; // hidden frames show their controls when they show
    // Child windows are skipped, and so are controls whose visibility was set on purpose
    // (WA_WState_ExplicitShowHide), so a deliberately hidden control stays hidden.
    for (QWidget *child : frame->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && !child->testAttribute(Qt::WA_WState_ExplicitShowHide))
            child->show();
}

TfrBase::TfrBase(QObject *host, QWidget *parentPanel) : QFrame(parentPanel), m_host(host)
{
    setAutoFillBackground(true);
    setBackground(this, Qt::white);
    setFont(verdanaFont(15));
    setTextColor(this, QColor(143, 143, 143));
    setFrameShape(QFrame::NoFrame);
    // The frame is sized to the panel before it is shown, so it first appears at full size.
    fillParent(this);
    setVisible(true);
    raise();
}

void TfrBase::btCloseClick()
{
    // The request is posted, so the host destroys the frame only after this click handler has
    // returned.
    postKillFrame(m_host, this);
}

bool TfrBase::event(QEvent *event)
{
    if (event->type() == EventType::WM_KILLFRAME) {
        killFrame(static_cast<KillFrameEvent *>(event)->frame());
        return true;
    }
    if (event->type() == EventType::WM_RDMMSG) {
        RDMMSG(*static_cast<NoticeEvent *>(event));
        return true;
    }
    return QFrame::event(event);
}

void TfrBase::showEvent(QShowEvent *event)
{
    QFrame::showEvent(event);
    QWidget *field = firstInputField();
    // Focus goes to the field only if it is visible, enabled and accepts tab focus.
    if (field && field->isVisible() && field->isEnabled() && (field->focusPolicy() & Qt::TabFocus))
        field->setFocus(Qt::OtherFocusReason);
}

void TfrBase::killFrame(QWidget *)
{
    // All inner frames are closed, whichever frame sent the request.
    m_inner.closeAll();
}

void TfrBase::RDMMSG(const NoticeEvent &)
{
}

void TfrBase::addDragHandle(QWidget *w, bool dragParent)
{
    // The dragger is looked up among the panel's direct children, so every frame on that panel
    // adds its handles to the same one.
    if (dragParent && parentWidget()) {
        // One dragger per panel, shared by the frames shown in it.
        auto *dragger = parentWidget()->findChild<PanelDragger *>(QString(), Qt::FindDirectChildrenOnly);
        if (!dragger)
            dragger = new PanelDragger(parentWidget());
        dragger->addHandle(w);
        return;
    }
    // The window drag handler is a child of w and is deleted with it.
    w->installEventFilter(new WindowDragHandle(w));
}

} // namespace tallyon
