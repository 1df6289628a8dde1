// The Jet dialect: translation of each feature, and the statements the
// screens issue, run against the shipped schema with the rows they must return.
#include "asciicase.h"
#include "dataerror.h"
#include "dataservice.h"
#include "jetdate.h"
#include "jetsql.h"
#include "pgfixture.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tallyon {
namespace {

struct TranslationCase {
    const char *jet;
    const char *sqlite;
};

TEST(JetSqlTranslate, RewritesEachDialectFeature)
{
    const TranslationCase cases[] = {
        {"SELECT TOP 1 accesscode FROM WXaccesscode ORDER BY row_id DESC  ",
         "SELECT   accesscode FROM WXaccesscode ORDER BY row_id DESC   LIMIT 1"},
        {"SELECT TOP 1 x FROM t ; ", "SELECT   x FROM t  LIMIT 1; "},
        {"select distinct top 3 a from t", "select distinct   a from t LIMIT 3"},
        {"select * from (select top 5 a from t order by a) q", "select * from (select   a from t order by a LIMIT 5) q"},
        {"SELECT @@IDENTITY as id ; ", "SELECT last_insert_rowid() as id ; "},
        {"select Now(), now, date()", "select jet_now(), jet_now(), jet_date()"},
        {"select DateAdd(\"n\",10, accesstime ) from t", "select jet_dateadd('n',10, accesstime ) from t"},
        {"where datediff(\"d\",ywd_date,date())=0", "where jet_datediff('d',ywd_date,jet_date())=0"},
        {"where format(ywd_date,\"yyyy-mm-dd\")>=#2026-1-5#", "where jet_format(ywd_date,'yyyy-mm-dd')>='2026-01-05'"},
        {"where d<#2026/12/31 8:05#", "where d<'2026-12-31 08:05:00'"},
        {"select \"it's \"\"quoted\"\"\"", "select 'it''s \"quoted\"'"},
        {"select 'a''b', \"x\"", "select 'a''b', 'x'"},
        {"and(Column_Visible=True) and (f = False)", "and(Column_Visible=1) and (f = 0)"},
        {"DELETE * FROM wxrecharge", "DELETE  FROM wxrecharge"},
        {"UPDATE wxVIPcard a INNER JOIN  wxconsumer b ON a.wxid=b.wxid  SET a.balances= "
         "iif(a.balances is null,0,a.balances) - b.amount  , a.score= iif(a.score is null,0,a.score) + "
         "b.amount  WHERE b.row_id=7 AND not (a.wxid is null)",
         "UPDATE wxVIPcard AS a SET balances= iif(a.balances is null,0,a.balances) - b.amount  , score= "
         "iif(a.score is null,0,a.score) + b.amount   FROM wxconsumer AS b WHERE (a.wxid=b.wxid  ) AND (b.row_id=7 "
         "AND not (a.wxid is null))"},
        {"select t.true, [order] from t", "select t.true, [order] from t"},
    };
    for (const TranslationCase &c : cases)
        EXPECT_EQ(JetSql::translateUncached(c.jet), c.sqlite) << c.jet;
}

TEST(JetSqlTranslate, RewritesEachDialectFeatureForPostgres)
{
    const TranslationCase cases[] = {
        {"SELECT TOP 1 accesscode FROM WXaccesscode ORDER BY row_id DESC  ",
         "SELECT   accesscode FROM WXaccesscode ORDER BY row_id DESC   LIMIT 1"},
        {"select * from (select top 5 a from t order by a) q",
         "select * from (select   a from t order by a NULLS FIRST LIMIT 5) q"},
        {"SELECT top 10 x FROM t GROUP BY x ORDER BY sum(amount) DESC, t.row_id, b ASC, c nulls last",
         "SELECT   x FROM t GROUP BY x ORDER BY sum(amount) DESC NULLS LAST, t.row_id, b ASC NULLS FIRST, c nulls last LIMIT 10"},
        {"select a from t order by row_id desc ; ", "select a from t order by row_id desc ; "},
        {"SELECT @@IDENTITY as id ; ", "SELECT lastval() as id ; "},
        {"select Now(), now, date()", "select jet_now(), jet_now(), jet_date()"},
        {"select DateAdd(\"n\",10, accesstime ) from t", "select jet_dateadd('n',10, accesstime ) from t"},
        {"where datediff(\"d\",ywd_date,date())=0", "where jet_datediff('d',ywd_date,jet_date())=0"},
        {"where format(ywd_date,\"yyyy-mm-dd\")>=#2026-1-5#", "where jet_format(ywd_date,'yyyy-mm-dd')>='2026-01-05'"},
        {"select \"it's \"\"quoted\"\"\"", "select 'it''s \"quoted\"'"},
        {"and(Column_Visible=True) and (f = False)", "and(Column_Visible=TRUE) and (f = FALSE)"},
        {"DELETE * FROM wxrecharge", "DELETE  FROM wxrecharge"},
        {"SELECT iif(class_name is null,'未指定', class_name)as class_name",
         "SELECT CASE WHEN class_name is null THEN '未指定' ELSE  class_name END as class_name"},
        {"select iif(a, iif(b,1,2), 3)", "select CASE WHEN a THEN  CASE WHEN b THEN 1 ELSE 2 END  ELSE  3 END "},
        {"where cus_name like '%O''Bri%' or cus_tel LIKE 'a\\b%'",
         "where cus_name ILIKE '%O''Bri%' or cus_tel ILIKE 'a\\\\b%'"},
        {"where x not like y", "where x not ILIKE y"},
        {"where cus_name like '%张%' or cus_tel like \"%138%\"", "where cus_name LIKE '%张%' or cus_tel LIKE '%138%'"},
        {"select t.like, [Order] from t", "select t.like, \"order\" from t"},
        {"UPDATE t SET a=? WHERE b=? AND c='?'", "UPDATE t SET a=$1 WHERE b=$2 AND c='?'"},
        {"UPDATE wxVIPcard a INNER JOIN  wxconsumer b ON a.wxid=b.wxid  SET a.balances= "
         "iif(a.balances is null,0,a.balances) - b.amount  WHERE b.row_id=7",
         "UPDATE wxVIPcard AS a SET balances= CASE WHEN a.balances is null THEN 0 ELSE a.balances END  - b.amount   "
         "FROM wxconsumer AS b WHERE (a.wxid=b.wxid  ) AND (b.row_id=7)"},
    };
    for (const TranslationCase &c : cases)
        EXPECT_EQ(JetSql::translateUncached(c.jet, SqlDialect::PostgreSQL), c.sqlite) << c.jet;
    // The cache keeps the two dialects apart.
    EXPECT_EQ(JetSql::translate("select True", SqlDialect::SQLite), "select 1");
    EXPECT_EQ(JetSql::translate("select True", SqlDialect::PostgreSQL), "select TRUE");
}

TEST(JetSqlTranslate, RefusesWhatItCannotTranslate)
{
    const char *cases[] = {
        "select 'open",
        "select #2026-13-01#",
        "select #2026-01-01",
        "select top x from t",
        "select top 10 percent a from t",
        "select top 2 a from t union select b from u",
        "update a left join b on a.x=b.x set a.y=1",
        "select [open from t",
        "select now(1)",
        "select cus_name & '先生' from wxVIPcard",
    };
    for (const char *jet : cases) {
        for (const SqlDialect dialect : {SqlDialect::SQLite, SqlDialect::PostgreSQL}) {
            try {
                JetSql::translateUncached(jet, dialect);
                ADD_FAILURE() << "translated: " << jet;
            } catch (const DataError &e) {
                EXPECT_NE(std::string(e.what()).find("Cannot translate"), std::string::npos) << e.what();
            }
        }
    }
    for (const char *jet : {"select iif(a,1) from t", "select iif(a,1,2,3) from t", "select iif(a,1,2 from t",
                            "select datediff(\"x\",a,b) from t", "select dateadd(\"mm\",1,a) from t"}) {
        try {
            JetSql::translateUncached(jet, SqlDialect::PostgreSQL);
            ADD_FAILURE() << "translated: " << jet;
        } catch (const DataError &e) {
            EXPECT_NE(std::string(e.what()).find("Cannot translate"), std::string::npos) << e.what();
        }
    }
}

TEST(JetSqlTranslate, CachedAndUncachedAgree)
{
    const std::string jet = " SELECT top 500 * FROM wxconsumer  WHERE  datediff(\"d\",ywd_date,date())=0 ORDER BY row_id";
    EXPECT_EQ(JetSql::translate(jet), JetSql::translateUncached(jet));
    EXPECT_EQ(JetSql::translate(jet), JetSql::translateUncached(jet));
}

// The statements of the screens, with the number of rows each returns (or
// changes) on the fixture below, on the database file and on a PostgreSQL
// server alike. "Now" is fixed through the data service's clock, and the
// fixture's dates come from the dialect's own date arithmetic (a year before
// 29 February is 28 February), so the results do not depend on the day the
// tests run. Each test runs at every instant of kInstants.
const JetDateTime kInstants[] = {
    {2028, 2, 29, 23, 59, 59}, // a leap day, one second before midnight
    {2027, 1, 1, 0, 0, 0},     // the first second of a year
    {2026, 3, 31, 12, 0, 0},   // the end of a month whose predecessor is shorter
};

/// The fixture's rows, written through the service's own statements.
void fillFixture(DataService &ds, const std::string &today, const std::string &lastYear)
{
    auto exec = [&](const std::string &sql) { ds.execute(sql); };
    exec("INSERT INTO wxVIPcard(wxid,cus_name,cus_tel,cus_short,class_name,balances,score) VALUES"
         "('wx-a','张三','13800000001','zs','金卡会员',100,0),"
         "('wx-b','李四','13800000002','ls','银卡会员',50,0),"
         "('wx-c','O''Brien','13900000003','ob',NULL,10,0)");
    exec("INSERT INTO wxconsumer(wxid,cus_name,class_name,descript,amount,ywd_date) VALUES"
         "('wx-a','张三','金卡会员','洗车(1次*30元);',30,'" + today + " 09:00:00'),"
         "('wx-b','李四','银卡会员','洗衣(2件*12.5元);',25,'" + today + " 10:00:00'),"
         "('wx-a','张三','金卡会员','洗车(1次*30元);',30,'" + lastYear + " 10:00:00'),"
         "(NULL,'路人',NULL,'茶(1杯*8元);',8,'" + today + " 11:00:00')");
    exec("INSERT INTO wxrecharge(wxid,cus_name,amount,balances,ywd_date) VALUES"
         "('wx-a','张三',100,100,'" + today + " 08:00:00'),('wx-b','李四',50,50,'" + lastYear + " 08:00:00')");
    for (int i = 1; i <= 45; ++i)
        exec("INSERT INTO WXloginlog(eventmsg,wxid,eventtype)VALUES('用户扫码验证','wx-" + std::to_string(i) + "','1')");
    exec("INSERT INTO WXuser(wxid,authid,invalid) VALUES('wx-admin',1,0)");
}

struct QueryCase {
    std::string jet;
    std::size_t rows;
};

/// The queries of the screens with the rows each returns on the fixture.
std::vector<QueryCase> screenQueries(const std::string &today, const std::string &lastYear)
{
    const std::string logPage = " SELECT  top 20  * FROM  WXloginlog     WHERE  row_id <=      (select  min(row_id) "
                                "from(select  top 21 row_id  from WXloginlog order by row_id DESC ) t)      ORDER  by row_id DESC ";
    return {
        {"SELECT * FROM dbsysvalue  ORDER BY ini_desc  ", 9},
        {" SELECT * FROM DBgrid   WHERE(DBGrid_No='vipinfo') and(Column_Visible=True) and(Column_FieldName>'') "
         "Order By Column_Site",
         11},
        {" select * from dbgrid  where(DBgrid_no like 'VIPINFO')", 12},
        {" SELECT top 500 * FROM wxVIPcard  WHERE wxid<>'0000' ORDER BY row_id", 3},
        {" SELECT top 500 * FROM wxVIPcard  WHERE wxid<>'0000' AND( cus_name like '%O''Bri%' or cus_tel like "
         "'%O''Bri%' or cus_addr like '%O''Bri%' or cus_short like '%O''Bri%' or wxid = 'O''Bri' or class_name = "
         "'O''Bri' or nickname like '%O''Bri%') ORDER BY row_id",
         1},
        {" SELECT top 500 * FROM wxVIPcard  WHERE wxid<>'0000' AND( cus_name like '%ZS%' or cus_short like '%ZS%') "
         "ORDER BY row_id",
         1},
        {" SELECT * FROM wxVIPcard where 1<>1  ", 0},
        {" SELECT top 500 * FROM wxconsumer  WHERE   datediff(\"d\",ywd_date,date())=0 ORDER BY row_id", 3},
        {" SELECT top 500 * FROM wxconsumer  WHERE   datediff(\"m\",ywd_date,date())=0 ORDER BY row_id", 3},
        {" SELECT top 500 * FROM wxconsumer  WHERE ( cus_name like '%张%' or wxid = '张' or class_name = '张' or "
         "nickname like '%张%') AND  format(ywd_date,\"yyyy-mm-dd\")>=#" + lastYear
             + "# AND format(ywd_date,\"yyyy-mm-dd\")<=#" + today + "# ORDER BY row_id",
         2},
        {"SELECT iif(class_name is null,'未指定', class_name)as class_name ,sum(amount)as je  FROM wxconsumer   "
         "GROUP BY class_name",
         3},
        {"SELECT format(ywd_date,\"yyyy-mm-dd\")as ywd_date,sum(amount)as je    FROM wxconsumer   WHERE  "
         "datediff(\"m\",ywd_date,date())=0 GROUP BY format(ywd_date,\"yyyy-mm-dd\")",
         1},
        {"SELECT format(ywd_date,\"yyyy-mm\")as ywd_date ,sum(amount)as je  FROM wxconsumer   WHERE  "
         "datediff(\"yyyy\",ywd_date,date())=0 GROUP BY format(ywd_date,\"yyyy-mm\")",
         1},
        {"SELECT format(ywd_date,\"yyyy\")as ywd_date ,sum(amount)as je  FROM wxconsumer   WHERE not ywd_date is "
         "null  GROUP BY format(ywd_date,\"yyyy\")",
         2},
        {"SELECT top 10 iif(cus_name is null,'未指定', cus_name)as cus_name ,sum(amount)as je  FROM wxconsumer   "
         "GROUP BY cus_name  ORDER BY sum(amount) DESC",
         3},
        {"SELECT iif(class_name is null,'未指定', class_name)as class_name ,sum(balances)as je  FROM wxVIPcard   "
         "GROUP BY class_name",
         3},
        {"SELECT top 20 iif(cus_name is null,'未指定', cus_name)as cus_name ,sum(balances)as je  FROM wxVIPcard   "
         "GROUP BY cus_name  ORDER BY sum(balances) DESC",
         4},
        {" SELECT top 200 wxid,cus_name,nickname,class_name,balances  FROM wxVIPcard  WHERE cus_name like '%李%' or "
         "cus_tel like '%李%' or wxid = '李'",
         1},
        {" SELECT top 1 wxid,cus_name,nickname,class_name,balances  FROM wxVIPcard  WHERE wxid = 'wx-b'", 1},
        {"SELECT * FROM wxrecharge  WHERE cus_name='张三' order by row_id ", 1},
        {" SELECT * FROM dbSysvalue   WHERE(ini_Desc>'') and((classes ='企业信息')or(classes ='微信')) order by "
         "classes  , ini_index",
         7},
        {" SELECT * FROM   wxuser", 1},
        {"SELECT TOP 1 wxid,authid FROM WXuser WHERE wxid='wx-admin'", 1},
        {"SELECT * FROM wxNotes", 0},
        {"SELECT * FROM wxVIPclass", 4},
        {logPage, 20},
    };
}

/// Where a statement test runs: the instant "now" stands at, and the target.
struct StatementTarget {
    JetDateTime now;
    bool postgres = false;
};

std::vector<StatementTarget> allTargets()
{
    std::vector<StatementTarget> out;
    for (const bool pg : {false, true})
        for (const JetDateTime &now : kInstants)
            out.push_back({now, pg});
    return out;
}

class JetStatements : public ::testing::TestWithParam<StatementTarget> {
protected:
    void SetUp() override
    {
        DataServiceFactory factory = m_db.factory();
        if (GetParam().postgres) {
            m_pg = std::make_unique<test::PgTestDb>();
            factory = m_pg->factory();
        }
        const JetDateTime now = GetParam().now;
        factory.setClock([now] { return now; });
        m_ds = factory.create();
        ASSERT_TRUE(m_ds->isOpen()) << m_ds->openError();
        m_today = formatDate(now);
        m_lastYear = formatDate(*dateAdd("yyyy", -1, now));
        fillFixture(*m_ds, m_today, m_lastYear);
    }

