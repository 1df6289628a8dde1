// The network version's setup: the connection string and password file
// rules, what a connection test finds on a throw-away server (each bad
// input included), and the 网络版设置 dialog driven offscreen from an empty
// server database to a till that uses it, and back to the file.
#include "dataservice.h"
#include "inifile.h"
#include "networksetup.h"
#include "pgconnection.h"
#include "pgfixture.h"
#include "testdb.h"
#include "programcontext.h"
#include "tfmnetsetup.h"
#include "tfrsysman.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace tallyon {
namespace {

using namespace test;
using netsetup::ServerFields;
using netsetup::ServerState;

// Returns only the permission bits, so a result can be compared directly with 0600. It returns 0
// when stat fails, for example when the file does not exist.
unsigned modeOf(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

/// A listening socket on the loopback that takes connections (the kernel
/// does) and never says a word: a server that hangs.
class SilentServer {
public:
    // Binds to the loopback with the port left at zero by the value-initialised address, so the
    // kernel chooses a free port, which getsockname then reads back. With a backlog of 8 the
    // kernel completes handshakes even though nothing ever calls accept. A client therefore
    // connects and then waits for a reply that never comes.
    SilentServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a);
        ::listen(m_fd, 8);
        socklen_t n = sizeof a;
        ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &n);
        m_port = ntohs(a.sin_port);
    }
    // The socket lives exactly as long as the object, so a test keeps the object in scope for as
    // long as the check against it runs.
    ~SilentServer() { ::close(m_fd); }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

/// The fields of a database on the tests' server.
ServerFields onCluster(const std::string &dbname, const std::string &role = "postgres")
{
    // Starts from the cluster's connection string for dbname as parsed by fieldsOf and replaces
    // only the role. The password stays whatever fieldsOf produced.
    ServerFields f = netsetup::fieldsOf(PgCluster::instance().conninfo(dbname));
    f.role = role;
    return f;
}

