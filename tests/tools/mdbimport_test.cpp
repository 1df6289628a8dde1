// Bringing an older installation's Access member database in: a file made
// by the test writer (tests/support/jetwriter.py) is imported and every
// row compared with what the library's own mdb-export prints; refusals
// leave nothing behind.
#include "amount.h"
#include "dataservice.h"
#include "mdbimport.h"
#include "sqltoolrun.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using tallyon::test::shellQuote;

std::string run(const std::string &cmd)
{
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    while (std::size_t n = std::fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    pclose(p);
    return out;
}

void writeFixture(const std::string &kind, const std::string &path, const std::string &extra = "")
{
    const std::string cmd = "python3 " + shellQuote(TALLYON_JETWRITER) + " " + kind + " " + shellQuote(path) + " " + extra;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
}

/// A field of mdb-export's CSV: its text and whether it was quoted (a text
/// column) or bare (a number, or empty for NULL).
struct Field {
    std::string text;
    bool quoted = false;
};

std::vector<std::vector<Field>> parseCsv(const std::string &csv)
{
    std::vector<std::vector<Field>> rows(1);
    Field f;
    bool inQuotes = false;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (inQuotes) {
            if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
                f.text += '"';
                ++i;
            } else if (c == '"') {
                inQuotes = false;
            } else {
                f.text += c;
            }
        } else if (c == '"') {
            inQuotes = true;
            f.quoted = true;
        } else if (c == ',') {
            rows.back().push_back(f);
            f = {};
        } else if (c == '\n') {
            rows.back().push_back(f);
            f = {};
            rows.emplace_back();
        } else {
            f.text += c;
        }
    }
    if (rows.back().empty())
        rows.pop_back();
    return rows;
}

class MdbImport : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        char tmpl[] = "/tmp/tallyon-mdbimport-XXXXXX";
        s_dir = mkdtemp(tmpl);
        s_mdb = s_dir + "/allDATA.mdb";
        writeFixture("members", s_mdb, "--members 40 --bills 10000");
        s_db = s_dir + "/imported/allDATA.db";
        fs::create_directories(s_dir + "/imported");
        s_result = tallyon::mdbimport::importFile(s_mdb, s_db);
    }
    static void TearDownTestSuite() { fs::remove_all(s_dir); }

    void SetUp() override
    {
        char tmpl[] = "/tmp/tallyon-mdbimport-case-XXXXXX";
        m_dir = mkdtemp(tmpl);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    static std::string s_dir, s_mdb, s_db;
    static tallyon::mdbimport::Result s_result;
    std::string m_dir;
};
std::string MdbImport::s_dir, MdbImport::s_mdb, MdbImport::s_db;
tallyon::mdbimport::Result MdbImport::s_result;

TEST_F(MdbImport, TheLibraryReadsTheWrittenFile)
{
    EXPECT_EQ(run("mdb-tables -1 " + shellQuote(s_mdb)),
              "wxVIPcard\nwxconsumer\nwxrecharge\nwxNotes\nwxVIPclass\nWXuser\nWXaccesscode\nWXloginlog\n"
              "dbSysvalue\nDBgrid\nOldRemarks\n");
    const auto rows = parseCsv(run("mdb-export " + shellQuote(s_mdb) + " wxNotes"));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2][2].text, "普通洗车");
    EXPECT_EQ(rows[2][3].text, "25.5");
}

