// End to end: the program's main window offscreen with the QR screens and
// its relay link, the reference relay on loopback ports, and a phone that
// reads the QR code off the screen with zbar and follows the link.
#include "frameregistry.h"
#include "landingserver.h"
#include "mainwindowfixture.h"
#include "programcontext.h"
#include "qrdecode.h"
#include "qrframe.h"
#include "qrscreens.h"
#include "relayhub.h"
#include "relayrig.h"
#include "relaywiring.h"
#include "shellevents.h"
#include "statusline.h"
#include "tallyonapplication.h"
#include "tfmmain.h"
#include "tfmshowtip.h"
#include "tfrqrcode.h"
#include "tfrregwxid.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <optional>

namespace tallyon {

/// Stands for the screens that open the QR screens and take their calls.
class ScanCaller : public QObject {
    Q_OBJECT
public:
    // Each callback is recorded as its name and the wxid, e.g. "cbWX:oPhone_01", so a test can
    // check which callback fired and with what.
    Q_INVOKABLE void cbWX(const QString &wxid) { calls << QStringLiteral("cbWX:") + wxid; }
    Q_INVOKABLE void cbReg(const QString &wxid) { calls << QStringLiteral("cbReg:") + wxid; }
    QStringList calls;
};

namespace {

using test::Page;
using test::waitFor;

// The same merchant id is given to the token store, the merchant id source and the registration
// check, so they must agree.
const char *const kMchid = "3A7F01C2";
const char *const kToken = "e2e-token";

// Runs the real main window with the QR screens against a loopback relay hub and landing page. A
// Phone reads the QR code off the screen and posts the landing page's forms.
class RelayEndToEnd : public test::MainWindowFixture {
protected:
    /// The data service's notices go where the program's go.
    std::unique_ptr<DataServiceFactory> makeServiceFactory() const override
    {
        // Notices from the data service are posted the way the program posts its own.
        return std::make_unique<DataServiceFactory>(db.factory(
            [](NoticeKind kind, const std::string &text) { postNotice(kind, QString::fromStdString(text)); }));
    }
    void registerScreens(ProgramContext &c) override { registerQrScreens(c); }
    void releaseScreens(ProgramContext &c) override { releaseQrScreens(c); }
    /// The relay and its landing page run before the window is made with
    /// the merchant id the relay knows.
    void beforeMainWindow() override
    {
        // The token is stored before the hub is built from the token store.
        tokens.add(QString::fromLatin1(kMchid), QString::fromLatin1(kToken));
        hub = std::make_unique<relayserver::RelayHub>(tokens);
        // Port 0 lets the system choose a free port; settings() and the URLs read the real port
        // back from hub and web.
        ASSERT_TRUE(hub->listen(QHostAddress::LocalHost, 0));
        relayserver::LandingServer::Options options;
        // devIdentity lets the /identify form take the phone's wxid as a plain field, which scan()
        // posts.
        options.devIdentity = true;
        web = std::make_unique<relayserver::LandingServer>(*hub, options);
        ASSERT_TRUE(web->listen(QHostAddress::LocalHost, 0));
        // Set before the window is made, so the QR screens use the id the hub knows.
        context->setMerchantIdSource([] { return QString::fromLatin1(kMchid); });
    }
    /// As the program does, the link starts before the window shows when a
    /// test names its settings.
    void mainWindowMade() override
    {
        // A test sets linkAtStart and then calls makeMainWindow, so the link starts as the window
        // is made, as the program does at start.
        if (linkAtStart)
            startLink(*linkAtStart);
    }
    QString programDir() const override { return QString(); }

    // The link is dropped before the window's teardown, and the landing server before the hub it
    // refers to.
    void TearDown() override
    {
        relay.reset();
        MainWindowFixture::TearDown();
        web.reset();
        hub.reset();
    }

    // Points the link at the loopback hub and landing page. The token defaults to the one the hub
    // knows; the refusal test passes another.
    RelaySettings settings(const QString &token = QString::fromLatin1(kToken)) const
    {
        RelaySettings s;
        s.host = QStringLiteral("127.0.0.1");
        s.port = hub->port();
        s.token = token;
        s.landingPage = QStringLiteral("http://127.0.0.1:%1").arg(web->port());
        return s;
    }

