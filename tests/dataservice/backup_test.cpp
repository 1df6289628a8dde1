// Backup and restore of the member database: consistent copies while
// another connection writes, refused targets and sources, restores seen by
// every open connection; the operator check and the log entry.
#include "backup.h"

#include "dataerror.h"
#include "dataservice.h"
#include "testdb.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace tallyon {
namespace {

namespace fs = std::filesystem;

// Reads the first cell of the first row as an integer. at() throws if the query returns no rows.
long long count(DataService &service, const std::string &table)
{
    return valueToInt(service.query("SELECT COUNT(*) FROM " + table).rows.at(0).at(0));
}

long long countIn(const std::string &path, const std::string &table)
{
    // A separate service on the file, closed on return. Opening it turns on WAL, so raw header
    // bytes must be read before this is called.
    DataService service(path);
    return count(service, table);
}

std::vector<std::string> filesIn(const fs::path &folder)
{
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // Sorted so the comparisons do not depend on the order the directory lists its entries.
    std::sort(names.begin(), names.end());
    return names;
}

std::string readAll(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeAll(const std::string &path, const std::string &bytes)
{
    // The temporary stream creates or truncates the file, writes in binary and closes at the end
    // of the statement.
    std::ofstream(path, std::ios::binary) << bytes;
}

class Backup : public ::testing::Test {
protected:
    // The scratch database gets three member rows here. Tests expect four, so the database already
    // holds one.
    void SetUp() override
    {
        service = db.open();
        ASSERT_TRUE(service->isOpen()) << service->openError();
        out = fs::path(db.dir()) / "out";
        fs::create_directory(out);
        for (int i = 0; i < 3; ++i)
            service->execute("INSERT INTO wxVIPcard(wxid, cus_name) VALUES('m" + std::to_string(i) + "', 'member')");
    }

    test::TestDb db;
    std::unique_ptr<DataService> service;
    fs::path out;
};

TEST(BackupName, IsAllDataWithTheMomentToTheSecond)
{
    // The name is zero-padded to fixed width. For example, {2027,1,1,0,0,0} becomes
    // "allDATA_20270101_000000.db".
    EXPECT_EQ(backup::backupFileName({2026, 12, 12, 23, 5, 9}), "allDATA_20261212_230509.db");
    EXPECT_EQ(backup::backupFileName({2027, 1, 1, 0, 0, 0}), "allDATA_20270101_000000.db");
}

TEST_F(Backup, WritesAStandaloneCheckedCopyAndNothingElse)
{
    const std::string target = (out / "allDATA_20261212_230509.db").string();
    const backup::Result r = backup::backupDatabase(*service, target);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(r.path, target);
    // Only the backup itself: no temporary file, no journal, no WAL beside it.
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"allDATA_20261212_230509.db"});
    // A backup must not depend on a -wal file: its header says "rollback".
    // (Read before anything opens it: a data service turns on WAL.)
    const std::string bytes = readAll(target);
    ASSERT_GT(bytes.size(), 20u);
    // In the SQLite header, bytes 18 and 19 are the write and read format versions: 1 is rollback
    // journal, 2 is WAL.
    EXPECT_EQ(static_cast<int>(bytes[18]), 1);
    EXPECT_EQ(static_cast<int>(bytes[19]), 1);
    EXPECT_TRUE(backup::checkBackupFile(target).ok());
    EXPECT_EQ(countIn(target, "wxVIPcard"), 4);
}

TEST_F(Backup, ReplacesAnExistingFileOnlyWhenTheCopySucceeds)
{
    const std::string target = (out / "old.db").string();
    // The existing file is not a database. It is replaced only because the copy succeeded.
    writeAll(target, "previous backup");
    ASSERT_TRUE(backup::backupDatabase(*service, target).ok());
    EXPECT_EQ(countIn(target, "wxVIPcard"), 4);

    // Over the live database itself: refused, and the database still works.
    const backup::Result self = backup::backupDatabase(*service, db.dbPath());
    // Backing up over the live file returns Failed, and the next line shows the live data still
    // reads 4 members.
    EXPECT_EQ(self.outcome, backup::Outcome::Failed);
    EXPECT_EQ(count(*service, "wxVIPcard"), 4);
}

