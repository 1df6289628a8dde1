// RelaySettings: ini keys, defaults and the loopback rule.
#include "relaysettings.h"

#include <QHostAddress>
#include <QRandomGenerator>

namespace tallyon {
namespace {
const QString kHost = QStringLiteral("Host");
const QString kPort = QStringLiteral("Port");
const QString kCaFile = QStringLiteral("CaFile");
const QString kToken = QStringLiteral("Token");
const QString kLandingPage = QStringLiteral("LandingPage");
const QString kTls = QStringLiteral("TLS");
const QString kLinkKey = QStringLiteral("LinkKey");
} // namespace

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isWellFormedHost(const QString &host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    if (!QHostAddress(host).isNull())
        return true;
    const QStringList labels = host.split(QLatin1Char('.'));
    for (const QString &label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-'))
            || label.endsWith(QLatin1Char('-')))
            return false;
        for (const QChar c : label) {
            const char16_t u = c.unicode();
            const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-';
            if (!ok)
                return false;
        }
    }
    // All digits and dots but no address (999.1.1.1): a mistyped address.
    bool numeric = true;
    for (const QChar c : host)
        numeric = numeric && (c.isDigit() || c == QLatin1Char('.'));
    return !numeric;
}

QString RelaySettings::address() const
{
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(port);
}

bool RelaySettings::useTls() const { return tls == TlsMode::Always || !isLoopbackHost(host); }

RelaySettings RelaySettings::fromIni(const std::function<QString(const QString &key)> &read)
{
    RelaySettings s;
    const QString host = read(kHost).trimmed();
    if (!host.isEmpty()) {
        s.host = host;
        if (!isWellFormedHost(host))
            s.problem = QStringLiteral("中继地址格式不对：Host=%1（应为 IP 地址或主机名，不带 http:// 和端口）").arg(host);
    }
    const QString portText = read(kPort).trimmed();
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        if (ok && port >= 1 && port <= 65535)
            s.port = static_cast<quint16>(port);
        else if (s.problem.isEmpty())
            s.problem = QStringLiteral("中继端口不对：Port=%1（应为 1 到 65535）").arg(portText);
    }
    const QString ca = read(kCaFile);
    if (!ca.isNull())
        s.caFile = ca.trimmed();
    const QString token = read(kToken);
    if (!token.isNull())
        s.token = token.trimmed();
    QString landing = read(kLandingPage).trimmed();
    while (landing.endsWith(QLatin1Char('/')))
        landing.chop(1);
    if (!landing.isEmpty())
        s.landingPage = landing;
    const QString key = read(kLinkKey);
    if (!key.isEmpty())
        s.linkKey = key;
    if (read(kTls).trimmed().compare(QStringLiteral("always"), Qt::CaseInsensitive) == 0)
        s.tls = TlsMode::Always;
    return s;
}

QList<QPair<QString, QString>> RelaySettings::toIni() const
{
    return {
        {kHost, host},
        {kPort, QString::number(port)},
        {kCaFile, caFile},
        {kToken, token},
        {kLandingPage, landingPage},
        {kTls, tls == TlsMode::Always ? QStringLiteral("always") : QStringLiteral("auto")},
        {kLinkKey, linkKey},
    };
}

QString RelaySettings::newToken()
{
    QByteArray bytes(32, '\0');
    QRandomGenerator *rng = QRandomGenerator::system();
    for (char &b : bytes)
        b = static_cast<char>(rng->bounded(256));
    return QString::fromLatin1(bytes.toHex());
}

} // namespace tallyon
