// Scan codes: issuing, verifying and finishing access codes on a scratch
// database, with the log rows and notices each call leaves behind.
#include "dataerror.h"
#include "dataservice.h"
#include "dataserviceinternals.h"
#include "sqlitebackend.h"
#include "statement.h"
#include "testdb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tallyon {
namespace {

using Notice = std::pair<int, std::string>;

// The frozen moment that freezeNow installs. The code rows below are stamped relative to it:
// "2024-05-01 11:50:01" is 9 minutes 59 seconds earlier.
constexpr const char *kFixedNow = "2024-05-01 12:00:00";

// The database's clock, frozen: the validity window is computed by Now() in
// the statement, so replacing the function on the connection fixes "now".
void freezeNow(sqlite3 *db)
{
    // The lambda captures nothing, so it converts to the plain function pointer that
    // sqlite3_create_function_v2 takes. Passing nullptr as the destructor means SQLite treats the
    // text as static. That holds because kFixedNow is a string literal.
    auto fixedNow = [](sqlite3_context *ctx, int, sqlite3_value **) {
        sqlite3_result_text(ctx, kFixedNow, -1, nullptr); // static text
    };
    // The function is registered with zero arguments on this connection only, replacing jet_now
    // for statements run through it. It must be called before the calls that compute the
    // ten-minute window. Tests that never call it stay on the real clock. ASSERT_EQ needs a void
    // function; a failure returns from freezeNow, not from the test.
    ASSERT_EQ(sqlite3_create_function_v2(db, "jet_now", 0, SQLITE_UTF8, nullptr, fixedNow, nullptr, nullptr, nullptr),
              SQLITE_OK);
}

// Each test gets a new scratch database. Notices are recorded as (kind as int, text) pairs so
// tests can compare them against plain literals such as {2, "wx-new"}.
class AccessCodeTest : public ::testing::Test {
protected:
    // This relies on the declaration order m_db, m_notices, m_service. The database and the notice
    // vector exist before m_db.open runs, and m_service is destroyed first, before the vector its
    // callback appends to.
    AccessCodeTest() : m_service(m_db.open([this](NoticeKind kind, const std::string &text) {
        m_notices.emplace_back(static_cast<int>(kind), text);
    }))
    {
    }

    // This is the service's own connection, so freezeNow, inserts and last_insert_rowid() all act
    // on the connection that verifycode and accesscode use.
    sqlite3 *db() { return fileConnection(*m_service); }

    // Used to clear WXloginlog between cases, so each case's log rows can be compared alone.
    void exec(const std::string &sql) { execRaw(db(), sql.c_str()); }

    void addUser(const std::string &wxid, const char *authid)
    {
        // authid is pasted into the SQL as text while wxid is bound. Callers therefore pass a
        // number literal or "NULL" for authid, and any quotes in wxid reach the table unchanged.
        Statement st = sqliteStatement(db(), std::string("INSERT INTO WXuser(wxid,authid) VALUES(?,") + authid + ")");
        st.bind(1, Value{wxid});
        st.run();
    }

    // A code row issued at accesstime with the given flags.
    void addCode(int code, const char *accesstime, int invalid = 0, int pass = 0)
    {
        // msg is set to the same text that accesscode() stores (checked in
        // IssuedCodesAreStoredInRangeAndVary), so these rows look like issued ones.
        Statement st = sqliteStatement(db(), "INSERT INTO WXaccesscode(msg,accesscode,accesstime,invalid,pass)"
                                            " VALUES('二维码凭证',?,?,?,?)");
        st.bind(1, Value{std::int64_t{code}});
        st.bind(2, Value{std::string(accesstime)});
        st.bind(3, Value{std::int64_t{invalid}});
        st.bind(4, Value{std::int64_t{pass}});
        st.run();
    }

    std::vector<Row> rows(const std::string &sql) { return sqliteStatement(db(), sql).readAll().rows; }

    // The third column, eventtype, holds the code text. logRow builds the expected rows in the
    // same column order.
    std::vector<Row> logRows() { return rows("SELECT eventmsg, wxid, eventtype FROM WXloginlog ORDER BY row_id"); }