TEST_F(Backup, RefusesAMissingOrReadOnlyFolderWithoutWritingAnything)
{
    const backup::Result missing = backup::backupDatabase(*service, (out / "nosuch" / "a.db").string());
    EXPECT_EQ(missing.outcome, backup::Outcome::FolderMissing) << missing.message;
    // The out folder stays empty: no partial file or temporary is left behind.
    EXPECT_TRUE(filesIn(out).empty());

    // The super-user writes through folder permissions; /sys refuses even him.
    fs::path locked = out / "locked";
    // Root ignores folder permission bits, so it is tested against /sys instead. Other users get a
    // folder with read and search permission but no write permission.
    if (geteuid() == 0) {
        locked = "/sys";
    } else {
        fs::create_directory(locked);
        fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
    }
    const backup::Result denied = backup::backupDatabase(*service, (locked / "a.db").string());
    EXPECT_EQ(denied.outcome, backup::Outcome::NotWritable) << denied.message;
    EXPECT_FALSE(fs::exists(locked / "a.db"));
    if (locked != "/sys") {
        EXPECT_TRUE(filesIn(locked).empty());
        // Write permission is restored so the scratch directory can be removed.
        fs::permissions(locked, fs::perms::owner_all);
    }
}

TEST_F(Backup, HoldsACommittedStateWhileAnotherConnectionWritesInALoop)
{
    // The writer adds a bill and a recharge in one transaction each time:
    // every committed state has as many bills as recharges.
    std::atomic<bool> stop{false};
    std::atomic<int> commits{0};
    std::thread writer([&] {
        // The writer uses its own connection, so the backups read while another connection
        // commits.
        auto w = db.open();
        while (!stop) {
            w->transaction([&] {
                w->execute("INSERT INTO wxconsumer(wxid, amount, ywd_date) VALUES('w', 1, '2026-01-01')");
                w->execute("INSERT INTO wxrecharge(wxid, amount, ywd_date) VALUES('w', 1, '2026-01-01')");
            });
            ++commits;
        }
    });
    // Backups start only after five commits, so they overlap active writing.
    while (commits < 5)
        std::this_thread::yield();

    long long previous = 0;
    for (int i = 0; i < 6; ++i) {
        const std::string target = (out / ("b" + std::to_string(i) + ".db")).string();
        const backup::Result r = backup::backupDatabase(*service, target);
        ASSERT_TRUE(r.ok()) << r.message;
        EXPECT_TRUE(backup::checkBackupFile(target).ok());
        const long long bills = countIn(target, "wxconsumer");
        // Equal bill and recharge counts show each copy ends on a commit boundary. The
        // non-decreasing check shows later copies never go back.
        EXPECT_EQ(countIn(target, "wxrecharge"), bills) << "backup " << i;
        EXPECT_GE(bills, previous);
        previous = bills;
    }
    stop = true;
    writer.join();
    EXPECT_GT(previous, 0);
}

TEST_F(Backup, LeavesOutWhatIsNotCommitted)
{
    auto writer = db.open();
    const std::string target = (out / "during.db").string();
    writer->transaction([&] {
        writer->execute("INSERT INTO wxVIPcard(wxid, cus_name) VALUES('pending', 'x')");
        // The copy is taken while the other connection holds an uncommitted insert. ASSERT here
        // returns only from the lambda.
        ASSERT_TRUE(backup::backupDatabase(*service, target).ok());
    });
    // After commit the live database has 5 members, while the copy made mid-transaction has 4.
    EXPECT_EQ(count(*service, "wxVIPcard"), 5);
    EXPECT_EQ(countIn(target, "wxVIPcard"), 4);
}

TEST_F(Backup, RestoreBringsBackTheRowsForEveryOpenConnection)
{
    const std::string saved = (out / "saved.db").string();
    ASSERT_TRUE(backup::backupDatabase(*service, saved).ok());
    // Opened before the restore, so the test shows already-open connections see the restored rows.
    auto other = db.open(); // opened before the restore, like the screens' instances
    service->execute("DELETE FROM wxVIPcard");
    service->execute("INSERT INTO wxconsumer(wxid, amount) VALUES('later', 5)");
    ASSERT_EQ(count(*other, "wxVIPcard"), 0);

    const std::string safety = (out / "safety").string();
    // The safety folder receives a copy of the data being replaced. Its path comes back in r.path.
    const backup::Result r = backup::restoreDatabase(*service, saved, safety);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_EQ(count(*service, "wxVIPcard"), 4);
    EXPECT_EQ(count(*other, "wxVIPcard"), 4);
    EXPECT_EQ(count(*other, "wxconsumer"), 0);
    // The data it replaced were kept first.
    ASSERT_FALSE(r.path.empty());
    EXPECT_EQ(fs::path(r.path).parent_path(), fs::path(safety));
    // The safety copy holds the replaced state: no members and the one 'later' bill.
    EXPECT_EQ(countIn(r.path, "wxVIPcard"), 0);
    EXPECT_EQ(countIn(r.path, "wxconsumer"), 1);
    // The live file is still a working WAL database.
    EXPECT_EQ(valueToText(other->query("PRAGMA journal_mode").rows.at(0).at(0)), "wal");
    // execute returns the number of changed rows. The new member reaches the other connection, for
    // 5 in all.
    EXPECT_EQ(other->execute("INSERT INTO wxVIPcard(wxid) VALUES('after')"), 1);
    EXPECT_EQ(count(*service, "wxVIPcard"), 5);
}

