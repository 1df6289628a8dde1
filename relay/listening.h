// The listening socket shared by the relay's two servers: plain TCP, or TLS
// when a configuration is given.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QSslConfiguration>
#include <QSslServer>
#include <QTcpServer>

namespace tallyon {

/// A new server owned by parent: TLS with *tls when tls is not null. The
/// caller connects pendingConnectionAvailable and calls listen().
inline QTcpServer *makeListeningServer(QObject *parent, const QSslConfiguration *tls)
{
    if (!tls)
        return new QTcpServer(parent);
    auto *ssl = new QSslServer(parent);
    ssl->setSslConfiguration(*tls);
    return ssl;
}

} // namespace tallyon
