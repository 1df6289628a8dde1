// RelayConnection: the shop's outgoing link to the cloud relay: attempts on a
// timer, registration of a data service under the merchant id, the error
// notice, and closing on session lock or when the main window goes.
#pragma once

#include "dataservice.h"
#include "relaysettings.h"

#include <QAbstractSocket>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <string>

class QDateTime;

namespace tallyon {

class RelayPeer;

/// Timings of the link. The defaults are the program's; tests shorten them.
struct RelayTimings {
    int firstAttemptMs = 2000;     ///< after start()
    int retryMs = 3000;            ///< after each attempt and each error
    int unlockMs = 2000;           ///< after the session is unlocked
    int attemptTimeoutMs = 15000;  ///< a connection attempt that hangs this long fails
};

/// The link to the relay. Everything runs on the thread that owns it (the
/// user-interface thread): the relay's calls into the registered data
/// service are taken one at a time between other events.
///
/// States: Disconnected (retry timer armed or off) -> Connecting (socket
/// opening, TLS handshake) -> Registering (socket open: the connected flag
/// is set; regRDM sent) -> Connected (registered). An answer of 0 to regRDM
/// closes the link; the timer armed by the attempt retries later. A socket
/// error (refused, unreachable, TLS failure, the relay closing the link)
/// posts notice kind 0 with the error line and re-arms the timer.
class RelayConnection : public QObject {
    Q_OBJECT
public:
    enum class State { Disconnected, Connecting, Registering, Connected };

    /// factory makes the data service registered at every successful
    /// attempt; notices receives kind 0 with the error line. The factory
    /// must outlive the connection.
    RelayConnection(RelaySettings settings, const DataServiceFactory &factory, std::string mchid,
                    NoticeSink notices, QObject *parent = nullptr, RelayTimings timings = {});
    /// Closes the link before anything else goes.
    ~RelayConnection() override;

    /// Arms the first attempt (the main window's creation).
    void start();
    /// Ends the link without a notice; the timer is left as it is.
    void close();
    /// Session locked: close. Unlocked: arm an attempt after unlockMs.
    void sessionLocked();
    void sessionUnlocked();

    State state() const { return m_state; }
    /// The connected flag: the socket is open (registered or registering).
    bool isConnected() const { return m_state == State::Registering || m_state == State::Connected; }
    bool isRetryArmed() const { return m_retry.isActive(); }
    int retryInterval() const { return m_retry.interval(); }
    const RelaySettings &settings() const { return m_settings; }
    const std::string &mchid() const { return m_mchid; }

    /// The error line: "yyyy-MM-dd HH:mm:ss" + "ErrorEvent:" + code + "\r\n".
    static std::string errorLine(const QDateTime &when, int code);
    /// The userID given to the registered data service: the UTF-8 of "会员卡管理".
    static std::string registeredUserId();

signals:
    void stateChanged(tallyon::RelayConnection::State state);
    /// The relay accepted the registration.
    void registered();
    /// The relay answered regRDM with 0 (or failed it); the link is closed.
    void refused();
    /// An error ended an attempt or the link; code as in the error line.
    void failed(int code);

private:
    void armRetry(int ms);
    void onRetryTimer();
    void connectRelay();
    void onSocketConnected();
    void onSocketError(QAbstractSocket::SocketError error);
    void onPeerClosed();
    void onRegisterAnswer(bool ok, qint64 value);
    void fail(int code);
    void teardown();
    void setState(State s);

    RelaySettings m_settings;
    const DataServiceFactory &m_factory;
    std::string m_mchid;
    NoticeSink m_notices;
    RelayTimings m_timings;
    QTimer m_retry;
    QTimer m_attemptTimeout;
    QPointer<QAbstractSocket> m_socket;
    QPointer<RelayPeer> m_peer;
    State m_state = State::Disconnected;
};

} // namespace tallyon
