// The reference relay end to end without screens: a shop registers over a
// loopback link, a phone opens QR links on the landing page, and the shop's
// database and notices show what each flow did.
#include "qrlink.h"
#include "relayrig.h"

#include <gtest/gtest.h>

namespace tallyon {
namespace {

using test::Notice;
using test::Page;
using test::RelayRig;

// Builds the same link the shop program prints as a QR code: the merchant id and access code
// become the link's plaintext, which BuildQrLink encrypts and attaches to this rig's landing page.
// Codes used below are "1" for administrator sign-in, "-1" for identify, "0" for member
// self-registration and six-digit codes for administrator registration.
QString linkFor(const RelayRig &rig, const std::string &code, const std::string &mchid = RelayRig::kMchid)
{
    return QString::fromStdString(BuildQrLink(linkPlaintext(mchid, code), rig.landingPage().toStdString()));
}

/// Opens a link and passes the development identity step as wxid.
Page scan(RelayRig &rig, const QString &link, const QString &wxid)
{
    // The GET returns the landing form; its hidden str field carries the encrypted link on to the
    // identity step.
    const Page form = rig.phone.get(link);
    EXPECT_EQ(form.status, 200) << form.body.toStdString();
    const QString str = test::formField(form.body, QStringLiteral("str"));
    EXPECT_FALSE(str.isEmpty());
    // Posting str with a chosen wxid stands in for the phone's real identity check, which the
    // rig's default development form allows.
    return rig.phone.post(rig.landingPage() + QStringLiteral("/identify"),
                          {{QStringLiteral("str"), str}, {QStringLiteral("wxid"), wxid}});
}

TEST(RelayFlow, SignInAndIdentifyReachTheShop)
{
    RelayRig rig;
    ASSERT_TRUE(rig.connectShop());
    // An authid of 1 with invalid 0 makes o_admin an administrator the shop accepts, so the
    // sign-in link below succeeds for this wxid.
    rig.execute("INSERT INTO WXuser(wxid,authid,invalid)VALUES('o_admin',1,0)");

    Page page = scan(rig, linkFor(rig, "1"), QStringLiteral("o_admin"));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.body.contains(QStringLiteral("登录成功")));
    // Notices reach the shop over the relay link after the page is sent, so the test waits for
    // them instead of reading the vector at once.
    ASSERT_TRUE(test::waitFor([&] { return !rig.notices.empty(); }));
    EXPECT_EQ(rig.notices.back(), (Notice{NoticeKind::SignIn, "o_admin"}));

    // o_stranger has no WXuser row, so the same sign-in link gets the
    // not-an-authorised-administrator page.
    page = scan(rig, linkFor(rig, "1"), QStringLiteral("o_stranger"));
    EXPECT_TRUE(page.body.contains(QStringLiteral("不是本店已授权的管理员")));

