// The relay link as the program runs it: settings from tallyon.ini, the QR
// links' settings, and the link following the main window's session.
#pragma once

#include "relayconnection.h"

#include <QString>

#include <memory>

namespace tallyon {

class TfmMain;

/// Reads section "Relay" of the ini file; absent keys keep their defaults
/// (a relay on this machine). Nothing is written: the token comes from the
/// relay's operator, who issues it for this installation's mchid. Returns
/// the defaults when the file cannot be read.
RelaySettings loadRelaySettings(const QString &iniFileName);

/// Sets the QR screens' link settings (main's mchid, the landing page and
/// key of settings) and starts the link: first attempt 2 s later, closed on
/// session lock, re-armed on unlock. The caller keeps the link and must
/// destroy it before main, so that the link is closed first.
std::unique_ptr<RelayConnection> startRelayLink(TfmMain &main, const RelaySettings &settings);

} // namespace tallyon
