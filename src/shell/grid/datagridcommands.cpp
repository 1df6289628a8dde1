// DataGrid commands: the column menu, and copying, cutting, deleting,
// pasting and finding over the selection.
#include "datagrid.h"

#include "datagridparts.h"

#include "dataerror.h"
#include "gridtext.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QMenu>

#include <algorithm>
#include <set>

namespace tallyon {

// --- events ----------------------------------------------------------------------

void DataGrid::contextMenuEvent(QContextMenuEvent *event)
{
    // columnAt gives -1 for a point right of the last column; columnPopupMenu decides whether that
    // position has a menu at all.
    const int c = columnAt(event->pos().x());
    QMenu *menu = columnPopupMenu(c);
    // An ignored context menu event is passed on to the parent widget, so a point with no menu
    // still reaches whoever handles it there.
    if (!menu) {
        event->ignore();
        return;
    }
    // Focus moves to the grid before exec, which blocks until the menu closes, and the event is
    // accepted only after that.
    setFocus(Qt::PopupFocusReason);
    menu->exec(event->globalPos());
    event->accept();
}

// --- selection commands ----------------------------------------------------------

GridArea DataGrid::selectionArea() const
{
    GridArea area;
    // An empty model or a grid without columns returns the default GridArea, which callers test
    // with isEmpty.
    if (m_model->rowCount() == 0 || gridColumnCount() == 0)
        return area;
    std::set<int> rows;
    std::set<int> cols;
    const QHeaderView *header = horizontalHeader();
    // Cells in hidden columns are skipped; the sets keep each row and column once, in ascending
    // number.
    for (const QModelIndex &idx : selectionModel()->selectedIndexes()) {
        if (header->isSectionHidden(idx.column()))
            continue;
        rows.insert(idx.row());
        cols.insert(idx.column());
    }
    // With nothing selected, the current cell alone is the area, unless there is no current cell
    // or its column is hidden.
    if (rows.empty()) {
        const QModelIndex cur = currentIndex();
        if (!cur.isValid() || header->isSectionHidden(cur.column()))
            return area;
        rows.insert(cur.row());
        cols.insert(cur.column());
    }
    area.rows.assign(rows.begin(), rows.end());
    area.columns.assign(cols.begin(), cols.end());
    // Rows stay in model order, but columns are ordered by on-screen position; e.g. logical
    // columns 0, 1, 2 shown as 2, 0, 1 give [2, 0, 1].
    std::sort(area.columns.begin(), area.columns.end(),
              [header](int a, int b) { return header->visualIndex(a) < header->visualIndex(b); });
    return area;
}

// Returns rows, ascending, in which every visible column is selected; hidden columns are not
// required, so a row selected across all shown columns counts as whole.
std::vector<int> DataGrid::selectedWholeRows() const
{
    std::vector<int> whole;
    const QItemSelectionModel *sel = selectionModel();
    if (!sel->hasSelection())
        return whole;
    std::set<int> rows;
    for (const QModelIndex &idx : sel->selectedIndexes())
        rows.insert(idx.row());
    const QHeaderView *header = horizontalHeader();
    for (const int r : rows) {
        bool all = true;
        // The scan of a row stops at its first visible unselected cell.
        for (int c = 0; c < gridColumnCount() && all; ++c)
            if (!header->isSectionHidden(c) && !sel->isSelected(m_model->index(r, c)))
                all = false;
        if (all)
            whole.push_back(r);
    }
    return whole;
}

// The text covers the bounding rows and columns of the area; unselected cells inside it become
// empty strings, so a ragged selection keeps its shape; with no selection the current cell is the
// one cell taken.
QString DataGrid::selectionText() const
{
    const GridArea area = selectionArea();
    const bool fallback = !selectionModel()->hasSelection();
    CellBlock block;
    for (const int r : area.rows) {
        QStringList line;
        for (const int c : area.columns) {
            const bool in = fallback || selectionModel()->isSelected(m_model->index(r, c));
            line << (in ? m_model->displayText(r, c) : QString());
        }
        block << line;
    }
    return tabSeparatedText(block);
}

// Same walk as selectionText, but with export values, and per column its title and current pixel
// width, in on-screen order.
ExportTable DataGrid::selectionTable() const
{
    const GridArea area = selectionArea();
    const bool fallback = !selectionModel()->hasSelection();
    ExportTable table;
    for (const int c : area.columns) {
        table.titles << m_model->column(c).title;
        table.widths.push_back(horizontalHeader()->sectionSize(c));
    }
    for (const int r : area.rows) {
        QVariantList cells;
        for (const int c : area.columns) {
            const bool in = fallback || selectionModel()->isSelected(m_model->index(r, c));
            cells << (in ? m_model->exportValue(r, c) : QVariant());
        }
        table.rows << cells;
    }
    return table;
}

void DataGrid::copySelection()
{
    // Nothing to copy leaves the clipboard as it is.
    if (selectionArea().isEmpty())
        return;
    QGuiApplication::clipboard()->setText(selectionText());
}

bool DataGrid::canDeleteSelection() const
{
    // Deleting whole rows wins when allowed; otherwise it needs edit rights and one editable cell
    // anywhere in the bounding area.
    if (m_allowDelete && !selectedWholeRows().empty())
        return true;
    if (!allowEdit())
        return false;
    const GridArea area = selectionArea();
    for (const int c : area.columns)
        for (const int r : area.rows)
            if (m_model->isCellEditable(r, c))
                return true;
    return false;
}

void DataGrid::cutSelection()
{
    // A cut that could remove nothing does not touch the clipboard either.
    if (!canDeleteSelection())
        return;
    copySelection();
    deleteSelection();
}

// Returns true when records were deleted or at least one cell was cleared.
bool DataGrid::deleteSelection()
{
    ClientDataSet *ds = dataSet();
    if (!ds || !ds->isActive())
        return false;
    const std::vector<int> whole = selectedWholeRows();
    if (!whole.empty() && m_allowDelete) {
        // From the bottom up, so the rows still to delete keep their numbers.
        for (auto it = whole.rbegin(); it != whole.rend(); ++it) {
            ds->moveTo(*it);
            ds->deleteRecord();
        }
        return true;
    }
    // Rows that are not wholly selected have their cells emptied instead of being deleted.
    if (!allowEdit())
        return false;
    const GridArea area = selectionArea();
    const bool fallback = !selectionModel()->hasSelection();
    bool changed = false;
    for (const int r : area.rows) {
        for (const int c : area.columns) {
            const bool in = fallback || selectionModel()->isSelected(m_model->index(r, c));
            if (in && m_model->isCellEditable(r, c)) {
                ds->setValueAt(r, m_model->fieldOf(c), Value{});
                changed = true;
            }
        }
    }
    return changed;
}

// Lines go to successive rows from the current cell (or the top-left cell when there is none),
// fields to the visible columns to its right in on-screen order.
void DataGrid::pasteText(const QString &text)
{
    ClientDataSet *ds = dataSet();
    if (!ds || !ds->isActive() || !allowEdit())
        return;
    const CellBlock block = parseTabSeparated(text);
    if (block.isEmpty())
        return;
    std::vector<int> columns;
    const QModelIndex cur = currentIndex();
    const int startPos = cur.isValid() ? positionOfColumn(cur.column()) : 0;
    // Columns before the start position are left out, so fields beyond the last visible column are
    // dropped.
    for (int pos = startPos; pos < gridColumnCount(); ++pos) {
        const int c = columnAtPosition(pos);
        if (!horizontalHeader()->isSectionHidden(c))
            columns.push_back(c);
    }
    int row = cur.isValid() ? cur.row() : 0;
    for (const QStringList &line : block) {
        // Past the last row, a record is appended when insert is allowed and its row is taken from
        // the dataset; otherwise the remaining lines are dropped.
        if (row >= m_model->rowCount()) {
            if (!m_allowInsert)
                break;
            ds->append();
            row = ds->currentRow();
        }
        for (qsizetype i = 0; i < line.size() && i < static_cast<qsizetype>(columns.size()); ++i) {
            const int c = columns[static_cast<std::size_t>(i)];
            // A non-editable cell is skipped but still uses up its field; e.g. "a\tb\tc" from
            // position 3 with position 4 read-only puts a at 3 and c at 5.
            if (m_model->isCellEditable(row, c))
                m_model->setCellText(row, c, line[i]);
        }
        ++row;
    }
}

void DataGrid::pasteFromClipboard()
{
    pasteText(QGuiApplication::clipboard()->text());
}

// Deletes the dataset's current record, not the grid's selection.
bool DataGrid::deleteCurrentRecord()
{
    ClientDataSet *ds = dataSet();
    if (!m_allowDelete || !ds || !ds->isActive() || ds->isEmpty())
        return false;
    ds->deleteRecord();
    return true;
}

bool DataGrid::findNext(const QString &text, const FindOptions &options)
{
    std::vector<int> columns;
    // The search runs over all visible columns in on-screen order, regardless of the selection.
    for (int pos = 0; pos < gridColumnCount(); ++pos) {
        const int c = columnAtPosition(pos);
        if (!horizontalHeader()->isSectionHidden(c))
            columns.push_back(c);
    }
    const QModelIndex cur = currentIndex();
    const CellPos start = cur.isValid() ? CellPos{cur.row(), cur.column()} : CellPos{};
    const auto hit = findCell(*m_model, columns, text, start, options);
    if (!hit)
        return false;
    const QModelIndex idx = m_model->index(hit->row, hit->column);
    // The hit becomes the only selected cell and the current one, then is scrolled into view.
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    scrollTo(idx);
    return true;
}

} // namespace tallyon
