// The QR scan screens as the shell opens them: their makers registered for
// their roles, and libzint loaded once for the whole run.
#pragma once

namespace tallyon {

class ProgramContext;

/// Registers the scan prompt (TfrGetWxid), the start-up sign-in
/// (TfrQrLogin) and the administrator scan (TfrQrLogin2) with the
/// context's frame registry, and loads libzint. A missing library is
/// reported when a screen is opened ("Can not create internal symbol
/// structure"), not here.
void registerQrScreens(ProgramContext &context);

/// Forgets the makers and releases libzint (the program's end, after the
/// screens are gone).
void releaseQrScreens(ProgramContext &context);

} // namespace tallyon
