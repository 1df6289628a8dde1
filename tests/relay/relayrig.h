// RelayRig: a scratch shop database, the reference relay and landing page on
// loopback ports, the shop's relay link, and a small HTTP client acting as
// the phone.
#pragma once

#include "landingserver.h"
#include "relayconnection.h"
#include "relayhub.h"
#include "relaytestsupport.h"
#include "testdb.h"
#include "tokenstore.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <memory>
#include <string>
#include <vector>

namespace tallyon::test {

/// A notice as the data service (or the link) reported it.
struct Notice {
    NoticeKind kind;
    std::string text;
    bool operator==(const Notice &) const = default;
};

/// An answer as the phone sees it.
struct Page {
    int status = 0;
    QString body;
};

/// What a phone does: GET and POST with a few seconds' patience.
class Phone {
public:
    Page get(const QString &url) { return finish(m_net.get(QNetworkRequest(QUrl(url)))); }
    Page post(const QString &url, const QList<QPair<QString, QString>> &fields)
    {
        QUrlQuery form;
        for (const auto &[k, v] : fields)
            form.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
        QNetworkRequest request{QUrl(url)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
        return finish(m_net.post(request, form.query(QUrl::FullyEncoded).toLatin1()));
    }

private:
    Page finish(QNetworkReply *reply)
    {
        waitFor([reply] { return reply->isFinished(); }, 20000);
        Page page;
        page.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        page.body = QString::fromUtf8(reply->readAll());
        reply->deleteLater();
        return page;
    }
    QNetworkAccessManager m_net;
};

/// The value of a hidden form field in a page, or empty.
inline QString formField(const QString &html, const QString &name)
{
    const QString marker = QStringLiteral("name=\"%1\" value=\"").arg(name);
    const qsizetype at = html.indexOf(marker);
    if (at < 0)
        return {};
    const qsizetype start = at + marker.size();
    return html.mid(start, html.indexOf(QLatin1Char('"'), start) - start);
}

/// The whole set-up. The shop's link starts only on connectShop().
struct RelayRig {
    static constexpr const char *kMchid = "3A7F01C2";
    static constexpr const char *kToken = "test-token-5f0c";

    explicit RelayRig(bool devIdentity = true, int callTimeoutMs = 3000)
    {
        factory = std::make_unique<DataServiceFactory>(
            db.factory([this](NoticeKind kind, const std::string &text) { notices.push_back({kind, text}); }));
        tokens.add(QString::fromLatin1(kMchid), QString::fromLatin1(kToken));
        relayserver::RelayHub::Options hubOptions;
        hubOptions.callTimeoutMs = callTimeoutMs;
        hub = std::make_unique<relayserver::RelayHub>(tokens, hubOptions);
        hub->listen(QHostAddress::LocalHost, 0);
        relayserver::LandingServer::Options webOptions;
        webOptions.devIdentity = devIdentity;
        web = std::make_unique<relayserver::LandingServer>(*hub, webOptions);
        web->listen(QHostAddress::LocalHost, 0);
    }

    RelaySettings shopSettings(const QString &token = QString::fromLatin1(kToken)) const
    {
        RelaySettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = hub->port();
        s.token = token;
        s.landingPage = landingPage();
        return s;
    }

    static RelayTimings fastTimings()
    {
        RelayTimings t;
        t.firstAttemptMs = 1;
        t.retryMs = 50;
        t.unlockMs = 1;
        t.attemptTimeoutMs = 2000;
        return t;
    }

    /// Starts the shop's link and waits until the relay has it registered.
    bool connectShop(const QString &token = QString::fromLatin1(kToken))
    {
        shop = std::make_unique<RelayConnection>(
            shopSettings(token), *factory, kMchid,
            [this](NoticeKind kind, const std::string &text) { notices.push_back({kind, text}); }, nullptr, fastTimings());
        shop->start();
        return waitFor([this] {
            return hub->isRegistered(QString::fromLatin1(kMchid)) && shop->state() == RelayConnection::State::Connected;
        });
    }

    QString landingPage() const { return QStringLiteral("http://127.0.0.1:%1").arg(web->port()); }

    /// Runs SQL on the shop's database directly.
    int execute(const std::string &sql) { return factory->create()->execute(sql); }
    std::string scalar(const std::string &sql)
    {
        const DataPacket p = factory->create()->query(sql);
        return p.rows.empty() ? std::string("<none>") : valueToText(p.rows[0][0]);
    }

    /// First member: the network objects below need the application object.
    struct AppFirst {
        AppFirst() { ensureCoreApp(); }
    } appFirst;
    TestDb db;
    std::unique_ptr<DataServiceFactory> factory;
    std::vector<Notice> notices;
    relayserver::TokenStore tokens;
    std::unique_ptr<relayserver::RelayHub> hub;
    std::unique_ptr<relayserver::LandingServer> web;
    std::unique_ptr<RelayConnection> shop;
    Phone phone;
};

} // namespace tallyon::test
