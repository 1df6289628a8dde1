// DataGrid painting: the indicator column, the screen's own drawing over
// cells and the tool tips of texts a cell cuts off.
#include "datagrid.h"

#include "datagridparts.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace tallyon {

// Sections stand for rows, so the triangle goes where logicalIndex equals the dataset's current
// row; save and restore keep each section's pen and brush from the next.
void GridIndicator::paintSection(QPainter *p, const QRect &rect, int logicalIndex) const
{
    p->save();
    p->fillRect(rect, palette().color(QPalette::Button));
    p->setPen(palette().color(QPalette::Mid));
    p->drawLine(rect.bottomLeft(), rect.bottomRight());
    p->drawLine(rect.topRight(), rect.bottomRight());
    const ClientDataSet *ds = m_grid->dataSet();
    if (ds && ds->isActive() && logicalIndex == ds->currentRow()) {
        const QPoint c = rect.center();
        // A right-pointing triangle 4 pixels wide and 8 tall, centred in the section.
        const QPolygon tri({QPoint(c.x() - 2, c.y() - 4), QPoint(c.x() + 2, c.y()), QPoint(c.x() - 2, c.y() + 4)});
        p->setRenderHint(QPainter::Antialiasing);
        p->setBrush(palette().color(QPalette::ButtonText));
        p->setPen(Qt::NoPen);
        p->drawPolygon(tri);
    }
    p->restore();
}

// --- painting --------------------------------------------------------------------

void DataGrid::setDrawCellHandler(DrawCellHandler handler)
{
    m_drawCell = std::move(handler);
    viewport()->update();
}

// The handler runs between save and restore, so a pen, brush or clip it sets does not carry into
// the grid's own painting.
void DataGrid::drawCellExtras(QPainter &painter, const QRect &rect, int row, int column) const
{
    if (!m_drawCell)
        return;
    painter.save();
    m_drawCell(painter, rect, row, column);
    painter.restore();
}

// Only tool tip events are handled here, and they are always reported as handled.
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
        // The 6 pixels are the cell's margins; e.g. a 95-pixel text in a 100-pixel cell gives 101
        // > 100, so it gets a tip.
        if (textWidth(text, font()) + 6 > visualRect(idx).width())
            tip = text;
    }
    // Without a cell tip, the grid's own tool tip is shown; if that is empty too, any shown tip is
    // hidden.
    if (tip.isEmpty())
        tip = toolTip();
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, viewport(), idx.isValid() ? visualRect(idx) : QRect());
    return true;
}

} // namespace tallyon
