// FrameRegistry: frames that other parts of the program supply (the scan
// screens, the administration hub) are made through factories registered
// for a role, so the shell can open them without depending on them. The
// registry remembers the class each role makes, so the shell can tell
// such a frame by its type.
#pragma once

#include "callback.h"
#include "overlaygeometry.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace tallyon {

class ProgramContext;

/// What the shell asks a registered frame to be.
enum class FrameRole {
    ScanPrompt,     ///< identifies a scanner (TfrGetWxid)
    StartupSignIn,  ///< scan sign-in at start (TfrQrLogin)
    AdminSignIn,    ///< administrator scan (TfrQrLogin2)
    SystemAdmin,    ///< the administration hub (TfrSysMan)
};

/// What a registered frame is made with: host first, then the frame's own
/// data, then the callback, and the parent panel last.
struct FrameRequest {
    ProgramContext *context = nullptr; ///< the context the frame works in
    QObject *host = nullptr;   ///< receives the frame's WM_KILLFRAME
    QString prompt;            ///< prompt text (scan prompts)
    ScanCallback onScan;       ///< the caller's handler of a scan
    bool offerPassword = false; ///< an administrator's scan: the local password may stand for it
    QWidget *parent = nullptr; ///< panel the frame fills
};

/// Makes the frame as a child of request.parent; the parent's owner frees it.
using FrameFactory = std::function<QWidget *(const FrameRequest &request)>;

class FrameRegistry {
public:
    /// Registers the maker of role: frames of class T (a QObject type).
    /// A class that declares a static overlayGeometry() is placed on the
    /// main window's overlay panel by that geometry.
    template <typename T>
    void set(FrameRole role, FrameFactory factory)
    {
        OverlayGeometry geometry;
        if constexpr (requires { T::overlayGeometry(); })
            geometry = T::overlayGeometry();
        setFactory(role, &T::staticMetaObject, geometry, std::move(factory));
    }
    /// Forgets the maker of role.
    void remove(FrameRole role) { m_entries.remove(role); }
    bool has(FrameRole role) const { return m_entries.contains(role); }
    /// A new frame, or null when no maker is registered for role.
    QWidget *create(FrameRole role, const FrameRequest &request) const;
    /// Whether o is a frame of the class registered for role (or derived
    /// from it); false when nothing is registered.
    bool isFrameOf(const QObject *o, FrameRole role) const;
    /// The overlay geometry the class of role declares (empty when none).
    OverlayGeometry overlayGeometry(FrameRole role) const;

private:
    struct Entry {
        const QMetaObject *type = nullptr;
        OverlayGeometry geometry;
        FrameFactory factory;
    };
    void setFactory(FrameRole role, const QMetaObject *type, OverlayGeometry geometry, FrameFactory factory);
    QHash<FrameRole, Entry> m_entries;
};

} // namespace tallyon
