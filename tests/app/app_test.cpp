// The program started as real processes in a scratch program folder, with
// a private runtime folder so runs do not meet each other or a user's copy.
#include "dataservice.h"
#include "pgfixture.h"
#include "programprocess.h"
#include "testdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tallyon::test::PgTestDb;
using tallyon::test::TestDb;

using tallyon::test::readText;

// ProgramTest numbers each copy of the program that a test starts. Copy n writes its event lines
// to its own file, eventsOf(n), in the scratch folder, so two copies started in one test never
// share an events file.
class ProgramTest : public tallyon::test::ProgramProcessTest {
protected:
    // The ini file sits beside the program in its program folder. Tests write it there before a
    // start to choose the database, and read it back afterwards to see what the program wrote.
    QString iniPath() const { return QDir(programDir()).filePath(QStringLiteral("tallyon.ini")); }
    // For example, eventsOf(40) is events40.txt in the scratch folder. The numbers only need to
    // differ between copies started in the same test.
    QString eventsOf(int n) const { return m_scratch.filePath(QStringLiteral("events%1.txt").arg(n)); }

    /// Starts the program of dir; its events go to eventsOf(n).
    QProcess *start(const QString &dir, int n, const QString &scene = {})
    {
        return startProgram(dir, eventsOf(n), scene);
    }

    /// Waits until the events file n holds line.
    bool waitForEvent(int n, const QString &line, int ms = 20000) const
    {
        // The whole line must match. A longer line that merely begins with the text does not
        // count, so tests that need a prefix match pass their own predicate to waitForLine.
        return waitForLine(eventsOf(n), [&](const QString &l) { return l == line; }, ms);
    }
};

TEST_F(ProgramTest, FirstStartWritesTheIniFileAndOpensTheWindow)
{
    // The ini file must not exist yet, so that the file checked below is the one this first start
    // writes, not one left over from before.
    ASSERT_FALSE(QFile::exists(iniPath()));
    start(programDir(), 1);
    ASSERT_TRUE(waitForEvent(1, QStringLiteral("shown"))) << readText(eventsOf(1)).toStdString();
    // The file is compared in full. A first start writes only the system section, with version 0
    // and a window size of 1024 by 690.
    EXPECT_EQ(readText(iniPath()).toStdString(), "[系统]\n当前版本=0\n宽度=1024\n高度=690\n");
}

// What only some screens or commands need is loaded when first used: a
// start on the file maps none of it.
TEST_F(ProgramTest, TheStartMapsNoneOfTheLibrariesLoadedOnDemand)
{
    QProcess *program = start(programDir(), 1);
    ASSERT_TRUE(waitForEvent(1, QStringLiteral("shown"))) << readText(eventsOf(1)).toStdString();
    // The running process's memory map is read through its pid after "shown". At that point it
    // lists every shared object loaded so far by the start.
    const QString maps = readText(QStringLiteral("/proc/%1/maps").arg(program->processId()));
    // The widgets library is always mapped once a window is shown. Finding it proves the map was
    // really read, so the absences below mean something and do not come from an empty string.
    ASSERT_TRUE(maps.contains(QStringLiteral("libQt6Widgets"))) << "the maps were read";
    // Each name is a substring test, so "libpq.so" also matches versioned file names. A failure
    // reports which library was mapped.
    for (const char *library : {"libQt6Charts", "libQt6OpenGL", "libQt6PrintSupport", "libxlsxwriter", "libpq.so",
                                "libzip.so", "libmdb.so", "libcrypto.so", "libnettle", "libsodium", "libtallyon-charts",
                                "libtallyon-printpreview"})
        EXPECT_FALSE(maps.contains(QString::fromLatin1(library))) << library;
}

