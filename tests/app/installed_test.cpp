// The program and tallyon-sql installed under a prefix (bin/ beside
// share/tallyon/), started as real processes for a user whose folders are
// scratch folders: the first start makes the user's data folder from the
// shipped copies, a start after one killed while copying completes it, and a
// data folder that cannot be made stops the start with its message.
#include "dataservice.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

using tallyon::DataService;

// An unreadable or missing file gives an empty string, so a missing events file reads the same as
// one with no lines.
QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

std::int64_t countOf(const QString &db, const char *table)
{
    DataService ds(db.toStdString());
    // The count comes back in the first column of the first row as a 64-bit integer. std::get
    // throws if the value has any other type.
    return std::get<std::int64_t>(ds.query(std::string("SELECT count(*) AS n FROM ") + table).rows[0][0]);
}

class InstalledProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // QCoreApplication keeps references to argc and argv, so they are statics that outlive it.
        // Only the first test, when no application exists yet, creates one.
        static int argc = 1;
        static char name[] = "installed_tests";
        static char *argv[] = {name, nullptr};
        if (!QCoreApplication::instance())
            m_app = std::make_unique<QCoreApplication>(argc, argv);
        ASSERT_TRUE(m_scratch.isValid());
        QDir root(m_scratch.path());
        // The folders mimic an installation prefix, with binaries in usr/bin and shipped data
        // under usr/share/tallyon, next to a scratch home folder and a runtime folder.
        for (const char *dir : {"usr/bin", "usr/share/tallyon/def", "usr/share/tallyon/shipped-template", "home", "runtime"})
            ASSERT_TRUE(root.mkpath(QString::fromLatin1(dir)));
        // The XDG base directory rules require the runtime folder to be accessible by its owner
        // only.
        QFile::setPermissions(root.filePath(QStringLiteral("runtime")),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        for (const auto &[from, to] : {std::pair{TALLYON_BIN, "usr/bin/tallyon"}, std::pair{TALLYON_SQL_TOOL, "usr/bin/tallyon-sql"}}) {
            ASSERT_TRUE(QFile::copy(QString::fromUtf8(from), root.filePath(QString::fromLatin1(to))));
            QFile::setPermissions(root.filePath(QString::fromLatin1(to)),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        ASSERT_TRUE(QFile::copy(QStringLiteral(TALLYON_SHIPPED_DB), shippedDb()));
        const QDir templates(QStringLiteral(TALLYON_SOURCE_DIR "/data/templates"));
        for (const QString &name : templates.entryList({QStringLiteral("*.frf")}, QDir::Files))
            ASSERT_TRUE(QFile::copy(templates.filePath(name),
                                    root.filePath(QStringLiteral("usr/share/tallyon/shipped-template/") + name)));
        // Every folder the program could use for data, configuration or runtime is redirected into
        // the scratch tree, so a run never touches the real user's files. The offscreen platform
        // lets a window show without a display.
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        m_env.insert(QStringLiteral("HOME"), root.filePath(QStringLiteral("home")));
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("runtime")));
        m_env.insert(QStringLiteral("XDG_DATA_HOME"), root.filePath(QStringLiteral("home/data")));
        m_env.insert(QStringLiteral("XDG_CONFIG_HOME"), root.filePath(QStringLiteral("home/config")));
        m_env.insert(QStringLiteral("XDG_CONFIG_DIRS"), root.filePath(QStringLiteral("etc")));
        m_env.insert(QStringLiteral("TALLYON_TEST_EVENTS"), events());
    }
    void TearDown() override
    {
        if (m_process && m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }

    QString path(const char *relative) const { return QDir(m_scratch.path()).filePath(QString::fromUtf8(relative)); }
    QString shippedDb() const { return path("usr/share/tallyon/def/allDATA.db"); }
    QString dataDir() const { return path("home/data/tallyon"); }
    QString events() const { return path("events.txt"); }

    /// Starts the installed program with scene; true once it has shown its
    /// window, false when it ended first (then its status is exitCode()).
    bool startUntilShown(const QString &scene = {})
    {
        // The scene is set even when it is empty, which replaces the scene from any earlier start.
        m_env.insert(QStringLiteral("TALLYON_TEST_SCENE"), scene);
        m_process = std::make_unique<QProcess>();
        m_process->setProcessEnvironment(m_env);
        // The program's stderr is forwarded to the test's own, so its messages appear in the test
        // log.
        m_process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process->start(path("usr/bin/tallyon"), {});
        EXPECT_TRUE(m_process->waitForStarted(10000));
        QElapsedTimer clock;
        clock.start();
        // Each round first reads the events file, then waits up to 20 ms for an exit. An exit
        // before "shown" returns false with exitCode() available, and running past 20 s also
        // returns false.
        while (clock.elapsed() < 20000) {
            if (readText(events()).split(QLatin1Char('\n')).contains(QStringLiteral("shown")))
                return true;
            if (m_process->waitForFinished(20))
                return false;
        }
        return false;
    }
    int exitCode() const { return m_process->exitCode(); }

    QTemporaryDir m_scratch;
    QProcessEnvironment m_env;
    std::unique_ptr<QCoreApplication> m_app;
    std::unique_ptr<QProcess> m_process;
};

