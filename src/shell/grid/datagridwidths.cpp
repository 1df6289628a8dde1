// DataGrid column widths: fitting to the grid, widths from the contents
// and the user's resizing.
#include "datagrid.h"

#include "datagridparts.h"

#include "clientdataset.h"

#include <QEvent>
#include <QHeaderView>
#include <QScrollBar>

#include <algorithm>
#include <climits>
#include <vector>

namespace tallyon {

// --- widths ----------------------------------------------------------------------

void DataGrid::fitColumns()
{
    // Spreads the viewport width over visible autoFitColWidth columns in proportion to their base
    // widths; other columns keep their sizes and are taken off the space first.
    if (!m_autoFit || columnsUpdating() || gridColumnCount() == 0)
        return;
    QHeaderView *header = horizontalHeader();
    int fixed = 0;
    std::vector<int> flexible;
    long long baseTotal = 0;
    for (int c = 0; c < gridColumnCount(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        if (m_model->column(c).autoFitColWidth) {
            flexible.push_back(c);
            // The max(1, …) gives a zero base width a share and keeps baseTotal above zero.
            baseTotal += std::max(1, m_baseWidths[static_cast<std::size_t>(c)]);
        } else {
            fixed += header->sectionSize(c);
        }
    }
    if (flexible.empty())
        return;
    // Each flexible column gets at least 8 pixels, even when fixed columns already fill the
    // viewport.
    const int space = std::max(viewport()->width() - fixed, static_cast<int>(flexible.size()) * 8);
    // m_fitting marks these resizes as the grid's own, so onSectionResized does not take them for
    // the user's.
    m_fitting = true;
    int given = 0;
    for (std::size_t i = 0; i < flexible.size(); ++i) {
        const int c = flexible[i];
        int w;
        // The last column takes what rounding leaves; e.g. space 300 and bases 100 and 200 give
        // 300*100/300 = 100, then 300 - 100 = 200.
        if (i + 1 == flexible.size()) {
            w = space - given;
        } else {
            w = static_cast<int>(static_cast<long long>(space) *
                                 std::max(1, m_baseWidths[static_cast<std::size_t>(c)]) / baseTotal);
        }
        w = std::max(w, 8);
        given += w;
        header->resizeSection(c, w);
    }
    m_fitting = false;
}

// Each resize of a visible grid column is stored in the model and repaints the footer; only one
// made while the header is pressed counts as the user's.
void DataGrid::onSectionResized(int logical, int, int newSize)
{
    if (logical >= gridColumnCount() || horizontalHeader()->isSectionHidden(logical))
        return;
    m_model->setColumnWidth(logical, newSize);
    m_footer->update();
    if (m_fitting || columnsUpdating())
        return;
    if (m_userResizing) {
        m_widthsChangedByUser = true;
        // A width the user sets ends auto width for that column and becomes its base for
        // fitColumns.
        m_model->setColumnAutoWidth(logical, false);
        m_baseWidths[static_cast<std::size_t>(logical)] = newSize;
    }
}

bool DataGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == horizontalHeader()->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            // A press or double click on the header viewport starts a possible resize by the user.
            m_userResizing = true;
            break;
        case QEvent::MouseButtonRelease:
            // The widths are reported once, when the user lets go of the
            // title border (not for every pixel of the drag).
            if (m_userResizing && m_widthsChangedByUser) {
                m_widthsChangedByUser = false;
                m_userResizing = false;
                // A user resize ends automatic filling for good; fitColumns then shares out the
                // room again among flexible columns.
                stopFilling();
                fitColumns();
                if (!columnsUpdating())
                    emit columnWidthsChanged();
            }
            // Also cleared when nothing changed, as after a plain click on a title.
            m_userResizing = false;
            break;
        default:
            break;
        }
    }
    return QTableView::eventFilter(watched, event);
}

int DataGrid::textWidth(const QString &text, const QFont &font) const
{
    return QFontMetrics(font).horizontalAdvance(text);
}

namespace {

/// Samples of the longest value a field of a kind shows: a 7-digit number,
/// an amount, a date with its time.
QString widestSample(FieldType type)
{
    switch (type) {
    case FieldType::Integer:
        return QStringLiteral("0000000");
    case FieldType::Float:
        return QStringLiteral("-999999.99");
    case FieldType::DateTime:
        return QStringLiteral("2026-12-31 23:59:59");
    // Other field types have no sample, so their width comes from the title and the rows alone.
    default:
        return {};
    }
}

/// Texts wider than this are cut in their column rather than taking the
/// whole grid (the tool tip shows them).
constexpr int kLongTextWidth = 320;
constexpr int kCellPadding = 12;

/// Gives extra pixels to the columns in takers, in proportion to their
/// widths, the last one taking what rounding leaves.
void shareOut(std::vector<int> &widths, const std::vector<std::size_t> &takers, int extra)
{
    // No takers or no extra does nothing; the widths are never reduced here.
    if (takers.empty() || extra <= 0)
        return;
    long long base = 0;
    for (const std::size_t i : takers)
        base += std::max(1, widths[i]);
    int given = 0;
    for (std::size_t k = 0; k < takers.size(); ++k) {
        const std::size_t i = takers[k];
        // E.g. widths 50 and 150 with 40 extra: the first gets 40*50/200 = 10, the last 40 - 10 =
        // 30.
        const int add = k + 1 == takers.size()
                            ? extra - given
                            : static_cast<int>(static_cast<long long>(extra) * std::max(1, widths[i]) / base);
        widths[i] += add;
        given += add;
    }
}

} // namespace

