// The skinned window: caption button layout and clicks, hover, dragging,
// the window shape when maximised, the client area, and the framed box.
#include "shellevents.h"
#include "tbox.h"
#include "tskinform.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace tallyon {
namespace {

// These tests cover the skinned window's pure helpers and its widgets. makeSkinButtons and
// layoutSkinButtons place caption buttons from a window width, hitTestSkinButtons maps a point to
// a button index, and skinClientRect insets the client area. A TSkinForm shown at 600 by 400 is
// checked for button clicks, drag starts, hover, its mask and its skin colour, and TBox for
// margins, paddings and frame drawing. kMainIcons is the system menu, minimise and help set that
// both layout tests and the form fixture use.
const unsigned kMainIcons = SkinBorderIcon::SystemMenu | SkinBorderIcon::Minimize | SkinBorderIcon::Help;

TEST(SkinButtons, MainWindowButtonsAreLaidOutFromTheRight)
{
    QList<TSkinControl> buttons = makeSkinButtons(kMainIcons);
    // With width 980, close takes 939 at width 39, minimise 909 and help 879 at width 30, each one
    // step of 30 further left.
    layoutSkinButtons(buttons, 980);
    ASSERT_EQ(buttons.size(), 3);
    struct Expect {
        qint32 id;
        int left;
        int width;
    };
    // In the order they were added: minimise, help, close.
    const Expect expected[] = {{SkinButtonId::Minimize, 980 - 71, 30},
                               {SkinButtonId::Help, 980 - 101, 30},
                               {SkinButtonId::Close, 980 - 41, 39}};
    // Every hit rectangle starts at row 2 and is 19 high, so it covers rows 2 to 20.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buttons[i].id, expected[i].id);
        EXPECT_EQ(buttons[i].left, expected[i].left) << i;
        EXPECT_EQ(buttons[i].width, expected[i].width) << i;
        EXPECT_EQ(buttons[i].top, 2);
        EXPECT_EQ(buttons[i].height, 19);
        EXPECT_EQ(buttons[i].hit, QRect(buttons[i].left, 2, buttons[i].width, 19));
    }
    // Close's top-left corner hits index 2. Minimise's right and bottom edge (938, 20) hits index
    // 0. Help's left edge hits index 1, the pixel left of help hits nothing, and row 21 is below
    // every button.
    EXPECT_EQ(hitTestSkinButtons(buttons, {980 - 41, 2}), 2);
    EXPECT_EQ(hitTestSkinButtons(buttons, {980 - 42, 20}), 0);
    EXPECT_EQ(hitTestSkinButtons(buttons, {980 - 101, 10}), 1);
    EXPECT_EQ(hitTestSkinButtons(buttons, {980 - 102, 10}), -1);
    EXPECT_EQ(hitTestSkinButtons(buttons, {980 - 30, 21}), -1);
}

TEST(SkinButtons, MaximiseSitsBetweenCloseAndMinimise)
{
    QList<TSkinControl> buttons = makeSkinButtons(kMainIcons | SkinBorderIcon::Maximize);
    layoutSkinButtons(buttons, 500);
    ASSERT_EQ(buttons.size(), 4);
    // The indices keep the creation order while the positions run close 459, maximise 429,
    // minimise 399, help 369.
    EXPECT_EQ(buttons[0].left, 500 - 101); // minimise
    EXPECT_EQ(buttons[1].left, 500 - 71);  // maximise
    EXPECT_EQ(buttons[2].left, 500 - 131); // help
    EXPECT_EQ(buttons[3].left, 500 - 41);  // close
}

TEST(SkinClientArea, InsetByTwoAndTheCaption)
{
    // For 980 by 640 with caption 23: top 2 + 23 = 25, right 980 - 3 = 977, bottom 640 - 3 = 637;
    // with the flag set the third value is added too, so 80 gives 2 + 23 + 80 = 105, and with it
    // clear the 1 is ignored.
    EXPECT_EQ(skinClientRect({980, 640}, 23, 1, false), QRect(QPoint(2, 25), QPoint(977, 637)));
    EXPECT_EQ(skinClientRect({980, 640}, 23, 80, true), QRect(QPoint(2, 105), QPoint(977, 637)));
}

class SkinFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form.setWindowTitle(QStringLiteral("会员管理"));
        form.resize(600, 400);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    // Clicking at the hit rectangle's centre is sure to land inside that button.
    QPoint centreOf(int index) const { return form.SkinControlArray()[index].hit.center(); }

    TSkinForm form{kMainIcons};
};

