// FrameRegistry: frames that other parts of the program supply (the scan
// screens, the administration hub) are made through factories registered
// by class name, so the shell can open them without depending on them.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace tallyon {

/// What a registered frame is made with: host first, then the frame's own
/// data, then the callback, and the parent panel last.
struct FrameRequest {
    QObject *host = nullptr;   ///< receives the frame's WM_KILLFRAME
    QString prompt;            ///< prompt text (scan prompts)
    QString callbackName;      ///< handler to call on link
    QPointer<QObject> link;    ///< object to call back
    QWidget *parent = nullptr; ///< panel the frame fills
};

/// Makes the frame as a child of request.parent; the parent's owner frees it.
using FrameFactory = std::function<QWidget *(const FrameRequest &request)>;

/// Whether o's class or one of its ancestors is named className (without
/// namespace), e.g. isFrameOfClass(overlay, "TfrGetWxid").
bool isFrameOfClass(const QObject *o, const QString &className);

class FrameRegistry {
public:
    /// Registers (or with an empty factory removes) the maker of className
    /// ("TfrGetWxid", "TfrQrLogin", "TfrQrLogin2", "TfrSysMan", ...).
    static void set(const QString &className, FrameFactory factory);
    static bool has(const QString &className);
    /// A new frame, or null when no factory is registered for className.
    static QWidget *create(const QString &className, const FrameRequest &request);
};

} // namespace tallyon
