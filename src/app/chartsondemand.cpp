// The statistics screens for the program: loaded with the charts library
// (Qt Charts and Qt OpenGL behind it) from a module of the library folder
// when one of them first opens, so that no start maps them.
#include "chartscreens.h"
#include "ondemandmodule.h"

namespace tallyon {

namespace {

QFunctionPointer chartsEntry(const char *name)
{
    return onDemandEntry(chartscreens::kModuleName, name, QStringLiteral("无法加载统计图表模块"));
}

} // namespace

TfrConUtils *openConUtils(ProgramContext &context, QObject *host, QWidget *parentPanel)
{
    const auto open = reinterpret_cast<chartscreens::OpenConUtilsFn>(chartsEntry(chartscreens::kOpenConUtils));
    return open ? open(context, host, parentPanel) : nullptr;
}

TfrVipUtils *openVipUtils(ProgramContext &context, QObject *host, QWidget *parentPanel)
{
    const auto open = reinterpret_cast<chartscreens::OpenVipUtilsFn>(chartsEntry(chartscreens::kOpenVipUtils));
    return open ? open(context, host, parentPanel) : nullptr;
}

} // namespace tallyon