// Every row of every table the program keeps equals what mdb-export prints,
// column by column by name; dates before 1900, which mdb-export cannot
// print, are held against the values the writer was given.
TEST_F(MdbImport, EveryRowEqualsWhatTheLibraryExports)
{
    ASSERT_TRUE(s_result.ok()) << s_result.message;
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(s_db.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const std::vector<std::string> tables = {"wxVIPcard", "wxconsumer", "wxrecharge", "wxNotes", "wxVIPclass",
                                             "WXuser", "WXaccesscode", "WXloginlog", "dbSysvalue", "DBgrid"};
    long long compared = 0;
    int before1900 = 0;
    for (const std::string &table : tables) {
        const auto csv = parseCsv(run("mdb-export -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' " + shellQuote(s_mdb)
                                      + " " + table));
        ASSERT_FALSE(csv.empty()) << table;
        const std::vector<Field> &header = csv[0];
        std::string cols;
        std::vector<std::size_t> kept;
        for (std::size_t i = 0; i < header.size(); ++i) {
            if (header[i].text == "cus_birthday")
                continue; // listed in the report, not kept
            cols += (cols.empty() ? "" : ", ") + header[i].text;
            kept.push_back(i);
        }
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, ("SELECT " + cols + " FROM " + table + " ORDER BY row_id").c_str(), -1, &st,
                                     nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(db);
        std::size_t r = 1;
        while (sqlite3_step(st) == SQLITE_ROW) {
            ASSERT_LT(r, csv.size()) << table << ": more rows than exported";
            const std::vector<Field> &row = csv[r];
            ASSERT_EQ(row.size(), header.size()) << table << " row " << r;
            for (std::size_t k = 0; k < kept.size(); ++k) {
                const Field &f = row[kept[k]];
                const int c = static_cast<int>(k);
                const std::string where = table + " row " + std::to_string(r) + " " + header[kept[k]].text;
                const int type = sqlite3_column_type(st, c);
                if (!f.quoted && f.text.empty()) {
                    // mdb-export prints NULL and an empty text alike; the
                    // checks below tell them apart.
                    const bool emptyText = type == SQLITE_TEXT && sqlite3_column_bytes(st, c) == 0;
                    EXPECT_TRUE(type == SQLITE_NULL || emptyText) << where;
                } else if (!f.quoted) {
                    ASSERT_NE(type, SQLITE_NULL) << where;
                    // Bare numbers: exact, currency to the last of its 4 places.
                    EXPECT_EQ(sqlite3_column_double(st, c), std::stod(f.text)) << where << " " << f.text;
                } else {
                    ASSERT_EQ(type, SQLITE_TEXT) << where;
                    const std::string got = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
                    if (f.text.rfind("1900-01-00", 0) == 0) {
                        EXPECT_LT(got, "1899-12-30") << where;
                        ++before1900;
                    } else {
                        EXPECT_EQ(got, f.text) << where;
                    }
                }
                ++compared;
            }
            ++r;
        }
        sqlite3_finalize(st);
        EXPECT_EQ(r, csv.size()) << table << ": fewer rows than exported";
    }
    EXPECT_GT(compared, 100000);
    EXPECT_GT(before1900, 100);

    // The dates before 1900 as the writer was given them, and one after 2038.
    const std::vector<std::pair<std::string, std::string>> dates = {
        {"SELECT regdate FROM wxVIPcard WHERE row_id = 2", "1850-06-15 08:30:05"},
        {"SELECT ywd_date FROM wxconsumer WHERE row_id = 10", "1890-01-01 00:00:00"},
        {"SELECT ywd_date FROM wxconsumer WHERE row_id = 11", "1891-02-02 01:01:01"},
        {"SELECT ywd_date FROM wxrecharge WHERE row_id = 5", "1899-12-30 00:00:00"},
        {"SELECT ywd_date FROM wxrecharge WHERE row_id = 6", "2039-01-19 03:14:08"},
        {"SELECT regdate FROM wxVIPcard WHERE row_id = 5", "2045-12-31 23:59:59"},
        // An empty text stays empty, a NULL stays NULL.
        {"SELECT (cus_addr IS NULL) || '/' || cus_addr FROM wxVIPcard WHERE row_id = 2", "0/"},
        {"SELECT coalesce(nickname, 'NULL') FROM wxVIPcard WHERE row_id = 2", "NULL"},
        {"SELECT cus_name FROM wxVIPcard WHERE row_id = 17", "钱七\n二行"},
    };
    for (const auto &[sql, want] : dates) {
        sqlite3_stmt *st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
        ASSERT_EQ(sqlite3_step(st), SQLITE_ROW) << sql;
        EXPECT_EQ(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)), want) << sql;
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
}

