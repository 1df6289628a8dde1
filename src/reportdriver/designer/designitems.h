// The canvas items of the designer: a band (title strip and area, its
// height dragged at the bottom edge) and an object (drawn as it will print,
// moved and resized with the mouse). Geometry in millimetres.
#pragma once

#include "designerrules.h"

#include <QGraphicsItem>
#include <QImage>

#include <vector>

namespace tallyon::designer {

class DesignScene;

class BandItem : public QGraphicsItem {
public:
    BandItem(DesignScene &scene, int band, const Band &value, double width);
    enum { Type = UserType + 1 };
    int type() const override { return Type; }
    int band() const { return m_band; }
    QSizeF areaSize() const { return {m_width, m_height}; }

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;

private:
    bool onBottomEdge(QPointF pos) const;

    DesignScene &m_scene;
    int m_band;
    QString m_caption;
    double m_width;
    double m_height;
    bool m_resizing = false;
};

class ObjectItem : public QGraphicsItem {
public:
    ObjectItem(DesignScene &scene, ObjectRef ref, const ReportObject &value, QGraphicsItem *band);
    enum { Type = UserType + 2 };
    int type() const override { return Type; }

    const ObjectRef &ref() const { return m_ref; }
    const ReportObject &object() const { return m_object; }
    /// Takes new values (after a change or undo).
    void setObject(const ReportObject &value);
    /// The geometry shown now (during a drag it differs from object()).
    QRectF shownRect() const { return {pos(), m_size}; }
    void showRect(const QRectF &rect);
    QSizeF bandSize() const;

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

protected:
    void hoverMoveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent *event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent *event) override;

private:
    /// The resize handle under a point (0..7 clockwise from top left), -1.
    int handleAt(QPointF pos) const;
    std::vector<QRectF> handleRects() const;
    void paintContent(QPainter *painter);

    DesignScene &m_scene;
    ObjectRef m_ref;
    ReportObject m_object;
    QSizeF m_size;
    QImage m_image; ///< picture, or the symbol of a literal code
    enum class Drag { None, Move, Resize } m_drag = Drag::None;
    int m_handle = -1;
    QPointF m_pressScene;
    QRectF m_pressRect;
    std::vector<std::pair<ObjectItem *, QPointF>> m_dragStart;
    bool m_moved = false;
};

} // namespace tallyon::designer