int DataGrid::neededColumnWidth(int c) const
{
    const GridColumn &col = m_model->column(c);
    // Starts from the title's width plus 16 pixels, or 28 when m_autoSort is set.
    int w = textWidth(col.title, horizontalHeader()->font()) + (m_autoSort ? 28 : 16);
    const QFont cell = font();
    // Empty texts are ignored and each measurement is capped; e.g. a 500-pixel value in a
    // long-text column counts as 320.
    auto consider = [&](const QString &text, const QFont &f, int cap) {
        if (!text.isEmpty())
            w = std::max(w, std::min(textWidth(text, f) + kCellPadding, cap));
    };
    const ClientDataSet *ds = dataSet();
    const int f = m_model->fieldOf(c);
    bool longTexts = false;
    if (ds && ds->isActive() && f >= 0) {
        const FieldType type = ds->field(f).type;
        longTexts = type == FieldType::Text || type == FieldType::Memo;
        // With a key list, the widest pick-list entry counts; a boolean column with check boxes
        // needs only 28.
        if (!col.keyList.isEmpty()) {
            for (const QString &pick : col.pickList)
                consider(pick, cell, INT_MAX);
        } else if (type == FieldType::Boolean && col.checkBoxes) {
            w = std::max(w, 28);
        } else {
            consider(widestSample(type), cell, INT_MAX);
        }
        // Only the first kMeasuredRows rows are measured.
        const int rows = std::min(m_model->rowCount(), kMeasuredRows);
        for (int r = 0; r < rows; ++r)
            consider(m_model->displayText(r, c), cell, longTexts ? kLongTextWidth : INT_MAX);
    }
    // The footer text of the first visible column does not count toward its width.
    if (m_footerRows > 0 && !isFirstVisibleColumn(c)) {
        // A total: as it reads now, and up to 99,999,999.99.
        const QString total = footerCell(c).text;
        consider(total, m_footerFont, INT_MAX);
        if (!total.isEmpty() && !longTexts)
            consider(QStringLiteral("-99999999.99"), m_footerFont, INT_MAX);
    }
    return w;
}

int DataGrid::availableWidth() const
{
    // Room for columns: the contents minus the viewport margins, the indicator column, and the
    // vertical scroll bar when it is always on or has a range to scroll.
    int w = contentsRect().width() - viewportMargins().left() - viewportMargins().right();
    if (!m_indicator->isHidden())
        w -= m_indicator->width();
    const Qt::ScrollBarPolicy policy = verticalScrollBarPolicy();
    if (policy == Qt::ScrollBarAlwaysOn || (policy == Qt::ScrollBarAsNeeded && verticalScrollBar()->maximum() > 0))
        w -= verticalScrollBar()->sizeHint().width();
    return std::max(0, w);
}

void DataGrid::onModelReset()
{
    hideColumnsWithoutField();
    // Widths are measured again only while automatic filling is still on.
    if (!m_fillActive)
        return;
    for (int c = 0; c < gridColumnCount(); ++c)
        if (m_model->column(c).autoWidth)
            m_needWidths[static_cast<std::size_t>(c)] = neededColumnWidth(c);
    applyAutoWidths();
    fitColumns();
}

void DataGrid::hideColumnsWithoutField()
{
    // A stored layout may name a field the table no longer has: its column
    // is left out while the dataset shows what it does have.
    const ClientDataSet *ds = dataSet();
    if (!ds || !ds->isActive() || ds->fieldCount() == 0)
        return;
    QHeaderView *header = horizontalHeader();
    for (int c = 0; c < gridColumnCount(); ++c) {
        const GridColumn &col = m_model->column(c);
        const bool missing = !col.fieldName.isEmpty() && m_model->fieldOf(c) < 0;
        // Only a column whose hidden state changes is touched; one shown again gets its stored
        // width, at least 8.
        if (header->isSectionHidden(c) != (missing || !col.visible)) {
            header->setSectionHidden(c, missing || !col.visible);
            if (!header->isSectionHidden(c))
                header->resizeSection(c, std::max(8, col.width));
        }
    }
}

