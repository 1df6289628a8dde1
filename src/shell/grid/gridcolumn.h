// GridColumn: what one column of a data grid shows and how: the field, the
// title, the width, alignment, read-only state and the key/pick lists.
#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

namespace tallyon {

/// Whether a column offers a drop-down editor for its pick list.
enum class ColumnButtonStyle {
    None, ///< plain text editing even when a pick list is set
    Auto, ///< a drop-down editor whenever the pick list is not empty
};

/// One column of a DataGrid. Plain data: the grid and its model read it.
///
/// Key and pick lists: with a key list, a stored value equal to keyList[i]
/// (compared as text) is shown as pickList[i] and the drop-down offers the
/// pick texts, storing the key of the chosen one. Without a key list the
/// pick list only offers choices that are stored as they are.
struct GridColumn {
    QString fieldName;
    QString title;
    int width = 64;
    Qt::Alignment alignment = Qt::AlignLeft;
    Qt::Alignment titleAlignment = Qt::AlignLeft;
    bool readOnly = false;
    bool visible = true;
    /// Takes part in fitting the columns to the grid's width (when the grid
    /// fits its columns at all).
    bool autoFitColWidth = true;
    /// The width is the grid's to choose: wide enough for the title, the
    /// field's kind of value (a date, a 7-digit number, an amount), the
    /// texts and the footer, sharing out the free width of the grid, until
    /// the user changes a width. A stored layout's width of 0 asks for it.
    bool autoWidth = false;
    /// A cell whose text does not fit shows it as a tool tip.
    bool toolTips = false;
    /// Yes/no fields are shown as check boxes.
    bool checkBoxes = true;
    ColumnButtonStyle buttonStyle = ColumnButtonStyle::Auto;
    QStringList keyList;
    QStringList pickList;
    /// A number the screen keeps with the column (opindex of a stored layout).
    int tag = 0;
};

} // namespace tallyon
