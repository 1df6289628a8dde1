// Drawing, caption buttons and dragging of the skinned window.
#include "tskinform.h"

#include "shellevents.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QWindow>

namespace tallyon {

namespace {

// Caption buttons are 19 px high and 2 px from the top; Close is 39 px wide and the others are 30
// px.
constexpr int kButtonTop = 2;
constexpr int kButtonHeight = 19;
constexpr int kNarrowButton = 30;
constexpr int kCloseButton = 39;
// Limit on the number of caption characters drawn.
constexpr int kMaxCaptionChars = 259;

// Only the size and top are set here; the left and hit rectangle are set by layoutSkinButtons.
TSkinControl captionButton(qint32 id, int width)
{
    TSkinControl b;
    b.kind = SkinControlKind::CaptionButton;
    b.id = id;
    b.width = width;
    b.height = kButtonHeight;
    b.top = kButtonTop;
    return b;
}

QRect buttonRect(const TSkinControl &b)
{
    return {b.left, b.top, b.width, b.height};
}

/// The 11 x 9 glyph of a caption button as a set of pixels.
QRegion glyphRegion(qint32 id, int bx, int by)
{
    // For example, frame(0, 0, 11, 8) keeps rows 0 and 1, row 7, column 0 and column 10.
    auto frame = [](int x, int y, int w, int h) {
        // 2-pixel top edge, 1-pixel sides and bottom.
        return QRegion(x, y, w, h).subtracted(QRegion(x + 1, y + 2, w - 2, h - 3));
    };
    QRegion r;
    switch (id) {
    case SkinButtonId::Minimize:
        r = QRegion(bx, by + 7, 11, 2);
        break;
    case SkinButtonId::Maximize:
        r = frame(bx, by + 1, 11, 8);
        break;
    // The back box is moved 3 px right and its part under the front box is cut away, so the front
    // box's outline shows whole.
    case SkinButtonId::Restore: {
        const QRegion back = frame(bx + 3, by, 8, 6);
        const QRegion front = frame(bx, by + 3, 8, 6);
        r = back.subtracted(QRegion(bx, by + 3, 8, 6)).united(front);
        break;
    }
    case SkinButtonId::Close:
        // Two diagonals 3 px thick: row 0 starts at x 0 and x 8, and they cross at row 4.
        for (int row = 0; row < 9; ++row) {
            r += QRegion(bx + row, by + row, 3, 1);
            r += QRegion(bx + 8 - row, by + row, 3, 1);
        }
        break;
    // The help glyph is a box with a downward triangle inside it, 5, 3 and 1 px wide.
    case SkinButtonId::Help:
        r = frame(bx, by, 11, 9);
        r += QRegion(bx + 3, by + 3, 5, 1);
        r += QRegion(bx + 4, by + 4, 3, 1);
        r += QRegion(bx + 5, by + 5, 1, 1);
        break;
    default:
        break;
    }
    return r;
}

QLinearGradient verticalFade(const QRectF &r, const QColor &to)
{
    // The gradient runs from fully transparent at the top to the given colour at the bottom.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    QColor from = to;
    from.setAlpha(0);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    return g;
}

} // namespace

// Each flag adds one button, in the order Minimize, Maximize, Help and Close, and Close needs the
// SystemMenu flag; no Restore button is made, because Maximize draws as Restore.
QList<TSkinControl> makeSkinButtons(unsigned borderIcons)
{
    QList<TSkinControl> buttons;
    if (borderIcons & unsigned(SkinBorderIcon::Minimize))
        buttons << captionButton(SkinButtonId::Minimize, kNarrowButton);
    if (borderIcons & unsigned(SkinBorderIcon::Maximize))
        buttons << captionButton(SkinButtonId::Maximize, kNarrowButton);
    if (borderIcons & unsigned(SkinBorderIcon::Help))
        buttons << captionButton(SkinButtonId::Help, kNarrowButton);
    if (borderIcons & unsigned(SkinBorderIcon::SystemMenu))
        buttons << captionButton(SkinButtonId::Close, kCloseButton);
    return buttons;
}

void layoutSkinButtons(QList<TSkinControl> &buttons, int width)
{
    auto place = [&](TSkinControl &b, int left) {
        b.left = left;
        b.top = kButtonTop;
        b.hit = buttonRect(b);
    };
    // Buttons are packed leftward from width - 2; with width 400, Close goes at 359, Maximize at
    // 329 and Minimize at 299.
    int x = width - 2;
    for (qint32 id : {SkinButtonId::Close, SkinButtonId::Maximize, SkinButtonId::Restore, SkinButtonId::Minimize}) {
        for (TSkinControl &b : buttons) {
            if (b.kind == SkinControlKind::CaptionButton && b.id == id) {
                x -= b.width;
                place(b, x);
            }
        }
    }
    // Help goes left of the last placed button and does not move x, so with all buttons it lands
    // at 269.
    for (TSkinControl &b : buttons) {
        if (b.kind == SkinControlKind::CaptionButton && b.id == SkinButtonId::Help)
            place(b, x - b.width);
    }
}

int hitTestSkinButtons(const QList<TSkinControl> &buttons, QPoint p)
{
    // The index of the first button whose hit rectangle contains p, or -1 for none.
    for (int i = 0; i < buttons.size(); ++i) {
        if (buttons[i].hit.contains(p))
            return i;
    }
    return -1;
}

QRect skinClientRect(QSize client, int captionHeight, int extraTop, bool extraButtons)
{
    // A 2 px border on each side; for a 400 x 300 client with caption 20 and extraTop 10 and extra
    // buttons, the top is 32 and the bottom is 297.
    QRect r = QRect(QPoint(0, 0), client).adjusted(2, 2, -2, -2);
    r.setTop(r.top() + captionHeight + (extraButtons ? extraTop : 0));
    return r;
}

int skinCaptionHeight()
{
    // The caption height comes from the current style's title bar metric.
    return QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
}

bool startWindowDrag(QWidget *window)
{
    if (!window)
        return false;
    // The handler may pass any widget, so the drag uses its top-level window.
    window = window->window();
    if (window->isMaximized() || window->isMinimized())
        return false;
    if (auto *skin = qobject_cast<TSkinForm *>(window))
        emit skin->dragStarted();
    // Returns true even when no native window exists and no move starts.
    if (QWindow *handle = window->windowHandle())
        handle->startSystemMove();
    return true;
}

TSkinForm::TSkinForm(unsigned borderIcons, QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    m_buttons = makeSkinButtons(borderIcons);
    // The starting button count is kept so clientAreaRect can tell when buttons have been added
    // later.
    m_createdButtons = static_cast<int>(m_buttons.size());
    m_captionHeight = skinCaptionHeight();
    // Mouse tracking lets hover work without a pressed button; the opaque attribute holds because
    // the background pixmap covers the whole widget.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    QFont caption = QApplication::font();
    caption.setWeight(QFont::DemiBold);
    setFont(caption);
}

void TSkinForm::SetSkinColor(const QColor &c, bool refresh)
{
    // Alpha is dropped; without the refresh conditions, the new colour shows at the next rebuild
    // of the background.
    m_baseColor = QColor(c.red(), c.green(), c.blue());
    if (refresh && isVisible() && !isMinimized()) {
        rebuildBackground();
        update();
    }
}

void TSkinForm::SetExtraTop(int value)
{
    // No repaint is done here; the value only counts when extra buttons exist.
    m_extraTop = value;
}

QRect TSkinForm::clientAreaRect() const
{
    return skinClientRect(size(), m_captionHeight, m_extraTop, m_buttons.size() > m_createdButtons);
}

void TSkinForm::rebuildBackground()
{
    // The maximised state is recorded so paintEvent can rebuild when it changes.
    m_maximised = isMaximized();
    const int w = width();
    const int h = height();
    m_background = QPixmap(size());
    m_background.fill(m_baseColor);
    QPainter p(&m_background);

    // A maximised window gets square double borders; a normal one gets rounded antialiased borders
    // on half-pixel coordinates.
    if (m_maximised) {
        p.setPen(m_outerBorder);
        p.drawRect(QRect(0, 0, w - 1, h - 1));
        p.setPen(m_innerBorder);
        p.drawRect(QRect(1, 1, w - 3, h - 3));
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(m_outerBorder, 1));
        p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
        p.setPen(QPen(m_innerBorder, 1));
        p.drawRoundedRect(QRectF(1.5, 1.5, w - 3, h - 3), 3, 3);
        p.setRenderHint(QPainter::Antialiasing, false);
    }

