// DataSetModel: the Qt table model through which a DataGrid shows a
// ClientDataSet: one model column per grid column, one model row per
// record in the dataset's current order. No widgets.
#pragma once

#include "clientdataset.h"
#include "gridcolumn.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QPointer>

#include <functional>
#include <vector>

namespace tallyon {

/// Colours of one cell, filled by the screen's cell handler. An invalid
/// colour leaves the grid's default.
struct CellParams {
    QColor background;
    QColor foreground;
};

/// Adapts a ClientDataSet (not owned) to Qt's item views.
///
/// The model follows the dataset's notifications: inserted and removed
/// records, changed values, resets and the current record
/// (currentRowChanged). Column definitions live here so that display texts
/// (key/pick lists) and edit rules are answered without a view.
///
/// Editing goes through ClientDataSet::setValueAt, so an edit stays pending
/// in the dataset until it is posted or the cursor moves, as the screens
/// expect. A value the dataset refuses is reported with editFailed and the
/// cell keeps its value.
class DataSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using CellParamsHandler = std::function<void(int row, int column, CellParams &params)>;
    /// Sees (and may change) a text entered into a cell before it is stored.
    using UpdateDataHandler = std::function<void(int column, QString &text)>;

    explicit DataSetModel(QObject *parent = nullptr);

    /// Shows dataSet; null shows nothing. The previously shown dataset must
    /// still exist (its observers are removed). A dataset that goes away
    /// while shown must be detached first with setDataSet(nullptr).
    void setDataSet(ClientDataSet *dataSet);
    ClientDataSet *dataSet() const { return m_dataSet; }
    /// Drops the dataset without touching it (it may be gone already) and
    /// shows nothing, without signals: for a grid that is being destroyed.
    void forgetDataSet();

    // --- columns -------------------------------------------------------------
    const std::vector<GridColumn> &columns() const { return m_columns; }
    const GridColumn &column(int c) const;
    /// Appends a column; returns its index.
    int addColumn(const GridColumn &column);
    void clearColumns();
    /// Replaces the definition of column c (display and edit rules follow).
    void setColumn(int c, const GridColumn &column);
    /// Records the column's width as the view shows it (no signals).
    void setColumnWidth(int c, int width);
    /// Makes the column's width the user's (or the grid's again), no signals.
    void setColumnAutoWidth(int c, bool on);
    /// The dataset field a column shows, -1 when the dataset has none of
    /// that name (or is closed).
    int fieldOf(int column) const;

    /// Whether cells may be edited at all (the grid's allowed operations).
    void setAllowEdit(bool allow);
    bool allowEdit() const { return m_allowEdit; }
    /// Whether the cell at (row, column) can be changed now.
    bool isCellEditable(int row, int column) const;

    void setCellParamsHandler(CellParamsHandler handler);
    void setUpdateDataHandler(UpdateDataHandler handler) { m_updateData = std::move(handler); }
    /// The colours the screen gives the cell (defaults when no handler).
    CellParams cellParams(int row, int column) const;

    // --- values --------------------------------------------------------------
    /// The text the grid shows: key values mapped to pick texts, numbers in
    /// general format, dates as short date and long time.
    QString displayText(int row, int column) const;
    /// The cell as a spreadsheet receives it: a number (qint64 or double)
    /// for number fields, a QDateTime for dates, a bool for yes/no fields,
    /// the shown text for key/pick columns and texts, an invalid QVariant
    /// for null.
    QVariant exportValue(int row, int column) const;
    /// Stores text typed or pasted into a cell: the update-data handler sees
    /// it first, then a pick text becomes its key.
    /// Throws DataError when the dataset refuses the value or the cell is
    /// not editable.
    void setCellText(int row, int column, const QString &text);
    /// The stored value for a shown text under the column's key/pick lists.
    QString storedTextFor(int column, const QString &shown) const;

    /// Orders the dataset by a column's field (the grid's sort marking);
    /// nothing for a column without a field.
    void sortByColumn(int column, Qt::SortOrder order);

    // --- QAbstractTableModel -------------------------------------------------
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    void sort(int column, Qt::SortOrder order) override;

signals:
    /// The dataset's current record moved to row (-1: none).
    void currentRowChanged(int row);
    /// An edit through setData was refused; message is the dataset's.
    void editFailed(const QString &message);

private:
    void onDataChange(const DataChangeEvent &event);
    void resolveFields();
    void cellsChanged(int firstRow, int lastRow, int field);
    bool hasKeyList(int column) const;
    bool showsCheckBox(int column) const;
    Value valueAt(int row, int column) const;
    int liveRowCount() const;
    bool hasRow(int row) const;

    ClientDataSet *m_dataSet = nullptr;
    int m_dataObserver = 0;
    std::vector<GridColumn> m_columns;
    std::vector<int> m_fieldOfColumn;
    int m_rowCount = 0; ///< the row count the views were last told
    bool m_allowEdit = true;
    CellParamsHandler m_cellParams;
    UpdateDataHandler m_updateData;
};

} // namespace tallyon
