// tallyon-sql --copy-to / --copy-from as an administrator moving a shop runs
// them, against the tests' PostgreSQL server: exit status, messages, targets
// that are refused, and the file's backup refused on a server.
#include "dataservice.h"
#include "pgconnection.h"
#include "pgfixture.h"
#include "schema.h"
#include "sqltoolrun.h"
#include "testdb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace tallyon {
namespace {

namespace fs = std::filesystem;
using test::PgCluster;
using test::PgTestDb;
using test::TestDb;
using test::ToolRun;
using test::shellQuote;
using test::runSqlTool;


/// A new, empty database on the tests' server, dropped at the end.
class EmptyServerDb {
public:
    // The database is created from template0 with UTF8 encoding and C collation. Its public schema
    // starts with no objects, which the refusal test checks at its end as empty.objects() == 0.
    EmptyServerDb() : m_name(PgTestDb::freshName())
    {
        PgTestDb::admin("CREATE DATABASE " + m_name
                        + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
    }
    // WITH (FORCE) drops the database even while connections to it remain open.
    ~EmptyServerDb() { PgTestDb::admin("DROP DATABASE IF EXISTS " + m_name + " WITH (FORCE)"); }
    // Copying is deleted because two objects owning one name would drop the same database twice.
    EmptyServerDb(const EmptyServerDb &) = delete;
    EmptyServerDb &operator=(const EmptyServerDb &) = delete;

    std::string conninfo() const { return PgCluster::instance().conninfo(m_name); }
    /// The number of tables, sequences and views in its public schema.
    long long objects() const
    {
        PgConnection pg(conninfo(), false);
        // Counts the pg_class entries in public other than indexes (relkind 'i'). A table with a
        // primary key therefore counts once: the foreign database's orders table gives 1, not 2.
        return valueToInt(
            pg.exec("SELECT count(*) FROM pg_class WHERE relnamespace = to_regnamespace('public') AND relkind <> 'i'")
                .value(0, 0));
    }

private:
    std::string m_name;
};

/// Every table of the schema as the tool prints it, read with --db FILE or
/// --pg CONNINFO.
std::string printedTables(const std::string &where)
{
    // Concatenates the tool's output for every schema table. Ordering each table by row_id lets
    // the output of a file and of a server be compared byte for byte.
    std::string out;
    for (const schema::Table &t : schema::tables())
        out += runSqlTool(where + " " + shellQuote("SELECT * FROM " + std::string(t.name) + " ORDER BY row_id")).out;
    return out;
}

long long rowCount(const std::string &dbPath)
{
    // Sums COUNT(*) over every schema table through DataService. This total is the number the tool
    // prints as "N rows copied".
    DataService service(dbPath);
    long long n = 0;
    for (const schema::Table &t : schema::tables())
        n += valueToInt(service.query("SELECT COUNT(*) FROM " + std::string(t.name)).rows.at(0).at(0));
    return n;
}

TEST(SqlToolCopy, CopyToThenCopyFromGivesTheSameTablesThroughTheCommandLine)
{
    const TestDb original;
    {
        auto s = original.open();
        s->execute("INSERT INTO wxVIPcard(wxid,cus_name,balances,regdate) VALUES"
                   "('wx-1','张三',70.5,'2026-02-28 23:59:59')");
        s->execute("INSERT INTO wxconsumer(wxid,cus_name,descript,amount,ywd_date,presum) VALUES"
                   "('wx-1','张三','洗车(1次*30元);',30,'2025-12-31 10:00:00',100.5)");
    }
    // Taken before any copy; the same string is expected in the messages of both directions.
    const std::string rows = std::to_string(rowCount(original.dbPath()));
    const EmptyServerDb server;

    // For --copy-to, --db is the source file and the conninfo is the target server.
    const ToolRun to = runSqlTool("--db " + shellQuote(original.dbPath()) + " --copy-to " + shellQuote(server.conninfo()));
    EXPECT_EQ(to.status, 0) << to.out;
    EXPECT_EQ(to.out, rows + " rows copied from " + original.dbPath() + "\n");
    // The server's tables as the tool prints them are the file's.
    const std::string onFile = printedTables("--db " + shellQuote(original.dbPath()));
    EXPECT_EQ(printedTables("--pg " + shellQuote(server.conninfo())), onFile);

    const TestDb scratch;
    const std::string back = scratch.dir() + "/moved.db";
    // For --copy-from, --db names a file that does not exist yet, and the server is the source.
    const ToolRun from = runSqlTool("--db " + shellQuote(back) + " --copy-from " + shellQuote(server.conninfo()));
    EXPECT_EQ(from.status, 0) << from.out;
    EXPECT_EQ(from.out, rows + " rows copied into " + back + "\n");
    EXPECT_EQ(printedTables("--db " + shellQuote(back)), onFile);
    // A successful copy back leaves no .partial file next to the new database.
    EXPECT_FALSE(fs::exists(back + ".partial"));
}

TEST(SqlToolCopy, TargetsThatHoldSomethingOrCannotBeReachedAreRefused)
{
    const TestDb file;
    const std::string fileBefore = printedTables("--db " + shellQuote(file.dbPath()));
    const EmptyServerDb filled;
    // The filled database receives a real copy first, so it holds the program's tables. Its object
    // count is recorded so the test can show that the refused copy changed nothing.
    ASSERT_EQ(runSqlTool("--db " + shellQuote(file.dbPath()) + " --copy-to " + shellQuote(filled.conninfo())).status, 0);
    const long long filledObjects = filled.objects();
    const EmptyServerDb foreign;
    // The foreign database holds a single unrelated table, counted as one object at the end.
    PgConnection(foreign.conninfo(), false).exec("CREATE TABLE orders (id integer PRIMARY KEY)");
    const EmptyServerDb empty;
    const std::string junk = file.dir() + "/junk.db";
    std::ofstream{junk} << "not a database";
    // A host that starts with a slash is a Unix-socket directory for libpq. Here it is the test
    // folder with port 5999, which the refused cases expect to fail to connect.
    const std::string unreachable = "host=" + file.dir() + " port=5999 dbname=x";
    // Amounts no server column can hold: 10^15, an infinity, a text (the
    // shipped file's own member is row 1; the largest amount that fits
    // goes before the one that does not).
    // Written past the program, as an old file or another tool may hold them.
    auto rawSql = [](const TestDb &db, const char *sql) {
        // Writes through the sqlite3 C API directly, past the program's own checks. Any failure is
        // reported with SQLite's error message.
        sqlite3 *h = nullptr;
        ASSERT_EQ(sqlite3_open(db.dbPath().c_str(), &h), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(h);
        sqlite3_close(h);
    };
    const TestDb huge;
    // The shipped member is row_id 1, so w1 becomes row 2 and w2 row 3. 999999999999999.875 passes
    // and 1e15 is refused, which is why the expected message names row_id 3.
    rawSql(huge, "INSERT INTO wxVIPcard(wxid, cus_name, balances) VALUES('w1', '张三', 999999999999999.875), "
                 "('w2', '李四', 1e15)");
    const TestDb infinite;
    // 9e999 is too large for a double, so SQLite stores it as infinity, which the refusal prints
    // as inf.
    rawSql(infinite, "INSERT INTO wxVIPcard(wxid, cus_name, score) VALUES('w1', '张三', 9e999)");
    const TestDb text;
    // The text '12元' is quoted in the refusal as it is stored.
    rawSql(text, "INSERT INTO wxVIPcard(wxid, cus_name, balances) VALUES('w1', '张三', '12元')");

    // Only the start of the output is compared: past the given prefix, the text comes from the
    // server or the driver.
    struct Case {
        const char *what;
        std::string args;
        int status;
        std::string message; ///< the start of the output
    };
    const std::string db = "--db " + shellQuote(file.dbPath());
    // Several refusals aim at the same empty database. Since none may write anything, it must
    // still hold zero objects after the loop.
    const Case cases[] = {
        {"copy into a member database", db + " --copy-to " + shellQuote(filled.conninfo()), 1,
         "copy refused: The target database is not empty; copy into a new, empty database (createdb).\n"},
        {"copy into another program's database", db + " --copy-to " + shellQuote(foreign.conninfo()), 1,
         "copy refused: The target database is not empty"},
        {"copy of a file that is no database",
         "--db " + shellQuote(junk) + " --copy-to " + shellQuote(empty.conninfo()), 1,
         "copy refused: The database " + junk + " is not copied: "},
        {"copy to a server that does not answer", db + " --copy-to " + shellQuote(unreachable), 1,
         "copy refused: Cannot connect to the database server: "},
        {"copy of an amount of 10^15", "--db " + shellQuote(huge.dbPath()) + " --copy-to " + shellQuote(empty.conninfo()), 1,
         "copy refused: wxvipcard.balances of row_id 3 holds 1e+15, which is no amount of 4 decimal places below "
         "10^15; correct it, then copy again (nothing was copied).\n"},
        {"copy of an infinite amount",
         "--db " + shellQuote(infinite.dbPath()) + " --copy-to " + shellQuote(empty.conninfo()), 1,
         "copy refused: wxvipcard.score of row_id 2 holds inf, which is no amount"},
        {"copy of a text in an amount column",
         "--db " + shellQuote(text.dbPath()) + " --copy-to " + shellQuote(empty.conninfo()), 1,
         "copy refused: wxvipcard.balances of row_id 2 holds '12元', which is no amount"},
        {"copy back over an existing file", db + " --copy-from " + shellQuote(filled.conninfo()), 1,
         "copy refused: The file " + file.dbPath() + " exists; the copy is written to a new file only.\n"},
        {"copy back from another program's database",
         "--db " + shellQuote(file.dir() + "/new1.db") + " --copy-from " + shellQuote(foreign.conninfo()), 1,
         "copy refused: The database \""},
        {"copy back from a server that does not answer",
         "--db " + shellQuote(file.dir() + "/new2.db") + " --copy-from " + shellQuote(unreachable), 1,
         "copy refused: Cannot connect to the database server: "},
        {"copy back without a new file", "--copy-from " + shellQuote(filled.conninfo()), 2, "usage: tallyon-sql"},
        {"copy with a statement", db + " --copy-to " + shellQuote(empty.conninfo()) + " 'SELECT 1'", 2,
         "usage: tallyon-sql"},
    };
    for (const Case &c : cases) {
        const ToolRun r = runSqlTool(c.args);
        EXPECT_EQ(r.status, c.status) << c.what << ": " << r.out;
        // substr on an output shorter than the prefix returns the whole output, which then fails
        // the comparison; the full output is printed beside the case name.
        EXPECT_EQ(r.out.substr(0, c.message.size()), c.message) << c.what << ": " << r.out;
    }
    // Nothing was written on either side.
    EXPECT_EQ(printedTables("--db " + shellQuote(file.dbPath())), fileBefore);
    // The refused copy into the filled database must leave its object count as it was recorded
    // before the cases ran.
    EXPECT_EQ(filled.objects(), filledObjects);
    EXPECT_EQ(foreign.objects(), 1);
    EXPECT_EQ(empty.objects(), 0);
    // The refused copy-backs create neither their new file nor its .partial file.
    for (const char *name : {"/new1.db", "/new2.db", "/new1.db.partial", "/new2.db.partial"})
        EXPECT_FALSE(fs::exists(file.dir() + name)) << name;
}

TEST(SqlToolCopy, BackupAndRestoreOnAServerAreRefusedWithTheServersTools)
{
    const PgTestDb server;
    // --pg names the database, as it does for a statement; the scratch file
    // only keeps a faulty tool away from the program folder's database.
    const TestDb scratch;
    const std::string target = scratch.dir() + "/nightly.db";
    // Passes both --db and --pg; the backup and the restore are refused because --pg is given.
    const std::string onServer = "--db " + shellQuote(scratch.dbPath()) + " --pg " + shellQuote(server.conninfo());
    const std::string fileBefore = printedTables("--db " + shellQuote(scratch.dbPath()));
    const std::string message = "This operation works on the SQLite database file only; on a PostgreSQL server use "
                                "the server's own tools (pg_dump, pg_restore).\n";
    const ToolRun backup = runSqlTool(onServer + " --backup " + shellQuote(target));
    EXPECT_EQ(backup.status, 1);
    EXPECT_EQ(backup.out, "backup failed: " + message);
    // The refused backup writes no target file.
    EXPECT_FALSE(fs::exists(target));
    const TestDb other;
    const ToolRun restore = runSqlTool(onServer + " --restore " + shellQuote(other.dbPath()));
    EXPECT_EQ(restore.status, 1);
    EXPECT_EQ(restore.out, "restore refused: " + message);
    EXPECT_EQ(printedTables("--db " + shellQuote(scratch.dbPath())), fileBefore);
    // The refused restore leaves the scratch file's tables unchanged and creates no backup folder.
    EXPECT_FALSE(fs::exists(scratch.dir() + "/backup"));
}

} // namespace
} // namespace tallyon