    /// The program's own wiring: first attempt 2 s after start.
    void startLink(const RelaySettings &s)
    {
        relay = startRelayLink(*main, s);
    }
    void startLinkWith(const RelaySettings &s, const RelayTimings &timings)
    {
        relay = startRelayLink(*main, s, timings);
    }
    // All open tips joined with '|' for failure messages.
    static QString tipTexts() { return tips().join(QLatin1Char('|')); }
    QString headerText() const
    {
        return main->findChild<QLabel *>(QStringLiteral("lblRelayStatus"))->text();
    }
    QString headerToolTip() const
    {
        return main->findChild<QLabel *>(QStringLiteral("lblRelayStatus"))->toolTip();
    }
    // Waits up to 8 s for the hub to list the merchant as registered.
    bool registered()
    {
        return waitFor([this] { return hub->isRegistered(QString::fromLatin1(kMchid)); }, 8000);
    }

    /// The link a phone reads off the overlay's picture on the screen.
    QString linkOnScreen()
    {
        // The code is decoded from the pixels of Image1 on the current overlay, the way a phone
        // would read it. Exactly one code is expected.
        auto *image = main->CurrentOverlay()->findChild<QLabel *>(QStringLiteral("Image1"));
        EXPECT_TRUE(image);
        const std::vector<std::string> found = test::decodeQr(image->grab().toImage());
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? QString() : QString::fromStdString(found.front());
    }

    /// Follows the link and passes the identity step as wxid.
    Page scan(const QString &link, const QString &wxid)
    {
        // Fetches the landing page, takes its hidden "str" field and posts it with the given wxid
        // to /identify; the page that comes back is returned.
        const Page form = phone.get(link);
        EXPECT_EQ(form.status, 200) << link.toStdString() << form.body.toStdString();
        return phone.post(QStringLiteral("http://127.0.0.1:%1/identify").arg(web->port()),
                          {{QStringLiteral("str"), test::formField(form.body, QStringLiteral("str"))},
                           {QStringLiteral("wxid"), wxid}});
    }

    // Panel1 hosts the overlays, so whether it is visible tells whether a QR screen is still open.
    QWidget *overlayPanel() const { return main->findChild<QWidget *>(QStringLiteral("Panel1")); }

    template <typename Frame>
    QWidget *openQrScreen(const std::function<Frame *(QWidget *panel)> &make)
    {
        return main->openOverlay<Frame>(make);
    }

