// LandingServer: the web side of the QR codes. A phone opens the link
// "/?str=HEX"; the server decrypts it, finds the shop's registered data
// service through the hub, learns the scanner's WeChat identifier and
// drives the scan flows through the shop's operations.
#pragma once

#include "httprequest.h"
#include "linkcipher.h"
#include "qrlink.h"
#include "relaypeer.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSslConfiguration>

class QTcpServer;
class QTcpSocket;

namespace tallyon::relayserver {

class RelayHub;

/// Statement texts the landing page sends to a shop. Every value is put in
/// as a quoted literal with inner quotes doubled.
namespace LandingSql {
/// 'text' with every ' doubled.
std::string quote(const QString &text);
std::string memberCard(const QString &wxid);
std::string insertMember(const QString &wxid, const QString &name, const QString &tel);
std::string insertOperator(const QString &wxid);
} // namespace LandingSql

/// The checks on what a phone sends before it goes anywhere near a shop.
namespace LandingInput {
/// A WeChat identifier: 1 to 64 of A-Z, a-z, 0-9, '_' and '-'.
bool isWxid(const QString &text);
/// A member name: 1 to 20 characters after trimming, no control characters.
bool isMemberName(const QString &text);
/// A phone number: up to 20 of 0-9, '+', '-' and blanks (may be empty).
bool isPhone(const QString &text);
} // namespace LandingInput

/// The HTTP landing page. Routes:
///  - GET /?str=HEX      the QR link; then the identity step
///  - POST /identify     development identity (str, wxid), then the flow
///  - POST /confirm      administrator registration confirmed (sid)
///  - POST /register     member self-registration (sid, name, tel)
/// A shop that is not connected, or does not answer within the hub's call
/// timeout, gets a clear page at once; no request waits without limit.
class LandingServer : public QObject {
    Q_OBJECT
public:
    struct Options {
        std::string linkKey{kQrLinkKey}; ///< the key shared with the shops' links
        /// Offer the development identity form. Without it (and without a
        /// production identity provider) the page says that sign-in through
        /// WeChat is not set up.
        bool devIdentity = false;
        int sessionMinutes = 10;
        int maxSessions = 10000;
        int maxConnections = 256;
        int idleTimeoutMs = 15000;
    };

    LandingServer(RelayHub &hub, Options options, QObject *parent = nullptr);
    ~LandingServer() override;

    bool listen(const QHostAddress &address, quint16 port, const QSslConfiguration *tls = nullptr);
    quint16 port() const;
    QString errorString() const;
    int sessionCount() const { return static_cast<int>(m_sessions.size()); }

private:
    enum class Stage { ConfirmAdmin, RegisterMember, Done };
    struct Session {
        LinkRequest link;
        QString wxid;
        Stage stage = Stage::Done;
        QDeadlineTimer expires;
    };
    using Client = QPointer<QTcpSocket>;

    void onNewConnection();
    void handle(const Client &client, const HttpRequest &request);
    void respond(const Client &client, int status, const QByteArray &html);
    void showLink(const Client &client, const HttpRequest &request);
    void identify(const Client &client, const HttpRequest &request);
    void confirm(const Client &client, const HttpRequest &request);
    void registerMember(const Client &client, const HttpRequest &request);
    void startFlow(const Client &client, const LinkRequest &link, const QString &wxid);
    void showMember(const Client &client, const QString &sid);
    /// The session named by the request's sid in the given stage, or null
    /// (the client then already has its answer).
    Session *sessionFor(const Client &client, const HttpRequest &request, Stage stage);
    QString newSession(Session session);
    /// Calls the shop; on failure answers the client with the fitting page
    /// and does not run then.
    void callShop(const Client &client, const QString &mchid, const std::string &name,
                  std::vector<WireValue> args, std::function<void(const WireValue &)> then);

    RelayHub &m_hub;
    Options m_options;
    QTcpServer *m_server = nullptr;
    QHash<QString, Session> m_sessions;
    int m_connections = 0;
};

} // namespace tallyon::relayserver
