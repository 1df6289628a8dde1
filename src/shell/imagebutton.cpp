// Drawing and hover tracking of the picture button.
#include "imagebutton.h"

#include <QEvent>
#include <QPainter>
#include <QSvgRenderer>

// Q_INIT_RESOURCE must be used outside any namespace.
static void initIconsResource()
{
    Q_INIT_RESOURCE(icons);
}

namespace tallyon {

void initShellIcons()
{
    // The static local is initialised by the comma expression on the first call only, so the
    // resource is registered once and every later call does nothing.
    static const bool done = (initIconsResource(), true);
    Q_UNUSED(done);
}

ImageButton::ImageButton(QWidget *parent) : QAbstractButton(parent)
{
    // Every button registers the icons before any setImage path can be drawn.
    initShellIcons();
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
}

void ImageButton::setImage(const QString &svgPath, QSize size)
{
    m_image = svgPath;
    m_imageSize = size;
    update();
}

void ImageButton::setTextColors(const QColor &normal, const QColor &hot)
{
    m_text = normal;
    m_hotText = hot;
    update();
}

void ImageButton::setFaceColors(const QColor &normal, const QColor &hot)
{
    m_face = normal;
    m_hotFace = hot;
    update();
}

void ImageButton::setBevelBottom(bool on)
{
    // An unchanged value returns early, so no repaint is queued.
    if (m_bevelBottom == on)
        return;
    m_bevelBottom = on;
    update();
}

QSize ImageButton::sizeHint() const
{
    const QFontMetrics fm(font());
    const int textW = text().isEmpty() ? 0 : fm.horizontalAdvance(text());
    // An image with no size given is counted as 16 by 16. For example, a 40 px caption with such
    // an image gives a width of 40 + 16 + 16 = 72 and a height of the larger of the font height
    // and 16, plus 8.
    const QSize img = m_image.isEmpty() ? QSize() : (m_imageSize.isValid() ? m_imageSize : QSize(16, 16));
    return {textW + img.width() + 16, std::max(fm.height(), img.height()) + 8};
}

void ImageButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the antialiased outline on pixel centres, inside the widget.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool down = isDown();

    // The hot face is used only while hovered and only when it is valid; otherwise the normal face
    // applies, and an invalid one draws no face at all.
    const QColor face = m_hot && m_hotFace.isValid() ? m_hotFace : m_face;
    if (face.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(down ? face.darker(115) : face);
        p.drawRoundedRect(r, 4, 4);
    }

    // The fade covers only the image and the caption; the bevel and the focus frame set the
    // opacity back to 1.
    if (!isEnabled() && m_dimDisabled)
        p.setOpacity(0.5);

    const QString caption = text();
    const QFontMetrics fm(font());
    const int textW = caption.isEmpty() ? 0 : fm.horizontalAdvance(caption);
    QSize img;
    if (!m_image.isEmpty())
        img = m_imageSize.isValid() ? m_imageSize : (caption.isEmpty() ? size() : QSize(height() - 10, height() - 10));
    const int gap = (img.isValid() && textW > 0) ? 4 : 0;
    const int total = (img.isValid() ? img.width() : 0) + gap + textW;
    // Image, gap and caption are centred as one block. For example, width 100, image 20, gap 4 and
    // text 36 give a total of 60 and x = 20. While the button is pressed, everything shifts 1 px
    // right and down.
    int x = (width() - total) / 2 + (down ? 1 : 0);
    const int dy = down ? 1 : 0;

    if (img.isValid()) {
        // The renderer is built from the path on every paint.
        QSvgRenderer svg(m_image);
        const QRectF target(x, (height() - img.height()) / 2.0 + dy, img.width(), img.height());
        svg.render(&p, target);
        x += img.width() + gap;
    }
    if (textW > 0) {
        p.setFont(font());
        p.setPen(m_hot ? m_hotText : m_text);
        // The text rectangle is two pixels wider than the measured advance and spans the full
        // height, so the caption is vertically centred.
        p.drawText(QRect(x, dy, textW + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, caption);
    }

    if (m_bevelBottom) {
        // A raised edge along the bottom: light line over a dark one.
        p.setOpacity(1);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QColor(255, 255, 255, 200));
        p.drawLine(1, height() - 2, width() - 2, height() - 2);
        p.setPen(QColor(0, 0, 0, 140));
        p.drawLine(1, height() - 1, width() - 2, height() - 1);
    }
    if (hasFocus()) {
        p.setOpacity(1);
        p.setRenderHint(QPainter::Antialiasing, false);
        // The dotted focus frame follows the caption's current colour.
        p.setPen(QPen(m_hot ? m_hotText : m_text, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(1, 1, -2, -2));
    }
}

void ImageButton::enterEvent(QEnterEvent *event)
{
    m_hot = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ImageButton::leaveEvent(QEvent *event)
{
    m_hot = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void ImageButton::changeEvent(QEvent *event)
{
    // A button disabled while under the mouse drops its hot state, so it is not left in hot
    // colours. It turns hot again only on the next enter event.
    if (event->type() == QEvent::EnabledChange && !isEnabled())
        m_hot = false;
    QAbstractButton::changeEvent(event);
}

} // namespace tallyon
