// The error box: made on the main form or on nothing, never on a tip that
// frees itself while the box waits; a database failure shown in the
// operator's words with the engine's in the details.
#include "dataerror.h"
#include "dataerrortext.h"
#include "tallyonapplication.h"
#include "tfmshowtip.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <functional>

#include <gtest/gtest.h>

namespace tallyon {
namespace {

QDialog *shownErrorBox()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QDialog *>(w); box && box->objectName() == QStringLiteral("errorBox") && box->isVisible())
            return box;
    return nullptr;
}

/// Calls step every 10 ms until it returns true (it runs inside the box's
/// own event loop, which is what the tests look at).
void repeatUntilDone(std::function<bool()> step)
{
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, timer, [timer, step] {
        if (step())
            timer->deleteLater();
    });
    timer->start(10);
}

/// What the test saw while the box was open.
struct Seen {
    bool shown = false;
    QWidget *parent = nullptr;
    QString text;
    QString details;
    bool boxOutlivedTip = false;
};

class ErrorBoxTest : public ::testing::Test {
protected:
    void SetUp() override { setErrorReporter({}); }
    void TearDown() override
    {
        setMainForm(nullptr);
        for (TfmShowTip *tip : openTips())
            tip->close();
        QTest::qWait(10);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    /// A tip on screen and the active window, as after a search's "no
    /// result" tip.
    TfmShowTip *activeTip()
    {
        TfmShowTip *tip = ShowTip(QStringLiteral("没有找到记录"), 2500);
        tip->activateWindow();
        QApplication::setActiveWindow(tip);
        return tip;
    }

    static void readBox(QDialog *box, Seen &seen)
    {
        seen.shown = true;
        seen.parent = box->parentWidget();
        if (auto *text = box->findChild<QLabel *>(QStringLiteral("errorText")))
            seen.text = text->text();
        if (auto *more = box->findChild<QPushButton *>(QStringLiteral("btnDetails"))) {
            more->click();
            if (auto *details = box->findChild<QPlainTextEdit *>(QStringLiteral("errorDetails")); details && details->isVisible())
                seen.details = details->toPlainText();
        }
    }
    static void pressOk(QDialog *box)
    {
        if (auto *ok = box->findChild<QPushButton *>(QStringLiteral("btnOK")))
            ok->click();
    }
};

TEST_F(ErrorBoxTest, AnErrorWhileATipIsTheActiveWindowOutlivesTheTip)
{
    QPointer<TfmShowTip> tip = activeTip();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == tip; }, 2000));

    Seen seen;
    QPointer<QDialog> box;
    repeatUntilDone([&] {
        if (!box) {
            box = shownErrorBox();
            if (!box)
                return false;
            readBox(box, seen);
            // The tip's own timer runs out while the box waits for its OK:
            // the tip closes and frees itself.
            tip->closeAfter(10);
            return false;
        }
        if (tip)
            return false;
        seen.boxOutlivedTip = box && box->isVisible();
        if (box)
            pressOk(box);
        return true;
    });
    // As a screen's handler does when the server is down.
    QTimer::singleShot(0, [] {
        throw DataError("The connection to the database server was lost (server closed the connection unexpectedly). "
                        "Nothing of the unfinished operation was stored; try again when the server is back.",
                        DataErrorKind::ConnectionLost);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.shown && !tip && !shownErrorBox(); }, 5000));
    EXPECT_EQ(seen.parent, nullptr);
    EXPECT_TRUE(seen.boxOutlivedTip);
    EXPECT_EQ(seen.text, QStringLiteral("与数据库服务器的连接断开了。本次操作没有保存，请稍后再试。"));
    EXPECT_TRUE(seen.details.startsWith(QStringLiteral("The connection to the database server was lost")))
        << seen.details.toStdString();
}

TEST_F(ErrorBoxTest, AnErrorWhileATipClosesIsMadeOnTheMainForm)
{
    QWidget mainWindow;
    mainWindow.resize(400, 300);
    mainWindow.show();
    setMainForm(&mainWindow);
    QPointer<TfmShowTip> tip = activeTip();
    ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == tip; }, 2000));

    // Something fails while the tip is closing (its close event is being
    // handled): the box opens inside the tip's close.
    struct FailOnClose : QObject {
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Close)
                throw DataError("database is locked");
            return false;
        }
    } failOnClose;
    tip->installEventFilter(&failOnClose);

    Seen seen;
    repeatUntilDone([&] {
        QDialog *box = shownErrorBox();
        if (!box)
            return false;
        readBox(box, seen);
        pressOk(box);
        return true;
    });
    QTimer::singleShot(0, tip, [&] { tip->close(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.shown && !shownErrorBox(); }, 5000));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(seen.parent, &mainWindow);
    EXPECT_FALSE(tip) << "the tip frees itself once closed";
    EXPECT_TRUE(mainWindow.isVisible());
    EXPECT_EQ(seen.text.toStdString(), dataErrorMessage(DataErrorKind::Busy));
    EXPECT_EQ(seen.details, QStringLiteral("database is locked"));
}

TEST_F(ErrorBoxTest, ATipFreesOnlyItselfEvenWhenAWindowWasMadeOnIt)
{
    QPointer<TfmShowTip> tip = ShowTip(QStringLiteral("会员资料已保存"), 2500);
    QPointer<QDialog> onTip = new QDialog(tip);
    onTip->show();
    tip->close();
    QTest::qWait(10);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(tip);
    ASSERT_TRUE(onTip);
    EXPECT_EQ(onTip->parentWidget(), nullptr);
    delete onTip.data();
}

TEST(ErrorReportText, TheDetailsFollowTheMessageOnALineOfTheirOwn)
{
    EXPECT_EQ(errorReportText(QStringLiteral("数据库操作没有完成。"), QString()), QStringLiteral("数据库操作没有完成。"));
    EXPECT_EQ(errorReportText(QStringLiteral("数据库操作没有完成。"), QStringLiteral("no such table: x")),
              QStringLiteral("数据库操作没有完成。\n详细信息：no such table: x"));
}

} // namespace
} // namespace tallyon
