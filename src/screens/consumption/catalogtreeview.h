// CatalogTreeView: the tree of the catalog screen: whole-row selection kept
// when unfocused, rows 24 px high, a double-click asks for a pick, and a
// node dragged onto another is moved in front of it when the rules allow.
#pragma once

#include "catalogtree.h"

#include <QTreeView>

#include <functional>

namespace tallyon {

class CatalogTreeView : public QTreeView {
    Q_OBJECT
public:
    explicit CatalogTreeView(QWidget *parent = nullptr);

    /// Decides a drop of the selected node onto target (Allowed moves it).
    using DropCheck = std::function<TreeEditCheck(const QModelIndex &dragged, const QModelIndex &target)>;
    /// Asked while dragging (may the node land here?) ...
    void setDropCheck(DropCheck check) { m_check = std::move(check); }
    /// ... and on the drop, which performs the move.
    void setDropHandler(DropCheck handler) { m_drop = std::move(handler); }

    /// The format of the drags this view starts.
    static const QString kDragFormat;

    /// The node that is dragged: the selected one.
    QModelIndex selectedNode() const;

    /// Whether a drag of the selected node may end on target.
    bool canDropSelectedOn(const QModelIndex &target) const;
    /// The drop of the selected node on target (what a drop event does).
    TreeEditCheck dropSelectedOn(const QModelIndex &target);

signals:
    /// A double-click on a node (pick candidate); the view does not judge it.
    void nodeDoubleClicked(const QModelIndex &index);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool fromThisView(const QDropEvent *event) const;

    DropCheck m_check;
    DropCheck m_drop;
};

} // namespace tallyon
