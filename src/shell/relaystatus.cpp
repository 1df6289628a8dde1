// Texts of the relay status in the header and on the QR screens.
#include "relaystatus.h"

namespace tallyon {

QString relayStateText(RelayState state)
{
    switch (state) {
    case RelayState::Connected:
        return QStringLiteral("已连接");
    case RelayState::Connecting:
        return QStringLiteral("连接中");
    case RelayState::Unreachable:
        return QStringLiteral("无法连接");
    case RelayState::NotSet:
        // NotSet breaks out of the switch, so "未设置" is also the text for any value outside the
        // four named states.
        break;
    }
    return QStringLiteral("未设置");
}

QString relayHeaderText(const RelayStatus &status)
{
    return QStringLiteral("中继：") + relayStateText(status.state);
}

QString relayToolTip(const RelayStatus &status)
{
    QString tip;
    switch (status.state) {
    case RelayState::NotSet:
        tip = QStringLiteral("未设置中继：tallyon.ini 的 [Relay] 一节没有中继地址 (Host)，程序不连接任何地方。\n"
                             "手机扫码到不了本店；需要管理员的操作可以用管理员密码。");
        break;
    case RelayState::Connecting:
        tip = QStringLiteral("中继 %1：正在连接").arg(status.address);
        break;
    case RelayState::Connected:
        tip = QStringLiteral("中继 %1：已连接，手机扫码可以到达本店").arg(status.address);
        break;
    case RelayState::Unreachable:
        // An Unreachable status without an address gets the bare text, so no line with an empty %1
        // in place of the address appears.
        tip = status.address.isEmpty() ? QStringLiteral("中继无法连接")
                                       : QStringLiteral("中继 %1：无法连接，程序在后台继续尝试").arg(status.address);
        break;
    }
    // The last failure is added on its own line in every state. Its time comes first, as
    // year-month-day hours:minutes:seconds and a space, and is left out when failedAt is invalid.
    if (!status.lastFailure.isEmpty()) {
        const QString when = status.failedAt.isValid()
                                 ? status.failedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char(' ')
                                 : QString();
        tip += QStringLiteral("\n上次失败：") + when + status.lastFailure;
    }
    return tip;
}

// Connected gives an empty string, so the QR screen shows no line. Connecting and Unreachable
// share one text because in both cases phones cannot reach the shop yet.
QString relayDownLine(RelayState state)
{
    switch (state) {
    case RelayState::Connected:
        return {};
    case RelayState::NotSet:
        return QStringLiteral("未设置中继：手机扫码到不了本店");
    case RelayState::Connecting:
    case RelayState::Unreachable:
        break;
    }
    return QStringLiteral("中继未连接：连上之前手机扫码到不了本店");
}

} // namespace tallyon