    // The hub is built from this store, so it must outlive the hub.
    relayserver::TokenStore tokens;
    std::unique_ptr<relayserver::RelayHub> hub;
    std::unique_ptr<relayserver::LandingServer> web;
    std::unique_ptr<RelayConnection> relay;
    std::optional<RelaySettings> linkAtStart;
    test::Phone phone;
    ScanCaller caller;
};

// A scan prompt shows a code pointing at the landing page. The phone's wxid comes back through the
// relay to the caller's callback, and the prompt closes with no error.
TEST_F(RelayEndToEnd, ScanPromptDeliversThePhonesIdentifierAndCloses)
{
    startLink(settings());
    ASSERT_TRUE(registered());

    QWidget *prompt = main->ShowScanPrompt(QStringLiteral("请用微信扫码"), ScanCallback(&caller, &ScanCaller::cbWX));
    ASSERT_TRUE(prompt);
    // ShowScanPrompt opens the TfrGetWxid screen.
    EXPECT_EQ(QString::fromLatin1(prompt->metaObject()->className()), QStringLiteral("tallyon::TfrGetWxid"));
    EXPECT_TRUE(overlayPanel()->isVisible());

    const QString link = linkOnScreen();
    // The code's link is the landing page followed by "/?str=".
    EXPECT_TRUE(link.startsWith(settings().landingPage + QStringLiteral("/?str="))) << link.toStdString();
    const Page page = scan(link, QStringLiteral("oPhone_01"));
    EXPECT_TRUE(page.body.contains(QStringLiteral("身份已发送"))) << page.body.toStdString();

    // The callback arrives asynchronously through the relay, so it is waited for.
    ASSERT_TRUE(waitFor([&] { return !caller.calls.isEmpty(); }));
    EXPECT_EQ(caller.calls, QStringList{QStringLiteral("cbWX:oPhone_01")});
    EXPECT_TRUE(waitFor([&] { return !overlayPanel()->isVisible(); }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RelayEndToEnd, AdministratorRegistrationFromTheRegistrationScreen)
{
    startLink(settings());
    ASSERT_TRUE(registered());
    // The registration screen's callback is cbWX, so the new user's scan is recorded as "cbWX:"
    // plus its id.
    ASSERT_TRUE(openQrScreen<TfrQrCode>([&](QWidget *panel) {
        return new TfrQrCode(context->sharedDataService(), context->qrLinks(), main.get(),
                             ScanCallback(&caller, &ScanCaller::cbWX), panel);
    }));
    const QString link = linkOnScreen();

    Page page = scan(link, QStringLiteral("oAdmin_7"));
    // The identify page carries a sid that the confirm step needs.
    const QString sid = test::formField(page.body, QStringLiteral("sid"));
    ASSERT_FALSE(sid.isEmpty()) << page.body.toStdString();
    // The new user's scan (kind 2) calls the operators screen back and closes.
    ASSERT_TRUE(waitFor([&] { return !caller.calls.isEmpty(); }));
    EXPECT_EQ(caller.calls, QStringList{QStringLiteral("cbWX:oAdmin_7")});
    EXPECT_TRUE(waitFor([&] { return !overlayPanel()->isVisible(); }));

    // Confirming with the sid stores the scanned id in WXuser with authid 1.
    page = phone.post(QStringLiteral("http://127.0.0.1:%1/confirm").arg(web->port()), {{QStringLiteral("sid"), sid}});
    EXPECT_TRUE(page.body.contains(QStringLiteral("注册成功"))) << page.body.toStdString();
    const DataPacket rows = context->sharedDataService().query("SELECT wxid,authid FROM WXuser");
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0][0], Value{std::string("oAdmin_7")});
    EXPECT_EQ(valueToInt(rows.rows[0][1]), 1);
}

// The phone fills the register form with name and phone. The member appears in wxVIPcard under the
// scanned wxid, and the cbReg callback fires.
TEST_F(RelayEndToEnd, MemberSelfRegistrationReachesTheMemberPage)
{
    startLink(settings());
    ASSERT_TRUE(registered());
    ASSERT_TRUE(openQrScreen<TfrRegWxid>([&](QWidget *panel) {
        return new TfrRegWxid(context->sharedDataService(), context->qrLinks(), main.get(),
                              ScanCallback(&caller, &ScanCaller::cbReg), panel);
    }));
    const QString link = linkOnScreen();

    Page page = scan(link, QStringLiteral("oMember_3"));
    const QString sid = test::formField(page.body, QStringLiteral("sid"));
    ASSERT_FALSE(sid.isEmpty()) << page.body.toStdString();
    page = phone.post(QStringLiteral("http://127.0.0.1:%1/register").arg(web->port()),
                      {{QStringLiteral("sid"), sid}, {QStringLiteral("name"), QStringLiteral("赵六")},
                       {QStringLiteral("tel"), QStringLiteral("13900001111")}});
    EXPECT_EQ(page.status, 200);
    ASSERT_TRUE(waitFor([&] { return !caller.calls.isEmpty(); }));
    EXPECT_EQ(caller.calls, QStringList{QStringLiteral("cbReg:oMember_3")});
    EXPECT_TRUE(waitFor([&] { return !overlayPanel()->isVisible(); }));
    const DataPacket rows =
        context->sharedDataService().query("SELECT cus_name,cus_tel FROM wxVIPcard WHERE wxid='oMember_3'");
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0][0], Value{std::string("赵六")});
}

TEST_F(RelayEndToEnd, ScanSignInAtStartEndsWithARegisteredOperatorsScan)
{
    // oBoss is stored as a valid operator with authid 1 before the window is remade.
    context->sharedDataService().execute("INSERT INTO WXuser(wxid,authid,invalid)VALUES('oBoss',1,0)");
    // The fixture's window is dropped so a new one can be made with scan sign-in on and the link
    // started during its making.
    main.reset();
    context->shopSettings().ScanLogin = true;
    linkAtStart = settings();
    makeMainWindow();
    // ScanLogin only needs to be on while the window is made, which opens TfrQrLogin as its first
    // overlay.
    context->shopSettings().ScanLogin = false;
    ASSERT_TRUE(main->CurrentOverlay());
    EXPECT_EQ(QString::fromLatin1(main->CurrentOverlay()->metaObject()->className()),
              QStringLiteral("tallyon::TfrQrLogin"));
    ASSERT_TRUE(registered());
    // Someone without a sign-in right does not get past it.
    Page page = scan(linkOnScreen(), QStringLiteral("oNobody"));
    EXPECT_TRUE(page.body.contains(QStringLiteral("不是本店已授权的管理员")));
    EXPECT_TRUE(overlayPanel()->isVisible());

    page = scan(linkOnScreen(), QStringLiteral("oBoss"));
    EXPECT_TRUE(page.body.contains(QStringLiteral("登录成功")));
    EXPECT_TRUE(waitFor([&] { return !overlayPanel()->isVisible(); }));
    EXPECT_TRUE(errors.isEmpty());
}

