// The member screens as the program wires them: the member page.
#pragma once

namespace tallyon {

class ProgramContext;

/// Makes TfrPage3 the main window's member page.
void registerMemberScreens(ProgramContext &context);

} // namespace tallyon
