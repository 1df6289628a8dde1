// DataGrid: table view of a ClientDataSet with footer, indicator, fitting,
// sort marking and the selection commands. This file: building the grid,
// its columns, its look and behaviour and the current record; the painting,
// the footer, the column widths and the commands have files of their own
// (datagridpaint, datagridfooter, datagridwidths, datagridcommands).
#include "datagrid.h"

#include "datagridparts.h"

#include "dataerror.h"
#include "gridtext.h"
#include "picklistdelegate.h"
#include "tallyonapplication.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>
#include <climits>
#include <set>

namespace tallyon {

DataGrid::DataGrid(QWidget *parent)
    : QTableView(parent), m_model(new DataSetModel(this)), m_indicator(new GridIndicator(this)),
      m_footer(new GridFooter(this))
{
    // Connected before the view's own selection model sees the model, so
    // that current-cell moves caused by row changes are known as such.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this, &DataGrid::modelChangeStarted);
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::modelChangeFinished);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, &DataGrid::modelChangeStarted);
    connect(m_model, &QAbstractItemModel::rowsInserted, this, &DataGrid::modelChangeFinished);
    connect(m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &DataGrid::modelChangeStarted);
    connect(m_model, &QAbstractItemModel::rowsRemoved, this, &DataGrid::modelChangeFinished);
    setModel(m_model);
    // The indicator takes the place of the vertical header, so it runs as the row header beside
    // the cells. It stays hidden until setIndicator turns it on.
    setVerticalHeader(m_indicator);
    setItemDelegate(new PickListDelegate(this));

    QHeaderView *header = horizontalHeader();
    header->setSectionsMovable(true);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(false);
    header->setMinimumSectionSize(8);
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->viewport()->installEventFilter(this);
    connect(header, &QHeaderView::sectionResized, this, &DataGrid::onSectionResized);
    // The footer is redrawn when a title is dragged, just as it is after the model changes
    // connected below.
    connect(header, &QHeaderView::sectionMoved, m_footer, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::sortIndicatorChanged, this, &DataGrid::onSortIndicatorChanged);

    m_indicator->setSectionResizeMode(QHeaderView::Fixed);
    m_indicator->setMinimumSectionSize(1);
    // dataRowHeight and setDataRowHeight read and write this same default section size.
    m_indicator->setDefaultSectionSize(22);
    m_indicator->hide();

    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    setWordWrap(false);
    setTabKeyNavigation(true);
    // The grid starts editable, with single-cell selection, because both selection flags are false
    // at this point.
    setAllowEdit(true);
    applySelectionMode();

    // The footer font is the grid's font as it is now, made bold. A later change of the grid's
    // font does not reach it.
    QFont footer = font();
    footer.setBold(true);
    m_footerFont = footer;
    m_footer->hide();

    connect(m_model, &DataSetModel::currentRowChanged, this, &DataGrid::onDataSetCurrentRow);
    connect(m_model, &DataSetModel::editFailed, this, &DataGrid::reportEditError);
    connect(m_model, &QAbstractItemModel::modelReset, m_footer, qOverload<>(&QWidget::update));
    connect(m_model, &QAbstractItemModel::layoutChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_model, &QAbstractItemModel::dataChanged, m_footer, qOverload<>(&QWidget::update));
    connect(m_model, &QAbstractItemModel::rowsInserted, m_footer, qOverload<>(&QWidget::update));
    connect(m_model, &QAbstractItemModel::rowsRemoved, m_footer, qOverload<>(&QWidget::update));
    connect(m_model, &QAbstractItemModel::modelReset, this, &DataGrid::onModelReset);
}

DataGrid::~DataGrid()
{
    // A screen's dataset is often a member that is gone before the screen's
    // child widgets; nothing may reach it from here on.
    m_model->forgetDataSet();
}

void DataGrid::setDataSet(ClientDataSet *dataSet)
{
    m_model->setDataSet(dataSet);
}

// --- columns -----------------------------------------------------------------

void DataGrid::beginColumnsUpdate()
{
    // Updates nest. Only the outermost begin saves the repaint state, and only the matching end
    // restores it. For example, with begin, begin, end, end, repainting and the width fitting come
    // back only at the second end.
    if (m_columnsUpdate++ == 0) {
        m_updatesWereEnabled = updatesEnabled();
        setUpdatesEnabled(false);
    }
}

void DataGrid::endColumnsUpdate()
{
    // An end without a begin is ignored, so the counter never drops below zero.
    if (m_columnsUpdate == 0)
        return;
    if (--m_columnsUpdate == 0) {
        setUpdatesEnabled(m_updatesWereEnabled);
        // Once the outermost update ends, fieldless columns are hidden first; then automatic
        // widths and fitting run once for the whole batch.
        hideColumnsWithoutField();
        applyAutoWidths();
        fitColumns();
        m_footer->update();
    }
}

void DataGrid::clearColumns()
{
    // The per-column vectors are emptied together with the model's columns, so that index c means
    // the same column in each of them.
    m_model->clearColumns();
    m_popupMenus.clear();
    m_baseWidths.clear();
    m_needWidths.clear();
    m_fillActive = false;
}

