// Socket error codes in words a shopkeeper can act on.
#include "relayfailure.h"

#include <QAbstractSocket>

namespace tallyon {

QString relayFailureReason(int code)
{
    // The int is read back as a QAbstractSocket::SocketError, the same numbers the error line
    // carries; any code that no case names, inside the enum or not, falls through the default to
    // the generic reason below.
    switch (static_cast<QAbstractSocket::SocketError>(code)) {
    case QAbstractSocket::ConnectionRefusedError:
        return QStringLiteral("连接被拒绝：中继程序没有运行，或端口不对");
    case QAbstractSocket::RemoteHostClosedError:
        return QStringLiteral("中继断开了连接");
    case QAbstractSocket::HostNotFoundError:
        return QStringLiteral("找不到中继主机：地址写错了，或本机没有网络");
    case QAbstractSocket::SocketAccessError:
        return QStringLiteral("本机不允许建立连接");
    case QAbstractSocket::SocketTimeoutError:
        return QStringLiteral("中继没有应答（超时）");
    case QAbstractSocket::NetworkError:
        return QStringLiteral("网络不通：到不了中继");
    case QAbstractSocket::SslHandshakeFailedError:
        return QStringLiteral("TLS 加密连接失败：中继的证书不被信任");
    case QAbstractSocket::SslInternalError:
        return QStringLiteral("本机无法建立 TLS 加密连接");
    case QAbstractSocket::SslInvalidUserDataError:
        return QStringLiteral("TLS 证书文件 (CaFile) 读不出证书");
    // All six proxy errors share one reason.
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError:
        return QStringLiteral("代理服务器出错");
    case QAbstractSocket::UnknownSocketError:
        return QStringLiteral("连接出错：中继的应答不对");
    default:
        break;
    }
    // The catch-all keeps the raw number in the text, so a code of 99 reads with 99 in place of
    // %1.
    return QStringLiteral("网络错误（代码 %1）").arg(code);
}

QString relayRefusedReason()
{
    // Takes no code, since a refusal is the relay's answer to the registration rather than a
    // socket error.
    return QStringLiteral("中继拒绝了本店的登记：令牌 (Token) 不对，或中继没有登记本店");
}

} // namespace tallyon
