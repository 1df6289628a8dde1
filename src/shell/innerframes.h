// InnerFrames: the host side of frames opened inside a page or a frame:
// reusing an open frame, showing the holder panel and its cover, and
// destroying every inner frame when one of them closes.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace tallyon {

/// The inner frames of one host, shown in its holder panel Panel0 (and,
/// for hosts that use one, under the translucent cover TransPnl1).
class InnerFrames {
public:
    /// holder: the host's Panel0; cover: its TransPnl1 or null.
    void setHolder(QWidget *holder, QWidget *cover = nullptr);
    QWidget *holder() const { return m_holder; }
    QWidget *cover() const { return m_cover; }

    /// The open frame of type F, or null (an open one is reused).
    template <class F>
    F *find() const
    {
        for (const QPointer<QWidget> &f : m_frames) {
            if (auto *typed = qobject_cast<F *>(f.data()))
                return typed;
        }
        return nullptr;
    }
    /// Takes a new inner frame into the host's list.
    void add(QWidget *frame);
    /// Brings frame to the front and shows the cover (if any) and the
    /// holder in front of the host's other children.
    void show(QWidget *frame);
    /// The host's WM_KILLFRAME: holder and cover go to the back and are
    /// hidden, and every inner frame is destroyed (not only the closing
    /// one), so the next request makes a fresh frame.
    void closeAll();
    /// Inner frames still open.
    int count() const;

private:
    QPointer<QWidget> m_holder;
    QPointer<QWidget> m_cover;
    QList<QPointer<QWidget>> m_frames;
};

} // namespace tallyon
