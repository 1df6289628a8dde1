// End to end: the program's main window offscreen with the QR screens and
// its relay link, the reference relay on loopback ports, and a phone that
// reads the QR code off the screen with zbar and follows the link.
#include "frameregistry.h"
#include "landingserver.h"
#include "programcontext.h"
#include "qrdecode.h"
#include "qrframe.h"
#include "qrscreens.h"
#include "relayhub.h"
#include "relayrig.h"
#include "relaywiring.h"
#include "shellevents.h"
#include "tallyonapplication.h"
#include "tfmmain.h"
#include "tfrqrcode.h"
#include "tfrregwxid.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace tallyon {

/// Stands for the screens that open the QR screens and take their calls.
class ScanCaller : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void cbWX(const QString &wxid) { calls << QStringLiteral("cbWX:") + wxid; }
    Q_INVOKABLE void cbReg(const QString &wxid) { calls << QStringLiteral("cbReg:") + wxid; }
    QStringList calls;
};

namespace {

using test::Page;
using test::waitFor;

const char *const kMchid = "3A7F01C2";
const char *const kToken = "e2e-token";

class RelayEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        setErrorReporter([this](const QString &msg) { errors << msg; });
        context.setServiceFactory(std::make_unique<DataServiceFactory>(db.factory(
            [](NoticeKind kind, const std::string &text) { postNotice(kind, QString::fromStdString(text)); })));
        context.setSharedDataService(context.createDataService());
        registerQrScreens(context);
        tokens.add(QString::fromLatin1(kMchid), QString::fromLatin1(kToken));
        hub = std::make_unique<relayserver::RelayHub>(tokens);
        ASSERT_TRUE(hub->listen(QHostAddress::LocalHost, 0));
        relayserver::LandingServer::Options options;
        options.devIdentity = true;
        web = std::make_unique<relayserver::LandingServer>(*hub, options);
        ASSERT_TRUE(web->listen(QHostAddress::LocalHost, 0));
        context.setMerchantIdSource([] { return QString::fromLatin1(kMchid); });
        main = std::make_unique<TfmMain>(context, QString());
        main->show();
    }

    void TearDown() override
    {
        relay.reset();
        main.reset();
        web.reset();
        hub.reset();
    }

    RelaySettings settings(const QString &token = QString::fromLatin1(kToken)) const
    {
        RelaySettings s;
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
    bool registered()
    {
        return waitFor([this] { return hub->isRegistered(QString::fromLatin1(kMchid)); }, 8000);
    }

    /// The link a phone reads off the overlay's picture on the screen.
    QString linkOnScreen()
    {
        auto *image = main->CurrentOverlay()->findChild<QLabel *>(QStringLiteral("Image1"));
        EXPECT_TRUE(image);
        const std::vector<std::string> found = test::decodeQr(image->grab().toImage());
        EXPECT_EQ(found.size(), 1u);
        return found.empty() ? QString() : QString::fromStdString(found.front());
    }

    /// Follows the link and passes the identity step as wxid.
    Page scan(const QString &link, const QString &wxid)
    {
        const Page form = phone.get(link);
        EXPECT_EQ(form.status, 200) << form.body.toStdString();
        return phone.post(QStringLiteral("http://127.0.0.1:%1/identify").arg(web->port()),
                          {{QStringLiteral("str"), test::formField(form.body, QStringLiteral("str"))},
                           {QStringLiteral("wxid"), wxid}});
    }

    QWidget *overlayPanel() const { return main->findChild<QWidget *>(QStringLiteral("Panel1")); }

    template <typename Frame>
    QWidget *openQrScreen(const std::function<Frame *(QWidget *panel)> &make)
    {
        return main->openOverlay<Frame>(make);
    }

    test::TestDb db;
    ProgramContext context;
    relayserver::TokenStore tokens;
    std::unique_ptr<relayserver::RelayHub> hub;
    std::unique_ptr<relayserver::LandingServer> web;
    std::unique_ptr<TfmMain> main;
    std::unique_ptr<RelayConnection> relay;
    test::Phone phone;
    ScanCaller caller;
    QStringList errors;
};

