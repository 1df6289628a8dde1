// The program's network code from its module, loaded on the first call.
#include "relaylinkondemand.h"

#include "ondemandmodule.h"
#include "relaylinkmodule.h"
#include "relaysettings.h"
#include "relaystatus.h"
#include "tfmmain.h"

#include <QDateTime>

namespace tallyon {

namespace {

/// The entry, or null with why set (the module's name and the loader's
/// reason): no box, the caller says it where it fits.
QFunctionPointer relayEntry(const char *name, QString &why)
{
    QFunctionPointer entry = onDemandEntry(relaylinkmodule::kModuleName, name, {}, &why);
    if (!entry)
        why = QStringLiteral("无法加载中继连接模块：") + why;
    return entry;
}

} // namespace

std::unique_ptr<QObject> openRelayLink(TfmMain &main, const RelaySettings &settings)
{
    QString why;
    if (const auto start = reinterpret_cast<relaylinkmodule::StartLinkFn>(relayEntry(relaylinkmodule::kStartLink, why)))
        return std::unique_ptr<QObject>(start(main, settings));
    RelayStatus status;
    status.state = RelayState::Unreachable;
    status.address = settings.address();
    status.lastFailure = why;
    status.failedAt = QDateTime::currentDateTime();
    main.setRelayStatus(status);
    return nullptr;
}

std::unique_ptr<QObject> openLocalServer(const DataServiceFactory &factory, QString &error)
{
    const auto open =
        reinterpret_cast<relaylinkmodule::OpenLocalServerFn>(relayEntry(relaylinkmodule::kOpenLocalServer, error));
    return open ? std::unique_ptr<QObject>(open(factory, error)) : nullptr;
}

} // namespace tallyon
