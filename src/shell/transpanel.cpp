// Painting of the translucent cover.
#include "transpanel.h"

#include <QPainter>

namespace tallyon {

TransPanel::TransPanel(QWidget *parent) : QWidget(parent)
{
    // Not opaque: the pages must show through.
    setAttribute(Qt::WA_NoSystemBackground);
}

void TransPanel::setShade(const QColor &shade)
{
    m_shade = shade;
    update();
}

void TransPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), m_shade);
}

} // namespace tallyon
