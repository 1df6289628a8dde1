// The shop's relay link against the reference relay: registration, refusal,
// relay down, session lock and unlock, TLS with a configured CA.
#include "relayfailure.h"
#include "relayrig.h"

#include <QDateTime>
#include <QFile>
#include <QSslKey>

#include <gtest/gtest.h>

namespace tallyon {
namespace {

using test::RelayRig;
using State = RelayConnection::State;

// Directory of test certificates, keys and CA files, fixed from the source tree at build time.
const QString kData = QStringLiteral(TALLYON_SOURCE_DIR "/tests/relay/data/");

TEST(RelayConnection, ErrorLineAndDefaultsAreTheProgramsOwn)
{
    const QDateTime when(QDate(2024, 5, 1), QTime(9, 3, 7));
    // errorLine puts the date and time as "yyyy-MM-dd HH:mm:ss" directly before "ErrorEvent:",
    // then the code and CRLF, with no separator; for example 1 May 2024 9:03:07 with code 5 gives
    // "2024-05-01 09:03:07ErrorEvent:5\r\n".
    EXPECT_EQ(RelayConnection::errorLine(when, 0), "2024-05-01 09:03:07ErrorEvent:0\r\n");
    EXPECT_EQ(RelayConnection::errorLine(when, 5), "2024-05-01 09:03:07ErrorEvent:5\r\n");
    EXPECT_EQ(RelayConnection::registeredUserId(), "\xE4\xBC\x9A\xE5\x91\x98\xE5\x8D\xA1\xE7\xAE\xA1\xE7\x90\x86");
    // The size check pins the id at 15 bytes, not 15 characters.
    EXPECT_EQ(RelayConnection::registeredUserId().size(), 15u);

    test::ensureCoreApp();
    test::TestDb db;
    const DataServiceFactory factory = db.factory();
    // Default settings have no Host, yet start still arms the retry timer. The first attempt waits
    // 2000 ms, unlike the default retryMs of 3000, and unlocking a session that was never locked
    // leaves that interval unchanged.
    RelayConnection link(RelaySettings{}, factory, RelayRig::kMchid, {});
    EXPECT_FALSE(link.isRetryArmed());
    link.start();
    EXPECT_TRUE(link.isRetryArmed());
    EXPECT_EQ(link.retryInterval(), 2000) << "the first attempt comes 2 s after start";
    link.sessionUnlocked();
    EXPECT_EQ(link.retryInterval(), 2000);
    const RelayTimings defaults;
    EXPECT_EQ(defaults.retryMs, 3000);
}

TEST(RelayConnection, RegistersADataServiceUnderTheMerchantId)
{
    RelayRig rig;
    ASSERT_TRUE(rig.connectShop());
    EXPECT_EQ(rig.shop->state(), State::Connected);
    EXPECT_TRUE(rig.shop->isConnected());
    // Connecting does not stop the timer at once; its next tick sees the connection and stops it,
    // hence the wait of up to 2 s.
    ASSERT_TRUE(test::waitFor([&] { return !rig.shop->isRetryArmed(); }, 2000))
        << "once connected the next tick stops the timer";

    // The relay reaches the registered object with its identity.
    std::vector<std::string> got;
    // The hub calls three operations on the object the shop registered under its merchant id.
    // Replies arrive asynchronously and each is turned into text; the index checks below assume
    // they come back in call order.
    for (const char *op : {"username", "userID", "hellword"})
        rig.hub->callShop(QString::fromLatin1(RelayRig::kMchid), op, {},
                          [&](const CallOutcome &o) { got.push_back(valueToText(toValue(o.value))); });
    ASSERT_TRUE(test::waitFor([&] { return got.size() == 3; }));
    EXPECT_EQ(got[0], RelayRig::kMchid);
    EXPECT_EQ(got[1], RelayConnection::registeredUserId());
    EXPECT_EQ(got[2], "hellwordrdm111222");
    EXPECT_TRUE(rig.notices.empty());
}

TEST(RelayConnection, RefusedRegistrationClosesAndRetries)
{
    RelayRig rig;
    int refusals = 0;
    // The shop uses a token the relay does not know, so every registration attempt is refused.
    // Counting three refused signals shows the link keeps retrying under the fast timings.
    rig.shop = std::make_unique<RelayConnection>(rig.shopSettings(QStringLiteral("wrong-token")), *rig.factory,
                                                 RelayRig::kMchid, [&](NoticeKind k, const std::string &t) {
                                                     rig.notices.push_back({k, t});
                                                 }, nullptr, RelayRig::fastTimings());
    QObject::connect(rig.shop.get(), &RelayConnection::refused, [&] { ++refusals; });
    rig.shop->start();
    ASSERT_TRUE(test::waitFor([&] { return refusals >= 3; }));
    EXPECT_FALSE(rig.hub->isRegistered(QString::fromLatin1(RelayRig::kMchid)));
    EXPECT_TRUE(rig.notices.empty()) << "a refusal is no socket error: no notice";
    // Between refusals the link is either waiting on its timer or in the middle of an attempt,
    // never disconnected with nothing armed.
    EXPECT_TRUE(rig.shop->isRetryArmed() || rig.shop->state() != State::Disconnected);
}

TEST(RelayConnection, RelayDownPostsErrorNoticesAndKeepsTrying)
{
    RelayRig rig;
    const RelaySettings settings = rig.shopSettings();
    // Settings are taken first so the shop still dials the old port, then the web server and hub
    // are destroyed so that port refuses connections.
    rig.web.reset();
    rig.hub.reset(); // nothing listens on the relay's port any more
    rig.shop = std::make_unique<RelayConnection>(settings, *rig.factory, RelayRig::kMchid,
                                                 [&](NoticeKind k, const std::string &t) { rig.notices.push_back({k, t}); },
                                                 nullptr, RelayRig::fastTimings());
    rig.shop->start();
    ASSERT_TRUE(test::waitFor([&] { return rig.notices.size() >= 3; }));
    for (const test::Notice &n : rig.notices) {
        EXPECT_EQ(n.kind, NoticeKind::LinkError);
        // Each notice must be an errorLine carrying the numeric value of ConnectionRefusedError;
        // the 19 leading characters are the "yyyy-MM-dd HH:mm:ss" stamp (10 for the date, 1 space,
        // 8 for the time).
        const std::string expectedTail =
            "ErrorEvent:" + std::to_string(int(QAbstractSocket::ConnectionRefusedError)) + "\r\n";
        EXPECT_TRUE(n.text.size() > expectedTail.size()
                    && n.text.compare(n.text.size() - expectedTail.size(), expectedTail.size(), expectedTail) == 0)
            << n.text;
        EXPECT_EQ(n.text.size(), 19 + expectedTail.size()) << "date and time, then the event";
    }
    EXPECT_EQ(rig.shop->state(), State::Disconnected);
    EXPECT_TRUE(rig.shop->isRetryArmed());
    // After failed attempts the interval is 50 ms, not the 2000 ms first delay.
    EXPECT_EQ(rig.shop->retryInterval(), 50);
}

TEST(RelayConnection, RelayRestartIsFollowedByANewRegistration)
{
    RelayRig rig;
    ASSERT_TRUE(rig.connectShop());
    // The port is kept so a new hub can listen where the shop keeps dialing.
    const quint16 port = rig.hub->port();
    rig.web.reset();
    rig.hub.reset();
    ASSERT_TRUE(test::waitFor([&] { return !rig.shop->isConnected(); }));
    ASSERT_TRUE(test::waitFor([&] { return !rig.notices.empty(); }));
    EXPECT_EQ(rig.notices.front().kind, NoticeKind::LinkError);

    // The new hub reuses the same token store, so the shop's token is still accepted and it can
    // register again without being restarted.
    rig.hub = std::make_unique<relayserver::RelayHub>(rig.tokens);
    ASSERT_TRUE(rig.hub->listen(QHostAddress::LocalHost, port));
    EXPECT_TRUE(test::waitFor([&] { return rig.hub->isRegistered(QString::fromLatin1(RelayRig::kMchid)); }));
}

TEST(RelayConnection, SessionLockClosesAndUnlockReconnects)
{
    RelayRig rig;
    ASSERT_TRUE(rig.connectShop());
    ASSERT_TRUE(test::waitFor([&] { return !rig.shop->isRetryArmed(); }, 2000));

    // Locking closes the link on purpose; the hub must drop the registration, and no retry is
    // armed.
    rig.shop->sessionLocked();
    EXPECT_FALSE(rig.shop->isConnected());
    ASSERT_TRUE(test::waitFor([&] { return !rig.hub->isRegistered(QString::fromLatin1(RelayRig::kMchid)); }));
    EXPECT_FALSE(rig.shop->isRetryArmed()) << "locking arms nothing";
    // The predicate is never true, so this just waits 200 ms, giving any stray retry time to fire
    // before the state is checked.
    test::waitFor([] { return false; }, 200);
    EXPECT_EQ(rig.shop->state(), State::Disconnected) << "no attempt while locked";
    EXPECT_TRUE(rig.notices.empty()) << "closing on purpose is no error";

    // Unlocking arms the timer at once, and registration follows without restarting the link.
    rig.shop->sessionUnlocked();
    EXPECT_TRUE(rig.shop->isRetryArmed());
    EXPECT_TRUE(test::waitFor([&] { return rig.hub->isRegistered(QString::fromLatin1(RelayRig::kMchid)); }));
}

// Server-side TLS settings from the test certificate and RSA key, asking no certificate of the
// client. The open results are not checked, so a missing file yields an empty certificate or key.
QSslConfiguration serverTls()
{
    QFile certFile(kData + QStringLiteral("server.pem"));
    QFile keyFile(kData + QStringLiteral("server.key"));
    certFile.open(QIODevice::ReadOnly);
    keyFile.open(QIODevice::ReadOnly);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificateChain(QSslCertificate::fromDevice(&certFile, QSsl::Pem));
    config.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    return config;
}

TEST(RelayConnection, TlsVerifiesTheRelayAgainstTheConfiguredCa)
{
    // Qt without a TLS backend cannot run these cases.
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    struct Case {
        const char *what;
        QString host;
        QString caFile;
        bool registers;
        const char *reasonWord; ///< in the header's reason when it fails
    };
    // A trusted CA must let the shop register; an unrelated CA or a missing CA file must fail, and
    // each failure's reason text must contain the case's reasonWord.
    const std::vector<Case> cases = {
        {"right CA", QStringLiteral("localhost"), kData + QStringLiteral("ca.pem"), true, ""},
        {"unrelated CA", QStringLiteral("localhost"), kData + QStringLiteral("other-ca.pem"), false, "证书不被信任"},
        {"CA file missing", QStringLiteral("localhost"), kData + QStringLiteral("missing.pem"), false, "CaFile"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        RelayRig rig;
        const QSslConfiguration tls = serverTls();
        ASSERT_TRUE(rig.hub->listen(QHostAddress::LocalHost, 0, &tls));
        RelaySettings settings = rig.shopSettings();
        settings.host = c.host;
        settings.caFile = c.caFile;
        // TLS is forced here because the host is loopback, and the loopback rule does not by
        // itself require TLS.
        settings.tls = RelaySettings::TlsMode::Always;
        rig.shop = std::make_unique<RelayConnection>(settings, *rig.factory, RelayRig::kMchid,
                                                     [&](NoticeKind k, const std::string &t) { rig.notices.push_back({k, t}); },
                                                     nullptr, RelayRig::fastTimings());
        rig.shop->start();
        if (c.registers) {
            EXPECT_TRUE(test::waitFor([&] { return rig.hub->isRegistered(QString::fromLatin1(RelayRig::kMchid)); }));
            EXPECT_TRUE(rig.notices.empty());
        } else {
            ASSERT_TRUE(test::waitFor([&] { return !rig.notices.empty(); }));
            EXPECT_EQ(rig.notices.front().kind, NoticeKind::LinkError);
            EXPECT_FALSE(rig.hub->isRegistered(QString::fromLatin1(RelayRig::kMchid)));
            // The header's reason names what the shop can mend.
            const std::string line = rig.notices.front().text;
            // The code is the number after "ErrorEvent:", which is 11 characters long. It is
            // mapped back through relayFailureReason, so the notice line alone carries enough to
            // name the cause.
            const int code = std::stoi(line.substr(line.find("ErrorEvent:") + 11));
            EXPECT_TRUE(relayFailureReason(code).contains(QString::fromUtf8(c.reasonWord)))
                << relayFailureReason(code).toStdString();
        }
    }
}

TEST(RelaySettings, IniKeysDefaultsAndTheLoopbackRule)
{
    // Port 70000 is out of range, so the default 2211 is kept and the problem is named. The
    // landing page loses its trailing slash, the token loses its surrounding spaces, and the
    // non-loopback host turns TLS on.
    std::map<QString, QString> ini = {{QStringLiteral("Host"), QStringLiteral("relay.example.net")},
                                      {QStringLiteral("Port"), QStringLiteral("70000")},
                                      {QStringLiteral("LandingPage"), QStringLiteral("https://scan.example.net/")},
                                      {QStringLiteral("Token"), QStringLiteral(" abc ")}};
    const auto read = [&](const QString &key) { return ini.count(key) ? ini[key] : QString(); };
    const RelaySettings s = RelaySettings::fromIni(read);
    EXPECT_EQ(s.host, QStringLiteral("relay.example.net"));
    EXPECT_EQ(s.port, 2211) << "an impossible port is not used";
    EXPECT_EQ(s.problem, QStringLiteral("中继端口不对：Port=70000（应为 1 到 65535）")) << "and it is named";
    EXPECT_EQ(s.landingPage, QStringLiteral("https://scan.example.net"));
    EXPECT_EQ(s.token, QStringLiteral("abc"));
    EXPECT_TRUE(s.useTls()) << "a relay off loopback always gets TLS";

    // With every key empty the settings count as unset, report no problem and keep port 2211.
    const RelaySettings defaults = RelaySettings::fromIni([](const QString &) { return QString(); });
    EXPECT_FALSE(defaults.isSet()) << "no Host: no relay, nothing is tried";
    EXPECT_TRUE(defaults.problem.isEmpty());
    EXPECT_EQ(defaults.port, 2211);

    for (const char *host : {"localhost", "127.0.0.1", "127.1.2.3", "::1", "127.1", "::ffff:127.0.0.1"})
        EXPECT_TRUE(isLoopbackHost(QString::fromLatin1(host))) << host;
    for (const char *host : {"10.0.0.1", "example.com", "localhost.example.com", "::ffff:8.8.8.8", "128.0.0.1", "::2"})
        EXPECT_FALSE(isLoopbackHost(QString::fromLatin1(host))) << host;

    struct HostCase {
        const char *host;
        bool wellFormed;
    };
    // Accepted: plain names, dotted IPv4 (even the three-part "10.1.2"), and IPv6 with or without
    // a zone. Rejected: schemes, ports, empty labels, a leading hyphen, non-ASCII, spaces, octets
    // above 255, leading zeros, five parts and a doubled "::".
    const HostCase hosts[] = {
        {"relay.example.net", true}, {"10.0.0.7", true},         {"::1", true},
        {"relay-1", true},           {"http://relay.example", false}, {"relay.example:2211", false},
        {"relay..example", false},   {"-relay.example", false},  {"999.1.1.1", false},
        {"中继.example", false},      {"relay example", false},   {"10.1.2", true},
        {"fe80::1%eth0", true},      {"2001:db8::7", true},      {"01.2.3.4", false},
        {"1.2.3.4.5", false},        {"1.2.3.256", false},       {"::1::2", false},
    };
    for (const HostCase &c : hosts) {
        EXPECT_EQ(isWellFormedHost(QString::fromUtf8(c.host)), c.wellFormed) << c.host;
        // Any non-empty Host counts as set even when malformed; a bad host shows only as a
        // non-empty problem, never as an unset relay.
        const RelaySettings r = RelaySettings::fromIni([&](const QString &key) {
            return key == QStringLiteral("Host") ? QString::fromUtf8(c.host) : QString();
        });
        EXPECT_TRUE(r.isSet()) << c.host;
        EXPECT_EQ(r.problem.isEmpty(), c.wellFormed) << c.host << " " << r.problem.toStdString();
    }

    // Fresh tokens have the same 64-character length as issued ones, and two calls must differ.
    const QString token = RelaySettings::newToken();
    EXPECT_EQ(token.size(), 64);
    EXPECT_NE(token, RelaySettings::newToken());
}

} // namespace
} // namespace tallyon
