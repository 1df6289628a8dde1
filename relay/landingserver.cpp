// LandingServer: HTTP handling, sessions and the four scan flows (sign-in,
// identify, administrator registration, member card and self-registration).
#include "landingserver.h"

#include "landingpages.h"
#include "listening.h"
#include "relayhub.h"
#include "sqltext.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

namespace tallyon::relayserver {

namespace LandingSql {

std::string quote(const QString &text)
{
    // Every value put into the statements below passes through sqlTextLiteral as UTF-8 text.
    return sqlTextLiteral(text.toStdString());
}

std::string memberCard(const QString &wxid)
{
    // TOP 1 with ORDER BY row_id picks the earliest card of the identifier. showMember reads the
    // columns cus_name and balances from that row.
    return "SELECT TOP 1 cus_name,balances FROM wxVIPcard WHERE wxid=" + quote(wxid) + " ORDER BY row_id";
}

std::string insertMember(const QString &wxid, const QString &name, const QString &tel)
{
    // A new card starts at balance 0, and Now() is evaluated by the shop's database, not here.
    return "INSERT INTO wxVIPcard(wxid,cus_name,cus_tel,balances,regdate)VALUES(" + quote(wxid) + "," + quote(name)
           + "," + quote(tel) + ",0,Now())";
}

std::string insertOperator(const QString &wxid)
{
    // authid 1: an administrator; verifycode reports such a user as 2.
    return "INSERT INTO WXuser(wxid,authid,invalid)VALUES(" + quote(wxid) + ",1,0)";
}

} // namespace LandingSql

namespace LandingInput {

bool isWxid(const QString &text)
{
    // The anchors make the whole text match: 1 to 64 ASCII letters, digits, underscores or
    // hyphens. The pattern is built once and shared by all calls.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return shape.match(text).hasMatch();
}

bool isMemberName(const QString &text)
{
    const QString t = text.trimmed();
    // The length is counted in UTF-16 units, so 20 Chinese characters fit, while a character
    // outside the Basic Multilingual Plane counts as two.
    if (t.isEmpty() || t.size() > 20)
        return false;
    // Control and format characters, which are invisible in a name, make it invalid.
    for (const QChar c : t)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            return false;
    return true;
}

bool isPhone(const QString &text)
{
    // An empty text matches, so the phone field may be left blank.
    static const QRegularExpression shape(QStringLiteral("^[0-9+\\- ]{0,20}$"));
    return shape.match(text).hasMatch();
}

} // namespace LandingInput

namespace {

QByteArray reason(int status)
{
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 410: return "Gone";
    case 413: return "Payload Too Large";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    }
    // An unlisted status keeps its number and only gets this generic phrase.
    return "Error";
}

QByteArray invalidLinkPage()
{
    return LandingPages::message(QStringLiteral("二维码无效"), QStringLiteral("无法识别此二维码，请重新扫码。"));
}

QByteArray expiredSessionPage()
{
    return LandingPages::message(QStringLiteral("页面已过期"), QStringLiteral("请重新扫描二维码。"));
}

} // namespace

LandingServer::LandingServer(RelayHub &hub, Options options, QObject *parent)
    : QObject(parent), m_hub(hub), m_options(std::move(options))
{
}

LandingServer::~LandingServer() = default;

bool LandingServer::listen(const QHostAddress &address, quint16 port, const QSslConfiguration *tls)
{
    // A second listen replaces the earlier server and its connection.
    delete m_server;
    m_server = makeListeningServer(this, tls);
    connect(m_server, &QTcpServer::pendingConnectionAvailable, this, &LandingServer::onNewConnection);
    return m_server->listen(address, port);
}

quint16 LandingServer::port() const { return m_server ? m_server->serverPort() : 0; }

QString LandingServer::errorString() const { return m_server ? m_server->errorString() : QString(); }