TEST_F(RelayEndToEnd, ScanPromptDeliversThePhonesIdentifierAndCloses)
{
    startLink(settings());
    ASSERT_TRUE(registered());

    QWidget *prompt = main->ShowScanPrompt(QStringLiteral("请用微信扫码"), &caller, QStringLiteral("cbWX"));
    ASSERT_TRUE(prompt);
    EXPECT_EQ(QString::fromLatin1(prompt->metaObject()->className()), QStringLiteral("tallyon::TfrGetWxid"));
    EXPECT_TRUE(overlayPanel()->isVisible());

    const QString link = linkOnScreen();
    EXPECT_TRUE(link.startsWith(settings().landingPage + QStringLiteral("/?str="))) << link.toStdString();
    const Page page = scan(link, QStringLiteral("oPhone_01"));
    EXPECT_TRUE(page.body.contains(QStringLiteral("身份已发送"))) << page.body.toStdString();

    ASSERT_TRUE(waitFor([&] { return !caller.calls.isEmpty(); }));
    EXPECT_EQ(caller.calls, QStringList{QStringLiteral("cbWX:oPhone_01")});
    EXPECT_TRUE(waitFor([&] { return !overlayPanel()->isVisible(); }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(RelayEndToEnd, AdministratorRegistrationFromTheRegistrationScreen)
{
    startLink(settings());
    ASSERT_TRUE(registered());
    ASSERT_TRUE(openQrScreen<TfrQrCode>([&](QWidget *panel) {
        return new TfrQrCode(context.sharedDataService(), context.qrLinks(), main.get(), QStringLiteral("cbWX"),
                             &caller, panel);
    }));
    const QString link = linkOnScreen();

    Page page = scan(link, QStringLiteral("oAdmin_7"));
    const QString sid = test::formField(page.body, QStringLiteral("sid"));
    ASSERT_FALSE(sid.isEmpty()) << page.body.toStdString();
    // The new user's scan (kind 2) calls the operators screen back and closes.
    ASSERT_TRUE(waitFor([&] { return !caller.calls.isEmpty(); }));
    EXPECT_EQ(caller.calls, QStringList{QStringLiteral("cbWX:oAdmin_7")});
    EXPECT_TRUE(waitFor([&] { return !overlayPanel()->isVisible(); }));

    page = phone.post(QStringLiteral("http://127.0.0.1:%1/confirm").arg(web->port()), {{QStringLiteral("sid"), sid}});
    EXPECT_TRUE(page.body.contains(QStringLiteral("注册成功"))) << page.body.toStdString();
    const DataPacket rows = context.sharedDataService().query("SELECT wxid,authid FROM WXuser");
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0][0], Value{std::string("oAdmin_7")});
    EXPECT_EQ(valueToInt(rows.rows[0][1]), 1);
}

TEST_F(RelayEndToEnd, MemberSelfRegistrationReachesTheMemberPage)
{
    startLink(settings());
    ASSERT_TRUE(registered());
    ASSERT_TRUE(openQrScreen<TfrRegWxid>([&](QWidget *panel) {
        return new TfrRegWxid(context.sharedDataService(), context.qrLinks(), main.get(), &caller, panel);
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
    const DataPacket rows = context.sharedDataService().query("SELECT cus_name,cus_tel FROM wxVIPcard WHERE wxid='oMember_3'");
    ASSERT_EQ(rows.rows.size(), 1u);
    EXPECT_EQ(rows.rows[0][0], Value{std::string("赵六")});
}

TEST_F(RelayEndToEnd, ScanSignInAtStartEndsWithARegisteredOperatorsScan)
{
    context.sharedDataService().execute("INSERT INTO WXuser(wxid,authid,invalid)VALUES('oBoss',1,0)");
    main.reset();
    context.shopSettings().ScanLogin = true;
    main = std::make_unique<TfmMain>(context, QString());
    startLink(settings()); // as the program does: before the window shows
    main->show();
    QApplication::processEvents();
    context.shopSettings().ScanLogin = false;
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

TEST_F(RelayEndToEnd, RelayDownSendsErrorNoticesThatCloseTheScanPromptWithoutABox)
{
    const RelaySettings s = settings();
    web.reset();
    hub.reset(); // nothing listens on the relay's port
    QWidget *prompt = main->ShowScanPrompt(QStringLiteral("请用微信扫码"), &caller, QStringLiteral("cbWX"));
    ASSERT_TRUE(prompt);
    startLink(s);
    QSignalSpy failures(relay.get(), &RelayConnection::failed);
    ASSERT_TRUE(waitFor([&] { return failures.size() >= 1; }, 5000));
    // The error notice reaches the open prompt, which closes without a call.
    EXPECT_TRUE(waitFor([&] { return !overlayPanel()->isVisible(); }));
    EXPECT_TRUE(caller.calls.isEmpty());
    EXPECT_TRUE(qobject_cast<QrFrame *>(prompt)->isClosed());
    EXPECT_TRUE(relay->isRetryArmed());
    EXPECT_EQ(relay->retryInterval(), 3000);
    EXPECT_TRUE(waitFor([&] { return failures.size() >= 2; }, 5000)) << "tried again 3 s later";
    EXPECT_TRUE(errors.isEmpty()) << "no error box";
}

TEST_F(RelayEndToEnd, RelayRefusingTheRegistrationLeavesTheShopUnreachable)
{
    startLink(settings(QStringLiteral("not-the-token")));
    QSignalSpy refusals(relay.get(), &RelayConnection::refused);
    ASSERT_TRUE(waitFor([&] { return refusals.size() >= 1; }, 5000));
    EXPECT_FALSE(relay->isConnected());
    EXPECT_FALSE(hub->isRegistered(QString::fromLatin1(kMchid)));

    ASSERT_TRUE(main->ShowScanPrompt(QStringLiteral("请用微信扫码"), &caller, QStringLiteral("cbWX")));
    const Page page = phone.get(linkOnScreen());
    EXPECT_EQ(page.status, 503);
    EXPECT_TRUE(page.body.contains(QStringLiteral("商户未连接")));
    EXPECT_TRUE(waitFor([&] { return refusals.size() >= 2; }, 5000)) << "refused again on the next attempt";
    EXPECT_TRUE(overlayPanel()->isVisible()) << "a refusal sends no notice";
    EXPECT_TRUE(errors.isEmpty());
}

} // namespace
} // namespace tallyon

#include "relay_e2e_test.moc"