TEST_F(SkinFormTest, ClicksGoThroughTheButtonEvent)
{
    QSignalSpy drags(&form, &TSkinForm::dragStarted);
    // Help posts the command event on to the window (which nobody handles).
    int commands = 0;
    // The filter only counts SkinButtonCommand events and returns false, so they still reach the
    // form.
    struct Spy : QObject {
        int *count;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == EventType::SkinButtonCommand)
                ++*count;
            return false;
        }
    } spy;
    spy.count = &commands;
    form.installEventFilter(&spy);
    // Index 1 is help in creation order; it posts a command and leaves the window as it was.
    QTest::mouseClick(&form, Qt::LeftButton, {}, centreOf(1));
    QTest::qWait(20);
    EXPECT_EQ(commands, 1);
    EXPECT_TRUE(form.isVisible());

    QTest::mouseClick(&form, Qt::LeftButton, {}, centreOf(0));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isMinimized(); }, 2000));
    form.showNormal();
    QTest::mouseClick(&form, Qt::LeftButton, {}, centreOf(2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isVisible(); }, 2000));
    // Presses on buttons start no drag.
    EXPECT_EQ(drags.count(), 0);
}

TEST_F(SkinFormTest, PressOutsideButtonsDragsUnlessMaximised)
{
    QSignalSpy drags(&form, &TSkinForm::dragStarted);
    // (60, 10) is in the caption left of help, which starts at 600 - 101 = 499, so a press there
    // starts a drag and leaves no button pressed.
    QTest::mousePress(&form, Qt::LeftButton, {}, {60, 10});
    QTest::mouseRelease(&form, Qt::LeftButton, {}, {60, 10});
    EXPECT_EQ(drags.count(), 1);
    EXPECT_EQ(form.pressedIndex(), -1);
    form.showMaximized();
    QTest::qWait(20);
    QTest::mousePress(&form, Qt::LeftButton, {}, {60, 10});
    QTest::mouseRelease(&form, Qt::LeftButton, {}, {60, 10});
    // Once maximised, the same press adds no drag.
    EXPECT_EQ(drags.count(), 1);
}

TEST_F(SkinFormTest, HoverFollowsTheMouseAndClearsWhenItLeaves)
{
    QTest::mouseMove(&form, centreOf(2));
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.hoveredIndex() == 2; }, 1000));
    EXPECT_TRUE(form.SkinControlArray()[2].hover);
    // Leave is sent directly instead of moving the mouse off the window.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&form, &leave);
    EXPECT_EQ(form.hoveredIndex(), -1);
    EXPECT_FALSE(form.SkinControlArray()[2].hover);
}

TEST_F(SkinFormTest, MaximisedShapeIsAPlainRectangle)
{
    // Normal size cuts the top-left corner out of the mask, maximised uses the full rectangle, and
    // restoring cuts it again.
    const QRegion rounded = form.mask();
    EXPECT_FALSE(rounded.contains(QPoint(0, 0))) << "the corner is cut";
    EXPECT_TRUE(rounded.contains(QPoint(300, 0)));
    form.showMaximized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return form.isMaximized(); }, 2000));
    QTest::qWait(20);
    EXPECT_EQ(form.mask(), QRegion(form.rect()));
    form.showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !form.isMaximized(); }, 2000));
    EXPECT_FALSE(form.mask().contains(QPoint(0, 0)));
}

TEST_F(SkinFormTest, SkinColourIsOpaque)
{
    // The alpha of 10 is dropped: the colour is stored opaque and painted exactly in the middle of
    // the form.
    form.SetSkinColor(QColor(47, 83, 91, 10), true);
    EXPECT_EQ(form.skinColor(), QColor(47, 83, 91));
    const QImage shot = form.grab().toImage();
    EXPECT_EQ(QColor(shot.pixel(300, 200)), QColor(47, 83, 91));
}

TEST(TBoxTest, FrameAndChildAreaFollowMarginsAndPaddings)
{
    TBox box;
    // A new box is 185 by 105 with a red border and one pixel of contents margin on each side.
    EXPECT_EQ(box.size(), QSize(185, 105));
    EXPECT_EQ(box.BorderColor(), QColor(Qt::red));
    EXPECT_EQ(box.contentsMargins(), QMargins(1, 1, 1, 1));
    box.setMarginX(4);
    box.setMarginY(3);
    box.setPaddingX(2);
    box.setPaddingY(5);
    // Horizontally margin 4 + padding 2 + border 1 = 7, vertically 3 + 5 + 1 = 9; the frame is
    // inset by the margins to 185 - 8 = 177 by 105 - 6 = 99.
    EXPECT_EQ(box.contentsMargins(), QMargins(7, 9, 7, 9));
    EXPECT_EQ(box.frameRect(), QRect(4, 3, 177, 99));
    box.setCtl3D(true);
    // The 3D look adds one more pixel on each side, giving 8 and 10.
    EXPECT_EQ(box.contentsMargins(), QMargins(8, 10, 8, 10));

    const QImage img = box.grab().toImage();
    // Column 4 is the outer frame at the margin and column 5 the second frame inside it.
    EXPECT_EQ(QColor(img.pixel(4, 50)), QColor(Qt::red));
    EXPECT_EQ(QColor(img.pixel(5, 50)), QColor(Qt::red)) << "3D look: second frame inside";
    // An invalid colour draws no red border.
    box.setBorderColor(QColor());
    const QImage none = box.grab().toImage();
    EXPECT_NE(QColor(none.pixel(4, 50)), QColor(Qt::red));
}

} // namespace
} // namespace tallyon
