// RelaySettings: where the shop's relay link connects and how it proves
// itself; kept in section "Relay" of tallyon.ini.
#pragma once

#include "qrlink.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace tallyon {

/// Settings of the relay link. Without a Host the link is not set up and
/// the program connects nowhere (a fresh installation).
struct RelaySettings {
    enum class TlsMode { Auto, Always };

    static constexpr const char *kSection = "Relay";
    static constexpr quint16 kDefaultPort = 2211;

    QString host; ///< empty: no relay set up
    quint16 port = kDefaultPort;
    QString caFile;      ///< PEM file of the CA that signs the relay's certificate; empty: system CAs
    QString token;       ///< per-installation token sent with regRDM
    QString landingPage = QString::fromLatin1(kDefaultLandingPage.data(), kDefaultLandingPage.size());
    TlsMode tls = TlsMode::Auto; ///< Auto: TLS unless the host is a loopback address
    QString linkKey = QString::fromLatin1(kQrLinkKey.data(), kQrLinkKey.size()); ///< key of the QR link parameter, shared with the landing page

    /// Why the address written in the ini cannot be used (a malformed
    /// host, a port outside 1..65535), in Chinese; empty when it can.
    QString problem;

    /// Whether a relay address is set up at all.
    bool isSet() const { return !host.isEmpty(); }
    /// "host:port" (IPv6 literals in brackets).
    QString address() const;

    /// True when the link must use TLS: always for a host that is not on
    /// loopback, whatever the mode.
    bool useTls() const;

    /// Reads the settings; read(key) returns the stored text or a null
    /// QString when the key is absent. Absent values keep their defaults; a
    /// Host or Port that cannot be an address is kept as written and named
    /// in problem, so the link is not tried and the header says why.
    static RelaySettings fromIni(const std::function<QString(const QString &key)> &read);
    /// Key/text pairs for the ini section, in a stable order.
    QList<QPair<QString, QString>> toIni() const;

    /// A fresh random token (64 hexadecimal digits from the system's
    /// random source), for an installation that has none yet.
    static QString newToken();
};

/// "localhost" or a literal loopback address (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString &host);
/// Whether host can be looked up or connected to: an IPv4 or IPv6 literal,
/// or a host name of dot-separated labels (letters, digits, hyphens; 1..63
/// each, no hyphen at either end; 253 in all).
bool isWellFormedHost(const QString &host);

} // namespace tallyon
