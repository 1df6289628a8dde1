// The statements and totals of the consumption statistics.
#include "conutilsrules.h"

#include "amount.h"
#include "clientdataset.h"
#include "dataservice.h"
#include "value.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

namespace tallyon {

QString unspecifiedLabel()
{
    return QStringLiteral("未指定");
}

// Month and Year keep bills whose month or year difference from date() is 0, that is, the current
// calendar month or year. All returns an empty string, which where() replaces with a WHERE on the
// customers-only filter alone.
std::string periodCondition(StatPeriod period)
{
    switch (period) {
    case StatPeriod::Month:
        return "WHERE  datediff(\"m\",ywd_date,date())=0";
    case StatPeriod::Year:
        return "WHERE  datediff(\"yyyy\",ywd_date,date())=0";
    case StatPeriod::All:
        break;
    }
    return {};
}

namespace {

/// The test member's bills are no sales.
constexpr const char *kCustomersOnly = "(wxid IS NULL OR wxid<>'0000')";

// Always produces a complete WHERE clause that drops the test member: " WHERE <filter>" for All,
// or the period condition followed by AND <filter>.
std::string where(StatPeriod period)
{
    const std::string cond = periodCondition(period);
    return cond.empty() ? std::string(" WHERE ") + kCustomersOnly : cond + " AND " + kCustomersOnly;
}

} // namespace

std::string statisticsStatement(StatChart chart, StatPeriod period)
{
    // Bills are grouped by text and amount, not summed by the engine: the
    // totals are formed by the amount rule (sumByLabel), while the rows
    // stay few (one per distinct amount of a class, customer or date).
    switch (chart) {
    case StatChart::ClassShare:
        return "SELECT class_name ,amount as je ,count(*) as n  FROM wxconsumer  " + where(period)
               + " GROUP BY class_name ,amount";
    case StatChart::TopTen:
        return "SELECT cus_name ,amount as je ,count(*) as n  FROM wxconsumer  " + where(period)
               + " GROUP BY cus_name ,amount";
    case StatChart::DateCurve:
        break;
    }
    // The curve's grouping key depends on the period: the day for Month, the month for Year, the
    // year for All. So DateCurve gets its own statement per period here instead of using where().
    switch (period) {
    case StatPeriod::Month:
        return "SELECT format(ywd_date,\"yyyy-mm-dd\")as ywd_date,amount as je ,count(*) as n  FROM wxconsumer  "
               " WHERE  datediff(\"m\",ywd_date,date())=0 AND " + std::string(kCustomersOnly) +
               " GROUP BY format(ywd_date,\"yyyy-mm-dd\") ,amount";
    case StatPeriod::Year:
        return "SELECT format(ywd_date,\"yyyy-mm\")as ywd_date ,amount as je ,count(*) as n  FROM wxconsumer  "
               " WHERE  datediff(\"yyyy\",ywd_date,date())=0 AND " + std::string(kCustomersOnly) +
               " GROUP BY format(ywd_date,\"yyyy-mm\") ,amount";
    case StatPeriod::All:
        break;
    }
    // For All, only dated bills are read, because the grouping key is formatted from ywd_date and
    // a null date would form its own group.
    return "SELECT format(ywd_date,\"yyyy\")as ywd_date ,amount as je ,count(*) as n  FROM wxconsumer  "
           " WHERE not ywd_date is null AND " + std::string(kCustomersOnly) +
           " GROUP BY format(ywd_date,\"yyyy\") ,amount";
}

// Field 0 is the label, field 1 the amount and field 2 the count. std::map orders its keys, so the
// result comes out in label order, and every row with a blank label merges into the one
// unspecified entry. Example: rows (A, 2.5, 3) and (A, 1, 2) give A = 7.5 + 2 = 9.5.
std::vector<StatPoint> sumByLabel(const ClientDataSet &rows)
{
    std::map<QString, amount::Sum> totals;
    for (int r = 0; r < rows.recordCount(); ++r) {
        QString label = QString::fromStdString(valueToText(rows.valueAt(r, 0))).trimmed();
        if (label.isEmpty())
            label = unspecifiedLabel();
        // An amount kept by the rule times a count is an exact decimal once
        // rounded by the rule, so the groups add up as the bills would.
        const double count = rows.fieldCount() > 2 ? valueToDouble(rows.valueAt(r, 2)) : 1.0;
        totals[label].add(amount::round(valueToDouble(rows.valueAt(r, 1)) * count));
    }
    std::vector<StatPoint> out;
    out.reserve(totals.size());
    for (const auto &[label, sum] : totals)
        out.push_back({label, sum.value()});
    return out;
}

std::vector<StatPoint> topTen(std::vector<StatPoint> totals)
{
    // Sorts by amount::compare in descending order. Totals that the amount rule treats as equal
    // fall back to ascending label order, so the ranking is fixed even among ties.
    std::stable_sort(totals.begin(), totals.end(), [](const StatPoint &a, const StatPoint &b) {
        const int c = amount::compare(a.value, b.value);
        return c != 0 ? c > 0 : a.label < b.label;
    });
    // Fewer than ten totals are returned as they are, only sorted.
    if (totals.size() > 10)
        totals.resize(10);
    return totals;
}

// Example: largest 12345 prints as "12345", so D = 5 and factor = 1000. Largest 99.9 truncates to
// 99, so D = 2 and factor = 1. Largest -500 prints as "-500", so D = 4 and factor = 100.
CurveScale curveScale(double largest)
{
    if (!std::isfinite(largest))
        largest = 0;
    // The digits are counted on the printed number, so no integer type can
    // overflow; %.0f prints every digit of any finite double.
    char digits[400];
    std::snprintf(digits, sizeof digits, "%.0f", std::trunc(largest));
    const int d = static_cast<int>(std::char_traits<char>::length(digits));
    CurveScale scale;
    scale.factor = d >= 3 ? std::pow(10.0, d - 2) : 1.0;
    scale.caption = QStringLiteral("曲线值 x") + QString::fromStdString(formatGeneral(scale.factor));
    return scale;
}

QString markText(double v)
{
    // Three fixed decimals with trailing zeros and then a bare point removed: 2.500 becomes "2.5"
    // and 3.000 becomes "3". A tiny negative value that prints as -0.000 ends up as "-0", which is
    // returned as "0".
    QString s = QString::number(v, 'f', 3);
    while (s.endsWith(QLatin1Char('0')))
        s.chop(1);
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    return s == QStringLiteral("-0") ? QStringLiteral("0") : s;
}

unsigned int pointColor(int n)
{
    static const unsigned int colors[] = {0xff0000, 0x00aa00, 0xffaa00, 0x0000ff, 0xaa00aa, 0x00aaaa,
                                          0xff5599, 0x888800, 0x5577ff, 0x995533, 0x55bb88, 0x333333};
    const int count = static_cast<int>(sizeof colors / sizeof colors[0]);
    // The double modulo keeps the index in range for negative n too. With 12 entries, n = -1 gives
    // ((-1 % 12) + 12) % 12 = 11, the last entry, and n = 12 wraps back to 0.
    return colors[((n % count) + count) % count];
}

QString chartTitle(StatChart chart, StatPeriod period, const QString &caption)
{
    const QString when = period == StatPeriod::Month  ? QStringLiteral("本月")
                         : period == StatPeriod::Year ? QStringLiteral("本年")
                                                      : QStringLiteral("全部");
    switch (chart) {
    case StatChart::ClassShare: return when + QStringLiteral("各会员类别的消费金额");
    case StatChart::TopTen: return when + QStringLiteral("消费金额前10名");
    case StatChart::DateCurve: break;
    }
    // caption appears only in the curve's title, inside full-width brackets. The pie and the
    // top-ten titles ignore it.
    const QString per = period == StatPeriod::Month  ? QStringLiteral("本月每日消费金额")
                        : period == StatPeriod::Year ? QStringLiteral("本年每月消费金额")
                                                     : QStringLiteral("每年消费金额");
    return per + QStringLiteral("（") + caption + QStringLiteral("）");
}

ChartData loadChartData(DataService &service, StatChart chart, StatPeriod period)
{
    ClientDataSet rows;
    rows.loadPacket(service.query(statisticsStatement(chart, period)));
    ChartData data;
    // Rows are summed per label first. The pie keeps label order, the top ten is re-sorted and
    // cut, and the curve is divided by its scale.
    data.points = sumByLabel(rows);
    switch (chart) {
    case StatChart::ClassShare:
        break;
    case StatChart::TopTen:
        data.points = topTen(std::move(data.points));
        data.caption = QStringLiteral("消费前10名");
        break;
    case StatChart::DateCurve: {
        double largest = 0;
        for (std::size_t i = 0; i < data.points.size(); ++i)
            largest = i == 0 ? data.points[i].value : std::max(largest, data.points[i].value);
        const CurveScale scale = curveScale(largest);
        for (StatPoint &p : data.points)
            p.value /= scale.factor;
        data.caption = scale.caption;
        break;
    }
    }
    // The title is built last because the curve's caption is known only after scaling.
    data.title = chartTitle(chart, period, data.caption);
    return data;
}

} // namespace tallyon
