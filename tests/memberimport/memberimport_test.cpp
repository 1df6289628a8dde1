// Members in bulk: sheets written by independent writers (openpyxl, the csv
// module; writesheet.py) read, judged and imported into real databases made
// from the shipped schema; the export read back by the import; bad files
// refused with their message and nothing written.
#include "amount.h"
#include "dataerror.h"
#include "dataservice.h"
#include "dataserviceinternals.h"
#include "ledger.h"
#include "memberimport.h"
#include "sheetreader.h"
#include "statement.h"
#include "testdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace tallyon::memberimport {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Runs the query through the service's internal statement and turns every value into text, so
// whole rows can be compared as plain strings; a NULL and an empty text both come back as "".
Rows select(DataService &service, const std::string &sql)
{
    Rows out;
    for (const Row &r : DataServiceInternals::statement(service, sql).readAll().rows) {
        std::vector<std::string> row;
        for (const Value &v : r)
            row.push_back(isNull(v) ? std::string() : valueToText(v));
        out.push_back(row);
    }
    return out;
}

// Gives the first column of the first row as text, or "" when there is no row or the value is
// NULL, so a COUNT(*) query yields its number as a string such as "999".
std::string one(DataService &service, const std::string &sql)
{
    Statement st = DataServiceInternals::statement(service, sql);
    return st.step() && !isNull(st.column(0)) ? valueToText(st.column(0)) : std::string();
}

