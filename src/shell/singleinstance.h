// SingleInstance: lets only one copy of the program run per user: a lock
// file in the user's runtime folder, and a local socket on which a second
// start asks the running copy to bring its window to the front.
#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class QSocketNotifier;

namespace tallyon {

class SingleInstance : public QObject {
    Q_OBJECT
public:
    /// name: base of the lock file (name.lock) and socket (name.sock) in
    /// the user's runtime folder.
    explicit SingleInstance(const QString &name = QStringLiteral("tallyon"), QObject *parent = nullptr);
    ~SingleInstance() override;

    /// When the only copy starts listening for requests.
    enum class Requests { ListenNow, ListenLater };

    /// True when this is the only copy: it holds the lock and listens for
    /// requests (ListenLater: from listen() on; a second start keeps trying
    /// to reach it for three seconds). False when another copy runs: that
    /// copy has been asked to come to the front (if it could be reached)
    /// and this one should end. A lock that cannot be taken for another
    /// reason (unwritable folder) lets this copy run.
    bool claim(Requests requests = Requests::ListenNow);
    /// Starts listening after claim(ListenLater) took the lock; once.
    void listen();

    /// The folder of the lock and the socket.
    static QString runtimeDir();
    QString lockPath() const;
    QString socketPath() const;

signals:
    /// A second start asked this copy to restore and raise its window.
    void raiseRequested();

private:
    struct Peer;
    void acceptRequest();
    void readRequests(Peer *peer);
    bool askRunningCopy() const;

    QString m_name;
    std::unique_ptr<QLockFile> m_lock;
    // Made when listening starts: a start does not wait for the socket.
    int m_listenFd = -1;
    std::unique_ptr<QSocketNotifier> m_listener;
    std::vector<std::unique_ptr<Peer>> m_peers;
};

} // namespace tallyon