    test::TestDb m_db;
    std::vector<Notice> m_notices;
    std::unique_ptr<DataService> m_service;
};

// All three values are text, so the code column is compared as text. For example, " 300005 " is
// expected as typed, not as the number 300005.
Row logRow(const std::string &event, const std::string &wxid, const std::string &code)
{
    return {Value{event}, Value{wxid}, Value{code}};
}

TEST_F(AccessCodeTest, IssuedCodesAreStoredInRangeAndVary)
{
    std::set<std::string> codes;
    // With 300 draws from 899999 values, the expected number of repeated pairs is about
    // 300·299/2/899999 ≈ 0.05. The threshold of 290 distinct codes therefore fails only on a
    // degenerate generator.
    for (int i = 0; i < 300; ++i) {
        const std::string code = m_service->accesscode();
        ASSERT_EQ(code.size(), 6u) << code;
        const int n = std::stoi(code);
        ASSERT_GE(n, 100000);
        ASSERT_LE(n, 999998);
        codes.insert(code);
    }
    // 300 uniform draws from 899999 values: a repeat is rare, many are a broken generator.
    EXPECT_GT(codes.size(), 290u);

    // Row_id descending with LIMIT 1 reads the last of the 300 codes issued. The checks expect
    // invalid 0, pass 0, a NULL wxid and a set accesstime.
    const auto stored = rows("SELECT msg, accesscode, invalid, pass, wxid, accesstime FROM WXaccesscode"
                             " ORDER BY row_id DESC LIMIT 1");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0][0], Value{std::string("二维码凭证")});
    EXPECT_EQ(stored[0][2], Value{std::int64_t{0}});
    EXPECT_EQ(stored[0][3], Value{std::int64_t{0}});
    EXPECT_TRUE(isNull(stored[0][4]));
    EXPECT_FALSE(isNull(stored[0][5]));
    EXPECT_TRUE(m_notices.empty());
}

TEST_F(AccessCodeTest, ReturnedCodeIsTheRowJustInserted)
{
    const std::string code = m_service->accesscode();
    // last_insert_rowid() is per connection. It names the accesscode() row only because db() is
    // the service's connection and nothing is inserted in between.
    const auto stored = rows("SELECT accesscode FROM WXaccesscode WHERE row_id = last_insert_rowid()");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(valueToText(stored[0][0]), code);
}

TEST_F(AccessCodeTest, FreshCodeIsAcceptedOnTheRealClock)
{
    const std::string code = m_service->accesscode();
    // Result 1 and notice kind 2 mark a new user waiting for confirmation. The log keeps the code
    // that was scanned.
    EXPECT_EQ(m_service->verifycode(code, "wx-new"), 1);
    EXPECT_EQ(m_notices, (std::vector<Notice>{{2, "wx-new"}}));
    EXPECT_EQ(logRows(), (std::vector<Row>{logRow("新用户扫码,等待确认", "wx-new", code)}));
}

TEST_F(AccessCodeTest, IdentifyCodesOnlyPostANotice)
{
    struct Case {
        std::string code;
        bool identify;
    };
    // For "-2", blanks or a tab around it still make it an identify code. For "-1" only the exact
    // text does: " -1" and "-1 " are handled as ordinary codes.
    const Case cases[] = {{"-1", true}, {"-2", true}, {" -2 ", true}, {"\t-2", true}, {" -1", false}, {"-1 ", false}};
    addUser("wx-known", "1");
    for (const Case &c : cases) {
        SCOPED_TRACE("'" + c.code + "'");
        m_notices.clear();
        exec("DELETE FROM WXloginlog");
        if (c.identify) {
            EXPECT_EQ(m_service->verifycode(c.code, "wx-known"), 0);
            EXPECT_EQ(m_notices, (std::vector<Notice>{{-1, "wx-known"}}));
            EXPECT_TRUE(logRows().empty());
        } else {
            // An ordinary code: the registered user signs in with it...
            EXPECT_EQ(m_service->verifycode(c.code, "wx-known"), 2);
            EXPECT_EQ(m_notices, (std::vector<Notice>{{1, "wx-known"}}));
            EXPECT_EQ(logRows(), (std::vector<Row>{logRow("用户扫码验证", "wx-known", c.code)}));
            // ...and a new user's number -1 matches no issued code.
            m_notices.clear();
            // An unregistered user's " -1" is read as the number -1, which matches no issued code.
            // The result is 0 with no notice.
            EXPECT_EQ(m_service->verifycode(c.code, "wx-stranger"), 0);
            EXPECT_TRUE(m_notices.empty());
        }
    }
}

TEST(AccessCode, IdentifyAndBlankFinishNeedNoDatabase)
{
    std::vector<Notice> notices;
    // The file lies in a missing folder, so the service stays closed. The checks below separate
    // the calls answered without a database from those that throw DataError.
    DataService closed("/nonexistent/allDATA.db", [&](NoticeKind kind, const std::string &text) {
        notices.emplace_back(static_cast<int>(kind), text);
    });
    ASSERT_FALSE(closed.isOpen());
    EXPECT_EQ(closed.verifycode("-1", "wx"), 0);
    EXPECT_EQ(notices, (std::vector<Notice>{{-1, "wx"}}));
    EXPECT_EQ(closed.finishcode("   ", "wx"), 0);
    EXPECT_THROW(closed.verifycode("123456", "wx"), DataError);
    EXPECT_THROW(closed.accesscode(), DataError);
}