// The report: rows per table, what was left out and why, and the ledger
// check as information; the balances themselves stay as they were read.
TEST_F(MdbImport, ReportListsWhatWasLeftOutAndTheLedgerMismatches)
{
    ASSERT_TRUE(s_result.ok()) << s_result.message;
    const auto &rep = s_result.report;
    std::map<std::string, std::pair<long long, long long>> counts;
    for (const auto &t : rep.tables)
        counts[t.source] = {t.read, t.written};
    EXPECT_EQ(counts["wxconsumer"], (std::pair<long long, long long>{10000, 10000}));
    EXPECT_EQ(counts["wxVIPcard"], (std::pair<long long, long long>{41, 41}));
    EXPECT_TRUE(rep.missingTables.empty());
    const std::string text = rep.text();
    EXPECT_NE(text.find("wxconsumer\t10000\t10000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("未导入的表：OldRemarks（本程序没有这张表）"), std::string::npos) << text;
    EXPECT_NE(text.find("未导入的列：wxVIPcard.cus_birthday（本程序没有这一列）"), std::string::npos) << text;
    EXPECT_EQ(rep.membersChecked, 40);
    ASSERT_EQ(rep.mismatches.size(), 2u);
    EXPECT_EQ(rep.mismatches[0].wxid, "wx00001");
    EXPECT_EQ(rep.mismatches[1].wxid, "wx00003");
    EXPECT_EQ(rep.mismatches[0].balance - (rep.mismatches[0].recharges - rep.mismatches[0].bills), 1234);
    EXPECT_NE(text.find("差额 0.1234"), std::string::npos) << text;
    // Not "fixed": the balance is the one the file holds.
    const std::string exported = run("mdb-export " + shellQuote(s_mdb) + " wxVIPcard | grep '\"wx00001\"'");
    EXPECT_NE(exported.find(tallyon::Amount::fromUnits(rep.mismatches[0].balance).text()), std::string::npos)
        << exported;
}

// The imported file is the program's database: keys kept, and a new row
// through the data service gets a key past every key the old file used.
TEST_F(MdbImport, RowIdsAreKeptAndANewRowGetsAFreshKey)
{
    ASSERT_TRUE(s_result.ok()) << s_result.message;
    char tmpl[] = "/tmp/tallyon-mdbimport-keys-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    fs::copy_file(s_db, dir + "/allDATA.db");
    tallyon::DataServiceFactory factory(dir);
    ASSERT_EQ(factory.databasePath(), dir + "/allDATA.db");
    auto service = factory.create();
    ASSERT_TRUE(service->isOpen());
    // Bills 10..10009 were imported; the next is 10010.
    EXPECT_EQ(service->insertrow("INSERT INTO wxconsumer(wxid, amount) VALUES ('wx00001', 1)"), 10010);
    // The member table's definition says the old program gave keys up to
    // 199 (deleted rows included): 200 is the next.
    EXPECT_EQ(service->insertrow("INSERT INTO wxVIPcard(wxid, cus_name) VALUES ('wxnew', '新会员')"), 200);
    EXPECT_EQ(service->insertrow("INSERT INTO WXaccesscode(msg, accesscode) VALUES ('二维码凭证', 222222)"), 101);
    service.reset();
    fs::remove_all(dir);
}

struct Refused {
    const char *name;
    /// Makes the source file in dir; returns its path.
    std::string (*make)(const std::string &dir);
    const char *says;
};

std::string writeKind(const std::string &dir, const std::string &kind)
{
    const std::string path = dir + "/old.mdb";
    writeFixture(kind, path, "--members 5 --bills 600");
    return path;
}

/// The member fixture with bytes changed at offset (or cut at size).
std::string damaged(const std::string &dir, std::uint64_t offset, const std::string &bytes, std::uint64_t cutAt = 0)
{
    const std::string path = writeKind(dir, "members");
    if (cutAt) {
        fs::resize_file(path, cutAt);
    } else {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(offset));
        f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return path;
}

const Refused kRefused[] = {
    {"NotAnAccessFile",
     [](const std::string &dir) {
         std::ofstream(dir + "/old.mdb") << "row_id,wxid\n1,0000\n";
         return dir + "/old.mdb";
     },
     "不是 Access 数据库文件"},
    {"EmptyFile",
     [](const std::string &dir) {
         std::ofstream(dir + "/old.mdb").flush();
         return dir + "/old.mdb";
     },
     "不是 Access 数据库文件"},
    {"WithoutMemberTables", [](const std::string &dir) { return writeKind(dir, "foreign"); }, "没有会员表"},
    {"Jet3", [](const std::string &dir) { return writeKind(dir, "jet3"); }, "Access 97"},
    {"Encrypted", [](const std::string &dir) { return writeKind(dir, "encrypted"); }, "已加密"},
    {"CutInsideAPage", [](const std::string &dir) { return damaged(dir, 0, "", 4096 * 9 + 1000); }, "不完整"},
    // Cut at a page boundary: the table definitions promise rows that are gone.
    {"CutAtAPage", [](const std::string &dir) { return damaged(dir, 0, "", 4096 * 12); }, "损坏"},
    // The catalog's definition page overwritten.
    {"CatalogPageOverwritten",
     [](const std::string &dir) { return damaged(dir, 4096 * 2, std::string(4096, '\xA5')); }, "损坏"},
    // A data page of the bills overwritten with noise.
    {"BillPageOverwritten",
     [](const std::string &dir) {
         std::string noise(4096, '\0');
         for (std::size_t i = 0; i < noise.size(); ++i)
             noise[i] = static_cast<char>((i * 7919 + 13) & 0xFF);
         noise[0] = 1;
         return damaged(dir, 4096 * 12, noise);
     },
     "损坏"},
};

class MdbImportRefusal : public ::testing::TestWithParam<Refused> {};

// Through the tool, as a shop runs it: exit status 1, the reason, and
// neither the new file nor its partial copy left behind.
TEST_P(MdbImportRefusal, NothingIsWrittenAndTheReasonIsNamed)
{
    char tmpl[] = "/tmp/tallyon-mdbimport-bad-XXXXXX";
    const std::string dir = mkdtemp(tmpl);
    const std::string source = GetParam().make(dir);
    const std::string target = dir + "/new.db";
    const tallyon::test::ToolRun r =
        tallyon::test::runSqlTool("--import-mdb " + shellQuote(source) + " --db " + shellQuote(target));
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("导入被拒绝："), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(GetParam().says), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + ".partial"));
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Files, MdbImportRefusal, ::testing::ValuesIn(kRefused),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(MdbImport, AnExistingTargetIsNeverWrittenOver)
{
    const std::string target = m_dir + "/allDATA.db";
    std::ofstream(target) << "the shop's current data";
    const tallyon::test::ToolRun r =
        tallyon::test::runSqlTool("--db " + shellQuote(target) + " --import-mdb " + shellQuote(s_mdb));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("目标文件已存在"), std::string::npos) << r.out;
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the shop's current data");
    EXPECT_FALSE(fs::exists(target + ".partial"));
}

