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

bool RelaySettings::useTls() const { return tls == TlsMode::Always || !isLoopbackHost(host); }

RelaySettings RelaySettings::fromIni(const std::function<QString(const QString &key)> &read)
{
    RelaySettings s;
    const QString host = read(kHost).trimmed();
    if (!host.isEmpty())
        s.host = host;
    bool ok = false;
    const uint port = read(kPort).trimmed().toUInt(&ok);
    if (ok && port >= 1 && port <= 65535)
        s.port = static_cast<quint16>(port);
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
