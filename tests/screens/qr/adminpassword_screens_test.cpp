// The local administrator password on the screens, driven offscreen from
// the home page's "系统管理" on a real database: the prompt beside the
// administrator's scan, purges and a restore completed with it (logged as
// 本地管理员), refused with a wrong one, the wait after five wrong tries on
// an injected clock, the hub's gate, and setting the password in the hub.
#include "adminpassword.h"
#include "adminpasswordpanel.h"
#include "adminrules.h"
#include "adminscreens.h"
#include "backup.h"
#include "dataservice.h"
#include "imagebutton.h"
#include "adminwindowfixture.h"
#include "programcontext.h"
#include "qrframe.h"
#include "qrscreens.h"
#include "shellevents.h"
#include "startup.h"
#include "tallyonapplication.h"
#include "testdb.h"
#include "tfmmain.h"
#include "tfmshowtip.h"
#include "tfrconfirm.h"
#include "tfrgetwxid.h"
#include "tfrpage1.h"
#include "tfrqrlogin2.h"
#include "tfrsetadminpassword.h"
#include "tfrsysdata.h"
#include "tfrsysdump.h"
#include "tfrsysman.h"
#include "tfrsysuser.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace tallyon {
namespace {

namespace fs = std::filesystem;
using localadmin::PasswordGate;
using namespace std::chrono_literals;

// The password used across the tests: set through localadmin::setPassword and typed on the
// prompts. It passes the form's length rules checked near the end.
const char *const kPassword = "Laden#2026";

class LocalAdminScreens : public test::AdminWindowFixture {
protected:
    // The gate comes from PasswordGate::program(), and the closing and reopening test shows that
    // its failure count outlives a prompt. SetUp therefore resets it and injects the fixture's
    // clock before the window is built. TearDown restores steady_clock::now and resets again.
    void SetUp() override
    {
        PasswordGate::program().reset();
        PasswordGate::program().setClock([this] { return clock; });
        AdminWindowFixture::SetUp();
    }
    void TearDown() override
    {
        AdminWindowFixture::TearDown();
        PasswordGate::program().setClock(&std::chrono::steady_clock::now);
        PasswordGate::program().reset();
    }

    // This seeds one active operator (invalid=0) and three bills at different dates; the purge
    // test expects two of the bills removed and one kept. The shop settings are then loaded from
    // this database.
    void beforeMainWindow() override
    {
        service->execute("INSERT INTO WXuser(wxid, nickname, invalid) VALUES('o_admin', '老板', 0)");
        for (const char *d : {"2025-11-02 10:00:00", "2024-03-01 09:00:00", "2026-05-01 09:00:00"})
            service->execute(std::string("INSERT INTO wxconsumer(wxid, amount, ywd_date) VALUES('c', 3, '") + d + "')");
        LoadShopSettings(context->sharedDataService(), context->shopSettings());
    }

    ::testing::AssertionResult waitForTip(const QString &text) const
    {
        // Polls for up to three seconds. On failure it reports every tip and error seen so far.
        if (QTest::qWaitFor([&] { return tips().contains(text); }, 3000))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "tips: " << tips().join(QLatin1Char('|')).toStdString()
                                             << " errors: " << errors.join(QLatin1Char('|')).toStdString();
    }
    void click(QObject *parent, const char *name)
    {
        // ASSERT_* in this void helper ends only the helper, so the calling test keeps running
        // after such a failure.
        auto *b = child<QAbstractButton>(parent, name);
        ASSERT_TRUE(b) << name;
        ASSERT_TRUE(b->isVisible()) << name;
        QTest::mouseClick(b, Qt::LeftButton);
    }
    std::string scalar(const std::string &sql)
    {
        const DataPacket p = service->query(sql);
        // Gives an empty string when there are no rows; count would then throw in std::stoll.
        return p.rows.empty() ? std::string() : valueToText(p.rows.front().front());
    }
    long long count(const std::string &sql) { return std::stoll(scalar(sql)); }

