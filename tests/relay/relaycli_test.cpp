// The tallyon-relay program itself: issuing tokens, refusing unsafe or
// incomplete start-ups, and starting on loopback.
#include "relaytestsupport.h"
#include "tokenstore.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tallyon::relayserver {
namespace {

// Outcome of one relay run: exit code plus stdout and stderr, both decoded as UTF-8.
struct RelayRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the relay binary whose path is fixed at build time, feeds it the given stdin, and waits up
// to 10 s to start and 10 s to finish. A failed wait only records a test failure, so the caller
// still gets whatever exit code and output the process left.
RelayRun runRelay(const QStringList &args, const QByteArray &input = {})
{
    test::ensureCoreApp();
    QProcess p;
    p.start(QStringLiteral(TALLYON_RELAY_BIN), args);
    EXPECT_TRUE(p.waitForStarted(10000));
    // Closing the write channel gives the relay end-of-input on stdin, so a mode that reads a
    // token line can finish instead of blocking until the 10 s wait expires.
    p.write(input);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(10000));
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

TEST(RelayProgram, IssuesTokensWhoseLinesTheRelayAccepts)
{
    // Issuing is expected to print exactly two lines: "Token=" with a 64-character token, then the
    // token-store line that TokenStore::line builds from the same id and token.
    const RelayRun issued = runRelay({QStringLiteral("--issue-token"), QStringLiteral("3A7F01C2")});
    ASSERT_EQ(issued.exitCode, 0) << issued.err.toStdString();
    const QStringList lines = issued.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    ASSERT_TRUE(lines[0].startsWith(QStringLiteral("Token=")));
    const QString token = lines[0].mid(6);
    EXPECT_EQ(token.size(), 64);
    EXPECT_EQ(lines[1], TokenStore::line(QStringLiteral("3A7F01C2"), token));

    // Feeding the issued token back through --token-line on stdin must reproduce the second line,
    // so both modes build store lines the same way.
    const RelayRun line = runRelay({QStringLiteral("--token-line"), QStringLiteral("3A7F01C2")}, token.toUtf8() + "\n");
    EXPECT_EQ(line.out.trimmed(), lines[1]);

    // The same id written in lowercase is refused with exit code 1.
    EXPECT_EQ(runRelay({QStringLiteral("--issue-token"), QStringLiteral("3a7f01c2")}).exitCode, 1);
}

TEST(RelayProgram, RefusesToStartUnsafeOrWithoutTokens)
{
    QTemporaryDir dir;
    const QString tokens = dir.filePath(QStringLiteral("tokens"));
    // An empty tokens file exists so the later cases pass the readability check and fail on their
    // own argument instead.
    QFile f(tokens);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    struct Case {
        QStringList args;
        const char *message;
    };
    // Each case pairs arguments with a fragment that stderr must contain: no --tokens, an
    // unreadable tokens path, a non-loopback --listen with no certificate or key, and a port above
    // 65535.
    const std::vector<Case> cases = {
        {{}, "--tokens is required"},
        {{QStringLiteral("--tokens"), dir.filePath(QStringLiteral("missing"))}, "cannot read"},
        {{QStringLiteral("--tokens"), tokens, QStringLiteral("--listen"), QStringLiteral("0.0.0.0")},
         "needs --cert and --key"},
        {{QStringLiteral("--tokens"), tokens, QStringLiteral("--port"), QStringLiteral("70000")}, "not a valid number"},
    };
    for (const Case &c : cases) {
        const RelayRun r = runRelay(c.args);
        EXPECT_EQ(r.exitCode, 1) << c.message;
        EXPECT_TRUE(r.err.contains(QString::fromLatin1(c.message))) << r.err.toStdString();
    }
}

TEST(RelayProgram, StartsOnLoopbackPorts)
{
    test::ensureCoreApp();
    QTemporaryDir dir;
    const QString tokens = dir.filePath(QStringLiteral("tokens"));
    QFile f(tokens);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QProcess p;
    // Port 0 for both listeners lets the system choose free ports, so the run cannot collide with
    // another listener.
    p.start(QStringLiteral(TALLYON_RELAY_BIN), {QStringLiteral("--tokens"), tokens, QStringLiteral("--port"),
                                                QStringLiteral("0"), QStringLiteral("--http-port"), QStringLiteral("0")});
    ASSERT_TRUE(p.waitForStarted(10000));
    QString err;
    // readAllStandardError drains the buffer, so stderr is accumulated across polls; the
    // shop-listener line is expected to be printed by the time the landing-page line appears.
    test::waitFor([&] {
        err += QString::fromUtf8(p.readAllStandardError());
        return err.contains(QStringLiteral("landing page on"));
    });
    EXPECT_TRUE(err.contains(QStringLiteral("shops on 127.0.0.1:"))) << err.toStdString();
    EXPECT_EQ(p.state(), QProcess::Running);
    // The relay runs until stopped, so it is killed and reaped here.
    p.kill();
    p.waitForFinished(5000);
}

} // namespace
} // namespace tallyon::relayserver
