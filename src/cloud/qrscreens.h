// The QR scan screens as the shell opens them: their makers registered by
// class name, and libzint loaded once for the whole run.
#pragma once

namespace tallyon {

/// Registers TfrQrLogin, TfrQrLogin2, TfrQrCode, TfrGetWxid and TfrRegWxid
/// with the shell's frame registry and loads libzint. A missing library is
/// reported when a screen is opened ("Can not create internal symbol
/// structure"), not here.
void registerQrScreens();

/// Releases libzint (the program's end, after the screens are gone).
void releaseQrScreens();

} // namespace tallyon
