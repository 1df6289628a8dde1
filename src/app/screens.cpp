// Each screen folder registers its pages and frames here.
#include "screens.h"

#include "adminscreens.h"
#include "billscreens.h"
#include "memberscreens.h"
#include "programcontext.h"

namespace tallyon {

void registerScreens(ProgramContext &context)
{
    // Folders add their registration calls as their screens land.
    (void)context;
    registerMemberScreens(context);
    registerBillScreens(context);
    registerAdminScreens(context);
}

} // namespace tallyon
