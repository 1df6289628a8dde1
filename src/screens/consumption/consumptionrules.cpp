// Consumption page rules.
#include "consumptionrules.h"

#include "amount.h"
#include "clientdataset.h"
#include "value.h"

namespace tallyon {

namespace {

// Gives the day as zero-padded year-month-day digits, the same shape that
// format(ywd_date,"yyyy-mm-dd") produces in the Range condition, so both sides of each comparison
// are days written alike.
std::string shortDate(const QDate &d)
{
    return d.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
}

} // namespace

// Today and ThisMonth keep bills whose day or month difference from the database's date() is 0.
// Range compares each bill's day with both bounds. The text carries no WHERE or AND; billSearchSql
// puts the joining word in front.
std::string billPeriodCondition(const BillSearch &search)
{
    switch (search.period) {
    case BillPeriod::Today:
        return "  datediff(\"d\",ywd_date,date())=0";
    case BillPeriod::ThisMonth:
        return "  datediff(\"m\",ywd_date,date())=0";
    case BillPeriod::Range:
        // The day of ywd_date against both days, so the whole last day counts.
        return " format(ywd_date,\"yyyy-mm-dd\")>=#" + shortDate(search.from) + "#"
               + " AND format(ywd_date,\"yyyy-mm-dd\")<=#" + shortDate(search.to) + "#";
    }
    // Reached only when period holds none of the three listed values.
    return {};
}

// Only a Range search can be refused. Both days must be valid, and the first must not lie after
// the last; equal days are accepted and give a one-day range.
QString billSearchProblem(const BillSearch &search)
{
    if (search.period != BillPeriod::Range)
        return {};
    if (!search.from.isValid() || !search.to.isValid())
        return QStringLiteral("请选择开始和结束日期");
    if (search.from > search.to)
        return QStringLiteral("开始日期不能晚于结束日期");
    return {};
}

// The statement uses ? placeholders, and bound.values holds their values in the same order. join
// starts as WHERE and becomes AND once the text condition is added, so the period condition is
// joined correctly either way. For example, empty text gives " SELECT top 500 * FROM wxconsumer
// WHERE <period> ORDER BY row_id".
BoundSql billSearchSql(const BillSearch &search)
{
    BoundSql bound;
    std::string &sql = bound.text;
    sql = " SELECT top " + std::to_string(kBillSearchLimit) + " * FROM wxconsumer ";
    std::string join = " WHERE ";
    if (!search.text.isEmpty()) {
        const std::string t = search.text.toStdString();
        const Value contains{"%" + t + "%"};
        const Value exact{t};
        sql += join;
        // A telephone number finds the bills of the card that has it.
        sql += "( cus_name like ? or wxid = ? or class_name = ? or nickname like ?"
               " or wxid in (SELECT wxid FROM wxVIPcard WHERE wxid>'' AND cus_tel like ?))";
        // One value per ? in statement order: cus_name like, wxid =, class_name =, nickname like,
        // cus_tel like. The three like comparisons get the %text% pattern and the two equality
        // tests get the exact text.
        bound.values = {contains, exact, exact, contains, contains};
        join = " AND ";
    }
    sql += join + billPeriodCondition(search);
    sql += " ORDER BY row_id";
    return bound;
}

QString billSearchResultTip(int rows)
{
    // Zero rows gives the none-found tip. A count at or above kBillSearchLimit means the TOP
    // clause may have cut the list, so the operator is asked to narrow the search. Any count in
    // between gives an empty string.
    if (rows == 0)
        return QStringLiteral("未查询到数据\r请选择其它时间段");
    if (rows >= kBillSearchLimit)
        return QStringLiteral("只列出了前%1张单据\n请缩小搜索范围").arg(kBillSearchLimit);
    return {};
}

QString billSearchResultTip(int rows, const BillSearch &search)
{
    // A non-empty result defers to the one-argument form. Only a zero count builds the longer tip,
    // naming the period (the Range days as text) and, when text was typed, the text together with
    // what it is compared against.
    if (rows != 0)
        return billSearchResultTip(rows);
    QString period;
    switch (search.period) {
    case BillPeriod::Today: period = QStringLiteral("今天"); break;
    case BillPeriod::ThisMonth: period = QStringLiteral("本月"); break;
    case BillPeriod::Range:
        period = search.from.toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("至")
                 + search.to.toString(QStringLiteral("yyyy-MM-dd"));
        break;
    }
    if (search.text.isEmpty())
        return QStringLiteral("%1没有消费单").arg(period);
    return QStringLiteral("%1没有“%2”的消费单\r可搜索会员名、昵称、类别、手机号").arg(period, search.text);
}

QString billSearchHint()
{
    return QStringLiteral("会员名、昵称、类别、手机号");
}

bool billNeedsSaveQuestion(const ClientDataSet &bills)
{
    // No open current record, or a read-only set, never asks. A bill with a positive row_id is
    // already stored. Fields absent from the set are skipped rather than failing.
    if (!bills.isActive() || bills.isReadOnly() || bills.currentRow() < 0)
        return false;
    if (bills.fieldIndex("row_id") >= 0 && !bills.isNull("row_id") && bills.asInt("row_id") > 0)
        return false; // a stored bill is never changed by the editor
    for (const char *field : {"wxid", "cus_name", "nickname", "descript", "place"})
        if (bills.fieldIndex(field) >= 0 && !QString::fromStdString(bills.asText(field)).trimmed().isEmpty())
            return true;
    // A null amount or an amount of 0 counts as nothing typed.
    return bills.fieldIndex("amount") >= 0 && !bills.isNull("amount") && bills.asDouble("amount") != 0;
}

// Every row is counted, but only non-null amounts go into amount::Sum. An inactive set gives zero
// count and zero amount, and a set without an amount field still reports its row count.
BillTotals billTotals(const ClientDataSet &bills)
{
    BillTotals t;
    if (!bills.isActive())
        return t;
    const int amountField = bills.fieldIndex("amount");
    amount::Sum sum;
    for (int row = 0; row < bills.recordCount(); ++row) {
        if (amountField >= 0) {
            const Value v = bills.valueAt(row, amountField);
            if (!isNull(v))
                sum.add(valueToDouble(v));
        }
    }
    t.count = bills.recordCount();
    t.amount = sum.value();
    return t;
}

QString billFooterText(const BillTotals &totals, const QString &field, bool firstVisibleColumn)
{
    // The first-column check comes first, so if amount is the first visible column it shows the
    // row count, not the total. The amount field name matches in any letter case.
    if (firstVisibleColumn)
        return QStringLiteral("合计%1行").arg(totals.count);
    if (field.compare(QLatin1String("amount"), Qt::CaseInsensitive) == 0)
        return QString::fromStdString(formatGeneral(totals.amount));
    return {};
}

PagePrintStep pagePrintStep(const ClientDataSet &bills)
{
    // Inactive means no search has run yet; an active set with no rows is an empty result and
    // prints nothing.
    if (!bills.isActive())
        return PagePrintStep::NotSearched;
    if (bills.isEmpty())
        return PagePrintStep::Nothing;
    return PagePrintStep::Print;
}

} // namespace tallyon