void LandingServer::onNewConnection()
{
    // Every waiting connection is taken in one signal, not just one.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        if (m_connections >= m_options.maxConnections) {
            // Refused sockets get no response, and m_connections counts only sockets that were
            // accepted.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connections;
        // Parented to the server, so any socket still open is deleted with it.
        socket->setParent(this);
        // Shared by the readyRead lambda, so each connection has its own parser that lives as long
        // as that connection.
        auto parser = std::make_shared<HttpRequestParser>();
        const Client client = socket;
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            --m_connections;
            socket->deleteLater();
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, client, parser] {
            if (!client)
                return;
            // Bytes are always read, so data that arrives after the request is drained and thrown
            // away instead of piling up.
            const QByteArray bytes = client->readAll();
            // One request per connection: bytes after it are ignored.
            if (client->property("answered").toBool() || client->property("busy").toBool())
                return;
            switch (parser->feed(bytes)) {
            case HttpRequestParser::Status::NeedMore: return;
            case HttpRequestParser::Status::Failed:
                // The page goes out with the parser's own status: 400, 413, 431 or 501.
                respond(client, parser->errorStatus(),
                        LandingPages::message(QStringLiteral("请求无效"), QStringLiteral("无法处理此请求。")));
                return;
            case HttpRequestParser::Status::Complete:
                // Busy is set before handling, so bytes that arrive while a shop call is pending
                // are not fed to the parser.
                client->setProperty("busy", true);
                handle(client, parser->request());
                return;
            }
        });
        // Slow or silent clients are dropped; a shop call in progress has its
        // own, shorter limit, so a page is always answered before this.
        QTimer::singleShot(m_options.idleTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void LandingServer::respond(const Client &client, int status, const QByteArray &html)
{
    // The answered property lets only the first response through. A shop reply that comes after a
    // timeout or error page is dropped.
    if (!client || client->property("answered").toBool())
        return;
    client->setProperty("answered", true);
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n";
    head += "Content-Type: text/html; charset=utf-8\r\n";
    // The length is the byte count of the UTF-8 body.
    head += "Content-Length: " + QByteArray::number(html.size()) + "\r\n";
    head += "Cache-Control: no-store\r\n";
    // No scripts or other resources load, only inline styles. Forms may post only to this origin,
    // and the page cannot be framed.
    head += "Content-Security-Policy: default-src 'none'; style-src 'unsafe-inline'; form-action 'self'; "
            "frame-ancestors 'none'\r\n";
    head += "X-Content-Type-Options: nosniff\r\n";
    head += "Referrer-Policy: no-referrer\r\n";
    head += "Connection: close\r\n\r\n";
    client->write(head + html);
    // After the write, the client is disconnected; the disconnected handler then lowers the count
    // and deletes the socket.
    client->disconnectFromHost();
}

void LandingServer::handle(const Client &client, const HttpRequest &request)
{
    // Methods are compared exactly. A known path with the wrong method gets 405, and any other
    // path gets 404.
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    if (request.path == QStringLiteral("/") && get)
        showLink(client, request);
    else if (request.path == QStringLiteral("/identify") && post)
        identify(client, request);
    else if (request.path == QStringLiteral("/confirm") && post)
        confirm(client, request);
    else if (request.path == QStringLiteral("/register") && post)
        registerMember(client, request);
    else if (request.path == QStringLiteral("/") || request.path == QStringLiteral("/identify")
             || request.path == QStringLiteral("/confirm") || request.path == QStringLiteral("/register"))
        respond(client, 405, LandingPages::message(QStringLiteral("请求无效"), QStringLiteral("无法处理此请求。")));
    else
        respond(client, 404, LandingPages::message(QStringLiteral("页面不存在"), QStringLiteral("请扫描商户的二维码。")));
}

void LandingServer::showLink(const Client &client, const HttpRequest &request)
{
    // readLink, given the link key, yields either the parsed link or nothing; both cases without a
    // link give the invalid-link page.
    const QString str = request.query.queryItemValue(QStringLiteral("str"), QUrl::FullyDecoded);
    const std::optional<LinkRequest> link = readLink(str.toStdString(), m_options.linkKey);
    if (!link) {
        respond(client, 400, invalidLinkPage());
        return;
    }
    // An offline shop is reported before any form is shown, so the phone does not fill in a form
    // that can only fail.
    if (!m_hub.isRegistered(QString::fromStdString(link->mchid))) {
        respond(client, 503, LandingPages::message(QStringLiteral("商户未连接"),
                                                   QStringLiteral("该商户的电脑目前没有连接，请稍后再试。")));
        return;
    }
    // The identity step. A production deployment sends the phone through
    // WeChat's OAuth here and continues with the identifier it returns.
    if (!m_options.devIdentity) {
        respond(client, 501, LandingPages::message(QStringLiteral("未配置微信身份验证"),
                                                   QStringLiteral("此服务器尚未配置微信网页授权。")));
        return;
    }
    // The decoded str goes into the form, so identify can check the same link again.
    respond(client, 200, LandingPages::identityForm(str));
}

void LandingServer::identify(const Client &client, const HttpRequest &request)
{
    // Without the development identity, this path answers like an unknown page.
    if (!m_options.devIdentity) {
        respond(client, 404, LandingPages::message(QStringLiteral("页面不存在"), QStringLiteral("请扫描商户的二维码。")));
        return;
    }
    // The link is checked again from the posted field, so the form cannot be reused with a
    // different link.
    const std::optional<LinkRequest> link = readLink(request.field(QStringLiteral("str")).toStdString(), m_options.linkKey);
    if (!link) {
        respond(client, 400, invalidLinkPage());
        return;
    }
    // The identifier is trimmed first and then must match the whole pattern.
    const QString wxid = request.field(QStringLiteral("wxid")).trimmed();
    if (!LandingInput::isWxid(wxid)) {
        respond(client, 400, LandingPages::message(QStringLiteral("身份无效"), QStringLiteral("微信识别码格式不正确。")));
        return;
    }
    startFlow(client, *link, wxid);
}

void LandingServer::startFlow(const Client &client, const LinkRequest &link, const QString &wxid)
{
    const QString mchid = QString::fromStdString(link.mchid);
    const std::string code = link.code;
    const std::string id = wxid.toStdString();

    // The link code picks the flow: "1" sign-in, "-1" sending the identity, "0" member card, and
    // any other code an administrator access code.
    if (code == "1") {
        callShop(client, mchid, "verifycode", {code, id}, [this, client](const WireValue &v) {
            // Only 0 means refused; any other result counts as a successful sign-in.
            if (valueToInt(toValue(v)) == 0)
                respond(client, 200, LandingPages::message(QStringLiteral("登录未授权"),
                                                           QStringLiteral("您不是本店已授权的管理员。")));
            else
                respond(client, 200, LandingPages::message(QStringLiteral("登录成功"),
                                                           QStringLiteral("请查看电脑屏幕。")));
        });
        return;
    }
    if (code == "-1") {
        // The shop's result is ignored, and every successful call gets the same page.
        callShop(client, mchid, "verifycode", {code, id}, [this, client](const WireValue &) {
            respond(client, 200, LandingPages::message(QStringLiteral("身份已发送"),
                                                       QStringLiteral("已把您的微信身份发送到收银电脑，请查看电脑屏幕。")));
        });
        return;
    }
    if (code == "0") {
        // The member flow needs no shop call to start: the session is made first and showMember
        // asks the shop for the card.
        Session session;
        session.link = link;
        session.wxid = wxid;
        session.stage = Stage::RegisterMember;
        const QString sid = newSession(std::move(session));
        // An empty id means the session table is full.
        if (sid.isEmpty()) {
            respond(client, 503, LandingPages::message(QStringLiteral("服务繁忙"), QStringLiteral("请稍后再试。")));
            return;
        }
        showMember(client, sid);
        return;
    }
    // A fresh access code: administrator registration.
    callShop(client, mchid, "verifycode", {code, id}, [this, client, link, wxid](const WireValue &v) {
        // 1 opens a ConfirmAdmin session and the confirm page, 0 means the code is spent, and any
        // other value (an administrator is reported as 2) means already registered.
        const std::int64_t val = valueToInt(toValue(v));
        if (val == 1) {
            Session session;
            session.link = link;
            session.wxid = wxid;
            session.stage = Stage::ConfirmAdmin;
            const QString sid = newSession(std::move(session));
            if (sid.isEmpty())
                respond(client, 503, LandingPages::message(QStringLiteral("服务繁忙"), QStringLiteral("请稍后再试。")));
            else
                respond(client, 200, LandingPages::adminConfirm(sid));
        } else if (val == 0) {
            respond(client, 200, LandingPages::message(QStringLiteral("二维码已失效"),
                                                       QStringLiteral("此二维码已过期或已被使用，或您的账号未获授权。")));
        } else {
            respond(client, 200, LandingPages::message(QStringLiteral("您已是管理员"),
                                                       QStringLiteral("您已经是本店的管理员，无需再次注册。")));
        }
    });
}

void LandingServer::showMember(const Client &client, const QString &sid)
{
    // The session was just created, so it exists. The lambda captures sid by value, not this
    // reference, because the hash may change before the shop answers.
    const Session &s = m_sessions[sid];
    callShop(client, QString::fromStdString(s.link.mchid), "getjson", {LandingSql::memberCard(s.wxid)},
             [this, client, sid](const WireValue &v) {
                 // The shop's text is percent-decoded and parsed as a JSON array. A parse failure
                 // or a non-array gives an empty array, and that shows the registration form.
                 const QByteArray json = QByteArray::fromPercentEncoding(QByteArray::fromStdString(valueToText(toValue(v))));
                 const QJsonArray rows = QJsonDocument::fromJson(json).array();
                 if (rows.isEmpty()) {
                     respond(client, 200, LandingPages::memberForm(sid));
                     return;
                 }
                 // A member already: the card, and the session is spent.
                 m_sessions.remove(sid);
                 const QJsonObject row = rows.first().toObject();
                 const QJsonValue balance = row.value(QStringLiteral("balances"));
                 // Balances may arrive as a string or a number. A non-numeric string reads as 0,
                 // and 'f' with 2 gives, for example, 12.5 as "12.50".
                 const double amount = balance.isString() ? balance.toString().toDouble() : balance.toDouble();
                 respond(client, 200, LandingPages::memberCard(row.value(QStringLiteral("cus_name")).toString(),
                                                               QString::number(amount, 'f', 2)));
             });
}

LandingServer::Session *LandingServer::sessionFor(const Client &client, const HttpRequest &request, Stage stage)
{
    const QString sid = request.field(QStringLiteral("sid"));
    const auto it = m_sessions.find(sid);
    // A missing, expired or wrong-stage session all get 410. Only an expired one is removed here;
    // a spent one stays until newSession prunes it.
    if (it == m_sessions.end() || it->expires.hasExpired() || it->stage != stage) {
        if (it != m_sessions.end() && it->expires.hasExpired())
            m_sessions.erase(it);
        respond(client, 410, expiredSessionPage());
        return nullptr;
    }
    // The pointer is valid only until the hash changes, which is why callers copy the session
    // before calling the shop.
    return &it.value();
}

void LandingServer::confirm(const Client &client, const HttpRequest &request)
{
    Session *s = sessionFor(client, request, Stage::ConfirmAdmin);
    if (!s)
        return;
    // Spent before the call, so a second press cannot register twice.
    s->stage = Stage::Done;
    // This copy goes into the callbacks, which run after the hash may have changed.
    const Session session = *s;
    const QString mchid = QString::fromStdString(session.link.mchid);
    callShop(client, mchid, "finishcode", {session.link.code, session.wxid.toStdString()},
             [this, client, mchid, session](const WireValue &v) {
                 // A result below 1 means the code was used or withdrawn, and no operator row is
                 // written.
                 if (valueToInt(toValue(v)) < 1) {
                     respond(client, 200, LandingPages::message(QStringLiteral("二维码已失效"),
                                                                QStringLiteral("此二维码已被使用或已作废。")));
                     return;
                 }
                 callShop(client, mchid, "execute", {LandingSql::insertOperator(session.wxid)},
                          [this, client](const WireValue &) {
                              // The execute result is not checked; any successful call reports
                              // success.
                              respond(client, 200, LandingPages::message(QStringLiteral("注册成功"),
                                                                         QStringLiteral("您已成为本店的系统管理员。")));
                          });
             });
}

void LandingServer::registerMember(const Client &client, const HttpRequest &request)
{
    // The id is read here as well so a validation error can show the form again with the same
    // session. The stage has not changed yet, so that form can be posted again.
    const QString sid = request.field(QStringLiteral("sid"));
    Session *s = sessionFor(client, request, Stage::RegisterMember);
    if (!s)
        return;
    const QString name = request.field(QStringLiteral("name")).trimmed();
    const QString tel = request.field(QStringLiteral("tel")).trimmed();
    if (!LandingInput::isMemberName(name)) {
        respond(client, 200, LandingPages::memberForm(sid, QStringLiteral("请填写姓名（最多20个字）。")));
        return;
    }
    if (!LandingInput::isPhone(tel)) {
        respond(client, 200, LandingPages::memberForm(sid, QStringLiteral("电话只能包含数字、+ 和 -。")));
        return;
    }
    // The session is spent before any call, as in confirm, so a second submit gets 410.
    s->stage = Stage::Done;
    const Session session = *s;
    const QString mchid = QString::fromStdString(session.link.mchid);
    // Checked again: the same phone may have registered from another page.
    callShop(client, mchid, "getjson", {LandingSql::memberCard(session.wxid)},
             [this, client, mchid, session, name, tel](const WireValue &existing) {
                 // Any non-empty text from getjson counts as an existing card, and nothing is
                 // inserted.
                 if (!valueToText(toValue(existing)).empty()) {
                     respond(client, 200, LandingPages::message(QStringLiteral("您已是会员"),
                                                                QStringLiteral("此微信已注册会员卡。")));
                     return;
                 }
                 callShop(client, mchid, "execute", {LandingSql::insertMember(session.wxid, name, tel)},
                          [this, client, mchid, session, name](const WireValue &) {
                              // Tell the shop, whose self-registration screen shows it.
                              callShop(client, mchid, "verifycode", {std::string("-2"), session.wxid.toStdString()},
                                       [this, client, name](const WireValue &) {
                                           // The new card shows 0.00, matching the 0 balance that
                                           // insertMember writes.
                                           respond(client, 200, LandingPages::memberCard(name, QStringLiteral("0.00")));
                                       });
                          });
             });
}

QString LandingServer::newSession(Session session)
{
    // Expired sessions are removed on every creation, so the limit below counts only live ones,
    // spent sessions included until they expire.
    for (auto it = m_sessions.begin(); it != m_sessions.end();)
        it = it->expires.hasExpired() ? m_sessions.erase(it) : std::next(it);
    if (m_sessions.size() >= m_options.maxSessions)
        return {};
    QByteArray bytes(16, '\0');
    // 16 bytes from the system generator, written as 32 hex characters.
    for (char &b : bytes)
        b = static_cast<char>(QRandomGenerator::system()->bounded(256));
    const QString sid = QString::fromLatin1(bytes.toHex());
    // The expiry counts from creation and is never extended by later use.
    session.expires = QDeadlineTimer(std::chrono::minutes(m_options.sessionMinutes));
    m_sessions.insert(sid, std::move(session));
    return sid;
}

void LandingServer::callShop(const Client &client, const QString &mchid, const std::string &name,
                             std::vector<WireValue> args, std::function<void(const WireValue &)> then)
{
    m_hub.callShop(mchid, name, std::move(args), [this, client, then = std::move(then)](const CallOutcome &o) {
        // If the client is gone, the outcome is dropped.
        if (!client)
            return;
        if (o.ok) {
            then(o.value);
        } else if (o.error == "not connected" || o.error == "connection closed") {
            respond(client, 503, LandingPages::message(QStringLiteral("商户未连接"),
                                                       QStringLiteral("该商户的电脑目前没有连接，请稍后再试。")));
        } else if (o.error == "timeout") {
            respond(client, 504, LandingPages::message(QStringLiteral("商户无响应"),
                                                       QStringLiteral("商户的电脑没有及时响应，请稍后再试。")));
        } else {
            // The shop's own error text stays in the shop; the phone gets a
            // plain page.
            respond(client, 502, LandingPages::message(QStringLiteral("处理失败"),
                                                       QStringLiteral("商户的电脑无法完成此操作，请稍后再试。")));
        }
    });
}

} // namespace tallyon::relayserver
