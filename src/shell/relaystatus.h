// RelayStatus: what the main window's header says about the link to the
// relay, and the texts it is shown with. The link's own code fills it in;
// the shell only shows it.
#pragma once

#include <QDateTime>
#include <QString>

namespace tallyon {

/// The four states the header shows.
enum class RelayState {
    NotSet,      ///< no relay address in tallyon.ini: nothing is tried
    Connecting,  ///< first attempt under way (or waiting for it)
    Connected,   ///< registered with the relay: phones reach the shop
    Unreachable, ///< the last attempt failed; tried again in the background
};

struct RelayStatus {
    RelayState state = RelayState::NotSet;
    QString address;     ///< "host:port" as set, empty when not set
    QString lastFailure; ///< Chinese reason of the last failure, empty when none yet
    QDateTime failedAt;  ///< when the last failure happened
};

/// "已连接", "连接中", "无法连接", "未设置".
QString relayStateText(RelayState state);
/// The header's text: "中继：" + the state.
QString relayHeaderText(const RelayStatus &status);
/// The header's tooltip: the address, the state, and the time and reason
/// of the last failure when there was one.
QString relayToolTip(const RelayStatus &status);
/// The line a QR screen shows while phones cannot reach the shop; empty
/// when connected.
QString relayDownLine(RelayState state);

} // namespace tallyon
