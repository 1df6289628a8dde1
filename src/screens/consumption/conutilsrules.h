// The rules of the consumption statistics: the statements per period and
// chart, the totals per class, date or customer (by the one amount rule),
// the top ten, and the scale of the curve with its caption.
#pragma once

#include <QString>

#include <string>
#include <vector>

namespace tallyon {

class DataService;
class ClientDataSet;

/// Which bills are counted.
enum class StatPeriod {
    Month, ///< "一个月内": the current calendar month
    Year,  ///< "一年以内": the current calendar year
    All,   ///< "全部": every bill (for the curve: every dated bill)
};

/// Which chart is drawn.
enum class StatChart {
    ClassShare, ///< "类别比例": pie of the amount per member class
    DateCurve,  ///< "日期曲线": amount per day, month or year
    TopTen,     ///< "前十名消费": the ten customers with the largest amount
};

/// The label of bills without a class or a customer name.
QString unspecifiedLabel(); ///< "未指定"

/// The WHERE part of a period for the pie and the bars ("" for All).
std::string periodCondition(StatPeriod period);

/// The statement that reads the bills of a chart: one row per grouping
/// text and amount, with the text, the amount and the number of such
/// bills. Bills of the test member (wxid '0000') are left out. The totals are formed by sumByLabel, so they follow the amount
/// rule.
std::string statisticsStatement(StatChart chart, StatPeriod period);

/// One slice, point or bar.
struct StatPoint {
    QString label;
    double value = 0;
    bool operator==(const StatPoint &) const = default;
};

/// Totals per text of the first field of the amount (second field) times
/// the count (third field, 1 when absent), in label order; a null, empty
/// or blank label counts as 未指定, a null amount as 0.
std::vector<StatPoint> sumByLabel(const ClientDataSet &rows);

/// The largest totals first (equal totals by label), at most ten.
std::vector<StatPoint> topTen(std::vector<StatPoint> totals);

/// The curve's scale: values are drawn divided by factor; caption is
/// "曲线值 x" + factor.
struct CurveScale {
    double factor = 1;
    QString caption;
};
/// From the largest total M: D = characters of M truncated toward zero in
/// decimal (a minus sign counts); factor 10^(D-2) when D >= 3, else 1.
/// Any finite M works (no integer conversion); a non-finite M counts as 0.
CurveScale curveScale(double largest);

/// A value as the chart marks show it ("###0.###": at most three
/// decimals, no trailing zeros, no group separators).
QString markText(double v);

/// The colour of the n-th point or bar (one colour each, repeating).
unsigned int pointColor(int n);

/// What a chart shows.
struct ChartData {
    std::vector<StatPoint> points; ///< in drawing order; curve values already divided by the scale
    QString caption;               ///< the curve's scale ("曲线值 x10") or "消费前10名"
    QString title;                 ///< Label0: what the chart shows, over which period
};

/// The title of a chart over a period, with the curve's scale caption.
QString chartTitle(StatChart chart, StatPeriod period, const QString &caption);

/// Reads and forms the data of chart over period. Data service errors are
/// thrown as DataError.
ChartData loadChartData(DataService &service, StatChart chart, StatPeriod period);

} // namespace tallyon
