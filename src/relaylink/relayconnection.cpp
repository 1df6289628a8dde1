// RelayConnection: the timer-driven attempts, TLS set-up, registration of a
// fresh data service with regRDM, and the error notice.
#include "relayconnection.h"

#include "relaypeer.h"
#include "relayserviceobject.h"

#include <QDateTime>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpSocket>

namespace tallyon {

RelayConnection::RelayConnection(RelaySettings settings, const DataServiceFactory &factory, std::string mchid,
                                 NoticeSink notices, QObject *parent, RelayTimings timings)
    : QObject(parent), m_settings(std::move(settings)), m_factory(factory), m_mchid(std::move(mchid)),
      m_notices(std::move(notices)), m_timings(timings)
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &RelayConnection::onRetryTimer);
    m_attemptTimeout.setSingleShot(true);
    connect(&m_attemptTimeout, &QTimer::timeout, this, [this] { fail(QAbstractSocket::SocketTimeoutError); });
}

RelayConnection::~RelayConnection()
{
    m_retry.stop();
    teardown();
}

void RelayConnection::start() { armRetry(m_timings.firstAttemptMs); }

void RelayConnection::close() { teardown(); }

void RelayConnection::sessionLocked() { teardown(); }

void RelayConnection::sessionUnlocked() { armRetry(m_timings.unlockMs); }

std::string RelayConnection::errorLine(const QDateTime &when, int code)
{
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString() + "ErrorEvent:" + std::to_string(code)
           + "\r\n";
}

std::string RelayConnection::registeredUserId() { return QStringLiteral("会员卡管理").toStdString(); }

void RelayConnection::armRetry(int ms)
{
    // Re-arming replaces the pending tick, like a window timer with one id.
    m_retry.start(ms);
}

void RelayConnection::onRetryTimer()
{
    m_retry.stop();
    // Connected: the timer stays off. An attempt still under way ends by
    // itself (its timeout or an error re-arms the timer).
    if (m_state != State::Disconnected)
        return;
    connectRelay();
    if (!m_retry.isActive())
        armRetry(m_timings.retryMs);
}

void RelayConnection::connectRelay()
{
    setState(State::Connecting);
    const QString host = m_settings.host;
    if (m_settings.useTls()) {
        if (!QSslSocket::supportsSsl()) {
            fail(QAbstractSocket::SslInternalError);
            return;
        }
        QSslConfiguration config = QSslConfiguration::defaultConfiguration();
        if (!m_settings.caFile.isEmpty()) {
            const QList<QSslCertificate> cas = QSslCertificate::fromPath(m_settings.caFile, QSsl::Pem);
            if (cas.isEmpty()) {
                fail(QAbstractSocket::SslInvalidUserDataError);
                return;
            }
            config.setCaCertificates(cas);
        }
        config.setPeerVerifyMode(QSslSocket::VerifyPeer);
        config.setProtocol(QSsl::TlsV1_2OrLater);
        auto *ssl = new QSslSocket(this);
        ssl->setSslConfiguration(config);
        m_socket = ssl;
        connect(ssl, &QSslSocket::encrypted, this, &RelayConnection::onSocketConnected);
        connect(ssl, &QAbstractSocket::errorOccurred, this, &RelayConnection::onSocketError);
        m_attemptTimeout.start(m_timings.attemptTimeoutMs);
        ssl->connectToHostEncrypted(host, m_settings.port);
    } else {
        auto *tcp = new QTcpSocket(this);
        m_socket = tcp;
        connect(tcp, &QAbstractSocket::connected, this, &RelayConnection::onSocketConnected);
        connect(tcp, &QAbstractSocket::errorOccurred, this, &RelayConnection::onSocketError);
        m_attemptTimeout.start(m_timings.attemptTimeoutMs);
        tcp->connectToHost(host, m_settings.port);
    }
}

void RelayConnection::onSocketConnected()
{
    if (!m_socket || m_state != State::Connecting)
        return;
    setState(State::Registering);
    auto *peer = new RelayPeer(m_socket, this);
    m_peer = peer;
    connect(peer, &RelayPeer::closed, this, &RelayConnection::onPeerClosed);

    std::unique_ptr<DataService> service = m_factory.create();
    service->setUsername(m_mchid);
    service->setUserID(registeredUserId());
    const std::uint32_t id = peer->exportObject(std::make_shared<RelayServiceObject>(std::move(service)));
    const QPointer<RelayPeer> issuedOn = peer;
    peer->call(0, "regRDM", {ObjectRef{id}, m_settings.token.toStdString()},
               [this, issuedOn](const CallOutcome &outcome) {
                   // Answers that arrive for a link already torn down are stale.
                   if (issuedOn.isNull() || issuedOn != m_peer)
                       return;
                   onRegisterAnswer(outcome.ok, outcome.ok ? valueToInt(toValue(outcome.value)) : 0);
               });
}

void RelayConnection::onRegisterAnswer(bool ok, qint64 value)
{
    if (ok && value != 0) {
        m_attemptTimeout.stop();
        setState(State::Connected);
        emit registered();
        return;
    }
    // Refused (0, or a failed call): close; the next attempt comes from the
    // timer the attempt armed, or from a fresh one if that has run out.
    teardown();
    if (!m_retry.isActive())
        armRetry(m_timings.retryMs);
    emit refused();
}

void RelayConnection::onSocketError(QAbstractSocket::SocketError error)
{
    if (sender() != m_socket)
        return;
    fail(static_cast<int>(error));
}

void RelayConnection::onPeerClosed()
{
    // The peer ended the link without a socket error: a protocol violation
    // by the relay. Treated as an error so that the link is tried again.
    fail(static_cast<int>(QAbstractSocket::UnknownSocketError));
}

void RelayConnection::fail(int code)
{
    teardown();
    armRetry(m_timings.retryMs);
    if (m_notices)
        m_notices(NoticeKind::LinkError, errorLine(QDateTime::currentDateTime(), code));
    emit failed(code);
}

void RelayConnection::teardown()
{
    m_attemptTimeout.stop();
    // Take the pointers first: closing the peer fails its pending regRDM,
    // whose handler must see that this link is gone.
    QPointer<RelayPeer> peer = m_peer;
    QPointer<QAbstractSocket> socket = m_socket;
    m_peer = nullptr;
    m_socket = nullptr;
    // Both are cut off from this object before the socket is aborted: the
    // abort makes the peer report a closed link, which is no error here.
    if (peer)
        peer->disconnect(this);
    if (socket) {
        socket->disconnect(this);
        socket->abort();
    }
    if (peer) {
        peer->close();
        peer->deleteLater();
    } else if (socket) {
        socket->deleteLater();
    }
    setState(State::Disconnected);
}

void RelayConnection::setState(State s)
{
    if (m_state == s)
        return;
    m_state = s;
    emit stateChanged(s);
}

} // namespace tallyon