// The network code (Qt Network, Kerberos, libproxy) is a module loaded
// after the first paint: the program itself does not need it to start.
TEST_F(ProgramTest, TheProgramNeedsNoNetworkLibraryToStart)
{
    QProcess ldd;
    // ldd lists the libraries the binary needs at load time without running it, so this checks the
    // link itself rather than what one run happens to load.
    ldd.start(QStringLiteral("ldd"), {QStringLiteral(TALLYON_BIN)});
    ASSERT_TRUE(ldd.waitForFinished(20000));
    const QString needed = QString::fromLocal8Bit(ldd.readAllStandardOutput());
    ASSERT_TRUE(needed.contains(QStringLiteral("libQt6Widgets"))) << needed.toStdString();
    for (const char *library : {"libQt6Network", "libgssapi_krb5", "libproxy", "libnettle", "libsodium"})
        EXPECT_FALSE(needed.contains(QString::fromLatin1(library))) << library;
}

// The ciphers come by name at their first call and work as linked ones:
// the receipt's link is DES-encrypted, a password hash checks.
TEST_F(ProgramTest, TheCiphersAreLoadedAtTheirFirstUse)
{
    // The "ciphers" scene makes the program call the ciphers and report the results on one line
    // that begins with "ciphers ".
    QProcess *program = start(programDir(), 1, QStringLiteral("ciphers"));
    ASSERT_TRUE(waitForLine(eventsOf(1), [](const QString &l) { return l.startsWith(QStringLiteral("ciphers ")); }))
        << readText(eventsOf(1)).toStdString();
    const QString events = readText(eventsOf(1));
    // The link must end in a non-empty value after '=', and the hash check must report 1. A failed
    // load or symbol lookup shows up as an "error:" line instead, which is checked next.
    EXPECT_TRUE(events.contains(QRegularExpression(QStringLiteral("ciphers link=http://127\\.0\\.0\\.1:8080/\\S*=\\S+ hash=1"))))
        << events.toStdString();
    EXPECT_FALSE(events.contains(QStringLiteral("error:"))) << events.toStdString();
    // The map is read after the calls. The start test above shows these libraries absent at start,
    // so together the two tests show that loading happens at first use.
    const QString maps = readText(QStringLiteral("/proc/%1/maps").arg(program->processId()));
    EXPECT_TRUE(maps.contains(QStringLiteral("libnettle"))) << "loaded by name, not linked";
    EXPECT_TRUE(maps.contains(QStringLiteral("libsodium")));
}

// The statistics screens and the charts library come from a module that
// the program loads when one of them opens; none of it is mapped before.
TEST_F(ProgramTest, TheStatisticsScreensOpenFromTheirModule)
{
    // The module is copied into the program folder under its own file name. The next test leaves
    // it out and expects "none none" in place of the screen names.
    const QString module = QDir(programDir()).filePath(QFileInfo(QStringLiteral(TALLYON_CHARTS_MODULE)).fileName());
    ASSERT_TRUE(QFile::copy(QStringLiteral(TALLYON_CHARTS_MODULE), module));
    start(programDir(), 1, QStringLiteral("statistics"));
    ASSERT_TRUE(waitForEvent(1, QStringLiteral("statistics TfrConUtils TfrVipUtils")))
        << readText(eventsOf(1)).toStdString();
    EXPECT_FALSE(readText(eventsOf(1)).contains(QStringLiteral("error"))) << readText(eventsOf(1)).toStdString();
}

// Without the module the program still starts and works; the screens say
// why they cannot open.
TEST_F(ProgramTest, WithoutTheChartsModuleTheStatisticsSayWhyTheyCannotOpen)
{
    start(programDir(), 1, QStringLiteral("statistics"));
    ASSERT_TRUE(waitForEvent(1, QStringLiteral("statistics none none"))) << readText(eventsOf(1)).toStdString();
    EXPECT_TRUE(readText(eventsOf(1)).contains(QStringLiteral("error: 无法加载统计图表模块")))
        << readText(eventsOf(1)).toStdString();
}