// Owns a temporary folder that holds every sheet it writes; the files last only as long as this
// object, so it must outlive every read of them.
class SheetFiles {
public:
    /// Writes a sheet of kind with writesheet.py; its path.
    QString write(const std::string &kind, int n = 1000)
    {
        // The extension comes from the kind: kinds starting with "csv", plus "longline", "mixed"
        // and "quote-open", get ".csv" and all others ".xlsx". For example "csv-tab" gives .csv
        // and "bomb" gives .xlsx, so a new CSV-shaped kind has to be added here.
        const std::string ext = kind.rfind("csv", 0) == 0 || kind == "longline" || kind == "mixed"
                                        || kind == "quote-open"
                                    ? ".csv"
                                    : ".xlsx";
        // The name joins kind and count, e.g. kind "xlsx" with n 1000 gives "xlsx1000.xlsx", so
        // the same kind written with two counts in one folder keeps both files.
        const QString path = m_dir.filePath(QString::fromStdString(kind + std::to_string(n) + ext));
        // The sheet is made by the external Python writer through the shell, and the path is
        // wrapped in single quotes so a temporary folder with spaces still reaches it as one
        // argument.
        const std::string cmd = std::string(TALLYON_PYTHON) + " " + TALLYON_SHEET_WRITER + " " + kind + " '"
                                + path.toStdString() + "' " + std::to_string(n);
        // EXPECT rather than ASSERT because the function returns a value; a failed writer is
        // reported with its command line, and the test then fails on the missing file.
        EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
        return path;
    }
    // Only builds a path inside the folder and writes nothing, for files a test writes itself.
    QString path(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

/// Member i as writesheet.py writes it, in the order of Field.
std::vector<std::string> expected(int i)
{
    // The class is picked with i % 4, e.g. member 6 gives index 2, 金卡会员.
    static const char *classes[] = {"普通会员", "银卡会员", "金卡会员", "钻石会员"};
    char tel[16], bal[32];
    // The phone is 139 followed by i padded to eight digits, e.g. i = 42 gives "13900000042", so
    // every member's phone is distinct.
    std::snprintf(tel, sizeof tel, "139%08d", i);
    // The balance is built from i % 1000 and i % 100, e.g. i = 1234 gives "234.34" and i = 1000
    // gives "0.00". It is then passed through Amount::read and text() so it has the same form as
    // the stored balance once normalised.
    std::snprintf(bal, sizeof bal, "%d.%02d", i % 1000, i % 100);
    char wx[16];
    std::snprintf(wx, sizeof wx, "wx%05d", i);
    // Every seventh member's address holds a comma and double quotes, e.g. i = 14, so CSV quoting
    // is exercised on both the writing and the reading side.
    const std::string addr = i % 7 == 0 ? "北京市海淀区" + std::to_string(i) + "号, \"东门\""
                                        : "上海市" + std::to_string(i) + "弄";
    // The order must match kMemberColumns, because comparisons are made field by field; the score
    // is i % 300.
    return {wx,
            "会员" + std::to_string(i) + "号",
            "昵称" + std::to_string(i),
            tel,
            addr,
            "简" + std::to_string(i),
            classes[i % 4],
            Amount::read(bal, "余额").text(),
            std::to_string(i % 300)};
}

// The column order is the same as in expected(), and fields 7 and 8 (balances, score) are the ones
// normalised() rewrites.
constexpr const char *kMemberColumns =
    "SELECT wxid, cus_name, nickname, cus_tel, cus_addr, cus_short, class_name, balances, score FROM wxVIPcard";

/// A stored row with its amounts in the one text form.
std::vector<std::string> normalised(std::vector<std::string> row)
{
    // Balances and score come back from SQLite as whatever numeric text it gives. Both are parsed
    // and written out again through Amount, with an empty value taken as 0, so the stored and
    // expected forms compare equal as strings.
    for (int f : {7, 8})
        row[static_cast<std::size_t>(f)] =
            Amount::fromDouble(row[static_cast<std::size_t>(f)].empty() ? 0 : std::stod(row[static_cast<std::size_t>(f)]))
                .text();
    return row;
}

// Keys the rows by wxid, so the result does not depend on row order. Rows with the same wxid would
// collapse into one entry, and a NULL wxid becomes the key "".
std::map<std::string, std::vector<std::string>> membersByWxid(DataService &service)
{
    std::map<std::string, std::vector<std::string>> out;
    for (auto &r : select(service, kMemberColumns))
        out[r[0]] = normalised(r);
    return out;
}

/// Every card's balance is the sum of its recharges (no bills here).
void expectBalancesAreRecharges(DataService &service)
{
    // The correlated subquery gives each card's recharge total. SUM is NULL for a card with no
    // recharges, which select() turns into "" and the loop then treats as 0.
    const Rows bad = select(service, "SELECT c.row_id, c.balances, (SELECT SUM(amount) FROM wxrecharge r"
                                     " WHERE r.card_id = c.row_id) FROM wxVIPcard c");
    for (const auto &r : bad) {
        const double balance = r[1].empty() ? 0 : std::stod(r[1]);
        const double sum = r[2].empty() ? 0 : std::stod(r[2]);
        // Compared through amount::equal rather than ==, and the card's row_id is named on
        // failure.
        EXPECT_TRUE(amount::equal(balance, sum)) << "card " << r[0] << ": " << balance << " vs " << sum;
    }
}

// Table counts kept as the text of COUNT(*); the defaulted == compares all four at once to show
// that nothing was written.
struct Counts {
    std::string members, recharges, log, classes;
    bool operator==(const Counts &) const = default;
};

// These are the four tables an import can change: the cards, the recharges, the log and the member
// classes.
Counts counts(DataService &service)
{
    return {one(service, "SELECT COUNT(*) FROM wxVIPcard"), one(service, "SELECT COUNT(*) FROM wxrecharge"),
            one(service, "SELECT COUNT(*) FROM WXloginlog"), one(service, "SELECT COUNT(*) FROM wxVIPclass")};
}

// ---- 1,000 members in every form -------------------------------------------

class ThousandMembers : public ::testing::TestWithParam<const char *> {};

// For one sheet form, 1000 members are judged, imported and compared value by value. The test then
// checks the opening-balance recharges, the log line, and that the same file is judged unchanged
// afterwards.
TEST_P(ThousandMembers, AreImportedWithTheirValuesAndOpeningBalancesAsRecharges)
{
    SheetFiles files;
    const QString file = files.write(GetParam(), 1000);
    test::TestDb db;
    auto service = db.open();

    const Sheet sheet = readSheet(file);
    const Plan plan = judge(*service, sheet);
    // The plan lists one entry per data row of the sheet, and all 1000 are new to this database.
    ASSERT_EQ(plan.rows.size(), 1000u);
    EXPECT_EQ(plan.count(Verdict::New), 1000);
    // The writer adds a 登记日期 column that the import does not take; the plan reports it as ignored
    // rather than refusing the sheet.
    EXPECT_TRUE(plan.columns.ignored.contains(QStringLiteral("登记日期")));

    // An empty tick set imports every acceptable row, with no progress callback or options.
    const ImportResult r = importRows(*service, sheet, {}, file);
    EXPECT_EQ(r.added, 1000);
    EXPECT_EQ(r.updated, 0);

    const auto stored = membersByWxid(*service);
    // The database from TestDb already holds one member, so there are 1001 rows in all.
    ASSERT_EQ(stored.size(), 1001u); // with the test member
    for (int i = 1; i <= 1000; ++i) {
        const std::vector<std::string> want = expected(i);
        auto it = stored.find(want[0]);
        ASSERT_NE(it, stored.end()) << want[0];
        EXPECT_EQ(it->second, want) << "member " << i;
    }
    // Recharges only for non-zero balances (member 1000 opens with 0).
    EXPECT_EQ(one(*service, "SELECT COUNT(*) FROM wxrecharge"), "999");
    // No bills are made here, so each imported card's balance must equal its recharge total.
    expectBalancesAreRecharges(*service);
    // The newest log row, taken by row_id, must be the text that importLogText builds for this
    // file and result, naming the file and the 1000 added.
    const std::string log = one(*service, "SELECT eventmsg FROM WXloginlog ORDER BY row_id DESC");
    EXPECT_EQ(QString::fromStdString(log), importLogText(file, r));
    EXPECT_NE(log.find(QFileInfo(file).fileName().toStdString()), std::string::npos);
    EXPECT_NE(log.find("新增1000"), std::string::npos);

    // The same file again: every row is a member already, nothing changes.
    const Plan again = judge(*service, readSheet(file));
    // The sheet is read afresh and judged against the now-filled database; every row matches its
    // stored member.
    EXPECT_EQ(again.count(Verdict::Unchanged), 1000);
}

// The name generator replaces '-' with '_' because gtest test names may only hold letters, digits
// and underscores, e.g. "csv-utf8bom" becomes "csv_utf8bom".
INSTANTIATE_TEST_SUITE_P(Forms, ThousandMembers,
                         ::testing::Values("xlsx", "xlsx-shared", "csv-utf8", "csv-utf8bom", "csv-gb18030", "csv-tab"),
                         [](const auto &info) {
                             std::string s = info.param;
                             for (char &c : s)
                                 if (c == '-')
                                     c = '_';
                             return s;
                         });

// The CSV reader picks the encoding from the file's bytes alone. The tab-separated form is written
// in GB18030, like csv-gb18030.
TEST(SheetReader, CsvEncodingIsJudgedFromTheBytes)
{
    SheetFiles files;
    struct Case {
        const char *kind;
        const char *encoding;
    } cases[] = {{"csv-utf8", "UTF-8"}, {"csv-utf8bom", "UTF-8"}, {"csv-gb18030", "GB18030"}, {"csv-tab", "GB18030"}};
    for (const Case &c : cases) {
        // Three members plus the heading row give four rows.
        const Sheet s = readCsv(files.write(c.kind, 3));
        EXPECT_EQ(s.encoding, QString::fromLatin1(c.encoding)) << c.kind;
        ASSERT_EQ(s.rows.size(), 4u) << c.kind;
        // The file's BOM, when there is one, must not stay in front of the first heading, or the
        // 微信id column would not be found by name.
        EXPECT_EQ(s.rows[0][0], QStringLiteral("微信id")) << c.kind; // no BOM left on the first heading
        // Each written sheet has ten columns, the nine member fields plus 登记日期.
        EXPECT_EQ(s.rows[0].size(), 10) << c.kind;
    }
}

// For xlsx cells holding formulas, the result stored in the file is read and nothing is
// calculated. Date cells come out as text: a date with a time keeps the time, and a bare date
// keeps only the day.
TEST(SheetReader, FormulasGiveTheirStoredResultAndDatesTheirDay)
{
    SheetFiles files;
    const Sheet s = readXlsx(files.write("formula"));
    ASSERT_GE(s.rows.size(), 3u);
    EXPECT_EQ(s.rows[1].value(1), QStringLiteral("15")); // =10+5, as stored, not worked out
    EXPECT_EQ(s.rows[1].value(2), QStringLiteral("99")); // =A1 would be 姓名: the stored text is used
    EXPECT_EQ(s.rows[1].value(3), QStringLiteral("2024-03-05 08:30:00"));
    EXPECT_EQ(s.rows[2].value(3), QStringLiteral("2023-12-31"));
}

// ---- the verdicts ----------------------------------------------------------

class Verdicts : public ::testing::Test {
protected:
    // Two members exist before each test: wx-old with a 50 recharge, and one with no wxid. The
    // verdicts sheet's rows are written to clash with or update these two.
    void SetUp() override
    {
        service = db.open();
        ledger::MemberInput old;
        old.wxid = "wx-old";
        old.cusName = "老会员";
        old.cusTel = "13900000001";
        old.className = "普通会员";
        oldId = ledger::addMember(*service, old);
        ledger::recharge(*service, oldId, 50);
        ledger::MemberInput noWx;
        noWx.cusName = "无号会员";
        noWx.cusTel = "13900000002";
        noWx.className = "普通会员";
        noWxId = ledger::addMember(*service, noWx);
        file = files.write("verdicts");
    }
    test::TestDb db;
    std::unique_ptr<DataService> service;
    SheetFiles files;
    QString file;
    // Their row ids let tests check which stored member an update row was matched to.
    long long oldId = 0, noWxId = 0;
};

TEST_F(Verdicts, EveryRowGetsItsVerdictAndReason)
{
    const Plan plan = judge(*service, readSheet(file));
    struct Want {
        int row;
        Verdict verdict;
        const char *reason; ///< a part of the reason
    } want[] = {
        {2, Verdict::New, "余额100"},
        {3, Verdict::Refused, "没有姓名"},
        {4, Verdict::Refused, "会员类别“白金会员”不存在"},
        {5, Verdict::Refused, "余额"},
        {6, Verdict::Refused, "与第2行重复（电话相同）"},
        {7, Verdict::Refused, "电话13900000001属于另一位会员（老会员）"},
        {8, Verdict::Update, "更改会员类别"},
        {9, Verdict::Update, "更改会员类别"},
        {10, Verdict::Refused, "余额"},
        {12, Verdict::Refused, "与第2行重复（微信id相同）"},
        {13, Verdict::Refused, "积分"},
    };
    // Plan index and sheet row differ: the heading is row 1 and the empty row 11 is skipped. So
    // plan.rows[6] is sheet row 8 and rows[7] is row 9.
    ASSERT_EQ(plan.rows.size(), std::size(want)); // the empty row 11 is not listed
    for (std::size_t i = 0; i < std::size(want); ++i) {
        const RowVerdict &v = plan.rows[i];
        EXPECT_EQ(v.sheetRow, want[i].row);
        EXPECT_EQ(v.verdict, want[i].verdict) << "row " << v.sheetRow << ": " << v.reason.toStdString();
        EXPECT_TRUE(v.reason.contains(QString::fromUtf8(want[i].reason)))
            << "row " << v.sheetRow << ": " << v.reason.toStdString();
    }
    // Row 8 updates 老会员 and row 9 updates the member without a wxid.
    EXPECT_EQ(plan.rows[6].memberRowId, oldId);
    EXPECT_EQ(plan.rows[7].memberRowId, noWxId);
    // The missing class is listed once, from row 4, so the shop can be asked whether to create it.
    EXPECT_EQ(plan.missingClasses(), QStringList{QStringLiteral("白金会员")});
}

// With nothing ticked, row 2 is added and rows 8 and 9 are updated in one import, while none of
// the refused rows' names reach the database.
TEST_F(Verdicts, TheAcceptableRowsAreWrittenTogetherAndTheRefusedLeftOut)
{
    const Counts before = counts(*service);
    const ImportResult r = importRows(*service, readSheet(file), {}, file);
    EXPECT_EQ(r.added, 1);
    EXPECT_EQ(r.updated, 2);
    EXPECT_EQ(one(*service, "SELECT class_name FROM wxVIPcard WHERE wxid = 'wx-old'"), "金卡会员");
    EXPECT_EQ(one(*service, "SELECT class_name FROM wxVIPcard WHERE cus_name = '无号会员'"), "银卡会员");
    // An update leaves wx-old's balance at the 50 from its recharge.
    EXPECT_EQ(one(*service, "SELECT balances FROM wxVIPcard WHERE wxid = 'wx-old'"), "50");
    // A new member's balance comes from the sheet and is stored as its opening recharge.
    EXPECT_EQ(one(*service, "SELECT balances FROM wxVIPcard WHERE wxid = 'wx-new'"), "100");
    EXPECT_EQ(one(*service, "SELECT score FROM wxVIPcard WHERE wxid = 'wx-new'"), "10");
    EXPECT_EQ(one(*service, "SELECT COUNT(*) FROM wxVIPcard WHERE cus_name IN ('李四', '王五', '赵六', '孙七', '周八')"), "0");
    // Only one card is added; updates change existing rows.
    EXPECT_EQ(std::stoi(counts(*service).members), std::stoi(before.members) + 1);
    expectBalancesAreRecharges(*service);
}

// Naming a missing class in Options turns row 4 from refused into new, both in judging and in
// importing.
TEST_F(Verdicts, AMissingClassIsCreatedWhenTheShopAgrees)
{
    Options o;
    o.createClasses.insert(QStringLiteral("白金会员"));
    const Plan plan = judge(*service, readSheet(file), o);
    // rows[2] is sheet row 4, the 李四 row with the 白金会员 class.
    EXPECT_EQ(plan.rows[2].verdict, Verdict::New);
    importRows(*service, readSheet(file), {}, file, o);
    // The class created in this database gets class_no "005".
    EXPECT_EQ(one(*service, "SELECT class_no FROM wxVIPclass WHERE class_name = '白金会员'"), "005");
    EXPECT_EQ(one(*service, "SELECT class_name FROM wxVIPcard WHERE cus_name = '李四'"), "白金会员");
}

TEST_F(Verdicts, AnUpdateNeverSetsBackTheBalance)
{
    // A sheet made before the member's last recharge.
    QFile f(files.path(QStringLiteral("old.csv")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A CSV written by hand with only five of the columns; the 20 balance differs from the stored
    // 50.
    f.write("微信id,姓名,地址,余额,积分\nwx-old,老会员,新地址,20,5\n");
    f.close();
    const Plan plan = judge(*service, readSheet(f.fileName()));
    ASSERT_EQ(plan.rows.size(), 1u);
    EXPECT_EQ(plan.rows[0].verdict, Verdict::Update);
    // The balance difference is reported in the reason but does not turn the row into a refusal.
    EXPECT_TRUE(plan.rows[0].reason.contains(QStringLiteral("余额与系统不同（系统50），不更改")));
    importRows(*service, readSheet(f.fileName()), {}, f.fileName());
    EXPECT_EQ(one(*service, "SELECT cus_addr FROM wxVIPcard WHERE wxid = 'wx-old'"), "新地址");
    EXPECT_EQ(one(*service, "SELECT balances FROM wxVIPcard WHERE wxid = 'wx-old'"), "50");
    // The sheet's score of 5 is not taken either; the score stays 0.
    EXPECT_EQ(one(*service, "SELECT score FROM wxVIPcard WHERE wxid = 'wx-old'"), "0");
}

// Only ticked rows are written. A ticked row that is refused makes the whole import throw and
// write nothing.
TEST_F(Verdicts, UntickedRowsAreSkippedAndATickedRefusedRowWritesNothing)
{
    const Counts before = counts(*service);
    // Only row 8 ticked: the new member of row 2 is left out.
    const ImportResult r = importRows(*service, readSheet(file), {8}, file);
    // Only the update from row 8 was written.
    EXPECT_EQ(r.added, 0);
    EXPECT_EQ(r.updated, 1);
    EXPECT_EQ(one(*service, "SELECT COUNT(*) FROM wxVIPcard WHERE wxid = 'wx-new'"), "0");

    const Counts middle = counts(*service);
    try {
        // Row 2 is acceptable and row 3 is refused. Ticking both throws, naming row 3 and its
        // reason.
        importRows(*service, readSheet(file), {2, 3}, file);
        FAIL() << "a ticked refused row was imported";
    } catch (const DataError &e) {
        EXPECT_NE(std::string(e.what()).find("第3行不能导入：没有姓名"), std::string::npos) << e.what();
    }
    // Row 2 was not written either, because the refused row stops the whole import.
    EXPECT_EQ(counts(*service), middle);
    // The first import did change at least one count, so the equality above really compares
    // against a database that was written to.
    EXPECT_NE(before, middle);
}

TEST_F(Verdicts, AValueRightOfTheLastHeadingIsRefusedNotDropped)
{
    // "3,000" typed without quotes splits into two fields of a CSV line.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("commas.csv"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Row 3's unquoted "3,000" splits into four fields, leaving a value under no heading. Row 4's
    // quoted "3,000" stays one field but is not a valid amount.
    f.write("姓名,电话,余额\n王小明,13800000011,100\n韩梅梅,13800000014,3,000\n李雷,13800000015,\"3,000\"\n");
    f.close();
    const Plan plan = judge(*service, readSheet(path));
    ASSERT_EQ(plan.rows.size(), 3u);
    EXPECT_EQ(plan.rows[0].verdict, Verdict::New);
    EXPECT_EQ(plan.rows[1].verdict, Verdict::Refused);
    // The stray field is named by its column number and value rather than being dropped silently.
    EXPECT_TRUE(plan.rows[1].reason.contains(QStringLiteral("第4栏“000”没有表头"))) << plan.rows[1].reason.toStdString();
    EXPECT_EQ(plan.rows[2].verdict, Verdict::Refused); // a comma is never read into an amount
    EXPECT_TRUE(plan.rows[2].reason.contains(QStringLiteral("余额“3,000”"))) << plan.rows[2].reason.toStdString();
}

// ---- all or nothing ---------------------------------------------------------

TEST(ImportTransaction, AFailureHalfwayWritesNothing)
{
    // The whole import is one transaction: the progress callback throws partway and the counts
    // must match those from before the import.
    SheetFiles files;
    const QString file = files.write("xlsx", 1000);
    test::TestDb db;
    auto service = db.open();
    const Counts before = counts(*service);
    const Sheet sheet = readSheet(file);
    int written = 0;
    // The callback gets the sheet row. Data starts at row 2, so row 501 is the 500th member, and
    // the count is already raised when it throws.
    EXPECT_THROW(importRows(*service, sheet, {}, file, {},
                            [&](int row) {
                                ++written;
                                if (row == 501)
                                    throw DataError("磁盘已满");
                            }),
                 DataError);
    // 500 rows were handed over before the failure.
    EXPECT_EQ(written, 500);
    // All 500 are rolled back, together with their recharges and log.
    EXPECT_EQ(counts(*service), before);
    // And the same import without the failure goes through afterwards.
    EXPECT_EQ(importRows(*service, sheet, {}, file).added, 1000);
}

// ---- export and back --------------------------------------------------------

class RoundTrip : public ::testing::TestWithParam<const char *> {};

// 600 imported members, the test member and one member with awkward texts are exported in one
// form. The file is then judged unchanged against the same database and imported into an empty one
// with equal results.
TEST_P(RoundTrip, TheExportReadsBackUnchanged)
{
    SheetFiles files;
    test::TestDb source;
    auto from = source.open();
    // The file name passed here is only used for the log line.
    importRows(*from, readSheet(files.write("xlsx", 600)), {}, QStringLiteral("a.xlsx"));
    // Texts a spreadsheet or a CSV could spoil: quotes, separators, a line
    // break, a leading zero, blanks, a negative balance.
    ledger::MemberInput odd;
    // Quotes and a comma in the wxid, a tab in the name, a phone with a leading zero, and a line
    // break with a comma and quotes in the address.
    odd.wxid = "wx,\"odd\"";
    odd.cusName = "王\t五";
    odd.cusTel = "013800";
    odd.cusAddr = "第一行\n第二行, \"门\"";
    odd.className = "金卡会员";
    const long long oddId = ledger::addMember(*from, odd);
    // A negative recharge gives a negative balance, which must survive the export and import.
    ledger::recharge(*from, oddId, -12.5);
    const QString out = files.path(QStringLiteral("export.") + QString::fromLatin1(GetParam()));
    // 600 imported, plus the test member, plus the odd one, gives 602.
    EXPECT_EQ(exportMembers(*from, out), 602);

    // Into the same database: every member is there already.
    const Plan same = judge(*from, readSheet(out));
    // Every exported member is found and matches what is stored, including the odd texts and the
    // negative balance.
    EXPECT_EQ(same.count(Verdict::Unchanged), 602);

    // Into an empty one: the same members with the same values.
    test::TestDb target;
    auto to = target.open();
    // The target's own test member is removed first, so every card afterwards comes from the file
    // and the two maps can be compared whole.
    to->execute("DELETE FROM wxVIPcard");
    importRows(*to, readSheet(out), {}, out);
    // Amounts are compared after normalising, so only their value counts, not the text SQLite
    // gives back.
    EXPECT_EQ(membersByWxid(*to), membersByWxid(*from));
    expectBalancesAreRecharges(*to);
}

// The parameter is the export file's extension, which chooses the form that exportMembers writes.
INSTANTIATE_TEST_SUITE_P(Forms, RoundTrip, ::testing::Values("xlsx", "csv"));

// ---- bad files --------------------------------------------------------------

TEST(BadFiles, AreRefusedWithTheirMessageAndNothingWritten)
{
    // Each broken sheet must fail with a SheetError carrying its own message. Across all cases,
    // nothing may reach the database.
    SheetFiles files;
    SheetLimits small;
    // The 4 MB part limit is the size named in the "bomb" message.
    small.maxPartBytes = 4 * 1024 * 1024;
    // 1000 members of ten columns each are well over 5000 cells, for both xlsx and CSV.
    small.maxCells = 5000;
    struct Case {
        const char *kind;
        int n;
        const char *message;
        bool smallLimits;
    } cases[] = {
        {"binary", 0, "文件不是表格：含有二进制数据", false},
        {"zip-not-xlsx", 0, "文件不是Excel表格（.xlsx）", false},
        {"bomb", 64, "表格解压后超过 4 MB", true},
        // Many small cells: what is kept for the preview is bounded too.
        {"xlsx", 1000, "表格内容超过上限（5000个单元格", true},
        {"csv-gb18030", 1000, "表格内容超过上限（5000个单元格", true},
        {"longline", 2, "第2行超过 1024 KB", false},
        {"formula-uncached", 0, "单元格B2是公式，但文件里没有保存它的结果", false},
        {"merged", 0, "表格含有合并单元格（B2:B3）", false},
        {"empty", 0, "表格是空的", false},
        {"repeated", 0, "列“手机”重复", false},
        {"noname", 0, "找不到“姓名”列", false},
        {"mixed", 0, "文件混用了不同的编码（第1行是UTF-8，第3行不是）", false},
        {"quote-open", 0, "第2行的引号没有结束", false},
    };
    test::TestDb db;
    auto service = db.open();
    const Counts before = counts(*service);
    // Any exception other than SheetError escapes the loop and fails the test. A sheet that is
    // read and imported without throwing is reported by kind.
    for (const Case &c : cases) {
        const QString file = files.write(c.kind, c.n);
        try {
            // The default SheetLimits apply unless the case asks for the small ones.
            const Sheet s = readSheet(file, c.smallLimits ? small : SheetLimits{});
            importRows(*service, s, {}, file);
            ADD_FAILURE() << c.kind << " was read";
        } catch (const SheetError &e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.kind << ": " << e.what();
        }
    }
    // The counts are checked once after all cases, so an earlier case cannot have left rows
    // behind.
    EXPECT_EQ(counts(*service), before);
}

} // namespace
} // namespace tallyon::memberimport