    const QIcon icon = windowIcon();
    if (!icon.isNull())
        icon.paint(&p, QRect(5, 5, 16, 16));

    const QString caption = windowTitle().left(kMaxCaptionChars);
    // The text box runs from (25, 5) to (w - 101, 20), leaving about 100 px on the right for the
    // buttons, and is shifted by m_captionOffset.
    const QRect textRect = QRect(QPoint(25, 5), QPoint(w - 100 - 1, 21 - 1)).translated(m_captionOffset);
    p.setFont(font());
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    p.setPen(QColor(0x33, 0x33, 0x33));
    // The dark text is drawn first, then white text 1 px up and left on top, so the dark copy
    // shows as a shadow.
    p.drawText(textRect, flags, caption);
    p.setPen(Qt::white);
    p.drawText(textRect.translated(-1, -1), flags, caption);
}

void TSkinForm::updateShape()
{
    if (isMaximized()) {
        setMask(QRegion(rect()));
        return;
    }
    QPainterPath path;
    // The rounded path is 1 px larger than the widget and is clipped to the widget's rect, so the
    // mask never extends past the widget.
    path.addRoundedRect(QRectF(0, 0, width() + 1, height() + 1), 2, 2);
    setMask(QRegion(path.toFillPolygon().toPolygon()).intersected(rect()));
}

