// DataGrid: the data grid of the list screens (DBGrid1): a table view of a
// ClientDataSet with a footer row, key/pick list columns, cell colours from
// the screen, width fitting, sort marking and the selection commands of
// the grid menu.
#pragma once

#include "datasetmodel.h"
#include "gridcolumn.h"
#include "gridexport.h"
#include "gridfind.h"
#include "gridsumlist.h"

#include <QFont>
#include <QPointer>
#include <QTableView>

#include <functional>
#include <vector>

class QMenu;
class QPainter;

namespace tallyon {

class GridFooter;
class GridIndicator;

/// The rows and columns a selection command works on: rows in ascending
/// order, model columns in the order the grid shows them (hidden ones left
/// out).
struct GridArea {
    std::vector<int> rows;
    std::vector<int> columns;
    bool isEmpty() const { return rows.empty() || columns.empty(); }
};

/// A grid over a ClientDataSet (not owned; see DataSetModel::setDataSet).
///
/// Columns are built by the screen or a stored layout between
/// beginColumnsUpdate and endColumnsUpdate; while the update lasts the grid
/// does not repaint and raises no columnWidthsChanged. Positions ("the
/// column at position i") are the places the columns have on screen, which
/// the user may change by dragging titles; column numbers elsewhere are
/// the columns' own numbers (the order they were added in).
///
/// The selection commands (copy, cut, delete, paste, find, fitting) are the
/// ones the main window's grid menu runs on the grid that has the focus.
/// Commands that change data throw DataError when the dataset refuses a
/// value; the cells changed before stay changed (pending in the dataset).
class DataGrid : public QTableView {
    Q_OBJECT
public:
    using FooterParamsHandler = std::function<void(int column, FooterCell &cell)>;
    /// Draws over a cell after the grid has drawn it (rect in viewport coordinates).
    using DrawCellHandler = std::function<void(QPainter &painter, const QRect &rect, int row, int column)>;

    explicit DataGrid(QWidget *parent = nullptr);
    ~DataGrid() override;

    // --- data ----------------------------------------------------------------
    void setDataSet(ClientDataSet *dataSet);
    ClientDataSet *dataSet() const { return m_model->dataSet(); }
    DataSetModel *dataModel() const { return m_model; }

    // --- columns -------------------------------------------------------------
    void beginColumnsUpdate();
    void endColumnsUpdate();
    /// True while a column update runs (a layout is being loaded).
    bool columnsUpdating() const { return m_columnsUpdate > 0; }
    void clearColumns();
    /// Appends a column at the last position; returns its number.
    int addColumn(const GridColumn &column);
    int gridColumnCount() const { return m_model->columnCount(); }
    /// The column's definition; width is the width it has now.
    GridColumn column(int c) const;
    /// Changes a column's definition (lists, read-only, title, width, …).
    void setColumn(int c, const GridColumn &column);
    /// The number of the first column showing field (case-insensitive), -1 if none.
    int columnOfField(const QString &fieldName) const;
    /// The column at a screen position (0 = leftmost), -1 outside.
    int columnAtPosition(int position) const;
    int positionOfColumn(int c) const;
    /// Moves the column at position from to position to, as dragging its title does.
    void moveColumnPosition(int from, int to);
    /// True for the visible column at the leftmost place.
    bool isFirstVisibleColumn(int c) const;
    /// The menu shown when the user right-clicks in a column (not owned).
    void setColumnPopupMenu(int c, QMenu *menu);
    QMenu *columnPopupMenu(int c) const;

    // --- look and behaviour --------------------------------------------------
    void setTitleHeight(int height);
    int titleHeight() const;
    /// Height of every data row.
    void setDataRowHeight(int height);
    int dataRowHeight() const;
    /// The narrow column at the left marking the current record.
    void setIndicator(bool on);
    bool hasIndicator() const;
    /// Clicks select whole rows.
    void setRowSelect(bool on);
    bool rowSelect() const { return m_rowSelect; }
    /// Several cells or rows can be selected (Ctrl/Shift, dragging).
    void setMultiSelect(bool on);
    bool multiSelect() const { return m_multiSelect; }
    /// The operations the grid allows on its dataset.
    void setAllowEdit(bool allow);
    bool allowEdit() const { return m_model->allowEdit(); }
    void setAllowInsert(bool allow) { m_allowInsert = allow; }
    bool allowInsert() const { return m_allowInsert; }
    void setAllowDelete(bool allow) { m_allowDelete = allow; }
    bool allowDelete() const { return m_allowDelete; }
    /// Deleting the current row from the grid menu asks first (on by default).
    void setConfirmDelete(bool on) { m_confirmDelete = on; }
    bool confirmDelete() const { return m_confirmDelete; }
    /// Columns share the grid's width (those whose autoFitColWidth is set;
    /// the others keep their widths). Refitting raises no columnWidthsChanged.
    void setAutoFitColWidths(bool on);
    bool autoFitColWidths() const { return m_autoFit; }
    /// A click on a title marks the column as sorted (ascending, then
    /// descending) and orders the dataset by it.
    void setAutoSortMarking(bool on);
    bool autoSortMarking() const { return m_autoSort; }
    /// Shows or hides the vertical scroll bar.
    void setVerticalScrollBarShown(bool shown);
    bool verticalScrollBarShown() const;
    void setCellParamsHandler(DataSetModel::CellParamsHandler handler);
    /// The screen's handler of entered texts (trimming, for example).
    void setUpdateDataHandler(DataSetModel::UpdateDataHandler handler);
    void setDrawCellHandler(DrawCellHandler handler);
    /// Runs the draw handler for a cell (the cell delegate calls this).
    void drawCellExtras(QPainter &painter, const QRect &rect, int row, int column) const;

