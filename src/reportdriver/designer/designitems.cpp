// Band and object items of the design canvas.
#include "designitems.h"

#include "designscene.h"
#include "reportfonts.h"
#include "symbolraster.h"
#include "reporterror.h"

#include <QCursor>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tallyon::designer {

namespace {

/// Grab distance of band edges and object handles, mm.
constexpr double kGrab = 1.0;
/// Text is drawn this many units per millimetre, so integer pixel font sizes
/// come close to the point size.
constexpr double kTextUnits = 20.0;

// QColor::fromRgba keeps the alpha channel, so a fill with alpha 0 stays transparent; paintContent
// also tests qAlpha before filling at all.
QColor colorOf(QRgb rgb)
{
    return QColor::fromRgba(rgb);
}

// Qt has no double-line pen, so Double draws as a single solid line; the return after the switch
// covers values outside the enum.
Qt::PenStyle penStyle(report::LineStyle style)
{
    switch (style) {
    case report::LineStyle::Dash: return Qt::DashLine;
    case report::LineStyle::Dot: return Qt::DotLine;
    case report::LineStyle::DashDot: return Qt::DashDotLine;
    case report::LineStyle::Solid:
    case report::LineStyle::Double: return Qt::SolidLine;
    }
    return Qt::SolidLine;
}

QPen framePen(const report::Frame &frame)
{
    // Widths are in millimetres. The 0.1 mm floor turns a zero or negative frame width into a thin
    // visible line instead of Qt's cosmetic 0-width pen.
    QPen pen(colorOf(frame.color), std::max(0.1, frame.width));
    pen.setStyle(penStyle(frame.style));
    // A flat cap ends each side exactly at its corner, instead of overshooting by half the pen
    // width.
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

} // namespace

// ---------------------------------------------------------------- BandItem

BandItem::BandItem(DesignScene &scene, int band, const Band &value, double width)
    : m_scene(scene), m_band(band), m_width(width), m_height(std::max(0.0, value.height))
{
    // The caption is the band type's caption, then ": name" when the band has a name that differs
    // from that caption, then the condition in brackets for a group header that has one.
    m_caption = bandCaption(value.type);
    if (!value.name.isEmpty() && value.name != m_caption)
        m_caption += QStringLiteral("：") + value.name;
    if (value.type == BandType::GroupHeader && !value.condition.isEmpty())
        m_caption += QStringLiteral("  [") + value.condition + QLatin1Char(']');
    setFlag(ItemIsSelectable);
    setAcceptHoverEvents(true);
    // The band's z of -1 puts it beneath any top-level scene item left at the default z of 0.
    setZValue(-1);
}

QRectF BandItem::boundingRect() const
{
    // The rect runs from the title strip above y = 0, down to kGrab below the area's bottom. This
    // covers the bottom-edge grab strip, which reaches kGrab/2 past m_height.
    return {0, -DesignScene::kTitleHeight, m_width, DesignScene::kTitleHeight + m_height + kGrab};
}

QPainterPath BandItem::shape() const
{
    // Only the title strip and the bottom edge take the mouse: a press in the
    // band's area starts a rubber band selection instead.
    QPainterPath path;
    path.addRect(QRectF(0, -DesignScene::kTitleHeight, m_width, DesignScene::kTitleHeight));
    // The grab strip is centred on the bottom edge: for a 30 mm band it spans 29.5 to 30.5.
    path.addRect(QRectF(0, m_height - kGrab / 2, m_width, kGrab));
    return path;
}

void BandItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    const QRectF title(0, -DesignScene::kTitleHeight, m_width, DesignScene::kTitleHeight);
    // Selection shows only as the darker title colour; the band area itself is never highlighted.
    painter->fillRect(title, isSelected() ? QColor(0x9c, 0xc3, 0xe6) : QColor(0xe3, 0xea, 0xf2));
    const QRectF area(0, 0, m_width, m_height);
    // The 5 mm guide lines appear only while snapping is on; a 0-width pen stays one device pixel
    // at any zoom.
    if (m_scene.snapToGrid()) {
        // A light 5 mm grid; the snap itself works per millimetre.
        painter->setPen(QPen(QColor(0xe6, 0xe6, 0xe6), 0));
        for (double x = 5; x < m_width; x += 5)
            painter->drawLine(QPointF(x, 0), QPointF(x, m_height));
        for (double y = 5; y < m_height; y += 5)
            painter->drawLine(QPointF(0, y), QPointF(m_width, y));
    }
    QPen edge(QColor(0x7a, 0x90, 0xa8), 0);
    edge.setStyle(Qt::DashLine);
    painter->setPen(edge);
    painter->drawRect(area);
    painter->save();
    // Text is laid out in 1/20 mm units. The 2.8 × 20 = 56 pixel font is therefore 2.8 mm high,
    // and the title rect below is converted to the same units, inset 1 mm at each side.
    painter->scale(1 / kTextUnits, 1 / kTextUnits);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(static_cast<int>(2.8 * kTextUnits));
    painter->setFont(font);
    painter->setPen(QColor(0x30, 0x40, 0x50));
    const QRectF t(title.left() * kTextUnits + 20, title.top() * kTextUnits, title.width() * kTextUnits - 40,
                   title.height() * kTextUnits);
    painter->drawText(t, Qt::AlignVCenter | Qt::AlignLeft, m_caption);
    painter->restore();
}