    TfrSysMan *openHub()
    {
        // btOption on the home page opens the hub, which is looked up as a child of that page; the
        // result is null if none is found.
        QTest::mouseClick(child<ImageButton>(main->HomePage(), "btOption"), Qt::LeftButton);
        return main->HomePage()->findChild<TfrSysMan *>();
    }
    void confirm()
    {
        auto *c = qobject_cast<TfrConfirm *>(main->CurrentOverlay());
        ASSERT_TRUE(c);
        // PNGButton2 is the confirmation's yes button.
        QTest::mouseClick(child<QAbstractButton>(c, "PNGButton2"), Qt::LeftButton);
    }
    /// The QR screen of role once it is the overlay.
    QrFrame *waitForPrompt(FrameRole role)
    {
        // Waits up to three seconds for the current overlay to become the frame registered for
        // role.
        EXPECT_TRUE(QTest::qWaitFor([&] { return context->frames().isFrameOf(main->CurrentOverlay(), role); }, 3000));
        return qobject_cast<QrFrame *>(main->CurrentOverlay());
    }
    /// Types password on the prompt's password page and presses Enter;
    /// returns the page's message afterwards.
    QString givePassword(QrFrame *prompt, const QString &password)
    {
        // The prompt goes once the password is taken: no message then.
        QPointer<AdminPasswordPanel> page = prompt->passwordPanel();
        EXPECT_TRUE(page);
        if (!page)
            return {};
        // The password page is opened only if it is hidden, so repeated calls on one prompt stay
        // on that page.
        if (!page->isVisible())
            QTest::mouseClick(child<QAbstractButton>(prompt, "btPassword"), Qt::LeftButton);
        EXPECT_TRUE(page->isVisible());
        auto *box = child<QLineEdit>(page, "edPassword");
        // The box must mask its input.
        EXPECT_EQ(box->echoMode(), QLineEdit::Password);
        box->setText(password);
        QTest::keyClick(box, Qt::Key_Return);
        settle();
        // The QPointer becomes null if the panel is deleted once the prompt accepts, and the empty
        // string returned then is what the tests expect on success.
        return page ? page->message() : QString();
    }
    bool overlayShown() const { return child(main.get(), "Panel1")->isVisible(); }