void TSkinForm::drawButton(QPainter &p, const TSkinControl &b) const
{
    if (b.kind != SkinControlKind::CaptionButton)
        return;
    const QRectF r = buttonRect(b);
    const bool isClose = b.id == SkinButtonId::Close;
    // Close fades to red, or darker red when pressed; other buttons fade to white on hover or
    // black when pressed and leave 2 px on the right for the separator.
    if (b.hover || b.pressed) {
        QRectF area = r;
        QColor to;
        if (isClose) {
            to = QColor(b.pressed ? 128 : 255, 0, 0, 180);
        } else {
            area.setWidth(r.width() - 2);
            to = b.pressed ? QColor(0, 0, 0, 90) : QColor(255, 255, 255, 60);
        }
        p.fillRect(area, verticalFade(area, to));
        // The fill is drawn again 1 px to the left with the same gradient, widening the highlight.
        p.fillRect(area.translated(-1, 0), verticalFade(area, to));
    }

    qint32 glyph = b.id;
    if (glyph == SkinButtonId::Maximize && isMaximized())
        glyph = SkinButtonId::Restore;
    // The glyph is centred with a 1 px shift up and left; for a 30 px button, bx = left + 8, and
    // by = 6.
    const int bx = (b.width - 11) / 2 + b.left - 1;
    const int by = (b.height - 9) / 2 + b.top - 1;
    QPainterPath path;
    path.addRegion(glyphRegion(glyph, bx, by));
    p.setRenderHint(QPainter::Antialiasing);
    const QPen outline(QColor(0, 0, 0, 50), 1.25);
    // Stroking the path twice darkens the soft outline before the white fill is drawn over it.
    p.strokePath(path, outline);
    p.strokePath(path, outline);
    p.fillPath(path, Qt::white);
    p.setRenderHint(QPainter::Antialiasing, false);

    // Every button except Close gets a light and a dark 1 px line at its right edge.
    if (!isClose) {
        const int x = b.left + b.width - 1;
        const QRectF light(x, b.top, 1, b.height);
        const QRectF dark(x - 1, b.top, 1, b.height);
        p.fillRect(light, verticalFade(light, QColor(255, 255, 255, 120)));
        p.fillRect(dark, verticalFade(dark, QColor(0, 0, 0, 90)));
    }
}

