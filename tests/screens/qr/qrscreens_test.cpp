// The five QR screens: layout, the link each one shows (read back from the
// picture with zbar), notices and callbacks, closing, saving the picture,
// and the zint binding's failures.
#include "frameregistry.h"
#include "imagebutton.h"
#include "programcontext.h"
#include "qrdecode.h"
#include "qrframe.h"
#include "qrlink.h"
#include "qrscreens.h"
#include "qrsymbol.h"
#include "tfrqrcode.h"
#include "tfrregwxid.h"
#include "shellevents.h"
#include "testdb.h"
#include "tfmshowtip.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace tallyon {

/// A screen that opens a QR screen and gets called back.
class CallbackTarget : public QObject {
    Q_OBJECT
public:
    void cbWX(const QString &wxid) { calls << QStringLiteral("cbWX:") + wxid; }
    void cbReg(const QString &wxid) { calls << QStringLiteral("cbReg:") + wxid; }
    QStringList calls;
};

/// The host that receives the screens' close requests.
class RecordingHost : public QObject {
    Q_OBJECT
public:
    int kills = 0;

protected:
    // Swallows each WM_KILLFRAME and counts it instead of closing anything, so a test can check
    // how many close requests a screen sent; every other event goes to the base class.
    bool event(QEvent *e) override
    {
        if (e->type() == EventType::WM_KILLFRAME) {
            ++kills;
            return true;
        }
        return QObject::event(e);
    }
};

namespace {

// Merchant id, landing page and key become the context's link settings in SetUp and are also the
// inputs of expectedLink, so a screen's link must match one built from these same three values.
const char *const kMchid = "3A7F01C2";
const char *const kLanding = "http://scan.example.com:8080";
const char *const kKey = "shopkey9"; // not the built-in key: the screens take the context's

class QrScreens : public ::testing::Test {
protected:
    // The data services are set before the screens are registered and before any screen is opened,
    // because every screen takes an access code from the shared service when it is made.
    void SetUp() override
    {
        context.setServiceFactory(std::make_unique<DataServiceFactory>(db.factory()));
        context.setSharedDataService(context.createDataService());
        context.setQrLinks({QString::fromLatin1(kMchid), QString::fromLatin1(kLanding), QString::fromLatin1(kKey)},
                           QString());
        registerQrScreens(context);
        // The panel is shown before any screen is made on it, so every test covers screens created
        // on an already visible parent; the layout and corner checks assume this 360 by 340 size.
        panel = new QWidget;
        panel->resize(360, 340);
        panel->show();
    }
    void TearDown() override
    {
        // Deleting the panel also deletes any screen still parented to it; the sign-in test
        // expects exactly one open tip, so a tip left by one test must not reach the next.
        delete panel;
        DismissTip();
    }

    /// Makes a screen as the program does: the registered roles through the
    /// registry, the other two directly with the shared instance.
    QrFrame *open(const std::string &className)
    {
        // The prompt is what TfrGetWxid shows as Label0, and onScan is bound to cbWX so a call
        // back shows up in target.calls.
        FrameRequest r;
        r.context = &context;
        r.host = &host;
        r.prompt = QStringLiteral("请用管理员身份扫码");
        r.onScan = ScanCallback(&target, &CallbackTarget::cbWX);
        r.parent = panel;
        // TfrQrCode and TfrRegWxid are built directly from the shared data service and links;
        // TfrRegWxid is handed cbReg so its calls can be told apart.
        if (className == "TfrQrCode")
            return new TfrQrCode(context.sharedDataService(), context.qrLinks(), &host, r.onScan, panel);
        if (className == "TfrRegWxid")
            return new TfrRegWxid(context.sharedDataService(), context.qrLinks(), &host,
                                  ScanCallback(&target, &CallbackTarget::cbReg), panel);
        // Any other name, TfrGetWxid included, maps to ScanPrompt; the check below then proves the
        // registry built the class asked for, for example that AdminSignIn yields
        // tallyon::TfrQrLogin2.
        const FrameRole role = className == "TfrQrLogin"    ? FrameRole::StartupSignIn
                               : className == "TfrQrLogin2" ? FrameRole::AdminSignIn
                                                            : FrameRole::ScanPrompt;
        QWidget *frame = context.frames().create(role, r);
        EXPECT_EQ(frame->metaObject()->className(), "tallyon::" + className);
        // qobject_cast gives null when the widget is not a QrFrame, which each caller's
        // ASSERT_TRUE catches.
        return qobject_cast<QrFrame *>(frame);
    }

