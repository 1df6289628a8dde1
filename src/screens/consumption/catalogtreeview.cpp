// The catalog tree view: picks by double-click and moves by drag and drop.
#include "catalogtreeview.h"

#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QStyledItemDelegate>

namespace tallyon {

namespace {

/// Item height of the tree.
class RowHeightDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        s.setHeight(24);
        return s;
    }
};

} // namespace

const QString CatalogTreeView::kDragFormat = QStringLiteral("application/x-tallyon-catalog-node");

CatalogTreeView::CatalogTreeView(QWidget *parent) : QTreeView(parent)
{
    setHeaderHidden(true);
    setIndentation(23);
    setUniformRowHeights(true);
    setItemDelegate(new RowHeightDelegate(this));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setAllColumnsShowFocus(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDefaultDropAction(Qt::MoveAction);
    setDragEnabled(false);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(true);
    setExpandsOnDoubleClick(false);
    // The selection stays visible while the focus is elsewhere (edit panel).
    QPalette p = palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText, p.color(QPalette::Active, QPalette::HighlightedText));
    setPalette(p);
}

QModelIndex CatalogTreeView::selectedNode() const
{
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    return rows.isEmpty() ? QModelIndex() : rows.constFirst();
}

void CatalogTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        clearSelection();
        setCurrentIndex(QModelIndex());
        return;
    }
    emit nodeDoubleClicked(index);
}

void CatalogTreeView::startDrag(Qt::DropActions)
{
    // Our own drag: the drop moves the node itself, so the view must not
    // remove the dragged rows afterwards as a plain move would.
    if (!selectedNode().isValid())
        return;
    auto *mime = new QMimeData;
    mime->setData(kDragFormat, QByteArray());
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
}

bool CatalogTreeView::fromThisView(const QDropEvent *event) const
{
    // Only this view makes drags of this format; what moves is always the
    // selected node, never something named by the drag's data.
    return event->mimeData() && event->mimeData()->hasFormat(kDragFormat);
}

bool CatalogTreeView::canDropSelectedOn(const QModelIndex &target) const
{
    return target.isValid() && (!m_check || m_check(selectedNode(), target) == TreeEditCheck::Allowed);
}

TreeEditCheck CatalogTreeView::dropSelectedOn(const QModelIndex &target)
{
    if (!target.isValid() || !m_drop)
        return TreeEditCheck::NoNode;
    return m_drop(selectedNode(), target);
}

void CatalogTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    if (fromThisView(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CatalogTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    QTreeView::dragMoveEvent(event);
    const QModelIndex target = indexAt(event->position().toPoint());
    if (fromThisView(event) && canDropSelectedOn(target)) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void CatalogTreeView::dropEvent(QDropEvent *event)
{
    if (!fromThisView(event)) {
        event->ignore();
        return;
    }
    dropSelectedOn(indexAt(event->position().toPoint()));
    // The move is done; nothing is left for the drag source to remove.
    event->setDropAction(Qt::CopyAction);
    event->accept();
    stopAutoScroll();
    setState(NoState);
    viewport()->update();
}

} // namespace tallyon