TEST_F(AccessCodeTest, RegisteredUsersGetTheirAuthidWithAnyCode)
{
    struct Case {
        const char *authid;
        std::string code;
        int val;
        const char *event;
    };
    // A registered user's result comes from authid, whatever the code: "1" gives 2, "3" gives 3,
    // "0" and NULL give 0. Only code "0" logs the other event text.
    const Case cases[] = {
        {"1", "123456", 2, "用户扫码验证"},
        {"3", "1", 3, "用户扫码验证"},
        {"0", "777777", 0, "用户扫码验证"},
        {"NULL", "1", 0, "用户扫码验证"},
        {"1", "0", 2, "新用户确认注册"},
        {"5", "", 5, "用户扫码验证"},
        {"1", "not a number", 2, "用户扫码验证"}, // never parsed for a registered user
    };
    // The counter gives each case a new wxid, because the users added by earlier cases stay in
    // WXuser.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.authid) + " '" + c.code + "'");
        const std::string wxid = "wx-user-" + std::to_string(++n);
        addUser(wxid, c.authid);
        m_notices.clear();
        exec("DELETE FROM WXloginlog");
        EXPECT_EQ(m_service->verifycode(c.code, wxid), c.val);
        EXPECT_EQ(m_notices, (std::vector<Notice>{{1, wxid}}));
        EXPECT_EQ(logRows(), (std::vector<Row>{logRow(c.event, wxid, c.code)}));
    }
}

