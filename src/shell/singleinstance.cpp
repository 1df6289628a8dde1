// The program's single-instance lock and its raise request channel.
#include "singleinstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace tallyon {

namespace {
const QByteArray kRaiseRequest = QByteArrayLiteral("raise\n");
// The first copy takes the lock a moment before it listens.
constexpr int kConnectPatienceMs = 3000;
constexpr int kRetryPauseMs = 50;
} // namespace

SingleInstance::SingleInstance(const QString &name, QObject *parent) : QObject(parent), m_name(name) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::runtimeDir()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    return dir;
}

QString SingleInstance::lockPath() const
{
    return QDir(runtimeDir()).filePath(m_name + QStringLiteral(".lock"));
}

QString SingleInstance::socketPath() const
{
    return QDir(runtimeDir()).filePath(m_name + QStringLiteral(".sock"));
}

bool SingleInstance::claim(Requests requests)
{
    m_lock = std::make_unique<QLockFile>(lockPath());
    // A copy may run for days: only a lock whose process is gone is stale.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0)) {
        if (requests == Requests::ListenNow)
            listen();
        return true;
    }
    if (m_lock->error() != QLockFile::LockFailedError)
        return true;
    askRunningCopy();
    return false;
}

void SingleInstance::listen()
{
    if (m_server || !m_lock || !m_lock->isLocked())
        return;
    m_server = std::make_unique<QLocalServer>();
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::acceptRequest);
    // Holding the lock, a socket file left by a crashed copy is ours to remove.
    QLocalServer::removeServer(socketPath());
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->listen(socketPath());
}

bool SingleInstance::askRunningCopy() const
{
    const QDeadlineTimer deadline(kConnectPatienceMs);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        if (socket.waitForConnected(static_cast<int>(std::max<qint64>(1, deadline.remainingTime())))) {
            socket.write(kRaiseRequest);
            const bool sent = socket.waitForBytesWritten(1000);
            socket.disconnectFromServer();
            return sent;
        }
        QThread::msleep(kRetryPauseMs);
    }
    return false;
}

void SingleInstance::acceptRequest()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto readRequests = [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine() == kRaiseRequest)
                    emit raiseRequested();
            }
            // A peer that sends anything else is not one of our copies.
            if (socket->bytesAvailable() > 64)
                socket->abort();
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequests);
        readRequests();
    }
}

} // namespace tallyon
