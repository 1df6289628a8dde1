// Helpers for the relay link tests: the Qt application object, waiting on
// the event loop, and a pair of connected loopback sockets.
#pragma once

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>
#include <utility>

namespace tallyon::test {

/// The one application object of a test program (made on first use).
inline void ensureCoreApp()
{
    if (!QCoreApplication::instance()) {
        static int argc = 1;
        static char name[] = "relay_tests";
        static char *argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

/// Runs the event loop until done() or timeoutMs; returns done().
inline bool waitFor(const std::function<bool()> &done, int timeoutMs = 5000)
{
    return QTest::qWaitFor(done, timeoutMs);
}

/// Two TCP sockets connected to each other on 127.0.0.1; caller owns both.
inline std::pair<QTcpSocket *, QTcpSocket *> socketPair()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    auto *client = new QTcpSocket;
    client->connectToHost(QHostAddress::LocalHost, server.serverPort());
    QTcpSocket *accepted = nullptr;
    waitFor([&] {
        if (!accepted && server.hasPendingConnections())
            accepted = server.nextPendingConnection();
        return accepted && client->state() == QAbstractSocket::ConnectedState;
    });
    if (accepted)
        accepted->setParent(nullptr);
    return {client, accepted};
}

} // namespace tallyon::test
