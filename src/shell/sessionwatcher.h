// SessionWatcher: reports the locking and unlocking of the user's desktop
// session (logind's Lock and Unlock signals on the system bus).
#pragma once

#include <QObject>

namespace tallyon {

/// The session changes the main window reacts to; the numbers are the
/// session-change codes the program has always used.
enum class SessionChange : int {
    Locked = 7,
    Unlocked = 8,
};

/// Watches this process's logind session. Without a reachable system bus
/// or session nothing is registered and nothing is reported. The bus is
/// reached after the parent window's first paint (at the latest a second
/// after construction; at once when the parent is not a widget), and
/// logind is asked without waiting for its answer.
class SessionWatcher : public QObject {
    Q_OBJECT
public:
    explicit SessionWatcher(QObject *parent = nullptr);
    /// Whether the signals of a session are being watched.
    bool isWatching() const { return m_watching; }
    /// Reaches the bus now rather than after the first paint; once only.
    void start();

signals:
    void locked();
    void unlocked();

private:
    bool m_started = false;
    bool m_watching = false;
};

} // namespace tallyon