TEST_F(InstalledProgram, TheFirstStartMakesTheUsersDataFolderAndToolsFindIt)
{
    ASSERT_TRUE(startUntilShown(QStringLiteral("about"))) << readText(events()).toStdString();
    const QString log = readText(events());
    // The about scene reports the data folder in use. It must be the tallyon folder under
    // XDG_DATA_HOME.
    EXPECT_TRUE(log.split(QLatin1Char('\n')).contains(QStringLiteral("about ") + dataDir())) << log.toStdString();
    const QString db = QDir(dataDir()).filePath(QStringLiteral("allDATA.db"));
    // Equal row counts in three tables show that the copy of the shipped file is complete.
    for (const char *table : {"wxVIPcard", "dbSysvalue", "DBgrid"})
        EXPECT_EQ(countOf(db, table), countOf(shippedDb(), table)) << table;
    EXPECT_TRUE(readText(path("home/config/tallyon/tallyon.ini")).startsWith(QStringLiteral("[系统]")));
    EXPECT_EQ(readText(QDir(dataDir()).filePath(QStringLiteral("template/小票.frf"))),
              readText(path("usr/share/tallyon/shipped-template/小票.frf")));
    EXPECT_FALSE(QFile::exists(path("usr/bin/tallyon.ini"))) << "nothing is written beside the installed program";

    // tallyon-sql of the same installation opens the same file.
    DataService(db.toStdString()).execute("UPDATE dbSysvalue SET ini_value='安装测试店' WHERE ini_desc='企业名称'");
    QProcess sql;
    // Running the tool with the same environment makes it resolve the same per-user data folder as
    // the program did.
    sql.setProcessEnvironment(m_env);
    sql.start(path("usr/bin/tallyon-sql"), {QStringLiteral("SELECT ini_value FROM dbSysvalue WHERE ini_desc='企业名称'")});
    ASSERT_TRUE(sql.waitForFinished(20000));
    EXPECT_EQ(sql.exitCode(), 0);
    EXPECT_TRUE(QString::fromUtf8(sql.readAllStandardOutput()).contains(QStringLiteral("安装测试店")));
}

TEST_F(InstalledProgram, AStartAfterOneKilledWhileCopyingCompletesTheCopy)
{
    // What a first start killed half-way leaves: a cut copy under its
    // temporary name, the real name absent.
    ASSERT_TRUE(QDir().mkpath(dataDir()));
    QFile shipped(shippedDb());
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QFile cut(QDir(dataDir()).filePath(QStringLiteral("allDATA.db.999999999.part")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    // Only the first third of the shipped file is written, so the part file is cut off, like a
    // copy killed halfway.
    cut.write(shipped.read(shipped.size() / 3));
    cut.close();

    ASSERT_TRUE(startUntilShown()) << readText(events()).toStdString();
    const QString db = QDir(dataDir()).filePath(QStringLiteral("allDATA.db"));
    EXPECT_EQ(countOf(db, "wxVIPcard"), countOf(shippedDb(), "wxVIPcard"));
    // The leftover part file must be gone once the start has completed the copy.
    EXPECT_FALSE(cut.exists());
}

TEST_F(InstalledProgram, ADataFolderThatCannotBeMadeStopsTheStartWithItsMessage)
{
    // A plain file at home/data makes it impossible to create the tallyon data folder inside it.
    QFile blocker(path("home/data"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    EXPECT_FALSE(startUntilShown());
    EXPECT_EQ(exitCode(), 1);
    const QString log = readText(events());
    EXPECT_TRUE(log.startsWith(QStringLiteral("error: 无法使用数据文件夹 ") + dataDir())) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("shown")));
}

} // namespace
