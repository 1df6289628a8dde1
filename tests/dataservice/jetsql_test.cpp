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
#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace tallyon {
namespace {

// One translation: the Jet text and the text expected back. In the PostgreSQL cases the member
// named sqlite holds the expected PostgreSQL text.
struct TranslationCase {
    const char *jet;
    const char *sqlite;
};

TEST(JetSqlTranslate, RewritesEachDialectFeature)
{
    // SQLite cases. TOP n is blanked, and LIMIT n is added at the end of its own SELECT, before a
    // closing semicolon or the subquery's parenthesis. @@IDENTITY becomes last_insert_rowid(), and
    // Now, now and Date() become the jet_ functions. Double-quoted texts become single-quoted,
    // with doubled quotes undoubled and apostrophes doubled. # literals become padded storage
    // texts, and True and False become 1 and 0. DELETE * loses its star. An UPDATE over an INNER
    // JOIN becomes UPDATE ... FROM, with the join condition and the WHERE each parenthesised and
    // joined by AND. A qualified t.true and a bracketed [order] stay as written.
    const TranslationCase cases[] = {
        {"SELECT TOP 1 accesscode FROM WXaccesscode ORDER BY row_id DESC  ",
         "SELECT   accesscode FROM WXaccesscode ORDER BY row_id DESC   LIMIT 1"},
        {"SELECT TOP 1 x FROM t ; ", "SELECT   x FROM t  LIMIT 1; "},
        {"select distinct top 3 a from t", "select distinct   a from t LIMIT 3"},
        {"select * from (select top 5 a from t order by a) q", "select * from (select   a from t order by a LIMIT 5) q"},
        {"SELECT @@IDENTITY as id ; ", "SELECT last_insert_rowid() as id ; "},
        {"select Now(), now, date()", "select jet_now(), jet_now(), jet_date()"},
        {"select DateAdd(\"n\",10, accesstime ) from t", "select jet_dateadd('n',10, accesstime ) from t"},
        {"where datediff(\"d\",ywd_date,date())<>0", "where jet_datediff('d',ywd_date,jet_date())<>0"},
        {"where format(descript,\"yyyy-mm-dd\")>=#2026-1-5#", "where jet_format(descript,'yyyy-mm-dd')>='2026-01-05'"},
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
    // PostgreSQL cases. Ascending ORDER BY keys get NULLS FIRST and descending ones NULLS LAST;
    // row_id keys and keys already naming nulls are left alone. @@IDENTITY becomes lastval(), and
    // iif becomes CASE, nested ones too. LIKE becomes ILIKE, with backslashes doubled, when the
    // pattern is not a literal or holds a Latin letter; it stays LIKE for patterns of Chinese text
    // or digits. Brackets become lower-cased double-quoted names, and ? marks outside literals
    // become $1, $2.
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
        {"where datediff(\"d\",ywd_date,date())<>0", "where jet_datediff('d',ywd_date,jet_date())<>0"},
        {"where format(descript,\"yyyy-mm-dd\")>=#2026-1-5#", "where jet_format(descript,'yyyy-mm-dd')>='2026-01-05'"},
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
    // Each of these throws a DataError containing 'Cannot translate' in both dialects. They are an
    // unclosed text, bracket or # literal, an impossible date, a TOP that is not a plain number,
    // TOP with PERCENT or beside UNION, an UPDATE over a LEFT JOIN, Now with an argument, and the
    // & operator.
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
    // These are checked for PostgreSQL only, where iif is rewritten into CASE and so needs exactly
    // three arguments and a closing parenthesis. Interval names the translator does not know, 'x'
    // for datediff and 'mm' for dateadd, are refused as well.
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

TEST(JetSqlTranslate, PeriodConditionsBecomeRangesOnTheDateColumn)
{
    struct PeriodCase {
        const char *jet, *sqlite, *postgres;
    };
    // Each case gives a Jet condition with its SQLite and PostgreSQL rewrites. A day count of 0
    // becomes a half-open range from the start of today's period to the next one. For month 0,
    // SQLite adds a check that the first seven characters, year and month, match the period start,
    // while PostgreSQL compares date_trunc('month'). Example: datediff('m',ywd_date,date())>3
    // holds for bills in month -4 or earlier, so it becomes ywd_date < the start of month -3.
    const PeriodCase cases[] = {
        {"WHERE   datediff(\"d\",ywd_date,date())=0 ORDER BY row_id",
         "WHERE   (ywd_date >= jet_period_start('d',0) AND ywd_date < jet_period_start('d',1)) ORDER BY row_id",
         "WHERE   (ywd_date >= jet_date() AND ywd_date < (jet_date() + make_interval(days => 1))) ORDER BY row_id"},
        {"where  datediff(\"m\",ywd_date,date())=0",
         "where  (ywd_date >= (SELECT jet_period_start('m',0)) AND ywd_date < (SELECT jet_period_start('m',1)) AND "
         "substr(ywd_date, 1, 7) = substr(jet_period_start('m',0), 1, 7))",
         "where  (date_trunc('month', ywd_date) = (date_trunc('month', jet_date()) + make_interval(months => 0)))"},
        {"WHERE datediff(\"m\",ywd_date,date())>3", "WHERE (ywd_date < jet_period_start('m',-3))",
         "WHERE (ywd_date < (date_trunc('month', jet_date()) + make_interval(months => -3)))"},
        {"WHERE datediff(\"yyyy\",ywd_date,date())>0", "WHERE (ywd_date < jet_period_start('yyyy',0))",
         "WHERE (ywd_date < (date_trunc('year', jet_date()) + make_interval(years => 0)))"},
        {"WHERE datediff('q',b.ywd_date,now)<=1 AND x=1", "WHERE (b.ywd_date >= jet_period_start('q',-1)) AND x=1",
         "WHERE (b.ywd_date >= (date_trunc('quarter', jet_date()) + make_interval(months => -3))) AND x=1"},
        {"WHERE datediff(\"ww\",date(),ywd_date)=-1",
         "WHERE (ywd_date >= jet_period_start('ww',-1) AND ywd_date < jet_period_start('ww',0))",
         "WHERE (ywd_date >= (jet_date() - make_interval(days => extract(dow FROM jet_date())::int - (-7))) AND "
         "ywd_date < (jet_date() - make_interval(days => extract(dow FROM jet_date())::int - (0))))"},
        {"WHERE 0=datediff(\"D\",regdate,Now())", "WHERE (regdate >= jet_period_start('d',0) AND regdate < jet_period_start('d',1))",
         "WHERE (regdate >= jet_date() AND regdate < (jet_date() + make_interval(days => 1)))"},
        {"WHERE ( cus_name like '%张%') AND  format(ywd_date,\"yyyy-mm-dd\")>=#2026-2-1# AND "
         "format(ywd_date,\"yyyy-mm-dd\")<=#2026-02-28# ORDER BY row_id",
         "WHERE ( cus_name like '%张%') AND  (ywd_date >= '2026-02-01') AND ((ywd_date < '2026-03-01') AND "
         "substr(ywd_date, 1, 7) = substr('2026-02-01', 1, 7)) ORDER BY row_id",
         "WHERE ( cus_name LIKE '%张%') AND  (date_trunc('month', ywd_date) = '2026-02-01') AND (ywd_date < "
         "'2026-03-01') ORDER BY row_id"},
        {"WHERE format(ywd_date,\"yyyy-mm-dd\")<=#2026-02-27# AND format(ywd_date,\"yyyy-mm-dd\")>=#2026-2-2#",
         "WHERE (ywd_date < '2026-02-28') AND (ywd_date >= '2026-02-02')",
         "WHERE (ywd_date < '2026-02-28') AND (ywd_date >= '2026-02-02')"},
        {"where not format(ywd_date,\"yyyy-mm-dd\")=#2028-02-29#",
         "where not (ywd_date >= '2028-02-29' AND ywd_date < '2028-03-01')",
         "where not (ywd_date >= '2028-02-29' AND ywd_date < '2028-03-01')"},
        {"where #2026-12-31#<format(ywd_date,\"yyyy-mm-dd\")", "where (ywd_date >= '2027-01-01')",
         "where (ywd_date >= '2027-01-01')"},
    };
    // The cases also show that the call may be written second ('0=datediff') and that swapping its
    // arguments negates the count. A format call compared with a # day becomes a range in which <=
    // a day turns into < the next day, so <=#2026-02-27# gives < '2026-02-28'.
    for (const PeriodCase &c : cases) {
        EXPECT_EQ(JetSql::translateUncached(c.jet, SqlDialect::SQLite), c.sqlite) << c.jet;
        EXPECT_EQ(JetSql::translateUncached(c.jet, SqlDialect::PostgreSQL), c.postgres) << c.jet;
    }
    // A list of one period on the file reads its keys from the date index
    // first and only the rows it shows from the table.
    EXPECT_EQ(JetSql::translateUncached(" SELECT top 500 * FROM wxconsumer  WHERE   datediff(\"d\",ywd_date,date())=0 "
                                        "ORDER BY row_id",
                                        SqlDialect::SQLite),
              "SELECT * FROM wxconsumer WHERE row_id IN (SELECT row_id FROM wxconsumer WHERE (ywd_date >= "
              "jet_period_start('d',0) AND ywd_date < jet_period_start('d',1)) ORDER BY row_id LIMIT 500) ORDER BY "
              "row_id");
    // The same rewrite applies to a range that does not start on the 1st and is sorted descending.
    // LIMIT 20 moves inside, the outer ORDER BY repeats the inner one, and the trailing semicolon
    // goes.
    EXPECT_EQ(JetSql::translateUncached(" SELECT top 20 * FROM wxconsumer WHERE format(ywd_date,\"yyyy-mm-dd\")>=#2026-2-2# "
                                        "AND format(ywd_date,\"yyyy-mm-dd\")<=#2026-02-28# ORDER BY row_id DESC;",
                                        SqlDialect::SQLite),
              "SELECT * FROM wxconsumer WHERE row_id IN (SELECT row_id FROM wxconsumer WHERE (ywd_date >= '2026-02-02') "
              "AND (ywd_date < '2026-03-01') ORDER BY row_id DESC LIMIT 20) ORDER BY row_id DESC");
    // A list that names the month reads the month index, already in row_id
    // order: it stays as it is written.
    EXPECT_EQ(JetSql::translateUncached(" SELECT top 20 * FROM wxconsumer WHERE format(ywd_date,\"yyyy-mm-dd\")>=#2026-2-1# "
                                        "AND format(ywd_date,\"yyyy-mm-dd\")<=#2026-02-28# ORDER BY row_id DESC;",
                                        SqlDialect::SQLite),
              "SELECT   * FROM wxconsumer WHERE (ywd_date >= '2026-02-01') AND ((ywd_date < '2026-03-01') AND "
              "substr(ywd_date, 1, 7) = substr('2026-02-01', 1, 7)) ORDER BY row_id DESC LIMIT 20;");
    // With a further condition, or another order, the statement keeps its form.
    for (const char *jet : {" SELECT top 500 * FROM wxconsumer WHERE amount>1 AND datediff(\"d\",ywd_date,date())=0 "
                            "ORDER BY row_id",
                            " SELECT top 500 * FROM wxconsumer WHERE datediff(\"d\",ywd_date,date())=0 ORDER BY amount",
                            " SELECT * FROM wxconsumer WHERE datediff(\"d\",ywd_date,date())=0 ORDER BY row_id"})
        EXPECT_EQ(JetSql::translateUncached(jet, SqlDialect::SQLite).find("row_id IN"), std::string::npos) << jet;
}

TEST(JetSqlTranslate, LeavesOtherDateConditionsAsTheyAre)
{
    // Not a date column (its texts are not dates), another operator or
    // interval, a constant that is not a whole number or a day, an
    // expression around the call, BETWEEN beside it: the functions stay.
    const char *cases[] = {
        "where datediff(\"d\",cus_name,date())=0",
        "where format(descript,\"yyyy-mm-dd\")>=#2026-01-01#",
        "where datediff(\"d\",ywd_date,date())<>0",
        "where datediff(\"n\",ywd_date,date())=0",
        "where datediff(\"w\",ywd_date,date())=0",
        "where datediff(\"d\",ywd_date,date())=null",
        "where datediff(\"d\",ywd_date,date())=0.5",
        "where datediff(\"d\",ywd_date,date())=?",
        "where datediff(\"d\",ywd_date,date())=0+1",
        "where 1+datediff(\"d\",ywd_date,date())=0",
        "where (datediff(\"d\",ywd_date,date()))=0",
        "where datediff(\"d\",ywd_date,ywd_date)=0",
        "where datediff(\"d\",ywd_date,date())=5000000",
        "where datediff(\"m\",ywd_date,date())=0 and amount between 1 and 2",
        "where format(ywd_date,\"yyyy-mm\")>=#2026-01-01#",
        "where format(ywd_date,\"yyyy-mm-dd\")>=#2026-01-01 10:00#",
        "where format(ywd_date,\"yyyy-mm-dd\")>='2026-1-1'",
        "where format(ywd_date,\"yyyy-mm-dd\")<=#9999-12-31#",
        "where date()=null",
    };
    // Both probes look for traces of a rewrite: the period start function, and the '>= ' that
    // lower bounds are written with. The translator is given only the text, so it tells ywd_date
    // apart from cus_name and descript by the text alone.
    for (const char *jet : cases)
        for (const SqlDialect dialect : {SqlDialect::SQLite, SqlDialect::PostgreSQL}) {
            const std::string sql = JetSql::translateUncached(jet, dialect);
            EXPECT_EQ(sql.find("jet_period_start"), std::string::npos) << jet << " -> " << sql;
            EXPECT_EQ(sql.find(">= "), std::string::npos) << jet << " -> " << sql;
        }
}

TEST(JetSqlTranslate, CachedAndUncachedAgree)
{
    const std::string jet = " SELECT top 500 * FROM wxconsumer  WHERE  datediff(\"d\",ywd_date,date())=0 ORDER BY row_id";
    // translate is called twice; the second call meets a text already translated, and both results
    // must equal a fresh translation.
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
    // Row counts from execute are dropped, but a failing statement still throws DataError and ends
    // the test.
    auto exec = [&](const std::string &sql) { ds.execute(sql); };
    // Three cards join the card with wxid '0000' already in the database, which the card lists
    // leave out with wxid<>'0000'. O'Brien has no class, which gives a null group.
    exec("INSERT INTO wxVIPcard(wxid,cus_name,cus_tel,cus_short,class_name,balances,score) VALUES"
         "('wx-a','张三','13800000001','zs','金卡会员',100,0),"
         "('wx-b','李四','13800000002','ls','银卡会员',50,0),"
         "('wx-c','O''Brien','13900000003','ob',NULL,10,0)");
    // Three bills fall today, at 9, 10 and 11 o'clock, and one falls a year earlier. The passer-by
    // bill has no wxid and no class, so grouping bills by class gives three groups.
    exec("INSERT INTO wxconsumer(wxid,cus_name,class_name,descript,amount,ywd_date) VALUES"
         "('wx-a','张三','金卡会员','洗车(1次*30元);',30,'" + today + " 09:00:00'),"
         "('wx-b','李四','银卡会员','洗衣(2件*12.5元);',25,'" + today + " 10:00:00'),"
         "('wx-a','张三','金卡会员','洗车(1次*30元);',30,'" + lastYear + " 10:00:00'),"
         "(NULL,'路人',NULL,'茶(1杯*8元);',8,'" + today + " 11:00:00')");
    // Only 张三's recharge matches the name query, so it returns one row.
    exec("INSERT INTO wxrecharge(wxid,cus_name,amount,balances,ywd_date) VALUES"
         "('wx-a','张三',100,100,'" + today + " 08:00:00'),('wx-b','李四',50,50,'" + lastYear + " 08:00:00')");
    // Forty-five login entries take row_ids 1 to 45, so pages of 20 read from the newest hold 20,
    // 20 and 5 rows.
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
    // The second page of the log: the 21 newest row_ids are 45 down to 25, their minimum is 25,
    // and the 20 rows at or below it are 25 down to 6.
    const std::string logPage = " SELECT  top 20  * FROM  WXloginlog     WHERE  row_id <=      (select  min(row_id) "
                                "from(select  top 21 row_id  from WXloginlog order by row_id DESC ) t)      ORDER  by row_id DESC ";
    // The counts follow from the fixture. 'ZS' must find the card whose short name is stored as
    // 'zs', so LIKE ignores ASCII case on both targets. The date-range search finds both of 张三's
    // bills, today's and last year's. The yearly statistics give two years. The ranking by name
    // gives three names on bills and four on cards, with the '0000' card counted.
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
    // The instant the service's clock returns for this target.
    JetDateTime now;
    // True runs against a PostgreSQL server, false runs on the file.
    bool postgres = false;
};

// Every instant on the file first, then on the server: six targets in all.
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
        // The file fixture is always built; on the server target its factory is replaced and the
        // file goes unused.
        DataServiceFactory factory = m_db.factory();
        if (GetParam().postgres) {
            m_pg = std::make_unique<test::PgTestDb>();
            factory = m_pg->factory();
        }
        const JetDateTime now = GetParam().now;
        // Pinning the clock makes Now and Date inside statements return the chosen instant, so
        // results do not depend on the real day.
        factory.setClock([now] { return now; });
        m_ds = factory.create();
        ASSERT_TRUE(m_ds->isOpen()) << m_ds->openError();
        m_today = formatDate(now);
        // A year before the leap day 29 February 2028 is 28 February 2027, by the dialect's own
        // DateAdd.
        m_lastYear = formatDate(*dateAdd("yyyy", -1, now));
        fillFixture(*m_ds, m_today, m_lastYear);
    }

    std::size_t rows(const std::string &jet) { return m_ds->query(jet).rows.size(); }

    // Members are destroyed in reverse order, so the service closes before the server and file
    // fixtures it uses go away.
    test::TestDb m_db;
    std::unique_ptr<test::PgTestDb> m_pg;
    std::unique_ptr<DataService> m_ds;
    std::string m_today;
    std::string m_lastYear;
};

// Names look like SqliteAt2028_2_29_23. The three instants differ in their dates, so each name is
// unique and uses only letters, digits and underscores.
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
    // One instant, the end of March, serves for comparing the two engines cell by cell.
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
        // Rows are compared in order only when the statement text contains 'order' in any case;
        // otherwise both sides are sorted first.
        const bool ordered = lowerAscii(c.jet).find("order") != std::string::npos;
        EXPECT_EQ(rowTexts(a, !ordered), rowTexts(b, !ordered)) << c.jet;
    }
    // Nulls sort before every value on both, in either direction.
    for (DataService *ds : {sqlite.get(), pg.get()})
        ds->execute("INSERT INTO wxVIPcard(wxid,cus_name,balances,class_name) VALUES('wx-n','无余额',NULL,NULL)");
    // With a card whose balance and class are null, descending balances, ascending classes and
    // ascending balances must list the rows in the same order on both engines.
    for (const char *jet : {"SELECT top 3 row_id, balances FROM wxVIPcard ORDER BY balances DESC, row_id",
                            "SELECT row_id, class_name FROM wxVIPcard ORDER BY class_name, row_id DESC",
                            "SELECT cus_name FROM wxVIPcard ORDER BY balances"}) {
        EXPECT_EQ(rowTexts(sqlite->query(jet), false), rowTexts(pg->query(jet), false)) << jet;
    }
}

