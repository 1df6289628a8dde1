// The module of the program's network code: the relay link and the local
// data-service server, with Qt Network and what it needs behind them. The
// program loads it after the window's first paint, so that no start maps
// a network library before the window shows.
#pragma once

#include <QString>

class QObject;

namespace tallyon {

class DataServiceFactory;
class TfmMain;
struct RelaySettings;

namespace relaylinkmodule {

inline constexpr const char *kModuleName = "libtallyon-relaylink.so";
inline constexpr const char *kStartLink = "tallyon_start_relay_link";
inline constexpr const char *kOpenLocalServer = "tallyon_open_local_server";

/// The link for a usable address (wireRelayLink with the program's
/// timings), owned by the caller, to be deleted before main.
using StartLinkFn = QObject *(*)(TfmMain &main, const RelaySettings &settings);
/// The local server listening on its default socket, owned by the caller;
/// null with error set when it cannot listen.
using OpenLocalServerFn = QObject *(*)(const DataServiceFactory &factory, QString &error);

} // namespace relaylinkmodule
} // namespace tallyon
