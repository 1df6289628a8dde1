// DataGrid footer: the totals row under the data, the viewport margin it
// takes and the geometry that follows it.
#include "datagrid.h"

#include "datagridparts.h"

#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <vector>

namespace tallyon {

void GridFooter::paintEvent(QPaintEvent *)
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

QRect DataGrid::footerRect() const
{
    return m_footerRows > 0 ? m_footer->geometry() : QRect();
}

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

} // namespace tallyon
