// The design canvas: lays out one page's bands top to bottom in print order,
// each under its title strip, and keeps the items in step with the document.
#include "designscene.h"

#include "designitems.h"

#include <QGraphicsSceneMouseEvent>
#include <QKeyEvent>
#include <QPainter>

#include <algorithm>

namespace tallyon::designer {

// Connects the document before the first build, so edits made from then on reach the items; page 0
// is built at once, giving the scene items from construction.
DesignScene::DesignScene(DesignDocument &doc, QObject *parent) : QGraphicsScene(parent), m_doc(doc)
{
    // Thousands of objects: the index keeps hit tests and painting of the
    // visible part quick.
    setItemIndexMethod(BspTreeIndex);
    // Value edits to objects are applied to the existing items in place, with no rebuild.
    connect(&doc, &DesignDocument::objectsChanged, this, &DesignScene::onObjectsChanged);
    // A page change rebuilds only when it concerns the page on screen; select names the objects to
    // select afterwards, and when it is empty rebuild carries over the current selection instead.
    connect(&doc, &DesignDocument::pageChanged, this, [this](int page, const std::vector<ObjectRef> &select) {
        if (page == m_page)
            rebuild(select);
    });
    connect(this, &QGraphicsScene::selectionChanged, this, &DesignScene::onSelectionChanged);
    rebuild({});
}

DesignScene::~DesignScene()
{
    // Items going away one by one report selection changes; the list of
    // selected items must not be touched while they are deleted.
    m_rebuilding = true;
    m_selectionOrder.clear();
    // Signals are blocked as well, so clear() reports no selection change to listeners while the
    // scene is torn down.
    blockSignals(true);
    clear();
}

void DesignScene::setPage(int page)
{
    // Out-of-range pages and the page already shown are ignored. On a real switch, the refs still
    // selected name the old page, so selectObjects finds no items for them and the new page starts
    // unselected.
    if (page < 0 || page >= static_cast<int>(m_doc.reportTemplate().pages.size()) || page == m_page)
        return;
    m_page = page;
    rebuild({});
}

void DesignScene::setSnapToGrid(bool on)
{
    m_snap = on;
    update();
}

void DesignScene::setTool(std::optional<ObjectType> tool)
{
    m_tool = tool;
    emit toolChanged();
}

void DesignScene::rebuild(const std::vector<ObjectRef> &select)
{
    // An explicit list wins. Otherwise the current selection is carried over, dropping any ref
    // m_doc.isValid rejects.
    std::vector<ObjectRef> keep = select;
    if (keep.empty())
        for (const ObjectRef &ref : selectedObjects())
            if (m_doc.isValid(ref))
                keep.push_back(ref);
    // Set before clear() so that onSelectionChanged leaves m_selectionOrder alone while clear()
    // deletes the items it points to.
    m_rebuilding = true;
    clear();
    m_items.clear();
    m_bands.clear();
    m_selectionOrder.clear();

    const ReportPage &page = m_doc.reportTemplate().pages[static_cast<std::size_t>(m_page)];
    const double width = bandWidth(page);
    const QSizeF sheet = page.pageSize();
    // m_bands is indexed by the band's index in page.bands, not by design order; a slot for a band
    // that is not visited stays nullptr, which bandArea and bandAt check for.
    m_bands.assign(page.bands.size(), nullptr);
    double y = page.usedMarginTop();
    for (int b : bandsInDesignOrder(page)) {
        const Band &band = page.bands[static_cast<std::size_t>(b)];
        auto *bandItem = new BandItem(*this, b, band, width);
        addItem(bandItem);
        // The item's pos is the top left of the band's area; its title strip takes the
        // kTitleHeight mm above that.
        bandItem->setPos(page.usedMarginLeft(), y + kTitleHeight);
        m_bands[static_cast<std::size_t>(b)] = bandItem;
        for (std::size_t o = 0; o < band.objects.size(); ++o) {
            const ObjectRef ref{m_page, b, static_cast<int>(o)};
            // Each object item is created with its band item as parent, and m_items keys it by
            // {page, band, index} for itemOf.
            auto *item = new ObjectItem(*this, ref, band.objects[o], bandItem);
            // The Z value follows the object's index in band.objects, so later objects paint above
            // earlier ones.
            item->setZValue(static_cast<double>(o));
            m_items.emplace(ref, item);
        }
        // Each band takes its title, its height (a negative height counts as 0) and a 1 mm gap.
        // With top margin 10 and bands of 20 and 30 mm, the first area starts at 14.5, the second
        // title at 35.5 and its area at 40, and y ends at 71.
        y += kTitleHeight + std::max(0.0, band.height) + 1;
    }
    // The design sheet is at least the paper's size, longer when the bands
    // need more room.
    m_pageRect = QRectF(0, 0, sheet.width(), std::max(sheet.height(), y + page.usedMarginBottom()));
    // An 8 mm border around the sheet keeps its edge and shadow inside the scroll range.
    setSceneRect(m_pageRect.adjusted(-8, -8, 8, 8));
    m_rebuilding = false;
    // m_rebuilding is cleared first; selectObjects sets and clears it again itself.
    selectObjects(keep);
    emit selectionContentChanged();
}

void DesignScene::onObjectsChanged(const std::vector<ObjectRef> &refs)
{
    // Refs with no item on this canvas, such as objects of another page, are skipped.
    for (const ObjectRef &ref : refs)
        if (ObjectItem *item = itemOf(ref))
            item->setObject(m_doc.object(ref));
    emit selectionContentChanged();
}

void DesignScene::onSelectionChanged()
{
    if (m_rebuilding)
        return;
    // Keep the order of selection: the first selected object is the one
    // align and same-size follow.
    std::vector<ObjectItem *> now;
    // selectedItems() has no defined order, so the order is kept by difference. Items no longer
    // selected leave m_selectionOrder, and newly selected ones are appended at its end.
    for (QGraphicsItem *item : selectedItems())
        if (auto *o = qgraphicsitem_cast<ObjectItem *>(item))
            now.push_back(o);
    std::erase_if(m_selectionOrder, [&](ObjectItem *o) { return std::find(now.begin(), now.end(), o) == now.end(); });
    for (ObjectItem *o : now)
        if (std::find(m_selectionOrder.begin(), m_selectionOrder.end(), o) == m_selectionOrder.end())
            m_selectionOrder.push_back(o);
    // Handles show only for a single object: repaint the selected ones.
    for (ObjectItem *o : m_selectionOrder)
        o->update();
    emit selectionContentChanged();
}

std::vector<ObjectRef> DesignScene::selectedObjects() const
{
    std::vector<ObjectRef> refs;
    // Built from m_selectionOrder, not selectedItems(), so band items are left out and the
    // first-selected object comes first.
    for (ObjectItem *o : m_selectionOrder)
        refs.push_back(o->ref());
    return refs;
}

int DesignScene::selectedBand() const
{
    // Returns the first band item found; if several bands are selected, which one that is depends
    // on selectedItems() order.
    for (QGraphicsItem *item : selectedItems())
        if (auto *b = qgraphicsitem_cast<BandItem *>(item))
            return b->band();
    return -1;
}

void DesignScene::selectObjects(const std::vector<ObjectRef> &refs)
{
    // m_rebuilding keeps onSelectionChanged from reordering the list while it is built here. Refs
    // without an item are skipped silently.
    m_rebuilding = true;
    clearSelection();
    m_selectionOrder.clear();
    for (const ObjectRef &ref : refs)
        if (ObjectItem *item = itemOf(ref)) {
            item->setSelected(true);
            m_selectionOrder.push_back(item);
        }
    m_rebuilding = false;
    for (ObjectItem *o : m_selectionOrder)
        o->update();
    emit selectionContentChanged();
}

void DesignScene::selectBand(int band)
{
    // This also deselects objects, which onSelectionChanged turns into an empty m_selectionOrder.
    clearSelection();
    if (band >= 0 && band < static_cast<int>(m_bands.size()) && m_bands[static_cast<std::size_t>(band)])
        m_bands[static_cast<std::size_t>(band)]->setSelected(true);
}

QRectF DesignScene::bandArea(int band) const
{
    // An invalid index or an unbuilt band gives an empty rectangle.
    if (band < 0 || band >= static_cast<int>(m_bands.size()) || !m_bands[static_cast<std::size_t>(band)])
        return {};
    const BandItem *item = m_bands[static_cast<std::size_t>(band)];
    return {item->pos(), item->areaSize()};
}

int DesignScene::bandAt(QPointF scenePos) const
{
    for (const BandItem *item : m_bands) {
        if (!item)
            continue;
        // The hit rectangle reaches kTitleHeight above the area, so a click on a band's title
        // strip counts as that band. Bands are tested in index order, and the first match wins.
        const QRectF r(item->pos() - QPointF(0, kTitleHeight), item->areaSize() + QSizeF(0, kTitleHeight));
        if (r.contains(scenePos))
            return item->band();
    }
    return -1;
}

ObjectItem *DesignScene::itemOf(const ObjectRef &ref) const
{
    const auto it = m_items.find(ref);
    return it == m_items.end() ? nullptr : it->second;
}

void DesignScene::nudgeSelection(double dx, double dy, bool resize)
{
    std::vector<std::pair<ObjectRef, ReportObject>> changes;
    for (const ObjectRef &ref : selectedObjects()) {
        ReportObject o = m_doc.object(ref);
        const ObjectItem *item = itemOf(ref);
        // With no item, a 1e6 mm band leaves the width bound and the move clamp effectively open.
        const QSizeF band = item ? item->bandSize() : QSizeF(1e6, 1e6);
        if (resize) {
            // Lines may shrink to zero; every other type keeps at least kMinObjectSize.
            const double minSize = o.type == ObjectType::Line ? 0 : kMinObjectSize;
            // The width stops at the band's right edge. With band width 190, x 150, width 30 and
            // dx 20, the bound is 40, so the width becomes 40. std::max keeps the bound at least
            // minSize, as std::clamp needs low ≤ high.
            o.width = std::clamp(o.width + dx, minSize, std::max(minSize, band.width() - o.x));
            // Height has only a lower bound here, not the band's height.
            o.height = std::max(minSize, o.height + dy);
        } else {
            const QPointF at = clampToBand(QPointF(o.x + dx, o.y + dy), QSizeF(o.width, o.height), band);
            o.x = at.x();
            o.y = at.y();
        }
        changes.emplace_back(ref, o);
    }
    // All selected objects go to the document in one changeObjects call under one name, so they
    // change as one step.
    m_doc.changeObjects(resize ? QStringLiteral("调整大小") : QStringLiteral("移动"), changes);
}

void DesignScene::commitItemGeometry(const std::vector<ObjectItem *> &items, const QString &what)
{
    std::vector<std::pair<ObjectRef, ReportObject>> changes;
    for (ObjectItem *item : items) {
        // The object is read from the document and only its geometry is taken from the item's
        // shown rectangle, so every other property comes from the document.
        ReportObject o = m_doc.object(item->ref());
        const QRectF r = item->shownRect();
        o.x = r.x();
        o.y = r.y();
        o.width = r.width();
        o.height = r.height();
        changes.emplace_back(item->ref(), o);
    }
    m_doc.changeObjects(what, changes);
}

void DesignScene::commitBandHeight(int band, double height)
{
    Band b = m_doc.band(m_page, band);
    b.height = height;
    m_doc.changeBand(QStringLiteral("调整栏高"), m_page, band, b);
    // If the document holds a different height from the one dragged to, the items are rebuilt so
    // the strip shows the stored value; otherwise the items stay as they are.
    if (m_doc.band(m_page, band).height != height)
        rebuild({});
}

void DesignScene::insertAt(int band, QPointF bandPos)
{
    // Needs an active insert tool and a real band index.
    if (!m_tool || band < 0)
        return;
    const ObjectType type = *m_tool;
    // The whole page is copied and edited, then handed over in one named changePage call.
    ReportPage page = m_doc.reportTemplate().pages[static_cast<std::size_t>(m_page)];
    Band &target = page.bands[static_cast<std::size_t>(band)];
    // The click point is snapped before it is clamped onto the band, whose area is bandWidth(page)
    // wide and target.height tall.
    ReportObject o = makeObject(m_doc.reportTemplate(), type, QPointF(snap(bandPos.x()), snap(bandPos.y())));
    const QPointF at = clampToBand(QPointF(o.x, o.y), QSizeF(o.width, o.height), QSizeF(bandWidth(page), target.height));
    o.x = at.x();
    o.y = at.y();
    target.objects.push_back(o);
    // The new object is last in band.objects; its ref goes to changePage as the object to select
    // after the change.
    const ObjectRef ref{m_page, band, static_cast<int>(target.objects.size()) - 1};
    // The tool is dropped before the change, so one click inserts one object.
    setTool(std::nullopt);
    m_doc.changePage(QStringLiteral("插入%1").arg(objectNamePrefix(type)), m_page, std::move(page), {ref});
}

void DesignScene::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    // In insert mode, a left click on a band inserts there instead of starting a selection; a
    // click outside every band falls through to the default handling.
    if (m_tool && event->button() == Qt::LeftButton) {
        const int band = bandAt(event->scenePos());
        if (band >= 0) {
            // Subtracting the area's top left makes the point band-relative; a click on the title
            // strip gives a negative y.
            insertAt(band, event->scenePos() - bandArea(band).topLeft());
            event->accept();
            return;
        }
    }
    QGraphicsScene::mousePressEvent(event);
}

