// The rules of the consumption page: the bill search statement with its
// period conditions, the tips after a search, the totals footer and when
// the page prints. No widgets.
#pragma once

#include "boundsql.h"

#include <QDate>
#include <QList>
#include <QPair>
#include <QString>

#include <string>
#include <string_view>

namespace tallyon {

class ClientDataSet;

/// The period boxes of the page (one choice).
enum class BillPeriod {
    Today,     ///< "一天内": bills of the current day
    ThisMonth, ///< "一月内": bills of the current calendar month
    Range,     ///< "其它时间段": from D1 to D2, both days included
};

/// What the page searches for.
struct BillSearch {
    QString text; ///< the search box as typed (empty: every bill of the period)
    BillPeriod period = BillPeriod::Today;
    QDate from; ///< D1 (Range only)
    QDate to;   ///< D2 (Range only)
};

/// The most bills one search lists (the statement's TOP).
inline constexpr int kBillSearchLimit = 500;
/// More rows than this give the grid a vertical scroll bar.
inline constexpr int kBillGridRowsWithoutScrollBar = 14;

/// The period condition without the joining word. "Today" and "this month"
/// are judged by the database's clock (date()), so a fixed clock fixes them.
std::string billPeriodCondition(const BillSearch &search);

/// Why the search cannot run (a tip), or empty: a range whose first day lies
/// after its last day.
QString billSearchProblem(const BillSearch &search);

/// The search statement: up to kBillSearchLimit bills matching the text (by
/// name, nickname, class or WeChat identifier, or by the telephone number
/// of the member card the bill belongs to) in the period, by row_id; the
/// text is bound, never part of the statement.
BoundSql billSearchSql(const BillSearch &search);

/// The tip after a search that found rows bills: none found (naming what
/// was searched for and in which period), or the list cut at the limit;
/// empty when there is nothing to say.
QString billSearchResultTip(int rows);
QString billSearchResultTip(int rows, const BillSearch &search);
/// The search box's hint: what the text is compared with.
QString billSearchHint();

/// The totals of the listed bills, summed by the amount rule.
struct BillTotals {
    int count = 0;
    double amount = 0;
};
BillTotals billTotals(const ClientDataSet &bills);

/// The footer text of a grid column: "合计" + count + "行" in the first
/// visible column, the amount total in the amount column, else empty.
QString billFooterText(const BillTotals &totals, const QString &field, bool firstVisibleColumn);

/// Whether closing the bill editor would lose something typed: a new bill
/// (not stored, not read-only) with a member, a description, a place or an
/// amount other than 0.
bool billNeedsSaveQuestion(const ClientDataSet &bills);

/// What 打印 does on the page.
enum class PagePrintStep {
    NotSearched, ///< tip "请先搜索出消费单据!"
    Nothing,     ///< an empty result: nothing
    Print,       ///< print the list
};
PagePrintStep pagePrintStep(const ClientDataSet &bills);

/// The template of the printed bill list.
inline const QString kBillListTemplate = QStringLiteral("消费明细表.frf");

} // namespace tallyon
