// PickListDelegate: drop-down editors for pick-list columns.
#include "picklistdelegate.h"

#include "datagrid.h"
#include "datasetmodel.h"

#include <QComboBox>

namespace tallyon {
namespace {

const GridColumn *pickColumn(const QModelIndex &index)
{
    // Null for another model, a column out of range, a button style other than Auto or an empty
    // pick list; the caller then uses the default editor.
    const auto *model = qobject_cast<const DataSetModel *>(index.model());
    if (!model || index.column() < 0 || index.column() >= model->columnCount())
        return nullptr;
    const GridColumn &col = model->column(index.column());
    if (col.buttonStyle != ColumnButtonStyle::Auto || col.pickList.isEmpty())
        return nullptr;
    return &col;
}

} // namespace

QWidget *PickListDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    const GridColumn *col = pickColumn(index);
    if (!col)
        return QStyledItemDelegate::createEditor(parent, option, index);
    auto *combo = new QComboBox(parent);
    combo->setObjectName(QStringLiteral("PickListEditor"));
    combo->addItems(col->pickList);
    // With a key list only the listed choices can be stored.
    combo->setEditable(col->keyList.isEmpty());
    combo->setFrame(false);
    return combo;
}

void PickListDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo) {
        QStyledItemDelegate::setEditorData(editor, index);
        return;
    }
    const QString shown = index.data(Qt::EditRole).toString();
    // findText wants an exact match; a non-editable combo showing a value that is not listed
    // selects nothing.
    const int i = combo->findText(shown);
    if (i >= 0)
        combo->setCurrentIndex(i);
    else if (combo->isEditable())
        combo->setEditText(shown);
    else
        combo->setCurrentIndex(-1);
}

void PickListDelegate::setModelData(QWidget *editor, QAbstractItemModel *model, const QModelIndex &index) const
{
    auto *combo = qobject_cast<QComboBox *>(editor);
    if (!combo) {
        QStyledItemDelegate::setModelData(editor, model, index);
        return;
    }
    // With nothing chosen in a non-editable combo the model keeps its value instead of receiving
    // empty text.
    if (combo->currentIndex() < 0 && !combo->isEditable())
        return;
    model->setData(index, combo->currentText(), Qt::EditRole);
}

void PickListDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    // The grid's extras are drawn only when the delegate's parent is a DataGrid.
    if (const auto *grid = qobject_cast<const DataGrid *>(parent()))
        grid->drawCellExtras(*painter, option.rect, index.row(), index.column());
}

} // namespace tallyon
