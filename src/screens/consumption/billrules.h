// The rules of the bill editor: the amount collected from the description,
// the member look-up by scan, item lines, button states, the checks before
// saving, the bill handed to the ledger and the receipt's variables. No
// widgets.
#pragma once

#include "boundsql.h"
#include "clientdataset.h"
#include "ledger.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace tallyon {

class DataService;

// --- the amount from the description -------------------------------------------

/// The bracketed groups of a description read strictly, left to right. A
/// group runs from a "(" to the nearest following ")" (it may span lines).
/// A term keeps the group's digits, ".", "+", "-", "*", "/", "(" and ")";
/// a digit of another script (a full-width ２) counts as its ASCII digit.
/// Unit words and other letters are dropped ("洗车(1次*30元)" is (1*30)),
/// but one between two digits refuses the group ("(1*1e400)", "(2次30)"),
/// and so does any comma ("(1*3,000)": never a decimal point) and any
/// number that is not an amount (more than 4 decimals, "1..2", beyond the
/// entry limit). Brackets a group leaves open are closed at its end, so a
/// nested "(2*(3+4)元)" stays one term worth 14. A group without any digit
/// ("(赠品)") gives no term. Text outside the brackets is ignored.
struct AmountGroups {
    QStringList terms;
    QList<int> numbers; ///< 1-based position of each term's group among all groups
    QStringList texts;  ///< each term's group as written (shortened)
    QString problem;    ///< why a group was refused, naming it; empty when none was
};
AmountGroups readAmountGroups(const QString &description);
/// The terms of readAmountGroups (those read before a refused group).
QStringList collectAmountTerms(const QString &description);

/// The terms joined by "+": the text that is evaluated (AmountTerms).
QString joinAmountTerms(const QStringList &terms);

/// The outcome of 计算金额.
struct AmountCalculation {
    enum class Outcome {
        NoDescription, ///< nothing to do (the description is empty)
        Computed,      ///< amount holds the sum
        Refused,       ///< tip says why
    };
    Outcome outcome = Outcome::NoDescription;
    QString terms;  ///< the joined terms (AmountTerms), also when refused
    double amount = 0; ///< by the amount rule, when computed
    QString tip;    ///< why it was refused
};

/// Sums the terms of description with the expression evaluator. Refused,
/// with a tip, when a group is refused (readAmountGroups), when the
/// description has no priced group, when the evaluator fails (the tip names
/// the group and shows the text and the position of the error) and when the
/// result is not a finite number ("(1/0)") or beyond the entry limit.
AmountCalculation calculateBillAmount(const QString &description);

/// The question before saving: "保存消费单?", followed by the summed terms
/// and the amount when the amount is the one they gave (so a bracketed
/// number that is not a price shows before it is charged). Long terms are
/// shortened.
QString saveQuestion(const QString &terms, double amount, bool amountFromTerms);

/// text shortened to about width characters around position (1-based, 0:
/// from the start), with "…" where something is left out.
QString excerptAround(const QString &text, int position, int width);

// --- member and items --------------------------------------------------------

/// The member card of a scanned WeChat identifier, with its row_id so the
/// bill charges exactly that card.
BoundSql memberByWxidSql(const QString &wxid);

/// The statement that loads an empty bill structure into a closed dataset.
inline constexpr const char *kEmptyBillSql = " SELECT * FROM wxconsumer where 1<>1  ";

/// The description line of a picked catalog entry: name(1unit*price元);
QString itemLine(const QString &name, const QString &unit, double price);

// --- buttons and checks ------------------------------------------------------

struct BillButtons {
    std::optional<bool> app; ///< 增加; nullopt: unchanged
    bool save = false;       ///< 保存
    bool print = false;      ///< 打印
};
/// The buttons for the bill dataset's state: while a bill is edited 增加 and
/// 打印 are off; 保存 is on while the bill can still be saved (not read-only).
BillButtons billButtons(DataSetState state, bool readOnly);

/// 前余额 shows exactly when the balance before the bill is not 0.
inline bool presumVisible(double presum) { return presum != 0; }

enum class BillSaveCheck {
    Ok,
    NameMissing,    ///< "必须填写顾客名称" (blank after trimming)
    AmountMissing,  ///< "消费金额不能为0" (0 or empty)
    AmountInvalid,  ///< the strict reading's message for 消费金额
    AmountNegative, ///< "消费金额不能为负数，退款请用冲正"
};
/// The checks of 保存; the amount is read strictly (Amount::read).
BillSaveCheck checkBillSave(const QString &customerName, const QString &amountText);
/// The tip of a failed check (amountText: for AmountInvalid's message).
QString billSaveTip(BillSaveCheck check, const QString &amountText = {});

/// The save question's line for a member bill larger than the card's
/// balance, with the balance after it; empty when the balance covers it.
QString balanceAfterBillLine(double amount, double balance);
/// The question when the description changed after 计算金额.
QString staleAmountQuestion();
/// The question of 冲正 on the stored bill rowId.
QString reversalQuestion(long long rowId, const QString &customer, double amount);

/// The bill as the ledger stores it, from the current record of bill:
/// charged to card (none: a walk-in customer) with amount.
ledger::BillInput billInput(const ClientDataSet &bill, std::optional<long long> card, double amount);

/// Whether the pending changes of a stored bill leave its amount and member
/// as stored: changing them through a change set would move money without
/// touching the card.
bool storedBillKeepsMoney(const ClientDataSet &bill);

// --- reversal (冲正) ---------------------------------------------------------

/// Why the current bill of bills cannot be reversed (a tip), or empty: it is
/// a reversal itself, or it was reversed already (asked of the database).
QString reversalRefusal(DataService &service, const ClientDataSet &bills);
/// Reverses bill rowId through the ledger and, on success, appends the
/// stored reversal to bills as a stored record (it becomes the current
/// one). Returns the tip: "已冲正，冲正单号N" or "无法冲正!! " and the
/// ledger's reason (nothing written then).
QString reverseStoredBill(DataService &service, ClientDataSet &bills, long long rowId);

// --- receipt -----------------------------------------------------------------

inline const QString kReceiptTemplate = QStringLiteral("小票.frf");

/// The receipt's bill variables: "M_" + field name and the field's value as a
/// report expression, one per field of the current record, in field order.
QList<QPair<QString, QString>> receiptVariables(const ClientDataSet &bill);

} // namespace tallyon