int DataGrid::addColumn(const GridColumn &column)
{
    // Each added column gets one entry in every per-column vector, which keeps them parallel to
    // the model. A need width of 0 means the column has not been measured yet.
    const int c = m_model->addColumn(column);
    m_popupMenus.emplace_back();
    m_baseWidths.push_back(column.width);
    m_needWidths.push_back(0);
    // One automatic column is enough to turn filling on. Only clearColumns turns it off in this
    // file.
    if (column.autoWidth)
        m_fillActive = true;
    applyColumnToHeader(c);
    // Outside an update, widths are redone after each add; inside one, endColumnsUpdate redoes
    // them once.
    if (!columnsUpdating()) {
        applyAutoWidths();
        fitColumns();
    }
    return c;
}

void DataGrid::applyColumnToHeader(int c)
{
    const GridColumn &col = m_model->column(c);
    const int width = col.width;
    horizontalHeader()->setSectionHidden(c, !col.visible);
    // The header section and the model are given the same width, taken from the column's
    // definition.
    horizontalHeader()->resizeSection(c, width);
    m_model->setColumnWidth(c, width);
}

GridColumn DataGrid::column(int c) const
{
    return m_model->column(c);
}

void DataGrid::setColumn(int c, const GridColumn &column)
{
    m_model->setColumn(c, column);
    m_baseWidths.at(static_cast<std::size_t>(c)) = column.width;
    m_needWidths.at(static_cast<std::size_t>(c)) = 0; // measured again with the new texts
    applyColumnToHeader(c);
    if (!columnsUpdating()) {
        applyAutoWidths();
        fitColumns();
    }
    m_footer->update();
}

