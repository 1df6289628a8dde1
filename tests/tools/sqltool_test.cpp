// tallyon-sql as an administrator uses it: tables, counts, keys, errors.
#include "sqltoolrun.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using tallyon::test::ToolRun;
using tallyon::test::shellQuote;
using tallyon::test::sql;

TEST(SqlTool, PrintsAnAlignedTable)
{
    tallyon::test::TestDb db;
    // Chinese characters take two columns. 测试 fills four, is padded by four to the eight of
    // cus_name, then come two separator spaces and seven spaces before the right-aligned 0:
    // thirteen spaces in all.
    const ToolRun r = sql(db.dbPath(), shellQuote("SELECT wxid, cus_name, balances FROM wxVIPcard"));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "wxid  cus_name  balances\n"
                     "----  --------  --------\n"
                     "0000  测试             0\n"
                     "(1 row)\n");
}

TEST(SqlTool, ExecInsertAndErrors)
{
    tallyon::test::TestDb db;
    // --insert prints the new row id, 2, after the shipped member at row 1.
    EXPECT_EQ(sql(db.dbPath(), "--insert " + shellQuote("INSERT INTO wxVIPcard(wxid) VALUES('a')")).out, "2\n");
    const ToolRun exec = sql(db.dbPath(), "--exec " + shellQuote("DELETE FROM wxVIPcard WHERE wxid<>'0000'"));
    // --exec prints the number of rows changed: only the 'a' row is deleted.
    EXPECT_EQ(exec.out, "1\n");
    EXPECT_EQ(exec.status, 0);

    const ToolRun bad = sql(db.dbPath(), shellQuote("SELECT * FROM nosuch"));
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.out, "no such table: nosuch\n");
    const ToolRun failedInsert = sql(db.dbPath(), "--insert " + shellQuote("INSERT INTO nosuch VALUES(1)"));
    // A failed insert prints 0 as its row id and exits with status 1.
    EXPECT_EQ(failedInsert.out, "0\n");
    EXPECT_EQ(failedInsert.status, 1);
    // An empty statement is a usage error, status 2.
    EXPECT_EQ(sql(db.dbPath(), "").status, 2);
}

} // namespace
