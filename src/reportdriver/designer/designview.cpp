// Zoom and rulers of the design canvas.
#include "designview.h"

#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tallyon::designer {

DesignView::DesignView(QGraphicsScene *scene, QWidget *parent) : QGraphicsView(scene, parent)
{
    // Dragging on empty canvas draws a rubber band that selects every item whose shape it touches.
    setDragMode(RubberBandDrag);
    setRubberBandSelectionMode(Qt::IntersectsItemShape);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    setViewportUpdateMode(SmartViewportUpdate);
    // A page narrower than the view sits centred and starts at its top.
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setFocusPolicy(Qt::StrongFocus);
    // Sets the initial millimetre transform and emits viewChanged once.
    setZoom(1.0);
}

void DesignView::setZoom(double zoom)
{
    // Zoom is limited to 0.1 through 8. The scale maps millimetres to pixels: at 96 dpi and zoom 1
    // that is 96 / 25.4 ≈ 3.78 pixels per mm.
    m_zoom = std::clamp(zoom, 0.1, 8.0);
    const double pixelsPerMm = logicalDpiX() / 25.4 * m_zoom;
    setTransform(QTransform::fromScale(pixelsPerMm, pixelsPerMm));
    emit viewChanged();
}

void DesignView::scrollToPageTop()
{
    verticalScrollBar()->setValue(verticalScrollBar()->minimum());
    horizontalScrollBar()->setValue(horizontalScrollBar()->minimum());
}

void DesignView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // Each notch up multiplies by 1.25 and each notch down by 0.8, its inverse, so in and back
        // out returns to the same zoom unless the clamp cut in.
        setZoom(m_zoom * (event->angleDelta().y() > 0 ? 1.25 : 0.8));
        event->accept();
        return;
    }
    QGraphicsView::wheelEvent(event);
}

void DesignView::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    // The rulers redraw on viewChanged, which is emitted here and in resizeEvent.
    emit viewChanged();
}

void DesignView::resizeEvent(QResizeEvent *event)
{
    QGraphicsView::resizeEvent(event);
    emit viewChanged();
}

DesignRuler::DesignRuler(Qt::Orientation orientation, DesignView *view, QWidget *parent)
    : QWidget(parent), m_orientation(orientation), m_view(view)
{
    setObjectName(orientation == Qt::Horizontal ? QStringLiteral("rulerH") : QStringLiteral("rulerV"));
    connect(view, &DesignView::viewChanged, this, qOverload<>(&QWidget::update));
    if (orientation == Qt::Horizontal)
        setFixedHeight(20);
    else
        setFixedWidth(24);
}

QSize DesignRuler::sizeHint() const
{
    return m_orientation == Qt::Horizontal ? QSize(200, 20) : QSize(24, 200);
}

void DesignRuler::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xf4, 0xf5, 0xf7));
    p.setPen(QColor(0x90, 0x96, 0xa0));
    const bool horizontal = m_orientation == Qt::Horizontal;
    // Millimetre 0 is the sheet's top left corner on the scene.
    const QPoint zero = mapFromGlobal(m_view->viewport()->mapToGlobal(m_view->mapFromScene(QPointF(0, 0))));
    const QPoint ten = mapFromGlobal(m_view->viewport()->mapToGlobal(m_view->mapFromScene(QPointF(10, 10))));
    const double origin = horizontal ? zero.x() : zero.y();
    const double perMm = (horizontal ? ten.x() - zero.x() : ten.y() - zero.y()) / 10.0;
    // Guards the divisions below against a zero or reversed scale.
    if (perMm <= 0)
        return;
    const int length = horizontal ? width() : height();
    const int thickness = horizontal ? height() : width();
    // These are the first and last whole millimetres over the ruler's length, extended to cover
    // partial ones at both ends.
    const int first = static_cast<int>(std::floor(-origin / perMm));
    const int last = static_cast<int>(std::ceil((length - origin) / perMm));
    QFont f = font();
    f.setPixelSize(9);
    p.setFont(f);
    // Every millimetre only when they are far enough apart to read.
    const int every = perMm >= 3 ? 1 : perMm >= 1 ? 5 : 10;
    // The start is rounded toward zero to a multiple of every. For a negative first the remainder
    // is negative too: -7 with every 5 gives -5.
    for (int mm = first - first % every; mm <= last; mm += every) {
        const double at = origin + mm * perMm;
        // Ticks are half the thickness on each 10 mm, a third on each 5 mm and a fifth otherwise.
        const int tick = mm % 10 == 0 ? thickness / 2 : mm % 5 == 0 ? thickness / 3 : thickness / 5;
        if (horizontal)
            p.drawLine(QPointF(at, thickness - tick), QPointF(at, thickness));
        else
            p.drawLine(QPointF(thickness - tick, at), QPointF(thickness, at));
        // Labels are shown only for non-negative millimetres, at every 10, 50 or 100 mm depending
        // on the spacing.
        const int labelEvery = perMm >= 2 ? 10 : perMm >= 0.8 ? 50 : 100;
        if (mm % labelEvery == 0 && mm >= 0) {
            if (horizontal)
                p.drawText(QPointF(at + 2, 10), QString::number(mm));
            else
                p.drawText(QRectF(0, at + 1, thickness, 12), Qt::AlignLeft | Qt::AlignTop, QString::number(mm));
        }
    }
    // A closing line is drawn along the edge that faces the canvas.
    p.drawLine(horizontal ? QLine(0, thickness - 1, length, thickness - 1) : QLine(thickness - 1, 0, thickness - 1, length));
}

} // namespace tallyon::designer
