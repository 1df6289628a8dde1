// The data service on a PostgreSQL server: one schema description for both
// databases, moving a shop between them, the ledger's guarantees on the
// server (keys per connection, all or nothing, a server lost in the middle
// of a bill), clear refusals of a wrong server, password or database, and
// the server's date functions against the file's.
#include "amount.h"
#include "backup.h"
#include "dataerror.h"
#include "databasesetting.h"
#include "dataservice.h"
#include "dataserviceinternals.h"
#include "ledger.h"
#include "pgconnection.h"
#include "pgcopy.h"
#include "pgfixture.h"
#include "schema.h"
#include "testdb.h"
#include "testvalues.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tallyon {
namespace {

using namespace test;
namespace fs = std::filesystem;

TEST(SchemaDescription, GeneratesTheShippedSqliteSchema)
{
    EXPECT_EQ(schema::sqliteSchema(), test::readFile(TALLYON_SCHEMA_SQL));
}

TEST(SchemaDescription, EveryTableAndColumnOfTheFileIsDescribed)
{
    // The packets of both databases take their column kinds from the
    // description; it must agree with what the file itself reports.
    TestDb db;
    auto service = db.open();
    for (const schema::Table &t : schema::tables()) {
        const DataPacket p = service->query("SELECT * FROM " + std::string(t.name) + " WHERE 1<>1");
        ASSERT_EQ(p.fields.size(), t.columns.size()) << t.name;
        for (std::size_t i = 0; i < p.fields.size(); ++i)
            EXPECT_EQ(p.fields[i], schema::fieldOf(t.columns[i])) << t.name << "." << t.columns[i].name;
    }
}

/// Every table of a database file, row for row, with its key sequence.
std::vector<std::string> fileContent(const std::string &dir)
{
    DataServiceFactory factory(dir);
    auto service = factory.create();
    std::vector<std::string> out;
    for (const schema::Table &t : schema::tables()) {
        const DataPacket p = service->query("SELECT * FROM " + std::string(t.name) + " ORDER BY row_id");
        for (const Row &r : p.rows) {
            std::string line(t.name);
            for (const Value &v : r)
                line += "|" + std::to_string(v.index()) + ":" + valueToText(v);
            out.push_back(line);
        }
    }
    for (const Row &r : service->query("SELECT name, seq FROM sqlite_sequence ORDER BY name").rows)
        out.push_back("seq|" + valueToText(r[0]) + "|" + valueToText(r[1]));
    return out;
}

TEST(MovingAShop, CopyToThenCopyFromGivesTheSameDatabaseRowForRow)
{
    TestDb original;
    {
        auto s = original.open();
        s->execute("INSERT INTO wxVIPcard(wxid,cus_name,nickname,cus_addr,balances,score,regdate,invalid) VALUES"
                   "('wx-1','张三','tab\there','line\nbreak\\back\rslash',0.30000000000000004,1e-7,'2026-02-28 23:59:59',1),"
                   "(NULL,'O''Brien',NULL,'',-12.5,NULL,NULL,0)");
        s->execute("INSERT INTO wxconsumer(wxid,cus_name,descript,amount,ywd_date,presum) VALUES"
                   "('wx-1','张三','洗车(1次*30元);',30,'2025-12-31 10:00:00',100)");
        s->execute("UPDATE DBgrid SET Column_Visible=0 WHERE Column_FieldName='cus_tel'");
        // A deleted newest member: its key must never be given again.
        s->execute("INSERT INTO wxVIPcard(wxid,cus_name) VALUES('gone','gone')");
        s->execute("DELETE FROM wxVIPcard WHERE wxid='gone'");
    }
    const std::vector<std::string> before = fileContent(original.dir());

    const std::string name = PgTestDb::freshName();
    PgTestDb::admin("CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
    const std::string conninfo = PgCluster::instance().conninfo(name);
    EXPECT_GT(pgcopy::copyToPostgres(original.dbPath(), conninfo), 0);

    // The server's sequences continue after the highest key ever given.
    {
        DataService pg(PostgresConnInfo{conninfo});
        ASSERT_TRUE(pg.isOpen()) << pg.openError();
        const int key = pg.insertrow("INSERT INTO wxVIPcard(wxid,cus_name) VALUES('new','new')");
        EXPECT_EQ(key, 5);
        EXPECT_EQ(pg.execute("DELETE FROM wxVIPcard WHERE wxid='new'"), 1);
    }

    const TestDb scratch;
    const fs::path back = fs::path(scratch.dir()) / "moved";
    fs::create_directory(back);
    pgcopy::copyFromPostgres(conninfo, (back / "allDATA.db").string());
    std::vector<std::string> after = fileContent(back.string());
    // The key given on the server counts as given.
    for (std::string &line : after)
        if (line == "seq|wxVIPcard|5")
            line = "seq|wxVIPcard|4";
    // Money comes back as the amount the program reads, 4 decimals (the
    // server keeps numeric(19,4)): a score of 1e-7 is 0.
    std::vector<std::string> expected = before;
    for (std::string &line : expected)
        if (const std::size_t at = line.find("|2:1E-7|"); at != std::string::npos)
            line.replace(at, 8, "|2:0|");
    ASSERT_NE(expected, before);
    EXPECT_EQ(after, expected);

    // Both directions refuse a target that holds something.
    EXPECT_THROW(pgcopy::copyToPostgres(original.dbPath(), conninfo), DataError);
    EXPECT_THROW(pgcopy::copyFromPostgres(conninfo, original.dbPath()), DataError);
    EXPECT_EQ(fileContent(original.dir()), before);
    PgTestDb::admin("DROP DATABASE " + name + " WITH (FORCE)");
}

TEST(MovingAShop, ANonDatabaseOrAForeignFileIsNotCopied)
{
    const TestDb scratch;
    const std::string junk = scratch.dir() + "/junk.db";
    std::ofstream{junk} << "not a database";
    const std::string name = PgTestDb::freshName();
    PgTestDb::admin("CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
    const std::string conninfo = PgCluster::instance().conninfo(name);
    EXPECT_THROW(pgcopy::copyToPostgres(junk, conninfo), DataError);
    // Nothing was created on the server.
    PgConnection pg(conninfo, false);
    EXPECT_EQ(valueToInt(pg.exec("SELECT count(*) FROM pg_class WHERE relnamespace = to_regnamespace('public')").value(0, 0)), 0);
    PgTestDb::admin("DROP DATABASE " + name + " WITH (FORCE)");
}

class OnPostgres : public ::testing::Test {
protected:
    void SetUp() override
    {
        DataServiceFactory factory = m_db.factory();
        factory.setClock([] { return JetDateTime{2026, 5, 15, 10, 30, 0}; });
        m_service = factory.create();
        ASSERT_TRUE(m_service->isOpen()) << m_service->openError();
    }
    Value cell(const std::string &sql) { return m_service->query(sql).rows.at(0).at(0); }
    std::int64_t count(const std::string &table) { return valueToInt(cell("SELECT COUNT(*) FROM " + table)); }

    PgTestDb m_db;
    std::unique_ptr<DataService> m_service;
};

TEST_F(OnPostgres, EachConnectionReadsTheKeyOfItsOwnInsert)
{
    auto other = m_db.open();
    const int first = m_service->insertrow("INSERT INTO wxrecharge(wxid,cus_name,amount) VALUES('a','A',1)");
    const int second = other->insertrow("INSERT INTO wxrecharge(wxid,cus_name,amount) VALUES('b','B',2)");
    EXPECT_GT(first, 0);
    EXPECT_EQ(second, first + 1);
    // Each instance's @@IDENTITY is its own connection's last insert.
    EXPECT_EQ(valueToInt(cell("SELECT @@IDENTITY as id ; ")), first);
    EXPECT_EQ(valueToInt(other->query("SELECT @@IDENTITY as id ; ").rows.at(0).at(0)), second);
    // A failing insert reports 0 and leaves no row.
    EXPECT_EQ(m_service->insertrow("INSERT INTO wxrecharge(nosuchcolumn) VALUES(1)"), 0);
    EXPECT_EQ(m_service->insertrow("   "), 0);
    EXPECT_EQ(count("wxrecharge"), 2);
}

TEST_F(OnPostgres, ATransactionWithAFailedStatementIsReportedAsNotStored)
{
    // A failed statement spoils the server's transaction; work that swallows
    // its error (insertrow reports 0) must not end as if all were stored.
    EXPECT_THROW(m_service->transaction([&] {
        ledger::addMember(*m_service, {"wx-lost", "李四", "", "", "", "金卡会员"});
        EXPECT_EQ(m_service->insertrow("INSERT INTO wxrecharge(nosuchcolumn) VALUES(1)"), 0);
    }),
                 DataError);
    EXPECT_EQ(valueToInt(cell("SELECT COUNT(*) FROM wxVIPcard WHERE wxid='wx-lost'")), 0);
    // The instance goes on working.
    EXPECT_GT(ledger::addMember(*m_service, {"wx-next", "王五", "", "", "", "金卡会员"}), 0);
}

TEST_F(OnPostgres, LedgerOperationsKeepTheirRules)
{
    const long long card = ledger::addMember(*m_service, {"wx-a", "张三", "", "", "", "金卡会员"});
    EXPECT_EQ(ledger::recharge(*m_service, card, 120.5), 120.5);
    EXPECT_EQ(ledger::recharge(*m_service, card, 50), 170.5);
    EXPECT_EQ(cell("SELECT balances FROM wxrecharge ORDER BY row_id DESC"), D(170.5));
    EXPECT_EQ(cell("SELECT regdate FROM wxVIPcard WHERE row_id=" + std::to_string(card)), T("2026-05-15 10:30:00"));

    ledger::BillInput bill;
    bill.cardRowId = card;
    bill.wxid = "wx-a";
    bill.cusName = "张三";
    bill.amount = 30;
    const long long key = ledger::saveBill(*m_service, bill);
    EXPECT_EQ(cell("SELECT presum FROM wxconsumer WHERE row_id=" + std::to_string(key)), D(170.5));
    EXPECT_EQ(cell("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)), D(140.5));
    EXPECT_EQ(cell("SELECT score FROM wxVIPcard WHERE row_id=" + std::to_string(card)), D(30));

    // A card with an empty balance is charged from 0.
    m_service->execute("INSERT INTO wxVIPcard(wxid,cus_name,balances,score) VALUES('wx-n','无余额',NULL,NULL)");
    const long long bare = valueToInt(cell("SELECT row_id FROM wxVIPcard WHERE wxid='wx-n'"));
    bill.cardRowId = bare;
    ledger::saveBill(*m_service, bill);
    EXPECT_EQ(cell("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(bare)), D(-30));

    // A walk-in bill touches no card; a missing card writes nothing.
    bill.cardRowId.reset();
    ledger::saveBill(*m_service, bill);
    EXPECT_EQ(count("wxconsumer"), 3);
    bill.cardRowId = 999999;
    EXPECT_THROW(ledger::saveBill(*m_service, bill), DataError);
    EXPECT_THROW(ledger::recharge(*m_service, 999999, 5), DataError);
    EXPECT_EQ(count("wxconsumer"), 3);
    EXPECT_EQ(count("wxrecharge"), 2);

    // A purge of last year's bills counts and deletes by the same bounds.
    m_service->execute("UPDATE wxconsumer SET ywd_date=#2025-12-31 23:59:59# WHERE row_id=" + std::to_string(key));
    const ledger::PurgeRequest purge{ledger::PurgeTarget::Bills, ledger::PurgePeriod::OverOneYear, {}, {}, "wx-admin"};
    EXPECT_EQ(ledger::countPurge(*m_service, purge), 1);
    EXPECT_EQ(ledger::purge(*m_service, purge), 1);
    EXPECT_EQ(count("wxconsumer"), 2);
    EXPECT_EQ(cell("SELECT TOP 1 eventmsg FROM WXloginlog ORDER BY row_id DESC"), T("删除消费记录"));
}

TEST_F(OnPostgres, ScanCodesAreIssuedAndVerified)
{
    std::vector<std::pair<NoticeKind, std::string>> notices;
    auto service = m_db.open([&](NoticeKind k, const std::string &t) { notices.emplace_back(k, t); });
    const std::string code = service->accesscode();
    ASSERT_EQ(code.size(), 6u);
    EXPECT_EQ(service->verifycode(code, "wx-new"), 1);
    EXPECT_EQ(service->finishcode(code, "wx-new"), 1);
    EXPECT_EQ(service->verifycode(code, "wx-other"), 0) << "a confirmed code is used up";
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].first, NoticeKind::NewUser);
    EXPECT_EQ(notices[1].first, NoticeKind::Confirmed);
}

TEST_F(OnPostgres, OperatorApprovalAndLogWorkButFileCopiesAreRefused)
{
    // The administrator's approval of a purge and its log entry run on the
    // server as on the file.
    ASSERT_EQ(m_service->execute("INSERT INTO WXuser(wxid, user_name, invalid) VALUES('wx-boss', '老板', 0)"), 1);
    ASSERT_EQ(m_service->execute("INSERT INTO WXuser(wxid, user_name, invalid) VALUES('wx-gone', '旧店员', 1)"), 1);
    EXPECT_TRUE(backup::isActiveOperator(*m_service, "wx-boss"));
    EXPECT_FALSE(backup::isActiveOperator(*m_service, "wx-gone"));
    EXPECT_FALSE(backup::isActiveOperator(*m_service, "x' OR '1'='1"));
    const std::int64_t logged = count("WXloginlog");
    backup::writeLogEntry(*m_service, "清除会员", "wx-boss");
    EXPECT_EQ(count("WXloginlog"), logged + 1);
    // Copies of the database file have no file to copy: refused, nothing made.
    const fs::path dir = fs::temp_directory_path() / ("tallyon-pgbackup-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const backup::Result b = backup::backupDatabase(*m_service, (dir / "copy.db").string());
    EXPECT_FALSE(b.ok());
    EXPECT_EQ(b.message, DataService::kFileOnlyMessage);
    const TestDb other;
    const backup::Result r = backup::restoreDatabase(*m_service, other.dbPath(), (dir / "safety").string());
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.message, DataService::kFileOnlyMessage);
    EXPECT_TRUE(fs::is_empty(dir));
    fs::remove_all(dir);
}

TEST_F(OnPostgres, AServerStoppedInTheMiddleOfABillLeavesNoHalfBill)
{
    if (!PgCluster::instance().ownServer())
        GTEST_SKIP() << "the server named by TALLYON_PG_CONNINFO is not stopped by the tests";
    const long long card = ledger::addMember(*m_service, {"wx-a", "张三", "", "", "", ""});
    ledger::recharge(*m_service, card, 100);
    ledger::BillInput bill;
    bill.cardRowId = card;
    bill.wxid = "wx-a";
    bill.amount = 30;
    // Another PC's instance, idle through the whole outage.
    const std::unique_ptr<DataService> idle = m_db.open();
    ASSERT_EQ(idle->query("SELECT wxid FROM wxVIPcard WHERE row_id=" + std::to_string(card)).rows.size(), 1u);
    try {
        m_service->transaction([&] {
            // The card is charged and the bill written; then the server goes.
            ledger::saveBill(*m_service, bill);
            PgCluster::instance().halt();
        });
        ADD_FAILURE() << "the commit succeeded without a server";
    } catch (const DataError &e) {
        EXPECT_NE(std::string(e.what()).find("lost"), std::string::npos) << e.what();
    }
    // While it is away every call fails with a clear message.
    try {
        m_service->query("SELECT * FROM wxVIPcard");
        ADD_FAILURE() << "a query without a server";
    } catch (const DataError &e) {
        EXPECT_NE(std::string(e.what()).find("Cannot connect to the database server"), std::string::npos) << e.what();
    }
    PgCluster::instance().resume();
    // The same instance works again, and nothing of the bill was stored.
    EXPECT_EQ(count("wxconsumer"), 0);
    EXPECT_EQ(cell("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)), D(100));
    EXPECT_EQ(cell("SELECT score FROM wxVIPcard WHERE row_id=" + std::to_string(card)), D(0));
    ledger::saveBill(*m_service, bill);
    EXPECT_EQ(cell("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)), D(70));
    // The idle instance finds its session ended and runs its next statement
    // on a new one, without an error.
    EXPECT_EQ(idle->query("SELECT balances FROM wxVIPcard WHERE row_id=" + std::to_string(card)).rows.at(0).at(0),
              D(70));
}

TEST(PostgresStart, BadConnectionSettingsGiveAClearMessageAndWriteNothing)
{
    const TestDb scratch;
    const std::string openPassfile = scratch.dir() + "/open.pass", closedPassfile = scratch.dir() + "/closed.pass";
    std::ofstream{openPassfile} << "*:*:*:*:secret\n";
    std::ofstream{closedPassfile} << "*:*:*:*:secret\n";
    ::chmod(openPassfile.c_str(), 0644);
    ::chmod(closedPassfile.c_str(), 0600);
    const std::string foreign = PgTestDb::freshName();
    PgTestDb::admin("CREATE DATABASE " + foreign + " TEMPLATE template0 ENCODING 'UTF8'");
    struct Case {
        std::string conninfo;
        std::string message; ///< a part of the message shown
    };
    const std::vector<Case> cases = {
        {"host=" + scratch.dir() + " port=5999 dbname=x", "Cannot connect to the database server"},
        {"dbname='unclosed", "cannot be read"},
        {PgCluster::instance().conninfo(foreign) + " password=secret", "holds a password"},
        {PgCluster::instance().conninfo(foreign) + " passfile=" + openPassfile, "can be read by other users"},
        {PgCluster::instance().conninfo(foreign) + " passfile=" + scratch.dir() + "/none", "cannot be read"},
        {PgCluster::instance().conninfo("nosuchdatabase"), "Cannot connect to the database server"},
        {PgCluster::instance().conninfo(foreign), "is not a Tallyon member database"},
        {PgCluster::instance().conninfo(foreign) + " passfile=" + closedPassfile, "is not a Tallyon member database"},
    };
    for (const Case &c : cases) {
        DataService service(PostgresConnInfo{c.conninfo});
        EXPECT_FALSE(service.isOpen()) << c.conninfo;
        EXPECT_NE(service.openError().find(c.message), std::string::npos) << c.conninfo << ": " << service.openError();
        EXPECT_THROW(service.execute("DELETE FROM wxVIPcard"), DataError) << c.conninfo;
        EXPECT_EQ(service.insertrow("INSERT INTO wxVIPcard(wxid) VALUES('x')"), 0) << c.conninfo;
    }
    // The other program's database got no table of ours.
    PgConnection pg(PgCluster::instance().conninfo(foreign), false);
    EXPECT_EQ(valueToInt(pg.exec("SELECT count(*) FROM pg_class WHERE relnamespace = to_regnamespace('public')").value(0, 0)), 0);
    PgTestDb::admin("DROP DATABASE " + foreign + " WITH (FORCE)");
}

/// Every table of the public schema of a server's database with its rows,
/// read as its owner: what a refused start must leave as it was.
std::vector<std::string> serverContent(const std::string &conninfo)
{
    PgConnection pg(conninfo, false);
    std::vector<std::string> out;
    const PgResult tables = pg.exec("SELECT tablename FROM pg_tables WHERE schemaname = 'public' ORDER BY tablename");
    for (int t = 0; t < tables.rows(); ++t) {
        const std::string table = valueToText(tables.value(t, 0));
        out.push_back(table);
        const PgResult rows = pg.exec("SELECT * FROM " + table + " ORDER BY 1");
        for (int r = 0; r < rows.rows(); ++r) {
            std::string line = table;
            for (int c = 0; c < rows.columns(); ++c)
                line += "|" + (isNull(rows.value(r, c)) ? std::string("NULL") : valueToText(rows.value(r, c)));
            out.push_back(line);
        }
    }
    return out;
}

/// Tries the writes a till would make on a service that did not open; each
/// must fail.
void expectNothingCanBeWritten(DataService &service, const std::string &what)
{
    EXPECT_THROW(service.execute("DELETE FROM wxVIPcard"), DataError) << what;
    EXPECT_EQ(service.insertrow("INSERT INTO wxVIPcard(wxid,cus_name) VALUES('x','x')"), 0) << what;
    EXPECT_THROW(ledger::recharge(service, 1, 5), DataError) << what;
    EXPECT_THROW(ledger::addMember(service, {"wx-n", "新会员", "", "", "", ""}), DataError) << what;
}

TEST(PostgresStart, AWrongPasswordOrARoleWithoutRightsIsRefusedWithAClearMessageAndTheRightOneOpens)
{
    if (!PgCluster::instance().ownServer())
        GTEST_SKIP() << "only the tests' own server (scripts/pgcluster.sh) asks tallyon_pw for a password";
    const PgTestDb db;
    // The role scripts/pgcluster.sh makes give its password, with the
    // rights a till's login has on the member database.
    PgTestDb::admin("DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'tallyon_pw') THEN "
                    "CREATE ROLE tallyon_pw LOGIN; END IF; END$$");
    PgTestDb::admin("ALTER ROLE tallyon_pw PASSWORD 'right-password'");
    {
        PgConnection owner(db.conninfo(), false);
        owner.exec("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO tallyon_pw");
        owner.exec("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO tallyon_pw");
    }
    const TestDb scratch;
    auto passfile = [&](const std::string &name, const std::string &content) {
        const std::string path = scratch.dir() + "/" + name;
        std::ofstream{path} << content;
        ::chmod(path.c_str(), 0600);
        return path;
    };
    // The later user= of a connection string wins over the fixture's.
    const std::string asTill = db.conninfo() + " user=tallyon_pw passfile=";
    const std::vector<std::string> before = serverContent(db.conninfo());
    struct Case {
        const char *what;
        std::string passfile;
        const char *detail; ///< the server's or libpq's words after the message
    };
    const Case refused[] = {
        {"wrong password", passfile("wrong.pass", "*:*:*:tallyon_pw:wrong-password\n"),
         "password authentication failed for user \"tallyon_pw\""},
        {"another role's password only", passfile("other.pass", "*:*:*:postgres:right-password\n"),
         "no password supplied"},
    };
    for (const Case &c : refused) {
        DataService service(PostgresConnInfo{asTill + c.passfile});
        EXPECT_FALSE(service.isOpen()) << c.what;
        EXPECT_EQ(service.openError().rfind("Cannot connect to the database server: ", 0), 0u)
            << c.what << ": " << service.openError();
        EXPECT_NE(service.openError().find(c.detail), std::string::npos) << c.what << ": " << service.openError();
        expectNothingCanBeWritten(service, c.what);
    }
    EXPECT_EQ(serverContent(db.conninfo()), before);

    // A role that may not read the member database is told so.
    PgTestDb::admin("DO $$BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'tallyon_norights') THEN "
                    "CREATE ROLE tallyon_norights LOGIN; END IF; END$$");
    {
        DataService service(PostgresConnInfo{db.conninfo() + " user=tallyon_norights"});
        EXPECT_FALSE(service.isOpen());
        EXPECT_EQ(service.openError().rfind("The role \"tallyon_norights\" may not read the database \"", 0), 0u)
            << service.openError();
        EXPECT_NE(service.openError().find("permission denied"), std::string::npos) << service.openError();
        expectNothingCanBeWritten(service, "a role without rights");
    }

    // The right password from the file opens, and the till works.
    DataService till(PostgresConnInfo{asTill + passfile("right.pass", "*:*:*:tallyon_pw:right-password\n")});
    ASSERT_TRUE(till.isOpen()) << till.openError();
    const long long card = ledger::addMember(till, {"wx-a", "张三", "", "", "", ""});
    EXPECT_EQ(ledger::recharge(till, card, 20), 20.0);
    EXPECT_EQ(valueToText(till.query("SELECT user").rows.at(0).at(0)), "tallyon_pw");
}

TEST(PostgresStart, AnotherProgramsDatabaseIsRefusedAndLeftAsItWas)
{
    struct Case {
        const char *what;
        const char *content; ///< made in a new database before the start
        std::string message; ///< the start of the message shown, after the database's name
    };
    const Case cases[] = {
        {"another program's tables, one named like ours",
         "CREATE TABLE wxvipcard (id integer PRIMARY KEY, note text);"
         "INSERT INTO wxvipcard VALUES (1, 'theirs');"
         "CREATE TABLE orders (id integer PRIMARY KEY, total numeric);"
         "INSERT INTO orders VALUES (7, 12.5);",
         "is not a Tallyon member database (it has no tallyon_schema table); nothing was written."},
        {"a member database of a later schema version",
         "CREATE TABLE tallyon_schema (version integer NOT NULL);"
         "INSERT INTO tallyon_schema VALUES (99);"
         "CREATE TABLE wxvipcard (row_id integer PRIMARY KEY, wxid text, balances double precision);"
         "INSERT INTO wxvipcard VALUES (1, 'wx-a', 100);",
         "has schema version 99; this program reads version " + std::to_string(schema::kPostgresSchemaVersion)},
    };
    for (const Case &c : cases) {
        const std::string name = PgTestDb::freshName();
        PgTestDb::admin("CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8'");
        const std::string conninfo = PgCluster::instance().conninfo(name);
        PgConnection(conninfo, false).execScript(c.content);
        const std::vector<std::string> before = serverContent(conninfo);

        DataService service(PostgresConnInfo{conninfo});
        EXPECT_FALSE(service.isOpen()) << c.what;
        EXPECT_EQ(service.openError().rfind("The database \"" + name + "\" " + c.message, 0), 0u)
            << c.what << ": " << service.openError();
        expectNothingCanBeWritten(service, c.what);
        // Nor does a copy tool fill it.
        const TestDb file;
        EXPECT_THROW(pgcopy::copyToPostgres(file.dbPath(), conninfo), DataError) << c.what;
        EXPECT_EQ(serverContent(conninfo), before) << c.what;
        PgTestDb::admin("DROP DATABASE " + name + " WITH (FORCE)");
    }
}

// --- the date functions: the server's against the file's -------------------

/// Stored dates on which the date functions are compared: month and year
/// ends, leap days (and 2100's missing one), times either side of midnight,
/// a Saturday and the Sunday after it (week boundaries), an instant before
/// 1970 (the server counts hours and minutes from there) and an empty date.
const std::vector<std::optional<std::string>> kDateInstants = {
    "1969-12-31 23:59:59", "1999-12-31 23:59:59", "2000-02-29 12:00:00", "2023-02-28 23:59:59",
    "2024-01-31 08:15:00", "2024-02-28 23:59:59", "2024-02-29 00:00:00", "2024-02-29 23:59:59",
    "2024-03-01 00:00:00", "2024-12-31 23:59:59", "2025-01-01 00:00:00", "2025-01-01 00:00:01",
    "2025-03-31 12:30:45", "2025-04-30 00:00:00", "2025-08-31 23:00:00", "2026-05-16 23:59:59",
    "2026-05-17 00:00:00", "2100-02-28 00:00:00", std::nullopt,
};

const char *const kIntervals[] = {"yyyy", "q", "m", "y", "d", "w", "ww", "h", "n", "s", "YYYY", "M", "Ww"};

/// The same instants in wxconsumer.ywd_date of a file and of a server, and
/// the same Jet statements run on both: the file's results are the
/// reference the server's functions must give.
class DateFunctionsOnBothTargets : public ::testing::Test {
protected:
    void SetUp() override
    {
        DataServiceFactory onFile = m_file.factory(), onServer = m_server.factory();
        for (DataServiceFactory *f : {&onFile, &onServer})
            f->setClock([this] { return m_now; });
        m_sqlite = onFile.create();
        m_pg = onServer.create();
        ASSERT_TRUE(m_pg->isOpen()) << m_pg->openError();
        for (DataService *ds : {m_sqlite.get(), m_pg.get()})
            for (const std::optional<std::string> &instant : kDateInstants)
                ds->execute("INSERT INTO wxconsumer(cus_name, ywd_date) VALUES('x', "
                            + (instant ? "'" + *instant + "'" : std::string("NULL")) + ")");
    }

    /// Runs jet on both; every row of the server must equal the file's,
    /// value and kind. Returns the number of rows compared.
    std::size_t expectSameRows(const std::string &jet)
    {
        const DataPacket file = m_sqlite->query(jet), server = m_pg->query(jet);
        EXPECT_EQ(server.rows.size(), file.rows.size()) << jet;
        std::vector<std::string> differences;
        for (std::size_t i = 0; i < std::min(file.rows.size(), server.rows.size()); ++i)
            if (server.rows[i] != file.rows[i])
                differences.push_back(rowText(file.rows[i]) + " on the file, " + rowText(server.rows[i])
                                      + " on the server");
        if (differences.size() > 8)
            differences.resize(8);
        EXPECT_EQ(differences, std::vector<std::string>{}) << jet;
        return file.rows.size();
    }

    static std::string rowText(const Row &row)
    {
        std::string out;
        for (const Value &v : row)
            out += (out.empty() ? "" : " | ") + (isNull(v) ? std::string("NULL") : valueToText(v))
                + (std::holds_alternative<std::string>(v) ? "" : "#" + std::to_string(v.index()));
        return out;
    }

    TestDb m_file;
    PgTestDb m_server;
    JetDateTime m_now{2026, 3, 31, 23, 59, 59};
    std::unique_ptr<DataService> m_sqlite, m_pg;
};

TEST_F(DateFunctionsOnBothTargets, DateAddGivesTheFilesResults)
{
    // Whole, fractional (rounded half away from zero) and negative counts;
    // counts that cross a month end, a year, a day and an hour.
    const char *const counts[] = {"-25", "-13", "-2.5", "-1", "0", "1", "2.5", "12", "61"};
    for (const char *iv : kIntervals)
        for (const char *n : counts)
            EXPECT_EQ(expectSameRows(std::string("SELECT ywd_date, DateAdd(\"") + iv + "\", " + n
                                     + ", ywd_date) FROM wxconsumer ORDER BY row_id"),
                      kDateInstants.size());
    // From the instance's clock, as the scan codes' expiry reads it.
    for (const std::optional<std::string> &now : kDateInstants) {
        if (!now)
            continue;
        m_now = *parseJetDate(*now);
        for (const char *iv : kIntervals)
            expectSameRows(std::string("SELECT DateAdd(\"") + iv + "\", -1, Now()), DateAdd(\"" + iv
                           + "\", 1, date()), DateAdd(\"" + iv + "\", 1, #" + *now + "#)");
    }
}

TEST_F(DateFunctionsOnBothTargets, DateDiffGivesTheFilesResults)
{
    // Every pair of instants, both ways round.
    for (const char *iv : kIntervals)
        EXPECT_EQ(expectSameRows(std::string("SELECT a.ywd_date, b.ywd_date, DateDiff(\"") + iv
                                 + "\", a.ywd_date, b.ywd_date) FROM wxconsumer a, wxconsumer b "
                                   "ORDER BY a.row_id, b.row_id"),
                  kDateInstants.size() * kDateInstants.size());
    // Against the clock and against date literals with and without a time,
    // as the purge conditions and the statistics write them.
    for (const std::optional<std::string> &now : kDateInstants) {
        if (!now)
            continue;
        m_now = *parseJetDate(*now);
        for (const char *iv : kIntervals)
            expectSameRows(std::string("SELECT ywd_date, DateDiff(\"") + iv + "\", ywd_date, date()), DateDiff(\"" + iv
                           + "\", ywd_date, Now()), DateDiff(\"" + iv + "\", #" + now->substr(0, 10)
                           + "#, ywd_date), DateDiff(\"" + iv + "\", ywd_date, #" + *now
                           + "#) FROM wxconsumer ORDER BY row_id");
    }
}

TEST_F(DateFunctionsOnBothTargets, FormatGivesTheFilesResults)
{
    // The screens' patterns, each part alone and in company, in either
    // case, m as minutes after an hour, and text around the parts.
    const char *const patterns[] = {
        "yyyy-mm-dd", "yyyy-mm", "yyyy", "YYYY-MM-DD", "yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd hh:mm:ss", "yy/m/d",
        "dd.mm.yy", "d", "m", "mm", "h:n:s", "hh:mm", "hh mm", "hhmm", "nn:ss", "s", "yyyyy", "yyy",
        "yyyy年m月d日 h时n分s秒", "Q: yyyy", "",
    };
    for (const char *pattern : patterns)
        EXPECT_EQ(expectSameRows(std::string("SELECT ywd_date, Format(ywd_date, \"") + pattern
                                 + "\") FROM wxconsumer ORDER BY row_id"),
                  kDateInstants.size());
    expectSameRows("SELECT Format(ywd_date) FROM wxconsumer ORDER BY row_id");
    for (const std::optional<std::string> &now : kDateInstants) {
        if (!now)
            continue;
        m_now = *parseJetDate(*now);
        expectSameRows("SELECT Format(Now(), \"yyyy-mm-dd hh:nn:ss\"), Format(date(), \"yy/m/d h:n:s\"), "
                       "Format(Now(), \"yyyy-mm\")");
    }
    // The statistics group by a formatted date.
    expectSameRows("SELECT Format(ywd_date, \"yyyy-mm\") AS month, count(*) AS bills FROM wxconsumer "
                   "GROUP BY Format(ywd_date, \"yyyy-mm\") ORDER BY Format(ywd_date, \"yyyy-mm\")");
}

TEST(DatabaseSettingOfTheIni, ChoosesTheFileUnlessAServerIsNamedProperly)
{
    using O = std::optional<std::string>;
    struct Case {
        O kind, connection;
        bool postgres;
        const char *error; ///< part of the message, nullptr when accepted
    };
    const Case cases[] = {
        {std::nullopt, std::nullopt, false, nullptr},
        {O(""), O("host=x"), false, nullptr},
        {O(" sqlite "), std::nullopt, false, nullptr},
        {O("PostgreSQL"), O(" host=db.shop dbname=tallyon user=till1 "), true, nullptr},
        {O("postgresql"), O("postgresql://till1@db.shop/tallyon"), true, nullptr},
        {O("MySQL"), O("host=x"), false, "is not a database kind"},
        {O("PostgreSQL"), std::nullopt, false, "needs 连接="},
        {O("PostgreSQL"), O("  "), false, "needs 连接="},
        {O("PostgreSQL"), O("host=x password=secret"), false, "holds a password"},
        {O("PostgreSQL"), O("postgresql://till1:secret@db.shop/tallyon"), false, "holds a password"},
        {O("PostgreSQL"), O("host='x"), false, "cannot be read"},
    };
    for (const Case &c : cases) {
        const std::string label = c.kind.value_or("<none>") + " / " + c.connection.value_or("<none>");
        try {
            const DatabaseSetting s = databaseSetting(c.kind, c.connection);
            EXPECT_EQ(c.error, nullptr) << label;
            EXPECT_EQ(s.postgres, c.postgres) << label;
            if (c.postgres) {
                EXPECT_EQ(s.conninfo, c.connection->substr(c.connection->find_first_not_of(' '),
                                                           c.connection->find_last_not_of(' ') + 1
                                                               - c.connection->find_first_not_of(' ')))
                    << label;
            }
        } catch (const DataError &e) {
            ASSERT_NE(c.error, nullptr) << label << ": " << e.what();
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << label << ": " << e.what();
        }
    }
}

} // namespace
} // namespace tallyon
