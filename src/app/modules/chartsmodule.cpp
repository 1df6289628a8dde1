// The module of the statistics screens: their code and the charts library
// they need, loaded by the program when one of them first opens. Everything
// else they call is the program's own (it exports its symbols).
#include "chartscreens.h"
#include "tfrconutils.h"
#include "tfrviputils.h"

#include <type_traits>

extern "C" {

Q_DECL_EXPORT tallyon::TfrConUtils *tallyon_open_con_utils(tallyon::ProgramContext &context, QObject *host,
                                                         QWidget *parentPanel)
{
    return new tallyon::TfrConUtils(context, host, parentPanel);
}

Q_DECL_EXPORT tallyon::TfrVipUtils *tallyon_open_vip_utils(tallyon::ProgramContext &context, QObject *host,
                                                         QWidget *parentPanel)
{
    return new tallyon::TfrVipUtils(context, host, parentPanel);
}

} // extern "C"

// The program calls the entries through these types.
static_assert(std::is_same_v<decltype(&tallyon_open_con_utils), tallyon::chartscreens::OpenConUtilsFn>);
static_assert(std::is_same_v<decltype(&tallyon_open_vip_utils), tallyon::chartscreens::OpenVipUtilsFn>);
