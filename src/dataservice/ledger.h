// The ledger: every operation that changes money (a card's balance or score,
// a stored bill or recharge amount) and the purges of member, bill and
// recharge rows. Each operation runs in one transaction of the given data
// service and either commits entirely or throws DataError with the engine's
// message (or a clear message of our own for bad input); nothing is written
// by a call that throws. Amounts follow the one amount rule (amount.h).
//
// Screens build no money statement of their own: they collect the values
// the operator typed, call one of these functions and then re-read the
// stored row into their dataset (RefreshRecord in datasethelpers.h).
#pragma once

#include "jetdate.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tallyon {
class DataService;
}

namespace tallyon::ledger {

/// The amount a text typed by the operator stands for (amount::parse).
/// Throws DataError, before anything is written, for a text that is not a
/// finite number ("abc", "", "1e400", "inf", "nan", "1/0").
double amountFromText(std::string_view text);

/// A new member as the member editor holds it.
struct MemberInput {
    std::string wxid;
    std::string cusName;
    std::string nickname;
    std::string cusTel;
    std::string cusAddr;
    std::string className; ///< stored in class_name; empty text is stored as it is
};

/// Inserts a member card with balance 0 and score 0; returns its row_id.
long long addMember(DataService &service, const MemberInput &member);

/// Adds amount (negative lowers the balance) to the stored balance of the
/// card with this row_id, sets its regdate to now and records a wxrecharge
/// row with the card's wxid and name, the amount and the new balance.
/// Returns the new balance. Throws DataError for a non-finite amount or a
/// card that does not exist.
double recharge(DataService &service, long long cardRowId, double amount);

/// Gives a card that has no points yet (score 0 or empty) the points it
/// brings from before, as a member import does; returns them. Throws
/// DataError for a non-finite or too large amount, a card that does not
/// exist or one that has points already (those change only by bills).
double setOpeningScore(DataService &service, long long cardRowId, double score);

/// A consumption bill as the bill editor holds it.
struct BillInput {
    /// The row_id of the member card the bill is charged to; nullopt for a
    /// walk-in customer (no card is touched).
    std::optional<long long> cardRowId;
    std::string wxid; ///< stored with the bill as it is (may be empty)
    std::string cusName;
    std::string nickname;
    std::string className;
    std::string descript;
    std::string place;
    double amount = 0;
};

/// Stores the bill (ywd_date = now) and, when a card is named, charges it:
/// balance - amount, score + amount (an empty balance or score counts as
/// 0); the bill's presum is the card's balance read inside the same
/// transaction (0 for a walk-in customer). Returns the bill's row_id.
/// Throws DataError for a non-finite amount or a card that does not exist.
long long saveBill(DataService &service, const BillInput &bill);

/// Reverses the stored bill billRowId (冲正): writes a bill with the
/// negative of its amount, the same customer columns, the description
/// reversalDescription(), reverses = billRowId and the original's card,
/// gives that card its balance back and takes back the points, and writes
/// an event-log entry ("冲正消费单N", the bill's wxid, the reversal's key).
/// The card is the bill's card_id; for a bill stored before bills named
/// their card, the one card holding its wxid. Returns the reversal's row_id.
/// Throws DataError (Chinese, for the operator), nothing written, when the
/// bill no longer exists, is itself a reversal, was reversed already (also
/// by another PC at the same moment: the unique index on reverses and the
/// write lock let one win), or its card cannot be found.
long long reverseBill(DataService &service, long long billRowId);

/// The row_id of the bill that reverses billRowId, if any.
std::optional<long long> reversalOf(DataService &service, long long billRowId);

/// The description of the reversal of bill billRowId: "冲正单号N：" and the
/// original description.
std::string reversalDescription(long long billRowId, std::string_view descript);

/// What a purge removes.
enum class PurgeTarget {
    Members,   ///< every member card; the test member is written again
    Bills,     ///< wxconsumer rows of the period
    Recharges, ///< wxrecharge rows of the period
};

/// The period of a bill or recharge purge, judged on ywd_date against the
/// data service's now().
enum class PurgePeriod {
    OverOneYear,     ///< dated in an earlier calendar year than today
    OverThreeMonths, ///< dated more than three calendar months before this month
    Range,           ///< dated from `from` to `to`, both days included
};

struct PurgeRequest {
    PurgeTarget target = PurgeTarget::Bills;
    PurgePeriod period = PurgePeriod::OverOneYear;
    JetDateTime from; ///< Range only: first day (its time is ignored)
    JetDateTime to;   ///< Range only: last day (its time is ignored)
    std::string wxid; ///< who confirmed the purge, written to the event log
};

/// The number of rows purge() would delete now (for the question before it).
long long countPurge(DataService &service, const PurgeRequest &request);

/// Deletes the rows of the request, writes the test member again after a
/// member purge, and writes the event-log entry; all in one transaction.
/// Returns the rows deleted (the re-written test member not counted). A
/// range whose `from` lies after `to` deletes nothing and is still logged.
long long purge(DataService &service, const PurgeRequest &request);

/// The event-log text of a purge ("删除会员资料库", "删除消费记录",
/// "删除充值记录").
std::string_view purgeLogText(PurgeTarget target);

} // namespace tallyon::ledger
