// The table of registered frame makers.
#include "frameregistry.h"

namespace tallyon {

void FrameRegistry::setFactory(FrameRole role, const QMetaObject *type, OverlayGeometry geometry,
                               FrameFactory factory)
{
    // An empty factory removes the role instead of storing an entry that could make nothing. A
    // second registration for a role replaces the first.
    if (factory)
        m_entries.insert(role, Entry{type, geometry, std::move(factory)});
    else
        m_entries.remove(role);
}

QWidget *FrameRegistry::create(FrameRole role, const FrameRequest &request) const
{
    const auto it = m_entries.constFind(role);
    if (it == m_entries.constEnd())
        return nullptr;
    return it->factory(request);
}

OverlayGeometry FrameRegistry::overlayGeometry(FrameRole role) const
{
    const auto it = m_entries.constFind(role);
    return it == m_entries.constEnd() ? OverlayGeometry{} : it->geometry;
}

bool FrameRegistry::isFrameOf(const QObject *o, FrameRole role) const
{
    const auto it = m_entries.constFind(role);
    // inherits() follows the class chain, so a frame of a subclass also counts. A null object
    // gives false.
    return o && it != m_entries.constEnd() && o->metaObject()->inherits(it->type);
}

} // namespace tallyon