TEST_F(Backup, RestoreRefusesBadFilesAndLeavesTheDataAlone)
{
    const std::string good = (out / "good.db").string();
    ASSERT_TRUE(backup::backupDatabase(*service, good).ok());
    const std::string bytes = readAll(good);

    const std::string text = (out / "notes.txt").string();
    writeAll(text, "this is not a database, just some notes\n");
    const std::string empty = (out / "empty.db").string();
    writeAll(empty, "");
    const std::string truncated = (out / "truncated.db").string();
    // Half of a valid backup keeps a valid header but lacks pages, which is reported as Damaged,
    // not NotADatabase.
    writeAll(truncated, bytes.substr(0, bytes.size() / 2));
    const std::string foreign = (out / "foreign.db").string();
    {
        // A real SQLite file holding only an unrelated table. This is the ForeignDatabase case.
        // The raw API's return codes are not checked.
        sqlite3 *f = nullptr;
        sqlite3_open(foreign.c_str(), &f);
        sqlite3_exec(f, "CREATE TABLE photos(id INTEGER PRIMARY KEY, name TEXT); INSERT INTO photos VALUES(1,'a');",
                     nullptr, nullptr, nullptr);
        sqlite3_close(f);
    }

    struct Case {
        std::string path;
        backup::Outcome expected;
    };
    const std::vector<Case> cases = {
        {(out / "missing.db").string(), backup::Outcome::NotFound},
        {text, backup::Outcome::NotADatabase},
        {empty, backup::Outcome::NotADatabase},
        {truncated, backup::Outcome::Damaged},
        {foreign, backup::Outcome::ForeignDatabase},
    };
    service->execute("INSERT INTO wxconsumer(wxid, amount) VALUES('kept', 5)");
    const std::string safety = (out / "safety").string();
    // checkBackupFile and restoreDatabase must agree on each outcome, give a message, and leave
    // the 4 members and 1 bill in place.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(backup::checkBackupFile(c.path).outcome, c.expected);
        const backup::Result r = backup::restoreDatabase(*service, c.path, safety);
        EXPECT_EQ(r.outcome, c.expected) << r.message;
        EXPECT_FALSE(r.message.empty());
        EXPECT_EQ(count(*service, "wxVIPcard"), 4);
        EXPECT_EQ(count(*service, "wxconsumer"), 1);
    }
    // Refused before anything was copied: no safety copy either.
    EXPECT_FALSE(fs::exists(safety));
}

TEST_F(Backup, OnlyAnActiveOperatorApproves)
{
    service->execute("INSERT INTO WXuser(wxid, invalid) VALUES('o_active', 0)");
    service->execute("INSERT INTO WXuser(wxid, invalid) VALUES('o_off', 1)");
    // 'a''b' is SQL quoting for the stored identifier a'b.
    service->execute("INSERT INTO WXuser(wxid, invalid) VALUES('a''b', 0)");
    service->execute("INSERT INTO WXuser(wxid, invalid) VALUES('o_null', NULL)");
    struct Case {
        const char *wxid;
        bool approves;
    };
    const Case cases[] = {
        {"o_active", true},
        {"o_off", false},
        {"o_null", false},
        {"o_unknown", false},
        {"", false},
        {"a'b", true}, // a quote is part of the identifier, not of the statement
        {"x' OR '1'='1", false},
        {"o_active ", false},
    };
    // Only invalid = 0 approves. A NULL, 1, unknown, empty or space-padded wxid does not.
    // Identifiers are matched exactly as text.
    for (const Case &c : cases)
        EXPECT_EQ(backup::isActiveOperator(*service, c.wxid), c.approves) << '"' << c.wxid << '"';
}

TEST_F(Backup, LogEntryKeepsTheTextsAsGiven)
{
    backup::writeLogEntry(*service, "备份数据库", "o_'quote");
    const DataPacket p = service->query("SELECT eventmsg, wxid, eventtype FROM WXloginlog");
    ASSERT_EQ(p.rows.size(), 1u);
    EXPECT_EQ(valueToText(p.rows[0][0]), "备份数据库");
    EXPECT_EQ(valueToText(p.rows[0][1]), "o_'quote");
    // eventtype is written as a single space.
    EXPECT_EQ(valueToText(p.rows[0][2]), " ");
}

} // namespace
} // namespace tallyon
