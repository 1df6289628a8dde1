// The consumption page's rules on a real database: which bills each period
// lists with the clock fixed, the search text (quotes included), the row
// limit, the totals footer and the print precondition.
#include "consumptionrules.h"

#include "clientdataset.h"
#include "dataservice.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <set>

namespace tallyon {
namespace {

// One seeded bill. Every field, including an empty wxid or class, is bound as a string, so the
// seed holds empty strings rather than NULL.
struct BillRow {
    const char *name;
    const char *wxid;
    const char *className;
    const char *date;
    double amount;
};

// row_id follows the order of this table (1 = first).
const BillRow kBills[] = {
    {"张三", "wx-zhang", "金卡", "2026-11-30 23:59:59", 10},   // 1
    {"李四", "wx-li", "银卡", "2026-12-01 00:00:00", 20},       // 2
    {"O'Brien", "", "", "2026-12-01 07:59:00", 30},             // 3
    {"张三丰", "wx-feng", "金卡", "2026-12-12 00:30:00", 40},   // 4
    {"王五", "wx-wang", "银卡", "2026-12-12 23:59:59", 50},     // 5
    {"张三", "wx-zhang", "金卡", "2025-12-12 10:00:00", 60},    // 6
};

class BillSearchTest : public ::testing::Test {
protected:
    // Each test starts from an emptied table that is refilled with the six bills, so the row ids
    // the expectations use depend on this insertion order.
    void SetUp() override
    {
        service = db.open();
        // The service asks this lambda for the time on each use, so a test changes the current
        // time just by assigning now before the next query.
        service->setClock([this] { return now; });
        service->execute("DELETE FROM wxconsumer");
        for (const BillRow &b : kBills) {
            // The fields are bound as parameters, so the apostrophe in O'Brien reaches the table
            // unchanged.
            service->execute("INSERT INTO wxconsumer(cus_name,wxid,class_name,ywd_date,amount) VALUES(?,?,?,?,?)",
                             {Value{std::string(b.name)}, Value{std::string(b.wxid)}, Value{std::string(b.className)},
                              Value{std::string(b.date)}, Value{b.amount}});
        }
    }

    // Runs the page's statement and collects column 0, the row id, into a set, so these checks
    // ignore row order; TheStatementOfThePage checks the order separately.
    std::set<long long> found(const BillSearch &search)
    {
        const DataPacket p = service->query(billSearchSql(search));
        std::set<long long> ids;
        for (const Row &r : p.rows)
            ids.insert(valueToInt(r[0]));
        return ids;
    }

