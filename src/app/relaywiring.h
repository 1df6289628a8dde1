// The relay link as the program runs it: settings from tallyon.ini, the QR
// links' settings, the link following the main window's session, and the
// link's state in the main window's header.
#pragma once

#include "relayconnection.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>

namespace tallyon {

class TfmMain;

/// Reads section "Relay" of the ini file; absent keys keep their defaults
/// (no Host: no relay set up). Nothing is written: the token comes from the
/// relay's operator, who issues it for this installation's mchid. Returns
/// the defaults when the file cannot be read.
RelaySettings loadRelaySettings(const QString &iniFileName);

/// Sets the QR screens' link settings (main's mchid, the landing page and
/// key of settings) and the header's relay status before the link exists.
/// Without an address the header says 未设置; with a malformed one 无法连接
/// and why (clock gives the time); with a usable one 连接中, and the result
/// is true: the link is to be made (wireRelayLink).
bool prepareRelayLink(TfmMain &main, const RelaySettings &settings,
                      const std::function<QDateTime()> &clock = &QDateTime::currentDateTime);

/// Makes the link for a usable address: first attempt after
/// timings.firstAttemptMs, closed on session lock, re-armed on unlock; the
/// header follows it (clock gives the time of a failure). The caller keeps
/// it and must destroy it before main, so that the link is closed first.
/// The program runs this from the module of the network code, loaded after
/// the window's first paint (relaylinkmodule.h).
std::unique_ptr<RelayConnection> wireRelayLink(TfmMain &main, const RelaySettings &settings,
                                               RelayTimings timings = {},
                                               std::function<QDateTime()> clock = &QDateTime::currentDateTime);

/// prepareRelayLink, then wireRelayLink when the address is usable: the
/// link or null.
std::unique_ptr<RelayConnection> startRelayLink(TfmMain &main, const RelaySettings &settings,
                                                RelayTimings timings = {},
                                                std::function<QDateTime()> clock = &QDateTime::currentDateTime);

} // namespace tallyon
