// Name-addressed callbacks: an opened screen calls its opener's handler by
// the name the opener gave it ("cbWX", "cbClick", "cbRecharge", ...).
#pragma once

#include <QObject>
#include <QString>

#include <functional>

namespace tallyon {

/// Longest handler name that is looked up; longer names are cut.
inline constexpr int kMaxCallbackName = 255;

/// Handlers are Q_INVOKABLE methods (or slots) of the link object with one
/// parameter of the shape's type:
///  - notification: QObject* (the pressed control; its "tag" property tells
///    which button, 1 for a confirmation's OK),
///  - text: const QString& (a WeChat identifier),
///  - number: double (an amount).
/// The lookup walks the object's class and then its ancestors, comparing
/// names without regard to case; a method of that name with another
/// parameter shape does not match. Returns true when a handler was called,
/// false (and calls nothing) when none matches or link is null.
bool callByName(QObject *link, const QString &name, QObject *control);
bool callByName(QObject *link, const QString &name, const QString &text);
bool callByName(QObject *link, const QString &name, double amount);

/// The method index a call would use, or -1 (for tests and diagnostics).
/// parameterType is a QMetaType id (QMetaType::QObjectStar, QString, Double).
int findCallback(const QObject *link, const QString &name, int parameterType);

/// A handler that wants to open another overlay must not do so while the
/// calling overlay still runs: this runs open once, as a queued call from
/// the event loop after the handler has returned, on the context's thread;
/// nothing runs when context is gone by then. The calling overlay's own
/// close, posted before, then no longer hides the new one: the main window
/// only closes the overlay that is showing.
void openOverlayLater(QObject *context, std::function<void()> open);

} // namespace tallyon