    // Clearing first makes back() below the identify notice alone, not a leftover from the
    // sign-in.
    rig.notices.clear();
    page = scan(rig, linkFor(rig, "-1"), QStringLiteral("o_customer"));
    EXPECT_TRUE(page.body.contains(QStringLiteral("身份已发送")));
    ASSERT_TRUE(test::waitFor([&] { return !rig.notices.empty(); }));
    EXPECT_EQ(rig.notices.back(), (Notice{NoticeKind::Identify, "o_customer"}));
}

TEST(RelayFlow, AdministratorRegistrationCreatesTheOperator)
{
    RelayRig rig;
    ASSERT_TRUE(rig.connectShop());
    // A fresh access code from the shop's own data service is what a registration QR code would
    // carry.
    const std::string code = rig.factory->create()->accesscode();

    Page page = scan(rig, linkFor(rig, code), QStringLiteral("o_new_admin"));
    ASSERT_EQ(page.status, 200);
    const QString sid = test::formField(page.body, QStringLiteral("sid"));
    ASSERT_FALSE(sid.isEmpty()) << page.body.toStdString();
    // The scan only offers the confirm form with its sid; the WXuser row is written by the confirm
    // step.
    EXPECT_EQ(rig.scalar("SELECT COUNT(*) FROM WXuser"), "0") << "nothing is created before the confirmation";

    page = rig.phone.post(rig.landingPage() + QStringLiteral("/confirm"), {{QStringLiteral("sid"), sid}});
    EXPECT_TRUE(page.body.contains(QStringLiteral("注册成功"))) << page.body.toStdString();
    EXPECT_EQ(rig.scalar("SELECT authid FROM WXuser WHERE wxid='o_new_admin'"), "1");
    // Confirming also marks the access code as passed, which is what makes a second scan of it
    // fail below.
    EXPECT_EQ(rig.scalar("SELECT pass FROM WXaccesscode WHERE accesscode=" + code), "1");
    // The rig pushes notices in arrival order, so the new-user notice is expected before the
    // confirmation notice.
    ASSERT_TRUE(test::waitFor([&] { return rig.notices.size() >= 2; }));
    EXPECT_EQ(rig.notices[0], (Notice{NoticeKind::NewUser, "o_new_admin"}));
    EXPECT_EQ(rig.notices[1], (Notice{NoticeKind::Confirmed, "o_new_admin"}));

    // The confirmation is spent, and the code too.
    page = rig.phone.post(rig.landingPage() + QStringLiteral("/confirm"), {{QStringLiteral("sid"), sid}});
    // A sid is spent by its first confirm; posting it again answers 410.
    EXPECT_EQ(page.status, 410);
    page = scan(rig, linkFor(rig, code), QStringLiteral("o_latecomer"));
    EXPECT_TRUE(page.body.contains(QStringLiteral("二维码已失效")));
    // Still one row: neither the repeated confirm nor the late scan added a user.
    EXPECT_EQ(rig.scalar("SELECT COUNT(*) FROM WXuser"), "1");

    // The new administrator can now sign in.
    page = scan(rig, linkFor(rig, "1"), QStringLiteral("o_new_admin"));
    // The row written by the confirm is enough for code "1" to accept this wxid.
    EXPECT_TRUE(page.body.contains(QStringLiteral("登录成功")));
}

TEST(RelayFlow, MemberSelfRegistrationThenTheCard)
{
    RelayRig rig;
    ASSERT_TRUE(rig.connectShop());

    // For a wxid with no card, code "0" answers with the self-registration form and a sid.
    Page page = scan(rig, linkFor(rig, "0"), QStringLiteral("o_member"));
    const QString sid = test::formField(page.body, QStringLiteral("sid"));
    ASSERT_FALSE(sid.isEmpty()) << page.body.toStdString();
    EXPECT_TRUE(page.body.contains(QStringLiteral("会员自助注册")));

    // A name that would break a naively built statement is stored as typed.
    const QString name = QStringLiteral("王'); DROP TABLE x;--");
    // The phone's form encoding percent-encodes the quote and spaces, so the landing page must
    // decode them before checking and storing.
    page = rig.phone.post(rig.landingPage() + QStringLiteral("/register"),
                          {{QStringLiteral("sid"), sid}, {QStringLiteral("name"), name},
                           {QStringLiteral("tel"), QStringLiteral("138 0000-0000")}});
    EXPECT_EQ(page.status, 200);
    // The confirmation page echoes the name HTML-escaped, with the quote as &#39;, while the
    // database row below holds the raw text.
    EXPECT_TRUE(page.body.contains(QStringLiteral("王&#39;); DROP TABLE x;--"))) << page.body.toStdString();
    EXPECT_EQ(rig.scalar("SELECT cus_name FROM wxVIPcard WHERE wxid='o_member'"), name.toStdString());
    EXPECT_EQ(rig.scalar("SELECT cus_tel FROM wxVIPcard WHERE wxid='o_member'"), "138 0000-0000");
    ASSERT_TRUE(test::waitFor([&] { return !rig.notices.empty(); }));
    EXPECT_EQ(rig.notices.back(), (Notice{NoticeKind::Identify, "o_member"}));

    // Scanning again shows the card with the balance.
    rig.execute("UPDATE wxVIPcard SET balances=125.5 WHERE wxid='o_member'");
    page = scan(rig, linkFor(rig, "0"), QStringLiteral("o_member"));
    // A balance of 125.5 is shown with two decimals as 125.50.
    EXPECT_TRUE(page.body.contains(QStringLiteral("125.50"))) << page.body.toStdString();
    // A wxid that already has a card gets the card page, which has no sid field and so no form.
    EXPECT_TRUE(test::formField(page.body, QStringLiteral("sid")).isEmpty());
}

TEST(RelayFlow, BadInputGetsAPageAndNeverReachesTheShop)
{
    RelayRig rig;
    ASSERT_TRUE(rig.connectShop());
    // Takes everything after "str=" in the link, so each case posts straight to /identify without
    // the GET.
    const QString str = linkFor(rig, "-1").section(QStringLiteral("str="), 1);
    struct Case {
        const char *what;
        QString wxid;
        QString str;
        int status;
    };
    // Each case is refused with 400 before anything is sent to the shop: a quote in the wxid, a
    // wxid over the length limit, a link that is not hexadecimal, one encrypted under another key,
    // and one whose code is not a shape the program makes.
    const std::vector<Case> cases = {
        {"quote in the identifier", QStringLiteral("o'x"), str, 400},
        {"identifier too long", QString(65, QLatin1Char('a')), str, 400},
        {"link not hexadecimal", QStringLiteral("o_ok"), QStringLiteral("ZZ") + str.mid(2), 400},
        {"link under another key",
         QStringLiteral("o_ok"),
         QString::fromStdString(DesEncryptHex(linkPlaintext(RelayRig::kMchid, "-1"), "otherkey")), 400},
        {"link with a code the program never makes",
         QStringLiteral("o_ok"),
         QString::fromStdString(DesEncryptHex(linkPlaintext(RelayRig::kMchid, "1 OR 1=1"), kQrLinkKey)), 400},
    };
    for (const Case &c : cases) {
        const Page page = rig.phone.post(rig.landingPage() + QStringLiteral("/identify"),
                                         {{QStringLiteral("str"), c.str}, {QStringLiteral("wxid"), c.wxid}});
        EXPECT_EQ(page.status, c.status) << c.what;
    }
    // A plain 50 ms wait, since the condition is never true; it gives any notice that did reach
    // the shop time to arrive before the check.
    test::waitFor([] { return false; }, 50);
    EXPECT_TRUE(rig.notices.empty());

    // An unknown sid gets 410, the same as a spent one.
    const Page form = rig.phone.post(rig.landingPage() + QStringLiteral("/register"),
                                     {{QStringLiteral("sid"), QStringLiteral("nope")}});
    EXPECT_EQ(form.status, 410);
    EXPECT_EQ(rig.phone.get(rig.landingPage() + QStringLiteral("/nothing")).status, 404);
}

// The second argument sets the hub's call limit to 300 ms, so the silent shop below times out
// quickly.
TEST(RelayFlow, ShopNotConnectedOrSilentGetsAClearPage)
{
    // No shop at all.
    RelayRig rig(true, 300);
    // connectShop is never called, so no shop is registered for the link's merchant id and the
    // landing page answers 503.
    Page page = rig.phone.get(linkFor(rig, "-1"));
    EXPECT_EQ(page.status, 503);
    EXPECT_TRUE(page.body.contains(QStringLiteral("商户未连接")));

    // A shop that registers and then never answers: the page comes after
    // the call limit, not never.
    class Silent : public RelayObject {
    public:
        void call(RelayPeer &, const std::string &name, const std::vector<WireValue> &,
                  const RelayReply &reply) override
        {
            // Answering username with the rig's merchant id is enough for the hub to register this
            // peer; every other call is left without a reply.
            if (name == "username")
                reply.result(std::string(RelayRig::kMchid));
            // everything else: no answer
        }
    };
    // A raw socket and RelayPeer play the shop side directly, without RelayConnection, so the
    // exported object controls every answer.
    auto *shopSide = new QTcpSocket;
    shopSide->connectToHost(QHostAddress::LocalHost, rig.hub->port());
    ASSERT_TRUE(test::waitFor([&] { return shopSide->state() == QAbstractSocket::ConnectedState; }));
    RelayPeer fake(shopSide);
    const std::uint32_t id = fake.exportObject(std::make_shared<Silent>());
    // -1 means no outcome yet; -2 marks a failed call, so the wait below ends on success or
    // failure.
    std::int64_t answer = -1;
    // Calls object 0 on the hub with regRDM, passing the exported Silent object and the token; the
    // hub answers 1 when it accepts the registration.
    fake.call(0, "regRDM", {ObjectRef{id}, std::string(RelayRig::kToken)},
              [&](const CallOutcome &o) { answer = o.ok ? valueToInt(toValue(o.value)) : -2; });
    ASSERT_TRUE(test::waitFor([&] { return answer != -1; }));
    ASSERT_EQ(answer, 1);

    page = rig.phone.post(rig.landingPage() + QStringLiteral("/identify"),
                          {{QStringLiteral("str"), linkFor(rig, "-1").section(QStringLiteral("str="), 1)},
                           {QStringLiteral("wxid"), QStringLiteral("o_wait")}});
    // The hub's call to the silent shop runs into the 300 ms limit, and the landing page turns
    // that into 504.
    EXPECT_EQ(page.status, 504);
    EXPECT_TRUE(page.body.contains(QStringLiteral("商户无响应")));
}

TEST(RelayFlow, WithoutTheDevelopmentFormTheIdentityStepIsNotOffered)
{
    // false turns off the development identity form for this rig.
    RelayRig rig(false);
    ASSERT_TRUE(rig.connectShop());
    const Page page = rig.phone.get(linkFor(rig, "-1"));
    // With no identity step configured the link's GET answers 501 with a page saying so.
    EXPECT_EQ(page.status, 501);
    EXPECT_TRUE(page.body.contains(QStringLiteral("未配置微信身份验证")));
    const Page post = rig.phone.post(rig.landingPage() + QStringLiteral("/identify"),
                                     {{QStringLiteral("str"), QStringLiteral("00")}, {QStringLiteral("wxid"), QStringLiteral("x")}});
    // The /identify route is not served at all in this mode, so it is 404 rather than 400.
    EXPECT_EQ(post.status, 404);
}

} // namespace
} // namespace tallyon
