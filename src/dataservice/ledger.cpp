// The money operations and purges, each one transaction with bound values.
//
// A card is read and written inside the same BEGIN IMMEDIATE transaction,
// so no other instance can change it between the read and the write: two
// PCs recharging or charging one card at the same moment both count. On a
// PostgreSQL server a recharge or a bill is one call of the schema's
// function, which reads the card row FOR UPDATE and so holds off the other
// writers of that card until its transaction ends.
#include "ledger.h"

#include "amount.h"
#include "backend.h"
#include "dataerror.h"
#include "dataservice.h"
#include "dataserviceinternals.h"
#include "statement.h"

#include <cmath>

namespace tallyon::ledger {

namespace {

// Columns are read by position (0 wxid, 1 cus_name, 2 balances, 3 score) in readCard and again in
// reverseBill, so changing their order here changes what both read.
constexpr std::string_view kCardSql = "SELECT wxid, cus_name, balances, score FROM wxVIPcard WHERE row_id = ?";
// A recharge also sets regdate to the same stored time that the recharge row gets, so the card and
// its last recharge carry one stamp.
constexpr std::string_view kRechargeCardSql = "UPDATE wxVIPcard SET balances = ?, regdate = ? WHERE row_id = ?";
// The row records both the amount added and the balance after it; parameters 1 to 6 are bound in
// this column order by recharge.
constexpr std::string_view kRechargeRowSql =
    "INSERT INTO wxrecharge(wxid, cus_name, amount, balances, ywd_date, card_id) VALUES(?, ?, ?, ?, ?, ?)";
// Only setOpeningScore uses this, after it has found the card's score to be zero.
constexpr std::string_view kOpeningScoreSql = "UPDATE wxVIPcard SET score = ? WHERE row_id = ?";
// Shared by saveBill, which lowers the balance and raises the score, and by reverseBill, which
// does the opposite; both values are written in one statement.
constexpr std::string_view kChargeCardSql = "UPDATE wxVIPcard SET balances = ?, score = ? WHERE row_id = ?";
// card_id: the card charged, 0 for a walk-in customer (NULL is left to
// rows stored before bills named their card).
constexpr std::string_view kBillSql =
    "INSERT INTO wxconsumer(wxid, cus_name, nickname, class_name, descript, amount, ywd_date, place, presum, card_id)"
    " VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Column 7 (card_id) may be NULL on older rows and column 8 (reverses) tells whether this bill is
// itself a reversal; reverseBill reads both by position.
constexpr std::string_view kBillToReverseSql =
    "SELECT wxid, cus_name, nickname, class_name, descript, amount, place, card_id, reverses FROM wxconsumer"
    " WHERE row_id = ?";
// Any row found means the bill already has a reversal; reversalOf reads only the first row.
constexpr std::string_view kReversalOfSql = "SELECT row_id FROM wxconsumer WHERE reverses = ?";
// reverseBill falls back to this for bills whose card_id is NULL and refuses unless exactly one
// card holds the wxid.
constexpr std::string_view kCardsOfWxidSql = "SELECT row_id FROM wxVIPcard WHERE wxid = ?";
// The same ten columns as kBillSql plus reverses, which holds the key of the bill being reversed;
// reversalOf and the reversal check depend on it.
constexpr std::string_view kReversalSql =
    "INSERT INTO wxconsumer(wxid, cus_name, nickname, class_name, descript, amount, ywd_date, place, presum, card_id,"
    " reverses) VALUES(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
// Parameters are the bill key and the stored time; the single result column is read as the new
// reversal's key.
constexpr std::string_view kReverseCallSql = "SELECT tallyon_reverse_bill(?, ?)";
// reverseBill stores the new reversal's key as text in eventtype.
constexpr std::string_view kEventSql = "INSERT INTO WXloginlog(eventmsg, wxid, eventtype) VALUES(?, ?, ?)";
// On a server the schema's functions do a whole recharge or bill in one
// round trip (the card read, its change and the row written, returning the
// new balance or key); as one statement each is one transaction of its own,
// or part of the caller's.
constexpr std::string_view kRechargeCallSql = "SELECT tallyon_recharge(?, ?, ?)";
// Parameter 1 is the card key or NULL for a walk-in bill; parameters 2 to 9 are the bill columns
// that bindBillRow writes.
constexpr std::string_view kSaveBillCallSql = "SELECT tallyon_save_bill(?, ?, ?, ?, ?, ?, ?, ?, ?)";
// A new card always starts with balance and score at 0; the six text fields are bound in this
// column order by addMember.
constexpr std::string_view kMemberSql =
    "INSERT INTO wxVIPcard(wxid, cus_name, nickname, cus_tel, cus_addr, class_name, balances, score)"
    " VALUES(?, ?, ?, ?, ?, ?, 0, 0)";
// "All members" is the one purge without a condition; the test member is
// written again at once.
constexpr std::string_view kPurgeMembersSql = "DELETE FROM wxVIPcard";
// The members count ignores the request's period, like the members purge.
constexpr std::string_view kCountMembersSql = "SELECT COUNT(*) FROM wxVIPcard";
// Runs right after kPurgeMembersSql in the same transaction, so the committed table is never left
// without this member.
constexpr std::string_view kTestMemberSql = "INSERT INTO wxVIPcard(wxid, cus_name) VALUES('0000', '测试')";
// Purge log rows get a single space as eventtype, unlike the reversal log which stores a key.
constexpr std::string_view kLogSql = "INSERT INTO WXloginlog(eventmsg, wxid, eventtype) VALUES(?, ?, ' ')";

// Dates are stored as 'YYYY-MM-DD HH:MM:SS' (or a bare 'YYYY-MM-DD'); both
// compare as text in date order against a bound 'YYYY-MM-DD' day, so
// "before day d" is "< d" and "on or after day d" is ">= d".
struct PeriodSql {
    std::string_view before;  ///< ywd_date < ?1
    std::string_view between; ///< ?1 <= ywd_date < ?2
};
// periodSql picks one of these four pairs; the between form is used only when periodBounds returns
// a lower bound.
constexpr PeriodSql kDeleteBills{"DELETE FROM wxconsumer WHERE ywd_date < ?",
                                 "DELETE FROM wxconsumer WHERE ywd_date >= ? AND ywd_date < ?"};
constexpr PeriodSql kCountBills{"SELECT COUNT(*) FROM wxconsumer WHERE ywd_date < ?",
                                "SELECT COUNT(*) FROM wxconsumer WHERE ywd_date >= ? AND ywd_date < ?"};
constexpr PeriodSql kDeleteRecharges{"DELETE FROM wxrecharge WHERE ywd_date < ?",
                                     "DELETE FROM wxrecharge WHERE ywd_date >= ? AND ywd_date < ?"};
constexpr PeriodSql kCountRecharges{"SELECT COUNT(*) FROM wxrecharge WHERE ywd_date < ?",
                                    "SELECT COUNT(*) FROM wxrecharge WHERE ywd_date >= ? AND ywd_date < ?"};

// Rejects a value that amount::isValid refuses, rounds it, then checks the rounded magnitude
// against the entry limit, so negative amounts face the same limit; returns the rounded value that
// callers store.
double requireAmount(double amount)
{
    if (!amount::isValid(amount))
        throw DataError("金额不是有效的数。");
    const double v = amount::round(amount);
    // One entry never exceeds what a person may type (Amount::read).
    if (std::fabs(v) > Amount::fromUnits(Amount::kEntryLimitUnits).toDouble())
        throw DataError("金额超出范围（最大" + Amount::fromUnits(Amount::kEntryLimitUnits).text() + "）");
    return v;
}

// A snapshot of the card taken inside the caller's transaction, so the values written back are
// computed from what that transaction read.
struct Card {
    std::string wxid;
    std::string cusName;
    double balance = 0; ///< an empty balance counts as 0
    double score = 0;   ///< an empty score counts as 0
};

// Maps a NULL column to an empty string, so card and bill text fields never carry a null into
// later binds.
std::string textOrEmpty(const Value &v)
{
    return isNull(v) ? std::string() : valueToText(v);
}

// Throws when no card has this key; callers rely on that instead of checking for an empty Card.
Card readCard(DataService &service, long long rowId)
{
    Statement st = DataServiceInternals::prepared(service, kCardSql);
    st.bind(1, Value{std::int64_t{rowId}});
    if (!st.step())
        throw DataError("找不到编号为 " + std::to_string(rowId) + " 的会员卡。");
    return Card{textOrEmpty(st.column(0)), textOrEmpty(st.column(1)), valueToDouble(st.column(2)),
                valueToDouble(st.column(3))};
}

// Every card update must touch exactly one row; throwing here stops the transaction body before
// the bill, recharge or reversal row is written.
void requireOneRow(int changed, long long rowId)
{
    if (changed != 1)
        throw DataError("编号为 " + std::to_string(rowId) + " 的会员卡没有写入（改动了 "
                        + std::to_string(changed) + " 行）。");
}

// Every stored timestamp comes from the service's clock rather than the local clock, so all rows
// of one operation follow the same time source.
std::string storedNow(const DataService &service)
{
    return formatStorage(service.now());
}

// Drops the time part by going through the date text; an impossible day such as 30 February makes
// parseJetDate fail and is reported instead of being rolled over.
JetDateTime dayOnly(const JetDateTime &d)
{
    // Normalises and validates through the text form (30 February fails).
    const std::optional<JetDateTime> day = parseJetDate(formatDate(d));
    if (!day)
        throw DataError("日期无效：" + formatDate(d) + "。");
    return *day;
}

/// The bound days of a period purge: one upper bound, or [lower, upper).
struct Bounds {
    std::optional<std::string> lower;
    std::string upper;
};

// Turns a purge period into text day bounds compared against ywd_date; both fixed periods give
// only an upper bound, while Range gives both.
Bounds periodBounds(const DataService &service, const PurgeRequest &request)
{
    const JetDateTime now = service.now();
    switch (request.period) {
    case PurgePeriod::OverOneYear:
        // datediff("yyyy", ywd_date, date()) > 0: any earlier calendar year.
        return {std::nullopt, formatDate(JetDateTime{now.year, 1, 1})};
    case PurgePeriod::OverThreeMonths: {
        // datediff("m", ywd_date, date()) > 3: before the first day of the
        // month three months back (on 15 May: January and earlier).
        const int index = now.year * 12 + (now.month - 1) - 3;
        // The month index carries across years: on 10 January 2024 the index is 2024*12+0-3 =
        // 24285, which gives 2023-10-01, so September 2023 and earlier are purged.
        return {std::nullopt, formatDate(JetDateTime{index / 12, index % 12 + 1, 1})};
    }
    // The end day is made inclusive by moving the bound to the next day: from 2024-03-01 to
    // 2024-03-31 gives [2024-03-01, 2024-04-01), which keeps every time on 31 March.
    case PurgePeriod::Range: {
        const JetDateTime from = dayOnly(request.from);
        const std::optional<JetDateTime> after = dateAdd("d", 1, dayOnly(request.to));
        return {formatDate(from), formatDate(*after)};
    }
    }
    // Reached only when the period holds a value outside the enum's listed cases.
    throw DataError("未知的清除期间。");
}

// Every target other than Bills gets the recharge statements; Members never reaches here because
// both callers handle it before.
const PeriodSql &periodSql(PurgeTarget target, bool count)
{
    if (target == PurgeTarget::Bills)
        return count ? kCountBills : kDeleteBills;
    return count ? kCountRecharges : kDeleteRecharges;
}

// Parameter numbers shift with the bounds: with a lower bound, ?1 is the lower and ?2 the upper;
// without one, the upper day is ?1.
Statement periodStatement(DataService &service, const PurgeRequest &request, bool count)
{
    const Bounds b = periodBounds(service, request);
    const PeriodSql &sql = periodSql(request.target, count);
    Statement st = DataServiceInternals::prepared(service, b.lower ? sql.between : sql.before);
    int i = 1;
    if (b.lower)
        st.bind(i++, Value{*b.lower});
    st.bind(i, Value{b.upper});
    return st;
}

} // namespace

// Throws with the entered text quoted when amount::parse refuses it, so callers never see an empty
// optional.
double amountFromText(std::string_view text)
{
    const std::optional<double> v = amount::parse(text);
    if (!v)
        throw DataError("金额“" + std::string(text) + "”无效。");
    return *v;
}

long long addMember(DataService &service, const MemberInput &member)
{
    long long key = 0;
    // The new key is read inside the transaction right after the insert, so it is the key of this
    // row.
    service.transaction([&] {
        Statement st = DataServiceInternals::prepared(service, kMemberSql);
        const std::string *values[] = {&member.wxid,    &member.cusName, &member.nickname,
                                       &member.cusTel,  &member.cusAddr, &member.className};
        int i = 1;
        // Binding order follows the array, which must match the column list in kMemberSql.
        for (const std::string *v : values)
            st.bind(i++, Value{*v});
        st.run();
        key = DataServiceInternals::lastInsertKey(service);
    });
    return key;
}

// Returns the card's balance after the recharge: from the server function's result, or as computed
// in the local transaction.
double recharge(DataService &service, long long cardRowId, double amount)
{
    const double value = requireAmount(amount);
    // With ledger functions the whole recharge is one statement, so no local transaction or card
    // read is needed here.
    if (DataServiceInternals::capabilities(service).ledgerFunctions) {
        Statement call = DataServiceInternals::prepared(service, kRechargeCallSql);
        call.bind(1, Value{std::int64_t{cardRowId}});
        call.bind(2, Value{value});
        call.bind(3, Value{storedNow(service)});
        if (!call.step())
            throw DataError("充值没有写入。");
        return valueToDouble(call.column(0));
    }
    double balance = 0;
    service.transaction([&] {
        const Card card = readCard(service, cardRowId);
        // Example: a stored balance of 100.00 and a recharge of 50.00 gives 150.00, which is
        // written to the card and also to the recharge row as its balance.
        balance = amount::add(card.balance, value);
        const std::string now = storedNow(service);

        Statement update = DataServiceInternals::prepared(service, kRechargeCardSql);
        update.bind(1, Value{balance});
        update.bind(2, Value{now});
        update.bind(3, Value{std::int64_t{cardRowId}});
        requireOneRow(update.run(), cardRowId);

        Statement row = DataServiceInternals::prepared(service, kRechargeRowSql);
        row.bind(1, Value{card.wxid});
        row.bind(2, Value{card.cusName});
        row.bind(3, Value{value});
        row.bind(4, Value{balance});
        row.bind(5, Value{now});
        row.bind(6, Value{std::int64_t{cardRowId}});
        row.run();
    });
    return balance;
}

// An opening score can be set only while the card's score is zero; after that only bills and
// reversals change it.
double setOpeningScore(DataService &service, long long cardRowId, double score)
{
    const double value = requireAmount(score);
    service.transaction([&] {
        const Card card = readCard(service, cardRowId);
        // Compared through amount::equal instead of ==, so an empty score (read as 0) also allows
        // the opening score.
        if (!amount::equal(card.score, 0))
            throw DataError("会员已有积分，积分只能由消费改变。");
        Statement update = DataServiceInternals::prepared(service, kOpeningScoreSql);
        update.bind(1, Value{value});
        update.bind(2, Value{std::int64_t{cardRowId}});
        requireOneRow(update.run(), cardRowId);
    });
    return value;
}

namespace {

/// The bill's own columns in their order in kBillSql and kSaveBillCallSql
/// (wxid … place), from parameter `first` on.
void bindBillRow(Statement &st, int first, const BillInput &bill, double amount, const std::string &now)
{
    // Eight values fill parameters first to first+7: 1 to 8 in kBillSql (presum and card_id follow
    // as 9 and 10), or 2 to 9 in the server call.
    const Value values[] = {Value{bill.wxid},     Value{bill.cusName}, Value{bill.nickname}, Value{bill.className},
                            Value{bill.descript}, Value{amount},       Value{now},           Value{bill.place}};
    for (const Value &v : values)
        st.bind(first++, v);
}

} // namespace

// Returns the new bill's key; a bill without cardRowId is a walk-in sale that changes no card.
long long saveBill(DataService &service, const BillInput &bill)
{
    const double value = requireAmount(bill.amount);
    if (DataServiceInternals::capabilities(service).ledgerFunctions) {
        Statement call = DataServiceInternals::prepared(service, kSaveBillCallSql);
        call.bind(1, bill.cardRowId ? Value{std::int64_t{*bill.cardRowId}} : Value{});
        bindBillRow(call, 2, bill, value, storedNow(service));
        if (!call.step())
            throw DataError("消费单没有写入。");
        return valueToInt(call.column(0));
    }
    long long key = 0;
    service.transaction([&] {
        // Stays 0 for a walk-in bill; for a card bill it becomes the balance before the charge.
        double presum = 0;
        if (bill.cardRowId) {
            const long long card = *bill.cardRowId;
            const Card stored = readCard(service, card);
            presum = stored.balance;
            Statement charge = DataServiceInternals::prepared(service, kChargeCardSql);
            // Example: balance 100.00 and a bill of 30.00 write balance 70.00, add 30.00 to the
            // score and store presum 100.00.
            charge.bind(1, Value{amount::subtract(stored.balance, value)});
            charge.bind(2, Value{amount::add(stored.score, value)});
            charge.bind(3, Value{std::int64_t{card}});
            requireOneRow(charge.run(), card);
        }
        Statement insert = DataServiceInternals::prepared(service, kBillSql);
        bindBillRow(insert, 1, bill, value, storedNow(service));
        insert.bind(9, Value{amount::round(presum)});
        // A walk-in bill stores card_id 0, which tells reverseBill it has no card to refund.
        insert.bind(10, Value{std::int64_t{bill.cardRowId.value_or(0)}});
        insert.run();
        key = DataServiceInternals::lastInsertKey(service);
    });
    return key;
}

namespace {

// Keeps NULL apart from 0: reverseBill treats a NULL card_id differently from card_id 0.
std::optional<long long> optionalKey(const Value &v)
{
    if (isNull(v))
        return std::nullopt;
    return valueToInt(v);
}

} // namespace

// Example: bill 42 with description "x" gives "冲正单号42：x".
std::string reversalDescription(long long billRowId, std::string_view descript)
{
    return "冲正单号" + std::to_string(billRowId) + "：" + std::string(descript);
}

// Returns the key of an existing reversal of this bill, or nothing when none is stored.
std::optional<long long> reversalOf(DataService &service, long long billRowId)
{
    Statement st = DataServiceInternals::prepared(service, kReversalOfSql);
    st.bind(1, Value{std::int64_t{billRowId}});
    if (!st.step())
        return std::nullopt;
    return valueToInt(st.column(0));
}

// Writes a reversal row with the negated amount and, when the bill charged a card, gives the
// amount back to it; each bill can be reversed once and reversals cannot be reversed.
long long reverseBill(DataService &service, long long billRowId)
{
    if (DataServiceInternals::capabilities(service).ledgerFunctions) {
        Statement call = DataServiceInternals::prepared(service, kReverseCallSql);
        call.bind(1, Value{std::int64_t{billRowId}});
        call.bind(2, Value{storedNow(service)});
        if (!call.step())
            throw DataError("冲正没有写入。");
        return valueToInt(call.column(0));
    }
    const std::string id = std::to_string(billRowId);
    long long key = 0;
    service.transaction([&] {
        Statement bill = DataServiceInternals::prepared(service, kBillToReverseSql);
        bill.bind(1, Value{std::int64_t{billRowId}});
        if (!bill.step())
            throw DataError("消费单 " + id + " 已不存在（可能已被清除），没有冲正。");
        const std::string wxid = textOrEmpty(bill.column(0));
        const std::string cusName = textOrEmpty(bill.column(1));
        const std::string nickname = textOrEmpty(bill.column(2));
        const std::string className = textOrEmpty(bill.column(3));
        const std::string descript = textOrEmpty(bill.column(4));
        const double back = amount::round(valueToDouble(bill.column(5)));
        const std::string place = textOrEmpty(bill.column(6));
        const std::optional<long long> cardId = optionalKey(bill.column(7));
        // A row that reverses another bill is refused before any card is touched.
        if (optionalKey(bill.column(8)))
            throw DataError("消费单 " + id + " 是冲正单，冲正单不能再冲正。");
        if (reversalOf(service, billRowId))
            throw DataError("消费单 " + id + " 已冲正过，不能再次冲正。");

        // Chooses the card: a nonzero card_id names it, card_id 0 means a walk-in with no card,
        // and a NULL card_id with a wxid looks up that wxid's single card; a NULL card_id with no
        // wxid refunds no card.
        std::optional<long long> card;
        if (cardId && *cardId != 0) {
            card = *cardId;
        } else if (!cardId && !wxid.empty()) {
            // A bill from before cards were named by key charged the card of
            // its wxid; only one such card can be given the money back.
            Statement holders = DataServiceInternals::prepared(service, kCardsOfWxidSql);
            holders.bind(1, Value{wxid});
            const std::vector<Row> rows = holders.readAll().rows;
            if (rows.size() != 1)
                throw DataError("找不到消费单 " + id + " 唯一的会员卡（微信id " + wxid + " 有 "
                                + std::to_string(rows.size()) + " 张卡），没有冲正。");
            card = valueToInt(rows.front().at(0));
        }
        double presum = 0;
        if (card) {
            Statement read = DataServiceInternals::prepared(service, kCardSql);
            read.bind(1, Value{std::int64_t{*card}});
            if (!read.step())
                throw DataError("消费单 " + id + " 的会员卡已不存在，没有冲正。");
            // The balance is rounded before use as the reversal's presum; the score is used as
            // read.
            const double balance = amount::round(valueToDouble(read.column(2)));
            const double score = valueToDouble(read.column(3));
            presum = balance;
            Statement give = DataServiceInternals::prepared(service, kChargeCardSql);
            // The mirror of saveBill: balance 70.00 with a 30.00 bill is raised to 100.00 and the
            // score drops by 30.00.
            give.bind(1, Value{amount::add(balance, back)});
            give.bind(2, Value{amount::subtract(score, back)});
            give.bind(3, Value{std::int64_t{*card}});
            requireOneRow(give.run(), *card);
        }
        Statement insert = DataServiceInternals::prepared(service, kReversalSql);
        // amount is the negated original amount, presum is the balance before the refund (0
        // without a card), and card_id is 0 when no card was refunded.
        const Value values[] = {Value{wxid},
                                Value{cusName},
                                Value{nickname},
                                Value{className},
                                Value{reversalDescription(billRowId, descript)},
                                Value{amount::round(-back)},
                                Value{storedNow(service)},
                                Value{place},
                                Value{presum},
                                Value{std::int64_t{card.value_or(0)}},
                                Value{std::int64_t{billRowId}}};
        int i = 1;
        for (const Value &v : values)
            insert.bind(i++, v);
        insert.run();
        key = DataServiceInternals::lastInsertKey(service);

        // The log row stores the new reversal's key in eventtype, written in the same transaction
        // as the reversal.
        Statement log = DataServiceInternals::prepared(service, kEventSql);
        log.bind(1, Value{"冲正消费单" + id});
        log.bind(2, Value{wxid});
        log.bind(3, Value{std::to_string(key)});
        log.run();
    });
    return key;
}

// An out-of-range target gets an empty text, which purge still logs.
std::string_view purgeLogText(PurgeTarget target)
{
    switch (target) {
    case PurgeTarget::Members:
        return "删除会员资料库";
    case PurgeTarget::Bills:
        return "删除消费记录";
    case PurgeTarget::Recharges:
        return "删除充值记录";
    }
    return {};
}

// Returns 0 when the count query yields no row; it reads outside purge's transaction, so rows
// written or deleted in between can make purge's result differ.
long long countPurge(DataService &service, const PurgeRequest &request)
{
    Statement st = request.target == PurgeTarget::Members ? DataServiceInternals::prepared(service, kCountMembersSql)
                                                          : periodStatement(service, request, true);
    return st.step() ? valueToInt(st.column(0)) : 0;
}

long long purge(DataService &service, const PurgeRequest &request)
{
    long long deleted = 0;
    service.transaction([&] {
        if (request.target == PurgeTarget::Members) {
            // run returns the number of rows changed, so the count excludes the test member
            // inserted next.
            deleted = DataServiceInternals::prepared(service, kPurgeMembersSql).run();
            DataServiceInternals::prepared(service, kTestMemberSql).run();
        } else {
            deleted = periodStatement(service, request, false).run();
        }
        // The log row is part of the purge transaction, so a purge and its log entry are stored
        // together.
        Statement log = DataServiceInternals::prepared(service, kLogSql);
        log.bind(1, Value{std::string(purgeLogText(request.target))});
        log.bind(2, Value{request.wxid});
        log.run();
    });
    return deleted;
}

} // namespace tallyon::ledger
