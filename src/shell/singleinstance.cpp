// The program's single-instance lock and its raise request channel: a plain
// Unix-domain socket watched by the event loop, so that a start does not
// load a network library for it.
#include "singleinstance.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>

#include <cerrno>
#include <cstring>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tallyon {

namespace {
const QByteArray kRaiseRequest = QByteArrayLiteral("raise\n");
// The first copy takes the lock a moment before it listens.
constexpr int kConnectPatienceMs = 3000;
constexpr int kRetryPauseMs = 50;
// A peer that sends more than this without a request is not one of our copies.
constexpr qsizetype kLongestRequest = 64;

/// The socket address of path; false when the path is too long for one.
bool socketAddress(const QString &path, sockaddr_un &address)
{
    const QByteArray file = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (file.isEmpty() || static_cast<std::size_t>(file.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, file.constData(), static_cast<std::size_t>(file.size()));
    return true;
}

/// Writes all of data to a blocking socket; false on an error.
bool writeAll(int fd, const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::send(fd, data.constData() + done, static_cast<std::size_t>(data.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}
} // namespace

/// One accepted connection: its socket, the bytes not yet a whole line.
struct SingleInstance::Peer {
    int fd = -1;
    QByteArray pending;
    std::unique_ptr<QSocketNotifier> notifier;
    ~Peer()
    {
        notifier.reset();
        if (fd >= 0)
            ::close(fd);
    }
};

SingleInstance::SingleInstance(const QString &name, QObject *parent) : QObject(parent), m_name(name) {}

SingleInstance::~SingleInstance()
{
    m_peers.clear();
    m_listener.reset();
    if (m_listenFd >= 0) {
        ::close(m_listenFd);
        ::unlink(QFile::encodeName(socketPath()).constData());
    }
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
    if (m_listenFd >= 0 || !m_lock || !m_lock->isLocked())
        return;
    sockaddr_un address;
    if (!socketAddress(socketPath(), address))
        return;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return;
    // Holding the lock, a socket file left by a crashed copy is ours to remove.
    ::unlink(address.sun_path);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0
        || ::chmod(address.sun_path, S_IRUSR | S_IWUSR) != 0 || ::listen(fd, 8) != 0) {
        ::close(fd);
        return;
    }
    m_listenFd = fd;
    m_listener = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_listener.get(), &QSocketNotifier::activated, this, &SingleInstance::acceptRequest);
}

bool SingleInstance::askRunningCopy() const
{
    sockaddr_un address;
    if (!socketAddress(socketPath(), address))
        return false;
    const QDeadlineTimer deadline(kConnectPatienceMs);
    while (!deadline.hasExpired()) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            // A copy that stopped answering must not hold this start for long.
            const timeval patience{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
            const bool sent = writeAll(fd, kRaiseRequest);
            ::close(fd);
            return sent;
        }
        ::close(fd);
        QThread::msleep(kRetryPauseMs);
    }
    return false;
}

void SingleInstance::acceptRequest()
{
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0)
            return;
        auto peer = std::make_unique<Peer>();
        peer->fd = fd;
        peer->notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        Peer *p = peer.get();
        connect(p->notifier.get(), &QSocketNotifier::activated, this, [this, p] { readRequests(p); });
        m_peers.push_back(std::move(peer));
        readRequests(p);
    }
}

void SingleInstance::readRequests(Peer *peer)
{
    bool ended = false;
    char buffer[256];
    for (;;) {
        const ssize_t n = ::recv(peer->fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            peer->pending.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    qsizetype end;
    while ((end = peer->pending.indexOf('\n')) >= 0) {
        if (peer->pending.left(end + 1) == kRaiseRequest)
            emit raiseRequested();
        peer->pending.remove(0, end + 1);
    }
    if (ended || peer->pending.size() > kLongestRequest) {
        // Dropped later: this may run inside the peer's own notifier.
        peer->notifier->setEnabled(false);
        QMetaObject::invokeMethod(
            this,
            [this, peer] {
                std::erase_if(m_peers, [peer](const std::unique_ptr<Peer> &p) { return p.get() == peer; });
            },
            Qt::QueuedConnection);
    }
}

} // namespace tallyon
