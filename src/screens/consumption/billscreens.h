// The bill screens as the program wires them: the consumption page.
#pragma once

namespace tallyon {

class ProgramContext;

/// Makes the main window's consumption page a TfrPage2.
void registerBillScreens(ProgramContext &context);

} // namespace tallyon
