// The toast tip: the width rule for centring and the large font, one tip
// at a time, and every way a tip closes.
#include "imagebutton.h"
#include "shellevents.h"
#include "tfmshowtip.h"

#include <QApplication>
#include <QLabel>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace tallyon {
namespace {

// Closes every tip openTips still lists after each test and settles, so a tip left by one test
// never turns up in the next test's openTips or QPointer checks.
class TipTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (TfmShowTip *tip : openTips())
            tip->close();
        settle();
    }
    static void settle()
    {
        QTest::qWait(10);
        // Carries out pending deleteLater deletions now, so a QPointer to a closed tip reads null
        // as soon as settle returns.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // Null when the tip has no QLabel named Label1, which is why the tests assert on the result
    // before using it.
    static QLabel *labelOf(TfmShowTip *tip) { return tip->findChild<QLabel *>(QStringLiteral("Label1")); }
};

// The width counts a CJK character as two and any other as one. For example, 请选择会员卡类别a is 8×2+1 =
// 17, so it is centred and large. Adding b makes 18, still centred but no longer large, and 20 or
// more is neither. Empty text counts 0 and is both.
TEST(TipWidthRule, CentredBelow20LargeBelow18)
{
    struct Case {
        const char *text;
        bool centred;
        bool large;
    };
    const Case cases[] = {
        {"12345678901234567", true, true},      // 17
        {"123456789012345678", true, false},    // 18
        {"1234567890123456789", true, false},   // 19
        {"12345678901234567890", false, false}, // 20
        {"会员资料已保存", true, true},          // 14
        {"请先选择要充值的会员", false, false},   // 20
        {"请选择会员卡类别a", true, true},        // 17
        {"请选择会员卡类别ab", true, false},      // 18
        {"", true, true},
    };
    for (const Case &c : cases) {
        const TipTextStyle style = tipTextStyle(QString::fromUtf8(c.text));
        EXPECT_EQ(style.centred, c.centred) << c.text;
        EXPECT_EQ(style.large, c.large) << c.text;
    }
    // The boundary is strict: 800 keeps the tip and 801 closes it.
    EXPECT_FALSE(tipClosesOnDeactivate(0));
    EXPECT_FALSE(tipClosesOnDeactivate(800));
    EXPECT_TRUE(tipClosesOnDeactivate(801));
}

TEST_F(TipTest, ShowsTheTextWithTheWidthRule)
{
    // The second argument is the display time in milliseconds, long enough here that the tip is
    // still open during the checks.
    TfmShowTip *tip = ShowTip(QStringLiteral("已保存"), 2500);
    ASSERT_TRUE(tip);
    EXPECT_TRUE(tip->isVisible());
    EXPECT_EQ(tip->size(), QSize(328, 196));
    QLabel *label = labelOf(tip);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), QStringLiteral("已保存"));
    EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
    // The short text gets a 20-point font and the wide one below a 19-pixel font, so the two are
    // checked in different units.
    EXPECT_EQ(label->font().pointSize(), 20);

    // The full-width comma counts too: 14 characters give a width of 28, past 20, so the text is
    // left-aligned and not large.
    TfmShowTip *wide = ShowTip(QStringLiteral("会员卡号不能为空，请重新输入"), 2500);
    QLabel *wideLabel = labelOf(wide);
    EXPECT_TRUE(wideLabel->alignment() & Qt::AlignLeft);
    EXPECT_EQ(wideLabel->font().pixelSize(), 19);
}

TEST_F(TipTest, ACarriageReturnBreaksTheLine)
{
    // A lone \r and a \r\n pair both end up as a single \n in the label.
    for (const QString &text : {QStringLiteral("未查询到数据\r请选择其它时间段"), QStringLiteral("未查询到数据\r\n请选择其它时间段")}) {
        QLabel *label = labelOf(ShowTip(text, 2500));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), QStringLiteral("未查询到数据\n请选择其它时间段"));
    }
}

TEST_F(TipTest, TwoQuickTipsLeaveOnlyTheSecond)
{
    // These are QPointers because showing the second tip deletes the first, and a raw pointer
    // would dangle.
    QPointer<TfmShowTip> first = ShowTip(QStringLiteral("第一"), 2500);
    QPointer<TfmShowTip> second = ShowTip(QStringLiteral("第二"), 2500);
    settle();
    EXPECT_TRUE(first.isNull());
    ASSERT_FALSE(second.isNull());
    EXPECT_EQ(openTips(), QList<TfmShowTip *>{second.data()});
    // Closes the one open tip. The settle that follows lets its deletion happen before the check.
    DismissTip();
    settle();
    EXPECT_TRUE(second.isNull());
    DismissTip(); // nothing open: nothing happens
}

TEST_F(TipTest, ClosesOnEveryWay)
{
    struct Way {
        const char *name;
        std::function<void(TfmShowTip *)> act;
    };
    const Way ways[] = {
        {"click on the label", [](TfmShowTip *t) { QTest::mouseClick(labelOf(t), Qt::LeftButton); }},
        {"press on the panel",
         [](TfmShowTip *t) { QTest::mousePress(t->findChild<QWidget *>(QStringLiteral("Panel1")), Qt::LeftButton, {}, {5, 5}); }},
        {"double click", [](TfmShowTip *t) { QTest::mouseDClick(labelOf(t), Qt::LeftButton); }},
        {"OK", [](TfmShowTip *t) { t->findChild<ImageButton *>(QStringLiteral("PNGButton1"))->click(); }},
        {"Escape", [](TfmShowTip *t) { QTest::keyClick(t, Qt::Key_Escape); }},
        {"WM_KILLTIPS", [](TfmShowTip *t) { QCoreApplication::postEvent(t, new QEvent(EventType::WM_KILLTIPS)); }},
    };
    for (const Way &way : ways) {
        // A 60-second display time keeps the timer out of the way, so only the action under test
        // can close the tip.
        QPointer<TfmShowTip> tip = ShowTip(QStringLiteral("提示"), 60000);
        way.act(tip);
        settle();
        EXPECT_TRUE(tip.isNull()) << way.name;
    }
}

TEST_F(TipTest, ClosesWhenItsTimeIsUp)
{
    QPointer<TfmShowTip> tip = ShowTip(QStringLiteral("提示"), 50);
    // A 50 ms tip is given up to 5 s, so a slow machine still passes while a tip that never closes
    // fails.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tip.isNull(); }, 5000));
}

TEST_F(TipTest, LosingActivationClosesOnlyAfterTheGraceTime)
{
    // Started before the tip exists, so the elapsed time checked at the end is never less than the
    // tip's age.
    QElapsedTimer age;
    age.start();
    QPointer<TfmShowTip> tip = ShowTip(QStringLiteral("提示"), 60000);
    QEvent early(QEvent::WindowDeactivate);
    QCoreApplication::sendEvent(tip, &early);
    settle();
    ASSERT_FALSE(tip.isNull()) << "a fresh tip stays";
    // Deactivated again and again: it goes once it is older than the grace.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // The tip may already have gone on an earlier poll, so the event is sent only while it
            // still exists.
            if (tip) {
                QEvent late(QEvent::WindowDeactivate);
                QCoreApplication::sendEvent(tip, &late);
            }
            // Runs the tip's pending deletion now, so isNull turns true in the same poll that
            // closed it.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return tip.isNull();
        },
        5000));
    EXPECT_GE(age.elapsed(), kTipDeactivateGraceMs);
}

} // namespace
} // namespace tallyon
