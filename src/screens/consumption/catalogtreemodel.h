// CatalogTreeModel: the item model of a catalog editing session, so a tree
// view shows the tree and follows every add, edit, move and deletion.
#pragma once

#include "catalogeditor.h"

#include <QAbstractItemModel>
#include <QIcon>

namespace tallyon {

/// One column: the node text (catalogNodeText). Every change goes through
/// the model so the view keeps its expanded branches and selection.
class CatalogTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    /// editor must outlive the model.
    explicit CatalogTreeModel(CatalogEditor &editor, QObject *parent = nullptr);

    CatalogEditor &editor() { return m_editor; }
    CatalogNode *nodeAt(const QModelIndex &index) const;
    QModelIndex indexOf(const CatalogNode *node) const;

    /// Reads the table again (the view is reset).
    void reload();
    QModelIndex addSibling(const QModelIndex &selected);
    /// Invalid index when the child is refused (fourth level).
    QModelIndex addChild(const QModelIndex &node);
    bool edit(const QModelIndex &node, const CatalogEditInput &input, bool changedByOperator);
    TreeEditCheck remove(const QModelIndex &node);
    TreeEditCheck move(const QModelIndex &dragged, const QModelIndex &target);
    /// Saves; after success the view is reset to the stored tree.
    CatalogSaveResult save();

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }

private:
    CatalogNode *parentNodeOf(const QModelIndex &parent) const;

    CatalogEditor &m_editor;
    QIcon m_groupIcon;
    QIcon m_leafIcon;
};

} // namespace tallyon
