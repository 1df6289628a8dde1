// RelayLocalServer: the socket, its permissions, the peer check and the
// root object that creates data service instances.
#include "relaylocalserver.h"

#include "dataservice.h"
#include "relaypeer.h"
#include "relayserviceobject.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

namespace tallyon {
namespace {

/// Object 0 of a local connection: the class factory of MYDM.
class LocalRoot : public RelayObject {
public:
    explicit LocalRoot(const DataServiceFactory &factory) : m_factory(factory) {}
    void call(RelayPeer &peer, const std::string &name, const std::vector<WireValue> &args,
              const RelayReply &reply) override
    {
        if (!sameName(name, "CreateInstance")) {
            reply.error("Unknown name: " + name);
            return;
        }
        if (!args.empty()) {
            reply.error("Invalid number of parameters for CreateInstance");
            return;
        }
        reply.result(ObjectRef{peer.exportObject(std::make_shared<RelayServiceObject>(m_factory.create()))});
    }

private:
    const DataServiceFactory &m_factory;
};

/// The user id of the process at the other end of a local socket, or -1.
long peerUid(qintptr descriptor)
{
    struct ucred cred {};
    socklen_t length = sizeof(cred);
    if (getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &length) != 0)
        return -1;
    return static_cast<long>(cred.uid);
}

} // namespace

RelayLocalServer::RelayLocalServer(const DataServiceFactory &factory, QObject *parent)
    : QObject(parent), m_factory(factory), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &RelayLocalServer::onNewConnection);
}

RelayLocalServer::~RelayLocalServer() { close(); }

bool RelayLocalServer::listen(const QString &path)
{
    m_path = path;
    if (QFile::exists(path)) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(200)) {
            probe.abort();
            m_error = QStringLiteral("another program already serves %1").arg(path);
            return false;
        }
        QLocalServer::removeServer(path);
    }
    if (!m_server->listen(path)) {
        m_error = m_server->errorString();
        return false;
    }
    // The option above already restricts the socket; setting the mode again
    // makes 0600 hold whatever the umask or the Qt version does.
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        m_server->close();
        m_error = QStringLiteral("cannot restrict the permissions of %1").arg(path);
        return false;
    }
    m_error.clear();
    return true;
}

void RelayLocalServer::close()
{
    if (m_server->isListening())
        m_server->close();
}

bool RelayLocalServer::isListening() const { return m_server->isListening(); }

void RelayLocalServer::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        if (peerUid(socket->socketDescriptor()) != static_cast<long>(getuid())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *peer = new RelayPeer(socket, this);
        peer->setRootObject(std::make_shared<LocalRoot>(m_factory));
        ++m_clients;
        connect(peer, &RelayPeer::closed, this, [this, peer] {
            --m_clients;
            peer->deleteLater();
        });
    }
}

} // namespace tallyon
