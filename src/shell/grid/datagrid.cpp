// DataGrid: table view of a ClientDataSet with footer, indicator, fitting,
// sort marking and the selection commands.
#include "datagrid.h"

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

/// The footer row under the data rows; its cells line up with the columns
/// and scroll with them.
class GridFooter : public QWidget {
public:
    explicit GridFooter(DataGrid *grid) : QWidget(grid), m_grid(grid) { setObjectName(QStringLiteral("GridFooter")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const QPalette &pal = m_grid->palette();
        p.fillRect(rect(), pal.color(QPalette::Button));
        p.setFont(m_grid->footerFont());
        const QColor line = pal.color(QPalette::Mid);
        const QHeaderView *header = m_grid->horizontalHeader();
        // Column x positions are viewport coordinates; the footer starts at
        // the grid's left frame edge, under the indicator column.
        const int offset = m_grid->viewport()->geometry().left() - geometry().left();
        p.setClipRect(QRect(offset, 0, width() - offset, height()));
        struct Cell {
            QRect rect;
            FooterCell footer;
        };
        std::vector<Cell> cells;
        for (int pos = 0; pos < header->count(); ++pos) {
            const int c = header->logicalIndex(pos);
            if (!header->isSectionHidden(c))
                cells.push_back({QRect(offset + header->sectionViewportPosition(c), 0, header->sectionSize(c), height()),
                                 m_grid->footerCell(c)});
        }
        const QFontMetrics fm = p.fontMetrics();
        for (std::size_t i = 0; i < cells.size();) {
            // A text too wide for its cell runs on over the empty cells to
            // its right (as a spreadsheet shows it) before it is shortened.
            QRect area = cells[i].rect;
            Qt::Alignment align = cells[i].footer.alignment;
            std::size_t next = i + 1;
            const int need = fm.horizontalAdvance(cells[i].footer.text) + 6;
            if (need > area.width()) {
                while (next < cells.size() && cells[next].footer.text.isEmpty() && area.width() < need)
                    area.setRight(cells[next++].rect.right());
                if (next > i + 1)
                    align = Qt::AlignLeft;
            }
            if (area.right() >= offset && area.left() <= width()) {
                const QRect textRect = area.adjusted(3, 0, -3, 0);
                p.setPen(pal.color(QPalette::ButtonText));
                p.drawText(textRect, static_cast<int>(align | Qt::AlignVCenter),
                           fm.elidedText(cells[i].footer.text, Qt::ElideRight, textRect.width()));
                p.setPen(line);
                p.drawLine(area.topRight(), area.bottomRight());
            }
            i = next;
        }
        p.setClipping(false);
        p.setPen(line);
        p.drawLine(rect().topLeft(), rect().topRight());
    }

private:
    DataGrid *m_grid;
};

/// The indicator column: marks the dataset's current record with a triangle.
class GridIndicator : public QHeaderView {
public:
    explicit GridIndicator(DataGrid *grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid)
    {
        setObjectName(QStringLiteral("GridIndicator"));
        setFixedWidth(12);
        setSectionsClickable(false);
        setHighlightSections(false);
    }

protected:
    void paintSection(QPainter *p, const QRect &rect, int logicalIndex) const override
    {
        p->save();
        p->fillRect(rect, palette().color(QPalette::Button));
        p->setPen(palette().color(QPalette::Mid));
        p->drawLine(rect.bottomLeft(), rect.bottomRight());
        p->drawLine(rect.topRight(), rect.bottomRight());
        const ClientDataSet *ds = m_grid->dataSet();
        if (ds && ds->isActive() && logicalIndex == ds->currentRow()) {
            const QPoint c = rect.center();
            const QPolygon tri({QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()), QPoint(c.x() - 2, c.y() + 4)});
            p->setRenderHint(QPainter::Antialiasing);
            p->setBrush(palette().color(QPalette::ButtonText));
            p->setPen(Qt::NoPen);
            p->drawPolygon(tri);
        }
        p->restore();
    }

private:
    DataGrid *m_grid;
};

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
    connect(header, &QHeaderView::sectionMoved, m_footer, qOverload<>(&QWidget::update));
    connect(header, &QHeaderView::sortIndicatorChanged, this, &DataGrid::onSortIndicatorChanged);

    m_indicator->setSectionResizeMode(QHeaderView::Fixed);
    m_indicator->setMinimumSectionSize(1);
    m_indicator->setDefaultSectionSize(22);
    m_indicator->hide();

    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    setWordWrap(false);
    setTabKeyNavigation(true);
    setAllowEdit(true);
    applySelectionMode();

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