// With nothing listening on the relay port, the link keeps failing while the header says why and
// the open QR screen stays. Once the hub comes back on the same ports, the link connects and a
// scan reaches the screen; stopping the hub again leaves a second screen open as well.
TEST_F(RelayEndToEnd, RelayStoppedStartedStoppedShowsInTheHeaderWhileTheQrScreenStaysUsable)
{
    const RelaySettings s = settings();
    // The ports are kept so the hub and landing page can listen on them again and match the
    // settings already given to the link.
    const quint16 relayPort = hub->port();
    const quint16 webPort = web->port();
    web.reset();
    hub.reset(); // nothing listens on the relay's port
    // The fast timings make the retries come quickly enough for the waits below.
    relay = startRelayLink(*main, s, test::RelayRig::fastTimings());
    ASSERT_TRUE(relay);
    EXPECT_EQ(main->relayStatus().state, RelayState::Connecting);
    QSignalSpy failures(relay.get(), &RelayConnection::failed);
    auto *prompt = qobject_cast<QrFrame *>(
        main->ShowScanPrompt(QStringLiteral("请用微信扫码"), ScanCallback(&caller, &ScanCaller::cbWX)));
    ASSERT_TRUE(prompt);

    // Stopped: 无法连接 with the reason; the open QR screen stays, says why
    // phones cannot reach the shop, and no box or tip appears however often
    // the link fails.
    ASSERT_TRUE(waitFor([&] { return failures.size() >= 5; }, 5000));
    // After repeated failures the state is Unreachable, and the tooltip gives the last failure's
    // reason.
    EXPECT_EQ(main->relayStatus().state, RelayState::Unreachable);
    EXPECT_TRUE(headerText().contains(QStringLiteral("中继：无法连接"))) << headerText().toStdString();
    EXPECT_TRUE(headerToolTip().contains(QStringLiteral("上次失败：")));
    EXPECT_TRUE(headerToolTip().contains(QStringLiteral("连接被拒绝：中继程序没有运行，或端口不对")))
        << headerToolTip().toStdString();
    EXPECT_FALSE(prompt->isClosed());
    EXPECT_TRUE(overlayPanel()->isVisible());
    EXPECT_EQ(main->CurrentOverlay(), prompt);
    ASSERT_TRUE(prompt->relayLine());
    EXPECT_TRUE(prompt->relayLine()->isVisible());
    EXPECT_EQ(prompt->relayLine()->text(), QStringLiteral("中继未连接：连上之前手机扫码到不了本店"));
    // While the relay line is shown, Label2 is hidden.
    EXPECT_FALSE(prompt->findChild<QLabel *>(QStringLiteral("Label2"))->isVisible()) << "the line takes its place";
    const QString link = linkOnScreen();
    EXPECT_FALSE(link.isEmpty()) << "the code is still shown";
    EXPECT_TRUE(openTips().isEmpty()) << tipTexts().toStdString();
    EXPECT_TRUE(caller.calls.isEmpty());

    // Started: 已连接, the line goes, and a scan reaches the open screen.
    hub = std::make_unique<relayserver::RelayHub>(tokens);
    // Listening on the old port lets the running link connect on its next attempt without new
    // settings.
    ASSERT_TRUE(hub->listen(QHostAddress::LocalHost, relayPort));
    relayserver::LandingServer::Options options;
    options.devIdentity = true;
    web = std::make_unique<relayserver::LandingServer>(*hub, options);
    ASSERT_TRUE(web->listen(QHostAddress::LocalHost, webPort));
    ASSERT_TRUE(waitFor([&] { return main->relayStatus().state == RelayState::Connected; }, 5000));
    EXPECT_TRUE(headerText().contains(QStringLiteral("中继：已连接")));
    // The tooltip keeps the last failure even once connected.
    EXPECT_TRUE(headerToolTip().contains(QStringLiteral("上次失败："))) << "the last failure is still told";
    EXPECT_FALSE(prompt->relayLine()->isVisible());
    EXPECT_TRUE(prompt->findChild<QLabel *>(QStringLiteral("Label2"))->isVisible());
    const Page page = scan(link, QStringLiteral("oPhone_02"));
    EXPECT_TRUE(page.body.contains(QStringLiteral("身份已发送"))) << page.body.toStdString();
    ASSERT_TRUE(waitFor([&] { return !caller.calls.isEmpty(); }));
    EXPECT_EQ(caller.calls, QStringList{QStringLiteral("cbWX:oPhone_02")});
    // The scan's callback closes the prompt.
    EXPECT_TRUE(prompt->isClosed());

    // Stopped again while another QR screen is open: it stays open.
    auto *again = qobject_cast<QrFrame *>(
        main->ShowScanPrompt(QStringLiteral("请用微信扫码"), ScanCallback(&caller, &ScanCaller::cbWX)));
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->relayLine()->isVisible());
    // Failures are counted from here, so the wait needs three new ones.
    const qsizetype before = failures.size();
    web.reset();
    hub.reset();
    ASSERT_TRUE(waitFor([&] { return failures.size() >= before + 3; }, 5000));
    EXPECT_EQ(main->relayStatus().state, RelayState::Unreachable);
    EXPECT_TRUE(headerText().contains(QStringLiteral("中继：无法连接")));
    EXPECT_FALSE(again->isClosed());
    EXPECT_TRUE(overlayPanel()->isVisible());
    EXPECT_TRUE(again->relayLine()->isVisible());
    EXPECT_TRUE(openTips().isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << "no error box";
}

