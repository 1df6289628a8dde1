// The program started as a real process in a scratch program folder, with a
// private runtime folder so runs do not meet each other or a user's copy;
// shared by the tests that run it.
#pragma once

#include "testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace tallyon::test {

inline QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

class ProgramProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "tallyon_program_tests";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            m_app = std::make_unique<QCoreApplication>(argc, argv);
        ASSERT_TRUE(m_runtime.isValid());
        QFile::setPermissions(m_runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        ASSERT_TRUE(placeProgram(programDir()));
    }
    void TearDown() override
    {
        for (auto &p : m_processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QString programDir() const { return QString::fromStdString(m_db.dir()); }

    /// The program and its network module (the relay link and the local
    /// server) in dir.
    static bool placeProgram(const QString &dir)
    {
        const QString target = QDir(dir).filePath(QStringLiteral("tallyon"));
        return QFile::copy(QStringLiteral(TALLYON_BIN), target)
               && QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
               && QFile::copy(QStringLiteral(TALLYON_RELAYLINK_MODULE), relayLinkModule(dir));
    }
    static QString relayLinkModule(const QString &dir)
    {
        return QDir(dir).filePath(QFileInfo(QStringLiteral(TALLYON_RELAYLINK_MODULE)).fileName());
    }

    /// Starts the program of dir, offscreen, on the private runtime folder;
    /// its events go to the file events, scene names what it opens, and
    /// extra adds variables of the test's own.
    QProcess *startProgram(const QString &dir, const QString &events, const QString &scene = {},
                           const QProcessEnvironment &extra = {})
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        // The program refreshes its server registration at every start.
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_runtime.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("TALLYON_TEST_EVENTS"), events);
        env.insert(QStringLiteral("TALLYON_TEST_SCENE"), scene);
        env.insert(extra);
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QDir(dir).filePath(QStringLiteral("tallyon")), {});
        EXPECT_TRUE(process->waitForStarted(10000));
        m_processes.push_back(std::move(process));
        return m_processes.back().get();
    }

    /// Waits until the file at path holds a line that matches, while this
    /// process keeps serving its own sockets.
    static bool waitForLine(const QString &path, const std::function<bool(const QString &)> &matches, int ms = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            const QStringList lines = readText(path).split(QLatin1Char('\n'));
            if (std::any_of(lines.begin(), lines.end(), matches))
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
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace tallyon::test