void DataGrid::setDataSet(ClientDataSet *dataSet) { m_model->setDataSet(dataSet); }

// --- columns -----------------------------------------------------------------

void DataGrid::beginColumnsUpdate()
{
    if (m_columnsUpdate++ == 0) {
        m_updatesWereEnabled = updatesEnabled();
        setUpdatesEnabled(false);
    }
}

void DataGrid::endColumnsUpdate()
{
    if (m_columnsUpdate == 0)
        return;
    if (--m_columnsUpdate == 0) {
        setUpdatesEnabled(m_updatesWereEnabled);
        hideColumnsWithoutField();
        applyAutoWidths();
        fitColumns();
        m_footer->update();
    }
}

void DataGrid::clearColumns()
{
    m_model->clearColumns();
    m_popupMenus.clear();
    m_baseWidths.clear();
    m_needWidths.clear();
    m_fillActive = false;
}

int DataGrid::addColumn(const GridColumn &column)
{
    const int c = m_model->addColumn(column);
    m_popupMenus.emplace_back();
    m_baseWidths.push_back(column.width);
    m_needWidths.push_back(0);
    if (column.autoWidth)
        m_fillActive = true;
    applyColumnToHeader(c);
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
    horizontalHeader()->resizeSection(c, width);
    m_model->setColumnWidth(c, width);
}

GridColumn DataGrid::column(int c) const { return m_model->column(c); }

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
    for (int c = 0; c < gridColumnCount(); ++c)
        if (m_model->column(c).fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

int DataGrid::columnAtPosition(int position) const
{
    if (position < 0 || position >= gridColumnCount())
        return -1;
    return horizontalHeader()->logicalIndex(position);
}

int DataGrid::positionOfColumn(int c) const { return horizontalHeader()->visualIndex(c); }

void DataGrid::moveColumnPosition(int from, int to) { horizontalHeader()->moveSection(from, to); }

bool DataGrid::isFirstVisibleColumn(int c) const
{
    const QHeaderView *header = horizontalHeader();
    for (int pos = 0; pos < header->count(); ++pos) {
        const int logical = header->logicalIndex(pos);
        if (!header->isSectionHidden(logical))
            return logical == c;
    }
    return false;
}

void DataGrid::setColumnPopupMenu(int c, QMenu *menu) { m_popupMenus.at(static_cast<std::size_t>(c)) = menu; }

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

int DataGrid::titleHeight() const { return m_titleHeight > 0 ? m_titleHeight : horizontalHeader()->sizeHint().height(); }

void DataGrid::setDataRowHeight(int height)
{
    m_indicator->setDefaultSectionSize(height);
    m_footer->update();
    updateGeometries();
}

int DataGrid::dataRowHeight() const { return m_indicator->defaultSectionSize(); }

void DataGrid::setIndicator(bool on) { m_indicator->setVisible(on); }

bool DataGrid::hasIndicator() const { return !m_indicator->isHidden(); }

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
    setEditTriggers(allow ? EditTriggers(DoubleClicked | EditKeyPressed | AnyKeyPressed) : NoEditTriggers);
}

