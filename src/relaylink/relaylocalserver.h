// RelayLocalServer: serves data service objects (MYDM) to local programs of
// the same user over a Unix-domain socket, with the relay protocol.
#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace tallyon {

class DataServiceFactory;

/// While the program runs, local clients connect to the socket, call
/// "CreateInstance" on object 0 and get a reference to a new data service
/// with its own database connection; they then call its operations by
/// name. The socket file has mode 0600 and a client running as another
/// user is dropped on arrival. Calls run on the owning (user-interface)
/// thread, one at a time.
class RelayLocalServer : public QObject {
    Q_OBJECT
public:
    /// The factory must outlive the server.
    explicit RelayLocalServer(const DataServiceFactory &factory, QObject *parent = nullptr);
    ~RelayLocalServer() override;

    /// The user's socket: <runtime folder>/tallyon-MYDM.
    static QString defaultSocketPath();

    /// Starts listening at path. A stale socket file left by a crashed run
    /// is replaced; a socket that still answers is left alone and listening
    /// fails. On failure errorString() says why.
    bool listen(const QString &path = defaultSocketPath());
    void close();
    bool isListening() const;
    QString socketPath() const { return m_path; }
    QString errorString() const { return m_error; }
    int clientCount() const { return m_clients; }

private:
    void onNewConnection();

    const DataServiceFactory &m_factory;
    QLocalServer *m_server;
    QString m_path;
    QString m_error;
    int m_clients = 0;
};

} // namespace tallyon