void TSkinForm::paintEvent(QPaintEvent *)
{
    // A null pixmap has size 0 x 0, so clearing it in the resize and change handlers forces a
    // rebuild here.
    if (m_background.size() != size() || m_maximised != isMaximized())
        rebuildBackground();
    QPainter p(this);
    p.drawPixmap(0, 0, m_background);
    for (const TSkinControl &b : m_buttons)
        drawButton(p, b);
}

void TSkinForm::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Buttons are laid out again and the background is dropped because both depend on the width.
    layoutSkinButtons(m_buttons, width());
    m_background = QPixmap();
    updateShape();
}

void TSkinForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // A state change alters the border style, the mask and the Maximize glyph; a new title or icon
    // needs only a new background.
    if (event->type() == QEvent::WindowStateChange) {
        m_background = QPixmap();
        updateShape();
        update();
    } else if (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::WindowIconChange) {
        m_background = QPixmap();
        update();
    }
}

void TSkinForm::repaintButton(int index)
{
    // -1, meaning no button, is ignored.
    if (index >= 0 && index < m_buttons.size())
        update(buttonRect(m_buttons[index]));
}

void TSkinForm::setHovered(int index)
{
    // Only the button that changed state is repainted: the old one and the new one.
    if (index == m_hovered)
        return;
    const int old = m_hovered;
    m_hovered = index;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i].hover = i == index;
    repaintButton(old);
    repaintButton(index);
}

void TSkinForm::setPressed(int index)
{
    if (index == m_pressed)
        return;
    const int old = m_pressed;
    m_pressed = index;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i].pressed = i == index;
    repaintButton(old);
    repaintButton(index);
}

void TSkinForm::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A press on a button only marks it as pressed; a press anywhere else clears the pressed
    // button and drags the window.
    const int index = hitTestSkinButtons(m_buttons, event->position().toPoint());
    setPressed(index);
    if (index < 0)
        startWindowDrag(this);
}

void TSkinForm::mouseMoveEvent(QMouseEvent *event)
{
    QWidget::mouseMoveEvent(event);
    setHovered(hitTestSkinButtons(m_buttons, event->position().toPoint()));
}

void TSkinForm::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // The click is posted for whatever button lies under the release point, and handled once the
    // mouse handler has returned.
    setPressed(-1);
    const int index = hitTestSkinButtons(m_buttons, event->position().toPoint());
    if (index >= 0)
        QCoreApplication::postEvent(this, new SkinButtonEvent(EventType::SkinButtonClick, m_buttons[index].id, index));
}

void TSkinForm::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    // Leaving the window clears both press and hover, so no highlight stays behind.
    setPressed(-1);
    setHovered(-1);
}

void TSkinForm::handleButtonClick(int id, int index)
{
    // Buttons of any other kind, and Help, are posted again as SkinButtonCommand for other
    // handlers; Maximize on a maximised window acts as Restore.
    const bool custom = index >= 0 && index < m_buttons.size() && m_buttons[index].kind != SkinControlKind::CaptionButton;
    if (id == SkinButtonId::Maximize && isMaximized())
        id = SkinButtonId::Restore;
    if (custom || id == SkinButtonId::Help) {
        QCoreApplication::postEvent(this, new SkinButtonEvent(EventType::SkinButtonCommand, id, index));
        return;
    }
    switch (id) {
    case SkinButtonId::Minimize:
        showMinimized();
        break;
    case SkinButtonId::Maximize:
        showMaximized();
        break;
    case SkinButtonId::Restore:
        showNormal();
        break;
    case SkinButtonId::Close:
        close();
        break;
    default:
        break;
    }
}

bool TSkinForm::event(QEvent *event)
{
    // Clicks posted by mouseReleaseEvent arrive here and are consumed.
    if (event->type() == EventType::SkinButtonClick) {
        const auto *e = static_cast<SkinButtonEvent *>(event);
        handleButtonClick(e->id(), e->index());
        return true;
    }
    return QWidget::event(event);
}

} // namespace tallyon
