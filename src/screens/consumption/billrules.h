// The rules of the bill editor: the amount collected from the description,
// the member look-up by scan, item lines, button states, the checks before
// saving, the bill handed to the ledger and the receipt's variables. No
// widgets.
#pragma once

#include "clientdataset.h"
#include "ledger.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>
#include <string>

namespace tallyon {

// --- the amount from the description -------------------------------------------

/// The terms of the bracketed groups of a description, left to right. A
/// group runs from a "(" to the nearest following ")" (it may span lines).
/// A term keeps the group's digits, ".", ",", "+", "-", "*", "/", "(" and
/// ")"; a digit of another script (a full-width ２) counts as its ASCII
/// digit. Brackets a group leaves open are closed at its end, so a nested
/// "(2*(3+4)元)" stays one term worth 14 and cannot swallow the next group.
/// A group without any digit ("(赠品)") gives no term.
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
/// with a tip, when the description has no priced group, when the evaluator
/// fails (the tip shows the text and the position of the error) and when
/// the result is not a finite number ("(1/0)").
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
std::string memberByWxidSql(const QString &wxid);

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
    NameMissing,   ///< "必须填写顾客名称"
    AmountMissing, ///< "消费金额不能为0" (0, empty or not a number)
};
BillSaveCheck checkBillSave(const QString &customerName, const QString &amountText);
QString billSaveTip(BillSaveCheck check);

/// The bill as the ledger stores it, from the current record of bill:
/// charged to card (none: a walk-in customer) with amount.
ledger::BillInput billInput(const ClientDataSet &bill, std::optional<long long> card, double amount);

/// Whether the pending changes of a stored bill leave its amount and member
/// as stored: changing them through a change set would move money without
/// touching the card.
bool storedBillKeepsMoney(const ClientDataSet &bill);

// --- receipt -----------------------------------------------------------------

inline const QString kReceiptTemplate = QStringLiteral("小票.frf");

/// The receipt's bill variables: "M_" + field name and the field's value as a
/// report expression, one per field of the current record, in field order.
QList<QPair<QString, QString>> receiptVariables(const ClientDataSet &bill);

} // namespace tallyon
