// The statistics rules: the scale of the curve, and the totals each chart
// reads from a database with bills on fixed dates ("now" is fixed).
#include "conutilsrules.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tallyon {
namespace {

// The expected factors fit one rule. Take n as the number of characters in the integer part of the
// largest total, counting a minus sign; the factor is 10^(n−2), never below 1. So 150 (n = 3)
// gives 10, -150 (n = 4) gives 100, 999.9999 (n = 3) gives 10 and 1e20 (n = 21) gives 1e19, while
// zero, small negatives and NaN stay at 1.
TEST(CurveScale, FactorFollowsTheDigitsOfTheLargestTotal)
{
    struct Case {
        double largest;
        double factor;
        const char *caption;
    };
    const Case cases[] = {
        {99.5, 1, "曲线值 x1"},
        {150, 10, "曲线值 x10"},
        {12345.6, 1000, "曲线值 x1000"},
        {-150, 100, "曲线值 x100"}, // the minus sign counts as a character
        {0, 1, "曲线值 x1"},
        {-5, 1, "曲线值 x1"},
        {999.9999, 10, "曲线值 x10"},
        {1000, 100, "曲线值 x100"},
        {1e20, 1e19, "曲线值 x1E19"},
        {NAN, 1, "曲线值 x1"},
    };
    for (const Case &c : cases) {
        const CurveScale s = curveScale(c.largest);
        EXPECT_EQ(s.factor, c.factor) << c.largest;
        EXPECT_EQ(s.caption.toStdString(), c.caption) << c.largest;
    }
    // No integer conversion anywhere: the largest double still gives a finite factor.
    EXPECT_TRUE(std::isfinite(curveScale(1.7e308).factor));
}

/// Bills on fixed dates, "now" being 2026-03-15.
class Statistics : public ::testing::Test {
protected:
    // The clock is set on the factory before create(), so the service it builds sees 2026-03-15 as
    // today.
    void SetUp() override
    {
        auto factory = db.factory();
        factory.setClock([] { return JetDateTime{2026, 3, 15, 10, 0, 0}; });
        service = factory.create();
        service->execute("DELETE FROM wxconsumer");
    }
    // Splices the values into the statement text. A null pointer becomes SQL NULL, so tests can
    // tell a missing class, name or date apart from an empty string.
    void bill(const char *name, const char *cls, double amount, const char *date)
    {
        auto q = [](const char *s) { return s ? "'" + std::string(s) + "'" : std::string("NULL"); };
        service->execute("INSERT INTO wxconsumer(cus_name,class_name,amount,ywd_date) VALUES(" + q(name) + ","
                         + q(cls) + "," + formatGeneral(amount) + "," + q(date) + ")");
    }
    // Keeps only the points and drops the title and caption.
    std::vector<StatPoint> points(StatChart chart, StatPeriod period)
    {
        return loadChartData(*service, chart, period).points;
    }