void DataGrid::setAutoFitColWidths(bool on)
{
    m_autoFit = on;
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
    case Qt::ScrollBarAlwaysOn: return true;
    case Qt::ScrollBarAlwaysOff: return false;
    default: return verticalScrollBar()->maximum() > 0;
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

void DataGrid::setDrawCellHandler(DrawCellHandler handler)
{
    m_drawCell = std::move(handler);
    viewport()->update();
}

void DataGrid::drawCellExtras(QPainter &painter, const QRect &rect, int row, int column) const
{
    if (!m_drawCell)
        return;
    painter.save();
    m_drawCell(painter, rect, row, column);
    painter.restore();
}

// --- footer ----------------------------------------------------------------------

void DataGrid::setFooterRowCount(int rows)
{
    m_footerRows = std::clamp(rows, 0, 1);
    m_footer->setVisible(m_footerRows > 0);
    updateGeometries();
}

void DataGrid::setFooterFont(const QFont &font)
{
    m_footerFont = font;
    updateGeometries();
    m_footer->update();
}

void DataGrid::setFooterParamsHandler(FooterParamsHandler handler)
{
    m_footerParams = std::move(handler);
    m_footer->update();
}

FooterCell DataGrid::footerCell(int c) const
{
    FooterCell cell;
    if (m_footerParams && c >= 0 && c < gridColumnCount())
        m_footerParams(c, cell);
    return cell;
}

QRect DataGrid::footerRect() const { return m_footerRows > 0 ? m_footer->geometry() : QRect(); }

int DataGrid::footerHeight() const
{
    if (m_footerRows == 0)
        return 0;
    return std::max(dataRowHeight(), QFontMetrics(m_footerFont).height() + 6);
}

void DataGrid::placeFooter()
{
    if (m_footerRows == 0)
        return;
    const QRect vp = viewport()->geometry();
    const QRect area = contentsRect();
    m_footer->setGeometry(area.left(), vp.bottom() + 1, vp.right() + 1 - area.left(), footerHeight());
    m_footer->raise();
    m_footer->update();
}

void DataGrid::updateGeometries()
{
    if (m_inGeometry)
        return;
    m_inGeometry = true;
    QTableView::updateGeometries();
    const int footer = footerHeight();
    if (footer > 0) {
        // The table lays its viewport out without a bottom margin; the
        // footer takes one, and the scroll ranges are redone for the
        // smaller viewport (a scroll bar appearing may shrink it again).
        QMargins margins = viewportMargins();
        margins.setBottom(footer);
        setViewportMargins(margins);
        for (int pass = 0; pass < 3; ++pass) {
            const QSize size = viewport()->size();
            verticalScrollBar()->setPageStep(size.height());
            verticalScrollBar()->setRange(0, std::max(0, verticalHeader()->length() - size.height()));
            horizontalScrollBar()->setPageStep(size.width());
            horizontalScrollBar()->setRange(0, std::max(0, horizontalHeader()->length() - size.width()));
            if (viewport()->size() == size)
                break;
        }
        if (!m_indicator->isHidden()) {
            QRect g = m_indicator->geometry();
            g.setHeight(viewport()->height());
            m_indicator->setGeometry(g);
        }
    }
    placeFooter();
    m_inGeometry = false;
}

void DataGrid::resizeEvent(QResizeEvent *event)
{
    QTableView::resizeEvent(event);
    applyAutoWidths();
    fitColumns();
    placeFooter();
}

void DataGrid::showEvent(QShowEvent *event)
{
    QTableView::showEvent(event);
    applyAutoWidths();
}

void DataGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dx != 0)
        m_footer->update();
}

// --- widths ----------------------------------------------------------------------

