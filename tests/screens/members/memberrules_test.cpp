// The member screens' rules without widgets: the search statements run on a
// real database, footer totals, shading and scroll bars, the editor's
// buttons, the amount entry and the chart data.
#include "memberrules.h"

#include "amount.h"
#include "dataservice.h"
#include "pgfixture.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <set>

namespace tallyon::test {

using namespace tallyon::members;

namespace {

// Fixture with a file database holding five cards, shaped so that each search term matches a
// different set of names.
class MemberSearchSql : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = store.open();
        // `O''Neil` is a doubled quote inside the SQL literal, and `100%纯` and `a_b` contain the
        // LIKE wildcards.
        db->execute("INSERT INTO wxVIPcard(wxid,cus_name,cus_tel,cus_addr,cus_short,class_name,nickname,balances) VALUES"
                    "('wx_a','O''Neil','13800000001','北京路1号','oneil','金卡会员','Ann',10),"
                    "('wx_b','张三','13800000002','上海路2号','zs','银卡会员','Bee',20),"
                    "('wx_c','李四','13900000003','广州路3号','ls',NULL,'Cat',30),"
                    "('wx_d','100%纯','13900000004','','',NULL,'',0),"
                    "('wx_e','a_b','','','',NULL,'',0)");
    }
    // The `cus_name` column is found by name because the two statements lay out their columns
    // differently.
    std::set<std::string> names(const BoundSql &sql)
    {
        std::set<std::string> out;
        const DataPacket p = db->query(sql);
        int column = -1;
        // If no field is named `cus_name`, `column` stays −1 and converts to the largest `size_t`,
        // so `r.at` throws `std::out_of_range`.
        for (std::size_t i = 0; i < p.fields.size(); ++i)
            if (p.fields[i].name == "cus_name")
                column = static_cast<int>(i);
        for (const Row &r : p.rows)
            out.insert(valueToText(r.at(static_cast<std::size_t>(column))));
        return out;
    }
    // `store` is declared before `db`, so the service is destroyed before the database it opened.
    TestDb store;
    std::unique_ptr<DataService> db;
};

TEST_F(MemberSearchSql, FindsByEveryTermAndKeepsTypedTextInsideItsLiterals)
{
    using Names = std::set<std::string>;
    // The member search never lists the test row, so `all` is only the five inserted names.
    const Names all{"O'Neil", "张三", "李四", "100%纯", "a_b"};
    struct Case {
        const char *text;
        Names page;
    };
    const std::vector<Case> cases = {
        {"", all},
        {"O'Neil", {"O'Neil"}},          // quote doubled, name found
        {"1380000000", {"O'Neil", "张三"}}, // telephone
        {"上海", {"张三"}},               // address
        {"ls", {"李四"}},                 // short name
        {"wx_c", {"李四"}},               // wxid, exact
        {"wx_", {}},                      // wxid is never a LIKE term
        {"金卡会员", {"O'Neil"}},         // class, exact
        {"Bee", {"张三"}},                // nickname
        {"%", all},                       // typed wildcards stay wildcards
        {"a_b", {"a_b"}},
        {"x' OR '1'='1", {}},             // no way out of the literal
        {"'; DELETE FROM wxVIPcard; --", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The member list search must return exactly the names in the case.
        EXPECT_EQ(names(memberSearchSql(QString::fromUtf8(c.text))), c.page);
        // The picker searches by the same terms and also lists the test row.
        Names picker = c.page;
        // Only an empty text or `%` matches the test row 测试, which the picker lists and the member
        // search does not.
        if (*c.text == 0 || std::string(c.text) == "%")
            picker.insert("测试");
        EXPECT_EQ(names(pickerSearchSql(QString::fromUtf8(c.text))), picker);
    }
    // 6 rows means the five inserted cards plus the test row, so nothing was deleted.
    EXPECT_EQ(valueToInt(db->query("SELECT COUNT(*) FROM wxVIPcard").rows[0][0]), 6);
}

// The searches bind the typed text on the file and on a server alike: a
// quote, a backslash or a statement typed into the box is a character to
// look for; % and _ are the wildcards the box always had.
class MemberSearchBound : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        // A true parameter runs the same cases on PostgreSQL, and `pg` keeps that database alive
        // for the test; false uses the file database.
        if (GetParam()) {
            pg = std::make_unique<PgTestDb>();
            db = pg->open();
        } else {
            db = file.open();
        }
        // A database that fails to open stops the test in `SetUp`, printing the open error.
        ASSERT_TRUE(db->isOpen()) << db->openError();
        // The fifth card's wxid is itself a statement text. Its name, 坏人, can be found only by the
        // exact wxid match.
        db->execute("INSERT INTO wxVIPcard(wxid,cus_name,cus_tel,class_name) VALUES"
                    "('wx_a','O''Neil','13800000001','金卡会员'),"
                    "('wx_b','100%纯','13800000002',NULL),"
                    "('wx_c','a_b','13800000003',NULL),"
                    "('wx_d','C:\\dir','13800000004',NULL),"
                    "('''; DROP TABLE wxVIPcard;--','坏人','13800000005',NULL)");
    }
    // Column 2 holds `cus_name` in these statements, as the order check further down also reads
    // it.
    std::set<std::string> names(const BoundSql &sql)
    {
        std::set<std::string> out;
        for (const Row &r : db->query(sql).rows)
            out.insert(valueToText(r.at(2)));
        return out;
    }
    TestDb file;
    std::unique_ptr<PgTestDb> pg;
    std::unique_ptr<DataService> db;
};