TEST_F(AccessCodeTest, NewUsersNeedAValidCodeWithinTenMinutes)
{
    freezeNow(db());
    struct Case {
        const char *what;
        std::string code;
        int val;
    };
    // The "exactly 10 minutes" row being refused shows the window is strict: an age of 599 seconds
    // passes, 600 does not.
    addCode(300001, "2024-05-01 11:50:01");          // 9 minutes 59 seconds old
    addCode(300002, "2024-05-01 11:50:00");          // exactly 10 minutes old
    addCode(300003, "2024-05-01 11:59:00", 0, 1);    // used
    addCode(300004, "2024-05-01 11:59:00", 1, 0);    // invalidated
    addCode(300005, "2024-05-01 11:59:59");
    // Blank, empty, zero and out-of-range text all return 0 without throwing. Surrounding blanks
    // and "+0300005" read as 300005.
    const Case cases[] = {
        {"younger than 10 minutes", "300001", 1},
        {"exactly 10 minutes", "300002", 0},
        {"used", "300003", 0},
        {"invalidated", "300004", 0},
        {"never issued", "399999", 0},
        {"blank", "  ", 0},
        {"empty", "", 0},
        {"zero", "0", 0},
        {"blanks around the number", " 300005 ", 1},
        {"leading zero and sign", "+0300005", 1},
        {"far too large to be a code", "99999999999999999999999", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        m_notices.clear();
        exec("DELETE FROM WXloginlog");
        EXPECT_EQ(m_service->verifycode(c.code, "wx-new"), c.val);
        if (c.val == 1) {
            EXPECT_EQ(m_notices, (std::vector<Notice>{{2, "wx-new"}}));
            EXPECT_EQ(logRows(), (std::vector<Row>{logRow("新用户扫码,等待确认", "wx-new", c.code)}));
        } else {
            EXPECT_TRUE(m_notices.empty());
            EXPECT_TRUE(logRows().empty());
        }
    }
    // Verifying does not use the code up.
    EXPECT_EQ(m_service->verifycode("300001", "wx-other"), 1);
}

TEST_F(AccessCodeTest, CodesThatAreNotNumbersFailAndWriteNothing)
{
    addCode(400001, "2999-01-01 00:00:00");
    // Each const char* in the list becomes a fresh std::string for SCOPED_TRACE and the calls.
    for (const std::string code : {"abc", "400001 OR 1=1", "1.5", "400001;", "4e5", "--", "0x10", "1 2"}) {
        SCOPED_TRACE(code);
        m_notices.clear();
        try {
            m_service->verifycode(code, "wx-new");
            ADD_FAILURE() << "verifycode accepted the code";
        } catch (const DataError &e) {
            // Text that is not a whole number fails before any row is read or written. The rest of
            // this loop checks that no notice, log row or code change appears.
            EXPECT_NE(std::string(e.what()).find("not a whole number"), std::string::npos) << e.what();
        }
        EXPECT_THROW(m_service->finishcode(code, "wx-new"), DataError);
        EXPECT_TRUE(m_notices.empty());
        EXPECT_TRUE(logRows().empty());
    }
    // The code row keeps pass 0 and an unset wxid after every refused attempt.
    EXPECT_EQ(rows("SELECT pass, wxid FROM WXaccesscode WHERE accesscode=400001"),
              (std::vector<Row>{{Value{std::int64_t{0}}, Value{}}}));
}

TEST_F(AccessCodeTest, WxidWithQuotesIsStoredAndMatchedExactly)
{
    const std::string tricky = "o'Brien\"; DROP TABLE WXuser; --";
    addUser(tricky, "3");
    // The quoted wxid is found as stored and returns its authid 3.
    EXPECT_EQ(m_service->verifycode("1", tricky), 3);
    EXPECT_EQ(logRows(), (std::vector<Row>{logRow("用户扫码验证", tricky, "1")}));

    // A wxid written to match every user matches none.
    exec("DELETE FROM WXloginlog");
    m_notices.clear();
    // This text matches no WXuser row, and code "0" matches no code row, so the result is 0 and no
    // notice is posted.
    EXPECT_EQ(m_service->verifycode("0", "x' OR '1'='1"), 0);
    EXPECT_TRUE(m_notices.empty());

    const std::string code = m_service->accesscode();
    const std::string newcomer = "new'comer";
    EXPECT_EQ(m_service->verifycode(code, newcomer), 1);
    EXPECT_EQ(m_service->finishcode(code, newcomer), 1);
    EXPECT_EQ(rows("SELECT wxid FROM WXaccesscode WHERE accesscode=" + code),
              (std::vector<Row>{{Value{newcomer}}}));
    // Only the tricky user is counted. Finishing a newcomer's code adds no WXuser row, and the
    // DROP TABLE text left the table in place.
    EXPECT_EQ(rows("SELECT COUNT(*) FROM WXuser"), (std::vector<Row>{{Value{std::int64_t{1}}}}));
}

TEST_F(AccessCodeTest, FinishMarksTheCodeUsedOnce)
{
    freezeNow(db());
    // Issued four hours before the frozen now. finishcode still accepts it, unlike verifycode.
    addCode(500001, "2024-05-01 08:00:00"); // long past the 10 minutes: finishing ignores the age
    EXPECT_EQ(m_service->finishcode("500001", "wx-a"), 1);
    // Notice kind 100 marks a finished code. The row then holds pass 1 and the finishing wxid.
    EXPECT_EQ(m_notices, (std::vector<Notice>{{100, "wx-a"}}));
    EXPECT_EQ(rows("SELECT pass, wxid FROM WXaccesscode WHERE accesscode=500001"),
              (std::vector<Row>{{Value{std::int64_t{1}}, Value{std::string("wx-a")}}}));

    m_notices.clear();
    // A second finish returns 0, posts nothing and keeps the first wxid.
    EXPECT_EQ(m_service->finishcode("500001", "wx-b"), 0);
    EXPECT_TRUE(m_notices.empty());
    EXPECT_EQ(rows("SELECT wxid FROM WXaccesscode WHERE accesscode=500001"),
              (std::vector<Row>{{Value{std::string("wx-a")}}}));
    // A used code no longer lets a new user through.
    EXPECT_EQ(m_service->verifycode("500001", "wx-c"), 0);
}

TEST_F(AccessCodeTest, FinishLeavesInvalidatedAndUnknownCodes)
{
    addCode(600001, "2999-01-01 00:00:00", 1, 0);
    // Invalidated, never issued, blank and oversized codes all return 0 without throwing. The
    // check after the loop shows the invalidated row was left as it was.
    for (const std::string code : {"600001", "600002", "", " \t", "99999999999999999999999"}) {
        SCOPED_TRACE("'" + code + "'");
        EXPECT_EQ(m_service->finishcode(code, "wx"), 0);
    }
    EXPECT_TRUE(m_notices.empty());
    EXPECT_EQ(rows("SELECT pass, wxid FROM WXaccesscode"), (std::vector<Row>{{Value{std::int64_t{0}}, Value{}}}));
    // Blanks around the number are allowed, as in the statement.
    addCode(600003, "2999-01-01 00:00:00");
    // Blanks around a number are trimmed, so " 600003 " finishes code 600003 and returns 1.
    EXPECT_EQ(m_service->finishcode(" 600003 ", "wx"), 1);
}

} // namespace
} // namespace tallyon
