// Typed callbacks: a call reaches the target's method with its argument, and
// nothing runs once the target is gone or when none was given.
#include "callback.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace tallyon {
namespace {

// The target records each call as text naming the method and its argument, so one list shows both
// the order of calls and what each received.
class Screen : public QObject {
public:
    QStringList calls;
    void cbWX(const QString &wxid) { calls << QStringLiteral("cbWX ") + wxid; }
    void cbClick(QObject *control) { calls << QStringLiteral("cbClick ") + control->objectName(); }
};

TEST(Callback, CallsTheTargetsMethodOrFunctionWithTheArgument)
{
    Screen screen;
    QObject button;
    button.setObjectName(QStringLiteral("PNGButton2"));

    // A call returns true when it ran the target's method or function; a lambda can take the place
    // of a member method while still being bound to a target.
    EXPECT_TRUE(ScanCallback(&screen, &Screen::cbWX)(QStringLiteral("wx1")));
    EXPECT_TRUE(ConfirmCallback(&screen, &Screen::cbClick)(&button));
    EXPECT_TRUE(ScanCallback(&screen, [&](const QString &wx) { screen.calls << QStringLiteral("lambda ") + wx; })(
        QStringLiteral("wx2")));
    EXPECT_EQ(screen.calls, (QStringList{QStringLiteral("cbWX wx1"), QStringLiteral("cbClick PNGButton2"),
                                         QStringLiteral("lambda wx2")}));
}

TEST(Callback, RunsNothingWithoutATargetOrOnceTheTargetIsGone)
{
    int runs = 0;
    const auto count = [&](const QString &) { ++runs; };
    auto *screen = new Screen;
    // live and its copy share one target, which is deleted further down.
    const ScanCallback live(screen, count);
    const ScanCallback copy = live;
    struct Case {
        const char *what;
        ScanCallback callback;
    };
    // Each case has no usable target or no function, so it is never live.
    const Case cases[] = {
        {"default-made", ScanCallback()},
        {"null target", ScanCallback(nullptr, count)},
        {"empty function", ScanCallback(screen, std::function<void(const QString &)>())},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(c.callback.isLive()) << c.what;
        // A dead callback returns false and runs nothing, so runs stays 0.
        EXPECT_FALSE(c.callback(QStringLiteral("wx"))) << c.what;
    }
    EXPECT_EQ(runs, 0);

    EXPECT_TRUE(copy(QStringLiteral("wx")));
    EXPECT_EQ(runs, 1);
    delete screen;
    // Both the callback and its copy watch the same target.
    EXPECT_FALSE(live.isLive());
    // After the delete, both calls return false and runs stays 1.
    EXPECT_FALSE(live(QStringLiteral("wx")));
    EXPECT_FALSE(copy(QStringLiteral("wx")));
    EXPECT_EQ(runs, 1);
}

TEST(OpenOverlayLater, RunsFromTheEventLoopAndNotForAGoneContext)
{
    int runs = 0;
    auto *context = new QObject;
    // The function is queued and only runs once the event loop turns; qWaitFor gives it up to 5
    // seconds.
    openOverlayLater(context, [&] { ++runs; });
    EXPECT_EQ(runs, 0) << "must not run inside the calling handler";
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 5000));

    openOverlayLater(context, [&] { ++runs; });
    // The context is deleted while the second call is still queued, so delivering the queue
    // afterwards must leave runs at 1.
    delete context;
    // Everything queued so far has been delivered: the call was not.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace tallyon
