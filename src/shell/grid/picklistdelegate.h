// PickListDelegate: the cell editor of a grid: a drop-down of the column's
// pick list where the column offers one, the usual line editor elsewhere.
#pragma once

#include <QStyledItemDelegate>

namespace tallyon {

/// Item delegate of DataGrid. For a column with a pick list and the
/// automatic button style the editor is a combo box ("PickListEditor")
/// holding the pick texts; with a key list it only offers those texts and
/// the model stores the matching key, without one the text may also be typed.
class PickListDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const override;
    /// Draws the cell, then lets the grid's draw handler add to it.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace tallyon
