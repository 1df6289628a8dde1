// The administration rules without widgets: settings grid rules, switch
// statements, purge requests by period with "now" fixed, the administrator
// check, log paging by key.
#include "adminrules.h"

#include "dataservice.h"
#include "programcontext.h"
#include "testdb.h"

#include <gtest/gtest.h>

#include <set>

namespace tallyon {
namespace {

TEST(SettingsRules, PickListsAndStoredTexts)
{
    // pickListOf splits on ';'.
    EXPECT_EQ(admin::pickListOf(QStringLiteral("是;否")), (QStringList{QStringLiteral("是"), QStringLiteral("否")}));
    // An empty string gives an empty list.
    EXPECT_EQ(admin::pickListOf(QString()), QStringList{});
    // Empty pieces are dropped, so leading, trailing and doubled separators add no entries.
    EXPECT_EQ(admin::pickListOf(QStringLiteral(";a;;b;")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // storedSettingText trims surrounding spaces and tabs but keeps inner ones.
    EXPECT_EQ(admin::storedSettingText(QStringLiteral(" 是 ")), QStringLiteral("是"));
    EXPECT_EQ(admin::storedSettingText(QStringLiteral("\t小 店\t ")), QStringLiteral("小 店"));
}

TEST(SettingsRules, CellMarks)
{
    struct Case {
        RecordStatus status;
        const char *field;
        Value value;
        Value old;
        admin::CellMark mark;
    };
    // Inserted rows are marked changed; a modified ini_value is marked changed only while it
    // differs from the old value; ini_desc stays normal; a status of -1 is marked negative, while
    // 0 and null stay normal.
    const Case cases[] = {
        {RecordStatus::Unchanged, "ini_value", Value{std::string("a")}, Value{std::string("a")}, admin::CellMark::Normal},
        {RecordStatus::Inserted, "ini_value", Value{std::string("a")}, Value{}, admin::CellMark::Changed},
        {RecordStatus::Modified, "ini_value", Value{std::string("b")}, Value{std::string("a")}, admin::CellMark::Changed},
        // typed back to the old value: normal again
        {RecordStatus::Modified, "ini_value", Value{std::string("a")}, Value{std::string("a")}, admin::CellMark::Normal},
        {RecordStatus::Modified, "ini_desc", Value{std::string("x")}, Value{std::string("x")}, admin::CellMark::Normal},
        {RecordStatus::Unchanged, "status", Value{std::int64_t{-1}}, Value{std::int64_t{-1}}, admin::CellMark::Negative},
        {RecordStatus::Unchanged, "STATUS", Value{std::int64_t{0}}, Value{std::int64_t{0}}, admin::CellMark::Normal},
        {RecordStatus::Unchanged, "status", Value{}, Value{}, admin::CellMark::Normal},
    };
    for (const Case &c : cases)
        EXPECT_EQ(admin::settingsCellMark(c.status, QString::fromLatin1(c.field), c.value, c.old), c.mark)
            << c.field << " " << valueToText(c.value);
    // Changed is red, negative is magenta, and normal has no colour, shown by an invalid QColor.
    EXPECT_EQ(admin::colourOf(admin::CellMark::Changed), QColor(255, 0, 0));
    EXPECT_EQ(admin::colourOf(admin::CellMark::Negative), QColor(255, 0, 255));
    EXPECT_FALSE(admin::colourOf(admin::CellMark::Normal).isValid());
    EXPECT_EQ(admin::groupLineColour(), QColor(0x28, 0xA8, 0xC8));
}

TEST(SettingsRules, GroupEndsBeforeAnotherGroupOnly)
{
    ClientDataSet cds;
    cds.createDataSet({FieldDef{"classes", FieldType::Text, 50}});
    for (const char *c : {"企业信息", "企业信息", "微信", "微信"}) {
        cds.append();
        cds.setText("classes", c);
        cds.post();
    }
    std::vector<bool> ends;
    for (int row = 0; row < cds.recordCount(); ++row)
        ends.push_back(admin::endsGroup(cds, row));
    // Rows of two groups, two each: only the last row before a different group ends a group; the
    // final row of the data set does not.
    EXPECT_EQ(ends, (std::vector<bool>{false, true, false, false}));
}

TEST(SwitchRules, TipsAndGuards)
{
    // The WeChat verification tip puts '\r' between its two parts, while the scan-login tips have
    // no break.
    EXPECT_EQ(admin::switchSavedTip(admin::SignInSwitch::WeChatVerify, true), QStringLiteral("已保存!\r下次进入需要微信验证"));
    // Clearing says that no scan is needed any more.
    EXPECT_EQ(admin::switchSavedTip(admin::SignInSwitch::WeChatVerify, false),
              QStringLiteral("已保存!\r下次进入不需要微信验证"));
    EXPECT_EQ(admin::switchSavedTip(admin::SignInSwitch::ScanLogin, true), QStringLiteral("已保存!下次启动软件后必须微信扫码验证."));
    EXPECT_EQ(admin::switchSavedTip(admin::SignInSwitch::ScanLogin, false), QStringLiteral("已保存!下次启动软件不需验证."));

    // maySwitchOn refuses 0 and allows 1. locksOut with 0 is true when either sign-in switch is on
    // and false when both are off; with 1 it is false even with scan login on.
    EXPECT_FALSE(admin::maySwitchOn(0));
    EXPECT_TRUE(admin::maySwitchOn(1));
    ShopSettingsRecord off;
    ShopSettingsRecord verify;
    verify.WeChatVerify = true;
    ShopSettingsRecord scan;
    scan.ScanLogin = true;
    EXPECT_FALSE(admin::locksOut(0, off));
    EXPECT_TRUE(admin::locksOut(0, verify));
    EXPECT_TRUE(admin::locksOut(0, scan));
    EXPECT_FALSE(admin::locksOut(1, scan));
}

class AdminRulesDb : public ::testing::Test {
protected:
    // Each test gets a fresh database, and the service reads its clock from the fixture's now, so
    // every case can set where its period boundaries fall.
    void SetUp() override
    {
        service = db.open();
        service->setClock([this] { return now; });
    }
    // Returns the first column of the first row as an integer; at() throws if the query gave no
    // rows.
    long long count(const std::string &sql) { return valueToInt(service->query(sql).rows.at(0).at(0)); }
    // A null date inserts a bill with a NULL date, which every purge case expects to keep.
    void bill(const char *date)
    {
        service->execute(std::string("INSERT INTO wxconsumer(wxid, amount, ywd_date) VALUES('b', 1, ")
                         + (date ? "'" + std::string(date) + "'" : "NULL") + ")");
    }
    // Returns the bill dates in insertion order, with NULL spelled "NULL" so it can be compared as
    // text.
    std::vector<std::string> billDates()
    {
        std::vector<std::string> dates;
        for (const Row &r : service->query("SELECT ywd_date FROM wxconsumer ORDER BY row_id").rows)
            dates.push_back(isNull(r[0]) ? "NULL" : valueToText(r[0]));
        return dates;
    }

    test::TestDb db;
    std::unique_ptr<DataService> service;
    JetDateTime now{2026, 5, 15, 10, 0, 0};
};

TEST_F(AdminRulesDb, EachSwitchStatementSetsOnlyItsOwnRow)
{
    // Reads ini_value of the dbSysvalue row whose description is desc.
    const auto value = [this](const char *desc) {
        return valueToText(service->query(std::string("SELECT ini_value FROM dbSysvalue WHERE ini_desc='") + desc + "'")
                               .rows.at(0)
                               .at(0));
    };
    // Turning one switch on writes to its own row only; the other switch's row stays off.
    service->execute(admin::switchStatement(admin::SignInSwitch::WeChatVerify, true));
    EXPECT_EQ(value("微信验证"), "是");
    EXPECT_EQ(value("扫码登录"), "否");
    service->execute(admin::switchStatement(admin::SignInSwitch::ScanLogin, true));
    // Turning scan login on and then verification off leaves scan login on, so each statement
    // touches a single row.
    service->execute(admin::switchStatement(admin::SignInSwitch::WeChatVerify, false));
    EXPECT_EQ(value("微信验证"), "否");
    EXPECT_EQ(value("扫码登录"), "是");
}

TEST_F(AdminRulesDb, LogPagesListTwentyRowsBelowTheKeyNewestFirst)
{
    // Clears the log so the 45 rows inserted next are all of it.
    service->execute("DELETE FROM WXloginlog");
    for (int i = 0; i < 45; ++i)
        service->execute("INSERT INTO WXloginlog(eventmsg) VALUES('e')");
    // Expected keys are counted down from the largest row_id, so the test does not depend on where
    // numbering starts.
    const long long last = count("SELECT max(row_id) FROM WXloginlog");
    const auto keys = [this](std::optional<long long> below) {
        std::vector<long long> ids;
        const auto result = service->query(admin::logPageSql(below));
        const int at = result.fieldIndex("row_id");
        EXPECT_GE(at, 0);
        for (const Row &r : result.rows)
            ids.push_back(valueToInt(r.at(static_cast<std::size_t>(at))));
        return ids;
    };
    std::vector<long long> first, second;
    for (long long id = last; id > last - 20; --id)
        first.push_back(id);
    for (long long id = last - 20; id > last - 40; --id)
        second.push_back(id);
    EXPECT_EQ(keys(std::nullopt), first);
    // Passing last - 19, the smallest key of the first page, returns the next 20 keys below it,
    // newest first.
    EXPECT_EQ(keys(last - 19), second);
}

TEST_F(AdminRulesDb, PurgeByEachPeriodAtItsBoundaries)
{
    struct Case {
        const char *name;
        JetDateTime now;
        ledger::PurgePeriod period;
        QDate from, to;
        std::vector<const char *> dates;
        std::vector<std::string> kept;
    };
    // Bills sit one second either side of each boundary. On 1 January 2027 the one-year cut falls
    // at 2027-01-01 00:00:00. On 15 May 2026 the three-month cut falls at 2026-02-01 00:00:00. A
    // one-day range on 10 March removes both bills of that day and keeps its neighbours. NULL
    // dates are always kept.
    const std::vector<Case> cases = {
        {"one year, on 1 January",
         {2027, 1, 1, 9, 0, 0},
         ledger::PurgePeriod::OverOneYear,
         {},
         {},
         {"2026-12-31 23:59:59", "2027-01-01 00:00:00", "2025-06-01", nullptr},
         {"2027-01-01 00:00:00", "NULL"}},
        {"three months, on 15 May",
         {2026, 5, 15, 10, 0, 0},
         ledger::PurgePeriod::OverThreeMonths,
         {},
         {},
         {"2026-01-31 23:59:59", "2026-02-01 00:00:00", "2025-12-01 08:00:00", nullptr},
         {"2026-02-01 00:00:00", "NULL"}},
        {"one day range",
         {2026, 5, 15, 10, 0, 0},
         ledger::PurgePeriod::Range,
         QDate(2026, 3, 10),
         QDate(2026, 3, 10),
         {"2026-03-09 23:59:59", "2026-03-10 00:00:00", "2026-03-10 23:59:59", "2026-03-11 00:00:00", nullptr},
         {"2026-03-09 23:59:59", "2026-03-11 00:00:00", "NULL"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service->execute("DELETE FROM wxconsumer");
        now = c.now;
        for (const char *d : c.dates)
            bill(d);
        // The request must not be refused, and purging must remove exactly as many rows as
        // countPurge reported beforehand.
        ledger::PurgeRequest r = admin::purgeRequest(ledger::PurgeTarget::Bills, c.period, c.from, c.to);
        ASSERT_FALSE(admin::isRangeRefused(r));
        const long long asked = ledger::countPurge(*service, r);
        // The administrator's wxid is set only on the purge request; the count is taken without
        // one.
        r.wxid = "o_admin";
        EXPECT_EQ(ledger::purge(*service, r), asked);
        EXPECT_EQ(billDates(), c.kept);
    }
}

TEST(PurgeRules, QuestionsTipsAndTheRefusedRange)
{
    const auto range = admin::purgeRequest(ledger::PurgeTarget::Recharges, ledger::PurgePeriod::Range,
                                           QDate(2026, 3, 1), QDate(2026, 3, 31));
    // A range question shows both dates and the count on separate lines.
    EXPECT_EQ(admin::purgeQuestion(range, 7), QStringLiteral("删除充值记录?\n时间: 2026-03-01 至 2026-03-31\n共 7 条"));
    const auto year = admin::purgeRequest(ledger::PurgeTarget::Bills, ledger::PurgePeriod::OverOneYear, {}, {});
    EXPECT_EQ(admin::purgeQuestion(year, 0), QStringLiteral("删除消费记录?\n时间: 一年以前\n共 0 条"));
    const auto members = admin::purgeRequest(ledger::PurgeTarget::Members, ledger::PurgePeriod::Range,
                                             QDate(2026, 3, 2), QDate(2026, 3, 1));
    // The member purge ignores its dates: the question shows only the total, even though the dates
    // here are reversed.
    EXPECT_EQ(admin::purgeQuestion(members, 3), QStringLiteral("删除会员资料库?\n全部会员共 3 条"));
    EXPECT_EQ(admin::purgeDoneTip(ledger::PurgeTarget::Bills, 12), QStringLiteral("已删除消费记录! 共 12 条"));

    // D1 after D2 is refused; the member purge has no period to refuse.
    EXPECT_FALSE(admin::isRangeRefused(members));
    const auto reversed = admin::purgeRequest(ledger::PurgeTarget::Bills, ledger::PurgePeriod::Range,
                                              QDate(2026, 3, 2), QDate(2026, 3, 1));
    // A start date after the end date is refused for a dated target, while a single-day range is
    // allowed.
    EXPECT_TRUE(admin::isRangeRefused(reversed));
    const auto sameDay = admin::purgeRequest(ledger::PurgeTarget::Bills, ledger::PurgePeriod::Range,
                                             QDate(2026, 3, 2), QDate(2026, 3, 2));
    EXPECT_FALSE(admin::isRangeRefused(sameDay));
    EXPECT_STREQ(admin::purgeTexts(ledger::PurgeTarget::Recharges).question, "删除充值记录?");
    // The done text ends with a space, which separates it from the count that purgeDoneTip
    // appends.
    EXPECT_STREQ(admin::purgeTexts(ledger::PurgeTarget::Members).doneTip, "已删除会员资料库! ");
}

TEST_F(AdminRulesDb, ARefusedScanIsLoggedAndApprovesNothing)
{
    // A WXuser row with invalid 0 is approved and logs nothing; invalid 1, an unknown wxid, and a
    // wxid holding a quote are each refused.
    service->execute("INSERT INTO WXuser(wxid, invalid) VALUES('o_admin', 0)");
    service->execute("INSERT INTO WXuser(wxid, invalid) VALUES('o_off', 1)");
    EXPECT_TRUE(admin::approveScan(*service, "o_admin", "删除消费记录"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM WXloginlog"), 0);
    for (const char *wxid : {"o_off", "o_stranger", "a'b"}) {
        SCOPED_TRACE(wxid);
        EXPECT_FALSE(admin::approveScan(*service, wxid, "删除消费记录"));
        const DataPacket last = service->query("SELECT eventmsg, wxid FROM WXloginlog ORDER BY row_id DESC");
        ASSERT_FALSE(last.rows.empty());
        // Each refusal adds a log row with the refusal text for the action and the wxid that
        // scanned.
        EXPECT_EQ(valueToText(last.rows[0][0]), "拒绝: 删除消费记录");
        EXPECT_EQ(valueToText(last.rows[0][1]), wxid);
    }
}

TEST(LogRules, NextPageIsAskedOnlyAfterAFullOne)
{
    // A full page of 20 out of 20 asks for more; a short page, a true third argument, or a page
    // size of zero does not.
    EXPECT_TRUE(admin::needsNextPage(20, 20, false));
    EXPECT_FALSE(admin::needsNextPage(19, 20, false));
    EXPECT_FALSE(admin::needsNextPage(20, 20, true));
    EXPECT_FALSE(admin::needsNextPage(0, 0, false));
}

TEST_F(AdminRulesDb, LogPagerShowsEachRowOnceAndStopsAtTheEnd)
{
    struct Case {
        int rows;
        std::vector<int> pages; ///< rows shown after the first load and each fetch
        int queries;
    };
    // fetchNext returns true whenever it ran a query, even one that brought no rows: with 20 rows
    // the second query finds nothing and only the next call returns false. With 45 rows the pages
    // are 20, 20 and 5, and the short page ends paging without a further query.
    const Case cases[] = {
        {0, {0}, 1},
        {20, {20, 20}, 2},
        {45, {20, 40, 45}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        service->execute("DELETE FROM WXloginlog");
        for (int i = 0; i < c.rows; ++i)
            service->execute("INSERT INTO WXloginlog(eventmsg, wxid, eventtype) VALUES('e" + std::to_string(i) + "', 'w', ' ')");
        ClientDataSet cds;
        admin::LogPager pager(*service, cds);
        pager.loadFirst();
        std::vector<int> shown{cds.recordCount()};
        while (pager.fetchNext())
            shown.push_back(cds.recordCount());
        EXPECT_EQ(shown, c.pages);
        EXPECT_EQ(pager.queries(), c.queries);
        EXPECT_FALSE(pager.fetchNext());
        // Once the end has been shown, further calls return false and run no query.
        EXPECT_EQ(pager.queries(), c.queries) << "no query once the end is shown";
    }
}

TEST_F(AdminRulesDb, RowsLoggedMeanwhileNeitherRepeatNorShiftThePages)
{
    for (int i = 0; i < 45; ++i)
        service->execute("INSERT INTO WXloginlog(eventmsg) VALUES('old')");
    ClientDataSet cds;
    admin::LogPager pager(*service, cds);
    pager.loadFirst();
    for (int i = 0; i < 7; ++i)
        service->execute("INSERT INTO WXloginlog(eventmsg) VALUES('new')");
    while (pager.fetchNext()) {
    }
    std::vector<long long> keys;
    const int field = cds.fieldIndex("row_id");
    for (int row = 0; row < cds.recordCount(); ++row)
        keys.push_back(valueToInt(cds.valueAt(row, field)));
    std::vector<long long> expected;
    // In the fresh database the 45 old rows are numbered 1 to 45; the 7 new rows must not appear
    // at all.
    for (long long k = 45; k >= 1; --k)
        expected.push_back(k);
    EXPECT_EQ(keys, expected);
}

TEST(BackupRules, NamesAndTips)
{
    // The name is allDATA_ followed by the date and time with every field zero-padded, so 23:05:09
    // becomes 230509.
    EXPECT_EQ(admin::backupDefaultName({2026, 12, 12, 23, 5, 9}), QStringLiteral("allDATA_20261212_230509.db"));
    // A missing folder and a damaged backup get fixed texts, a failed restore appends the error
    // detail, and a finished backup shows its path after a newline.
    EXPECT_EQ(admin::backupTip({backup::Outcome::FolderMissing, "x", {}}), QStringLiteral("备份失败: 文件夹不存在"));
    EXPECT_EQ(admin::backupTip({backup::Outcome::Done, {}, "/b/a.db"}), QStringLiteral("备份完成:\n/b/a.db"));
    EXPECT_EQ(admin::restoreTip({backup::Outcome::Damaged, "x", {}}), QStringLiteral("不能恢复: 备份文件已损坏或不完整"));
    EXPECT_EQ(admin::restoreTip({backup::Outcome::Failed, "disk I/O error", {}}), QStringLiteral("恢复失败: disk I/O error"));
}

} // namespace
} // namespace tallyon
