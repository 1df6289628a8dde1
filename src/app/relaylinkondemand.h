// The relay link and the local data-service server for the program, made
// from the module of the network code (relaylinkmodule.h) when the window
// has been painted.
#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace tallyon {

class DataServiceFactory;
class TfmMain;
struct RelaySettings;

/// The link for settings that prepareRelayLink found usable, or null when
/// the module cannot be loaded; the header then says 无法连接 and why. To
/// be destroyed before main.
std::unique_ptr<QObject> openRelayLink(TfmMain &main, const RelaySettings &settings);

/// The local server listening, or null with error set.
std::unique_ptr<QObject> openLocalServer(const DataServiceFactory &factory, QString &error);

} // namespace tallyon