bool BandItem::onBottomEdge(QPointF pos) const
{
    // Compares the item's local y with the area's height. With a 30 mm band, y = 30.4 is on the
    // edge and y = 30.6 is not; the 0.01 covers rounding at the strip's limits.
    return std::abs(pos.y() - m_height) <= kGrab / 2 + 0.01;
}

void BandItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    setCursor(onBottomEdge(event->pos()) ? Qt::SizeVerCursor : Qt::ArrowCursor);
}

void BandItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // Accepting the press makes the scene send the following moves and the release to this item.
    // Presses elsewhere on the shape, which is only the title strip, go to the default handling
    // that selects the band.
    if (event->button() == Qt::LeftButton && onBottomEdge(event->pos())) {
        m_resizing = true;
        event->accept();
        return;
    }
    QGraphicsItem::mousePressEvent(event);
}

void BandItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    if (!m_resizing) {
        // Bands are not dragged about; their order is the print order.
        return;
    }
    // boundingRect depends on m_height, so the scene must be told before the height changes.
    prepareGeometryChange();
    // The new height is the pointer's y in band coordinates, passed through the scene's snap and
    // held at no less than 1 mm. Dragging above the band's top therefore leaves a 1 mm band.
    m_height = std::max(kMinObjectSize, m_scene.snap(event->pos().y()));
    update();
}

void BandItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    if (m_resizing) {
        m_resizing = false;
        // The change lays the page out again, which deletes this item: it is
        // made once the mouse event is over.
        DesignScene *scene = &m_scene;
        const int band = m_band;
        const double height = m_height;
        // The scene pointer, index and height are copied into the lambda because this item may be
        // gone when it runs. Using the scene as the context object drops the call if the scene is
        // destroyed first.
        QTimer::singleShot(0, scene, [scene, band, height] { scene->commitBandHeight(band, height); });
        return;
    }
    QGraphicsItem::mouseReleaseEvent(event);
}

// -------------------------------------------------------------- ObjectItem

ObjectItem::ObjectItem(DesignScene &scene, ObjectRef ref, const ReportObject &value, QGraphicsItem *band)
    : QGraphicsItem(band), m_scene(scene), m_ref(ref)
{
    // Objects are children of their band item, so their pos and every clamp below are in the band
    // area's millimetres.
    setFlag(ItemIsSelectable);
    setFlag(ItemIsFocusable);
    setAcceptHoverEvents(true);
    // On first use m_image is null, so setObject always builds the image once.
    setObject(value);
}

