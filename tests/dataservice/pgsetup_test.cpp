// The server setting around the data service: a misspelt [数据库] section
// is found, the parts of a connection string the operator knows, and a
// moved shop analysed table by table without touching the server's own.
#include "asciicase.h"
#include "databasesetting.h"
#include "pgconnection.h"
#include "pgcopy.h"
#include "pgfixture.h"
#include "schema.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tallyon {
namespace {

using namespace test;

TEST(MisspeltDatabaseSection, IsFoundAndNamedOnce)
{
    struct Case {
        const char *what;
        std::vector<IniSectionKeys> sections;
        const char *named; ///< the section the message names; "" for no message
    };
    const Case cases[] = {
        {"no section", {{"系统", {"当前版本", "宽度"}}}, ""},
        {"the right section", {{"系统", {"当前版本"}}, {"数据库", {"类型", "连接"}}}, ""},
        {"the right section with blanks and a file setting", {{" 数据库 ", {"类型"}}}, ""},
        {"a character missing", {{"系统", {}}, {"数据", {"类型", "连接"}}}, "[数据]"},
        {"a look-alike character", {{"数椐库", {"类型", "连接"}}}, "[数椐库]"},
        {"in English", {{"Database", {"type"}}}, "[Database]"},
        {"the keys under another name", {{"服务器", {"类型", "连接"}}}, "[服务器]"},
        {"the relay's section", {{"Relay", {"Host", "Port"}}}, ""},
        {"the right section without its keys", {{"数据库", {"类形", "连结"}}}, "[数据库]"},
        {"two wrong ones: the first is named", {{"数据", {"类型"}}, {"database", {}}}, "[数据]"},
    };
    for (const Case &c : cases) {
        const std::string message = misspeltDatabaseSection(c.sections);
        if (std::string(c.named).empty()) {
            EXPECT_EQ(message, "") << c.what;
            continue;
        }
        EXPECT_NE(message.find(c.named), std::string::npos) << c.what << ": " << message;
        EXPECT_NE(message.find("本机数据文件"), std::string::npos) << c.what << ": " << message;
        // One message even when more than one section is wrong.
        EXPECT_EQ(message.find("tallyon.ini", 1), std::string::npos) << c.what << ": " << message;
    }
}

TEST(ConnInfoParts, GiveWhatTheOperatorKnowsWithLibpqsDefaults)
{
    struct Case {
        const char *conninfo;
        ConnInfoParts parts;
    };
    const Case cases[] = {
        {"host=192.168.1.10 port=5433 dbname=tallyon user=shop", {"192.168.1.10", "5433", "tallyon", "shop"}},
        {"postgresql://shop@db.lan/会员", {"db.lan", "", "会员", "shop"}},
        {"hostaddr=10.0.0.2 user=till", {"10.0.0.2", "", "till", "till"}},
        {"host='/run/my sockets' dbname='a b'", {"/run/my sockets", "", "a b", ""}},
        {"dbname='unclosed", {"", "", "", ""}},
    };
    for (const Case &c : cases) {
        const ConnInfoParts p = connInfoParts(c.conninfo);
        EXPECT_EQ(p.host, c.parts.host) << c.conninfo;
        EXPECT_EQ(p.port, c.parts.port) << c.conninfo;
        if (!c.parts.user.empty()) {
            EXPECT_EQ(p.user, c.parts.user) << c.conninfo;
            EXPECT_EQ(p.dbname, c.parts.dbname) << c.conninfo;
        } else if (!c.parts.dbname.empty()) {
            // The role is this user's login name.
            EXPECT_EQ(p.dbname, c.parts.dbname) << c.conninfo;
            EXPECT_FALSE(p.user.empty()) << c.conninfo;
        }
    }
}

TEST(MovingAShopToTheServer, AnalysesTheProgramsTablesAndNoneOfTheServers)
{
    const std::string name = PgTestDb::freshName();
    PgTestDb::admin("CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8'");
    const std::string conninfo = PgCluster::instance().conninfo(name);
    const TestDb file;
    std::vector<int> progress;
    pgcopy::copyToPostgres(file.dbPath(), conninfo, [&](int done, int tables, long long) {
        EXPECT_EQ(tables, static_cast<int>(schema::tables().size()));
        progress.push_back(done);
    });
    ASSERT_EQ(progress.size(), schema::tables().size());
    EXPECT_EQ(progress.back(), static_cast<int>(schema::tables().size()));

    PgConnection pg(conninfo);
    ASSERT_TRUE(pg.connected()) << pg.error();
    std::string names;
    for (const schema::Table &t : schema::tables())
        names += std::string(names.empty() ? "'" : ", '") + lowerAscii(t.name) + "'";
    const PgResult analysed = pg.exec("SELECT count(*) FROM pg_stat_user_tables WHERE last_analyze IS NOT NULL"
                                      " AND relname IN (" + names + ")");
    EXPECT_EQ(valueToInt(analysed.value(0, 0)), static_cast<std::int64_t>(schema::tables().size()));
    // The database's own catalogs are the server's business: neither
    // vacuumed nor analysed by the copy (the shared ones were, by initdb).
    const PgResult system = pg.exec("SELECT coalesce(string_agg(s.relname, ' '), '') FROM pg_stat_sys_tables s"
                                    " JOIN pg_class c ON c.oid = s.relid WHERE NOT c.relisshared"
                                    " AND (s.last_vacuum IS NOT NULL OR s.last_analyze IS NOT NULL)");
    EXPECT_EQ(valueToText(system.value(0, 0)), "");
    PgTestDb::admin("DROP DATABASE " + name + " WITH (FORCE)");
}

} // namespace
} // namespace tallyon