    // sendEvent delivers the notice at once; processEvents then runs anything queued in response
    // before the test reads the call list and the host's count.
    void notify(QrFrame *frame, NoticeKind kind, const QString &text)
    {
        NoticeEvent notice(EventType::WM_RDMMSG, kind, text);
        QApplication::sendEvent(frame, &notice);
        QApplication::processEvents();
    }

    test::TestDb db;
    ProgramContext context;
    RecordingHost host;
    CallbackTarget target;
    QWidget *panel = nullptr;
};

// The plaintext joins the merchant id with the access code, and BuildQrLink combines it with the
// landing page and key; a code of "-1" gives the TfrGetWxid link.
std::string expectedLink(const std::string &code)
{
    return BuildQrLink(linkPlaintext(kMchid, code), kLanding, kKey);
}

TEST_F(QrScreens, EachScreenShowsItsLinkInItsLayout)
{
    // image is Image1's expected geometry inside the frame, and labels pairs a child's object name
    // with its exact text.
    struct Case {
        const char *className;
        QRect image;
        std::vector<std::pair<const char *, const char *>> labels;
    };
    const std::vector<Case> cases = {
        // The start-up sign-in makes room for 使用管理员密码 below its code.
        {"TfrQrLogin", QRect(70, 44, 220, 220), {{"Label1", "需要微信扫码验证"}}},
        {"TfrQrLogin2", QRect(40, 44, 280, 280), {{"Label1", "需要微信扫码验证"}}},
        {"TfrQrCode", QRect(25, 84, 220, 197),
         {{"Label2", "注册管理员二维码"},
          {"Label1", "  此二维码为注册为管理员使用， 用微信扫二维码并确认后，你便成为软件系统管理员，10分钟内可有效注册 。"}}},
        {"TfrGetWxid", QRect(64, 52, 220, 220),
         {{"Label0", "请用管理员身份扫码"}, {"Label2", "应该另存图片并打印成标签置于收钱台"}}},
        {"TfrRegWxid", QRect(66, 31, 220, 220),
         {{"Label1", "此二维码为会员自助注册或登录入口,可发布到朋友圈共用。"}, {"Label2", "应该另存图片并发微信朋友圈"}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.className);
        // The WXaccesscode row count is read before the screen opens, so the test can prove that
        // opening adds exactly one row.
        const std::string before = valueToText(context.sharedDataService().query("SELECT COUNT(*) FROM WXaccesscode").rows[0][0]);
        QrFrame *frame = open(c.className);
        ASSERT_TRUE(frame);
        auto *image = frame->findChild<QLabel *>(QStringLiteral("Image1"));
        ASSERT_TRUE(image);
        EXPECT_EQ(image->geometry(), c.image);
        // Made on a panel that already shows (the second overlay of a run):
        // the controls must show too.
        EXPECT_TRUE(image->isVisible());
        // The picture is drawn at the label's size, for example 220 by 220 on TfrQrLogin and 280
        // by 280 on TfrQrLogin2.
        EXPECT_EQ(frame->picture().size(), c.image.size());
        for (const auto &[name, text] : c.labels) {
            auto *label = frame->findChild<QLabel *>(QString::fromLatin1(name));
            ASSERT_TRUE(label) << name;
            EXPECT_EQ(label->text(), QString::fromUtf8(text));
            EXPECT_TRUE(label->isVisible()) << name;
        }
        // Every screen asks for a code; only the registration screen uses it.
        const std::string after = valueToText(context.sharedDataService().query("SELECT COUNT(*) FROM WXaccesscode").rows[0][0]);
        EXPECT_EQ(std::stoi(after), std::stoi(before) + 1);
        // The other screens put fixed codes in their links: -1 for TfrGetWxid, 0 for TfrRegWxid
        // and 1 for both sign-in screens.
        const std::string code = std::string(c.className) == "TfrQrCode" ? frame->accessCode().toStdString()
                                 : std::string(c.className) == "TfrGetWxid"  ? "-1"
                                 : std::string(c.className) == "TfrRegWxid"  ? "0"
                                                                             : "1";
        EXPECT_EQ(frame->link().toStdString(), expectedLink(code));
        // Reading the drawn picture back must give exactly one symbol equal to the link, so the
        // test checks the picture as well as the stored string.
        EXPECT_EQ(test::decodeQr(frame->picture()), std::vector<std::string>{expectedLink(code)});
        delete frame;
    }
}

TEST_F(QrScreens, NoticesCallBackAndCloseOnlyAsEachScreenAllows)
{
    // For each screen and notice kind: the callback expected (empty: none)
    // and whether the screen closes.
    struct Case {
        const char *className;
        NoticeKind kind;
        const char *call;
        bool closes;
    };
    std::vector<Case> cases;
    // Five notice kinds times five screens make 25 cases.
    for (NoticeKind kind : {NoticeKind::Identify, NoticeKind::LinkError, NoticeKind::SignIn, NoticeKind::NewUser,
                            NoticeKind::Confirmed}) {
        const bool signIn = kind == NoticeKind::SignIn;
        const bool identify = kind == NoticeKind::Identify;
        // A relay link error is no scan: no screen calls back or closes on it.
        const bool scan = kind != NoticeKind::LinkError;
        // The sign-in screens react only to SignIn; TfrQrCode calls back and closes on any scan;
        // TfrGetWxid and TfrRegWxid close on any scan but call back only on Identify, so
        // TfrGetWxid with NewUser closes without a call.
        cases.push_back({"TfrQrLogin", kind, signIn ? "cbWX:o_x" : "", signIn});
        cases.push_back({"TfrQrLogin2", kind, signIn ? "cbWX:o_x" : "", signIn});
        cases.push_back({"TfrQrCode", kind, scan ? "cbWX:o_x" : "", scan});
        cases.push_back({"TfrGetWxid", kind, identify ? "cbWX:o_x" : "", scan});
        // The registration screen calls cbReg whatever name it was given.
        cases.push_back({"TfrRegWxid", kind, identify ? "cbReg:o_x" : "", scan});
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.className) + " kind " + std::string(noticeKindName(c.kind)));
        target.calls.clear();
        host.kills = 0;
        QrFrame *frame = open(c.className);
        ASSERT_TRUE(frame);
        notify(frame, c.kind, QStringLiteral("o_x"));
        // An empty call string means that no call is expected, so the expected list is empty
        // rather than holding one empty entry.
        const QStringList expected = *c.call ? QStringList{QString::fromLatin1(c.call)} : QStringList{};
        EXPECT_EQ(target.calls, expected);
        EXPECT_EQ(host.kills, c.closes ? 1 : 0);
        // isClosed must agree with the host's count, so a screen that closes has both marked
        // itself closed and asked the host once.
        EXPECT_EQ(frame->isClosed(), c.closes);
        // A closed screen that still gets notices does nothing more.
        if (c.closes) {
            // A second notice with a new identifier would add a call or a close request if the
            // screen still acted on it.
            notify(frame, c.kind, QStringLiteral("o_again"));
            EXPECT_EQ(target.calls, expected);
            EXPECT_EQ(host.kills, 1);
        }
        delete frame;
    }
}

