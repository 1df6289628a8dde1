// The local administrator password without a widget: which passwords may be
// set, the stored hash, who may set it, and the wait after five wrong tries
// with an injected clock.
#include "adminpassword.h"

#include "pgfixture.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace tallyon::localadmin {
namespace {

using test::PgTestDb;
using test::TestDb;
using Result = PasswordGate::Result;
using namespace std::chrono_literals;

std::string scalar(DataService &service, const std::string &sql)
{
    const DataPacket p = service.query(sql);
    return p.rows.empty() ? std::string("<none>") : valueToText(p.rows[0][0]);
}

// The limits are 6 to 128 characters, counted as characters and not bytes. "管理员密码" is 15 bytes but
// only 5 characters, so it is refused, while the 6-character "管理员的密码" passes. An empty password
// gets its own message instead of "too short". Quotes, a backslash and spaces are allowed.
TEST(AdminPasswordRules, LengthIsCountedInCharacters)
{
    struct Case {
        std::string password;
        const char *problem; // empty: accepted
    };
    const Case cases[] = {
        {"", "请输入密码"},
        {"x", "密码太短：至少要 6 个字符"},
        {"12345", "密码太短：至少要 6 个字符"},
        {"123456", ""},
        {"管理员密码", "密码太短：至少要 6 个字符"}, // 15 bytes, 5 characters
        {"管理员的密码", ""},
        {"p a\\ss'\"", ""},
        {std::string(128, 'a'), ""},
        {std::string(129, 'a'), "密码太长：最多 128 个字符"},
        {std::string(1000, 'a'), "密码太长：最多 128 个字符"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(passwordProblem(c.password), c.problem) << c.password.size() << " bytes";
}

// rfind(prefix, 0) can only match at position 0, so it returns 0 exactly when the hash starts with
// "$argon2id$". The two hashes of one password must differ yet both verify, which shows a salt is
// stored inside the hash. Near misses fail: a shorter password, a trailing space, or upper case. A
// hash cut by four characters and an empty hash match no password.
TEST(AdminPasswordRules, HashIsSaltedArgon2AndChecksOnlyTheRightPassword)
{
    const std::string a = hashPassword("geheim-77", smallestCost());
    const std::string b = hashPassword("geheim-77", smallestCost());
    EXPECT_EQ(a.rfind("$argon2id$", 0), 0u) << a;
    EXPECT_NE(a, b) << "each hash has its own salt";
    EXPECT_EQ(a.find("geheim"), std::string::npos);
    EXPECT_TRUE(matchesHash("geheim-77", a));
    EXPECT_TRUE(matchesHash("geheim-77", b));
    for (const char *wrong : {"", "geheim-7", "geheim-77 ", "GEHEIM-77"})
        EXPECT_FALSE(matchesHash(wrong, a)) << wrong;
    EXPECT_FALSE(matchesHash("geheim-77", a.substr(0, a.size() - 4))) << "a damaged hash matches nothing";
    EXPECT_FALSE(matchesHash("geheim-77", ""));
}

/// The same storage rules on the file and on a server.
class AdminPasswordStore : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // True runs against PostgreSQL through PgTestDb, false against the file database.
        if (GetParam()) {
            m_pg = std::make_unique<PgTestDb>();
            m_service = m_pg->open();
        } else {
            m_service = m_file.open();
        }
        ASSERT_TRUE(m_service->isOpen()) << m_service->openError();
    }
    DataService &service() { return *m_service; }

    // Members are destroyed in reverse order, so m_service is closed before the PostgreSQL or file
    // database it uses.
    TestDb m_file;
    std::unique_ptr<PgTestDb> m_pg;
    std::unique_ptr<DataService> m_service;
};

// The password is first set with an empty operator id, then with kLocalAdminId. Afterwards there
// is one dbSysvalue row, and it verifies only the second password. Both settings are logged, and
// one of the two log rows carries wxid 本地管理员. "-pass" is common to both passwords, so finding it
// in any stored cell or log message would mean clear text was written.
TEST_P(AdminPasswordStore, OnlyTheHashIsStoredAndSettingItIsLogged)
{
    EXPECT_FALSE(hasPassword(service()));
    setPassword(service(), "first-pass", "", smallestCost());
    EXPECT_TRUE(hasPassword(service()));
    setPassword(service(), "second-pass", kLocalAdminId, smallestCost());

    EXPECT_EQ(scalar(service(), "SELECT COUNT(*) FROM dbSysvalue WHERE ini_desc='管理员密码'"), "1");
    const std::string stored = storedHash(service());
    EXPECT_EQ(stored.rfind("$argon2id$", 0), 0u);
    EXPECT_TRUE(matchesHash("second-pass", stored));
    EXPECT_FALSE(matchesHash("first-pass", stored)) << "the new password replaces the old";
    const DataPacket rows = service().query("SELECT * FROM dbSysvalue");
    for (const auto &row : rows.rows)
        for (const Value &v : row)
            EXPECT_EQ(valueToText(v).find("-pass"), std::string::npos) << "no password in the clear";
    EXPECT_EQ(scalar(service(), "SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='设置管理员密码' AND wxid='本地管理员'"),
              "1");
    EXPECT_EQ(scalar(service(), "SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='设置管理员密码'"), "2");
    const DataPacket log = service().query("SELECT eventmsg FROM WXloginlog");
    for (const auto &row : log.rows)
        EXPECT_EQ(valueToText(row[0]).find("-pass"), std::string::npos);

    // A password that is too short or too long throws std::invalid_argument and leaves the stored
    // hash as it was.
    EXPECT_THROW(setPassword(service(), "short", "", smallestCost()), std::invalid_argument);
    EXPECT_THROW(setPassword(service(), std::string(1000, 'z'), "", smallestCost()), std::invalid_argument);
    EXPECT_TRUE(matchesHash("second-pass", storedHash(service()))) << "a refused password changes nothing";
}

// Setting a password freely is allowed only while no active operator exists (invalid = 0) and no
// password is set yet. An operator with invalid = 1 doesn't count.
TEST_P(AdminPasswordStore, TheFirstPasswordIsFreeOnlyWithoutPasswordAndActiveOperator)
{
    EXPECT_TRUE(maySetFreely(service()));
    service().execute("INSERT INTO WXuser(wxid,authid,invalid) VALUES('oOff',1,1)");
    EXPECT_TRUE(maySetFreely(service())) << "an inactive operator proves nothing";
    service().execute("INSERT INTO WXuser(wxid,authid,invalid) VALUES('oBoss',1,0)");
    EXPECT_FALSE(maySetFreely(service())) << "an active operator must scan first";
    service().execute("DELETE FROM WXuser");
    setPassword(service(), "first-pass", "", smallestCost());
    EXPECT_FALSE(maySetFreely(service())) << "an existing password must be given first";
}

// Each storage test runs twice, with the suffixes "Sqlite" (false) and "Postgres" (true).
INSTANTIATE_TEST_SUITE_P(Targets, AdminPasswordStore, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Postgres" : "Sqlite"; });

TEST(PasswordGate, FiveWrongTriesMakeItWaitAMinute)
{
    TestDb db;
    auto service = db.open();
    // The gate reads the clock through the lambda, which holds now by reference, so adding to now
    // moves the gate's time without any real waiting.
    std::chrono::steady_clock::time_point now{};
    PasswordGate gate([&] { return now; });
    EXPECT_EQ(gate.check(*service, "anything"), (PasswordGate::Answer{Result::NotSet, 0, 0}));
    setPassword(*service, "right-one", "", smallestCost());

    // An Answer holds a result, the tries left and the seconds to wait. An empty entry uses no try
    // and leaves 5. Four wrong entries count down 4, 3, 2, 1.
    EXPECT_EQ(gate.check(*service, ""), (PasswordGate::Answer{Result::Empty, 5, 0})) << "nothing typed is not a try";
    for (int left = 4; left >= 1; --left)
        EXPECT_EQ(gate.check(*service, "wrong"), (PasswordGate::Answer{Result::Wrong, left, 0}));
    // The fifth wrong try, even one over the length limit, starts a 60-second wait and writes one
    // log row.
    EXPECT_EQ(gate.check(*service, std::string(1000, 'w')), (PasswordGate::Answer{Result::Waiting, 0, 60}));
    EXPECT_EQ(scalar(*service, "SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='管理员密码连续输错' AND wxid='本地管理员'"),
              "1");

    // At 59 s, 1 second is left and even the right password is turned away. At 60 s the wait is
    // over, and the next wrong entry starts a fresh count at 4.
    now += 59s;
    EXPECT_EQ(gate.check(*service, "right-one"), (PasswordGate::Answer{Result::Waiting, 0, 1}))
        << "not even the right password during the wait";
    now += 1s;
    EXPECT_EQ(gate.secondsLeft(), 0);
    EXPECT_EQ(gate.check(*service, "wrong"), (PasswordGate::Answer{Result::Wrong, 4, 0})) << "five new tries";
    EXPECT_EQ(gate.check(*service, "right-one").result, Result::Accepted);
    EXPECT_EQ(scalar(*service, "SELECT COUNT(*) FROM WXloginlog WHERE eventmsg='管理员密码验证' AND wxid='本地管理员'"),
              "1")
        << "the right password is noted, as a scan is; the wrong ones are counted, not each noted";
    EXPECT_EQ(gate.check(*service, "wrong"), (PasswordGate::Answer{Result::Wrong, 4, 0}))
        << "a right password ends the run of wrong ones";
}

// An empty type: only the addresses of its objects matter, since approves and Approval compare
// screens by pointer.
class Screen {};

// kLocalAdminId is approved only for the screen named in a live Approval, whatever the scan says.
// Other screens aren't approved, and once the scope ends neither is purge. For other ids the scan
// callback alone decides.
TEST(Approval, OnlyThePasswordPromptsScopeApprovesTheLocalAdministrator)
{
    Screen purge, other;
    const auto scanSaysYes = [] { return true; };
    const auto scanSaysNo = [] { return false; };
    EXPECT_FALSE(approves(&purge, kLocalAdminId, scanSaysYes)) << "a scan that carries the text approves nothing";
    {
        Approval approval(&purge);
        EXPECT_TRUE(approves(&purge, kLocalAdminId, scanSaysNo));
        EXPECT_FALSE(approves(&other, kLocalAdminId, scanSaysYes));
    }
    EXPECT_FALSE(Approval::grantedTo(&purge));
    EXPECT_TRUE(approves(&purge, "oBoss", scanSaysYes));
    EXPECT_FALSE(approves(&purge, "oNobody", scanSaysNo));
}

} // namespace
} // namespace tallyon::localadmin
