// Frame drawing and child area of the framed box.
#include "tbox.h"

#include <QKeySequence>
#include <QPainter>
#include <QShortcutEvent>

namespace tallyon {

TBox::TBox(QWidget *parent) : QWidget(parent)
{
    resize(185, 105);
    realign();
}

void TBox::setBorderColor(const QColor &c)
{
    m_borderColor = c;
    update();
}

void TBox::setMarginX(int v)
{
    m_marginX = v;
    realign();
}

void TBox::setMarginY(int v)
{
    m_marginY = v;
    realign();
}

void TBox::setPaddingX(int v)
{
    m_paddingX = v;
    realign();
}

void TBox::setPaddingY(int v)
{
    m_paddingY = v;
    realign();
}

void TBox::setCtl3D(bool on)
{
    m_ctl3D = on;
    realign();
}

void TBox::setText(const QString &text)
{
    m_text = text;
    // The previous mnemonic is released before grabbing a new one, so a renamed box does not keep
    // the old shortcut.
    if (m_shortcutId)
        releaseShortcut(m_shortcutId);
    const QKeySequence mnemonic = QKeySequence::mnemonic(text);
    // A text with "&N" grabs Alt+N. A text with no mnemonic leaves the id at 0, which no shortcut
    // event matches.
    m_shortcutId = mnemonic.isEmpty() ? 0 : grabShortcut(mnemonic);
    realign();
}

QRect TBox::frameRect() const
{
    return rect().adjusted(m_marginX, m_marginY, -m_marginX, -m_marginY);
}

void TBox::realign()
{
    // The inset is one pixel per frame line, and there are two lines in 3D. For example, 3D with
    // margin 4 and padding 3 gives contents margins of 9 on each side, which keeps children inside
    // the frame.
    const int inset = m_ctl3D ? 2 : 1;
    const int x = inset + m_marginX + m_paddingX;
    const int y = inset + m_marginY + m_paddingY;
    setContentsMargins(x, y, x, y);
    update();
}

void TBox::paintEvent(QPaintEvent *)
{
    if (!m_borderColor.isValid())
        return;
    QPainter p(this);
    p.setPen(m_borderColor);
    p.setBrush(Qt::NoBrush);
    const QRect r = frameRect();
    // The -1 is needed because a rectangle outlined with a one-pixel pen covers one pixel more
    // than its width and height.
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (m_ctl3D)
        p.drawRect(r.adjusted(1, 1, -2, -2));
}

bool TBox::event(QEvent *event)
{
    if (event->type() == QEvent::Shortcut && static_cast<QShortcutEvent *>(event)->shortcutId() == m_shortcutId) {
        // The first visible child that takes tab focus, in creation order, gets focus. The event
        // counts as handled even when no child qualifies.
        for (QObject *child : children()) {
            auto *w = qobject_cast<QWidget *>(child);
            if (w && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
                w->setFocus(Qt::ShortcutFocusReason);
                break;
            }
        }
        return true;
    }
    return QWidget::event(event);
}

} // namespace tallyon
