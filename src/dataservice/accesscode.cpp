// Scan codes: issuing one-time access codes, verifying a scan and confirming
// a new user's registration, with their log rows and scan notices.
//
// The relay passes wxid and code straight from the web, so both travel as
// bound parameters, never as SQL text; the rules stay those of the pasted
// statements (the code is compared as a number, a code that is not one is an
// error before anything is written).
#include "dataerror.h"
#include "dataservice.h"
#include "dataserviceinternals.h"
#include "statement.h"

#include <charconv>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>

namespace tallyon {

namespace {

constexpr int kFirstCode = 100000;
constexpr int kLastCode = 999998; // 999999 is never issued


constexpr std::string_view kIssueSql = "INSERT INTO WXaccesscode(msg,accesscode)VALUES('二维码凭证',?)";
// On a database shared by several PCs the newest row may be another PC's:
// the code is read back by the key this connection's insert made.
constexpr std::string_view kOwnCodeSql = "SELECT accesscode FROM WXaccesscode WHERE row_id = @@IDENTITY";
constexpr std::string_view kUserSql = "SELECT TOP 1 wxid,authid FROM WXuser WHERE wxid=?";
// Now() is the database's clock, so the window does not depend on the
// clock of whoever calls.
constexpr std::string_view kValidCodeSql = "SELECT TOP 1 accesscode  FROM WXaccesscode   WHERE  invalid=0 AND pass=0  "
                                           " AND  Now()< DateAdd(\"n\",10, accesstime )   AND accesscode=?";
constexpr std::string_view kLogSql = "INSERT INTO WXloginlog(eventmsg,wxid,eventtype)VALUES(?,?,?)";
constexpr std::string_view kFinishSql =
    "UPDATE WXaccesscode  SET pass=1,wxid=? WHERE  invalid=0 AND pass=0 AND  accesscode=?";

constexpr std::string_view kEventNewUserWaiting = "新用户扫码,等待确认";
constexpr std::string_view kEventScan = "用户扫码验证";
constexpr std::string_view kEventConfirmRegistration = "新用户确认注册";

std::string_view trimmed(std::string_view s)
{
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

/// The code as the number the statements compare with: blanks around it and
/// a sign are allowed, as in a number pasted into SQL. nullopt for a whole
/// number too large to be any stored code. Throws DataError, before anything
/// is written, when the code is not a whole number at all.
std::optional<std::int64_t> codeNumber(const std::string &code)
{
    std::string_view t = trimmed(code);
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    if (t.empty() || t.find_first_not_of("0123456789") != std::string_view::npos)
        throw DataError("The access code '" + code + "' is not a whole number.");
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (ec == std::errc::result_out_of_range)
        return std::nullopt;
    return negative ? -value : value;
}

int drawCode()
{
    // One generator per thread, seeded from the system's entropy source.
    thread_local std::mt19937 generator = [] {
        std::random_device device;
        std::seed_seq seed{device(), device(), device(), device(), device(), device(), device(), device()};
        return std::mt19937(seed);
    }();
    std::uniform_int_distribution<int> codes(kFirstCode, kLastCode);
    return codes(generator);
}

void writeLog(DataService &service, std::string_view event, const std::string &wxid, const std::string &code)
{
    Statement log = DataServiceInternals::statement(service, kLogSql);
    log.bind(1, Value{std::string(event)});
    log.bind(2, Value{wxid});
    log.bind(3, Value{code});
    log.run();
}

} // namespace

std::string DataService::accesscode()
{
    Statement issue = DataServiceInternals::statement(*this, kIssueSql);
    issue.bind(1, Value{std::int64_t{drawCode()}});
    if (issue.run() < 1)
        return {};
    Statement newest = DataServiceInternals::statement(*this, kOwnCodeSql);
    return newest.step() ? valueToText(newest.column(0)) : std::string();
}

int DataService::verifycode(const std::string &code, const std::string &wxid)
{
    // An identify-only link: nothing to check or log.
    if (trimmed(code) == "-2" || code == "-1") {
        notify(NoticeKind::Identify, wxid);
        return 0;
    }

    Statement user = DataServiceInternals::statement(*this, kUserSql);
    user.bind(1, Value{wxid});
    if (!user.step()) {
        if (trimmed(code).empty() || code == "0")
            return 0;
        const std::optional<std::int64_t> number = codeNumber(code);
        if (!number)
            return 0;
        Statement valid = DataServiceInternals::statement(*this, kValidCodeSql);
        valid.bind(1, Value{*number});
        if (!valid.step())
            return 0;
        writeLog(*this, kEventNewUserWaiting, wxid, code);
        notify(NoticeKind::NewUser, wxid);
        return 1;
    }

    // A registered user passes with any code; 1 is kept for a waiting new
    // user, so a stored authid of 1 is reported as 2.
    int val = static_cast<int>(valueToInt(user.column(1)));
    if (val == 1)
        val = 2;
    writeLog(*this, code == "0" ? kEventConfirmRegistration : kEventScan, wxid, code);
    notify(NoticeKind::SignIn, wxid);
    return val;
}

int DataService::finishcode(const std::string &code, const std::string &wxid)
{
    if (trimmed(code).empty())
        return 0;
    const std::optional<std::int64_t> number = codeNumber(code);
    if (!number)
        return 0;
    Statement finish = DataServiceInternals::statement(*this, kFinishSql);
    finish.bind(1, Value{wxid});
    finish.bind(2, Value{*number});
    const int changed = finish.run();
    if (changed >= 1)
        notify(NoticeKind::Confirmed, wxid);
    return changed;
}

} // namespace tallyon
