// 批量导入 and 导出会员 on the member page, driven offscreen: the preview
// lists every row with its verdict, unticked rows and refused rows stay
// out, the offer to create a missing class, a bad file refused with its tip.
#include "ledger.h"
#include "memberfixture.h"
#include "memberimportdialog.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFile>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include <cstdlib>

namespace tallyon::test {
namespace {

class MemberImportScreenTest : public MemberScreensTest {
protected:
    // A Python script writes a sheet of the given kind into the temporary directory, and the test
    // fails unless the script exits with 0.
    QString writeSheet(const std::string &kind)
    {
        const QString path = dir.filePath(QString::fromStdString(kind) + QStringLiteral(".xlsx"));
        const std::string cmd = std::string(TALLYON_PYTHON) + " " + TALLYON_SHEET_WRITER + " " + kind + " '"
                                + path.toStdString() + "' 5";
        EXPECT_EQ(std::system(cmd.c_str()), 0);
        return path;
    }
    // Gives the first cell as text, or an empty string when there are no rows or the cell is NULL.
    std::string one(const std::string &sql)
    {
        const DataPacket p = service->query(sql);
        return p.rows.empty() || isNull(p.rows[0][0]) ? std::string() : valueToText(p.rows[0][0]);
    }
    // The directory and the sheets in it are removed when the fixture is destroyed.
    QTemporaryDir dir;
};

TEST_F(MemberImportScreenTest, ThePreviewImportsTheTickedRowsOnly)
{
    // A member without a wxid is stored first, so the sheet's row for 无号会员 is judged an update
    // instead of a new member.
    ledger::MemberInput noWx;
    noWx.cusName = "无号会员";
    noWx.cusTel = "13900000002";
    noWx.className = "普通会员";
    ledger::addMember(*service, noWx);

    auto *button = page->findChild<QAbstractButton *>(QStringLiteral("btnImport"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("批量导入"));
    EXPECT_TRUE(page->findChild<QAbstractButton *>(QStringLiteral("btnExport")));

    MemberImportDialog *dialog = page->openImportPreview(writeSheet("verdicts"));
    ASSERT_TRUE(dialog);
    auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("gridPreview"));
    ASSERT_TRUE(table);
    ASSERT_EQ(table->rowCount(), 11);
    // Row 4 (李四, class 白金会员) is refused and cannot be ticked until the
    // class is to be created.
    EXPECT_EQ(table->item(2, 2)->text(), QStringLiteral("拒绝"));
    EXPECT_FALSE(table->item(2, 0)->flags() & Qt::ItemIsUserCheckable);
    auto *create = dialog->findChild<QCheckBox *>(QStringLiteral("cbCreateClasses"));
    ASSERT_TRUE(create);
    EXPECT_TRUE(create->isVisibleTo(dialog));
    EXPECT_EQ(create->text(), QStringLiteral("创建缺少的会员类别：白金会员"));
    create->setChecked(true);
    EXPECT_EQ(table->item(2, 2)->text(), QStringLiteral("新会员"));
    // The shop leaves out the update of row 9 (无号会员).
    ASSERT_EQ(table->item(7, 1)->text(), QStringLiteral("9"));
    EXPECT_EQ(table->item(7, 2)->text(), QStringLiteral("更新"));
    table->item(7, 0)->setCheckState(Qt::Unchecked);
    // tickedRows gives sheet row numbers, as column 1 shows them, not table indexes: sheet row 9
    // sits at table row 7. Unticking it leaves three rows, the refused row now among them because
    // its class is to be created.
    EXPECT_EQ(dialog->tickedRows(), (std::set<int>{2, 4, 7}));
    EXPECT_TRUE(dialog->findChild<QLabel *>(QStringLiteral("lbSummary"))->text().contains(QStringLiteral("将导入 3 行")));

    // The result shows as a tip after the click, so QTRY_VERIFY polls until the text appears. The
    // unticked update leaves 无号会员 in 普通会员.
    dialog->findChild<QPushButton *>(QStringLiteral("btnImport"))->click();
    QTRY_VERIFY(tips().join(QString()).contains(QStringLiteral("已导入：新增3位会员，更新0位")));
    EXPECT_EQ(one("SELECT COUNT(*) FROM wxVIPcard WHERE cus_name IN ('张三', '李四', '孙七')"), "3");
    EXPECT_EQ(one("SELECT class_name FROM wxVIPcard WHERE cus_name = '无号会员'"), "普通会员");
    EXPECT_EQ(one("SELECT balances FROM wxVIPcard WHERE cus_name = '张三'"), "100");
    EXPECT_EQ(one("SELECT COUNT(*) FROM wxVIPclass WHERE class_name = '白金会员'"), "1");
}

// The import checks rows again when it runs, so a change made after the preview still refuses the
// whole import.
TEST_F(MemberImportScreenTest, AFailedImportSaysSoAndWritesNothing)
{
    MemberImportDialog *dialog = page->openImportPreview(writeSheet("verdicts"));
    ASSERT_TRUE(dialog);
    // The count is taken before the other member is added, so the expected total is that count
    // plus 1, with nothing from the sheet.
    const std::string before = one("SELECT COUNT(*) FROM wxVIPcard");
    // Another PC stores a member with row 2's telephone meanwhile: the row is
    // judged again inside the import and refused.
    ledger::MemberInput other;
    other.wxid = "wx-elsewhere";
    other.cusName = "别处";
    other.cusTel = "13800000001";
    ledger::addMember(*service, other);
    dialog->findChild<QPushButton *>(QStringLiteral("btnImport"))->click();
    auto *summary = dialog->findChild<QLabel *>(QStringLiteral("lbSummary"));
    EXPECT_TRUE(summary->text().startsWith(QStringLiteral("导入失败，没有写入任何数据：第2行不能导入：电话13800000001属于另一位会员")))
        << summary->text().toStdString();
    // On failure the dialog stays open with the reason in its summary instead of closing.
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(one("SELECT COUNT(*) FROM wxVIPcard"), std::to_string(std::stoi(before) + 1));
    dialog->reject();
}

TEST_F(MemberImportScreenTest, ABadFileShowsItsMessageAndExportWritesEveryMember)
{
    // A sheet with merged cells opens no preview. The tip names the merged range.
    EXPECT_EQ(page->openImportPreview(writeSheet("merged")), nullptr);
    QTRY_VERIFY(tips().join(QString()).contains(QStringLiteral("表格含有合并单元格（B2:B3）")));
    // Earlier tips are closed so the export check below can only match text from the export.
    closeTips();

    const QString out = dir.filePath(QStringLiteral("all.csv"));
    page->exportMembersTo(out);
    QTRY_VERIFY(tips().join(QString()).contains(QStringLiteral("已导出1位会员")));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The CSV starts with the UTF-8 byte order mark, then the header, wxid column first.
    EXPECT_TRUE(f.readAll().startsWith("\xEF\xBB\xBF微信id,姓名"));
}

} // namespace
} // namespace tallyon::test