void DesignScene::keyPressEvent(QKeyEvent *event)
{
    // One arrow press steps one grid step with snapping on, else 0.1 mm.
    const double step = m_snap ? kGridStep : 0.1;
    double dx = 0, dy = 0;
    switch (event->key()) {
    case Qt::Key_Left: dx = -step; break;
    case Qt::Key_Right: dx = step; break;
    case Qt::Key_Up: dy = -step; break;
    case Qt::Key_Down: dy = step; break;
    default: QGraphicsScene::keyPressEvent(event); return;
    }
    // With no selected object, the arrows keep the scene's default handling.
    if (selectedObjects().empty()) {
        QGraphicsScene::keyPressEvent(event);
        return;
    }
    // Shift turns the step into a resize of width or height.
    nudgeSelection(dx, dy, event->modifiers() & Qt::ShiftModifier);
    event->accept();
}

void DesignScene::drawBackground(QPainter *painter, const QRectF &rect)
{
    // Painted in layers: the desk colour over the exposed rectangle, a darker copy of the sheet
    // offset by 0.8 mm as its shadow, then the white sheet.
    painter->fillRect(rect, QColor(0xb8, 0xbe, 0xc6));
    painter->fillRect(m_pageRect.translated(0.8, 0.8), QColor(0x8a, 0x90, 0x98));
    painter->fillRect(m_pageRect, Qt::white);
    const ReportPage &page = m_doc.reportTemplate().pages[static_cast<std::size_t>(m_page)];
    // A pen width of 0 is cosmetic, so the dotted margin line stays one pixel wide at any zoom.
    QPen margin(QColor(0xc0, 0xc8, 0xd0), 0, Qt::DotLine);
    painter->setPen(margin);
    painter->drawRect(m_pageRect.adjusted(page.usedMarginLeft(), page.usedMarginTop(), -page.usedMarginRight(),
                                          -page.usedMarginBottom()));
}

} // namespace tallyon::designer
