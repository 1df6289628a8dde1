// The Jet dialect: translation of each feature, and the statements the
// screens issue, run against the shipped schema with the rows they must return.
#include "dataerror.h"
#include "dataservice.h"
#include "jetdate.h"
#include "jetsql.h"
#include "testdb.h"

#include <gtest/gtest.h>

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
        try {
            JetSql::translateUncached(jet);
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
// changes) on the fixture below. "Now" is fixed through the data service's
// clock, and the fixture's dates come from the dialect's own date arithmetic
// (a year before 29 February is 28 February), so the results do not depend
// on the day the tests run. Each test runs at every instant of kInstants.
const JetDateTime kInstants[] = {
    {2028, 2, 29, 23, 59, 59}, // a leap day, one second before midnight
    {2027, 1, 1, 0, 0, 0},     // the first second of a year
    {2026, 3, 31, 12, 0, 0},   // the end of a month whose predecessor is shorter
};

class JetStatements : public ::testing::TestWithParam<JetDateTime> {
protected:
    void SetUp() override
    {
        DataServiceFactory factory = m_db.factory();
        const JetDateTime now = GetParam();
        factory.setClock([now] { return now; });
        m_ds = factory.create();
        m_today = formatDate(now);
        m_lastYear = formatDate(*dateAdd("yyyy", -1, now));
        const std::string today = m_today;
        auto exec = [&](const std::string &sql) { m_ds->execute(sql); };
        exec("INSERT INTO wxVIPcard(wxid,cus_name,cus_tel,cus_short,class_name,balances,score) VALUES"
             "('wx-a','张三','13800000001','zs','金卡会员',100,0),"
             "('wx-b','李四','13800000002','ls','银卡会员',50,0),"
             "('wx-c','O''Brien','13900000003','ob',NULL,10,0)");
        exec("INSERT INTO wxconsumer(wxid,cus_name,class_name,descript,amount,ywd_date) VALUES"
             "('wx-a','张三','金卡会员','洗车(1次*30元);',30,'" + today + " 09:00:00'),"
             "('wx-b','李四','银卡会员','洗衣(2件*12.5元);',25,'" + today + " 10:00:00'),"
             "('wx-a','张三','金卡会员','洗车(1次*30元);',30,'" + m_lastYear + " 10:00:00'),"
             "(NULL,'路人',NULL,'茶(1杯*8元);',8,'" + today + " 11:00:00')");
        exec("INSERT INTO wxrecharge(wxid,cus_name,amount,balances,ywd_date) VALUES"
             "('wx-a','张三',100,100,'" + today + " 08:00:00'),('wx-b','李四',50,50,'" + m_lastYear + " 08:00:00')");
        for (int i = 1; i <= 45; ++i)
            exec("INSERT INTO WXloginlog(eventmsg,wxid,eventtype)VALUES('用户扫码验证','wx-" + std::to_string(i) + "','1')");
        exec("INSERT INTO WXuser(wxid,authid,invalid) VALUES('wx-admin',1,0)");
    }

    std::size_t rows(const std::string &jet) { return m_ds->query(jet).rows.size(); }

    test::TestDb m_db;
    std::unique_ptr<DataService> m_ds;
    std::string m_today;
    std::string m_lastYear;
};

INSTANTIATE_TEST_SUITE_P(FixedNow, JetStatements, ::testing::ValuesIn(kInstants),
                         [](const ::testing::TestParamInfo<JetDateTime> &info) {
                             const JetDateTime &d = info.param;
                             return "At" + std::to_string(d.year) + "_" + std::to_string(d.month) + "_"
                                    + std::to_string(d.day) + "_" + std::to_string(d.hour);
                         });

TEST_P(JetStatements, QueriesOfTheScreensReturnTheirRows)
{
    const std::string today = m_today;
    const std::string logPage = " SELECT  top 20  * FROM  WXloginlog     WHERE  row_id <=      (select  min(row_id) "
                                "from(select  top 21 row_id  from WXloginlog order by row_id DESC ) t)      ORDER  by row_id DESC ";
    struct Case {
        std::string jet;
        std::size_t rows;
    };
    const std::vector<Case> cases = {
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
         "nickname like '%张%') AND  format(ywd_date,\"yyyy-mm-dd\")>=#" + m_lastYear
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
    for (const Case &c : cases)
        EXPECT_EQ(rows(c.jet), c.rows) << c.jet;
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