    test::TestDb db;
    std::unique_ptr<DataService> service;
};

TEST_F(Statistics, ClassShareGroupsBillsWithoutAClassUnderUnspecified)
{
    bill("张三", "金卡", 100, "2026-03-01 09:00:00");
    bill("李四", "金卡", 50.5, "2026-03-02 09:00:00");
    bill("王五", nullptr, 20, "2026-03-03 09:00:00");
    bill("赵六", "", 5, "2026-03-03 10:00:00");
    bill("钱七", "银卡", 7, "2026-01-03 10:00:00");
    bill("孙八", "银卡", 9, "2025-12-31 10:00:00");
    bill("周九", "银卡", 4, nullptr);
    // Month: 金卡 is 100 + 50.5, and the NULL and empty classes add up to 20 + 5 = 25 under 未指定. The
    // January 银卡 bill is outside March.
    const std::vector<StatPoint> month{{QStringLiteral("未指定"), 25}, {QStringLiteral("金卡"), 150.5}};
    EXPECT_EQ(points(StatChart::ClassShare, StatPeriod::Month), month);
    const std::vector<StatPoint> year{{QStringLiteral("未指定"), 25}, {QStringLiteral("金卡"), 150.5}, {QStringLiteral("银卡"), 7}};
    // Year adds the January 银卡 bill (7) but not the one from 2025.
    EXPECT_EQ(points(StatChart::ClassShare, StatPeriod::Year), year);
    // All: also bills of other years and without a date.
    const std::vector<StatPoint> all{{QStringLiteral("未指定"), 25}, {QStringLiteral("金卡"), 150.5}, {QStringLiteral("银卡"), 20}};
    // 银卡 becomes 7 + 9 + 4, so the bill with a NULL date is counted only here.
    EXPECT_EQ(points(StatChart::ClassShare, StatPeriod::All), all);
}

TEST_F(Statistics, CurveHasOnePointPerDayMonthOrYearInDateOrder)
{
    bill("a", "c", 10, "2026-03-09 09:00:00");
    bill("a", "c", 140, "2026-03-01 09:00:00");
    bill("a", "c", 10, "2026-03-01 18:00:00");
    bill("a", "c", 30, "2026-03-14 09:00:00");
    bill("a", "c", 99.5, "2026-01-20 09:00:00");
    bill("a", "c", 1, "2024-06-20 09:00:00");
    bill("a", "c", 1000, nullptr);

    ChartData month = loadChartData(*service, StatChart::DateCurve, StatPeriod::Month);
    // The bills were inserted out of date order, and the points come back sorted. March 1 sums 140
    // + 10 = 150, the largest total, so the factor is 10 and every value is divided by it: 150 →
    // 15, 10 → 1, 30 → 3.
    const std::vector<StatPoint> days{{QStringLiteral("2026-03-01"), 15}, {QStringLiteral("2026-03-09"), 1},
                                      {QStringLiteral("2026-03-14"), 3}};
    EXPECT_EQ(month.points, days);
    EXPECT_EQ(month.caption.toStdString(), "曲线值 x10");

    ChartData year = loadChartData(*service, StatChart::DateCurve, StatPeriod::Year);
    // January 99.5 and March 190, both divided by the factor of 10.
    const std::vector<StatPoint> months{{QStringLiteral("2026-01"), 9.95}, {QStringLiteral("2026-03"), 19}};
    EXPECT_EQ(year.points, months);

    ChartData all = loadChartData(*service, StatChart::DateCurve, StatPeriod::All);
    // The 1000 bill without a date falls in no year and does not raise the factor: 2026 is 99.5 +
    // 190 = 289.5, still factor 10.
    const std::vector<StatPoint> years{{QStringLiteral("2024"), 0.1}, {QStringLiteral("2026"), 28.95}};
    EXPECT_EQ(all.points, years);
}

TEST_F(Statistics, TotalsDoNotDriftOverManyBills)
{
    // Ten thousand bills of 0.1 must total exactly 1000.
    service->transaction([&] {
        for (int i = 0; i < 10000; ++i)
            bill("a", "c", 0.1, "2026-03-02 09:00:00");
    });
    const std::vector<StatPoint> expected{{QStringLiteral("c"), 1000}};
    EXPECT_EQ(points(StatChart::ClassShare, StatPeriod::Month), expected);
}

TEST_F(Statistics, TopTenTakesTheLargestCustomersWithUnnamedOnesTogether)
{
    for (int i = 1; i <= 12; ++i)
        bill(("客" + std::to_string(i)).c_str(), "c", i * 10, "2026-03-02 09:00:00");
    bill(nullptr, "c", 60, "2026-03-02 09:00:00");
    bill("", "c", 65, "2026-03-02 09:00:00");
    bill("客1", "c", 5, "2025-03-02 09:00:00");
    ChartData data = loadChartData(*service, StatChart::TopTen, StatPeriod::Month);
    EXPECT_EQ(data.caption.toStdString(), "消费前10名");
    // The NULL and empty names merge into 未指定 with 60 + 65 = 125 and lead the list. Of the twelve
    // named customers only the ten largest remain, so 客3, 客2 and 客1 drop out; 客1's 2025 bill is
    // outside the month in any case.
    const std::vector<StatPoint> expected{
        {QStringLiteral("未指定"), 125}, {QStringLiteral("客12"), 120}, {QStringLiteral("客11"), 110},
        {QStringLiteral("客10"), 100},  {QStringLiteral("客9"), 90},   {QStringLiteral("客8"), 80},
        {QStringLiteral("客7"), 70},    {QStringLiteral("客6"), 60},   {QStringLiteral("客5"), 50},
        {QStringLiteral("客4"), 40}};
    EXPECT_EQ(data.points, expected);
}

TEST_F(Statistics, TheTestMemberIsNoCustomerAndEveryChartSaysWhatItShows)
{
    bill("张三", "金卡", 30, "2026-03-02 09:00:00");
    // The bill with wxid 0000 (500) shows up in no chart below, while 李四's NULL class falls under
    // 未指定.
    service->execute("INSERT INTO wxconsumer(wxid,cus_name,class_name,amount,ywd_date) "
                     "VALUES('0000','测试','金卡',500,'2026-03-02 10:00:00'),('w1','李四',NULL,20,'2026-03-02 11:00:00')");
    struct Case {
        StatChart chart;
        StatPeriod period;
        std::vector<StatPoint> points;
        const char *title;
    };
    const Case cases[] = {
        {StatChart::ClassShare, StatPeriod::Month, {{QStringLiteral("未指定"), 20}, {QStringLiteral("金卡"), 30}},
         "本月各会员类别的消费金额"},
        {StatChart::TopTen, StatPeriod::Year, {{QStringLiteral("张三"), 30}, {QStringLiteral("李四"), 20}},
         "本年消费金额前10名"},
        {StatChart::DateCurve, StatPeriod::All, {{QStringLiteral("2026"), 50}}, "每年消费金额（曲线值 x1）"},
        {StatChart::DateCurve, StatPeriod::Month, {{QStringLiteral("2026-03-02"), 50}}, "本月每日消费金额（曲线值 x1）"},
        {StatChart::DateCurve, StatPeriod::Year, {{QStringLiteral("2026-03"), 50}}, "本年每月消费金额（曲线值 x1）"},
    };
    for (const Case &c : cases) {
        const ChartData data = loadChartData(*service, c.chart, c.period);
        EXPECT_EQ(data.points, c.points) << c.title;
        EXPECT_EQ(data.title.toStdString(), c.title);
    }
}

TEST_F(Statistics, NoBillsGiveEmptyChartsAndScaleOne)
{
    // Every chart and period pair gives no points on an empty table.
    for (StatChart chart : {StatChart::ClassShare, StatChart::DateCurve, StatChart::TopTen})
        for (StatPeriod period : {StatPeriod::Month, StatPeriod::Year, StatPeriod::All})
            EXPECT_TRUE(points(chart, period).empty());
    EXPECT_EQ(loadChartData(*service, StatChart::DateCurve, StatPeriod::Month).caption.toStdString(), "曲线值 x1");
}

} // namespace
} // namespace tallyon
