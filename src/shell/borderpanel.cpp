// Painting and contents area of the bordered panel.
#include "borderpanel.h"

#include <QPainter>

namespace tallyon {

BorderPanel::BorderPanel(QWidget *parent) : QWidget(parent)
{
    setBorderWidth(0);
}

void BorderPanel::setBorderWidth(int width)
{
    m_borderWidth = width;
    const int m = 1 + width;
    setContentsMargins(m, m, m, m);
    update();
}

void BorderPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(m_line);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace tallyon