int DataGrid::columnOfField(const QString &fieldName) const
{
    // The search goes by column number, not screen position. For example, if "NAME" is in column 3
    // and "name" is in column 1, the answer is 1.
    for (int c = 0; c < gridColumnCount(); ++c)
        if (m_model->column(c).fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int DataGrid::columnAtPosition(int position) const
{
    // A position at or past the column count gives -1; a valid one is mapped to its column through
    // the header's visual-to-logical index.
    if (position < 0 || position >= gridColumnCount())
        return -1;
    return horizontalHeader()->logicalIndex(position);
}

int DataGrid::positionOfColumn(int c) const
{
    return horizontalHeader()->visualIndex(c);
}

void DataGrid::moveColumnPosition(int from, int to)
{
    horizontalHeader()->moveSection(from, to);
}

bool DataGrid::isFirstVisibleColumn(int c) const
{
    const QHeaderView *header = horizontalHeader();
    // Positions are walked from the left, and the first shown column decides the answer; when
    // every column is hidden, the answer is false.
    for (int pos = 0; pos < header->count(); ++pos) {
        const int logical = header->logicalIndex(pos);
        if (!header->isSectionHidden(logical))
            return logical == c;
    }
    return false;
}

void DataGrid::setColumnPopupMenu(int c, QMenu *menu)
{
    // at() throws for a bad c. The menu is held by QPointer, so a menu that has been deleted reads
    // back as null.
    m_popupMenus.at(static_cast<std::size_t>(c)) = menu;
}

QMenu *DataGrid::columnPopupMenu(int c) const
{
    if (c < 0 || c >= static_cast<int>(m_popupMenus.size()))
        return nullptr;
    return m_popupMenus[static_cast<std::size_t>(c)];
}

// --- look and behaviour ----------------------------------------------------------

void DataGrid::setTitleHeight(int height)
{
    m_titleHeight = height;
    horizontalHeader()->setFixedHeight(height);
    updateGeometries();
}

int DataGrid::titleHeight() const
{
    // With no height set (0), the header's own size hint is used.
    return m_titleHeight > 0 ? m_titleHeight : horizontalHeader()->sizeHint().height();
}

void DataGrid::setDataRowHeight(int height)
{
    m_indicator->setDefaultSectionSize(height);
    m_footer->update();
    updateGeometries();
}

int DataGrid::dataRowHeight() const
{
    return m_indicator->defaultSectionSize();
}

void DataGrid::setIndicator(bool on)
{
    m_indicator->setVisible(on);
}

bool DataGrid::hasIndicator() const
{
    // isHidden is used, so the answer does not depend on whether the grid itself is on screen.
    return !m_indicator->isHidden();
}

void DataGrid::setRowSelect(bool on)
{
    m_rowSelect = on;
    applySelectionMode();
}

void DataGrid::setMultiSelect(bool on)
{
    m_multiSelect = on;
    applySelectionMode();
}

void DataGrid::applySelectionMode()
{
    setSelectionBehavior(m_rowSelect ? SelectRows : SelectItems);
    setSelectionMode(m_multiSelect ? ExtendedSelection : SingleSelection);
}

void DataGrid::setAllowEdit(bool allow)
{
    m_model->setAllowEdit(allow);
    // AnyKeyPressed starts editing as soon as the user types in a cell.
    setEditTriggers(allow ? EditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed) : NoEditTriggers);
}

void DataGrid::setAutoFitColWidths(bool on)
{
    m_autoFit = on;
    // While fitting is on, the columns are sized into the width, so there is never a horizontal
    // bar.
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    fitColumns();
}

void DataGrid::setAutoSortMarking(bool on)
{
    m_autoSort = on;
    // Title clicks move the header's indicator even while it is hidden;
    // marking starts from no sorted column either way.
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    horizontalHeader()->setSortIndicatorShown(on);
}

void DataGrid::onSortIndicatorChanged(int section, Qt::SortOrder order)
{
    // Section -1 is the reset made by setAutoSortMarking. A sort the dataset refuses is reported,
    // not thrown out of the signal.
    if (!m_autoSort || section < 0)
        return;
    try {
        m_model->sortByColumn(section, order);
    } catch (const DataError &e) {
        reportEditError(QString::fromUtf8(e.what()));
    }
}

void DataGrid::setVerticalScrollBarShown(bool shown)
{
    setVerticalScrollBarPolicy(shown ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // The bar takes width from the columns that share it out.
    applyAutoWidths();
}

bool DataGrid::verticalScrollBarShown() const
{
    switch (verticalScrollBarPolicy()) {
    case Qt::ScrollBarAlwaysOn:
        return true;
    case Qt::ScrollBarAlwaysOff:
        return false;
    default:
        // For the as-needed policy, the bar counts as shown only when there is something to
        // scroll.
        return verticalScrollBar()->maximum() > 0;
    }
}

void DataGrid::setCellParamsHandler(DataSetModel::CellParamsHandler handler)
{
    m_model->setCellParamsHandler(std::move(handler));
}

void DataGrid::setUpdateDataHandler(DataSetModel::UpdateDataHandler handler)
{
    m_model->setUpdateDataHandler(std::move(handler));
}

// --- current record --------------------------------------------------------------

void DataGrid::modelChangeStarted()
{
    ++m_modelChanging;
}

void DataGrid::modelChangeFinished()
{
    // An unmatched finish cannot push the counter below zero. After the last change ends, the view
    // is placed again on the dataset's current row.
    if (m_modelChanging > 0)
        --m_modelChanging;
    if (m_modelChanging == 0 && dataSet())
        onDataSetCurrentRow(dataSet()->currentRow());
}

void DataGrid::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QTableView::currentChanged(current, previous);
    m_indicator->viewport()->update();
    ClientDataSet *ds = dataSet();
    // A view move is passed to the dataset only when it comes from the user. Moves made during a
    // model change, or made by onDataSetCurrentRow itself, are not passed on.
    if (m_syncingCurrent || m_modelChanging > 0 || !ds || !ds->isActive() || !current.isValid())
        return;
    if (current.row() == ds->currentRow())
        return;
    // The flag keeps onDataSetCurrentRow, which moveTo may trigger, from moving the view while the
    // dataset moves.
    m_syncingCurrent = true;
    try {
        ds->moveTo(current.row());
    } catch (const DataError &e) {
        // Moving posts a pending edit, which the dataset may refuse.
        reportEditError(QString::fromUtf8(e.what()));
    }
    m_syncingCurrent = false;
    // When the dataset refused the move or stopped elsewhere, the view is put back on the
    // dataset's row.
    if (ds->currentRow() != current.row())
        onDataSetCurrentRow(ds->currentRow());
}

void DataGrid::onDataSetCurrentRow(int row)
{
    m_indicator->viewport()->update();
    if (m_syncingCurrent || m_modelChanging > 0)
        return;
    m_syncingCurrent = true;
    // A negative row clears the current cell; a row at or past the row count leaves the view as it
    // is.
    if (row < 0 || row >= m_model->rowCount()) {
        if (row < 0)
            selectionModel()->clearCurrentIndex();
    } else {
        // The current column is kept. When there is none, or it is hidden, the leftmost visible
        // column by screen position is used instead.
        int c = currentIndex().isValid() ? currentIndex().column() : -1;
        if (c < 0 || horizontalHeader()->isSectionHidden(c)) {
            c = -1;
            for (int pos = 0; pos < gridColumnCount() && c < 0; ++pos)
                if (!horizontalHeader()->isSectionHidden(columnAtPosition(pos)))
                    c = columnAtPosition(pos);
        }
        if (c >= 0) {
            const QModelIndex idx = m_model->index(row, c);
            if (idx != currentIndex()) {
                QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::NoUpdate;
                // In single selection the new current cell is also selected, or its whole row with
                // row select on. In extended mode the selection is left untouched.
                if (selectionMode() == SingleSelection) {
                    flags = QItemSelectionModel::ClearAndSelect;
                    if (m_rowSelect)
                        flags |= QItemSelectionModel::Rows;
                }
                selectionModel()->setCurrentIndex(idx, flags);
            }
            // The view scrolls to the cell even when the current index did not change.
            scrollTo(idx);
        }
    }
    m_syncingCurrent = false;
}

void DataGrid::reportEditError(const QString &message)
{
    reportError(message);
}

} // namespace tallyon