TEST_P(JetStatements, LogPagingWalksFromTheNthNewestRow)
{
    // page(n) is the log page starting at the n-th newest row. For n=1 the newest row_id is 45 and
    // rows 45 to 26 follow; for n=41 the 41 newest end at row_id 5, leaving rows 5 to 1.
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
    // A new bill of 30 for wx-a, stamped with now; insertrow returns its key, which picks the bill
    // in the join below.
    const int bill = m_ds->insertrow("INSERT INTO wxconsumer(wxid,cus_name,nickname,class_name,descript,amount,ywd_date)"
                                     "VALUES('wx-a','张三','','金卡会员','洗车(1次*30元);',30,now)");
    ASSERT_GT(bill, 0);
    const std::string update = "UPDATE wxVIPcard a INNER JOIN  wxconsumer b ON a.wxid=b.wxid  SET a.balances= "
                               "iif(a.balances is null,0,a.balances) - b.amount  , a.score= iif(a.score is null,0,a.score) "
                               "+ b.amount  WHERE b.row_id=" + std::to_string(bill) + " AND not (a.wxid is null)";
    // Only wx-a's card matches the bill: its balance of 100 becomes 70 and its score of 0 becomes
    // 30.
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
    // Deleting bills at least a year old removes the one from last year. Clearing the cards then
    // removes four: the fixture's three and the '0000' card.
    EXPECT_EQ(m_ds->execute(" DELETE FROM wxconsumer  WHERE datediff(\"yyyy\",ywd_date,date())>=1"), 1);
    EXPECT_EQ(m_ds->execute(" DELETE FROM wxVIPcard "), 4);
    EXPECT_GT(m_ds->insertrow("INSERT INTO wxVIPcard(wxid,cus_name) VALUES('0000','测试')"), 0);
    EXPECT_GT(m_ds->insertrow("INSERT INTO wxrecharge(wxid,cus_name,amount,balances,ywd_date)VALUES( 'wx-a','张三',20,"
                              "120,now())"),
              0);
    EXPECT_GT(m_ds->insertrow("INSERT INTO WXloginlog(eventmsg,wxid,eventtype) VALUES('删除会员资料库','wx-admin',' ')"), 0);
    const DataPacket log = m_ds->query("SELECT TOP 1 * FROM WXloginlog ORDER BY row_id DESC");
    // Column 1 of the newest log row holds eventmsg, the text just inserted.
    EXPECT_EQ(std::get<std::string>(log.rows[0][1]), "删除会员资料库");
    // The entry time comes from the column default: the engine's local
    // clock, not the data service's. Read around the insert, so a run that
    // crosses midnight still sees one of the two days.
    const std::string before = formatDate(localNow());
    ASSERT_GT(m_ds->insertrow("INSERT INTO WXloginlog(eventmsg,wxid,eventtype) VALUES('x','y',' ')"), 0);
    const std::string after = formatDate(localNow());
    const std::string logged =
        std::get<std::string>(m_ds->query("SELECT TOP 1 logtime FROM WXloginlog ORDER BY row_id DESC").rows[0][0]);
    // Only the date part, the first ten characters, is compared with the two days read around the
    // insert.
    EXPECT_TRUE(logged.substr(0, 10) == before || logged.substr(0, 10) == after) << logged;
}