TEST_F(QrScreens, SignInShowsTheTipAndWorksWithoutATarget)
{
    // No onScan is set, so the request carries a default-made callback that no screen can call.
    FrameRequest r;
    r.context = &context;
    r.host = &host;
    r.parent = panel;
    QrFrame *frame = qobject_cast<QrFrame *>(context.frames().create(FrameRole::StartupSignIn, r));
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->onScan().isLive()) << "nobody waits for the start-up sign-in";
    notify(frame, NoticeKind::SignIn, QStringLiteral("o_boss"));
    ASSERT_EQ(openTips().size(), 1);
    auto *label = openTips().first()->findChild<QLabel *>(QStringLiteral("Label1"));
    ASSERT_TRUE(label);
    // The tip's text ends with the identifier from the notice.
    EXPECT_EQ(label->text(), QStringLiteral("登录成功! 识别码: o_boss"));
    EXPECT_EQ(host.kills, 1);
    delete frame;
}

TEST_F(QrScreens, CloseButtonStaysInTheCornerAndTheStartupSignInCannotBeSkipped)
{
    for (const char *name : {"TfrQrLogin2", "TfrQrCode", "TfrGetWxid", "TfrRegWxid"}) {
        SCOPED_TRACE(name);
        QrFrame *frame = open(name);
        auto *close = frame->findChild<ImageButton *>(QStringLiteral("btClose"));
        ASSERT_TRUE(close);
        // The panel is widened and then narrowed, so the button must follow the right edge both
        // ways: its x is the frame width less the button width less 1, and its y is -1.
        for (int width : {360, 550, 420}) {
            panel->resize(width, 340);
            QApplication::processEvents();
            EXPECT_EQ(close->pos(), QPoint(frame->width() - close->width() - 1, -1));
        }
        EXPECT_EQ(close->toolTip(), QStringLiteral("关闭"));
        QTest::mouseClick(close, Qt::LeftButton);
        QApplication::processEvents();
        EXPECT_TRUE(frame->isClosed());
        // Clicking close has sent a close request, so the count is reset before the next screen.
        host.kills = 0;
        delete frame;
        // The width is restored so that the next screen, and TfrQrLogin below, start on a 360 wide
        // panel.
        panel->resize(360, 340);
    }
    QrFrame *login = open("TfrQrLogin");
    auto *close = login->findChild<ImageButton *>(QStringLiteral("btClose"));
    ASSERT_TRUE(close);
    // TfrQrLogin's button sits at or past x 360, beyond the panel's right edge; even a direct
    // click on it must neither close the screen nor send a close request.
    EXPECT_GE(close->x(), 360) << "outside the panel";
    QTest::mouseClick(close, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_FALSE(login->isClosed());
    EXPECT_EQ(host.kills, 0);
    delete login;
}

TEST_F(QrScreens, SavedPictureHasTheFormatItsNameSays)
{
    QTemporaryDir dir;
    QrFrame *frame = open("TfrGetWxid");
    ASSERT_TRUE(frame->findChild<QObject *>(QStringLiteral("opDlg")));
    ASSERT_TRUE(frame->findChild<QObject *>(QStringLiteral("btLogin")));
    ASSERT_TRUE(frame->findChild<QObject *>(QStringLiteral("N1")));
    struct Case {
        const char *file;
        QByteArray magic;
    };
    // The format follows the extension regardless of case, as label.BMP shows, and a missing or
    // unknown extension falls back to PNG; PNG files begin with byte 0x89 and "PNG", BMP files
    // with "BM".
    const std::vector<Case> cases = {
        {"身份验证二维码.png", QByteArray("\x89PNG", 4)},
        {"label.BMP", QByteArray("BM")},
        {"noextension", QByteArray("\x89PNG", 4)},
        {"odd.xyz", QByteArray("\x89PNG", 4)},
    };
    for (const Case &c : cases) {
        const QString path = dir.filePath(QString::fromUtf8(c.file));
        ASSERT_TRUE(frame->savePicture(path)) << c.file;
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.read(c.magic.size()), c.magic) << c.file;
        f.close();
        // Each file is read back in the format its first bytes name and must still carry the
        // TfrGetWxid link, whose code is -1.
        EXPECT_EQ(test::decodeQr(QImage(path, c.magic.startsWith("BM") ? "BMP" : "PNG")),
                  std::vector<std::string>{expectedLink("-1")})
            << c.file;
    }
    // savePicture returns false when the folder does not exist.
    EXPECT_FALSE(frame->savePicture(dir.filePath(QStringLiteral("missing/folder/x.png"))));
    delete frame;
}