void ObjectItem::setObject(const ReportObject &value)
{
    // The image is rebuilt only when something it depends on changes, or when no image exists yet.
    // Moving or resizing alone never re-renders a symbol; a null image is retried each time.
    const bool imageChanged = value.picture != m_object.picture || value.text != m_object.text
                              || value.type != m_object.type || value.barcodeType != m_object.barcodeType
                              || value.foreground != m_object.foreground || value.background != m_object.background
                              || m_image.isNull();
    m_object = value;
    if (imageChanged) {
        m_image = QImage();
        if (value.type == ObjectType::Picture && !value.picture.isEmpty()) {
            m_image = QImage::fromData(value.picture);
        } else if ((value.type == ObjectType::QrCode || value.type == ObjectType::Barcode) && !value.text.isEmpty()) {
            // A literal code is shown as it prints; an expression has no
            // value yet, so a QR shows the placeholder code instead.
            const bool expression = value.text.contains(QLatin1Char('['));
            try {
                if (!expression)
                    m_image = report::renderSymbol(value, value.text);
                else if (value.type == ObjectType::QrCode)
                    m_image = report::renderSymbol(value, QString::fromUtf16(report::kQrPlaceholder));
            } catch (const report::ReportError &) {
                // A code that renderSymbol rejects with a ReportError leaves a null image. The
                // object is then drawn as the grey crossed box with its text, instead of the error
                // escaping.
                m_image = QImage();
            }
        }
    }
    // Resets the shown geometry to the stored one, which also discards any geometry left from a
    // drag.
    showRect(QRectF(value.x, value.y, value.width, value.height));
}

void ObjectItem::showRect(const QRectF &rect)
{
    // m_size feeds boundingRect and shape, so the geometry change is announced first.
    prepareGeometryChange();
    setPos(rect.topLeft());
    m_size = rect.size();
    update();
}

QSizeF ObjectItem::bandSize() const
{
    // In a band, the band's area bounds drags and resizes; an item without a band parent gets a
    // size so large that clamping never bites.
    if (auto *band = qgraphicsitem_cast<const BandItem *>(parentItem()))
        return band->areaSize();
    return {1e6, 1e6};
}

QRectF ObjectItem::boundingRect() const
{
    // normalized() copes with negative sizes. The kGrab margin on every side contains the handles,
    // which reach half a grab past each corner, and the widened shape of thin lines.
    const QRectF r = QRectF(QPointF(0, 0), m_size).normalized();
    return r.adjusted(-kGrab, -kGrab, kGrab, kGrab);
}

QPainterPath ObjectItem::shape() const
{
    // A thin line is grabbed within the grab distance.
    QRectF r = QRectF(QPointF(0, 0), m_size).normalized();
    // A 0 mm-high horizontal line becomes a 1 mm-high strip (±0.5 mm) that the mouse can hit; the
    // same is done sideways for vertical lines.
    if (r.width() < kGrab)
        r.adjust(-kGrab / 2, 0, kGrab / 2, 0);
    if (r.height() < kGrab)
        r.adjust(0, -kGrab / 2, 0, kGrab / 2);
    QPainterPath path;
    path.addRect(r);
    return path;
}

std::vector<QRectF> ObjectItem::handleRects() const
{
    const double w = m_size.width(), h = m_size.height(), s = kGrab;
    // The handle points run clockwise from the top left: 0 is the top left, 2 the top right, 4 the
    // bottom right and 6 the bottom left. The odd numbers are edge midpoints. Each handle is a 1
    // mm square centred on its point.
    const QPointF pts[8] = {{0, 0}, {w / 2, 0}, {w, 0}, {w, h / 2}, {w, h}, {w / 2, h}, {0, h}, {0, h / 2}};
    std::vector<QRectF> rects;
    for (const QPointF &p : pts)
        rects.emplace_back(p.x() - s / 2, p.y() - s / 2, s, s);
    return rects;
}

int ObjectItem::handleAt(QPointF pos) const
{
    // Handles act only when this is the one selected object, matching paint, which draws them only
    // then.
    if (!isSelected() || m_scene.selectedObjectCount() != 1)
        return -1;
    const auto rects = handleRects();
    for (std::size_t i = 0; i < rects.size(); ++i)
        if (rects[i].adjusted(-0.2, -0.2, 0.2, 0.2).contains(pos))
            return static_cast<int>(i);
    return -1;
}

