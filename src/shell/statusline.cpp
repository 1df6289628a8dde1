// The header's status line.
#include "statusline.h"

#include <QPainter>

namespace tallyon {

namespace {
const QString kBullet = QStringLiteral("\u25CF");
// The gap is a no-break space.
const QString kGap = QStringLiteral("\u00A0");
} // namespace

StatusLine::StatusLine(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

void StatusLine::setLine(const QColor &bullet, const QString &text)
{
    m_bullet = bullet;
    setText(kBullet + kGap + text);
    update();
}

// QLabel's own painting is replaced. The bullet is drawn in its colour, then the left edge moves
// by the measured width of bullet plus gap (two characters), and the rest of the text is drawn in
// white.
void StatusLine::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(font());
    QRect area = contentsRect();
    const QString line = this->text();
    const qsizetype rest = kBullet.size() + kGap.size();
    p.setPen(m_bullet);
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, line.left(kBullet.size()));
    area.setLeft(area.left() + fontMetrics().horizontalAdvance(line.left(rest)));
    p.setPen(Qt::white);
    p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, line.mid(rest));
}

} // namespace tallyon