void DataGrid::fitColumns()
{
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
            baseTotal += std::max(1, m_baseWidths[static_cast<std::size_t>(c)]);
        } else {
            fixed += header->sectionSize(c);
        }
    }
    if (flexible.empty())
        return;
    const int space = std::max(viewport()->width() - fixed, static_cast<int>(flexible.size()) * 8);
    m_fitting = true;
    int given = 0;
    for (std::size_t i = 0; i < flexible.size(); ++i) {
        const int c = flexible[i];
        int w;
        if (i + 1 == flexible.size()) {
            w = space - given;
        } else {
            w = static_cast<int>(static_cast<long long>(space) * std::max(1, m_baseWidths[static_cast<std::size_t>(c)])
                                 / baseTotal);
        }
        w = std::max(w, 8);
        given += w;
        header->resizeSection(c, w);
    }
    m_fitting = false;
}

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
            m_userResizing = true;
            break;
        case QEvent::MouseButtonRelease:
            // The widths are reported once, when the user lets go of the
            // title border (not for every pixel of the drag).
            if (m_userResizing && m_widthsChangedByUser) {
                m_widthsChangedByUser = false;
                m_userResizing = false;
                stopFilling();
                fitColumns();
                if (!columnsUpdating())
                    emit columnWidthsChanged();
            }
            m_userResizing = false;
            break;
        default: break;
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
    case FieldType::Integer: return QStringLiteral("0000000");
    case FieldType::Float: return QStringLiteral("-999999.99");
    case FieldType::DateTime: return QStringLiteral("2026-12-31 23:59:59");
    default: return {};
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
    if (takers.empty() || extra <= 0)
        return;
    long long base = 0;
    for (const std::size_t i : takers)
        base += std::max(1, widths[i]);
    int given = 0;
    for (std::size_t k = 0; k < takers.size(); ++k) {
        const std::size_t i = takers[k];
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
    int w = textWidth(col.title, horizontalHeader()->font()) + (m_autoSort ? 28 : 16);
    const QFont cell = font();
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
        if (!col.keyList.isEmpty()) {
            for (const QString &pick : col.pickList)
                consider(pick, cell, INT_MAX);
        } else if (type == FieldType::Boolean && col.checkBoxes) {
            w = std::max(w, 28);
        } else {
            consider(widestSample(type), cell, INT_MAX);
        }
        const int rows = std::min(m_model->rowCount(), kMeasuredRows);
        for (int r = 0; r < rows; ++r)
            consider(m_model->displayText(r, c), cell, longTexts ? kLongTextWidth : INT_MAX);
    }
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
    int w = contentsRect().width() - viewportMargins().left() - viewportMargins().right();
    if (!m_indicator->isHidden())
        w -= m_indicator->width();
    const Qt::ScrollBarPolicy policy = verticalScrollBarPolicy();
    if (policy == Qt::ScrollBarAlwaysOn
        || (policy == Qt::ScrollBarAsNeeded && verticalScrollBar()->maximum() > 0))
        w -= verticalScrollBar()->sizeHint().width();
    return std::max(0, w);
}

void DataGrid::onModelReset()
{
    hideColumnsWithoutField();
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
            if (m_needWidths[i] <= 0)
                m_needWidths[i] = neededColumnWidth(c);
            widths[i] = m_needWidths[i];
            autoColumns.push_back(i);
            const int f = m_model->fieldOf(c);
            if (ds && f >= 0 && (ds->field(f).type == FieldType::Text || ds->field(f).type == FieldType::Memo)
                && m_model->column(c).keyList.isEmpty())
                textColumns.push_back(i);
        } else {
            widths[i] = header->sectionSize(c);
        }
        total += widths[i];
    }
    if (autoColumns.empty())
        return;
    const int space = availableWidth();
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
        int lo = 0;
        int hi = kLongTextWidth;
        while (lo < hi) {
            const int mid = (lo + hi + 1) / 2;
            if (others + textWidthAt(mid) <= space)
                lo = mid;
            else
                hi = mid - 1;
        }
        for (const std::size_t i : textColumns)
            widths[i] = std::max(floor[i], std::min(widths[i], lo));
    }
    m_fitting = true;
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
        need[i] = std::clamp(neededColumnWidth(c), 20, 600);
        floor[i] = std::min(need[i], textWidth(m_model->column(c).title, header->font()) + 16);
        total += need[i];
    }
    const int space = availableWidth();
    std::vector<int> widths = need;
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
    stopFilling();
    m_fitting = true;
    for (const std::size_t i : shown) {
        m_model->setColumnAutoWidth(static_cast<int>(i), false);
        m_baseWidths[i] = widths[i];
        header->resizeSection(static_cast<int>(i), widths[i]);
    }
    m_fitting = false;
    fitColumns();
    if (!columnsUpdating())
        emit columnWidthsChanged();
}

// --- current record --------------------------------------------------------------

void DataGrid::modelChangeStarted() { ++m_modelChanging; }

void DataGrid::modelChangeFinished()
{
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
    if (m_syncingCurrent || m_modelChanging > 0 || !ds || !ds->isActive() || !current.isValid())
        return;
    if (current.row() == ds->currentRow())
        return;
    m_syncingCurrent = true;
    try {
        ds->moveTo(current.row());
    } catch (const DataError &e) {
        // Moving posts a pending edit, which the dataset may refuse.
        reportEditError(QString::fromUtf8(e.what()));
    }
    m_syncingCurrent = false;
    if (ds->currentRow() != current.row())
        onDataSetCurrentRow(ds->currentRow());
}

