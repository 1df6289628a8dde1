// The single-instance lock inside one process: a second claim is refused
// and reaches the first as a raise request; a lock left by a dead copy is
// taken over.
#include "singleinstance.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tallyon {
namespace {

class SingleInstanceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    }
    void TearDown() override
    {
        if (m_oldRuntime.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
    }
    QTemporaryDir m_runtime;
    QByteArray m_oldRuntime;
};

TEST_F(SingleInstanceTest, ASecondClaimIsRefusedAndAsksTheFirstToRaise)
{
    SingleInstance first(QStringLiteral("tallyon-test"));
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    ASSERT_TRUE(first.claim());
    EXPECT_EQ(first.lockPath(), QDir(m_runtime.path()).filePath(QStringLiteral("tallyon-test.lock")));
    EXPECT_TRUE(QFile::exists(first.socketPath()));

    SingleInstance second(QStringLiteral("tallyon-test"));
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(raised.wait(5000));
    EXPECT_EQ(raised.count(), 1);

    SingleInstance other(QStringLiteral("another-name"));
    EXPECT_TRUE(other.claim()) << "another name is another lock";
}

TEST_F(SingleInstanceTest, ACopyThatListensLaterIsReachedOnceItListens)
{
    SingleInstance first(QStringLiteral("tallyon-test"));
    QSignalSpy raised(&first, &SingleInstance::raiseRequested);
    ASSERT_TRUE(first.claim(SingleInstance::Requests::ListenLater));
    EXPECT_FALSE(QFile::exists(first.socketPath())) << "no socket before listen()";
    // A second start meanwhile keeps knocking while the first builds its window.
    std::atomic<int> secondClaimed{-1};
    std::thread second([&] {
        SingleInstance copy(QStringLiteral("tallyon-test"));
        secondClaimed = copy.claim() ? 1 : 0;
    });
    QTest::qWait(300);
    EXPECT_EQ(secondClaimed, -1) << "still trying";
    first.listen();
    EXPECT_TRUE(raised.wait(5000));
    second.join();
    EXPECT_EQ(secondClaimed, 0);
    EXPECT_EQ(raised.count(), 1);
}

TEST_F(SingleInstanceTest, ALockLeftByADeadCopyIsTakenOver)
{
    // A process id that certainly ended: a finished child's.
    QProcess child;
    child.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(child.waitForFinished(5000));
    const qint64 deadPid = child.processId() ? child.processId() : 999999;
    QFile lock(QDir(m_runtime.path()).filePath(QStringLiteral("tallyon-test.lock")));
    ASSERT_TRUE(lock.open(QIODevice::WriteOnly));
    lock.write(QStringLiteral("%1\ntallyon\n%2\n").arg(deadPid).arg(QSysInfo::machineHostName()).toUtf8());
    lock.close();
    // And the socket file the dead copy left behind.
    QFile socket(QDir(m_runtime.path()).filePath(QStringLiteral("tallyon-test.sock")));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly));
    socket.close();

    SingleInstance next(QStringLiteral("tallyon-test"));
    EXPECT_TRUE(next.claim());
    SingleInstance after(QStringLiteral("tallyon-test"));
    EXPECT_FALSE(after.claim()) << "the new copy listens on the socket";
}

/// Sends text on a fresh connection to the socket at path and closes it.
bool sendRaw(const QString &path, const QByteArray &text)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray file = QFile::encodeName(path);
    std::memcpy(address.sun_path, file.constData(), static_cast<std::size_t>(file.size()));
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
                    && ::send(fd, text.constData(), static_cast<std::size_t>(text.size()), MSG_NOSIGNAL) == text.size();
    ::close(fd);
    return ok;
}

// Only the user may knock, only a whole request raises, and a stranger's
// bytes neither raise the window nor stop the next request.
TEST_F(SingleInstanceTest, OnlyAWholeRequestOnTheUsersOwnSocketRaises)
{
    QString path;
    {
        SingleInstance first(QStringLiteral("tallyon-test"));
        QSignalSpy raised(&first, &SingleInstance::raiseRequested);
        ASSERT_TRUE(first.claim());
        path = first.socketPath();
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);

        ASSERT_TRUE(sendRaw(path, QByteArray(200, 'x')));
        ASSERT_TRUE(sendRaw(path, QByteArrayLiteral("rai")));
        ASSERT_TRUE(sendRaw(path, QByteArrayLiteral("hello\nraise")));
        QTest::qWait(200);
        EXPECT_EQ(raised.count(), 0);
        ASSERT_TRUE(sendRaw(path, QByteArrayLiteral("raise\nraise\n")));
        EXPECT_TRUE(QTest::qWaitFor([&] { return raised.count() == 2; }, 5000)) << raised.count();
    }
    EXPECT_FALSE(QFile::exists(path)) << "the socket goes with the copy";
}

} // namespace
} // namespace tallyon