// For each case, the test checks the connection string and the password-file line exactly. It then
// round-trips the string through fieldsOf for host, port, database and role. The password is not
// compared on the way back.
TEST(NetSetupRules, ConnectionStringsAndPasswordLinesAreWrittenAsLibpqReadsThem)
{
    struct Case {
        ServerFields fields;
        const char *conninfo;
        const char *passLine;
    };
    const Case cases[] = {
        {{"192.168.1.10", 5432, "tallyon", "shop", "secret"}, "host=192.168.1.10 port=5432 dbname=tallyon user=shop",
         "192.168.1.10:5432:tallyon:shop:secret"},
        {{"db.shop.lan", 6543, "会员 数据", "店员", "it's a \"pw\" \\ with:colon"},
         "host=db.shop.lan port=6543 dbname='会员 数据' user=店员", "db.shop.lan:6543:会员 数据:店员:it's a \"pw\" \\\\ with\\:colon"},
        {{"/var/run/postgresql", 5432, "o'neil", "back\\slash", ""},
         "host=/var/run/postgresql port=5432 dbname='o\\'neil' user='back\\\\slash'", "localhost:5432:o'neil:back\\\\slash:"},
        {{"/tmp/shop:sockets", 5433, "tallyon", "shop", "pw"}, "host=/tmp/shop:sockets port=5433 dbname=tallyon user=shop",
         "/tmp/shop\\:sockets:5433:tallyon:shop:pw"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(netsetup::connInfo(c.fields), c.conninfo);
        EXPECT_EQ(netsetup::passFileLine(c.fields), c.passLine);
        // What was written reads back as the same fields.
        const ServerFields back = netsetup::fieldsOf(netsetup::connInfo(c.fields));
        EXPECT_EQ(back.host, c.fields.host);
        EXPECT_EQ(back.port, c.fields.port);
        EXPECT_EQ(back.database, c.fields.database);
        EXPECT_EQ(back.role, c.fields.role);
    }
}

// storePassword replaces the line with the same host, port, database and role. It keeps comments
// and other lines, escapes the colon in "new:one", and tightens the mode from 0644 to 0600. A line
// with a different role is appended instead of replacing anything.
TEST(NetSetupRules, APasswordReplacesItsOwnLineOnlyAndTheFileIsTheOwnersOnly)
{
    QTemporaryDir dir;
    const std::string path = dir.filePath(QStringLiteral(".pgpass")).toStdString();
    // The temporary ofstream is flushed and closed at the end of this full expression, before
    // chmod runs.
    std::ofstream(path) << "# the administrator's own\nother:5432:*:admin:x\nserver:5432:tallyon:shop:old\n";
    ::chmod(path.c_str(), 0644);
    netsetup::storePassword(path, {"server", 5432, "tallyon", "shop", "new:one"});
    EXPECT_EQ(test::readFile(path), "# the administrator's own\nother:5432:*:admin:x\nserver:5432:tallyon:shop:new\\:one\n");
    EXPECT_EQ(modeOf(path), 0600u);
    netsetup::storePassword(path, {"server", 5432, "tallyon", "till", "t"});
    EXPECT_EQ(test::readFile(path), "# the administrator's own\nother:5432:*:admin:x\nserver:5432:tallyon:shop:new\\:one\n"
                              "server:5432:tallyon:till:t\n");
}

// With PGPASSFILE unset, the password file is found under HOME. Any mode giving group or others
// any bit (0644, 0640, 0604) is refused, while 0600 and 0400 pass. A refusal must carry the
// PasswordFileOpen kind, the file's path and the chmod 600 command.
TEST(NetSetupRules, APasswordFileOthersCanReadIsRefusedNamingTheFileAndTheFix)
{
    QTemporaryDir home;
    const std::string pgpass = home.filePath(QStringLiteral(".pgpass")).toStdString();
    std::ofstream(pgpass) << "*:*:*:*:secret\n";
    // The environment is saved so it can be restored at the end. PGPASSFILE is put back only if it
    // was non-empty before.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldPassFile = qgetenv("PGPASSFILE");
    qunsetenv("PGPASSFILE");
    qputenv("HOME", home.path().toLocal8Bit());
    struct Case {
        unsigned mode;
        bool refused;
    };
    for (const Case c : {Case{0644, true}, Case{0640, true}, Case{0604, true}, Case{0600, false}, Case{0400, false}}) {
        ::chmod(pgpass.c_str(), c.mode);
        const std::optional<DataError> problem = connInfoProblem("host=server dbname=tallyon");
        // std::oct makes a failure message show the mode in octal, for example 644.
        ASSERT_EQ(problem.has_value(), c.refused) << std::oct << c.mode;
        if (problem) {
            EXPECT_EQ(problem->kind(), DataErrorKind::PasswordFileOpen);
            EXPECT_EQ(problem->subject(), pgpass);
            EXPECT_NE(std::string(problem->what()).find("chmod 600"), std::string::npos) << problem->what();
        }
    }
    qputenv("HOME", oldHome);
    if (!oldPassFile.isEmpty())
        qputenv("PGPASSFILE", oldPassFile);
}

// One database is set up for each server state: a fresh member database, an empty one built from
// template0, a foreign one holding an invoices table, and a member database whose schema version
// is set to 99. A login role is also added, which the cases use for the no-rights states.
TEST(NetSetupCheck, TellsWhatTheServerHolds)
{
    PgTestDb member;
    const std::string empty = PgTestDb::freshName(), foreign = PgTestDb::freshName(), later = PgTestDb::freshName();
    for (const std::string &name : {empty, foreign})
        PgTestDb::admin("CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8'");
    PgConnection(PgCluster::instance().conninfo(foreign), false).exec("CREATE TABLE invoices (id int)");
    PgTestDb other;
    PgConnection(other.conninfo(), false).exec("UPDATE tallyon_schema SET version = 99");
    // The IF NOT EXISTS guard lets the statement succeed when the role already exists on the
    // cluster from a previous run.
    PgTestDb::admin("DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'tallyon_reader') THEN "
                    "CREATE ROLE tallyon_reader LOGIN; END IF; END$$");
    SilentServer silent;

    // dbOf takes the dbname from a PgTestDb's connection string so that onCluster can rebuild its
    // fields with another role.
    auto dbOf = [](const std::string &conninfo) { return connInfoParts(conninfo).dbname; };
    struct Case {
        const char *what;
        ServerFields fields;
        ServerState state;
        const char *says;
    };
    // Names ending in .invalid never resolve. A socket folder that does not exist gives no server
    // at all. The silent server accepts the connection and then says nothing until the 2-second
    // limit runs out.
    const Case cases[] = {
        {"a host that does not resolve", {"no-such-host.invalid", 5432, "tallyon", "shop", ""}, ServerState::Unresolved,
         "找不到服务器“no-such-host.invalid”"},
        {"no server there", {"/nonexistent-socket-folder", 5999, "tallyon", "shop", ""}, ServerState::Unreachable,
         "连不上数据库服务器"},
        {"a server that never answers", {"127.0.0.1", silent.port(), "tallyon", "shop", ""}, ServerState::TimedOut,
         "在 2 秒内没有回答"},
        {"an empty database", onCluster(empty), ServerState::Empty, "是空的：可以把这台电脑的数据搬过去"},
        {"an empty database the role may not fill", onCluster(empty, "tallyon_reader"), ServerState::EmptyNoRights,
         "不能在里面建表"},
        {"a member database", onCluster(dbOf(member.conninfo())), ServerState::MemberDatabase, "可以使用服务器"},
        {"a member database the role may not write", onCluster(dbOf(member.conninfo()), "tallyon_reader"),
         ServerState::MemberNoRights, "GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO tallyon_reader"},
        {"another program's database", onCluster(foreign), ServerState::Foreign, "不是本程序的会员数据库"},
        {"another version's member database", onCluster(dbOf(other.conninfo())), ServerState::OtherVersion, "数据库版本 99"},
    };
    for (const Case &c : cases) {
        // The last argument is the timeout in seconds; the TimedOut case's expected text names the
        // same 2 seconds.
        const netsetup::ServerCheck found = netsetup::checkServer(c.fields, netsetup::connInfo(c.fields), 2);
        EXPECT_EQ(found.state, c.state) << c.what << ": " << found.message << " / " << found.details;
        EXPECT_NE(found.message.find(c.says), std::string::npos) << c.what << ": " << found.message;
    }
    // A test writes nothing: the empty database is still empty.
    EXPECT_EQ(netsetup::checkServer(onCluster(empty), netsetup::connInfo(onCluster(empty)), 2).state, ServerState::Empty);
    for (const std::string &name : {empty, foreign})
        PgTestDb::admin("DROP DATABASE " + name + " WITH (FORCE)");
    (void)later;
}

// Each test gets its own temporary folder and its own TestDb. The ini sits next to the database
// file, and the password file goes under dir/home. Members are destroyed in reverse order, so the
// dialog goes before the places, the file and the folder it uses.
class NetSetupDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The program folder of the file: the program started from there
        // reads this ini.
        places.iniFile = QDir(QString::fromStdString(file.dir())).filePath(QStringLiteral("tallyon.ini"));
        places.passwordFile = dir.filePath(QStringLiteral("home/.pgpass"));
        QDir(dir.path()).mkpath(QStringLiteral("home"));
        places.databaseFile = QString::fromStdString(file.dbPath());
        // The ini holds only a 系统 section, so ini("类型") gives nullopt until the dialog writes its
        // database setting.
        std::ofstream(places.iniFile.toStdString()) << "[系统]\n当前版本=0\n宽度=1024\n高度=690\n";
    }

    // Finds a dialog child by its objectName. dialog must already be set, and a missing or
    // mistyped name gives a null pointer.
    template <class W = QWidget>
    W *child(const char *name)
    {
        return dialog->findChild<W *>(QString::fromLatin1(name));
    }
    // The edit is cleared and then filled with key clicks, so the dialog receives the text as key
    // events, as it would from a user.
    void type(const char *name, const std::string &text)
    {
        auto *e = child<QLineEdit>(name);
        e->clear();
        QTest::keyClicks(e, QString::fromStdString(text));
    }
    void fill(const ServerFields &f)
    {
        type("edHost", f.host);
        child<QSpinBox>("edPort")->setValue(f.port);
        type("edDatabase", f.database);
        type("edRole", f.role);
        type("edPassword", f.password);
    }
    /// Clicks a button and waits for the work it started.
    void clickAndWait(const char *name, int ms = 60000)
    {
        // The spy is made before the click, so a workDone emitted during the click is still
        // counted. The wait gives up after ms, 60 s by default.
        QSignalSpy done(dialog.get(), &TfmNetSetup::workDone);
        child<QPushButton>(name)->click();
        ASSERT_TRUE(done.wait(ms)) << name;
    }
    QString status() { return child<QLabel>("lblStatus")->text(); }

    /// Starts the program from the file's folder as the user whose home
    /// holds the dialog's password file, and returns its header line
    /// ("header relay=… database=…") once the window shows.
    QString headerOfProgram()
    {
        // The program binary is copied into the database file's folder once, so that the started
        // program reads the ini beside it.
        const QString program = QDir(QString::fromStdString(file.dir())).filePath(QStringLiteral("tallyon"));
        if (!QFile::exists(program)) {
            EXPECT_TRUE(QFile::copy(QStringLiteral(TALLYON_BIN), program));
            QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        QTemporaryDir runtime;
        QFile::setPermissions(runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString events = runtime.filePath(QStringLiteral("events.txt"));
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), runtime.filePath(QStringLiteral("data")));
        // HOME is set to the password file's folder so that libpq looks for .pgpass there.
        // PGPASSFILE is removed so it cannot point libpq anywhere else.
        env.insert(QStringLiteral("HOME"), QFileInfo(places.passwordFile).absolutePath());
        env.remove(QStringLiteral("PGPASSFILE"));
        env.insert(QStringLiteral("TALLYON_TEST_EVENTS"), events);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, {});
        EXPECT_TRUE(process.waitForStarted(10000));
        QString header, all;
        // The events file is reread in full up to 400 times, 50 ms apart, which is about 20 s. The
        // loop stops at the first header line, or early when the file starts with "error".
        for (int i = 0; i < 400 && header.isEmpty(); ++i) {
            QFile f(events);
            if (f.open(QIODevice::ReadOnly))
                all = QString::fromUtf8(f.readAll());
            for (const QString &line : all.split(QLatin1Char('\n')))
                if (line.startsWith(QStringLiteral("header ")))
                    header = line;
            if (all.startsWith(QStringLiteral("error")))
                break;
            QThread::msleep(50);
        }
        process.kill();
        process.waitForFinished(5000);
        // When no header appeared, the whole events text is returned instead, so the failing
        // assertion shows what the program wrote.
        return header.isEmpty() ? all : header;
    }
    // Reloads the ini from disk on each call and reads the key from the 数据库 section. It gives
    // nullopt when the key is absent.
    std::optional<QString> ini(const char *key)
    {
        IniFile f;
        f.load(places.iniFile);
        return f.value(QStringLiteral("数据库"), QString::fromUtf8(key));
    }

    QTemporaryDir dir;
    TestDb file;
    NetSetupPlaces places;
    std::unique_ptr<TfmNetSetup> dialog;
};