TEST_F(QrScreens, ZintErrorsKeepThePictureAndMissingZintStopsTheScreen)
{
    QrFrame *frame = open("TfrGetWxid");
    const QImage before = frame->picture();
    try {
        // 8000 digits exceed the largest QR Code's numeric capacity, so setData must throw
        // QrSymbolError with a message that starts with "Error" and leave the picture unchanged.
        frame->symbol()->setData(QString(8000, QLatin1Char('9')));
        ADD_FAILURE() << "data too long for any QR Code was accepted";
    } catch (const QrSymbolError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("Error"))) << e.what();
    }
    EXPECT_EQ(frame->picture(), before);
    // The redraw stays attached after a failure.
    frame->symbol()->setData(QStringLiteral("短文本"));
    EXPECT_NE(frame->picture(), before);
    EXPECT_EQ(test::decodeQr(frame->picture()), std::vector<std::string>{"短文本"});
    delete frame;

    // With zint unloaded and a load from a missing file refused and explained in why, making a
    // screen must throw QrSymbolError.
    QrSymbol::unloadLibrary();
    QString why;
    EXPECT_FALSE(QrSymbol::loadLibrary({QStringLiteral("libzint-not-here.so")}, &why));
    EXPECT_FALSE(why.isEmpty());
    try {
        open("TfrQrCode");
        ADD_FAILURE() << "a screen was made without zint";
    } catch (const QrSymbolError &e) {
        EXPECT_STREQ(e.what(), "Can not create internal symbol structure");
    }
    // Reloading zint with the default arguments gives the later tests a working library.
    QrSymbol::unloadLibrary();
    EXPECT_TRUE(QrSymbol::loadLibrary());
}

