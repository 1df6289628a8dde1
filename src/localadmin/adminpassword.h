// The local administrator password: where an administrator's scan is asked
// for (a purge, a restore, the operators screen's gate), a shop without the
// relay may give this password instead. It is kept in dbSysvalue only as a
// salted memory-hard hash (Argon2id through libsodium), never in the clear
// and never logged; five wrong tries in a row make the prompt wait.
#pragma once

#include "dataservice.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace tallyon::localadmin {

/// What the event log records instead of a WeChat id when the password
/// stood for the administrator's scan.
inline constexpr const char *kLocalAdminId = "本地管理员";
/// The dbSysvalue row that holds the hash (a group the settings grid does
/// not list).
inline constexpr const char *kSettingName = "管理员密码";
inline constexpr const char *kSettingClass = "安全";

inline constexpr std::size_t kMinLength = 6;   ///< characters
inline constexpr std::size_t kMaxLength = 128; ///< characters
inline constexpr int kMaxWrong = 5;            ///< wrong tries in a row before the wait
inline constexpr std::chrono::seconds kWait{60};

/// The cost of one hash. The program uses libsodium's interactive limits
/// (64 MiB, a fraction of a second); tests use the smallest allowed.
struct HashCost {
    unsigned long long opsLimit;
    std::size_t memLimit;
};
HashCost interactiveCost();
HashCost smallestCost();

/// The number of characters of a UTF-8 text.
std::size_t characterCount(std::string_view utf8);
/// Why password cannot be set (Chinese), or empty when it can: it must have
/// kMinLength..kMaxLength characters.
std::string passwordProblem(std::string_view password);

/// The hash text to store ("$argon2id$..."; salt and cost inside). Throws
/// std::runtime_error when the memory for it cannot be had.
std::string hashPassword(std::string_view password, HashCost cost);
/// Whether password matches a stored hash text (false for a damaged one).
bool matchesHash(std::string_view password, const std::string &hash);

/// The stored hash, empty when no password is set. Throws DataError.
std::string storedHash(DataService &service);
bool hasPassword(DataService &service);
/// Whether the password may be set without proof: only while neither a
/// password nor an active operator exists. Otherwise setting it needs the
/// old password or an active operator's scan.
bool maySetFreely(DataService &service);
/// Hashes and stores password (replacing an old one) in one transaction
/// and logs "设置管理员密码" with by (who proved the right: a WeChat id,
/// kLocalAdminId, or empty for the first password). Throws
/// std::invalid_argument with passwordProblem() when it is unfit, DataError
/// when the database fails (nothing is then stored).
void setPassword(DataService &service, std::string_view password, std::string_view by,
                 HashCost cost = interactiveCost());

/// Checks typed passwords and counts wrong tries. The program has one gate
/// (program()), so closing and reopening the prompt does not reset the
/// count. Everything runs on one thread.
class PasswordGate {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    enum class Result {
        Accepted,
        Wrong,   ///< attemptsLeft more before the wait
        Waiting, ///< too many wrong tries: secondsLeft until the next may be made
        Empty,   ///< nothing typed: not counted
        NotSet,  ///< no password set: not counted
    };
    struct Answer {
        Result result;
        int attemptsLeft = 0;
        int secondsLeft = 0;
        bool operator==(const Answer &) const = default;
    };

    explicit PasswordGate(Clock clock = &std::chrono::steady_clock::now);

    /// Checks password against the stored hash; a right one is logged as
    /// "管理员密码验证" with kLocalAdminId, as a scan is. The try that makes
    /// kMaxWrong wrong ones in a row starts the wait (and is logged as
    /// "管理员密码连续输错" with kLocalAdminId); during it nothing is
    /// checked. After the wait kMaxWrong tries are allowed again. Throws
    /// DataError when the database fails.
    Answer check(DataService &service, std::string_view password);
    /// Seconds left of the wait, 0 when none runs.
    int secondsLeft() const;
    void setClock(Clock clock) { m_clock = std::move(clock); }
    /// Forgets wrong tries and any wait.
    void reset();

    /// The program's gate.
    static PasswordGate &program();

private:
    Clock m_clock;
    int m_wrong = 0;
    std::chrono::steady_clock::time_point m_until{};
    bool m_waiting = false;
};

/// The password's approval of one administrator step: while an Approval
/// for screen lives, grantedTo(screen) is true. The prompt makes one around
/// its call of the screen's handler with kLocalAdminId, so a scan that
/// merely carries that text approves nothing.
class Approval {
public:
    explicit Approval(const void *screen);
    ~Approval();
    Approval(const Approval &) = delete;
    Approval &operator=(const Approval &) = delete;
    static bool grantedTo(const void *screen);

private:
    const void *m_previous;
};

/// Whether wxid approves an administrator step of screen: kLocalAdminId
/// only under the password's Approval, any other id when scanApproves
/// says so.
bool approves(const void *screen, const std::string &wxid, const std::function<bool()> &scanApproves);

} // namespace tallyon::localadmin
