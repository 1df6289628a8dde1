// Dragging a child panel with the mouse.
#include "paneldragger.h"

#include <QMouseEvent>

namespace tallyon {

// The dragger is a child of the panel, so it is deleted together with it.
PanelDragger::PanelDragger(QWidget *panel) : QObject(panel), m_panel(panel)
{
    addHandle(panel);
}

void PanelDragger::addHandle(QWidget *handle)
{
    // A handle's mouse events move the panel, not the handle itself.
    handle->installEventFilter(this);
}

bool PanelDragger::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_panel)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() == Qt::LeftButton) {
            m_pressGlobal = me->globalPosition().toPoint();
            // The panel's new position is its position at the press plus the cursor's move in
            // global coordinates, so the panel moving under the cursor does not skew it. A press
            // at (100,100) with the panel at (10,10), then the mouse at (130,105), puts the panel
            // at (40,15).
            m_pressPos = m_panel->pos();
            m_dragging = true;
        }
        break;
    }
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (m_dragging && (me->buttons() & Qt::LeftButton))
            m_panel->move(m_pressPos + (me->globalPosition().toPoint() - m_pressGlobal));
        break;
    }
    case QEvent::MouseButtonRelease:
        m_dragging = false;
        break;
    default:
        break;
    }
    // Events are never consumed; the watched widget still receives them.
    return QObject::eventFilter(watched, event);
}

} // namespace tallyon