TEST_F(RelayEndToEnd, ARelayThatAcceptsAndNeverAnswersLeavesConnectingAfterTheTimeout)
{
    // A server that accepts connections and never answers: the socket opens, but the registration
    // gets no reply.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    std::vector<QTcpSocket *> accepted;
    QObject::connect(&silent, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *socket = silent.nextPendingConnection())
            accepted.push_back(socket); // held open, never answered
    });
    RelaySettings s = settings();
    s.port = silent.serverPort();
    RelayTimings timings = test::RelayRig::fastTimings();
    // A 400 ms attempt timeout makes the unanswered attempt fail well within the 5 s wait.
    timings.attemptTimeoutMs = 400;
    startLinkWith(s, timings);
    QSignalSpy failures(relay.get(), &RelayConnection::failed);
    ASSERT_TRUE(waitFor([&] { return !accepted.empty(); }, 3000));
    // An open socket alone does not count as connected; the state stays Connecting until the
    // timeout.
    EXPECT_EQ(main->relayStatus().state, RelayState::Connecting) << "the socket is open, the registration unanswered";
    ASSERT_TRUE(waitFor([&] { return failures.size() >= 1; }, 5000));
    EXPECT_EQ(main->relayStatus().state, RelayState::Unreachable);
    EXPECT_EQ(main->relayStatus().lastFailure, QStringLiteral("中继没有应答（超时）"));
    EXPECT_TRUE(headerToolTip().contains(QStringLiteral("中继没有应答（超时）")));
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(RelayEndToEnd, NoAddressMeansNoLinkAndAMalformedOneIsNamed)
{
    // Host and port as read from the ini: nullptr means the key is absent. No host, or an empty
    // one, means no relay; a malformed host or port is named with the offending value.
    struct Case {
        const char *host;
        const char *port;
        RelayState state;
        const char *reason;
    };
    const Case cases[] = {
        {nullptr, nullptr, RelayState::NotSet, ""},
        {"", "2211", RelayState::NotSet, ""},
        {"relay..example", nullptr, RelayState::Unreachable,
         "中继地址格式不对：Host=relay..example（应为 IP 地址或主机名，不带 http:// 和端口）"},
        {"http://relay.example:2211", nullptr, RelayState::Unreachable,
         "中继地址格式不对：Host=http://relay.example:2211（应为 IP 地址或主机名，不带 http:// 和端口）"},
        {"127.0.0.1", "99999", RelayState::Unreachable, "中继端口不对：Port=99999（应为 1 到 65535）"},
        {"127.0.0.1", "abc", RelayState::Unreachable, "中继端口不对：Port=abc（应为 1 到 65535）"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host ? c.host : "(none)");
        // The lookup returns an empty string for any key the case does not set.
        const RelaySettings s = RelaySettings::fromIni([&](const QString &key) {
            if (key == QStringLiteral("Host") && c.host)
                return QString::fromUtf8(c.host);
            if (key == QStringLiteral("Port") && c.port)
                return QString::fromUtf8(c.port);
            return QString();
        });
        // None of these settings makes a link object; only the status and header change.
        relay = startRelayLink(*main, s);
        EXPECT_FALSE(relay) << "nothing is made that could connect";
        EXPECT_EQ(main->relayStatus().state, c.state);
        EXPECT_EQ(main->relayStatus().lastFailure, QString::fromUtf8(c.reason));
        EXPECT_TRUE(headerText().contains(relayHeaderText(main->relayStatus()))) << headerText().toStdString();
        // Only cases with a reason are checked against the tooltip.
        if (*c.reason) {
            EXPECT_TRUE(headerToolTip().contains(QString::fromUtf8(c.reason)));
        }
    }
    // The loop's last case, the port "abc", leaves the state Unreachable.
    EXPECT_TRUE(headerText().contains(QStringLiteral("中继：无法连接")));
    auto *line = main->findChild<StatusLine *>(QStringLiteral("lblRelayStatus"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->bulletColour(), QColor(0xFF, 0x7F, 0x50)) << "a coral bullet for a link that cannot be made";
    // Empty settings put the state back to NotSet, with the grey bullet.
    relay = startRelayLink(*main, RelaySettings{});
    EXPECT_TRUE(headerText().contains(QStringLiteral("中继：未设置")));
    EXPECT_EQ(line->bulletColour(), QColor(0xB0, 0xB0, 0xB0)) << "a grey one without a relay";
    // The receipt's member link, made when a print first asks for it.
    const QString memberLink = context->memberLink();
    // Without a relay, the member link still uses the default landing page and is the QR link
    // built with "0".
    EXPECT_TRUE(memberLink.startsWith(QString::fromLatin1(kDefaultLandingPage.data(), kDefaultLandingPage.size())))
        << memberLink.toStdString();
    EXPECT_EQ(memberLink.toStdString(), buildQrLink(context->qrLinks(), "0"));
    EXPECT_TRUE(headerToolTip().contains(QStringLiteral("程序不连接任何地方")));
    // A QR screen says so too, and still shows its code.
    auto *prompt = qobject_cast<QrFrame *>(
        main->ShowScanPrompt(QStringLiteral("请用微信扫码"), ScanCallback(&caller, &ScanCaller::cbWX)));
    ASSERT_TRUE(prompt);
    // A QR screen opened with no relay set says so on its relay line.
    EXPECT_EQ(prompt->relayLine()->text(), QStringLiteral("未设置中继：手机扫码到不了本店"));
    EXPECT_FALSE(linkOnScreen().isEmpty());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(RelayEndToEnd, RelayRefusingTheRegistrationLeavesTheShopUnreachable)
{
    // A wrong token gets the registration refused, so the hub never lists the merchant.
    startLink(settings(QStringLiteral("not-the-token")));
    QSignalSpy refusals(relay.get(), &RelayConnection::refused);
    ASSERT_TRUE(waitFor([&] { return refusals.size() >= 1; }, 5000));
    EXPECT_FALSE(relay->isConnected());
    EXPECT_FALSE(hub->isRegistered(QString::fromLatin1(kMchid)));

    ASSERT_TRUE(main->ShowScanPrompt(QStringLiteral("请用微信扫码"), ScanCallback(&caller, &ScanCaller::cbWX)));
    const Page page = phone.get(linkOnScreen());
    // The landing page answers 503 with 商户未连接 because no registered merchant matches the code's
    // link.
    EXPECT_EQ(page.status, 503);
    EXPECT_TRUE(page.body.contains(QStringLiteral("商户未连接")));
    // The link keeps retrying and is refused again, while the QR screen stays open and no notice
    // is sent.
    EXPECT_TRUE(waitFor([&] { return refusals.size() >= 2; }, 5000)) << "refused again on the next attempt";
    EXPECT_TRUE(overlayPanel()->isVisible()) << "a refusal sends no notice";
    EXPECT_EQ(main->relayStatus().state, RelayState::Unreachable);
    EXPECT_TRUE(headerToolTip().contains(QStringLiteral("中继拒绝了本店的登记：令牌 (Token) 不对，或中继没有登记本店")))
        << headerToolTip().toStdString();
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace
} // namespace tallyon

#include "relay_e2e_test.moc"
