// DesignScene: one page of the template on a QGraphicsScene in millimetres:
// bands as titled strips, objects as items that are selected, moved and
// resized with the mouse and the arrow keys, snapped to the grid.
#pragma once

#include "designdocument.h"

#include <QGraphicsScene>

#include <map>
#include <optional>
#include <vector>

namespace tallyon::designer {

class BandItem;
class ObjectItem;

class DesignScene : public QGraphicsScene {
    Q_OBJECT
public:
    explicit DesignScene(DesignDocument &doc, QObject *parent = nullptr);
    ~DesignScene() override;

    DesignDocument &document() { return m_doc; }
    int page() const { return m_page; }
    void setPage(int page);

    /// Height of a band's title strip above its area, mm.
    static constexpr double kTitleHeight = 4.5;

    bool snapToGrid() const { return m_snap; }
    void setSnapToGrid(bool on);
    double snap(double v) const { return m_snap ? designer::snapToGrid(v) : v; }

    /// The object type the next click on a band inserts; nullopt: select.
    std::optional<ObjectType> tool() const { return m_tool; }
    void setTool(std::optional<ObjectType> tool);

    /// Selected objects in the order they were selected.
    std::vector<ObjectRef> selectedObjects() const;
    int selectedObjectCount() const { return static_cast<int>(m_selectionOrder.size()); }
    /// The selected band (its index in the page), or -1.
    int selectedBand() const;
    void selectObjects(const std::vector<ObjectRef> &refs);
    void selectBand(int band);

    /// Where a band's area starts on the scene, and its size.
    QRectF bandArea(int band) const;
    /// The band whose area or title holds a scene point, or -1.
    int bandAt(QPointF scenePos) const;
    /// The item of an object, or nullptr.
    ObjectItem *itemOf(const ObjectRef &ref) const;
    /// Number of object items on the canvas.
    int objectItemCount() const { return static_cast<int>(m_items.size()); }

    /// Moves or resizes the selected objects by a step (arrow keys), as one
    /// undoable change; kept on their bands.
    void nudgeSelection(double dx, double dy, bool resize);

    // Called by the items when a mouse drag ends.
    void commitItemGeometry(const std::vector<ObjectItem *> &items, const QString &what);
    void commitBandHeight(int band, double height);
    void insertAt(int band, QPointF bandPos);

signals:
    /// The object type of the insert tool was used or dropped.
    void toolChanged();
    /// The selection or the selected objects' values changed.
    void selectionContentChanged();
    /// An object was double-clicked (the window opens its content editor).
    void objectDoubleClicked(const tallyon::designer::ObjectRef &ref);

protected:
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void drawBackground(QPainter *painter, const QRectF &rect) override;

private:
    void rebuild(const std::vector<ObjectRef> &select);
    void onObjectsChanged(const std::vector<ObjectRef> &refs);
    void onSelectionChanged();

    DesignDocument &m_doc;
    int m_page = 0;
    bool m_snap = true;
    std::optional<ObjectType> m_tool;
    QRectF m_pageRect;
    std::vector<BandItem *> m_bands; ///< by band index
    std::map<ObjectRef, ObjectItem *> m_items;
    std::vector<ObjectItem *> m_selectionOrder;
    bool m_rebuilding = false;
};

} // namespace tallyon::designer