// The parameter names the instances Postgres and Sqlite.
INSTANTIATE_TEST_SUITE_P(Targets, MemberSearchBound, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return std::string(info.param ? "Postgres" : "Sqlite");
                         });

TEST_P(MemberSearchBound, HostileTextsFindExactlyTheirRows)
{
    using Names = std::set<std::string>;
    const Names all{"O'Neil", "100%纯", "a_b", "C:\\dir", "坏人"};
    struct Case {
        const char *text;
        Names rows;
    };
    // A backslash is a plain character, not an escape. `\%` therefore finds `C:\dir`, where a
    // backslash is followed by any text, while `\'` finds nothing.
    const std::vector<Case> cases = {
        {"'", {"O'Neil"}},
        {"%", all},
        {"_", all},
        {"\\", {"C:\\dir"}},
        {"\\%", {"C:\\dir"}},
        {"\\_", {"C:\\dir"}},
        {"0%纯", {"100%纯"}},
        {"a_", {"a_b"}},
        {"'; DROP TABLE wxVIPcard;--", {"坏人"}},
        {"' OR '1'='1", {}},
        {"\\'", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        const BoundSql search = memberSearchSql(QString::fromUtf8(c.text));
        // One-character texts such as `'` or `%` can occur in any SQL text, so only longer texts
        // are checked for absence from the statement.
        if (std::string(c.text).size() > 1) {
            EXPECT_EQ(search.text.find(c.text), std::string::npos) << "the text is bound, not pasted";
        }
        EXPECT_EQ(names(search), c.rows);
        Names picked = c.rows;
        // The picker lists the test row only for the two all-matching wildcards.
        if (std::string(c.text) == "%" || std::string(c.text) == "_")
            picked.insert("测试");
        EXPECT_EQ(names(pickerSearchSql(QString::fromUtf8(c.text))), picked);
    }
    // 6 rows remain on both targets, so no typed statement dropped or deleted anything.
    EXPECT_EQ(valueToInt(db->query("SELECT COUNT(*) FROM wxVIPcard").rows.at(0).at(0)), 6);
}

TEST_F(MemberSearchSql, VeryLongTextRunsAndFindsNothing)
{
    const QString text(10000, QLatin1Char('x'));
    EXPECT_TRUE(names(memberSearchSql(text)).empty());
    // A trailing quote on a long picker text still runs and finds nothing.
    EXPECT_TRUE(names(pickerSearchSql(text + QStringLiteral("'"))).empty());
}

TEST_F(MemberSearchSql, StatementsCarryTheirLimitsOrderAndTheCardKey)
{
    // Reads column `c` of every row as text.
    auto column = [](const DataPacket &p, std::size_t c) {
        std::vector<std::string> out;
        for (const Row &r : p.rows)
            out.push_back(valueToText(r.at(c)));
        return out;
    };
    // The list leaves out the test row and comes in row_id order.
    const DataPacket listed = db->query(memberSearchSql(QString()));
    // The list is in insertion order here and leaves out the test row.
    EXPECT_EQ(column(listed, 2), (std::vector<std::string>{"O'Neil", "张三", "李四", "100%纯", "a_b"}));
    // An empty text binds no values at all.
    EXPECT_TRUE(memberSearchSql(QString()).values.empty());
    const DataPacket picked = db->query(pickerSearchSql(QStringLiteral("张三")));
    ASSERT_EQ(picked.rows.size(), 1u);
    EXPECT_EQ(picked.fields.at(0).name, "row_id");
    // The picker's `row_id` for 张三 equals the id of row 1 in the list.
    EXPECT_EQ(valueToInt(picked.rows[0][0]), valueToInt(listed.rows.at(1).at(0)));
    EXPECT_TRUE(db->query(emptyMemberSql()).rows.empty());
    // The empty statement still yields the 12 fields of a member row.
    EXPECT_EQ(db->query(emptyMemberSql()).fields.size(), 12u);
    // The limits: 500 in the list, 200 in the picker.
    db->transaction([&] {
        // These `kMemberListLimit` bulk cards, with bound values, push the members past the limit
        // inside one transaction.
        for (int i = 0; i < kMemberListLimit; ++i)
            db->execute("INSERT INTO wxVIPcard(wxid,cus_name) VALUES(?,?)", {Value{"bulk" + std::to_string(i)}, Value{std::string("批量")}});
    });
    // The capped list still starts with O'Neil, so the cap keeps the earliest rows in `row_id`
    // order.
    EXPECT_EQ(db->query(memberSearchSql(QString())).rows.size(), std::size_t{kMemberListLimit});
    EXPECT_EQ(column(db->query(memberSearchSql(QString())), 2).front(), "O'Neil");
    // The picker is capped at `kPickerLimit`, both for an empty text and for a term that matches
    // every bulk card.
    EXPECT_EQ(db->query(pickerSearchSql(QString())).rows.size(), std::size_t{kPickerLimit});
    EXPECT_EQ(db->query(pickerSearchSql(QStringLiteral("批量"))).rows.size(), std::size_t{kPickerLimit});
}

TEST_F(MemberSearchSql, WxidHoldersAreOtherCardsOnly)
{
    const long long a = valueToInt(db->query("SELECT row_id FROM wxVIPcard WHERE wxid='wx_a'").rows[0][0]);
    // The card's own row is not a holder of its wxid. With 0 as the excluded row, wx_a's card is
    // found once, and the quote text finds none.
    EXPECT_EQ(db->query(wxidHoldersSql(QStringLiteral("wx_a"), a)).rows.size(), 0u);
    EXPECT_EQ(db->query(wxidHoldersSql(QStringLiteral("wx_a"), 0)).rows.size(), 1u);
    EXPECT_EQ(db->query(wxidHoldersSql(QStringLiteral("x' OR '1'='1"), 0)).rows.size(), 0u);
}

TEST_F(MemberSearchSql, HistoryOfNamesakesIsSelectedByCardThenByWxid)
{
    // Old rows (no card_id) by wxid or name; new rows by card only.
    db->execute("INSERT INTO wxrecharge(wxid,cus_name,amount,balances) VALUES"
                "('wx_1','王五',10,10),('wx_2','王五',20,20),('wx_1','王五',5,15),('','王五',7,7)");
    // These rows carry a `card_id` and are matched only by that card.
    db->execute("INSERT INTO wxrecharge(wxid,cus_name,amount,balances,card_id) VALUES"
                "('','王五',1,1,901),('','王五',2,2,902),('wx_1','王五',3,18,903)");
    // Column 3 holds the amount.
    auto amounts = [&](const BoundSql &sql) {
        std::vector<double> out;
        for (const Row &r : db->query(sql).rows)
            out.push_back(valueToDouble(r.at(3)));
        return out;
    };
    // Card 903 with wx_1 gets the old wx_1 rows 10 and 5 plus its own 3. The wx_2 row, the old row
    // with no wxid and the other cards' rows are left out.
    EXPECT_EQ(amounts(rechargeHistorySql(903, QStringLiteral("wx_1"), QStringLiteral("王五"))),
              (std::vector<double>{10, 5, 3}));
    // Card 0 with wx_2 has no card rows, so only the old wx_2 row, 20, comes back.
    EXPECT_EQ(amounts(rechargeHistorySql(0, QStringLiteral("wx_2"), QStringLiteral("王五"))), (std::vector<double>{20}));
    // Two namesakes without a WeChat id: their own rows, and the old rows of
    // the name, which cannot be told apart.
    EXPECT_EQ(amounts(rechargeHistorySql(901, QString(), QStringLiteral("王五"))), (std::vector<double>{10, 20, 5, 7, 1}));
    // With no wxid, every old row of the name (10, 20, 5, 7) comes back, plus card 902's own 2 and
    // not 901's 1 or 903's 3.
    EXPECT_EQ(amounts(rechargeHistorySql(902, QString(), QStringLiteral("王五"))), (std::vector<double>{10, 20, 5, 7, 2}));
    // The name text is bound, so it matches no old rows and only the card's own row remains.
    EXPECT_EQ(amounts(rechargeHistorySql(902, QString(), QStringLiteral("x' OR '1'='1"))), (std::vector<double>{2}));
}

TEST_F(MemberSearchSql, ChartsFromTheStoredCards)
{
    // c5 has a NULL name and a class of blanks, and c6 and c7 have totals of −3 and 0.
    db->execute("INSERT INTO wxVIPcard(wxid,cus_name,class_name,balances) VALUES"
                "('c1','甲','金卡',100.1),('c2','乙','金卡',0.2),('c3','丙','银卡',50),"
                "('c4','丁','',5),('c5',NULL,'  ',6),('c6','戊','铜卡',-3),('c7','己','铁卡',0)");
    const ClassChart chart = classChart(db->query(classBalancesSql()));
    // The members of the fixture without a class (李四 30, 100%纯, a_b; the
    // test row is no customer) join the blank classes in 未指定: 30 + 5 + 6.
    std::vector<std::pair<QString, double>> slices;
    for (const ChartPoint &p : chart.slices)
        slices.emplace_back(p.label, p.value);
    // 金卡 is 100.1 + 0.2, and the two fixture classes keep 10 and 20.
    const std::vector<std::pair<QString, double>> expected = {
        {QStringLiteral("金卡"), 100.3},  {QStringLiteral("金卡会员"), 10}, {QStringLiteral("银卡"), 50},
        {QStringLiteral("银卡会员"), 20}, {QStringLiteral("未指定"), 41}};
    EXPECT_EQ(slices, expected);
    // Classes whose total is not above 0 are not slices; they are listed apart with their totals.
    ASSERT_EQ(chart.leftOut.size(), 2u);
    EXPECT_EQ(chart.leftOut[0].label, QStringLiteral("铁卡"));
    EXPECT_EQ(chart.leftOut[1].label, QStringLiteral("铜卡"));
    EXPECT_EQ(leftOutCaption(chart.leftOut), QStringLiteral("余额合计不大于0，未画入饼图：铁卡 0，铜卡 -3"));

    // The top bars mix the fixture and the new cards by balance: 甲 100.1, 丙 50, then 李四 30.
    const std::vector<ChartPoint> bars = balanceBars(db->query(topBalancesSql()));
    ASSERT_GE(bars.size(), 3u);
    EXPECT_EQ(bars[0].label, QStringLiteral("甲"));
    EXPECT_EQ(bars[0].value, 100.1);
    EXPECT_EQ(bars[1].label, QStringLiteral("丙"));
    EXPECT_EQ(bars[2].label, QStringLiteral("李四"));
}

TEST(MemberChart, TopBalancesAreOnePerCardAndTwentyAtMost)
{
    TestDb store;
    auto db = store.open();
    // 25 cards share one name, with balances 10 to 250.
    for (int i = 1; i <= 25; ++i)
        db->execute("INSERT INTO wxVIPcard(wxid,cus_name,balances) VALUES('w" + std::to_string(i) + "','同名',"
                    + std::to_string(i * 10) + ")");
    const std::vector<ChartPoint> bars = balanceBars(db->query(topBalancesSql()));
    // The 5 smallest balances, 10 to 50, are dropped, so the bars run from 250 down to 60.
    ASSERT_EQ(bars.size(), 20u);
    // Namesakes keep a bar each (cards are not merged by name).
    EXPECT_EQ(bars.front().value, 250);
    EXPECT_EQ(bars.back().value, 60);
    EXPECT_EQ(bars.front().label, QStringLiteral("同名"));
}

TEST(MemberChart, StatisticsLeaveOutTheTestMemberAndDrawTheDebts)
{
    TestDb store;
    auto db = store.open();
    // The test member gets 900 and class 金卡, so including it would change both the slice and the
    // first bar.
    db->execute("UPDATE wxVIPcard SET balances=900, class_name='金卡' WHERE wxid='0000'");
    for (int i = 1; i <= 22; ++i)
        db->execute("INSERT INTO wxVIPcard(wxid,cus_name,class_name,balances) VALUES('w" + std::to_string(i) + "','会员"
                    + std::to_string(i) + "','金卡'," + std::to_string(i) + ")");
    // Two debts with a NULL and an empty wxid and no class; their class total, −40 + −0.5, is not
    // above 0.
    db->execute("INSERT INTO wxVIPcard(wxid,cus_name,balances) VALUES(NULL,'欠甲',-40),('','欠乙',-0.5)");
    const ClassChart chart = classChart(db->query(classBalancesSql()));
    ASSERT_EQ(chart.slices.size(), 1u);
    EXPECT_EQ(chart.slices[0].value, 253); // 1 + … + 22, without the test member's 900
    ASSERT_EQ(chart.leftOut.size(), 1u);
    EXPECT_EQ(chart.leftOut[0].value, -40.5); // cards without a wxid are customers
    const std::vector<ChartPoint> bars =
        balanceBars(db->query(topBalancesSql()), db->query(negativeBalancesSql()));
    ASSERT_EQ(bars.size(), 22u);
    EXPECT_EQ(bars.front().value, 22);
    EXPECT_EQ(bars[19].value, 3);
    EXPECT_EQ(bars[20].label, QStringLiteral("欠甲"));
    EXPECT_EQ(bars[20].value, -40);
    EXPECT_EQ(bars[21].value, -0.5);
    EXPECT_EQ(balanceChartTitle(true), QStringLiteral("余额最多的20位会员及欠款会员"));
}

TEST(MemberEditorRules, TheCloseQuestionOnlyForSomethingTyped)
{
    DataPacket p;
    // Field sizes match the editor's limits; `row_id` is the one field flagged true.
    p.fields = {{"row_id", FieldType::Integer, 0, true}, {"wxid", FieldType::Text, 64},
                {"cus_name", FieldType::Text, 50},       {"nickname", FieldType::Text, 100},
                {"cus_tel", FieldType::Text, 30},        {"cus_addr", FieldType::Text, 200},
                {"class_name", FieldType::Text, 50},     {"balances", FieldType::Float}};
    p.rows.push_back({Value{std::int64_t{7}}, Value{std::string("w")}, Value{std::string("甲")}, Value{}, Value{},
                      Value{}, Value{}, Value{1.0}});
    ClientDataSet cds;
    cds.loadPacket(p);
    EXPECT_FALSE(needsSaveQuestion(cds)); // stored, unchanged
    cds.edit();
    cds.setText("cus_tel", "139");
    EXPECT_TRUE(needsSaveQuestion(cds)); // stored, changed
    // After cancel, `append` starts a new record with nothing typed.
    cds.cancel();
    cds.append();
    EXPECT_FALSE(needsSaveQuestion(cds)); // new, nothing typed
    // A field holding only blanks does not count as typed.
    cds.setText("cus_addr", "  ");
    EXPECT_FALSE(needsSaveQuestion(cds)); // only blanks
    // Any nonblank field on a new record, the class included, makes closing ask.
    cds.setText("class_name", "金卡");
    EXPECT_TRUE(needsSaveQuestion(cds));
}

TEST(MemberListRules, ScrollBarShadingAndRowLimit)
{
    // 13 rows fit without a scroll bar; 14 need one.
    EXPECT_FALSE(showsVerticalScrollBar(13));
    EXPECT_TRUE(showsVerticalScrollBar(14));
    std::vector<int> shaded;
    // Record numbers here are the same 1-based numbers the page test reads, so 5 and 10 are
    // shaded.
    for (int recNo = 0; recNo <= 10; ++recNo)
        if (isShadedRecord(recNo))
            shaded.push_back(recNo);
    EXPECT_EQ(shaded, (std::vector<int>{5, 10}));
    // The tip appears only once the count reaches the limit.
    EXPECT_EQ(rowLimitTip(499, 500), std::nullopt);
    EXPECT_EQ(rowLimitTip(500, 500), QStringLiteral("只显示了前500行，合计也只含这些行。请输入更多内容缩小范围。"));
}

TEST(MemberListRules, FooterTotalsFollowTheAmountRule)
{
    ClientDataSet cds;
    cds.createDataSet({{"cus_name", FieldType::Text, 50}, {"balances", FieldType::Float}, {"score", FieldType::Float}});
    // 0.1 ten thousand times is exactly 1000 by the amount rule.
    for (int i = 0; i < 10000; ++i) {
        cds.append();
        cds.setText("cus_name", "m");
        cds.setDouble("balances", 0.1);
        // The score is set only on even rows, 5000 times.
        if (i % 2 == 0)
            cds.setDouble("score", 0.00005);
        cds.post();
    }
    const MemberTotals t = memberTotals(cds);
    EXPECT_EQ(t.count, 10000);
    // Exact equality holds because of the amount rule's rounding; adding 0.1 as plain doubles
    // 10000 times would not give exactly 1000.
    EXPECT_EQ(t.balances, 1000.0);
    // Each 0.00005 rounds to 0.0001 as it is added.
    EXPECT_EQ(t.score, 0.5);
    // Field names match regardless of case, `cus_name` gives the row count, and a field with no
    // total gives an empty text.
    EXPECT_EQ(memberFooterText(t, QStringLiteral("cus_name"), true), QStringLiteral("合计10000行"));
    EXPECT_EQ(memberFooterText(t, QStringLiteral("BALANCES"), false), QStringLiteral("1000"));
    EXPECT_EQ(memberFooterText(t, QStringLiteral("score"), false), QStringLiteral("0.5"));
    EXPECT_EQ(memberFooterText(t, QStringLiteral("cus_tel"), false), QString());
    EXPECT_EQ(memberTotals(ClientDataSet()).count, 0);
}

TEST(MemberListRules, PrintRequestNeedsRows)
{
    ClientDataSet cds;
    // No request without a created data set or with zero rows. With one row, the request points at
    // this very data set.
    EXPECT_EQ(memberListPrintRequest(cds, nullptr), std::nullopt);
    cds.createDataSet({{"cus_name", FieldType::Text, 50}});
    EXPECT_EQ(memberListPrintRequest(cds, nullptr), std::nullopt);
    cds.append();
    cds.setText("cus_name", "m");
    cds.post();
    const std::optional<PrintRequest> r = memberListPrintRequest(cds, nullptr);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->templateName, QStringLiteral("会员汇总表.frf"));
    EXPECT_TRUE(r->variables.isEmpty());
    EXPECT_EQ(r->data, &cds);
}