// The full path is: a role with a hard password owns an empty C-collated database, and a member is
// put into the local file. The dialog is filled, then Test, then Copy, then Use. A till connects
// to the server, the program is started and its header checked, and finally Local switches back.
TEST_F(NetSetupDialog, FillsAnEmptyServerDatabaseAndSetsTheTillOnItThenBackOnItsFile)
{
    if (!PgCluster::instance().ownServer())
        GTEST_SKIP() << "only the tests' own server asks tallyon_pw for a password";
    // A password with quotes, blanks, a backslash and a colon.
    const std::string password = "it's a \"pass\" \\word:x";
    PgTestDb::admin("DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'tallyon_pw') THEN "
                    "CREATE ROLE tallyon_pw LOGIN; END IF; END$$");
    // In the SQL literal the single quote is doubled, and with standard-conforming strings the
    // backslash is literal, so the role's password equals password.
    PgTestDb::admin("ALTER ROLE tallyon_pw PASSWORD 'it''s a \"pass\" \\word:x'");
    const std::string empty = PgTestDb::freshName();
    PgTestDb::admin("CREATE DATABASE " + empty + " OWNER tallyon_pw TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
    file.open()->execute("INSERT INTO wxVIPcard(wxid, cus_name, balances) VALUES('wx-move', '搬家的会员', 88)");

    dialog = std::make_unique<TfmNetSetup>(places);
    dialog->show();
    EXPECT_TRUE(child<QLabel>("lblCurrent")->text().startsWith(QStringLiteral("现在使用：本机数据")));
    ServerFields fields = onCluster(empty, "tallyon_pw");
    fields.password = password;
    fill(fields);
    // Before any test has run, neither the copy button nor the use button is enabled.
    EXPECT_FALSE(child<QPushButton>("btnCopy")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("btnUse")->isEnabled());

    clickAndWait("btnTest");
    // An Empty result enables only copying. The server cannot be used until the local data has
    // been moved onto it.
    EXPECT_EQ(dialog->lastCheck().state, ServerState::Empty) << status().toStdString();
    EXPECT_FALSE(child<QPushButton>("btnUse")->isEnabled());
    ASSERT_TRUE(child<QPushButton>("btnCopy")->isEnabled());

    clickAndWait("btnCopy");
    EXPECT_TRUE(status().startsWith(QStringLiteral("已把本机数据搬到服务器"))) << status().toStdString();
    ASSERT_TRUE(child<QPushButton>("btnUse")->isEnabled());
    // Nothing is stored before the operator takes the server into use.
    EXPECT_FALSE(QFile::exists(places.passwordFile));
    EXPECT_EQ(ini("类型"), std::nullopt);

    child<QPushButton>("btnUse")->click();
    EXPECT_EQ(ini("类型"), QStringLiteral("PostgreSQL"));
    const QString conninfo = ini("连接").value_or(QString());
    // The stored connection string is exactly connInfo(fields), which holds no password. The
    // password lives only in the password file, escaped as in the rules test.
    EXPECT_EQ(conninfo.toStdString(), netsetup::connInfo(fields));
    EXPECT_FALSE(conninfo.contains(QStringLiteral("pass"))) << "no password in the ini";
    EXPECT_EQ(modeOf(places.passwordFile.toStdString()), 0600u);
    EXPECT_EQ(test::readFile(places.passwordFile.toStdString()),
              fields.host + ":" + std::to_string(fields.port) + ":" + empty + ":tallyon_pw:it's a \"pass\" \\\\word\\:x\n");
    EXPECT_TRUE(child<QLabel>("lblCurrent")->text().startsWith(QStringLiteral("现在使用：服务器 本机/") + QString::fromStdString(empty)));
    // A till started with that setting logs in through the password file
    // (libpq reads back what was escaped) and finds the moved member.
    DataService till(PostgresConnInfo{conninfo.toStdString() + " passfile=" + places.passwordFile.toStdString()});
    ASSERT_TRUE(till.isOpen()) << till.openError();
    const DataPacket moved = till.query("SELECT cus_name, balances FROM wxVIPcard WHERE wxid='wx-move'");
    ASSERT_EQ(moved.rows.size(), 1u);
    EXPECT_EQ(valueToText(moved.rows[0][0]), "搬家的会员");
    // application_name on the server must equal connectionApplicationName(), showing that the
    // service sets it when it connects.
    EXPECT_EQ(valueToText(till.query("SELECT current_setting('application_name')").rows.at(0).at(0)),
              connectionApplicationName());

    // The program started again works on the server and says so in its header.
    const QString onServer = headerOfProgram();
    EXPECT_TRUE(onServer.startsWith(QStringLiteral("header relay=")) && onServer.endsWith(QStringLiteral(" database=服务器 本机/") + QString::fromStdString(empty)))
        << onServer.toStdString();

    // Back to the file: the ini says so, the server's setting stays for a later switch.
    child<QPushButton>("btnLocal")->click();
    EXPECT_EQ(ini("类型"), QStringLiteral("SQLite"));
    EXPECT_EQ(ini("连接"), conninfo);
    EXPECT_TRUE(child<QLabel>("lblCurrent")->text().startsWith(QStringLiteral("现在使用：本机数据")));
    IniFile whole;
    whole.load(places.iniFile);
    EXPECT_EQ(whole.value(QStringLiteral("系统"), QStringLiteral("宽度")), QStringLiteral("1024"));
    const QString onFile = headerOfProgram();
    EXPECT_TRUE(onFile.endsWith(QStringLiteral(" database=本机数据"))) << onFile.toStdString();
    // The dialog is destroyed before its server database is dropped.
    dialog.reset();
    PgTestDb::admin("DROP DATABASE " + empty + " WITH (FORCE)");
}

// The hub's btnNetwork opens the dialog and click() returns only after the dialog closes. The
// check therefore runs from a zero-delay timer that fires while the dialog is open: it finds the
// visible TfmNetSetup, reads its lblCurrent, and rejects the dialog so that click() returns. The
// label must name the local database file's full path.
TEST_F(NetSetupDialog, TheHubsButtonOpensItOnThisProgramsSetting)
{
    ProgramContext context;
    context.setServiceFactory(std::make_unique<DataServiceFactory>(file.factory()));
    QWidget panel;
    panel.resize(900, 600);
    panel.show();
    QObject host;
    TfrSysMan hub(context, &host, &panel);
    QString current;
    bool opened = false;
    QTimer::singleShot(0, [&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TfmNetSetup *>(w); d && d->isVisible()) {
                opened = true;
                current = d->findChild<QLabel *>(QStringLiteral("lblCurrent"))->text();
                d->reject();
            }
    });
    hub.findChild<QAbstractButton *>(QStringLiteral("btnNetwork"))->click();
    EXPECT_TRUE(opened);
    EXPECT_EQ(current, QStringLiteral("现在使用：本机数据（%1）").arg(QString::fromStdString(file.dbPath())));
}

