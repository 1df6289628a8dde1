// The program as a process and the network: with no relay set up it makes
// no connection at all during a start and ten seconds of use, and says
// 未设置; with one set up the same spy sees it connect. A preloaded library
// notes every outgoing IPv4/IPv6 connection and host name lookup.
#include "programprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tallyon::test::readText;

class ProgramNetwork : public tallyon::test::ProgramProcessTest {
protected:
    QString events() const { return m_scratch.filePath(QStringLiteral("events.txt")); }
    QString connections() const { return m_scratch.filePath(QStringLiteral("connections.txt")); }

    void writeIni(const QByteArray &text)
    {
        QFile ini(QDir(programDir()).filePath(QStringLiteral("tallyon.ini")));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(text);
    }

    /// Starts the program with the spy and the member page scene (a search
    /// of every member), as a shopkeeper would use it.
    void start()
    {
        QProcessEnvironment spy;
        spy.insert(QStringLiteral("TALLYON_CONNECT_LOG"), connections());
        spy.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CONNECT_SPY));
        m_process = startProgram(programDir(), events(), QStringLiteral("members"), spy);
    }

    /// Lets the program run for ms while this process keeps serving its
    /// own sockets; false when the program ended meanwhile.
    bool runFor(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (m_process->state() == QProcess::NotRunning)
                return false;
            QThread::msleep(20);
        }
        return true;
    }
    bool waitForLine(const QString &path, const QString &start, int ms = 20000)
    {
        return ProgramProcessTest::waitForLine(path, [&](const QString &l) { return l.startsWith(start); }, ms);
    }

    QProcess *m_process = nullptr;
};

TEST_F(ProgramNetwork, WithoutARelayNothingConnectsAnywhereAndTheHeaderSaysNotSet)
{
    start();
    ASSERT_TRUE(waitForLine(events(), QStringLiteral("shown"))) << readText(events()).toStdString();
    EXPECT_TRUE(readText(events()).contains(QStringLiteral("header relay=未设置 database=本机数据")))
        << readText(events()).toStdString();
    ASSERT_TRUE(waitForLine(events(), QStringLiteral("members rows="))) << "the member page was used";
    // Its grid has the popup menu, made with the list pages.
    ASSERT_TRUE(waitForLine(events(), QStringLiteral("members menu=")));
    EXPECT_FALSE(readText(events()).contains(QStringLiteral("members menu=0"))) << readText(events()).toStdString();
    // Well past the first attempt (2 s) and three retries (3 s each).
    ASSERT_TRUE(runFor(10000)) << "the program kept running";
    EXPECT_EQ(readText(connections()), QString()) << "no connection, no lookup";
    EXPECT_FALSE(readText(events()).contains(QStringLiteral("error:"))) << readText(events()).toStdString();
    // The local data-service server of the network module listens all the same.
    EXPECT_FALSE(readText(events()).contains(QStringLiteral("local server:"))) << readText(events()).toStdString();
    EXPECT_TRUE(QFileInfo(m_runtime.filePath(QStringLiteral("tallyon-MYDM"))).exists());
}

// The network code is a module of the program folder; without it the
// program still works, and the header and the local server say why.
TEST_F(ProgramNetwork, WithoutTheNetworkModuleTheHeaderSaysWhyAndNothingConnects)
{
    ASSERT_TRUE(QFile::remove(relayLinkModule(programDir())));
    writeIni("[Relay]\nHost=127.0.0.1\nPort=2211\n");
    start();
    ASSERT_TRUE(waitForLine(events(), QStringLiteral("shown"))) << readText(events()).toStdString();
    const QString text = readText(events());
    EXPECT_TRUE(text.contains(QStringLiteral("header relay=无法连接"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("local server: 无法加载中继连接模块"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("error:"))) << "no box at every start: " << text.toStdString();
    ASSERT_TRUE(waitForLine(events(), QStringLiteral("members rows="))) << "the member page works";
    ASSERT_TRUE(runFor(3000));
    EXPECT_EQ(readText(connections()), QString());
}

TEST_F(ProgramNetwork, AMalformedRelayAddressIsNamedAndNeverLookedUp)
{
    writeIni("[Relay]\nHost=http://relay..example:2211/\nPort=2211\n");
    start();
    ASSERT_TRUE(waitForLine(events(), QStringLiteral("shown"))) << readText(events()).toStdString();
    EXPECT_TRUE(readText(events()).contains(QStringLiteral("header relay=无法连接")))
        << readText(events()).toStdString();
    ASSERT_TRUE(runFor(3000)) << "no crash";
    EXPECT_EQ(readText(connections()), QString());
}

TEST_F(ProgramNetwork, WithARelaySetUpTheSameSpySeesTheAttempts)
{
    QTcpServer relay;
    ASSERT_TRUE(relay.listen(QHostAddress::LocalHost, 0));
    int accepted = 0;
    QObject::connect(&relay, &QTcpServer::newConnection, [&] {
        while (QTcpSocket *s = relay.nextPendingConnection()) {
            ++accepted;
            s->setParent(&relay);
        }
    });
    writeIni("[Relay]\nHost=127.0.0.1\nPort=" + QByteArray::number(relay.serverPort()) + "\n");
    start();
    ASSERT_TRUE(waitForLine(events(), QStringLiteral("shown"))) << readText(events()).toStdString();
    EXPECT_TRUE(readText(events()).contains(QStringLiteral("header relay=连接中")));
    const QString expected = QStringLiteral("connect 127.0.0.1 %1").arg(relay.serverPort());
    EXPECT_TRUE(waitForLine(connections(), expected)) << readText(connections()).toStdString();
    EXPECT_TRUE(runFor(200));
    EXPECT_GE(accepted, 1);
}

} // namespace