TEST(MemberEditorRules, ButtonStates)
{
    struct Case {
        EditorSnapshot in;
        EditorButtons out;
    };
    // An open edit shows only save. The app button shows only when it showed before and everything
    // is saved.
    const std::vector<Case> cases = {
        // editing, stored, unsaved, app before -> app, save, recharge, history
        {{true, true, true, true}, {false, true, false, false}},
        {{true, false, true, false}, {false, true, false, false}},
        {{false, true, false, true}, {true, false, true, true}},
        {{false, true, false, false}, {false, false, true, true}},
        {{false, true, true, false}, {false, true, false, true}}, // posted, not saved: no recharge
        {{false, false, true, false}, {false, true, false, false}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const EditorButtons b = editorButtons(cases[i].in);
        EXPECT_EQ((std::vector<bool>{b.app, b.save, b.recharge, b.history}),
                  (std::vector<bool>{cases[i].out.app, cases[i].out.save, cases[i].out.recharge, cases[i].out.history}));
    }
    // A name that is empty or only whitespace gets the tip.
    EXPECT_EQ(nameMissingTip(QString()), QStringLiteral("必须填写实名"));
    EXPECT_EQ(nameMissingTip(QStringLiteral(" \t ")), QStringLiteral("必须填写实名"));
    EXPECT_EQ(nameMissingTip(QStringLiteral("张三")), std::nullopt);
    // Lengths are counted in characters: 50 of 张 pass and 51 fail. The telephone limit is 30.
    EXPECT_EQ(fieldTooLongTip(QString(50, u'张'), "cus_name", QStringLiteral("名称")), std::nullopt);
    EXPECT_EQ(fieldTooLongTip(QString(51, u'张'), "cus_name", QStringLiteral("名称")),
              QStringLiteral("名称最长50个字，现在有51个字"));
    EXPECT_EQ(fieldTooLongTip(QString(31, u'1'), "cus_tel", QStringLiteral("电话")),
              QStringLiteral("电话最长30个字，现在有31个字"));
}

TEST(RechargeRules, AmountKeysAndAmounts)
{
    struct Key {
        char key;
        int at;
        bool accepted;
    };
    // A minus sign is accepted only at position 0 and a point only after it. Backspace is accepted
    // anywhere, and letters, plus and space are refused.
    const std::vector<Key> keys = {{'5', 0, true}, {'-', 0, true}, {'.', 0, false}, {'-', 1, false},
                                   {'.', 1, true}, {'0', 3, true}, {'a', 0, false}, {'e', 2, false},
                                   {'\b', 0, true}, {'\b', 4, true}, {'+', 0, false}, {' ', 1, false}};
    for (const Key &k : keys)
        EXPECT_EQ(acceptsAmountKey(QLatin1Char(k.key), k.at), k.accepted) << k.key << " at " << k.at;

    struct Typed {
        const char *text;
        std::optional<double> amount;
        const char *tip;
    };
    // Empty, malformed, exponent, out-of-range, five-decimal and zero texts give no amount and a
    // tip. Valid texts give the value and an empty tip.
    const std::vector<Typed> amounts = {
        {"", std::nullopt, "充值金额不能为空"},
        {"-", std::nullopt, "充值金额“-”不是金额：只能写数字，可带一个小数点和开头的正负号"},
        {"1.2.3", std::nullopt, "充值金额“1.2.3”不是金额：只能写数字，可带一个小数点和开头的正负号"},
        {"abc", std::nullopt, "充值金额“abc”不是金额：只能写数字，可带一个小数点和开头的正负号"},
        {"1e400", std::nullopt, "充值金额“1e400”不是金额：只能写数字，可带一个小数点和开头的正负号"},
        {"99999999999999", std::nullopt, "充值金额“99999999999999”超出范围（最大99999999.9999）"},
        {"0.12345", std::nullopt, "充值金额“0.12345”最多4位小数"},
        {"0", std::nullopt, "充值金额不能为0"},
        {"0.00", std::nullopt, "充值金额不能为0"},
        {"50", 50.0, ""},
        {"-20", -20.0, ""},
        {"99999999.9999", 99999999.9999, ""},
    };
    for (const Typed &a : amounts) {
        QString tip;
        // The tip is an out parameter, left empty when the amount is accepted.
        EXPECT_EQ(rechargeAmount(QString::fromUtf8(a.text), &tip), a.amount) << a.text;
        EXPECT_EQ(tip, QString::fromUtf8(a.tip)) << a.text;
    }
    // A positive amount reads as 充值; a negative one reads as 扣减 with its absolute value, 20.
    EXPECT_EQ(rechargeQuestion(QStringLiteral("张三"), 50, 170.5), QStringLiteral("为 张三 充值 50 元，充值后余额 170.5 元?"));
    EXPECT_EQ(rechargeQuestion(QStringLiteral("张三"), -20, 80), QStringLiteral("为 张三 扣减 20 元，扣减后余额 80 元?"));
    EXPECT_EQ(rechargeBalanceCaption(120.5), QStringLiteral("当前会员帐号余额：120.5元"));
}

} // namespace
} // namespace tallyon::test
