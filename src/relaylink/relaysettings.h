// RelaySettings: where the shop's relay link connects and how it proves
// itself; kept in section "Relay" of tallyon.ini.
#pragma once

#include "qrlink.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>

namespace tallyon {

/// Settings of the relay link. The defaults point at a reference relay on
/// this machine, so a fresh installation never talks to the network.
struct RelaySettings {
    enum class TlsMode { Auto, Always };

    static constexpr const char *kSection = "Relay";
    static constexpr quint16 kDefaultPort = 2211;

    QString host = QStringLiteral("127.0.0.1");
    quint16 port = kDefaultPort;
    QString caFile;      ///< PEM file of the CA that signs the relay's certificate; empty: system CAs
    QString token;       ///< per-installation token sent with regRDM
    QString landingPage = QString::fromLatin1(kDefaultLandingPage.data(), kDefaultLandingPage.size());
    TlsMode tls = TlsMode::Auto; ///< Auto: TLS unless the host is a loopback address
    QString linkKey = QString::fromLatin1(kQrLinkKey.data(), kQrLinkKey.size()); ///< key of the QR link parameter, shared with the landing page

    /// True when the link must use TLS: always for a host that is not on
    /// loopback, whatever the mode.
    bool useTls() const;

    /// Reads the settings; read(key) returns the stored text or a null
    /// QString when the key is absent. Absent or unusable values keep their
    /// defaults (a port must be 1..65535).
    static RelaySettings fromIni(const std::function<QString(const QString &key)> &read);
    /// Key/text pairs for the ini section, in a stable order.
    QList<QPair<QString, QString>> toIni() const;

    /// A fresh random token (64 hexadecimal digits from the system's
    /// random source), for an installation that has none yet.
    static QString newToken();
};

/// "localhost" or a literal loopback address (127.0.0.0/8, ::1).
bool isLoopbackHost(const QString &host);

} // namespace tallyon
