// TfrFlyFrame: the base of the main window's three pages: a full-size page
// on the main window's page panel that slides out to the left to uncover
// the next page.
#pragma once

#include "innerframes.h"

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <array>

namespace tallyon {

class NoticeEvent;

/// One tick of a slide: where the page goes next and whether it is hidden
/// (it is, once it comes within 40 px of the end, and then lands exactly
/// on the end).
struct SlideMove {
    int left = 0;
    bool hide = false;
};
/// The page moves by step toward target (left when target <= 0).
SlideMove nextSlidePosition(int left, int target, int step);

/// Pixels per tick of a page switch.
inline constexpr int kPageSlideStep = 60;
/// Distance from the end below which a sliding page is hidden.
inline constexpr int kSlideHideDistance = 40;
/// Left of a page at rest in front.
inline constexpr int kPageRestLeft = 4;

class TfrFlyFrame : public QFrame {
    Q_OBJECT
public:
    /// A page owned by mainWindow on parentPanel, as large as the panel,
    /// visible and in front; made on a panel already showing, it shows when
    /// its maker shows it, after its controls are made.
    TfrFlyFrame(QWidget *mainWindow, QWidget *parentPanel);

    QWidget *MainWindow() const { return m_mainWindow; }
    TfrFlyFrame *NextPage() const { return m_nextPage; }
    void setNextPage(TfrFlyFrame *page) { m_nextPage = page; }
    const std::array<QPointer<TfrFlyFrame>, 2> &OtherPages() const { return m_otherPages; }
    void setOtherPages(TfrFlyFrame *a, TfrFlyFrame *b) { m_otherPages = {a, b}; }
    int SlideStep() const { return m_slideStep; }
    int TargetLeft() const { return m_targetLeft; }
    void setTargetLeft(int left) { m_targetLeft = left; }
    bool isSliding() const { return m_sliding; }

    /// Starts (or restarts) the slide toward TargetLeft with step pixels per
    /// tick; the page comes to the front.
    void startSlide(int step);

    InnerFrames &innerFrames() { return m_inner; }

signals:
    /// OnMove: the slide is over and page has become the current one.
    void moved(tallyon::TfrFlyFrame *page);

protected:
    bool event(QEvent *event) override;
    /// WM_KILLFRAME from an inner frame: closes all inner frames.
    virtual void killFrame(QWidget *frame);
    /// WM_RDMMSG: ignored unless a page overrides it.
    virtual void RDMMSG(const NoticeEvent &notice);

private:
    void slideTick();

    QWidget *m_mainWindow;
    QPointer<TfrFlyFrame> m_nextPage;
    std::array<QPointer<TfrFlyFrame>, 2> m_otherPages;
    int m_slideStep = kPageSlideStep;
    int m_targetLeft = kPageRestLeft;
    bool m_sliding = false;
    QTimer m_slideTimer;
    InnerFrames m_inner;
};

} // namespace tallyon
