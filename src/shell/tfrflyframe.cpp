// The sliding page base.
#include "tfrflyframe.h"

#include "shellevents.h"

#include <cstdlib>

namespace tallyon {

namespace {

/// Keeps a page as large as its panel; the slide owns its position.
class PanelSizeFollower : public QObject {
public:
    explicit PanelSizeFollower(QWidget *page) : QObject(page), m_page(page)
    {
        if (QWidget *panel = page->parentWidget()) {
            panel->installEventFilter(this);
            page->resize(panel->size());
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && watched == m_page->parentWidget())
            m_page->resize(m_page->parentWidget()->size());
        return false;
    }

private:
    QWidget *m_page;
};

} // namespace

SlideMove nextSlidePosition(int left, int target, int step)
{
    SlideMove m;
    m.left = target <= 0 ? left - step : left + step;
    if (std::abs(m.left - target) < kSlideHideDistance) {
        m.hide = true;
        m.left = target;
    }
    return m;
}

TfrFlyFrame::TfrFlyFrame(QWidget *mainWindow, QWidget *parentPanel) : QFrame(parentPanel), m_mainWindow(mainWindow)
{
    setFrameShape(QFrame::NoFrame);
    setAutoFillBackground(true);
    new PanelSizeFollower(this);
    m_slideTimer.setSingleShot(true);
    connect(&m_slideTimer, &QTimer::timeout, this, &TfrFlyFrame::slideTick);
    // On a panel already showing, the page's maker shows it once its
    // controls are made: shown now, it would never get the first show and
    // the sizing that lay them out.
    if (!parentPanel || !parentPanel->isVisible())
        setVisible(true);
    raise();
}

void TfrFlyFrame::startSlide(int step)
{
    m_slideStep = step;
    m_sliding = true;
    raise();
    m_slideTimer.start(0);
}

void TfrFlyFrame::slideTick()
{
    m_slideTimer.stop();
    if (x() == m_targetLeft) {
        m_sliding = false;
        move(kPageRestLeft, y());
        m_targetLeft = kPageRestLeft;
        for (const QPointer<TfrFlyFrame> &other : m_otherPages) {
            if (other)
                other->move(0, other->y());
        }
        setVisible(true);
        emit moved(m_nextPage);
        return;
    }
    const SlideMove m = nextSlidePosition(x(), m_targetLeft, m_slideStep);
    if (m.hide) {
        hide();
        lower();
    }
    move(m.left, y());
    m_slideTimer.start(1);
}

bool TfrFlyFrame::event(QEvent *event)
{
    if (event->type() == EventType::WM_KILLFRAME) {
        killFrame(static_cast<KillFrameEvent *>(event)->frame());
        return true;
    }
    if (event->type() == EventType::WM_RDMMSG) {
        RDMMSG(*static_cast<NoticeEvent *>(event));
        return true;
    }
    return QFrame::event(event);
}

void TfrFlyFrame::killFrame(QWidget *)
{
    m_inner.closeAll();
}

void TfrFlyFrame::RDMMSG(const NoticeEvent &)
{
}

} // namespace tallyon
