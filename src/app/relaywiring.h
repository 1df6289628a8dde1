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
/// key of settings) and, when a usable relay address is set, starts the
/// link: first attempt after timings.firstAttemptMs, closed on session
/// lock, re-armed on unlock. The header follows the link (clock gives the
/// time of a failure). Without an address nothing is made, nothing is
/// tried and the header says 未设置; with a malformed one it says 无法连接
/// and why. Returns the link or null; the caller keeps it and must destroy
/// it before main, so that the link is closed first.
std::unique_ptr<RelayConnection> startRelayLink(TfmMain &main, const RelaySettings &settings,
                                                RelayTimings timings = {},
                                                std::function<QDateTime()> clock = &QDateTime::currentDateTime);

} // namespace tallyon
