// The local administrator password: hashing, storage, the wrong-try wait
// and the approval scope.
#include "adminpassword.h"

#include "backup.h"
#include "dataerror.h"
#include "dataserviceinternals.h"

#include <sodium.h>

#include <stdexcept>

namespace tallyon::localadmin {
namespace {

// The three statements find the hash row by the pair kSettingName and kSettingClass; an insert
// fills the remaining columns with fixed values (index 0, empty list string) and a description
// text.
constexpr std::string_view kReadSql = "SELECT ini_value FROM dbSysvalue WHERE ini_desc = ? AND classes = ?";
constexpr std::string_view kUpdateSql = "UPDATE dbSysvalue SET ini_value = ? WHERE ini_desc = ? AND classes = ?";
constexpr std::string_view kInsertSql =
    "INSERT INTO dbSysvalue(ini_desc, ini_value, classes, ini_index, ini_message, ini_liststr) VALUES(?, ?, ?, 0, ?, '')";
// Counts operators whose invalid flag is 0; maySetFreely allows a free first password only when
// this is zero.
constexpr std::string_view kActiveOperatorsSql = "SELECT COUNT(*) FROM WXuser WHERE invalid = 0";
constexpr const char *kSetLogText = "设置管理员密码";
constexpr const char *kLockLogText = "管理员密码连续输错";
constexpr const char *kAcceptLogText = "管理员密码验证";

void ensureSodium()
{
    // Safe to call again; fails only when the system has no random source.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

// One function-local static pointer, returned by reference so Approval can save, replace and
// restore it; null means no approval is in force.
const void *&currentApproval()
{
    static const void *screen = nullptr;
    return screen;
}

} // namespace

HashCost interactiveCost()
{
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

HashCost smallestCost()
{
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

// Counts every byte that is not a UTF-8 continuation byte (10xxxxxx), so a multi-byte character
// counts once: "ab密" is 5 bytes, of which a, b and the lead byte of 密 are counted, giving 3.
std::size_t characterCount(std::string_view utf8)
{
    std::size_t n = 0;
    for (const char c : utf8)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++n;
    return n;
}

// Limits are in characters, not bytes: six Chinese characters take 18 bytes yet count as 6 and
// pass kMinLength.
std::string passwordProblem(std::string_view password)
{
    const std::size_t n = characterCount(password);
    if (n == 0)
        return "请输入密码";
    if (n < kMinLength)
        return "密码太短：至少要 " + std::to_string(kMinLength) + " 个字符";
    if (n > kMaxLength)
        return "密码太长：最多 " + std::to_string(kMaxLength) + " 个字符";
    return {};
}

// out has crypto_pwhash_STRBYTES bytes, the size libsodium fills with its NUL-terminated hash
// text; the return copies up to that NUL.
std::string hashPassword(std::string_view password, HashCost cost)
{
    ensureSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), cost.opsLimit, cost.memLimit) != 0)
        throw std::runtime_error("not enough memory to hash the password");
    return out;
}

bool matchesHash(std::string_view password, const std::string &hash)
{
    ensureSodium();
    // A stored text that is empty or too long to fit with its terminator in STRBYTES is rejected
    // before verification, so a damaged row answers false.
    if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

// A missing row and a row with an empty value both give an empty string, which every caller reads
// as no password set.
std::string storedHash(DataService &service)
{
    Statement st = DataServiceInternals::statement(service, kReadSql);
    st.bind(1, Value{std::string(kSettingName)});
    st.bind(2, Value{std::string(kSettingClass)});
    return st.step() ? valueToText(st.column(0)) : std::string();
}

bool hasPassword(DataService &service)
{
    return !storedHash(service).empty();
}

// A count query that returns no row is treated like a count of zero.
bool maySetFreely(DataService &service)
{
    if (hasPassword(service))
        return false;
    Statement st = DataServiceInternals::statement(service, kActiveOperatorsSql);
    return !(st.step() && valueToInt(st.column(0)) > 0);
}

void setPassword(DataService &service, std::string_view password, std::string_view by, HashCost cost)
{
    if (const std::string problem = passwordProblem(password); !problem.empty())
        throw std::invalid_argument(problem);
    // Hashed before the transaction: the slow part holds no lock.
    const std::string hash = hashPassword(password, cost);
    // The update runs first; when it changes 0 rows the row is absent and is inserted. The log
    // entry is written inside the same lambda, so it shares the transaction with the stored hash.
    service.transaction([&] {
        Statement update = DataServiceInternals::statement(service, kUpdateSql);
        update.bind(1, Value{hash});
        update.bind(2, Value{std::string(kSettingName)});
        update.bind(3, Value{std::string(kSettingClass)});
        if (update.run() == 0) {
            Statement insert = DataServiceInternals::statement(service, kInsertSql);
            insert.bind(1, Value{std::string(kSettingName)});
            insert.bind(2, Value{hash});
            insert.bind(3, Value{std::string(kSettingClass)});
            insert.bind(4, Value{std::string("本地管理员密码的散列值，不是密码本身")});
            insert.run();
        }
        backup::writeLogEntry(service, kSetLogText, by);
    });
}

PasswordGate::PasswordGate(Clock clock) : m_clock(std::move(clock)) {}

// Constructed on first call with the default steady clock; the wrong-try count lives as long as
// the program.
PasswordGate &PasswordGate::program()
{
    static PasswordGate gate;
    return gate;
}

void PasswordGate::reset()
{
    m_wrong = 0;
    m_waiting = false;
}

// Example: with 2.3 s of the wait left, ceil gives 3.
int PasswordGate::secondsLeft() const
{
    if (!m_waiting)
        return 0;
    const auto left = m_until - m_clock();
    if (left <= std::chrono::steady_clock::duration::zero())
        return 0;
    // Rounded up: "1 秒" until the very end.
    return static_cast<int>(std::chrono::ceil<std::chrono::seconds>(left).count());
}

// A running wait is checked first, so during it neither empty input nor a password is looked at;
// an expired wait clears the count. Empty and NotSet answers leave m_wrong unchanged.
PasswordGate::Answer PasswordGate::check(DataService &service, std::string_view password)
{
    if (m_waiting) {
        if (const int left = secondsLeft(); left > 0)
            return {Result::Waiting, 0, left};
        reset();
    }
    if (password.empty())
        return {Result::Empty, kMaxWrong - m_wrong, 0};
    const std::string hash = storedHash(service);
    if (hash.empty())
        return {Result::NotSet, 0, 0};
    if (matchesHash(password, hash)) {
        reset();
        // Noted as a scan is, so the log shows who stood for the administrator.
        backup::writeLogEntry(service, kAcceptLogText, kLocalAdminId);
        return {Result::Accepted, kMaxWrong, 0};
    }
    // With kMaxWrong 5, wrong tries one to four answer Wrong with 4, 3, 2, 1 left; the fifth
    // clears the count, sets m_until to now plus 60 s and answers Waiting with 60.
    if (++m_wrong < kMaxWrong)
        return {Result::Wrong, kMaxWrong - m_wrong, 0};
    m_wrong = 0;
    m_waiting = true;
    m_until = m_clock() + kWait;
    backup::writeLogEntry(service, kLockLogText, kLocalAdminId);
    return {Result::Waiting, 0, static_cast<int>(kWait.count())};
}

// The previous pointer is restored by the destructor, so nested Approvals unwind in reverse order
// and only the innermost screen is granted.
Approval::Approval(const void *screen) : m_previous(currentApproval())
{
    currentApproval() = screen;
}

Approval::~Approval()
{
    currentApproval() = m_previous;
}

// A null screen is never granted, even while no approval is in force and the current pointer is
// also null.
bool Approval::grantedTo(const void *screen)
{
    return screen && currentApproval() == screen;
}

// The local admin id is judged only by the approval and never by scanApproves; any other id needs
// a non-empty scanApproves that returns true.
bool approves(const void *screen, const std::string &wxid, const std::function<bool()> &scanApproves)
{
    if (wxid == kLocalAdminId)
        return Approval::grantedTo(screen);
    return scanApproves && scanApproves();
}

} // namespace tallyon::localadmin
