// RelaySettings: ini keys, defaults and the loopback rule.
#include "relaysettings.h"

#include <QRandomGenerator>

#include <arpa/inet.h>

#include <cstring>
#include <optional>

namespace tallyon {
namespace {
// The key names inside the Relay section. fromIni reads them and toIni writes them, so renaming
// one changes which stored files are understood.
const QString kHost = QStringLiteral("Host");
const QString kPort = QStringLiteral("Port");
const QString kCaFile = QStringLiteral("CaFile");
const QString kToken = QStringLiteral("Token");
const QString kLandingPage = QStringLiteral("LandingPage");
const QString kTls = QStringLiteral("TLS");
const QString kLinkKey = QStringLiteral("LinkKey");

/// An IPv4 literal as the link's socket takes it: one to four decimal
/// parts without leading zeros, the last filling the remaining bytes
/// ("127.1" is 127.0.0.1).
std::optional<quint32> ipv4Literal(const QString &text)
{
    // More than four dot-separated parts is rejected. Fewer are allowed, so a single part such as
    // "2130706433" is a full 32-bit address.
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() > 4)
        return std::nullopt;
    quint32 address = 0;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QString &part = parts[i];
        // An empty part ("1..2"), a leading zero ("010") or more than ten digits is refused. The
        // ten-digit cap keeps value inside 64 bits before the range test.
        if (part.isEmpty() || part.size() > 10 || (part.size() > 1 && part.front() == QLatin1Char('0')))
            return std::nullopt;
        quint64 value = 0;
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
            value = value * 10 + static_cast<quint64>(c.unicode() - u'0');
        }
        const bool last = i == parts.size() - 1;
        // Every part but the last takes one byte, and the last takes the bytes left. For "127.1",
        // 127 fills 8 bits and 1 gets 8*(4-1)=24 bits, giving 127<<24|1.
        const int bits = last ? 8 * static_cast<int>(4 - i) : 8;
        // A part wider than its bits, such as 256 in a middle part, means the text is no address.
        if (value >> bits)
            return std::nullopt;
        // A single part takes all 32 bits; shifting a 32-bit value by 32 is undefined in C++, so
        // that case assigns instead.
        address = bits == 32 ? static_cast<quint32>(value) : (address << bits) | static_cast<quint32>(value);
    }
    return address;
}

/// An IPv6 literal (a zone after "%" allowed), as its 16 bytes.
std::optional<in6_addr> ipv6Literal(const QString &text)
{
    const qsizetype zone = text.indexOf(QLatin1Char('%'));
    // A "%" as first or last character leaves an empty address or zone. An empty text also ends
    // here, since indexOf gives -1 and size-1 is -1.
    if (zone == 0 || zone == text.size() - 1)
        return std::nullopt;
    in6_addr address;
    // Only the text before "%" is parsed; the zone itself is not checked.
    if (::inet_pton(AF_INET6, text.left(zone < 0 ? text.size() : zone).toLatin1().constData(), &address) != 1)
        return std::nullopt;
    return address;
}

bool isAddressLiteral(const QString &host) { return ipv4Literal(host) || ipv6Literal(host); }
} // namespace

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (const std::optional<quint32> v4 = ipv4Literal(host))
        return (*v4 >> 24) == 127;
    if (const std::optional<in6_addr> v6 = ipv6Literal(host)) {
        // The first 12 bytes of an IPv4-mapped IPv6 address; byte 12 then holds the IPv4 address's
        // first byte.
        static const unsigned char v4Mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (IN6_IS_ADDR_LOOPBACK(&*v6))
            return true;
        // ::ffff:127.x.y.z is the IPv4 loopback in an IPv6 socket.
        return std::memcmp(v6->s6_addr, v4Mapped, sizeof v4Mapped) == 0 && v6->s6_addr[12] == 127;
    }
    return false;
}

bool isWellFormedHost(const QString &host)
{
    // An empty host, or one longer than 253 characters, is refused.
    if (host.isEmpty() || host.size() > 253)
        return false;
    // Address literals pass before the label rules, so "::1" and "127.1" need not be valid labels.
    if (isAddressLiteral(host))
        return true;
    const QStringList labels = host.split(QLatin1Char('.'));
    for (const QString &label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-'))
            || label.endsWith(QLatin1Char('-')))
            return false;
        for (const QChar c : label) {
            const char16_t u = c.unicode();
            // Only ASCII letters, digits and hyphens; underscores and non-ASCII names are refused.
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
    // A host holding ':' can only be an IPv6 literal, since labels cannot contain one. The
    // brackets keep the port apart: "::1" with 2211 gives "[::1]:2211".
    const QString shown = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return shown + QLatin1Char(':') + QString::number(port);
}

// Plain TCP only for Auto mode with a loopback host; a remote host gets TLS even in Auto.
bool RelaySettings::useTls() const { return tls == TlsMode::Always || !isLoopbackHost(host); }

RelaySettings RelaySettings::fromIni(const std::function<QString(const QString &key)> &read)
{
    RelaySettings s;
    const QString host = read(kHost).trimmed();
    if (!host.isEmpty()) {
        s.host = host;
        // The malformed host is still stored, so isSet stays true and problem carries the reason.
        if (!isWellFormedHost(host))
            s.problem = QStringLiteral("中继地址格式不对：Host=%1（应为 IP 地址或主机名，不带 http:// 和端口）").arg(host);
    }
    const QString portText = read(kPort).trimmed();
    if (!portText.isEmpty()) {
        bool ok = false;
        const uint port = portText.toUInt(&ok);
        // Port 0, 70000 or a non-number keeps the default 2211. The message is only written when
        // no host problem was recorded, so the host's message wins.
        if (ok && port >= 1 && port <= 65535)
            s.port = static_cast<quint16>(port);
        else if (s.problem.isEmpty())
            s.problem = QStringLiteral("中继端口不对：Port=%1（应为 1 到 65535）").arg(portText);
    }
    const QString ca = read(kCaFile);
    // A present but blank CaFile gives an empty caFile (system CAs); only an absent key leaves the
    // default.
    if (!ca.isNull())
        s.caFile = ca.trimmed();
    const QString token = read(kToken);
    if (!token.isNull())
        s.token = token.trimmed();
    QString landing = read(kLandingPage).trimmed();
    // Trailing slashes are stripped, so "site/path//" becomes "site/path". A value of only slashes
    // becomes empty and keeps the default.
    while (landing.endsWith(QLatin1Char('/')))
        landing.chop(1);
    if (!landing.isEmpty())
        s.landingPage = landing;
    const QString key = read(kLinkKey);
    // The link key is not trimmed; an empty or absent value keeps the built-in default.
    if (!key.isEmpty())
        s.linkKey = key;
    // Only "always", in any case, selects Always; "auto", blank or anything else leaves Auto.
    if (read(kTls).trimmed().compare(QStringLiteral("always"), Qt::CaseInsensitive) == 0)
        s.tls = TlsMode::Always;
    return s;
}

QList<QPair<QString, QString>> RelaySettings::toIni() const
{
    // tls is written as "always" or "auto", and fromIni reads each back to the same mode.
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
    // 32 random bytes, each 0..255, hex-encoded into 64 digits.
    QByteArray bytes(32, '\0');
    QRandomGenerator *rng = QRandomGenerator::system();
    for (char &b : bytes)
        b = static_cast<char>(rng->bounded(256));
    return QString::fromLatin1(bytes.toHex());
}

} // namespace tallyon
