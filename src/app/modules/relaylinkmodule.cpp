// The module of the network code: the relay link and the local data-service
// server, loaded by the program after the window's first paint. Everything
// else they call is the program's own (it exports its symbols).
#include "relaylinkmodule.h"

#include "relaylocalserver.h"
#include "relaywiring.h"

#include <type_traits>

extern "C" {

Q_DECL_EXPORT QObject *tallyon_start_relay_link(tallyon::TfmMain &main, const tallyon::RelaySettings &settings)
{
    return tallyon::wireRelayLink(main, settings).release();
}

Q_DECL_EXPORT QObject *tallyon_open_local_server(const tallyon::DataServiceFactory &factory, QString &error)
{
    auto server = std::make_unique<tallyon::RelayLocalServer>(factory);
    if (!server->listen()) {
        error = server->errorString();
        return nullptr;
    }
    return server.release();
}

} // extern "C"

// The program calls the entries through these types.
static_assert(std::is_same_v<decltype(&tallyon_start_relay_link), tallyon::relaylinkmodule::StartLinkFn>);
static_assert(std::is_same_v<decltype(&tallyon_open_local_server), tallyon::relaylinkmodule::OpenLocalServerFn>);