TEST_F(QrScreens, AFailedAccessCodeStopsTheScreen)
{
    // A database path inside a missing folder makes the access-code request fail; open must throw
    // and leave no QrFrame under the panel.
    context.setSharedDataService(std::make_unique<DataService>(db.dir() + "/no-such-folder/allDATA.db"));
    EXPECT_ANY_THROW(open("TfrQrCode"));
    EXPECT_TRUE(panel->findChildren<QrFrame *>().isEmpty());
}

TEST(QrLinks, EmptyLandingPageAndKeyStandForTheBuiltInOnes)
{
    const std::string plain = linkPlaintext(kMchid, "0");
    // An empty landing page and key in the settings are replaced by kDefaultLandingPage and
    // kQrLinkKey, while given ones pass through unchanged.
    EXPECT_EQ(buildQrLink({QString::fromLatin1(kMchid), {}, {}}, "0"),
              BuildQrLink(plain, kDefaultLandingPage, kQrLinkKey));
    EXPECT_EQ(
        buildQrLink(
            {QString::fromLatin1(kMchid), QStringLiteral("https://scan.example.com"), QStringLiteral("shopkey9")}, "0"),
        BuildQrLink(plain, "https://scan.example.com", "shopkey9"));
    EXPECT_NE(BuildQrLink(plain, kDefaultLandingPage, "shopkey9"), BuildQrLink(plain, kDefaultLandingPage, kQrLinkKey))
        << "the key must reach the link";
}

TEST(QrSymbol, RendersUtf8TextThatReadsBack)
{
    ASSERT_TRUE(QrSymbol::loadLibrary());
    QrSymbol symbol;
    // The border width starts at 0 and reads back whatever setBorderWidth stored.
    EXPECT_EQ(symbol.borderWidth(), 0);
    symbol.setBorderWidth(1);
    EXPECT_EQ(symbol.borderWidth(), 1);
    // An ASCII query string and Chinese text must both read back unchanged from a square raster
    // more than 20 pixels wide.
    for (const QString &text : {QStringLiteral("mchid=3A7F01C2&accesscode=1"), QStringLiteral("会员卡管理")}) {
        symbol.setData(text);
        const QImage raster = symbol.render();
        EXPECT_GT(raster.width(), 20);
        EXPECT_EQ(raster.width(), raster.height());
        EXPECT_EQ(test::decodeQr(raster, 4), std::vector<std::string>{text.toStdString()});
    }
}

} // namespace
} // namespace tallyon

#include "qrscreens_test.moc"
