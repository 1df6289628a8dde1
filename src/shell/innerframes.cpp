// Opening and closing of a host's inner frames.
#include "innerframes.h"

#include "tfrbase.h"

#include <utility>

namespace tallyon {

void InnerFrames::setHolder(QWidget *holder, QWidget *cover)
{
    m_holder = holder;
    m_cover = cover;
}

void InnerFrames::add(QWidget *frame)
{
    m_frames.removeAll(QPointer<QWidget>());
    if (frame && !m_frames.contains(frame)) {
        m_frames.append(frame);
        showMadeControls(frame);
    }
}

void InnerFrames::show(QWidget *frame)
{
    if (frame)
        frame->raise();
    if (m_cover) {
        m_cover->raise();
        m_cover->show();
    }
    if (m_holder) {
        m_holder->raise();
        m_holder->show();
    }
}

void InnerFrames::closeAll()
{
    if (m_holder) {
        m_holder->lower();
        m_holder->hide();
    }
    if (m_cover) {
        m_cover->lower();
        m_cover->hide();
    }
    const auto frames = std::exchange(m_frames, {});
    for (const QPointer<QWidget> &f : frames) {
        if (!f)
            continue;
        // Deferred: a frame may still be inside one of its own handlers
        // when a nested event loop delivers the close request.
        f->hide();
        f->deleteLater();
    }
}

int InnerFrames::count() const
{
    int n = 0;
    for (const QPointer<QWidget> &f : m_frames)
        n += f ? 1 : 0;
    return n;
}

} // namespace tallyon