// A file whose member table lacks the test row 0000 gets it, and the report
// says so; the other members keep their keys.
TEST_F(MdbImport, AMissingTestRowIsAdded)
{
    const std::string mdb = m_dir + "/old.mdb";
    writeFixture("members", mdb, "--members 3 --bills 10 --no-test-row");
    const std::string target = m_dir + "/new.db";
    const auto r = tallyon::mdbimport::importFile(mdb, target);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_NE(r.text.find("wxVIPcard：文件中没有测试行 0000，已补上"), std::string::npos) << r.text;
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(target.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT group_concat(row_id || ':' || wxid || ':' || cus_name, ' ') FROM "
                                     "(SELECT * FROM wxVIPcard ORDER BY row_id)",
                                 -1, &st, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)),
                 "2:wx00000:张三 5:wx00001:李四 8:wx00002:王五 200:0000:测试");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST_F(MdbImport, TheToolPrintsTheReport)
{
    const std::string target = m_dir + "/new.db";
    const tallyon::test::ToolRun r =
        tallyon::test::runSqlTool("--import-mdb " + shellQuote(s_mdb) + " --db " + shellQuote(target));
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(r.out.rfind("已导入 " + s_mdb + " 到 " + target + "\n表\t读取行数\t写入行数\n", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("余额与充值、消费不符 2 位"), std::string::npos) << r.out;
    EXPECT_TRUE(fs::exists(target));
    EXPECT_FALSE(fs::exists(target + ".partial"));
}

} // namespace