void ObjectItem::paintContent(QPainter *painter)
{
    const ReportObject &o = m_object;
    const QRectF r(QPointF(0, 0), m_size);
    switch (o.type) {
    case ObjectType::Line:
        painter->setPen(framePen(o.frame));
        // A line runs from the top left to (width, height): a height of 0 gives a horizontal line
        // and a width of 0 a vertical one.
        painter->drawLine(QPointF(0, 0), QPointF(m_size.width(), m_size.height()));
        return;
    case ObjectType::Rectangle:
    case ObjectType::RoundRectangle:
    case ObjectType::Ellipse: {
        // Fill only when alpha is non-zero; the outline only when some frame side is set, drawn as
        // the whole shape's outline with the frame pen.
        painter->setBrush(qAlpha(o.fill) ? QBrush(colorOf(o.fill)) : Qt::NoBrush);
        painter->setPen(o.frame.sides ? framePen(o.frame) : QPen(Qt::NoPen));
        if (o.type == ObjectType::Ellipse)
            painter->drawEllipse(r);
        else if (o.type == ObjectType::RoundRectangle)
            painter->drawRoundedRect(r, o.cornerRadius, o.cornerRadius);
        else
            painter->drawRect(r);
        painter->setBrush(Qt::NoBrush);
        // Shapes return here, so the per-side frame and the text below are never drawn for them.
        return;
    }
    default: break;
    }
    if (qAlpha(o.fill))
        painter->fillRect(r, colorOf(o.fill));
    if (o.type == ObjectType::Picture || o.type == ObjectType::QrCode || o.type == ObjectType::Barcode) {
        if (!m_image.isNull()) {
            QRectF target = r;
            // Barcodes stretch to the box. QR codes always, and pictures with keepAspect, are
            // scaled and centred: a 100×100 QR image in a 40×20 mm box becomes 20×20 mm at x 10 to
            // 30.
            if (o.type != ObjectType::Barcode && (o.keepAspect || o.type == ObjectType::QrCode)) {
                QSizeF s = QSizeF(m_image.size()).scaled(r.size(), Qt::KeepAspectRatio);
                target = QRectF(r.center() - QPointF(s.width() / 2, s.height() / 2), s);
            }
            painter->save();
            // Smoothing only for pictures; symbol modules are drawn unsmoothed.
            painter->setRenderHint(QPainter::SmoothPixmapTransform, o.type == ObjectType::Picture);
            painter->drawImage(target, m_image);
            painter->restore();
        } else {
            painter->fillRect(r, QColor(0xf0, 0xf0, 0xf0));
            painter->setPen(QPen(QColor(0x99, 0x99, 0x99), 0));
            painter->drawLine(r.topLeft(), r.bottomRight());
            painter->drawLine(r.topRight(), r.bottomLeft());
        }
    }
    // Text is drawn for text objects and for non-picture objects without an image. Those show
    // their name prefix and text, such as "qrcode [field]", so an unrendered code can still be
    // read.
    if (o.type == ObjectType::Text || (m_image.isNull() && o.type != ObjectType::Picture)) {
        painter->save();
        painter->setClipRect(r);
        painter->scale(1 / kTextUnits, 1 / kTextUnits);
        QFont font = report::reportFont(o.font);
        // Points are converted to 1/20 mm units: a 10 pt font is 10 × 25.4 / 72 = 3.53 mm, which
        // gives 71 units. The size is at least 1 so tiny fonts still draw.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(o.font.size * 25.4 / 72 * kTextUnits))));
        painter->setFont(font);
        painter->setPen(colorOf(o.textColor));
        // Non-text objects always wrap; text objects wrap only when wordWrap is set.
        int flags = o.type != ObjectType::Text || o.wordWrap ? Qt::TextWordWrap : 0;
        flags |= o.hAlign == report::HAlign::Center ? Qt::AlignHCenter
                 : o.hAlign == report::HAlign::Right ? Qt::AlignRight
                                                     : Qt::AlignLeft;
        flags |= o.vAlign == report::VAlign::Center ? Qt::AlignVCenter
                 : o.vAlign == report::VAlign::Bottom ? Qt::AlignBottom
                                                      : Qt::AlignTop;
        // The padding in millimetres is converted to text units and taken off every side of the
        // text rect.
        const double pad = o.padding * kTextUnits;
        const QRectF t(pad, pad, m_size.width() * kTextUnits - 2 * pad, m_size.height() * kTextUnits - 2 * pad);
        const QString shown = o.type == ObjectType::Text ? o.text : objectNamePrefix(o.type) + QLatin1Char(' ') + o.text;
        painter->drawText(t, flags, shown);
        painter->restore();
    }
    // Each frame side is drawn only when its bit is set, so e.g. only the bottom edge can be
    // ruled.
    if (o.frame.sides) {
        painter->setPen(framePen(o.frame));
        if (o.frame.sides & report::FrameLeft)
            painter->drawLine(r.topLeft(), r.bottomLeft());
        if (o.frame.sides & report::FrameTop)
            painter->drawLine(r.topLeft(), r.topRight());
        if (o.frame.sides & report::FrameRight)
            painter->drawLine(r.topRight(), r.bottomRight());
        if (o.frame.sides & report::FrameBottom)
            painter->drawLine(r.bottomLeft(), r.bottomRight());
    } else if (o.type == ObjectType::Text) {
        // Frameless texts get a faint outline so they can be found.
        painter->setPen(QPen(QColor(0xc8, 0xc8, 0xc8), 0, Qt::DotLine));
        // This dotted outline is drawn only in the designer and marks text objects that have no
        // frame.
        painter->drawRect(r);
    }
}

void ObjectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->save();
    // The 0.4 opacity dims hidden objects. The save/restore confines it to the content, so the
    // selection marks are drawn at full strength.
    if (!m_object.visible)
        painter->setOpacity(0.4);
    paintContent(painter);
    painter->restore();
    if (isSelected()) {
        QPen sel(QColor(0x1e, 0x6f, 0xd9), 0, Qt::DashLine);
        painter->setPen(sel);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(QRectF(QPointF(0, 0), m_size).normalized());
        // Handles are drawn only for a single selection, matching handleAt.
        if (m_scene.selectedObjectCount() == 1) {
            painter->setPen(QPen(QColor(0x1e, 0x6f, 0xd9), 0));
            painter->setBrush(Qt::white);
            for (const QRectF &h : handleRects())
                painter->drawRect(h);
        }
    }
}

void ObjectItem::hoverMoveEvent(QGraphicsSceneHoverEvent *event)
{
    // The table is indexed by handle number: the diagonal cursors for corners, vertical for 1 and
    // 5, horizontal for 3 and 7. Off the handles, the move cursor shows.
    static const Qt::CursorShape cursors[8] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                               Qt::SizeHorCursor,   Qt::SizeFDiagCursor, Qt::SizeVerCursor,
                                               Qt::SizeBDiagCursor, Qt::SizeHorCursor};
    const int h = handleAt(event->pos());
    setCursor(h >= 0 ? cursors[h] : Qt::SizeAllCursor);
}

void ObjectItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QGraphicsItem::mousePressEvent(event);
        return;
    }
    // The press position, the shown rect and the handle are kept, because each move is computed
    // from them rather than from the previous move.
    m_moved = false;
    m_pressScene = event->scenePos();
    m_pressRect = shownRect();
    m_handle = handleAt(event->pos());
    if (m_handle >= 0) {
        // A resize does not call the default press, so the selection stays as it is.
        m_drag = Drag::Resize;
        event->accept();
        return;
    }
    // The default press runs first so it updates the selection, for example selecting a clicked
    // unselected object. The selected objects gathered after it are the ones a move drags.
    QGraphicsItem::mousePressEvent(event);
    m_drag = Drag::Move;
    m_dragStart.clear();
    for (QGraphicsItem *item : scene()->selectedItems())
        if (auto *o = qgraphicsitem_cast<ObjectItem *>(item))
            m_dragStart.emplace_back(o, o->pos());
    // If the press left this item unselected, for example a Ctrl-click that deselected it, nothing
    // is dragged.
    if (!isSelected())
        m_dragStart.clear();
}

