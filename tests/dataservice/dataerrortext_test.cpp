// The operator's messages of failed database operations: each kind of
// failure provoked for real on the file and on a server, recognised as its
// kind, told in Chinese, and nothing of the operation stored.
#include "dataerror.h"
#include "dataerrortext.h"
#include "dataservice.h"
#include "dataserviceinternals.h"
#include "sqlitebackend.h"
#include "ledger.h"
#include "pgconnection.h"
#include "pgfixture.h"
#include "testdb.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <optional>
#include <string>

namespace tallyon {
namespace {

using namespace test;

TEST(DataErrorMessages, SayWhatHappenedAndWhatWasKept)
{
    struct Case {
        DataErrorKind kind;
        const char *message;
    };
    const Case cases[] = {
        {DataErrorKind::ServerUnreachable,
         "连不上数据库服务器（服务器没有开机、网络不通，或者地址、用户名、密码不对）。本次操作没有保存，请检查后再试。"},
        {DataErrorKind::ConnectionLost, "与数据库服务器的连接断开了。本次操作没有保存，请稍后再试。"},
        {DataErrorKind::RightsMissing, "没有操作数据库的权限（数据文件是只读的，或者服务器上的数据库用户缺少权限）。"
                                       "本次操作没有保存，请管理员检查权限后再试。"},
        {DataErrorKind::DiskFull, "磁盘已满（本机或数据库服务器）。本次操作没有保存，请清理出磁盘空间后再试。"},
        {DataErrorKind::Busy, "数据库正忙：另一台电脑或另一个窗口正在保存同样的数据。本次操作没有保存，请稍后再试。"},
        {DataErrorKind::Other, "数据库操作没有完成。"},
    };
    // Each kind has one fixed message; every kind except Other also tells the operator that the
    // operation was not saved and what to check.
    for (const Case &c : cases)
        EXPECT_EQ(dataErrorMessage(c.kind), c.message) << static_cast<int>(c.kind);
    // The password file is named with its fix.
    EXPECT_EQ(dataErrorMessage(DataError("The password file /home/a/.pgpass can be read by other users",
                                         DataErrorKind::PasswordFileOpen, "/home/a/.pgpass")),
              "密码文件 /home/a/.pgpass 其他用户也能读取，程序不使用它。请执行 chmod 600 /home/a/.pgpass，"
              "只让自己能读取，然后再试。");
    // An amount the server cannot hold is named where it is.
    EXPECT_EQ(dataErrorMessage(DataError("wxvipcard.balances of row_id 3 holds 1e+15, which is no amount",
                                         DataErrorKind::AmountOutOfRange, "wxvipcard.balances of row_id 3 = 1e+15")),
              "本机数据中有服务器存不下的金额：wxvipcard.balances of row_id 3 = 1e+15（金额须小于 10 的 15 次方）。"
              "请先改正这一行，再搬移。");
}

TEST(DataErrorMessages, SqlitesOwnTextsStandForTheirKind)
{
    struct Case {
        const char *what;
        DataErrorKind kind;
    };
    // The engine's texts are recognised at the start of the message. So "database table is locked:
    // wxVIPcard" is Busy, while "no such table: database is locked" has the phrase only later and
    // stays Other; a shorter wording such as disk full also stays Other.
    const Case cases[] = {
        {"database is locked", DataErrorKind::Busy},
        {"database table is locked: wxVIPcard", DataErrorKind::Busy},
        {"database or disk is full", DataErrorKind::DiskFull},
        {"attempt to write a readonly database", DataErrorKind::RightsMissing},
        {"unable to open database file: /x/allDATA.db", DataErrorKind::FileUnavailable},
        // A trigger's or a statement's own words are not the engine's codes.
        {"disk full", DataErrorKind::Other},
        {"no such table: database is locked", DataErrorKind::Other},
        {"找不到编号为 5 的会员卡。", DataErrorKind::Other},
    };
    for (const Case &c : cases)
        EXPECT_EQ(dataErrorKind(DataError(c.what)), c.kind) << c.what;
    // A kind given where the error was raised wins over its text.
    EXPECT_EQ(dataErrorKind(DataError("database is locked", DataErrorKind::ConnectionLost)), DataErrorKind::ConnectionLost);
}

/// One failure provoked on a database: runs the operation that must fail
/// (a recharge row of 'victim' that must not be stored), or returns a
/// reason to skip.
struct Provoked {
    const char *what;
    DataErrorKind kind;
    // Receives the fresh database's factory and its target, a directory for the file or a
    // connection string for the server. Returns nullopt after running an operation that must
    // throw, or a reason to skip.
    std::function<std::optional<std::string>(DataServiceFactory &, const std::string &target)> run;
};

void insertVictim(DataService &service)
{
    // The row that every provoked failure must leave unstored; runCases looks for wxid 'victim'
    // afterwards.
    service.execute("INSERT INTO wxrecharge(wxid,cus_name,amount) VALUES('victim','被拒绝的充值',10)");
}

/// Runs every case on a fresh database of the target; the operation must
/// raise its kind, the message must be the kind's, and no row is stored.
void runCases(const std::vector<Provoked> &cases, const std::function<std::pair<DataServiceFactory, std::string>()> &fresh)
{
    for (const Provoked &c : cases) {
        auto [factory, target] = fresh();
        std::optional<DataError> raised;
        try {
            // A case that returns nullopt without throwing falls through with raised empty and
            // fails the ASSERT below; a skip reason prints a GoogleTest-styled line and moves on.
            if (const std::optional<std::string> skip = c.run(factory, target)) {
                std::cout << "[  SKIP    ] " << c.what << ": " << *skip << '\n';
                continue;
            }
        } catch (const DataError &e) {
            raised = e;
        }
        ASSERT_TRUE(raised) << c.what << ": nothing failed";
        EXPECT_EQ(dataErrorKind(*raised), c.kind) << c.what << ": " << raised->what();
        // The message must be the kind's general one.
        EXPECT_EQ(dataErrorMessage(*raised), dataErrorMessage(c.kind)) << c.what;
        // Nothing of the failed operation in the database it was meant for.
        auto check = factory.create();
        ASSERT_TRUE(check->isOpen()) << c.what << ": " << check->openError();
        EXPECT_EQ(check->query("SELECT * FROM wxrecharge WHERE wxid='victim'").rows.size(), 0u) << c.what;
        // Neither wxrecharge nor wxconsumer may hold a victim row.
        EXPECT_EQ(check->query("SELECT * FROM wxconsumer WHERE wxid='victim'").rows.size(), 0u) << c.what;
    }
}

TEST(DataErrorKinds, OnTheFile)
{
    const std::vector<Provoked> cases = {
        {"another instance holds the write lock", DataErrorKind::Busy,
         [](DataServiceFactory &f, const std::string &) -> std::optional<std::string> {
             // holder's UPDATE inside its transaction takes the file's write lock; victim, with a
             // busy timeout of 0, fails at once instead of waiting for the lock.
             auto holder = f.create();
             auto victim = f.create();
             DataServiceInternals::setBusyTimeout(*victim, 0);
             holder->transaction([&] {
                 holder->execute("UPDATE wxVIPcard SET score=score");
                 insertVictim(*victim);
             });
             return std::nullopt;
         }},
        {"the file may grow no more", DataErrorKind::DiskFull,
         [](DataServiceFactory &f, const std::string &) -> std::optional<std::string> {
             auto victim = f.create();
             // The file's size is its limit: the next page cannot be had.
             sqlite3_exec(fileConnection(*victim), "PRAGMA max_page_count=1", nullptr, nullptr, nullptr);
             // A 200000-character name needs more pages than the limit of one allows.
             victim->execute("INSERT INTO wxrecharge(wxid,cus_name,amount) VALUES('victim','" + std::string(200000, 'x')
                             + "',10)");
             return std::nullopt;
         }},
        {"the file may not be written", DataErrorKind::RightsMissing,
         [](DataServiceFactory &f, const std::string &) -> std::optional<std::string> {
             auto victim = f.create();
             // As a file the user may only read (the tests may run as root,
             // who writes any file whatever its mode).
             sqlite3_exec(fileConnection(*victim), "PRAGMA query_only=1", nullptr, nullptr, nullptr);
             insertVictim(*victim);
             return std::nullopt;
         }},
        {"the file is not there", DataErrorKind::FileUnavailable,
         [](DataServiceFactory &, const std::string &dir) -> std::optional<std::string> {
             // The folder does not exist, so opening fails; insertVictim then raises
             // FileUnavailable on the unopened service.
             DataService victim(dir + "/missing/allDATA.db");
             EXPECT_EQ(dataErrorKind(victim.openFailure()), DataErrorKind::FileUnavailable);
             insertVictim(victim);
             return std::nullopt;
         }},
    };
    // Each TestDb stays alive in dbs until the test ends, so the factory that runCases uses for
    // its check still refers to an existing database.
    std::vector<std::unique_ptr<TestDb>> dbs;
    runCases(cases, [&] {
        dbs.push_back(std::make_unique<TestDb>());
        return std::make_pair(dbs.back()->factory(), dbs.back()->dir());
    });
}

TEST(DataErrorKinds, OnTheServer)
{
    const std::vector<Provoked> cases = {
        {"no server at that address", DataErrorKind::ServerUnreachable,
         [](DataServiceFactory &, const std::string &) -> std::optional<std::string> {
             // The socket folder does not exist, so the connection fails before any server is
             // reached.
             DataService victim(PostgresConnInfo{"host=/nonexistent-socket-folder port=5999 dbname=shop"});
             EXPECT_FALSE(victim.isOpen());
             EXPECT_EQ(dataErrorKind(victim.openFailure()), DataErrorKind::ServerUnreachable);
             insertVictim(victim);
             return std::nullopt;
         }},
        {"the server stops before a bill is saved", DataErrorKind::ServerUnreachable,
         [](DataServiceFactory &f, const std::string &) -> std::optional<std::string> {
             // The server can be stopped only when the tests started it themselves; otherwise the
             // case is skipped with this reason.
             if (!PgCluster::instance().ownServer())
                 return "the server named by TALLYON_PG_CONNINFO is not stopped by the tests";
             auto victim = f.create();
             // The card is added while the server still runs, so only the bill meets the stopped
             // server.
             const long long card = ledger::addMember(*victim, {"victim", "张三", "", "", "", ""});
             PgCluster::instance().halt();
             // The destructor restarts the server even when saveBill throws, so later cases and
             // the check in runCases find it running.
             struct Resume {
                 ~Resume() { PgCluster::instance().resume(); }
             } resume;
             ledger::BillInput bill;
             bill.cardRowId = card;
             bill.wxid = "victim";
             bill.amount = 30;
             ledger::saveBill(*victim, bill);
             return std::nullopt;
         }},
        {"the server stops in the middle of an operation", DataErrorKind::ConnectionLost,
         [](DataServiceFactory &f, const std::string &) -> std::optional<std::string> {
             if (!PgCluster::instance().ownServer())
                 return "the server named by TALLYON_PG_CONNINFO is not stopped by the tests";
             auto victim = f.create();
             struct Resume {
                 ~Resume() { PgCluster::instance().resume(); }
             } resume;
             // The insert runs inside the transaction and the server stops before it can commit,
             // so the failure comes mid-operation and is expected as ConnectionLost rather than
             // ServerUnreachable.
             victim->transaction([&] {
                 insertVictim(*victim);
                 PgCluster::instance().halt();
             });
             return std::nullopt;
         }},
        {"a role that may only read", DataErrorKind::RightsMissing,
         [](DataServiceFactory &, const std::string &conninfo) -> std::optional<std::string> {
             // The DO block creates the role only when it is missing, so repeated runs against one
             // server do not fail here.
             PgTestDb::admin("DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'tallyon_reader') THEN "
                             "CREATE ROLE tallyon_reader LOGIN; END IF; END$$");
             // The role is granted SELECT only, so the insert is refused for lack of rights.
             PgConnection(conninfo, false).exec("GRANT SELECT ON ALL TABLES IN SCHEMA public TO tallyon_reader");
             DataService victim(PostgresConnInfo{conninfo + " user=tallyon_reader"});
             EXPECT_TRUE(victim.isOpen()) << victim.openError();
             insertVictim(victim);
             return std::nullopt;
         }},
        {"another PC holds the row", DataErrorKind::Busy,
         [](DataServiceFactory &f, const std::string &) -> std::optional<std::string> {
             auto holder = f.create();
             auto victim = f.create();
             DataServiceInternals::setBusyTimeout(*victim, 100);
             holder->execute("INSERT INTO wxVIPcard(wxid,cus_name) VALUES('held','被锁定的会员')");
             // holder's open transaction keeps its update's lock on the 'held' row. victim inserts
             // its row, then waits on the same row until its 100 ms busy timeout ends the wait,
             // and runCases checks that the victim's insert did not survive.
             holder->transaction([&] {
                 holder->execute("UPDATE wxVIPcard SET score=1 WHERE wxid='held'");
                 victim->transaction([&] {
                     insertVictim(*victim);
                     victim->execute("UPDATE wxVIPcard SET score=2 WHERE wxid='held'");
                 });
             });
             return std::nullopt;
         }},
        {"the server's disk is full", DataErrorKind::DiskFull,
         [](DataServiceFactory &f, const std::string &conninfo) -> std::optional<std::string> {
             // The server's own report of a full disk, raised where writing
             // a row would have needed the space.
             PgConnection(conninfo, false)
                 .execScript("CREATE FUNCTION test_disk_full() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN "
                             "RAISE EXCEPTION 'could not extend file: No space left on device' USING ERRCODE = 'disk_full'; "
                             "END$$; CREATE TRIGGER test_disk_full BEFORE INSERT ON wxrecharge FOR EACH ROW "
                             "EXECUTE FUNCTION test_disk_full()");
             // Any insert into wxrecharge now meets the trigger's error.
             insertVictim(*f.create());
             return std::nullopt;
         }},
    };
    std::vector<std::unique_ptr<PgTestDb>> dbs;
    runCases(cases, [&] {
        dbs.push_back(std::make_unique<PgTestDb>());
        return std::make_pair(dbs.back()->factory(), dbs.back()->conninfo());
    });
}

TEST(DataErrorKinds, AConnectionNamesTheProgramAndThePcToTheServer)
{
    PgTestDb db;
    auto service = db.open();
    // pg_backend_pid picks this session's own row in pg_stat_activity, so the name read is the one
    // this connection sent.
    const DataPacket p = service->query("SELECT application_name FROM pg_stat_activity WHERE pid = pg_backend_pid()");
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(valueToText(p.rows[0][0]), connectionApplicationName());
    // rfind at position 0 tests that the name begins with the prefix; the next line requires more
    // text after it.
    EXPECT_EQ(connectionApplicationName().rfind("tallyon ", 0), 0u);
    EXPECT_GT(connectionApplicationName().size(), std::string("tallyon ").size());
}

} // namespace
} // namespace tallyon