TEST_F(ProgramTest, ASecondStartRaisesTheFirstCopyAndEndsSilently)
{
    // The first copy starts minimized. The later "raised minimized=0" event therefore shows that
    // the second start both raised the window and restored it.
    start(programDir(), 1, QStringLiteral("minimized"));
    ASSERT_TRUE(waitForEvent(1, QStringLiteral("shown"))) << readText(eventsOf(1)).toStdString();

    // The same program folder is used, so the second copy meets the first copy's single-instance
    // check.
    QProcess *second = start(programDir(), 2);
    ASSERT_TRUE(second->waitForFinished(20000));
    EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second->exitCode(), 0);
    // An empty events file means the second copy wrote no line at all, not even "shown", before it
    // ended with code 0.
    EXPECT_EQ(readText(eventsOf(2)), QString()) << "the second copy shows nothing";
    EXPECT_TRUE(waitForEvent(1, QStringLiteral("raised minimized=0"))) << readText(eventsOf(1)).toStdString();
}

// Each case places a fresh program in its own TestDb folder, with one of two test plugins copied
// in as libupdate.so. The plugin's answer decides whether the program hands over to an update or
// goes on to show its window.
TEST_F(ProgramTest, UpdatePluginAnswers)
{
    struct Case {
        const char *plugin;
        const char *event;
        const char *version;
    };
    const Case cases[] = {
        {TEST_UPDATE_YES, "update-started", "2.5"},
        {TEST_UPDATE_NO, "shown", "1.25"},
    };
    // n is incremented before each use, so the two cases write to events11.txt and events12.txt.
    int n = 10;
    for (const Case &c : cases) {
        TestDb folder;
        const QString dir = QString::fromStdString(folder.dir());
        ASSERT_TRUE(placeProgram(dir));
        ASSERT_TRUE(QFile::copy(QString::fromUtf8(c.plugin), QDir(dir).filePath(QStringLiteral("libupdate.so"))));
        QProcess *p = start(dir, ++n);
        ASSERT_TRUE(waitForEvent(n, QString::fromUtf8(c.event))) << c.plugin << readText(eventsOf(n)).toStdString();
        // When the plugin starts an update, the program must end by itself with code 0 and never
        // show its window.
        if (std::string(c.event) == "update-started") {
            ASSERT_TRUE(p->waitForFinished(20000));
            EXPECT_EQ(p->exitCode(), 0);
            EXPECT_FALSE(readText(eventsOf(n)).contains(QStringLiteral("shown")));
        }
        // In both cases the version in the ini file is the one the plugin answered, for example
        // 2.5 in the update case. The window size keys keep their first-start values.
        EXPECT_EQ(readText(QDir(dir).filePath(QStringLiteral("tallyon.ini"))).toStdString(),
                  std::string("[系统]\n当前版本=") + c.version + "\n宽度=1024\n高度=690\n");
        // In the "shown" case the program is still running. Killing it here ends the case before
        // the next folder is used.
        p->kill();
        p->waitForFinished(5000);
    }
}

TEST_F(ProgramTest, ADatabaseThatCannotBeOpenedEndsWithTheEnginesMessage)
{
    QTemporaryDir empty;
    // The program is placed in an empty folder with no data file under def/, so opening the
    // database fails.
    ASSERT_TRUE(placeProgram(empty.path()));
    QProcess *p = start(empty.path(), 1);
    ASSERT_TRUE(p->waitForFinished(20000));
    EXPECT_EQ(p->exitCode(), 1);
    const QString events = readText(eventsOf(1));
    // The operator's words first, the engine's in the details.
    EXPECT_TRUE(events.startsWith(QStringLiteral("error: 数据文件打不开"))) << events.toStdString();
    EXPECT_TRUE(events.contains(QStringLiteral("详细信息：unable to open database file: "))) << events.toStdString();
    EXPECT_TRUE(events.contains(QStringLiteral("def/allDATA.db")));
    EXPECT_FALSE(events.contains(QStringLiteral("shown")));
}