// With a 2-second connect timeout, a 20 ms ticker counts the events handled while the check runs.
// More than 20 ticks means at least about 400 ms of events ran, showing that the window kept
// working.
TEST_F(NetSetupDialog, ASilentServerEndsTheTestAfterTheTimeoutWhileTheWindowKeepsWorking)
{
    SilentServer silent;
    dialog = std::make_unique<TfmNetSetup>(places);
    dialog->setConnectTimeout(2);
    dialog->show();
    fill({"127.0.0.1", silent.port(), "tallyon", "shop", ""});
    QSignalSpy done(dialog.get(), &TfmNetSetup::workDone);
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    child<QPushButton>("btnTest")->click();
    // While busy, the test button is disabled but the close button stays enabled.
    EXPECT_TRUE(dialog->isBusy());
    EXPECT_TRUE(status().startsWith(QStringLiteral("正在测试连接"))) << status().toStdString();
    EXPECT_FALSE(child<QPushButton>("btnTest")->isEnabled());
    EXPECT_TRUE(child<QPushButton>("btClose")->isEnabled());
    // The 20 s wait is well above the 2 s timeout, so only a check that never ends fails here.
    ASSERT_TRUE(done.wait(20000));
    // The window's own events ran all along: the timer ticked while the
    // server kept silent.
    EXPECT_GT(ticks, 20);
    EXPECT_EQ(dialog->lastCheck().state, ServerState::TimedOut);
    EXPECT_TRUE(status().contains(QStringLiteral("在 2 秒内没有回答"))) << status().toStdString();
    EXPECT_TRUE(child<QPushButton>("btnTest")->isEnabled());
    EXPECT_FALSE(child<QPushButton>("btnUse")->isEnabled());
    // A timed-out check leaves the use button disabled and writes nothing to the ini.
    EXPECT_EQ(ini("类型"), std::nullopt);
}

} // namespace
} // namespace tallyon
