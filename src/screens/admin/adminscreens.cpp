// The administration hub's maker for the shell's frame registry.
#include "adminscreens.h"

#include "adminstyle.h"
#include "programcontext.h"
#include "tfrsysman.h"

namespace tallyon {

void registerAdminScreens(ProgramContext &context)
{
    admin::initAdminIcons();
    context.frames().set<TfrSysMan>(FrameRole::SystemAdmin, [](const FrameRequest &r) -> QWidget * {
        return new TfrSysMan(*r.context, r.host, r.parent);
    });
}

} // namespace tallyon