TEST_F(ProgramTest, OnTheShopsServerTheMemberPageListsTheServersMembers)
{
    PgTestDb server;
    ASSERT_EQ(1, server.open()->execute("INSERT INTO wxVIPcard(wxid, cus_name) VALUES('pg-1', '服务器上的会员')"));
    {
        QFile ini(iniPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The write happens in its own scope, so the file is closed and flushed before the program
        // starts and reads it.
        ini.write(("[数据库]\n类型=PostgreSQL\n连接=" + server.conninfo() + "\n").c_str());
    }
    start(programDir(), 1, QStringLiteral("members"));
    ASSERT_TRUE(waitForEvent(1, QStringLiteral("shown"))) << readText(eventsOf(1)).toStdString();
    QString listed;
    // The loop polls up to 400 times with 50 ms pauses, about 20 seconds in all, and keeps the
    // last line that begins with "members rows=". It stops as soon as a line has been found.
    for (int i = 0; i < 400 && listed.isEmpty(); ++i) {
        for (const QString &line : readText(eventsOf(1)).split(QLatin1Char('\n')))
            if (line.startsWith(QStringLiteral("members rows=")))
                listed = line;
        QThread::msleep(50);
    }
    // The member stored only on the server is listed: the page reads the server, not the file beside the program.
    EXPECT_TRUE(listed.contains(QStringLiteral("服务器上的会员"))) << listed.toStdString();
    EXPECT_FALSE(readText(eventsOf(1)).contains(QStringLiteral("error:"))) << readText(eventsOf(1)).toStdString();
}

TEST_F(ProgramTest, AMisspeltServerSectionIsReportedOnceAndTheProgramWorksOnItsFile)
{
    {
        QFile ini(iniPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // This section's name differs from the expected one in a single character, so the server
        // settings inside it must not be applied.
        ini.write("[数椐库]\n类型=PostgreSQL\n连接=host=192.168.1.10 dbname=tallyon user=shop\n");
    }
    start(programDir(), 40);
    ASSERT_TRUE(waitForEvent(40, QStringLiteral("shown"))) << readText(eventsOf(40)).toStdString();
    // Every line containing "error: " is counted. Exactly one shows that the misspelt section is
    // reported a single time.
    const QStringList errors = readText(eventsOf(40)).split(QLatin1Char('\n')).filter(QStringLiteral("error: "));
    ASSERT_EQ(errors.size(), 1) << readText(eventsOf(40)).toStdString();
    EXPECT_TRUE(errors.front().startsWith(QStringLiteral("error: tallyon.ini 中的 [数椐库] 一节不是 [数据库]")))
        << errors.front().toStdString();
    // The header names the local data, which shows the program fell back to the file beside it.
    EXPECT_TRUE(readText(eventsOf(40)).contains(QStringLiteral(" database=本机数据\n"))) << readText(eventsOf(40)).toStdString();
}

TEST_F(ProgramTest, AServerSettingThatCannotBeUsedEndsWithItsMessage)
{
    struct Case {
        const char *section;
        const char *message;
        const char *details;
    };
    // The three cases are a server that cannot be reached, a connection string that includes a
    // password, and a database type other than PostgreSQL.
    const Case cases[] = {
        {"[数据库]\n类型=PostgreSQL\n连接=host=/nonexistent-socket-folder dbname=shop\n", "error: 连不上数据库服务器",
         "详细信息：Cannot connect to the database server:"},
        {"[数据库]\n类型=PostgreSQL\n连接=host=db.example dbname=shop password=secret\n",
         "error: tallyon.ini 中的数据库设置不能使用", "详细信息：tallyon.ini, section [数据库]"},
        {"[数据库]\n类型=Access\n", "error: tallyon.ini 中的数据库设置不能使用",
         "详细信息：tallyon.ini, section [数据库]: 类型=Access"},
    };
    int n = 20;
    for (const Case &c : cases) {
        {
            QFile ini(iniPath());
            // Truncate is needed because the same ini file is reused by every case; without it,
            // each case would leave bytes behind for the next.
            ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ini.write(c.section);
        }
        QProcess *p = start(programDir(), ++n);
        ASSERT_TRUE(p->waitForFinished(20000)) << c.section;
        // Every case must end the start with code 1, before any window is shown.
        EXPECT_EQ(p->exitCode(), 1) << c.section;
        const QString events = readText(eventsOf(n));
        EXPECT_TRUE(events.startsWith(QString::fromUtf8(c.message))) << events.toStdString();
        EXPECT_TRUE(events.contains(QString::fromUtf8(c.details))) << events.toStdString();
        EXPECT_FALSE(events.contains(QStringLiteral("shown")));
    }
}

} // namespace
