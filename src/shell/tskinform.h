// TSkinForm: the program's frameless top-level window that draws its own
// background, two-tone border, icon, caption and caption buttons, and that
// can be dragged from anywhere outside a button.
#pragma once

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QWidget>

namespace tallyon {

/// What a control of the skinned window's caption is; the numbers are the
/// ones the window's control list has always stored.
enum class SkinControlKind : quint8 {
    CaptionButton = 1, ///< minimise, maximise, restore, close, help
    CustomButton = 2,  ///< a button with its own caption
};

/// One caption button of a skinned window.
struct TSkinControl {
    SkinControlKind kind = SkinControlKind::CaptionButton;
    qint32 id = 0;      ///< -1 minimise, -2 maximise, -3 restore, -4 close, -5 help
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    QRect hit;          ///< kept equal to the position and size
    QString caption;    ///< custom buttons only
    bool hover = false;
    bool pressed = false;
    bool down = false;
};

namespace SkinButtonId {
inline constexpr qint32 Minimize = -1;
inline constexpr qint32 Maximize = -2;
inline constexpr qint32 Restore = -3;
inline constexpr qint32 Close = -4;
inline constexpr qint32 Help = -5;
} // namespace SkinButtonId

/// The window's border icons, from which its caption buttons are made.
enum class SkinBorderIcon : unsigned {
    SystemMenu = 1, ///< gives the close button
    Minimize = 2,
    Maximize = 4,
    Help = 8,
};
constexpr unsigned operator|(SkinBorderIcon a, SkinBorderIcon b) { return unsigned(a) | unsigned(b); }
constexpr unsigned operator|(unsigned a, SkinBorderIcon b) { return a | unsigned(b); }

/// The caption buttons for a set of border icons, in the order they are
/// added: minimise (30 wide), maximise (30), help (30), close (39), all 19
/// high; positions are set by layoutSkinButtons.
QList<TSkinControl> makeSkinButtons(unsigned borderIcons);
/// Lays the buttons out from the right edge of a window width wide: close,
/// then maximise, then minimise leftwards from width - 2; help left of
/// those; all at top 2.
void layoutSkinButtons(QList<TSkinControl> &buttons, int width);
/// The first button (in list order) whose hit rectangle holds p, or -1.
int hitTestSkinButtons(const QList<TSkinControl> &buttons, QPoint p);
/// The area aligned children take: the client rectangle inset by 2 on every
/// side, its top moved down by the caption height, and by extraTop too when
/// more buttons exist than were made with the window.
QRect skinClientRect(QSize client, int captionHeight, int extraTop, bool extraButtons);
/// The caption height of skinned windows (the platform's title bar height).
int skinCaptionHeight();

/// Starts moving window with the mouse (the platform's system move) unless
/// it is maximised or minimised. Returns whether a move was asked for; a
/// TSkinForm also reports it through dragStarted().
bool startWindowDrag(QWidget *window);

/// The skinned frameless window.
class TSkinForm : public QWidget {
    Q_OBJECT
public:
    /// borderIcons: SkinBorderIcon values or'ed together.
    explicit TSkinForm(unsigned borderIcons, QWidget *parent = nullptr);

    /// The base colour becomes c (opaque); with refresh the window is
    /// redrawn at once while it is visible and not minimised.
    void SetSkinColor(const QColor &c, bool refresh);
    QColor skinColor() const { return m_baseColor; }
    void SetExtraTop(int value);
    int extraTop() const { return m_extraTop; }
    int captionHeight() const { return m_captionHeight; }

    /// Where aligned children go (skinClientRect of this window).
    QRect clientAreaRect() const;

    const QList<TSkinControl> &SkinControlArray() const { return m_buttons; }
    int hoveredIndex() const { return m_hovered; }
    int pressedIndex() const { return m_pressed; }

signals:
    /// The user started moving the window (a press outside the buttons).
    void dragStarted();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void rebuildBackground();
    void updateShape();
    void drawButton(QPainter &p, const TSkinControl &b) const;
    void setHovered(int index);
    void setPressed(int index);
    void repaintButton(int index);
    void handleButtonClick(int id, int index);

    QList<TSkinControl> m_buttons;
    int m_createdButtons = 0;
    int m_captionHeight = 0;
    int m_extraTop = 80;
    QPoint m_captionOffset;
    QPixmap m_background;
    bool m_maximised = false;
    QColor m_baseColor{145, 205, 35};
    QColor m_outerBorder{0, 0, 0, 150};
    QColor m_innerBorder{255, 255, 255, 150};
    int m_hovered = -1;
    int m_pressed = -1;
};

} // namespace tallyon
