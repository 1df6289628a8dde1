// Typed callbacks: an opened screen (a confirmation, a scan prompt) calls
// back its opener through a callable the opener gave it, bound to the
// opener's object. A callback whose object is gone by then does nothing.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <concepts>
#include <functional>
#include <utility>

namespace tallyon {

/// A call back to target: runs only while target lives. A default-made
/// callback, or one made with a null target, never runs.
template <typename... Args>
class Callback {
public:
    Callback() = default;
    /// Calls function while target lives.
    Callback(QObject *target, std::function<void(Args...)> function)
        : m_target(target), m_function(target ? std::move(function) : nullptr)
    {
    }
    /// Calls target's method (cbWX, cbClick, ...) while target lives.
    template <typename T>
    requires std::derived_from<T, QObject> Callback(T *target, void (T::*method)(Args...))
        : Callback(target, [target, method](Args... args) { (target->*method)(std::forward<Args>(args)...); })
    {
    }

    /// Runs the call; false (and nothing runs) when the target is gone or
    /// none was given.
    bool operator()(Args... args) const
    {
        if (!isLive())
            return false;
        m_function(std::forward<Args>(args)...);
        return true;
    }
    /// Whether a call would run now.
    bool isLive() const { return m_function && !m_target.isNull(); }
    explicit operator bool() const { return isLive(); }
    QObject *target() const { return m_target; }

private:
    QPointer<QObject> m_target;
    std::function<void(Args...)> m_function;
};

/// A confirmation's "确定": the pressed button (tag 1).
using ConfirmCallback = Callback<QObject *>;
/// A scan prompt's result: the scanned WeChat identifier.
using ScanCallback = Callback<const QString &>;

/// A handler that wants to open another overlay must not do so while the
/// calling overlay still runs: this runs open once, as a queued call from
/// the event loop after the handler has returned, on the context's thread;
/// nothing runs when context is gone by then. The calling overlay's own
/// close, posted before, then no longer hides the new one: the main window
/// only closes the overlay that is showing.
void openOverlayLater(QObject *context, std::function<void()> open);

} // namespace tallyon