    // --- footer --------------------------------------------------------------
    /// 0 (no footer) or 1.
    void setFooterRowCount(int rows);
    int footerRowCount() const { return m_footerRows; }
    void setFooterFont(const QFont &font);
    QFont footerFont() const { return m_footerFont; }
    /// The screen's footer handler, asked for every footer cell when the
    /// footer is drawn.
    void setFooterParamsHandler(FooterParamsHandler handler);
    /// The footer cell of column c as the handler fills it.
    FooterCell footerCell(int c) const;
    /// The footer's rectangle in grid coordinates (empty without footer).
    QRect footerRect() const;

    // --- selection commands --------------------------------------------------
    /// The selected cells' rows and columns; the current cell when nothing
    /// is selected; empty without records.
    GridArea selectionArea() const;
    /// Rows whose every shown cell is selected (a row selection).
    std::vector<int> selectedWholeRows() const;
    /// The selection as tab-separated text (cells that are not selected
    /// inside the area give empty cells).
    QString selectionText() const;
    /// Titles, widths and values of the selection, for files and printing.
    ExportTable selectionTable() const;
    void copySelection();
    /// Whether cutSelection/deleteSelection can change anything.
    bool canDeleteSelection() const;
    /// Copies, then deletes the selection.
    void cutSelection();
    /// Whole selected rows are deleted when the grid allows deleting; other
    /// selections empty their editable cells when it allows editing.
    /// Returns false when nothing could be done.
    bool deleteSelection();
    /// Writes tab-separated text into the cells from the current cell to
    /// the right and down; read-only cells are skipped, rows beyond the last
    /// record are appended only when the grid allows inserting.
    void pasteText(const QString &text);
    void pasteFromClipboard();
    /// Deletes the current record (when the grid allows deleting).
    bool deleteCurrentRecord();
    /// Widens or narrows every visible column to its title, texts and
    /// footer; when they need less than the visible width the columns share
    /// out the rest, when they need more the widest are narrowed (never
    /// below their title) so that as many as can fit stay in view. Raises
    /// columnWidthsChanged once.
    void optimizeColumnWidths();
    /// The width column c needs for its title, its kind of value, the texts
    /// of the first rows (at most kMeasuredRows) and its footer.
    int neededColumnWidth(int c) const;
    /// Whether automatic columns still follow the grid's width (until the
    /// user sets a width).
    bool fillsWidth() const { return m_fillActive; }
    /// Rows whose texts are measured for a width.
    static constexpr int kMeasuredRows = 1000;
    /// Moves to the next cell showing text; false when there is none.
    bool findNext(const QString &text, const FindOptions &options);

signals:
    /// Column widths changed by the user (resizing a title) or by
    /// optimizeColumnWidths; never while columns are being built.
    void columnWidthsChanged();

protected:
    void updateGeometries() override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void applySelectionMode();
    void applyColumnToHeader(int c);
    void fitColumns();
    void onSectionResized(int logical, int oldSize, int newSize);
    void onDataSetCurrentRow(int row);
    void onSortIndicatorChanged(int section, Qt::SortOrder order);
    void modelChangeStarted();
    void modelChangeFinished();
    void placeFooter();
    int footerHeight() const;
    void reportEditError(const QString &message);
    int textWidth(const QString &text, const QFont &font) const;
    void onModelReset();
    void hideColumnsWithoutField();
    void applyAutoWidths();
    void stopFilling();
    int availableWidth() const;

    DataSetModel *m_model;
    GridIndicator *m_indicator;
    GridFooter *m_footer;
    std::vector<QPointer<QMenu>> m_popupMenus;
    std::vector<int> m_baseWidths; ///< widths the fitting shares the space by
    int m_columnsUpdate = 0;
    bool m_updatesWereEnabled = true;
    bool m_rowSelect = false;
    bool m_multiSelect = false;
    bool m_allowInsert = false;
    bool m_allowDelete = false;
    bool m_confirmDelete = true;
    bool m_autoFit = false;
    bool m_autoSort = false;
    bool m_inGeometry = false;
    bool m_fitting = false;
    bool m_userResizing = false;
    bool m_widthsChangedByUser = false;
    bool m_syncingCurrent = false;
    bool m_fillActive = false; ///< automatic columns share the grid's width
    std::vector<int> m_needWidths; ///< per column, measured at the last load
    int m_footerRows = 0;
    int m_titleHeight = 0;
    int m_modelChanging = 0;
    QFont m_footerFont;
    FooterParamsHandler m_footerParams;
    DrawCellHandler m_drawCell;
};

} // namespace tallyon
