// The item model over a catalog editing session.
#include "catalogtreemodel.h"

#include <QApplication>
#include <QStyle>

namespace tallyon {

CatalogTreeModel::CatalogTreeModel(CatalogEditor &editor, QObject *parent) : QAbstractItemModel(parent), m_editor(editor)
{
    // Without an application style both icons stay null and nodes show none.
    if (QStyle *style = QApplication::style()) {
        m_groupIcon = style->standardIcon(QStyle::SP_DirIcon);
        m_leafIcon = style->standardIcon(QStyle::SP_FileIcon);
    }
}

CatalogNode *CatalogTreeModel::nodeAt(const QModelIndex &index) const
{
    // index() and indexOf store the node itself as the internal pointer, so an index leads
    // straight back to its node.
    return index.isValid() ? static_cast<CatalogNode *>(index.internalPointer()) : nullptr;
}

QModelIndex CatalogTreeModel::indexOf(const CatalogNode *node) const
{
    // The root and null map to the invalid index, which Qt takes as the parent of top-level rows.
    if (!node || !node->parent())
        return {};
    return createIndex(node->row(), 0, const_cast<CatalogNode *>(node));
}

CatalogNode *CatalogTreeModel::parentNodeOf(const QModelIndex &parent) const
{
    // An invalid parent index stands for the invisible root.
    return parent.isValid() ? nodeAt(parent) : &m_editor.tree().root();
}

void CatalogTreeModel::reload()
{
    // load() replaces every node, so the view must drop all its indexes into the old tree, which
    // the reset does.
    beginResetModel();
    m_editor.load();
    endResetModel();
}

QModelIndex CatalogTreeModel::addSibling(const QModelIndex &selected)
{
    const CatalogNode *sel = nodeAt(selected);
    // Without a selection the parent is the root, represented by an invalid index.
    const QModelIndex parentIndex = sel ? indexOf(sel->parent()) : QModelIndex();
    // The row is counted before the editor appends, so it names the place the new last child
    // takes.
    const int row = parentNodeOf(parentIndex)->childCount();
    beginInsertRows(parentIndex, row, row);
    CatalogNode *added = m_editor.addSibling(sel);
    endInsertRows();
    return indexOf(added);
}

QModelIndex CatalogTreeModel::addChild(const QModelIndex &node)
{
    CatalogNode *n = nodeAt(node);
    // The check comes before beginInsertRows, so a refused child sends no insert notification and
    // returns an invalid index.
    if (checkAddChild(n) != TreeEditCheck::Allowed)
        return {};
    const int row = n->childCount();
    const bool wasLeaf = row == 0;
    beginInsertRows(node, row, row);
    CatalogNode *added = m_editor.addChild(n);
    endInsertRows();
    // A leaf gaining its first child switches from the leaf icon to the group icon.
    if (wasLeaf)
        emit dataChanged(node, node, {Qt::DecorationRole});
    return indexOf(added);
}

bool CatalogTreeModel::edit(const QModelIndex &node, const CatalogEditInput &input, bool changedByOperator)
{
    if (!m_editor.edit(nodeAt(node), input, changedByOperator))
        return false;
    // No roles are named, so every role is reported changed, since the edit alters name, unit and
    // price.
    emit dataChanged(node, node);
    return true;
}

TreeEditCheck CatalogTreeModel::remove(const QModelIndex &node)
{
    CatalogNode *n = nodeAt(node);
    const TreeEditCheck check = checkDelete(n);
    if (check != TreeEditCheck::Allowed)
        return check;
    // Parent and row are read before removal, since the node is gone after it.
    const QModelIndex parentIndex = node.parent();
    beginRemoveRows(parentIndex, node.row(), node.row());
    m_editor.remove(n);
    endRemoveRows();
    // A parent left without children falls back to the leaf icon; the root has no icon to update.
    if (parentIndex.isValid() && rowCount(parentIndex) == 0)
        emit dataChanged(parentIndex, parentIndex, {Qt::DecorationRole});
    return TreeEditCheck::Allowed;
}

TreeEditCheck CatalogTreeModel::move(const QModelIndex &dragged, const QModelIndex &target)
{
    CatalogNode *d = nodeAt(dragged);
    CatalogNode *t = nodeAt(target);
    const TreeEditCheck check = checkMove(d, t);
    if (check != TreeEditCheck::Allowed)
        return check;
    // Both parents are taken before the move, while the indexes still describe the old rows.
    const QModelIndex from = dragged.parent();
    const QModelIndex to = target.parent();
    // Dropping a node on its next sibling leaves it where it is; the model
    // refuses such a move, and the editor only marks the change.
    const bool moves = beginMoveRows(from, dragged.row(), dragged.row(), to, target.row());
    // The destination row target.row() places the node just before target, the same place
    // checkMove judged.
    m_editor.move(d, t);
    if (moves)
        endMoveRows();
    // Only the source parent can lose its last child; the target's parent keeps target, so its
    // icon stays.
    if (from.isValid() && rowCount(from) == 0)
        emit dataChanged(from, from, {Qt::DecorationRole});
    return TreeEditCheck::Allowed;
}

CatalogSaveResult CatalogTreeModel::save()
{
    // Without changes no reset happens, and the default result reports nothing saved and zero
    // changes.
    if (!m_editor.isModified())
        return {};
    // The save reads the tree back only when it succeeds; the view is reset
    // around it either way, since it cannot know which.
    beginResetModel();
    CatalogSaveResult result;
    try {
        result = m_editor.save();
    } catch (...) {
        // The reset is ended before the exception leaves, so beginResetModel and endResetModel
        // stay paired.
        endResetModel();
        throw;
    }
    endResetModel();
    return result;
}

QModelIndex CatalogTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const CatalogNode *p = parentNodeOf(parent);
    // Only column 0 exists, and a row outside the parent's children gives an invalid index.
    if (column != 0 || row < 0 || row >= p->childCount())
        return {};
    return createIndex(row, 0, p->child(row));
}

QModelIndex CatalogTreeModel::parent(const QModelIndex &child) const
{
    const CatalogNode *n = nodeAt(child);
    return n ? indexOf(n->parent()) : QModelIndex();
}

int CatalogTreeModel::rowCount(const QModelIndex &parent) const
{
    // Only column 0 has children, following Qt's tree convention.
    if (parent.column() > 0)
        return 0;
    return parentNodeOf(parent)->childCount();
}

int CatalogTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant CatalogTreeModel::data(const QModelIndex &index, int role) const
{
    const CatalogNode *n = nodeAt(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        // The tooltip repeats the display text, so text cut off in a narrow view can still be
        // read.
        return catalogNodeText(n->entry);
    case Qt::DecorationRole:
        // The icon follows the children the node has now, not the entry's stored flag.
        return n->hasChildren() ? m_groupIcon : m_leafIcon;
    default:
        return {};
    }
}

Qt::ItemFlags CatalogTreeModel::flags(const QModelIndex &index) const
{
    // The invalid index stands for the empty area and the root, so drops are accepted there too.
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

} // namespace tallyon