// ---- Period conditions: the ranges select what the functions select -------

/// Bill dates around every period boundary of `now`: the first second of
/// each period start near it and the last second before it, midday and
/// late-evening times of nearby days, bare days, a 'T' time and a null.
std::vector<std::string> boundaryDates(const JetDateTime &now)
{
    std::vector<std::string> out;
    for (const char *iv : {"d", "ww", "m", "q", "yyyy"})
        for (long long shift = -5; shift <= 2; ++shift) {
            // For each interval and each period from five back to two ahead, the period's first
            // second and the second before it.
            const JetDateTime start = *periodStart(iv, now, shift);
            out.push_back(formatStorage(start));
            out.push_back(formatStorage(*dateAdd("s", -1, start)));
        }
    // Days around now, reaching just past a year each way, each at midnight, 12:34:56 and
    // 23:59:59. hms packs hour, minute and second as decimal digits, so 123456 gives 12, 34 and
    // 56.
    for (int day : {-400, -366, -365, -95, -62, -31, -30, -8, -7, -6, -2, -1, 0, 1, 2, 32, 366}) {
        JetDateTime d = *dateAdd("d", day, now);
        for (const int hms : {0, 123456, 235959}) {
            d.hour = hms / 10000;
            d.minute = hms / 100 % 100;
            d.second = hms % 100;
            out.push_back(formatStorage(d));
        }
    }
    // Bare days without a time, which sort before every time on the same day, and a 'T' form,
    // which sorts after the space-separated times of its day.
    out.push_back(formatDate(now));
    out.push_back(formatDate(*periodStart("m", now, 0)));
    out.push_back(formatDate(*periodStart("yyyy", now, -1)));
    out.push_back(formatDate(now) + "T08:30:00");
    // Sorting and removing repeats drops the starts that several intervals share, so each date is
    // inserted once.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

/// A period condition: the call and what it is compared with, the call
/// written first or second.
struct PeriodCondition {
    // The datediff or format call on the date column.
    std::string call;
    std::string op;
    // A whole number for datediff, or a # day literal for format.
    std::string constant;
    // Writes the constant and operator before the call instead of after it.
    bool constantFirst = false;

    std::string text() const { return constantFirst ? constant + op + call : call + op + constant; }
    /// The same condition with the call in parentheses, which the
    /// translator leaves to the functions: today's meaning.
    std::string asFunctions() const
    {
        // Parenthesising the call alone keeps the translator from matching it, so the statement
        // runs through the date functions.
        return constantFirst ? constant + op + "(" + call + ")" : "(" + call + ")" + op + constant;
    }
};

// 170 conditions: 6 intervals × 5 operators × 4 constants. For each operator there are also
// swapped arguments, a qualified column with now(), bare now, a constant written first, and format
// compared with today, the month's 1st and the last day of last year, each written both ways.
std::vector<PeriodCondition> periodConditions(const JetDateTime &now)
{
    std::vector<PeriodCondition> out;
    const char *ops[] = {"=", "<", "<=", ">", ">="};
    for (const char *iv : {"d", "y", "ww", "m", "q", "yyyy"})
        for (const char *op : ops)
            for (const char *n : {"0", "1", "3", "-1"})
                out.push_back({"datediff(\"" + std::string(iv) + "\",ywd_date,date())", op, n});
    for (const char *op : ops) {
        out.push_back({"datediff(\"m\",date(),ywd_date)", op, "-1"});
        out.push_back({"datediff(\"d\",wxconsumer.ywd_date,now())", op, "0"});
        out.push_back({"datediff(\"yyyy\",ywd_date,now)", op, "1", true});
        out.push_back({"datediff(\"ww\",date(),ywd_date)", op, "0", true});
        for (const JetDateTime &day : {now, *periodStart("m", now, 0), *dateAdd("d", -1, *periodStart("yyyy", now, 0))}) {
            out.push_back({"format(ywd_date,\"yyyy-mm-dd\")", op, "#" + formatDate(day) + "#"});
            out.push_back({"format(ywd_date,\"yyyy-mm-dd\")", op, "#" + formatDate(day) + "#", true});
        }
    }
    return out;
}

class JetPeriods : public JetStatements {
protected:
    void SetUp() override
    {
        // The base fixture first, then one bill of amount 1 on each boundary date, all in one
        // multi-row INSERT, and one bill with no date.
        JetStatements::SetUp();
        std::string values;
        for (const std::string &d : boundaryDates(GetParam().now))
            values += std::string(values.empty() ? "" : ",") + "('期间','" + d + "',1)";
        m_ds->execute("INSERT INTO wxconsumer(cus_name,ywd_date,amount) VALUES" + values);
        m_ds->execute("INSERT INTO wxconsumer(cus_name,ywd_date,amount) VALUES('无日期',NULL,1)");
    }

    std::vector<std::string> keys(const std::string &where)
    {
        std::vector<std::string> out;
        // row_ids as texts in key order, so two conditions can be compared as lists.
        for (const Row &r : m_ds->query("SELECT row_id FROM wxconsumer WHERE " + where + " ORDER BY row_id").rows)
            out.push_back(valueToText(r[0]));
        return out;
    }
};

INSTANTIATE_TEST_SUITE_P(FixedNow, JetPeriods, ::testing::ValuesIn(allTargets()),
                         [](const ::testing::TestParamInfo<StatementTarget> &info) {
                             const JetDateTime &d = info.param.now;
                             return std::string(info.param.postgres ? "Postgres" : "Sqlite") + "At"
                                    + std::to_string(d.year) + "_" + std::to_string(d.month) + "_"
                                    + std::to_string(d.day) + "_" + std::to_string(d.hour);
                         });

TEST_P(JetPeriods, RangesSelectTheRowsOfTheFunctions)
{
    const SqlDialect dialect = GetParam().postgres ? SqlDialect::PostgreSQL : SqlDialect::SQLite;
    // total counts every bill. The one with no date can match no comparison, so a condition
    // covering every dated bill selects total - 1 rows.
    std::size_t total = keys("1=1").size(), someButNotAll = 0;
    for (const PeriodCondition &c : periodConditions(GetParam().now)) {
        // The plain form is rewritten, the parenthesised one is not.
        ASSERT_EQ(JetSql::translate(c.text(), dialect).find("jet_datediff"), std::string::npos) << c.text();
        ASSERT_EQ(JetSql::translate(c.text(), dialect).find("jet_format"), std::string::npos) << c.text();
        const std::vector<std::string> ranged = keys(c.text());
        EXPECT_EQ(ranged, keys(c.asFunctions())) << c.text();
        // Counts conditions that select at least one bill but not every dated one. More than three
        // quarters of the 170, that is more than 127, must do so.
        someButNotAll += !ranged.empty() && ranged.size() < total - 1;
    }
    // The fixture tells the periods apart: most conditions select some rows
    // and leave others.
    EXPECT_GT(someButNotAll, periodConditions(GetParam().now).size() * 3 / 4);
}

TEST_P(JetPeriods, SearchesOfTheBillListAndTheStatisticsKeepTheirRows)
{
    const std::string today = formatDate(GetParam().now);
    const std::string monthStart = formatDate(*periodStart("m", GetParam().now, 0));
    const std::string text = " SELECT top 500 * FROM wxconsumer  WHERE ( cus_name like '%期%' or wxid = '期' or "
                             "class_name = '期' or nickname like '%期%') AND ";
    // Each pair runs a screen's statement and the same statement with its period calls
    // parenthesised; the rows must match in order and must not be empty. The name filter '期'
    // matches the boundary bills named 期间.
    const std::pair<std::string, std::string> searches[] = {
        {text + " datediff(\"d\",ywd_date,date())=0 ORDER BY row_id",
         text + " (datediff(\"d\",ywd_date,date()))=0 ORDER BY row_id"},
        {" SELECT top 500 * FROM wxconsumer  WHERE   datediff(\"d\",ywd_date,date())=0 ORDER BY row_id",
         " SELECT top 500 * FROM wxconsumer  WHERE   (datediff(\"d\",ywd_date,date()))=0 ORDER BY row_id"},
        {" SELECT top 3 * FROM wxconsumer  WHERE   datediff(\"yyyy\",ywd_date,date())=0 ORDER BY row_id DESC",
         " SELECT top 3 * FROM wxconsumer  WHERE   (datediff(\"yyyy\",ywd_date,date()))=0 ORDER BY row_id DESC"},
        {" SELECT top 500 * FROM wxconsumer  WHERE  format(ywd_date,\"yyyy-mm-dd\")>=#" + monthStart
             + "# AND format(ywd_date,\"yyyy-mm-dd\")<=#" + today + "# ORDER BY row_id",
         " SELECT top 500 * FROM wxconsumer  WHERE  (format(ywd_date,\"yyyy-mm-dd\"))>=#" + monthStart
             + "# AND (format(ywd_date,\"yyyy-mm-dd\"))<=#" + today + "# ORDER BY row_id"},
        {" SELECT top 500 * FROM wxconsumer  WHERE   datediff(\"m\",ywd_date,date())=0 ORDER BY row_id",
         " SELECT top 500 * FROM wxconsumer  WHERE   (datediff(\"m\",ywd_date,date()))=0 ORDER BY row_id"},
        {text + " format(ywd_date,\"yyyy-mm-dd\")>=#" + monthStart + "# AND format(ywd_date,\"yyyy-mm-dd\")<=#" + today
             + "# ORDER BY row_id",
         text + " (format(ywd_date,\"yyyy-mm-dd\"))>=#" + monthStart + "# AND (format(ywd_date,\"yyyy-mm-dd\"))<=#"
             + today + "# ORDER BY row_id"},
        {"SELECT format(ywd_date,\"yyyy-mm-dd\")as ywd_date,amount as je ,count(*) as n  FROM wxconsumer   WHERE  "
         "datediff(\"m\",ywd_date,date())=0 GROUP BY format(ywd_date,\"yyyy-mm-dd\") ,amount ORDER BY 1, 2",
         "SELECT format(ywd_date,\"yyyy-mm-dd\")as ywd_date,amount as je ,count(*) as n  FROM wxconsumer   WHERE  "
         "(datediff(\"m\",ywd_date,date()))=0 GROUP BY format(ywd_date,\"yyyy-mm-dd\") ,amount ORDER BY 1, 2"},
        {"SELECT format(ywd_date,\"yyyy-mm\")as ywd_date ,sum(amount)as je  FROM wxconsumer   WHERE  "
         "datediff(\"yyyy\",ywd_date,date())=0 GROUP BY format(ywd_date,\"yyyy-mm\") ORDER BY 1",
         "SELECT format(ywd_date,\"yyyy-mm\")as ywd_date ,sum(amount)as je  FROM wxconsumer   WHERE  "
         "(datediff(\"yyyy\",ywd_date,date()))=0 GROUP BY format(ywd_date,\"yyyy-mm\") ORDER BY 1"},
    };
    for (const auto &[ranged, functions] : searches) {
        const std::vector<std::string> rows = rowTexts(m_ds->query(ranged), false);
        EXPECT_EQ(rows, rowTexts(m_ds->query(functions), false)) << ranged;
        EXPECT_FALSE(rows.empty()) << ranged;
    }
}

TEST_P(JetPeriods, BadInputSelectsWhatItSelectedBefore)
{
    // A column of texts that are not dates keeps the functions and their
    // answer: a day format of such a text is the text itself.
    m_ds->execute("INSERT INTO wxconsumer(cus_name,descript,amount) VALUES('文本','2026-07-01 午后',1),"
                  "('文本','2026-06-30',1),('文本','abc',1)");
    // (The server has no day format of a text and refuses both alike.)
    auto rowsOrRefusal = [&](const std::string &where) -> std::optional<std::vector<std::string>> {
        try {
            return keys(where);
        } catch (const DataError &) {
            return std::nullopt;
        }
    };
    const std::string textFormat = "format(descript,\"yyyy-mm-dd\")>=#2026-07-01#";
    // On the file both forms give the same rows; on the server both are refused, and the two empty
    // optionals compare equal.
    EXPECT_EQ(rowsOrRefusal(textFormat), rowsOrRefusal("(format(descript,\"yyyy-mm-dd\"))>=#2026-07-01#"));
    EXPECT_EQ(rowsOrRefusal(textFormat).has_value(), !GetParam().postgres);
    // The format call on descript is left for the function rather than turned into a range.
    EXPECT_NE(JetSql::translate(textFormat, GetParam().postgres ? SqlDialect::PostgreSQL : SqlDialect::SQLite)
                  .find("jet_format"),
              std::string::npos);
    // A datediff over such a column still fails as it did.
    EXPECT_THROW(keys("datediff(\"d\",descript,date())=0"), DataError);
    // date() or a datediff compared with NULL: no rows.
    EXPECT_TRUE(keys("date()=null").empty());
    // A day count compared with NULL, or counted from NULL, selects nothing, since SQL comparison
    // with NULL is never true.
    EXPECT_TRUE(keys("datediff(\"d\",ywd_date,date())=null").empty());
    EXPECT_TRUE(keys("datediff(\"d\",null,date())=0").empty());
    // A custom period whose start lies after its end: no rows.
    const std::string today = formatDate(GetParam().now), yesterday = formatDate(*dateAdd("d", -1, GetParam().now));
    // Yesterday to today selects the bills of those days; the reversed pair puts the lower bound
    // above the upper one and selects nothing.
    EXPECT_FALSE(keys("format(ywd_date,\"yyyy-mm-dd\")>=#" + yesterday + "# AND format(ywd_date,\"yyyy-mm-dd\")<=#" + today + "#").empty());
    EXPECT_TRUE(keys("format(ywd_date,\"yyyy-mm-dd\")>=#" + today + "# AND format(ywd_date,\"yyyy-mm-dd\")<=#" + yesterday + "#").empty());
}

TEST_P(JetPeriods, CustomPeriodsKeepTheirRowsAndNameTheMonthOnlyInsideOne)
{
    const JetDateTime now = GetParam().now;
    const bool pg = GetParam().postgres;
    const JetDateTime first = *periodStart("m", now, 0), next = *periodStart("m", now, 1);
    auto day = [](const JetDateTime &d, long long n) { return formatDate(*dateAdd("d", n, d)); };
    auto pair = [](const std::string &a, const std::string &b) {
        return "format(ywd_date,\"yyyy-mm-dd\")" + a + "# AND format(ywd_date,\"yyyy-mm-dd\")" + b + "#";
    };
    // last is the month's final day, one day before the next month's 1st.
    const std::string today = formatDate(now), d1 = formatDate(first), last = day(next, -1);
    const struct {
        std::string condition;
        bool namesTheMonth;
    } cases[] = {
        {pair(">=#" + d1, "<=#" + today), true}, // the bill list's 1st to today
        {pair(">=#" + d1, "<=#" + last), true},  // the whole month, ending on its last day
        {pair(">=#" + d1, "<=#" + d1), true},
        {pair("<=#" + last, ">=#" + d1), true},
        {pair(">#" + day(first, -1), "<#" + formatDate(next)), true},
        {pair(">=#" + day(first, -20), "<=#" + day(first, -1)), false}, // inside last month, not from its 1st
        {pair(">=#" + d1, "<=#" + formatDate(next)), false},            // into the next month
        {pair(">=#" + day(first, 1), "<=#" + last), false},             // not from the 1st
        {pair(">=#" + day(first, 1), "<=#" + d1), false},               // start after end: no rows
        {"not " + pair(">=#" + d1, "<=#" + today), false},
        {"format(ywd_date,\"yyyy-mm-dd\")>=#" + d1 + "# OR format(ywd_date,\"yyyy-mm-dd\")<=#" + today + "#", false},
        {"wxconsumer.ywd_date is not null and " + pair(">=#" + d1, "<=#" + today), true},
    };
    // The fragment that only the month check produces: date_trunc('month', on the server, and the
    // , 1, 7) of substr on the file.
    const std::string month = pg ? "date_trunc('month', " : ", 1, 7)";
    for (const auto &c : cases) {
        const std::string sql = JetSql::translate(c.condition, pg ? SqlDialect::PostgreSQL : SqlDialect::SQLite);
        // namesTheMonth holds exactly for ranges from the 1st to a day within the same month,
        // strict bounds included: > the day before the 1st and < the next 1st also cover the
        // month.
        EXPECT_EQ(sql.find(month) != std::string::npos, c.namesTheMonth) << c.condition << "\n" << sql;
        std::string functions = c.condition;
        // Builds the function form by wrapping each format(...) call in parentheses. '(' goes
        // before the call and ')' after its first closing parenthesis, and the search resumes past
        // the inserted '(' and the 'f'.
        for (std::size_t at = functions.find("format("); at != std::string::npos; at = functions.find("format(", at + 2)) {
            functions.insert(at, "(");
            functions.insert(functions.find(')', at) + 1, ")");
        }
        EXPECT_EQ(keys(c.condition), keys(functions)) << c.condition;
    }
}

TEST_P(JetPeriods, TextsThatAreNoDatesStayWhereTheMonthsRangePutsThem)
{
    // Only the file can hold a text in a date column; the date functions
    // refuse a statement that meets one. The month added to the range
    // leaves such texts where the range put them, save one sorting inside
    // the range without starting with the month (a month 13, a day 00),
    // which the program, storing 'YYYY-MM-DD hh:mm:ss', never writes.
    if (GetParam().postgres)
        GTEST_SKIP() << "a timestamp column holds no text";
    const JetDateTime now = GetParam().now;
    const std::string first = formatDate(*periodStart("m", now, 0)), next = formatDate(*periodStart("m", now, 1));
    // Texts that are not dates: 'abc', an empty text, Chinese text, the 1st with an x appended,
    // the month alone, and the 1st followed by text.
    m_ds->execute("INSERT INTO wxconsumer(cus_name,ywd_date,amount) VALUES('文本','abc',1),('文本','',1),"
                  "('文本','无日期',1),('文本','" + first + "x',1),('文本','" + first.substr(0, 7) + "',1),('文本','" + first
                  + " 午后',1)");
    // The function form meets such a text and throws.
    EXPECT_THROW(keys("(datediff(\"m\",ywd_date,date()))=0"), DataError);
    // The month range keeps what a plain text range selects. The 1st with an x appended sorts
    // after the 1st and shares its month, so it is kept; the month alone sorts before the 1st and
    // stays out.
    EXPECT_EQ(keys("datediff(\"m\",ywd_date,date())=0"),
              keys("ywd_date >= '" + first + "' AND ywd_date < '" + next + "'"));
    const std::string today = formatDate(now), tomorrow = formatDate(*dateAdd("d", 1, now));
    // The range from the 1st to today matches a plain range ending before tomorrow.
    EXPECT_EQ(keys("format(ywd_date,\"yyyy-mm-dd\")>=#" + first + "# AND format(ywd_date,\"yyyy-mm-dd\")<=#" + today + "#"),
              keys("ywd_date >= '" + first + "' AND ywd_date < '" + tomorrow + "'"));
}

// ---- Period searches read the date index, or the month index -----------

/// A search of the bill list and the index its plan reads.
struct PlannedSearch {
    std::string statement;
    std::string fileIndex;   ///< as EXPLAIN QUERY PLAN names it
    std::string serverIndex; ///< as EXPLAIN names it
    bool byMonth = false;    ///< the month index, already in row_id order: no sort
};

/// The searches of the bill list, one per period, on the day of `now`.
std::vector<PlannedSearch> billListSearches(const JetDateTime &now)
{
    // Three searches: today's, this month's, and the 1st to today. The last two read the month
    // index.
    const std::string monthStart = formatDate(*periodStart("m", now, 0)), today = formatDate(now);
    return {
        {" SELECT top 500 * FROM wxconsumer  WHERE   datediff(\"d\",ywd_date,date())=0 ORDER BY row_id",
         "INDEX wxconsumer_ywd_date (ywd_date>? AND ywd_date<?)", "wxconsumer_ywd_date"},
        {" SELECT top 500 * FROM wxconsumer  WHERE   datediff(\"m\",ywd_date,date())=0 ORDER BY row_id",
         "INDEX wxconsumer_month (<expr>=?)", "Index Scan using wxconsumer_month", true},
        {" SELECT top 500 * FROM wxconsumer  WHERE  format(ywd_date,\"yyyy-mm-dd\")>=#" + monthStart
             + "# AND format(ywd_date,\"yyyy-mm-dd\")<=#" + today + "# ORDER BY row_id",
         "INDEX wxconsumer_month (<expr>=?)", "Index Scan using wxconsumer_month", true},
    };
}

/// The plan's lines as one text.
std::string planText(DataService &ds, const std::string &explain)
{
    // Keeps the last column of each plan row: the detail text of SQLite's EXPLAIN QUERY PLAN, or
    // the single column of PostgreSQL's EXPLAIN.
    std::string out;
    for (const Row &r : ds.query(explain).rows)
        out += valueToText(r.back()) + "\n";
    return out;
}

TEST(PeriodSearchPlans, ReadTheDateOrMonthIndexOnTheFile)
{
    // Two years of bills, one an hour up to this moment (so that today has
    // one even just after midnight), written in time order as a shop
    // writes them, with the statistics a shop's file gets from ANALYZE.
    test::TestDb file;
    // The bills are written through a direct sqlite3 connection on the same file, which is closed
    // before the service opens it.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(file.dbPath().c_str(), &db), SQLITE_OK);
    // i runs from 1 to 20000, and each bill is stamped 20000 - i hours before the engine's local
    // now. The last bill is now itself and the first about 833 days back.
    const char *fill = "WITH RECURSIVE h(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM h WHERE i<20000) "
                       "INSERT INTO wxconsumer(cus_name,amount,ywd_date) "
                       "SELECT '张三',30,datetime('now','localtime',printf('-%d hours',20000-i)) FROM h; ANALYZE;";
    ASSERT_EQ(sqlite3_exec(db, fill, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    auto ds = file.open();
    // The bills used the engine's local clock, so the searches are built on localNow() rather than
    // a set instant.
    for (const PlannedSearch &search : billListSearches(localNow())) {
        const std::string plan = planText(*ds, "EXPLAIN QUERY PLAN " + search.statement);
        EXPECT_NE(plan.find(search.fileIndex), std::string::npos) << search.statement << "\n" << plan;
        // The month's keys come in row_id order: nothing is sorted.
        if (search.byMonth) {
            // A temporary B-tree in the plan would mean the engine sorts for ORDER BY.
            EXPECT_EQ(plan.find("USE TEMP B-TREE"), std::string::npos) << search.statement << "\n" << plan;
        }
        // Each search must also return bills, so the plan is that of a real read.
        EXPECT_FALSE(ds->query(search.statement).rows.empty()) << search.statement;
    }
}

TEST(PeriodSearchPlans, ReadTheDateOrMonthIndexOnTheServer)
{
    test::PgTestDb server;
    // Noon on 20 December gives the month twenty days of bills and today bills from midnight to
    // 11:45.
    const JetDateTime now{2026, 12, 20, 12, 0, 0};
    DataServiceFactory factory = server.factory();
    factory.setClock([now] { return now; });
    auto ds = factory.create();
    ASSERT_TRUE(ds->isOpen()) << ds->openError();
    // Bills in time order, one every quarter of an hour up to now.
    ds->execute("INSERT INTO wxconsumer(cus_name,amount,ywd_date) SELECT '张三',30,timestamp '" + formatStorage(now)
                + "' - (20001 - g) * interval '15 minutes' FROM generate_series(1,20000) g");
    // Fresh statistics let the planner weigh the indexes against a scan.
    ds->execute("ANALYZE wxconsumer");
    for (const PlannedSearch &search : billListSearches(now)) {
        const std::string plan = planText(*ds, "EXPLAIN " + search.statement);
        EXPECT_NE(plan.find(search.serverIndex), std::string::npos) << search.statement << "\n" << plan;
        // The month index holds row_id after the month: read in order, no sort.
        if (search.byMonth) {
            // A Sort node in the plan would mean the rows are ordered after the scan.
            EXPECT_EQ(plan.find("Sort"), std::string::npos) << search.statement << "\n" << plan;
        }
        EXPECT_FALSE(ds->query(search.statement).rows.empty()) << search.statement;
    }
}

} // namespace
} // namespace tallyon