    // Starts at the epoch and moves only when a test adds to it. The lambda in SetUp reads it
    // through this, so every addition is seen by the gate.
    std::chrono::steady_clock::time_point clock{};
};

TEST_F(LocalAdminScreens, ThePasswordIsOfferedBesideAnAdministratorsScanOnly)
{
    // The till's scan prompt has no password button at all.
    QWidget *till = main->ShowScanPrompt(QStringLiteral("请用微信扫码"), {});
    ASSERT_TRUE(till);
    EXPECT_FALSE(child(till, "btPassword")) << "a member's scan at the till has no password";
    auto *admin = qobject_cast<QrFrame *>(main->ShowAdminScan(QStringLiteral("请用管理员身份扫码"), {}));
    ASSERT_TRUE(admin);
    auto *button = child<ImageButton>(admin, "btPassword");
    ASSERT_TRUE(button);
    EXPECT_TRUE(button->isVisible());
    EXPECT_EQ(button->text(), QStringLiteral("使用管理员密码"));
    EXPECT_TRUE(child(admin, "btLogin")->isVisible());
    // The password button must not overlap either the login button or the code image.
    EXPECT_FALSE(button->geometry().intersects(child(admin, "btLogin")->geometry()));
    EXPECT_FALSE(button->geometry().intersects(child(admin, "Image1")->geometry())) << "beside the code, not on it";

    // Without a password set the page says where to set one.
    EXPECT_EQ(givePassword(admin, QString::fromLatin1(kPassword)),
              QStringLiteral("还没有设置管理员密码：请先在 系统管理 → 管理员密码 中设置"));
    click(admin->passwordPanel(), "btBack");
    EXPECT_FALSE(admin->passwordPanel()->isVisible());
    // Going back only hides the password page; the prompt stays open.
    EXPECT_FALSE(admin->isClosed());
}

TEST_F(LocalAdminScreens, APurgeCompletesWithThePasswordAndIsLoggedAsTheLocalAdministrator)
{
    localadmin::setPassword(*service, kPassword, "", localadmin::smallestCost());
    TfrSysMan *hub = openHub();
    ASSERT_TRUE(hub);
    click(hub, "btnData");
    click(hub->sysData(), "PNGButton1"); // bills older than a year
    confirm();
    QrFrame *prompt = waitForPrompt(FrameRole::ScanPrompt);
    ASSERT_TRUE(prompt);

    // The only difference from the stored password is letter case, and it counts as a wrong try:
    // four remain.
    EXPECT_EQ(givePassword(prompt, QStringLiteral("laden#2026")), QStringLiteral("密码不对，还可以再试 4 次"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxconsumer"), 3) << "a wrong password purges nothing";
    EXPECT_TRUE(overlayShown());

    EXPECT_EQ(givePassword(prompt, QString::fromLatin1(kPassword)), QString());
    EXPECT_TRUE(waitForTip(QStringLiteral("已删除消费记录! 共 2 条")));
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxconsumer"), 1);
    // A purge approved with the password is logged under the local administrator's id.
    EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='删除消费记录' AND wxid='本地管理员'"), 1);
    EXPECT_TRUE(prompt->isClosed());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
}

TEST_F(LocalAdminScreens, FiveWrongPasswordsMakeThePromptWaitAMinute)
{
    localadmin::setPassword(*service, kPassword, "", localadmin::smallestCost());
    TfrSysMan *hub = openHub();
    click(hub, "btnData");
    click(hub->sysData(), "btnInfo"); // all members
    confirm();
    QrFrame *prompt = waitForPrompt(FrameRole::ScanPrompt);
    ASSERT_TRUE(prompt);
    service->execute("INSERT INTO wxVIPcard(wxid, cus_name) VALUES('m1', '张三')");

    // Nothing typed is not a try; one character and a thousand are wrong ones.
    EXPECT_EQ(givePassword(prompt, QString()), QStringLiteral("请输入管理员密码"));
    const QString tries[] = {QStringLiteral("x"), QString(1000, QLatin1Char('a')), QStringLiteral("Laden#2025"),
                             QStringLiteral("Laden#20266")};
    int left = 4;
    // left-- is a post-decrement, so the four wrong entries are told 4, 3, 2 and 1 tries remain.
    for (const QString &wrong : tries)
        EXPECT_EQ(givePassword(prompt, wrong), QStringLiteral("密码不对，还可以再试 %1 次").arg(left--));
    // The fifth wrong entry starts the wait and writes one log row.
    EXPECT_EQ(givePassword(prompt, QStringLiteral("guess")), QStringLiteral("密码连续输错 5 次，请等 60 秒再试"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='管理员密码连续输错' AND wxid='本地管理员'"), 1);

    // Closing and opening the prompt again does not start the count anew.
    click(prompt, "btClose");
    settle();
    click(hub->sysData(), "btnInfo");
    confirm();
    prompt = waitForPrompt(FrameRole::ScanPrompt);
    ASSERT_TRUE(prompt);
    // 30 of the 60 seconds have passed, so 30 remain, and even the right password is refused.
    clock += 30s;
    EXPECT_EQ(givePassword(prompt, QString::fromLatin1(kPassword)), QStringLiteral("密码连续输错 5 次，请等 30 秒再试"))
        << "not even the right one during the wait";
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard WHERE wxid='m1'"), 1);

    // The full 60 seconds have passed, and the right password is accepted.
    clock += 30s;
    EXPECT_EQ(givePassword(prompt, QString::fromLatin1(kPassword)), QString());
    EXPECT_TRUE(waitForTip(QStringLiteral("已删除会员资料库! 共 2 条")));
    // After the members purge only the row with wxid 0000 remains.
    EXPECT_EQ(scalar("SELECT group_concat(wxid) FROM wxVIPcard"), "0000");
    EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='删除会员资料库' AND wxid='本地管理员'"), 1);
}

TEST_F(LocalAdminScreens, AScanThatMerelyCarriesTheLocalAdministratorsNameApprovesNothing)
{
    localadmin::setPassword(*service, kPassword, "", localadmin::smallestCost());
    TfrSysMan *hub = openHub();
    click(hub, "btnData");
    click(hub->sysData(), "PNGButton1");
    confirm();
    ASSERT_TRUE(waitForPrompt(FrameRole::ScanPrompt));
    // A scan whose id equals the local administrator's id is refused like any unknown scan.
    postNotice(NoticeKind::Identify, QString::fromUtf8(localadmin::kLocalAdminId));
    settle();
    EXPECT_TRUE(waitForTip(admin::refusedScanTip()));
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxconsumer"), 3);
}

TEST_F(LocalAdminScreens, ARestoreCompletesWithThePassword)
{
    localadmin::setPassword(*service, kPassword, "", localadmin::smallestCost());
    // The backup is taken before m_new is inserted, so a successful restore must remove m_new.
    const fs::path saved = fs::path(db.dir()) / "saved.db";
    ASSERT_TRUE(backup::backupDatabase(*service, saved.string()).ok());
    service->execute("INSERT INTO wxVIPcard(wxid, cus_name) VALUES('m_new', '李四')");

    TfrSysMan *hub = openHub();
    click(hub, "PNGButton2");
    TfrSysDump *screen = hub->sysDump();
    ASSERT_TRUE(screen);
    screen->restoreChosen(QString::fromStdString(saved.string()));
    confirm();
    QrFrame *prompt = waitForPrompt(FrameRole::ScanPrompt);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(givePassword(prompt, QStringLiteral("wrong-one")), QStringLiteral("密码不对，还可以再试 4 次"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard WHERE wxid='m_new'"), 1) << "refused: nothing restored";

    EXPECT_EQ(givePassword(prompt, QString::fromLatin1(kPassword)), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return tips().value(0).startsWith(QStringLiteral("数据库已恢复")); }, 3000))
        << tips().join(QLatin1Char('|')).toStdString() << errors.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard WHERE wxid='m_new'"), 0);
    // The restore's log message includes the path of the restored file.
    EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='恢复数据库 " + saved.string()
                    + "' AND wxid='本地管理员'"),
              1);
}

TEST_F(LocalAdminScreens, TheHubsGateOpensWithThePassword)
{
    localadmin::setPassword(*service, kPassword, "", localadmin::smallestCost());
    // With WeChatVerify on, the hub's PNGButton1 asks for an administrator sign-in first.
    context->shopSettings().WeChatVerify = true;
    TfrSysMan *hub = openHub();
    click(hub, "PNGButton1");
    QrFrame *prompt = waitForPrompt(FrameRole::AdminSignIn);
    ASSERT_TRUE(prompt);
    EXPECT_FALSE(child(prompt, "btPassword")->geometry().intersects(child(prompt, "Image1")->geometry()));
    // No user screen exists until the password has been accepted.
    EXPECT_FALSE(hub->sysUser());
    EXPECT_EQ(givePassword(prompt, QString::fromLatin1(kPassword)), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return hub->sysUser() && hub->sysUser()->isVisible(); }, 3000));
}

TEST_F(LocalAdminScreens, TheStartupSignInCanBePassedWithThePassword)
{
    localadmin::setPassword(*service, kPassword, "", localadmin::smallestCost());
    // The window is rebuilt with ScanLogin on, so the startup sign-in appears. The flag is
    // switched off again once the window is shown.
    main.reset();
    context->shopSettings().ScanLogin = true;
    main = std::make_unique<TfmMain>(*context, QString::fromStdString(db.dir()));
    main->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(main.get()));
    context->shopSettings().ScanLogin = false;
    QrFrame *signIn = waitForPrompt(FrameRole::StartupSignIn);
    ASSERT_TRUE(signIn);
    EXPECT_FALSE(child(signIn, "btPassword")->geometry().intersects(child(signIn, "Image1")->geometry()));
    EXPECT_EQ(givePassword(signIn, QStringLiteral("Laden#2027")), QStringLiteral("密码不对，还可以再试 4 次"));
    EXPECT_TRUE(overlayShown()) << "a wrong password does not get past it";
    EXPECT_EQ(givePassword(signIn, QString::fromLatin1(kPassword)), QString());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !overlayShown(); }, 3000));
    EXPECT_TRUE(signIn->isClosed());
    EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='管理员密码验证' AND wxid='本地管理员'"), 1);
}

