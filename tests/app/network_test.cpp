// The program as a process and the network: with no relay set up it makes
// no connection at all during a start and ten seconds of use, and says
// 未设置; with one set up the same spy sees it connect. A preloaded library
// notes every outgoing IPv4/IPv6 connection and host name lookup.
#include "testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tallyon::test::TestDb;

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class ProgramNetwork : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "app_network_tests";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            m_app = std::make_unique<QCoreApplication>(argc, argv);
        ASSERT_TRUE(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString target = QDir(programDir()).filePath(QStringLiteral("tallyon"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(TALLYON_BIN), target));
        QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void TearDown() override
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }

    QString programDir() const { return QString::fromStdString(m_db.dir()); }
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
        m_process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_runtime.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("TALLYON_TEST_EVENTS"), events());
        env.insert(QStringLiteral("TALLYON_TEST_SCENE"), QStringLiteral("members"));
        env.insert(QStringLiteral("TALLYON_CONNECT_LOG"), connections());
        env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(CONNECT_SPY));
        m_process->setProcessEnvironment(env);
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(QDir(programDir()).filePath(QStringLiteral("tallyon")), {});
        ASSERT_TRUE(m_process->waitForStarted(10000));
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
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            for (const QString &line : readText(path).split(QLatin1Char('\n')))
                if (line.startsWith(start))
                    return true;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(20);
        }
        return false;
    }

    TestDb m_db;
    QTemporaryDir m_runtime;
    QTemporaryDir m_scratch;
    std::unique_ptr<QCoreApplication> m_app;
    std::unique_ptr<QProcess> m_process;
};

TEST_F(ProgramNetwork, WithoutARelayNothingConnectsAnywhereAndTheHeaderSaysNotSet)
{
    start();
    ASSERT_TRUE(waitForLine(events(), QStringLiteral("shown"))) << readText(events()).toStdString();
    EXPECT_TRUE(readText(events()).contains(QStringLiteral("header relay=未设置 database=本机数据")))
        << readText(events()).toStdString();
    ASSERT_TRUE(waitForLine(events(), QStringLiteral("members rows="))) << "the member page was used";
    // Well past the first attempt (2 s) and three retries (3 s each).
    ASSERT_TRUE(runFor(10000)) << "the program kept running";
    EXPECT_EQ(readText(connections()), QString()) << "no connection, no lookup";
    EXPECT_FALSE(readText(events()).contains(QStringLiteral("error:"))) << readText(events()).toStdString();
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
