// Opening the two statistics screens, the only users of the charts library.
// Tests and tools get the screens linked in (chartscreens.cpp beside each
// screen); the program defines these functions itself and loads the
// screens, with the charts library, from a module when one first opens.
#pragma once

class QObject;
class QWidget;

namespace tallyon {

class ProgramContext;
class TfrConUtils;
class TfrVipUtils;

/// The consumption statistics on parentPanel, host as TfrConUtils takes
/// it. nullptr (after an error box) when the module cannot be loaded;
/// throws what the screen throws.
TfrConUtils *openConUtils(ProgramContext &context, QObject *host, QWidget *parentPanel);
/// The member statistics, likewise.
TfrVipUtils *openVipUtils(ProgramContext &context, QObject *host, QWidget *parentPanel);

namespace chartscreens {
/// The module's file name in the program's library folder.
inline constexpr const char *kModuleName = "libtallyon-charts.so";
/// Its entry points: the functions above under C names.
inline constexpr const char *kOpenConUtils = "tallyon_open_con_utils";
inline constexpr const char *kOpenVipUtils = "tallyon_open_vip_utils";
using OpenConUtilsFn = TfrConUtils *(*)(ProgramContext &, QObject *, QWidget *);
using OpenVipUtilsFn = TfrVipUtils *(*)(ProgramContext &, QObject *, QWidget *);
} // namespace chartscreens

} // namespace tallyon