void DataGrid::applyAutoWidths()
{
    if (!m_fillActive || columnsUpdating() || m_fitting)
        return;
    QHeaderView *header = horizontalHeader();
    std::vector<int> widths(static_cast<std::size_t>(gridColumnCount()), 0);
    std::vector<std::size_t> autoColumns;
    std::vector<std::size_t> textColumns;
    int total = 0;
    const ClientDataSet *ds = dataSet();
    for (int c = 0; c < gridColumnCount(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const auto i = static_cast<std::size_t>(c);
        if (m_model->column(c).autoWidth) {
            // Needed widths are cached; a value of 0 or less asks for a new measurement.
            if (m_needWidths[i] <= 0)
                m_needWidths[i] = neededColumnWidth(c);
            widths[i] = m_needWidths[i];
            autoColumns.push_back(i);
            const int f = m_model->fieldOf(c);
            // Only text and memo columns without a key list give up or take room below.
            if (ds && f >= 0 && (ds->field(f).type == FieldType::Text || ds->field(f).type == FieldType::Memo) &&
                m_model->column(c).keyList.isEmpty())
                textColumns.push_back(i);
        } else {
            widths[i] = header->sectionSize(c);
        }
        total += widths[i];
    }
    if (autoColumns.empty())
        return;
    const int space = availableWidth();
    // When everything fits and auto fit is off, spare room goes to the text columns, or to all
    // auto columns when there are none.
    if (!m_autoFit && total <= space) {
        shareOut(widths, textColumns.empty() ? autoColumns : textColumns, space - total);
    } else if (!m_autoFit && !textColumns.empty()) {
        // Too little room: long texts give way (down to their title or 160
        // pixels, so names and telephone numbers stay whole), so that values
        // such as dates and amounts stay in view.
        std::vector<int> floor(widths.size(), 0);
        int others = total;
        for (const std::size_t i : textColumns) {
            const int title = textWidth(m_model->column(static_cast<int>(i)).title, header->font()) + 16;
            floor[i] = std::min(widths[i], std::max(title, 160));
            others -= widths[i];
        }
        auto textWidthAt = [&](int cap) {
            long long sum = 0;
            for (const std::size_t i : textColumns)
                sum += std::max(floor[i], std::min(widths[i], cap));
            return sum;
        };
        // Finds the largest cap up to 320 for which everything fits; e.g. others 500, space 900,
        // two texts needing 300 with floors 160: cap 200 gives 900, cap 201 gives 902, so lo is
        // 200.
        int lo = 0;
        int hi = kLongTextWidth;
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (others + textWidthAt(mid) <= space)
                lo = mid;
            else
                hi = mid - 1;
        }
        // When even cap 0 does not fit, the text columns fall to their floors.
        for (const std::size_t i : textColumns)
            widths[i] = std::max(floor[i], std::min(widths[i], lo));
    }
    m_fitting = true;
    // The results become the base widths fitColumns shares from; only auto columns are resized.
    for (const std::size_t i : autoColumns) {
        m_baseWidths[i] = widths[i];
        header->resizeSection(static_cast<int>(i), widths[i]);
    }
    m_fitting = false;
    m_footer->update();
}

void DataGrid::stopFilling()
{
    m_fillActive = false;
}

void DataGrid::optimizeColumnWidths()
{
    QHeaderView *header = horizontalHeader();
    std::vector<std::size_t> shown;
    std::vector<int> need(static_cast<std::size_t>(gridColumnCount()), 0);
    std::vector<int> floor(need.size(), 0);
    long long total = 0;
    for (int c = 0; c < gridColumnCount(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const auto i = static_cast<std::size_t>(c);
        shown.push_back(i);
        // Needs are clamped to 20..600; a column's floor is its title width plus 16, never above
        // its need.
        need[i] = std::clamp(neededColumnWidth(c), 20, 600);
        floor[i] = std::min(need[i], textWidth(m_model->column(c).title, header->font()) + 16);
        total += need[i];
    }
    const int space = availableWidth();
    std::vector<int> widths = need;
    // With room to spare, the extra goes to text and memo columns, or to every shown column when
    // there are none.
    if (total <= space) {
        std::vector<std::size_t> texts;
        const ClientDataSet *ds = dataSet();
        for (const std::size_t i : shown) {
            const int f = m_model->fieldOf(static_cast<int>(i));
            if (ds && f >= 0 && (ds->field(f).type == FieldType::Text || ds->field(f).type == FieldType::Memo))
                texts.push_back(i);
        }
        shareOut(widths, texts.empty() ? shown : texts, static_cast<int>(space - total));
    } else {
        // The widest columns give way first: every column keeps its need up
        // to a common cap, chosen as large as the visible width allows.
        auto widthAt = [&](int cap) {
            long long sum = 0;
            for (const std::size_t i : shown)
                sum += std::max(floor[i], std::min(need[i], cap));
            return sum;
        };
        int lo = 0;
        int hi = 600;
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (widthAt(mid) <= space)
                lo = mid;
            else
                hi = mid - 1;
        }
        for (const std::size_t i : shown)
            widths[i] = std::max(floor[i], std::min(need[i], lo));
    }
    // The result is kept: filling stops and auto width is turned off for every shown column, so
    // later resets do not measure again.
    stopFilling();
    m_fitting = true;
    for (const std::size_t i : shown) {
        m_model->setColumnAutoWidth(static_cast<int>(i), false);
        m_baseWidths[i] = widths[i];
        header->resizeSection(static_cast<int>(i), widths[i]);
    }
    m_fitting = false;
    fitColumns();
    // No signal while the columns are being updated.
    if (!columnsUpdating())
        emit columnWidthsChanged();
}

} // namespace tallyon