TEST_F(LocalAdminScreens, SettingThePasswordNeedsAScanOnceAnOperatorExistsAndRefusesBadOnes)
{
    TfrSysMan *hub = openHub();
    click(hub, "btnPassword");
    // An active operator exists: his scan first.
    QrFrame *prompt = waitForPrompt(FrameRole::AdminSignIn);
    ASSERT_TRUE(prompt);
    postNotice(NoticeKind::SignIn, QStringLiteral("o_admin"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<TfrSetAdminPassword *>(main->CurrentOverlay()); }, 3000));
    auto *form = qobject_cast<TfrSetAdminPassword *>(main->CurrentOverlay());
    ASSERT_TRUE(QTest::qWaitFor([&] { return overlayShown(); }, 3000));

    struct Case {
        QString password;
        QString repeated;
        const char *message;
    };
    const Case cases[] = {
        {QString(), QString(), "请输入密码"},
        {QStringLiteral("x"), QStringLiteral("x"), "密码太短：至少要 6 个字符"},
        {QString(1000, QLatin1Char('a')), QString(1000, QLatin1Char('a')), "密码太长：最多 128 个字符"},
        {QStringLiteral("Laden#2026"), QStringLiteral("Laden#2062"), "两次输入的密码不一样"},
    };
    for (const Case &c : cases) {
        child<QLineEdit>(form, "edNew")->setText(c.password);
        child<QLineEdit>(form, "edRepeat")->setText(c.repeated);
        click(form, "btSave");
        EXPECT_EQ(form->message(), QString::fromUtf8(c.message)) << c.password.size();
        // After every refusal both boxes are emptied and no password is stored.
        EXPECT_TRUE(child<QLineEdit>(form, "edNew")->text().isEmpty()) << "the boxes never keep a password";
        EXPECT_FALSE(localadmin::hasPassword(*service));
    }
    child<QLineEdit>(form, "edNew")->setText(QString::fromLatin1(kPassword));
    child<QLineEdit>(form, "edRepeat")->setText(QString::fromLatin1(kPassword));
    click(form, "btSave");
    EXPECT_TRUE(waitForTip(QStringLiteral("管理员密码已保存")));
    EXPECT_TRUE(localadmin::matchesHash(kPassword, localadmin::storedHash(*service)));
    // The first password set after a scan is logged under the scanning operator's wxid.
    EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='设置管理员密码' AND wxid='o_admin'"), 1);

    // Changing it later: the old password stands for the scan.
    settle();
    click(hub, "btnPassword");
    prompt = waitForPrompt(FrameRole::AdminSignIn);
    ASSERT_TRUE(prompt);
    EXPECT_EQ(givePassword(prompt, QString::fromLatin1(kPassword)), QString());
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<TfrSetAdminPassword *>(main->CurrentOverlay()); }, 3000));
    form = qobject_cast<TfrSetAdminPassword *>(main->CurrentOverlay());
    child<QLineEdit>(form, "edNew")->setText(QStringLiteral("neues-Passwort"));
    child<QLineEdit>(form, "edRepeat")->setText(QStringLiteral("neues-Passwort"));
    click(form, "btSave");
    EXPECT_TRUE(localadmin::matchesHash("neues-Passwort", localadmin::storedHash(*service)));
    // The change approved with the old password is logged under the local administrator's id.
    EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='设置管理员密码' AND wxid='本地管理员'"), 1);
}

TEST_F(LocalAdminScreens, TheFirstPasswordNeedsNothingWhileNoOperatorIsActive)
{
    // Marking every operator invalid leaves nobody who could scan, so the form opens directly.
    service->execute("UPDATE WXuser SET invalid=1");
    TfrSysMan *hub = openHub();
    click(hub, "btnPassword");
    ASSERT_TRUE(QTest::qWaitFor([&] { return qobject_cast<TfrSetAdminPassword *>(main->CurrentOverlay()); }, 3000));
    auto *form = qobject_cast<TfrSetAdminPassword *>(main->CurrentOverlay());
    child<QLineEdit>(form, "edNew")->setText(QString::fromLatin1(kPassword));
    child<QLineEdit>(form, "edRepeat")->setText(QString::fromLatin1(kPassword));
    click(form, "btSave");
    EXPECT_TRUE(localadmin::hasPassword(*service));
    // With no one signed in, the log row carries an empty wxid.
    EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='设置管理员密码' AND wxid=''"), 1);
}

} // namespace
} // namespace tallyon
