// The rules the member screens apply, callable without a widget: statement
// texts, the totals footer, row shading, the scroll-bar rule, the editor's
// button states, the amount entry and the chart data.
#pragma once

#include "boundsql.h"
#include "clientdataset.h"

#include <QChar>
#include <QObject>
#include <QString>

#include <optional>
#include <string_view>
#include <string>
#include <vector>

// After QObject, which it uses without declaring.
#include "printrequest.h"

namespace tallyon::members {

/// Rows the member list reads at most.
inline constexpr int kMemberListLimit = 500;
/// Rows the member picker reads at most.
inline constexpr int kPickerLimit = 200;
/// Records a list shows without a vertical scroll bar.
inline constexpr int kRowsWithoutScrollBar = 13;
/// Bars of the balance chart.
inline constexpr int kTopBalances = 20;
/// Cards in debt the balance chart adds at most (the largest debts).
inline constexpr int kNegativeBalances = 10;

// --- statements ---------------------------------------------------------------

/// The member list's search: all cards but the test row, at most 500, in
/// row_id order; a text narrows them to cards whose name, telephone,
/// address, short name or nickname contain it ("%" and "_" typed are
/// wildcards), or whose wxid or class equals it. The text is bound, never
/// part of the statement.
BoundSql memberSearchSql(const QString &text);
/// The picker's search: at most 200 cards with their key, by the same
/// terms as the member list, test row included, no order.
BoundSql pickerSearchSql(const QString &text);
/// An empty result that carries every column of wxVIPcard.
std::string emptyMemberSql();
/// The cards other than rowId (0: a card not stored yet) that hold wxid.
BoundSql wxidHoldersSql(const QString &wxid, long long rowId);
/// A member's recharges in row_id order: the rows that carry the card's key
/// (card_id), and rows stored before recharges carried it by wxid when the
/// member has one, else by name.
BoundSql rechargeHistorySql(long long cardRowId, const QString &wxid, const QString &name);
/// Class and balance of every card but the test member, for the class chart.
std::string classBalancesSql();
/// The cards with the largest balances (at most kTopBalances), largest
/// first, ties by row_id; the test member left out.
std::string topBalancesSql();
/// The cards with a negative balance (at most kNegativeBalances), largest
/// debt first; the test member left out.
std::string negativeBalancesSql();

// --- list rules ---------------------------------------------------------------

/// Whether a list of records shows its vertical scroll bar (more than 13).
bool showsVerticalScrollBar(int records);
/// Whether the record with 1-based number recNo is shaded (every fifth).
bool isShadedRecord(int recNo);
/// The tip for a result cut off at the statement's limit; nullopt when the
/// result is shorter than the limit.
std::optional<QString> rowLimitTip(int records, int limit);

/// The member list's footer values: the count and the sums of balances and
/// score by the amount rule.
struct MemberTotals {
    int count = 0;
    double balances = 0;
    double score = 0;
};
/// Totals over every record of the dataset (pending edits included); zero
/// for a closed dataset.
MemberTotals memberTotals(const ClientDataSet &cds);
/// The footer text of a column: "合计N行" in the first visible column, the
/// sum in the balances and score columns (field names compared without
/// regard to case), empty elsewhere.
QString memberFooterText(const MemberTotals &totals, const QString &field, bool firstVisibleColumn);

/// The print call of "打印输出": the whole result on "会员汇总表.frf"
/// without extra variables; nullopt when the dataset is closed or empty.
std::optional<PrintRequest> memberListPrintRequest(const ClientDataSet &cds, QObject *requester);

// --- member editor --------------------------------------------------------------

/// What the editor's buttons depend on.
struct EditorSnapshot {
    bool editing = false;         ///< the dataset is in edit or insert state
    bool stored = false;          ///< the current record has a row_id
    bool unsavedChanges = false;  ///< the current record differs from what is stored
    bool appEnabled = false;      ///< btnApp's state before the change
};
struct EditorButtons {
    bool app = false;      ///< btnApp "增加"
    bool save = false;     ///< btnSave "保存"
    bool recharge = false; ///< PNGButton2 "充值"
    bool history = false;  ///< btnHissory "历史记录"
};
/// While editing: 增加, 充值 and 历史记录 off, 保存 on. Otherwise 增加 keeps
/// its state, 保存 is on while there is something to save, 历史记录 is on
/// for a stored member, and 充值 only for a stored member without unsaved
/// changes (the recharge re-reads the stored card into the record).
EditorButtons editorButtons(const EditorSnapshot &s);

/// Whether the current record of cds holds changes not stored yet (a new
/// record, a logged change or a pending edit).
bool hasUnsavedChanges(const ClientDataSet &cds);

/// Whether closing the editor would lose something typed: a stored card
/// with unsaved changes, or a new card with anything typed into it.
bool needsSaveQuestion(const ClientDataSet &cds);

/// The name check of 保存: the tip when the name is blank after trimming,
/// else nullopt.
std::optional<QString> nameMissingTip(const QString &name);
/// The tip when text is longer than the wxVIPcard column field holds
/// (characters, as the column counts them), else nullopt; label names the
/// field ("名称").
std::optional<QString> fieldTooLongTip(const QString &text, std::string_view field, const QString &label);

// --- recharge ---------------------------------------------------------------------

/// The amount box's key filter: at the first position backspace, "-" and
/// digits; later backspace, "." and digits.
bool acceptsAmountKey(QChar key, int caretPosition);
/// The amount of "立即充值", read strictly (Amount::read with the field
/// "充值金额"); nullopt for 0 and for a text that is not an amount, with the
/// tip in *tip.
std::optional<double> rechargeAmount(const QString &text, QString *tip = nullptr);
/// The question before a recharge: "为 <名称> 充值 <金额> 元，充值后余额
/// <新余额> 元?"; a negative amount says 扣减 and shows its size.
QString rechargeQuestion(const QString &name, double amount, double balanceAfter);
/// Label0 of the recharge overlay.
QString rechargeBalanceCaption(double balance);

// --- charts -----------------------------------------------------------------------

/// The label of members without a class or name.
QString unspecifiedLabel(); ///< "未指定"

struct ChartPoint {
    QString label;
    double value = 0;
};
/// The class chart: balances summed per class by the amount rule (cards
/// without a class, or with a blank one, in "未指定"), in order of the
/// classes' names with "未指定" last. Positive sums are slices; sums of 0
/// or less cannot be drawn in a pie and are listed under it.
struct ClassChart {
    std::vector<ChartPoint> slices;
    std::vector<ChartPoint> leftOut;
};
/// From the rows of classBalancesSql (columns class_name, balances).
ClassChart classChart(const DataPacket &rows);
/// From the rows of topBalancesSql: one bar per card, labelled with the
/// name ("未指定" without one), in the statement's order.
std::vector<ChartPoint> balanceBars(const DataPacket &rows);
/// The balance chart's bars: those of topBalancesSql, then the cards of
/// negativeBalancesSql that are not among them.
std::vector<ChartPoint> balanceBars(const DataPacket &top, const DataPacket &negatives);
/// The title of the balance chart (withDebts: cards in debt are drawn too).
QString balanceChartTitle(bool withDebts);
/// The title of the class chart.
QString classChartTitle();
/// The caption under the chart for the points left out of the pie.
QString leftOutCaption(const std::vector<ChartPoint> &leftOut);

} // namespace tallyon::members
