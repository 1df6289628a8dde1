// TfmShowTip: the toast tip: a small dark translucent window centred on the
// main window that closes itself after a while, on a click, on Escape or
// OK, or when it loses activation after a short grace time.
#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>

class QLabel;
class QFrame;

namespace tallyon {

class ImageButton;

/// How a tip shows its text: texts narrower than 20 (display width, a wide
/// character counting two) are centred, narrower than 18 also set in a
/// 20-point font.
struct TipTextStyle {
    bool centred = false;
    bool large = false;
};
TipTextStyle tipTextStyle(const QString &text);

/// Grace time after creation during which losing activation keeps the tip.
inline constexpr int kTipDeactivateGraceMs = 800;
/// Whether a tip that loses activation elapsedMs after creation closes.
inline bool tipClosesOnDeactivate(qint64 elapsedMs)
{
    return elapsedMs > kTipDeactivateGraceMs;
}

/// The tip window; frees itself when closed.
class TfmShowTip : public QWidget {
    Q_OBJECT
public:
    TfmShowTip();
    /// Windows that were made on the tip (a box whose maker took the active
    /// window as its parent) are let go first: a tip frees only itself.
    ~TfmShowTip() override;

    /// Sets the label's text with the width rule of tipTextStyle.
    void setTipText(const QString &text);
    /// Closes the tip after ms milliseconds.
    void closeAfter(int ms);
    /// Whether close has been asked for (the window may still exist).
    bool isClosing() const { return m_closing; }

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    QFrame *m_panel;
    QLabel *m_label;
    ImageButton *m_ok;
    QTimer m_timer;
    QElapsedTimer m_age;
    bool m_closing = false;
};

/// The tips that are open (not closing).
QList<TfmShowTip *> openTips();

/// Shows a tip with text for ms milliseconds (callers use 2500). An open
/// tip is closed first. Returns the new tip (it frees itself).
TfmShowTip *ShowTip(const QString &text, int ms = 2500);
/// Closes the open tip, if any.
void DismissTip();

} // namespace tallyon
