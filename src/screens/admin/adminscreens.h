// The administration hub as the shell opens it from the home page.
#pragma once

namespace tallyon {

class ProgramContext;

/// Registers the maker of the administration hub (TfrSysMan) for the
/// role FrameRole::SystemAdmin.
void registerAdminScreens(ProgramContext &context);

} // namespace tallyon
