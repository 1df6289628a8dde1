// The program's wiring without a process: the header's database label read
// from the [数据库] setting, and relay link errors routed to the log and
// never to a screen.
#include "databaselabel.h"
#include "noticerouter.h"
#include "shellevents.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace tallyon {
namespace {

// The cases cover a local file, which gives the fixed local label whatever the conninfo, and
// server labels built as host/database from key=value text, from a URI (user and port dropped),
// from a socket folder shown as 本机, from hostaddr, from the first of several hosts, from the user
// when dbname is absent, and from quoted values with the quotes removed.
TEST(DatabaseLabel, NamesTheFileOrTheServersHostAndDatabase)
{
    struct Case {
        bool postgres;
        const char *conninfo;
        const char *label;
    };
    const Case cases[] = {
        {false, "", "本机数据"},
        {true, "host=db.shop.lan dbname=tallyon user=shop", "服务器 db.shop.lan/tallyon"},
        {true, "postgresql://shop@10.0.0.5:5433/laden", "服务器 10.0.0.5/laden"},
        {true, "host=/var/run/postgresql dbname=kasse", "服务器 本机/kasse"},
        {true, "hostaddr=192.168.1.9 dbname=shop2", "服务器 192.168.1.9/shop2"},
        {true, "host=primary.lan,standby.lan dbname=shop", "服务器 primary.lan/shop"},
        {true, "host=srv user=kasse", "服务器 srv/kasse"},
        {true, "host='my server' dbname='tally on'", "服务器 my server/tally on"},
    };
    for (const Case &c : cases) {
        const DatabaseSetting setting{c.postgres, c.conninfo};
        // The conninfo is streamed into the failure message so a failing row names its own case.
        EXPECT_EQ(databaseLabel(setting), QString::fromUtf8(c.label)) << c.conninfo;
    }
    // The tooltip carries what the label leaves out: the file path for a local database and the
    // port for a server.
    EXPECT_TRUE(databaseToolTip({false, ""}, QStringLiteral("/opt/tallyon/allDATA.db"))
                    .contains(QStringLiteral("/opt/tallyon/allDATA.db")));
    EXPECT_TRUE(databaseToolTip({true, "host=srv port=5433 dbname=x user=kasse"}, QString())
                    .contains(QStringLiteral("端口：5433")));
}

/// Stands for the screen that would receive a notice.
class Receiver : public QObject {
public:
    // The kinds received, in arrival order, so the test can check both which notices arrived and
    // how many.
    QList<NoticeKind> kinds;

protected:
    // Only notice events are recorded and accepted; every other event goes to QObject so the
    // object keeps its ordinary handling.
    bool event(QEvent *e) override
    {
        if (e->type() == EventType::WM_RDMMSG) {
            kinds << static_cast<NoticeEvent *>(e)->kind();
            return true;
        }
        return QObject::event(e);
    }
};

// A global because a Qt message handler is a plain function with no context; it is null outside
// the test so the handler then records nothing.
QStringList *g_log = nullptr;

// Keeps only messages of the tallyon.relay category and does not pass anything on to the previous
// handler, so other output is silenced while it is installed.
void captureLog(QtMsgType, const QMessageLogContext &context, const QString &message)
{
    if (g_log && QByteArray(context.category) == "tallyon.relay")
        *g_log << message;
}

TEST(NoticeRouter, LinkErrorsGoToTheLogOnceNeverToAScreen)
{
    // argc and argv are static because QApplication keeps references to them for its whole life;
    // an application is created only when none exists yet.
    static int argc = 1;
    static char name[] = "app_wiring_tests";
    static char *argv[] = {name, nullptr};
    std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance())
        app = std::make_unique<QApplication>(argc, argv);
    QStringList log;
    g_log = &log;
    // The previous handler is kept so it can be restored at the end.
    const QtMessageHandler previous = qInstallMessageHandler(captureLog);

    Receiver overlay;
    {
        // The router gets two screen callbacks: the first returns the overlay, the second has no
        // screen. Notices are posted as events, so nothing is delivered until the event loop runs.
        NoticeRouter router([&]() -> QObject * { return &overlay; }, [] { return nullptr; });
        for (int i = 0; i < 3; ++i)
            postNotice(NoticeKind::LinkError, QStringLiteral("2026-12-13 13:49:11ErrorEvent:0\r\n"));
        postNotice(NoticeKind::LinkError, QStringLiteral("2026-12-13 13:49:20ErrorEvent:5\r\n"));
        postNotice(NoticeKind::Identify, QStringLiteral("o_scan"));
        // QTRY_COMPARE runs the event loop until the Identify notice arrives. The processEvents
        // call then drains any notices still queued before the router is destroyed.
        QTRY_COMPARE(overlay.kinds.size(), 1);
        QCoreApplication::processEvents();
    }
    // Of the three identical link errors, the first is logged without its trailing CR LF and the
    // other two are counted. Their count is written out only when the :5 error arrives.
    EXPECT_EQ(overlay.kinds, QList<NoticeKind>{NoticeKind::Identify}) << "only the scan reaches the screen";
    // The repeated line once, then the repeats summed up when another comes.
    EXPECT_EQ(log, (QStringList{QStringLiteral("2026-12-13 13:49:11ErrorEvent:0"),
                                QStringLiteral("ErrorEvent:0 repeated 2 more times"),
                                QStringLiteral("2026-12-13 13:49:20ErrorEvent:5")}));
    // A zero live count shows that the router deleted each notice it took, including those routed
    // to the log.
    EXPECT_EQ(NoticeEvent::liveCount(), 0) << "every notice was dropped, none kept";
    qInstallMessageHandler(previous);
    g_log = nullptr;
}

} // namespace
} // namespace tallyon
