// tallyon-sql --import-members and --export-members: the verdicts printed,
// --dry-run writing nothing, a bad file refused with its message.
#include "sqltoolrun.h"
#include "testdb.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace tallyon::test {
namespace {

// Writes a sheet with the Python writer into the caller's folder. The file name is kind plus
// extension without the count, and the path goes through shellQuote.
std::string writeSheet(const QTemporaryDir &dir, const std::string &kind, const std::string &ext, int n = 5)
{
    const std::string path = dir.filePath(QString::fromStdString(kind + ext)).toStdString();
    const std::string cmd = std::string(TALLYON_PYTHON) + " " + TALLYON_SHEET_WRITER + " " + kind + " "
                            + shellQuote(path) + " " + std::to_string(n);
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return path;
}

// The same verdicts sheet is first run with --dry-run, whose output must list the verdicts and
// state that nothing was written. It is then imported with --create-classes.
TEST(MemberImportTool, DryRunPrintsTheVerdictsAndWritesNothingThenTheImportWrites)
{
    QTemporaryDir dir;
    TestDb db;
    const std::string file = writeSheet(dir, "verdicts", ".xlsx");
    // sql runs the tool on the test database with these arguments and gives its status and output.
    const ToolRun dry = sql(db.dbPath(), "--import-members " + shellQuote(file) + " --dry-run");
    EXPECT_EQ(dry.status, 0) << dry.out;
    // Each verdict line is tab-separated: row, verdict, name, reason. The refused row 3 has an
    // empty name, so two tabs meet.
    EXPECT_NE(dry.out.find("第2行\t新会员\t张三"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("第3行\t拒绝\t\t没有姓名"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("缺少的会员类别：白金会员"), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("试运行，没有写入。"), std::string::npos) << dry.out;
    // Only the test member is stored.
    const ToolRun count = sql(db.dbPath(), "\"SELECT COUNT(*) AS n FROM wxVIPcard\"");
    EXPECT_NE(count.out.find("\n1\n"), std::string::npos) << count.out;

    // With --create-classes, row 4's 白金会员 is created and 李四 becomes a new member, giving four
    // added in all.
    const ToolRun run = sql(db.dbPath(), "--import-members " + shellQuote(file) + " --create-classes");
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("第4行\t新会员\t李四"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("已导入：新增 4，更新 0"), std::string::npos) << run.out;
    const ToolRun names = sql(db.dbPath(), "\"SELECT cus_name FROM wxVIPcard WHERE cus_name = '李四'\"");
    EXPECT_NE(names.out.find("李四"), std::string::npos) << names.out;
}

TEST(MemberImportTool, ExportWritesAFileTheImportFindsUnchanged)
{
    QTemporaryDir dir;
    TestDb db;
    // 20 members from a GB18030 CSV, plus the test member, are the 21 members the export must
    // report.
    EXPECT_EQ(sql(db.dbPath(), "--import-members " + shellQuote(writeSheet(dir, "csv-gb18030", ".csv", 20))).status, 0);
    const std::string out = dir.filePath(QStringLiteral("all.xlsx")).toStdString();
    const ToolRun exp = sql(db.dbPath(), "--export-members " + shellQuote(out));
    EXPECT_EQ(exp.status, 0) << exp.out;
    EXPECT_NE(exp.out.find("已导出 21 位会员"), std::string::npos) << exp.out;
    // A dry run of the exported file must find all 21 members unchanged and none new, updated or
    // refused.
    const ToolRun again = sql(db.dbPath(), "--import-members " + shellQuote(out) + " --dry-run");
    EXPECT_NE(again.out.find("新会员 0，更新 0，无变化 21，拒绝 0"), std::string::npos) << again.out;
}

TEST(MemberImportTool, ABadFileIsRefusedWithItsMessage)
{
    QTemporaryDir dir;
    TestDb db;
    // A merged-cell sheet makes the tool exit with status 1 and say that nothing was written,
    // followed by the reader's own message.
    const ToolRun r = sql(db.dbPath(), "--import-members " + shellQuote(writeSheet(dir, "merged", ".xlsx")));
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.out.find("导入失败，没有写入任何数据：表格含有合并单元格（B2:B3）"), std::string::npos) << r.out;
}

} // namespace
} // namespace tallyon::test