    test::TestDb db;
    std::unique_ptr<DataService> service;
    // The default time is 10:00 on the day of bills 4 and 5.
    JetDateTime now{2026, 12, 12, 10, 0, 0};
};

TEST_F(BillSearchTest, PeriodsWithTheClockFixed)
{
    struct Case {
        const char *what;
        JetDateTime now;
        BillPeriod period;
        QDate from, to;
        std::set<long long> expected;
    };
    // Today at 2026-12-01 08:00 gives {2, 3}: bill 1 at 23:59:59 the evening before is outside,
    // and bill 2 at exactly 00:00:00 is inside. ThisMonth on 2026-11-30 gives only bill 1, the one
    // November bill. A range ending 2026-11-30 still takes bill 1 at 23:59:59. The Range cases
    // leave now default-constructed, since the range alone decides.
    const Case cases[] = {
        {"a bill at 00:30 today is in 一天内", {2026, 12, 12, 10, 0, 0}, BillPeriod::Today, {}, {}, {4, 5}},
        {"just after midnight", {2026, 12, 12, 0, 31, 0}, BillPeriod::Today, {}, {}, {4, 5}},
        {"the next day", {2026, 12, 13, 0, 0, 1}, BillPeriod::Today, {}, {}, {}},
        {"一天内 on the 1st", {2026, 12, 1, 8, 0, 0}, BillPeriod::Today, {}, {}, {2, 3}},
        {"一月内 on the 1st: the calendar month, not 30 days", {2026, 12, 1, 8, 0, 0}, BillPeriod::ThisMonth, {}, {},
         {2, 3, 4, 5}},
        {"一月内 mid-month", {2026, 12, 12, 10, 0, 0}, BillPeriod::ThisMonth, {}, {}, {2, 3, 4, 5}},
        {"一月内 on the 30th of the month before", {2026, 11, 30, 8, 0, 0}, BillPeriod::ThisMonth, {}, {}, {1}},
        {"一月内 in a new year", {2027, 1, 1, 0, 0, 0}, BillPeriod::ThisMonth, {}, {}, {}},
        {"D1 = D2 includes 23:59:59 of that day", {}, BillPeriod::Range, QDate(2026, 12, 12), QDate(2026, 12, 12),
         {4, 5}},
        {"both ends of a range count", {}, BillPeriod::Range, QDate(2026, 11, 30), QDate(2026, 12, 1), {1, 2, 3}},
        {"a range over a year", {}, BillPeriod::Range, QDate(2025, 1, 1), QDate(2026, 11, 30), {1, 6}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Set before found(), so the statement runs under this case's clock.
        now = c.now;
        BillSearch s;
        s.period = c.period;
        s.from = c.from;
        s.to = c.to;
        EXPECT_EQ(found(s), c.expected);
    }
}

TEST_F(BillSearchTest, SearchTextMatchesNameNicknameClassAndWxidAndStaysALiteral)
{
    struct Case {
        const char *text;
        std::set<long long> expected;
    };
    // The range set below covers every seeded date, so only the text decides. 张三 also finds 张三丰
    // (row 4) because names match in part, while a class or wxid must match whole.
    const Case cases[] = {
        {"张三", {1, 4, 6}},            // part of the name
        {"金卡", {1, 4, 6}},            // the class, exactly
        {"金", {}},                     // a class is not matched in part
        {"wx-zhang", {1, 6}},           // the WeChat identifier, exactly
        {"wx-zh", {}},
        {"O'Brien", {3}},               // a quote in the text is part of the name
        {"x' or '1'='1", {}},           // ... and cannot widen the search
        {"') or 1=1 or ('", {}},
        {"'; DELETE FROM wxconsumer; --", {}},
        {"%", {1, 2, 3, 4, 5, 6}},      // typed wildcards stay wildcards
        {"_", {1, 2, 3, 4, 5, 6}},
        {"\\", {}},                     // a backslash is a character like any other
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        BillSearch s;
        s.text = QString::fromUtf8(c.text);
        s.period = BillPeriod::Range;
        s.from = QDate(2025, 1, 1);
        s.to = QDate(2026, 12, 31);
        EXPECT_EQ(found(s), c.expected);
    }
    // There are still six rows afterwards, so the DELETE typed as search text was never executed.
    EXPECT_EQ(valueToInt(service->query("SELECT COUNT(*) FROM wxconsumer").rows[0][0]), 6);
}

TEST_F(BillSearchTest, TheStatementOfThePage)
{
    // The typed text is bound to every term, never part of the text; the
    // terms are joined with the period by AND and the rows come by row_id.
    auto ordered = [&](const BillSearch &search) {
        std::vector<long long> ids;
        for (const Row &r : service->query(billSearchSql(search)).rows)
            ids.push_back(valueToInt(r[0]));
        return ids;
    };
    BillSearch s;
    s.text = QStringLiteral("O'B");
    // The typed text appears only among the bound values, five of them for one text, and never in
    // the statement text.
    const BoundSql bound = billSearchSql(s);
    EXPECT_EQ(bound.text.find("O'B"), std::string::npos);
    EXPECT_EQ(bound.values.size(), 5u);
    // With the period left at its default, the result follows the day of now: on 2026-12-01 bill 3
    // matches, and on 2026-12-12 it does not.
    now = {2026, 12, 1, 8, 0, 0};
    EXPECT_EQ(ordered(s), (std::vector<long long>{3}));
    now = {2026, 12, 12, 10, 0, 0};
    EXPECT_TRUE(ordered(s).empty());
    s.text.clear();
    s.period = BillPeriod::Range;
    s.from = QDate(2026, 11, 30);
    s.to = QDate(2026, 12, 1);
    // With no text there is nothing to bind; the dates alone restrict the rows, which come back in
    // row-id order.
    EXPECT_TRUE(billSearchSql(s).values.empty());
    EXPECT_EQ(ordered(s), (std::vector<long long>{1, 2, 3}));
    s.from = QDate(2026, 1, 5);
    s.to = QDate(2026, 2, 1);
    // A range with no bills gives an empty list rather than an error.
    EXPECT_TRUE(ordered(s).empty());
}

TEST_F(BillSearchTest, TheListStopsAtTheLimitAndSaysSo)
{
    // Inserting limit + 1 matching bills guarantees that the query has more rows than it may
    // return. They are dated 09:00 on the default day, so the default period keeps all of them.
    service->transaction([&] {
        for (int i = 0; i < kBillSearchLimit + 1; ++i)
            service->execute("INSERT INTO wxconsumer(cus_name,ywd_date,amount) VALUES('批量','2026-12-12 09:00:00',1)");
    });
    BillSearch s;
    s.text = QStringLiteral("批量");
    const DataPacket p = service->query(billSearchSql(s));
    ASSERT_EQ(static_cast<int>(p.rows.size()), kBillSearchLimit);
    // The tip depends only on the count. At exactly the limit it warns that the list was cut, one
    // below the limit it is empty, and zero gives the fixed no-data text.
    EXPECT_FALSE(billSearchResultTip(static_cast<int>(p.rows.size())).isEmpty());
    EXPECT_EQ(billSearchResultTip(kBillSearchLimit - 1), QString());
    EXPECT_EQ(billSearchResultTip(0), QStringLiteral("未查询到数据\r请选择其它时间段"));
}

TEST_F(BillSearchTest, ATelephoneNumberFindsTheBillsOfItsCard)
{
    // Only the first card has a wxid. The second card's number shares the prefix 138001380 but has
    // an empty wxid, so it leads to no bill, just as the walk-in bill with an empty wxid is never
    // found.
    service->execute("INSERT INTO wxVIPcard(wxid,cus_name,cus_tel) VALUES('w1','张三','13800138000'),"
                     "('','无微信','13800138001')");
    service->execute("INSERT INTO wxconsumer(wxid,cus_name,ywd_date,amount) VALUES"
                     "('w1','张三','2026-12-12 09:00:00',30),('','散客','2026-12-12 09:00:00',5)");
    struct Case {
        const char *text;
        std::vector<std::string> names;
    };
    // A full number and part of it both find 张三's bill through the card's wxid; numbers that are
    // on no card find nothing.
    const Case cases[] = {{"13800138000", {"张三"}}, {"13700137000", {}}, {"138001380", {"张三"}}, {"13900", {}}};
    for (const Case &c : cases) {
        BillSearch s;
        s.text = QString::fromUtf8(c.text);
        std::vector<std::string> names;
        // Column 2 holds the customer name; at() throws if a row is shorter.
        for (const Row &r : service->query(billSearchSql(s)).rows)
            names.push_back(valueToText(r.at(2)));
        EXPECT_EQ(names, c.names) << c.text;
    }
    // Nothing found: the tip says what was searched for, where and when.
    BillSearch s;
    s.text = QStringLiteral("13900");
    // Given the search, the zero-result tip names the period and the typed text and lists the
    // fields that can be searched.
    EXPECT_EQ(billSearchResultTip(0, s), QStringLiteral("今天没有“13900”的消费单\r可搜索会员名、昵称、类别、手机号"));
    s.text.clear();
    s.period = BillPeriod::ThisMonth;
    // Without text, the tip names only the period.
    EXPECT_EQ(billSearchResultTip(0, s), QStringLiteral("本月没有消费单"));
    EXPECT_EQ(billSearchResultTip(3, s), QString());
}

// Checked without a database: a range whose first day is after its last day produces a message
// instead of a query.
TEST(BillSearchRules, FirstDayAfterLastDayIsATipNotASearch)
{
    BillSearch s;
    s.period = BillPeriod::Range;
    s.from = QDate(2026, 12, 13);
    s.to = QDate(2026, 12, 12);
    EXPECT_FALSE(billSearchProblem(s).isEmpty());
    s.to = s.from;
    EXPECT_EQ(billSearchProblem(s), QString());
    // The other periods ignore the pickers.
    s.period = BillPeriod::Today;
    s.to = QDate(2000, 1, 1);
    // Today ignores from and to, so even a last day before the first day raises no problem.
    EXPECT_EQ(billSearchProblem(s), QString());
}

TEST(BillTotalsRule, CountAndAmountByTheAmountRule)
{
    ClientDataSet ds;
    ds.createDataSet({{"cus_name", FieldType::Text, 50}, {"amount", FieldType::Float}});
    // A dataset that is created but empty has nothing to print, unlike a dataset never opened,
    // which gives NotSearched below.
    EXPECT_EQ(pagePrintStep(ds), PagePrintStep::Nothing);
    for (int i = 0; i < 10; ++i) {
        ds.append();
        ds.setText("cus_name", "a");
        ds.setDouble("amount", 0.1);
        ds.post();
    }
    // A row with no amount still counts as a row but adds nothing to the amount.
    ds.append();
    ds.setText("cus_name", "walk-in without amount");
    ds.post();
    const BillTotals t = billTotals(ds);
    EXPECT_EQ(t.count, 11);
    // Ten additions of 0.1 in double give 0.9999999999999999, so the exact 1.0 shows the total is
    // not a plain running double sum.
    EXPECT_EQ(t.amount, 1.0); // not 0.9999999999999999
    EXPECT_EQ(billFooterText(t, QStringLiteral("cus_name"), true), QStringLiteral("合计11行"));
    // The amount column is also found by the upper-case name AMOUNT; a column with no total gets
    // an empty footer.
    EXPECT_EQ(billFooterText(t, QStringLiteral("AMOUNT"), false), QStringLiteral("1"));
    EXPECT_EQ(billFooterText(t, QStringLiteral("descript"), false), QString());
    EXPECT_EQ(pagePrintStep(ds), PagePrintStep::Print);
    ClientDataSet closed;
    EXPECT_EQ(pagePrintStep(closed), PagePrintStep::NotSearched);
    EXPECT_EQ(billTotals(closed).count, 0);
}

} // namespace
} // namespace tallyon
