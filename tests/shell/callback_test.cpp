// Name-addressed callbacks: lookup without regard to case through the
// class and its ancestors, the three argument shapes, and nothing called
// when nothing matches.
#include "callback.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace tallyon {
namespace {

class BaseScreen : public QObject {
    Q_OBJECT
public:
    QStringList calls;
    Q_INVOKABLE void cbWX(const QString &wxid) { calls << QStringLiteral("base.cbWX ") + wxid; }
    Q_INVOKABLE void cbClick(QObject *control) { calls << QStringLiteral("base.cbClick ") + control->objectName(); }
    Q_INVOKABLE void cbReg(const QString &wxid) { calls << QStringLiteral("base.cbReg ") + wxid; }
};

class DerivedScreen : public BaseScreen {
    Q_OBJECT
public:
    Q_INVOKABLE void cbwx(const QString &wxid) { calls << QStringLiteral("derived.cbwx ") + wxid; }
    Q_INVOKABLE void cbRecharge(double amount) { calls << QStringLiteral("derived.cbRecharge %1").arg(amount); }
    Q_INVOKABLE void cbText(int) { calls << QStringLiteral("derived.cbText int"); }
};

TEST(CallByName, FindsHandlersWithoutRegardToCaseMostDerivedFirst)
{
    DerivedScreen screen;
    QObject button;
    button.setObjectName(QStringLiteral("PNGButton2"));

    EXPECT_TRUE(callByName(&screen, QStringLiteral("CBWX"), QStringLiteral("wx1")));
    EXPECT_TRUE(callByName(&screen, QStringLiteral("cbreg"), QStringLiteral("wx2")));
    EXPECT_TRUE(callByName(&screen, QStringLiteral("cbClick"), &button));
    EXPECT_TRUE(callByName(&screen, QStringLiteral("cbRecharge"), 12.5));
    EXPECT_EQ(screen.calls, (QStringList{QStringLiteral("derived.cbwx wx1"), QStringLiteral("base.cbReg wx2"),
                                         QStringLiteral("base.cbClick PNGButton2"),
                                         QStringLiteral("derived.cbRecharge 12.5")}));
}

TEST(CallByName, CallsNothingWhenNoHandlerOfThatNameAndShapeExists)
{
    DerivedScreen screen;
    QObject button;
    struct Case {
        QObject *link;
        QString name;
    };
    const Case cases[] = {
        {&screen, QStringLiteral("cbNone")},
        {&screen, QString()},
        {&screen, QStringLiteral("cbWX ")},
        {&screen, QStringLiteral("cbText")}, // exists, but takes an int
        {&screen, QStringLiteral("deleteLater")},
        {nullptr, QStringLiteral("cbWX")},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(callByName(c.link, c.name, QStringLiteral("wx"))) << c.name.toStdString();
        EXPECT_FALSE(callByName(c.link, c.name, 1.0)) << c.name.toStdString();
    }
    // A text handler is not a notification handler and the other way round.
    EXPECT_FALSE(callByName(&screen, QStringLiteral("cbWX"), &button));
    EXPECT_FALSE(callByName(&screen, QStringLiteral("cbClick"), QStringLiteral("wx")));
    EXPECT_TRUE(screen.calls.isEmpty()) << screen.calls.join(QLatin1Char('|')).toStdString();
}

TEST(CallByName, NamesAreCutAt255Characters)
{
    DerivedScreen screen;
    const QString longName = QStringLiteral("cbWX") + QString(300, QLatin1Char('x'));
    EXPECT_FALSE(callByName(&screen, longName, QStringLiteral("wx")));
    EXPECT_EQ(findCallback(&screen, longName.left(255), QMetaType::QString), -1);
}

TEST(OpenOverlayLater, RunsFromTheEventLoopAndNotForAGoneContext)
{
    int runs = 0;
    auto *context = new QObject;
    openOverlayLater(context, [&] { ++runs; });
    EXPECT_EQ(runs, 0) << "must not run inside the calling handler";
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 1; }, 5000));

    openOverlayLater(context, [&] { ++runs; });
    delete context;
    // Everything queued so far has been delivered: the call was not.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(runs, 1);
}

} // namespace
} // namespace tallyon

#include "callback_test.moc"