void ObjectItem::mouseMoveEvent(QGraphicsSceneMouseEvent *event)
{
    const QPointF delta = event->scenePos() - m_pressScene;
    if (m_drag == Drag::Move && !m_dragStart.empty()) {
        // The pressed object snaps to the grid; the others keep their
        // distance to it; each stays on its band.
        const QPointF lead(m_scene.snap(m_pressRect.x() + delta.x()), m_scene.snap(m_pressRect.y() + delta.y()));
        const QPointF step = lead - m_pressRect.topLeft();
        for (auto &[item, start] : m_dragStart)
            item->showRect(QRectF(clampToBand(start + step, item->m_size, item->bandSize()), item->m_size));
        m_moved = true;
    } else if (m_drag == Drag::Resize) {
        QRectF r = m_pressRect;
        const bool line = m_object.type == ObjectType::Line;
        const double minSize = line ? 0 : kMinObjectSize;
        const QSizeF band = bandSize();
        // x is the pointer's position for the dragged vertical edge: the left edge for handles 0,
        // 6 and 7, the right edge otherwise. It is snapped and kept within 0 to the band's width;
        // handles 1 and 5 ignore it.
        const double x = std::clamp(m_scene.snap(m_pressRect.x() + (m_handle == 0 || m_handle == 6 || m_handle == 7 ? 0 : m_pressRect.width()) + delta.x()), 0.0, band.width());
        // y is the pointer's position for the top edge (handles 0 to 2) or the bottom edge. It is
        // kept within 0 to the band's height, or to the old bottom if that was lower, so an object
        // already past the band isn't pulled up.
        const double y = std::clamp(m_scene.snap(m_pressRect.y() + (m_handle <= 2 ? 0 : m_pressRect.height()) + delta.y()), 0.0, std::max(band.height(), m_pressRect.bottom()));
        switch (m_handle) {
        // Each moved edge stops minSize short of the opposite one, so the rect never flips. A left
        // edge dragged past a right edge at 30 stops at 29, or at 30 for a line.
        case 0: r.setLeft(std::min(x, r.right() - minSize)); r.setTop(std::min(y, r.bottom() - minSize)); break;
        case 1: r.setTop(std::min(y, r.bottom() - minSize)); break;
        case 2: r.setRight(std::max(x, r.left() + minSize)); r.setTop(std::min(y, r.bottom() - minSize)); break;
        case 3: r.setRight(std::max(x, r.left() + minSize)); break;
        case 4: r.setRight(std::max(x, r.left() + minSize)); r.setBottom(std::max(y, r.top() + minSize)); break;
        case 5: r.setBottom(std::max(y, r.top() + minSize)); break;
        case 6: r.setLeft(std::min(x, r.right() - minSize)); r.setBottom(std::max(y, r.top() + minSize)); break;
        case 7: r.setLeft(std::min(x, r.right() - minSize)); break;
        default: break;
        }
        showRect(r);
        m_moved = true;
    } else {
        // Without a drag, the default handling applies.
        QGraphicsItem::mouseMoveEvent(event);
    }
}

void ObjectItem::mouseReleaseEvent(QGraphicsSceneMouseEvent *event)
{
    // The drag state is cleared before anything else, so a later move without a new press does
    // nothing.
    const Drag drag = m_drag;
    m_drag = Drag::None;
    if (m_moved && drag == Drag::Resize) {
        // A resize commits only this item; a move commits every dragged item. A click that did not
        // move anything goes to the default release.
        m_scene.commitItemGeometry({this}, QStringLiteral("调整大小"));
        return;
    }
    if (m_moved && drag == Drag::Move) {
        std::vector<ObjectItem *> items;
        for (auto &[item, start] : m_dragStart)
            items.push_back(item);
        m_dragStart.clear();
        m_scene.commitItemGeometry(items, QStringLiteral("移动"));
        return;
    }
    QGraphicsItem::mouseReleaseEvent(event);
}

void ObjectItem::mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event)
{
    // Only left double-clicks report this object's ref through the scene's signal.
    if (event->button() == Qt::LeftButton)
        emit m_scene.objectDoubleClicked(m_ref);
}

} // namespace tallyon::designer