    std::size_t rows(const std::string &jet) { return m_ds->query(jet).rows.size(); }

    test::TestDb m_db;
    std::unique_ptr<test::PgTestDb> m_pg;
    std::unique_ptr<DataService> m_ds;
    std::string m_today;
    std::string m_lastYear;
};

INSTANTIATE_TEST_SUITE_P(FixedNow, JetStatements, ::testing::ValuesIn(allTargets()),
                         [](const ::testing::TestParamInfo<StatementTarget> &info) {
                             const JetDateTime &d = info.param.now;
                             return std::string(info.param.postgres ? "Postgres" : "Sqlite") + "At"
                                    + std::to_string(d.year) + "_" + std::to_string(d.month) + "_"
                                    + std::to_string(d.day) + "_" + std::to_string(d.hour);
                         });

TEST_P(JetStatements, QueriesOfTheScreensReturnTheirRows)
{
    for (const QueryCase &c : screenQueries(m_today, m_lastYear))
        EXPECT_EQ(rows(c.jet), c.rows) << c.jet;
}

/// A packet's rows as texts, in the order given or sorted (for statements
/// without ORDER BY, whose row order no engine promises).
std::vector<std::string> rowTexts(const DataPacket &p, bool sorted)
{
    std::vector<std::string> out;
    for (const Row &r : p.rows) {
        std::string line;
        for (const Value &v : r)
            line += (isNull(v) ? std::string("<null>") : valueToText(v)) + "|";
        out.push_back(line);
    }
    if (sorted)
        std::sort(out.begin(), out.end());
    return out;
}

TEST(JetStatementsOnBothTargets, GiveTheSameColumnsAndRows)
{
    const JetDateTime now{2026, 3, 31, 12, 0, 0};
    const std::string today = formatDate(now), lastYear = formatDate(*dateAdd("yyyy", -1, now));
    test::TestDb file;
    test::PgTestDb server;
    DataServiceFactory onFile = file.factory(), onServer = server.factory();
    onFile.setClock([now] { return now; });
    onServer.setClock([now] { return now; });
    auto sqlite = onFile.create();
    auto pg = onServer.create();
    ASSERT_TRUE(pg->isOpen()) << pg->openError();
    fillFixture(*sqlite, today, lastYear);
    fillFixture(*pg, today, lastYear);
    // Entry times filled by column defaults come from each engine's clock.
    for (DataService *ds : {sqlite.get(), pg.get()}) {
        ds->execute("UPDATE WXloginlog SET logtime=#2026-03-31 08:00:00#");
        ds->execute("UPDATE WXuser SET regdate=#2026-03-31 08:00:00#");
    }
    for (const QueryCase &c : screenQueries(today, lastYear)) {
        const DataPacket a = sqlite->query(c.jet), b = pg->query(c.jet);
        EXPECT_EQ(a.fields, b.fields) << c.jet;
        const bool ordered = lowerAscii(c.jet).find("order") != std::string::npos;
        EXPECT_EQ(rowTexts(a, !ordered), rowTexts(b, !ordered)) << c.jet;
    }
    // Nulls sort before every value on both, in either direction.
    for (DataService *ds : {sqlite.get(), pg.get()})
        ds->execute("INSERT INTO wxVIPcard(wxid,cus_name,balances,class_name) VALUES('wx-n','无余额',NULL,NULL)");
    for (const char *jet : {"SELECT top 3 row_id, balances FROM wxVIPcard ORDER BY balances DESC, row_id",
                            "SELECT row_id, class_name FROM wxVIPcard ORDER BY class_name, row_id DESC",
                            "SELECT cus_name FROM wxVIPcard ORDER BY balances"}) {
        EXPECT_EQ(rowTexts(sqlite->query(jet), false), rowTexts(pg->query(jet), false)) << jet;
    }
}

TEST_P(JetStatements, LogPagingWalksFromTheNthNewestRow)
{
    auto page = [&](int n) {
        return m_ds->query(" SELECT  top 20  * FROM  WXloginlog     WHERE  row_id <=      (select  min(row_id) "
                           "from(select  top " + std::to_string(n) + " row_id  from WXloginlog order by row_id DESC ) t)  "
                           "    ORDER  by row_id DESC ");
    };
    const DataPacket first = page(1), third = page(41);
    ASSERT_EQ(first.rows.size(), 20u);
    EXPECT_EQ(std::get<std::int64_t>(first.rows[0][0]), 45);
    ASSERT_EQ(third.rows.size(), 5u);
    EXPECT_EQ(std::get<std::int64_t>(third.rows[0][0]), 5);
    EXPECT_EQ(std::get<std::int64_t>(third.rows[4][0]), 1);
}

TEST_P(JetStatements, BillSaveUpdatesTheCardOverTheJoin)
{
    const int bill = m_ds->insertrow("INSERT INTO wxconsumer(wxid,cus_name,nickname,class_name,descript,amount,ywd_date)"
                                     "VALUES('wx-a','张三','','金卡会员','洗车(1次*30元);',30,now)");
    ASSERT_GT(bill, 0);
    const std::string update = "UPDATE wxVIPcard a INNER JOIN  wxconsumer b ON a.wxid=b.wxid  SET a.balances= "
                               "iif(a.balances is null,0,a.balances) - b.amount  , a.score= iif(a.score is null,0,a.score) "
                               "+ b.amount  WHERE b.row_id=" + std::to_string(bill) + " AND not (a.wxid is null)";
    EXPECT_EQ(m_ds->execute(update), 1);
    const DataPacket card = m_ds->query("SELECT balances, score FROM wxVIPcard WHERE wxid='wx-a'");
    EXPECT_EQ(std::get<double>(card.rows[0][0]), 70.0);
    EXPECT_EQ(std::get<double>(card.rows[0][1]), 30.0);
    // The other card is untouched.
    EXPECT_EQ(std::get<double>(m_ds->query("SELECT balances FROM wxVIPcard WHERE wxid='wx-b'").rows[0][0]), 50.0);
}

TEST_P(JetStatements, WritesOfTheScreens)
{
    EXPECT_EQ(m_ds->execute("UPDATE dbSysvalue set ini_value='是' WHERE ini_desc='微信验证'"), 1);
    EXPECT_EQ(m_ds->execute(" DELETE FROM wxconsumer  WHERE datediff(\"yyyy\",ywd_date,date())>=1"), 1);
    EXPECT_EQ(m_ds->execute(" DELETE FROM wxVIPcard "), 4);
    EXPECT_GT(m_ds->insertrow("INSERT INTO wxVIPcard(wxid,cus_name) VALUES('0000','测试')"), 0);
    EXPECT_GT(m_ds->insertrow("INSERT INTO wxrecharge(wxid,cus_name,amount,balances,ywd_date)VALUES( 'wx-a','张三',20,"
                              "120,now())"),
              0);
    EXPECT_GT(m_ds->insertrow("INSERT INTO WXloginlog(eventmsg,wxid,eventtype) VALUES('删除会员资料库','wx-admin',' ')"), 0);
    const DataPacket log = m_ds->query("SELECT TOP 1 * FROM WXloginlog ORDER BY row_id DESC");
    EXPECT_EQ(std::get<std::string>(log.rows[0][1]), "删除会员资料库");
    // The entry time comes from the column default: the engine's local
    // clock, not the data service's. Read around the insert, so a run that
    // crosses midnight still sees one of the two days.
    const std::string before = formatDate(localNow());
    ASSERT_GT(m_ds->insertrow("INSERT INTO WXloginlog(eventmsg,wxid,eventtype) VALUES('x','y',' ')"), 0);
    const std::string after = formatDate(localNow());
    const std::string logged =
        std::get<std::string>(m_ds->query("SELECT TOP 1 logtime FROM WXloginlog ORDER BY row_id DESC").rows[0][0]);
    EXPECT_TRUE(logged.substr(0, 10) == before || logged.substr(0, 10) == after) << logged;
}

} // namespace
} // namespace tallyon
