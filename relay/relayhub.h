// RelayHub: accepts shop connections, takes their regRDM registrations and
// keeps one registered data service object per merchant id (username).
#pragma once

#include "relaypeer.h"
#include "tokenstore.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

#include <functional>

class QTcpServer;

namespace tallyon::relayserver {

/// The shop side of the relay. A shop connects, says Hello and calls
/// regRDM(object, token) on object 0; the hub reads the object's username
/// (the shop's mchid), checks the token for that mchid and answers 1
/// (registered, replacing an earlier registration of the same mchid) or 0.
/// A connection that has not registered within the registration timeout is
/// dropped. Tokens are never logged.
class RelayHub : public QObject {
    Q_OBJECT
public:
    struct Options {
        int callTimeoutMs = 10000;        ///< a call into a shop that takes longer fails
        int registrationTimeoutMs = 30000; ///< connections must register within this
        int maxConnections = 1000;
    };

    RelayHub(const TokenStore &tokens, Options options, QObject *parent = nullptr);
    RelayHub(const TokenStore &tokens, QObject *parent = nullptr) : RelayHub(tokens, Options{}, parent) {}
    ~RelayHub() override;

    /// Listens for shops; with a TLS configuration (certificate and key set)
    /// every connection is TLS. port 0 picks a free port (see port()).
    bool listen(const QHostAddress &address, quint16 port, const QSslConfiguration *tls = nullptr);
    quint16 port() const;
    QString errorString() const;

    bool isRegistered(const QString &mchid) const;
    QStringList registeredMerchants() const;

    /// Calls an operation of the data service registered under mchid.
    /// handler runs once: with the answer, or with a failure when no shop is
    /// registered, the link ends, or the call timeout passes.
    void callShop(const QString &mchid, const std::string &name, std::vector<WireValue> args,
                  RelayPeer::ReplyHandler handler);

signals:
    void registrationChanged(const QString &mchid, bool registered);

private:
    friend class HubRoot;
    struct Registration {
        QPointer<RelayPeer> peer;
        std::uint32_t objectId = 0;
    };
    void onNewConnection();
    void registerObject(RelayPeer &peer, std::uint32_t objectId, const std::string &token,
                        const RelayReply &reply);
    void onPeerClosed(RelayPeer *peer);

    const TokenStore &m_tokens;
    Options m_options;
    QTcpServer *m_server = nullptr;
    QHash<QString, Registration> m_registered;
    int m_connections = 0;
};

} // namespace tallyon::relayserver
