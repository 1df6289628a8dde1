// 栅格设置 on the member page: the column chooser over the member list,
// what it stores and what the list (and a page made again) then shows.
#include "memberfixture.h"

#include "datagrid.h"
#include "gridcolumnchooser.h"

#include <QPushButton>
#include <QTableWidget>

namespace tallyon::test {

namespace {

// Adds column-chooser helpers on top of the member page fixture.
class MemberChooserTest : public MemberScreensTest {
protected:
    /// Clicks 栅格设置 and returns the chooser it opened.
    GridColumnChooser *openChooser()
    {
        QTest::mouseClick(child<QAbstractButton>(page, "btOption"), Qt::LeftButton);
        GridColumnChooser *chooser = nullptr;
        // Waits until the chooser exists and is visible. EXPECT rather than ASSERT means a timeout
        // returns nullptr and the test continues.
        EXPECT_TRUE(QTest::qWaitFor([&] { return (chooser = page->findChild<GridColumnChooser *>()) && chooser->isVisible(); }));
        return chooser;
    }
    static void click(QObject *chooser, const char *button)
    {
        QTest::mouseClick(child<QPushButton>(chooser, button), Qt::LeftButton);
    }
    // Column 1 of the chooser list holds titles, and column 0 holds the check box. Returns -1 when
    // no row has the title.
    static int rowOf(QTableWidget *list, const QString &title)
    {
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->item(r, 1)->text() == title)
                return r;
        return -1;
    }
    /// Titles of the grid's columns as shown (left to right, shown ones only).
    static QStringList titles(DataGrid *grid)
    {
        QStringList out;
        // Walks visual positions and maps each to its logical column, so the titles come out in
        // the order shown, with hidden columns left out.
        for (int pos = 0; pos < grid->gridColumnCount(); ++pos) {
            const int c = grid->columnAtPosition(pos);
            if (!grid->isColumnHidden(c))
                out << grid->column(c).title;
        }
        return out;
    }
    // Field names of the vipinfo layout rows with the given visibility, in Column_Site order.
    QStringList storedFields(bool visible)
    {
        QStringList out;
        for (const Row &r : service->query(std::string("SELECT Column_FieldName FROM DBgrid WHERE DBGrid_No='vipinfo' "
                                                       "AND Column_Visible=")
                                           + (visible ? "1" : "0") + " ORDER BY Column_Site")
                                .rows)
            out << QString::fromStdString(valueToText(r[0]));
        return out;
    }
};

// Unchecks 简称 and raises 余额 to the top with five presses of btnUp. After OK the grid reorders at
// once, its balance footer still totals the one card's 12.5, and 状态 still reads 生效. The hidden
// rows stored are cus_short plus the already hidden wxid, and a freshly built page shows the same
// layout.
TEST_F(MemberChooserTest, HiddenAndMovedColumnsAreStoredAndStayOnANewPage)
{
    addCard("张三", "wx1", "金卡会员", 12.5);
    search(QStringLiteral("张三"));
    QTRY_VERIFY(page->grid()->isVisible());
    EXPECT_TRUE(titles(page->grid()).contains(QStringLiteral("简称")));

    GridColumnChooser *chooser = openChooser();
    auto *list = child<QTableWidget>(chooser, "lvColumns");
    ASSERT_TRUE(list);
    list->item(rowOf(list, QStringLiteral("简称")), 0)->setCheckState(Qt::Unchecked);
    list->setCurrentCell(rowOf(list, QStringLiteral("余额")), 1);
    for (int i = 0; i < 5; ++i)
        click(chooser, "btnUp");
    ASSERT_EQ(rowOf(list, QStringLiteral("余额")), 0);
    click(chooser, "btnOk");
    QTRY_VERIFY(!page->findChild<GridColumnChooser *>());

    const QStringList expected = {QStringLiteral("余额"), QStringLiteral("编号"), QStringLiteral("会员姓名"),
                                  QStringLiteral("电话"), QStringLiteral("会员类别"), QStringLiteral("积分"),
                                  QStringLiteral("微信昵称"), QStringLiteral("充值时间"), QStringLiteral("状态"),
                                  QStringLiteral("地址")};
    // The list takes the change at once, its totals and 状态 as before.
    EXPECT_EQ(titles(page->grid()), expected);
    EXPECT_EQ(page->grid()->footerCell(page->grid()->columnOfField(QStringLiteral("balances"))).text,
              QStringLiteral("12.5"));
    const int state = page->grid()->columnOfField(QStringLiteral("invalid"));
    ASSERT_GE(state, 0);
    EXPECT_EQ(page->grid()->dataModel()->displayText(0, state), QStringLiteral("生效"));
    EXPECT_EQ(storedFields(false), (QStringList{QStringLiteral("cus_short"), QStringLiteral("wxid")}));
    EXPECT_EQ(storedFields(true).first(), QStringLiteral("balances"));

    // A page made again (the next start) shows the stored layout.
    QWidget holder;
    TfrPage3 again(*context, main.get(), &holder);
    EXPECT_EQ(titles(again.grid()), expected);
}

// Cancel discards the uncheck, the move and the reset together. Neither the grid nor DBgrid
// changes.
TEST_F(MemberChooserTest, CancelLeavesLayoutAndListAsTheyWere)
{
    const QStringList shownBefore = titles(page->grid());
    const QStringList storedBefore = storedFields(true);
    GridColumnChooser *chooser = openChooser();
    auto *list = child<QTableWidget>(chooser, "lvColumns");
    list->item(0, 0)->setCheckState(Qt::Unchecked);
    list->setCurrentCell(1, 1);
    click(chooser, "btnDown");
    click(chooser, "btnReset");
    click(chooser, "btnCancel");
    QTRY_VERIFY(!page->findChild<GridColumnChooser *>());
    EXPECT_EQ(titles(page->grid()), shownBefore);
    EXPECT_EQ(storedFields(true), storedBefore);
}

TEST_F(MemberChooserTest, ResetBringsBackTheShippedColumns)
{
    // Hides sites 2 to 6, then reverses the order by mapping each site s to 40 - s, so site 2
    // becomes 38.
    service->execute("UPDATE DBgrid SET Column_Visible=0 WHERE DBGrid_No='vipinfo' AND Column_Site BETWEEN 2 AND 6");
    service->execute("UPDATE DBgrid SET Column_Site=40 - Column_Site WHERE DBGrid_No='vipinfo'");
    // A layout row naming a field the member table does not have.
    service->execute("INSERT INTO DBgrid(DBGrid_No, Column_FieldName, Column_Title, Column_Visible, Column_Site) "
                     "VALUES('vipinfo', 'nosuchfield', '旧栏目', 1, 0)");
    QWidget holder;
    // A page built only now reads the altered layout, including the row for a field wxVIPcard
    // lacks.
    TfrPage3 again(*context, main.get(), &holder);
    holder.resize(1000, 700);
    holder.show();
    addCard("李四", "wx2", "银卡会员", 3);
    auto *box = child<QLineEdit>(&again, "EditBox");
    box->setText(QStringLiteral("李四"));
    QTest::keyClick(box, Qt::Key_Return);
    // Waits until the search has loaded its single matching record.
    QTRY_COMPARE(again.dataSet().recordCount(), 1);
    EXPECT_FALSE(titles(again.grid()).contains(QStringLiteral("旧栏目"))); // left out, not a failure

    QTest::mouseClick(child<QAbstractButton>(&again, "btOption"), Qt::LeftButton);
    GridColumnChooser *chooser = nullptr;
    QTRY_VERIFY((chooser = again.findChild<GridColumnChooser *>()) && chooser->isVisible());
    // Reset followed by OK brings back the shipped visible titles in shipped order. The stored
    // layout keeps nosuchfield as a hidden row alongside wxid.
    click(chooser, "btnReset");
    click(chooser, "btnOk");
    QTRY_VERIFY(!again.findChild<GridColumnChooser *>());

    QStringList shipped;
    for (const GridLayoutRow &r : shippedGridLayoutRows(QStringLiteral("vipinfo")))
        if (r.visible)
            shipped << r.title;
    EXPECT_EQ(titles(again.grid()), shipped);
    EXPECT_EQ(storedFields(false), (QStringList{QStringLiteral("wxid"), QStringLiteral("nosuchfield")}));
}

} // namespace
} // namespace tallyon::test