void DataGrid::onDataSetCurrentRow(int row)
{
    m_indicator->viewport()->update();
    if (m_syncingCurrent || m_modelChanging > 0)
        return;
    m_syncingCurrent = true;
    if (row < 0 || row >= m_model->rowCount()) {
        if (row < 0)
            selectionModel()->clearCurrentIndex();
    } else {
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
                if (selectionMode() == SingleSelection) {
                    flags = QItemSelectionModel::ClearAndSelect;
                    if (m_rowSelect)
                        flags |= QItemSelectionModel::Rows;
                }
                selectionModel()->setCurrentIndex(idx, flags);
            }
            scrollTo(idx);
        }
    }
    m_syncingCurrent = false;
}

void DataGrid::reportEditError(const QString &message) { reportError(message); }

// --- events ----------------------------------------------------------------------

void DataGrid::contextMenuEvent(QContextMenuEvent *event)
{
    const int c = columnAt(event->pos().x());
    QMenu *menu = columnPopupMenu(c);
    if (!menu) {
        event->ignore();
        return;
    }
    setFocus(Qt::PopupFocusReason);
    menu->exec(event->globalPos());
    event->accept();
}

bool DataGrid::viewportEvent(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QTableView::viewportEvent(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const QModelIndex idx = indexAt(help->pos());
    QString tip;
    if (idx.isValid() && m_model->column(idx.column()).toolTips) {
        // Only a text the cell cuts off is worth a tool tip.
        const QString text = m_model->displayText(idx.row(), idx.column());
        if (textWidth(text, font()) + 6 > visualRect(idx).width())
            tip = text;
    }
    if (tip.isEmpty())
        tip = toolTip();
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, viewport(), idx.isValid() ? visualRect(idx) : QRect());
    return true;
}

// --- selection commands ----------------------------------------------------------

GridArea DataGrid::selectionArea() const
{
    GridArea area;
    if (m_model->rowCount() == 0 || gridColumnCount() == 0)
        return area;
    std::set<int> rows;
    std::set<int> cols;
    const QHeaderView *header = horizontalHeader();
    for (const QModelIndex &idx : selectionModel()->selectedIndexes()) {
        if (header->isSectionHidden(idx.column()))
            continue;
        rows.insert(idx.row());
        cols.insert(idx.column());
    }
    if (rows.empty()) {
        const QModelIndex cur = currentIndex();
        if (!cur.isValid() || header->isSectionHidden(cur.column()))
            return area;
        rows.insert(cur.row());
        cols.insert(cur.column());
    }
    area.rows.assign(rows.begin(), rows.end());
    area.columns.assign(cols.begin(), cols.end());
    std::sort(area.columns.begin(), area.columns.end(),
              [header](int a, int b) { return header->visualIndex(a) < header->visualIndex(b); });
    return area;
}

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
        for (int c = 0; c < gridColumnCount() && all; ++c)
            if (!header->isSectionHidden(c) && !sel->isSelected(m_model->index(r, c)))
                all = false;
        if (all)
            whole.push_back(r);
    }
    return whole;
}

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
    if (selectionArea().isEmpty())
        return;
    QGuiApplication::clipboard()->setText(selectionText());
}

bool DataGrid::canDeleteSelection() const
{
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
    if (!canDeleteSelection())
        return;
    copySelection();
    deleteSelection();
}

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
    for (int pos = startPos; pos < gridColumnCount(); ++pos) {
        const int c = columnAtPosition(pos);
        if (!horizontalHeader()->isSectionHidden(c))
            columns.push_back(c);
    }
    int row = cur.isValid() ? cur.row() : 0;
    for (const QStringList &line : block) {
        if (row >= m_model->rowCount()) {
            if (!m_allowInsert)
                break;
            ds->append();
            row = ds->currentRow();
        }
        for (qsizetype i = 0; i < line.size() && i < static_cast<qsizetype>(columns.size()); ++i) {
            const int c = columns[static_cast<std::size_t>(i)];
            if (m_model->isCellEditable(row, c))
                m_model->setCellText(row, c, line[i]);
        }
        ++row;
    }
}

void DataGrid::pasteFromClipboard() { pasteText(QGuiApplication::clipboard()->text()); }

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
    selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
    scrollTo(idx);
    return true;
}

} // namespace tallyon
