// tallyon-sql --backup / --restore as a scheduled job or an administrator
// runs them: messages, exit status and the files left behind.
#include "sqltoolrun.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

using tallyon::test::ToolRun;
using tallyon::test::shellQuote;
using tallyon::test::sql;

namespace fs = std::filesystem;

// Runs COUNT(*) through the tool and returns its printed output. The table argument is pasted
// after FROM, so it may carry a WHERE clause, as the event-log checks do.
std::string count(const std::string &db, const std::string &table)
{
    return sql(db, shellQuote("SELECT COUNT(*) AS n FROM " + table)).out;
}

// Builds the tool's printed form of a one-row result in column n, so that count() output can be
// compared as a whole. For example, rows(1) is "n\n-\n1\n(1 row)\n".
std::string rows(int n)
{
    return "n\n-\n" + std::to_string(n) + "\n(1 row)\n";
}

TEST(SqlToolBackup, BackupThenRestoreBringsTheDataBack)
{
    tallyon::test::TestDb db;
    const std::string target = db.dir() + "/nightly.db";
    const ToolRun backup = sql(db.dbPath(), "--backup " + shellQuote(target));
    EXPECT_EQ(backup.status, 0);
    EXPECT_EQ(backup.out, "backup written to " + target + "\n");
    EXPECT_EQ(count(target, "wxVIPcard"), rows(1));
    // The backup is noted in the event log of the live data.
    EXPECT_EQ(count(db.dbPath(), "WXloginlog WHERE eventmsg = '备份数据库 " + target + "'"), rows(1));

    // Emptying the member table makes the restore visible: afterwards the live file holds one
    // member again, and the saved copy holds none.
    sql(db.dbPath(), "--exec " + shellQuote("DELETE FROM wxVIPcard"));
    const ToolRun restore = sql(db.dbPath(), "--restore " + shellQuote(target));
    EXPECT_EQ(restore.status, 0) << restore.out;
    EXPECT_EQ(count(db.dbPath(), "wxVIPcard"), rows(1));
    // The replaced data were saved beside the database first.
    const fs::path safety = fs::path(db.dir()) / "backup";
    ASSERT_TRUE(fs::is_directory(safety));
    // The backup folder must hold exactly one file. Its path then has to appear in the restore
    // message and must count zero members.
    std::vector<fs::path> copies(fs::directory_iterator(safety), fs::directory_iterator{});
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(restore.out, "restored from " + target + "; the data before are saved in " + copies[0].string() + "\n");
    EXPECT_EQ(count(copies[0].string(), "wxVIPcard"), rows(0));
    EXPECT_EQ(count(db.dbPath(), "WXloginlog WHERE eventmsg = '恢复数据库 " + target + "'"), rows(1));
}

TEST(SqlToolBackup, BadPathsAndFilesAreRefusedWithAMessage)
{
    tallyon::test::TestDb db;
    const std::string missing = db.dir() + "/nosuch/b.db";
    const ToolRun backup = sql(db.dbPath(), "--backup " + shellQuote(missing));
    EXPECT_EQ(backup.status, 1);
    EXPECT_EQ(backup.out, "backup failed: The folder " + db.dir() + "/nosuch does not exist.\n");

    const std::string notes = db.dir() + "/notes.txt";
    std::ofstream(notes) << "not a database\n";
    const ToolRun restore = sql(db.dbPath(), "--restore " + shellQuote(notes));
    EXPECT_EQ(restore.status, 1);
    EXPECT_EQ(restore.out, "restore refused: The file " + notes + " is not a database.\n");
    EXPECT_EQ(count(db.dbPath(), "wxVIPcard"), rows(1));
    // A refused restore leaves no backup folder behind and keeps the shipped member.
    EXPECT_FALSE(fs::exists(fs::path(db.dir()) / "backup"));

    // Status 2 is the usage error: --backup with no target, and --backup together with a
    // statement.
    EXPECT_EQ(sql(db.dbPath(), "--backup").status, 2);
    EXPECT_EQ(sql(db.dbPath(), "--backup a.db " + shellQuote("SELECT 1")).status, 2);
}

} // namespace
