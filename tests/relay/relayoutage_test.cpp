// The member editor's recharge screen while the reference relay is stopped,
// started and stopped again: the header follows the relay, no box or tip
// appears, the open recharge screen stays open, and recharges succeed
// whether the relay is there or not.
#include "../screens/members/memberfixture.h"

#include "datagrid.h"
#include "imagebutton.h"
#include "relayhub.h"
#include "relayrig.h"
#include "relaywiring.h"
#include "tfrconfirm.h"
#include "tfrrecharge.h"
#include "tfrvipedit.h"

#include <QSignalSpy>

namespace tallyon::test {
namespace {

class RelayOutage : public MemberScreensTest {
protected:
    void SetUp() override
    {
        MemberScreensTest::SetUp();
        if (HasFatalFailure())
            return;
        tokens.add(QString::fromLatin1(RelayRig::kMchid), QString::fromLatin1(RelayRig::kToken));
        // A free port for the relay that is not running yet.
        startRelay(0);
        port = hub->port();
        hub.reset();
    }
    /// The window is made with the merchant id the relay knows.
    void beforeMainWindow() override
    {
        context->setMerchantIdSource([] { return QString::fromLatin1(RelayRig::kMchid); });
    }
    void TearDown() override
    {
        relay.reset();
        hub.reset();
        MemberScreensTest::TearDown();
    }

    void startRelay(quint16 at)
    {
        hub = std::make_unique<relayserver::RelayHub>(tokens);
        ASSERT_TRUE(hub->listen(QHostAddress::LocalHost, at));
    }
    TfrVipEdit *openMember(const QString &text)
    {
        search(text);
        DataGrid *grid = page->grid();
        const QRect first = grid->visualRect(grid->model()->index(0, 1));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, first.center());
        return page->vipEdit();
    }
    TfrRecharge *openRecharge(TfrVipEdit *editor)
    {
        QTest::mouseClick(child<QWidget>(editor, "PNGButton2"), Qt::LeftButton);
        return qobject_cast<TfrRecharge *>(main->CurrentOverlay());
    }
    /// Types amount into the open recharge screen and presses Enter.
    void recharge(TfrRecharge *overlay, const QString &amount)
    {
        auto *edit = child<QLineEdit>(overlay, "Edit1");
        edit->selectAll();
        typeText(edit, amount);
        QTest::keyClick(edit, Qt::Key_Return);
        settle();
        // The editor may ask first; its question takes the screen's place.
        if (auto *question = qobject_cast<TfrConfirm *>(main->CurrentOverlay())) {
            QTest::mouseClick(child<QWidget>(question, "PNGButton2"), Qt::LeftButton);
            settle();
        }
    }
    bool overlayShown() const { return child(main.get(), "Panel1")->isVisible(); }
    QString header() const { return child<QLabel>(main.get(), "lblRelayStatus")->text(); }

    relayserver::TokenStore tokens;
    std::unique_ptr<relayserver::RelayHub> hub;
    std::unique_ptr<RelayConnection> relay;
    quint16 port = 0;
};

TEST_F(RelayOutage, TheRechargeScreenStaysOpenAndRechargesWhileTheRelayGoesAndComes)
{
    const long long card = addCard("张三", "wx_z", "", 120.5);
    RelaySettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.token = QString::fromLatin1(RelayRig::kToken);
    relay = startRelayLink(*main, settings, RelayRig::fastTimings());
    ASSERT_TRUE(relay);
    QSignalSpy failures(relay.get(), &RelayConnection::failed);
    TfrVipEdit *editor = openMember(QStringLiteral("张三"));
    ASSERT_TRUE(editor);
    TfrRecharge *overlay = openRecharge(editor);
    ASSERT_TRUE(overlay);

    // Stopped: every failed attempt is a notice of kind 0, none reaches the screen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.size() >= 5; }, 5000));
    EXPECT_EQ(main->relayStatus().state, RelayState::Unreachable);
    EXPECT_TRUE(header().contains(QStringLiteral("无法连接")));
    EXPECT_TRUE(overlayShown());
    EXPECT_EQ(main->CurrentOverlay(), overlay);
    EXPECT_TRUE(tips().isEmpty()) << tips().join(QLatin1Char('|')).toStdString();
    recharge(overlay, QStringLiteral("30"));
    EXPECT_EQ(tips(), QStringList{QStringLiteral("充值成功!")});
    EXPECT_EQ(scalar("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)), "150.5");
    closeTips();

    // Started: 已连接; a recharge in between succeeds.
    startRelay(port);
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->relayStatus().state == RelayState::Connected; }, 5000));
    EXPECT_TRUE(header().contains(QStringLiteral("已连接")));
    overlay = openRecharge(editor);
    ASSERT_TRUE(overlay);
    recharge(overlay, QStringLiteral("50"));
    EXPECT_EQ(tips(), QStringList{QStringLiteral("充值成功!")});
    EXPECT_EQ(scalar("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)), "200.5");
    closeTips();

    // Stopped again with the recharge screen open: it stays and still works.
    overlay = openRecharge(editor);
    ASSERT_TRUE(overlay);
    const qsizetype before = failures.size();
    hub.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return failures.size() >= before + 5; }, 5000));
    EXPECT_EQ(main->relayStatus().state, RelayState::Unreachable);
    EXPECT_TRUE(header().contains(QStringLiteral("无法连接")));
    EXPECT_TRUE(overlayShown());
    EXPECT_EQ(main->CurrentOverlay(), overlay);
    EXPECT_TRUE(tips().isEmpty()) << tips().join(QLatin1Char('|')).toStdString();
    recharge(overlay, QStringLiteral("-0.5"));
    EXPECT_EQ(tips(), QStringList{QStringLiteral("充值成功!")});
    EXPECT_EQ(scalar("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)), "200");
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxrecharge"), 3);
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('|')).toStdString();
}

} // namespace
} // namespace tallyon::test
