// The screens of the member, consumption and administration folders as the
// program wires them into the main window.
#pragma once

namespace tallyon {

class ProgramContext;

/// Registers the consumption and member pages and the administration hub
/// with context, before the main window is made.
void registerScreens(ProgramContext &context);

} // namespace tallyon
