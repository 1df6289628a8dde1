// The member statistics and the member picker: the pie with its 未指定
// slice, the bars, the saved picture; the picker's search, its picks by
// Enter and double-click (not by arrow keys) and the card key it hands on.
#include "memberfixture.h"

#include "datagrid.h"
#include "imagebutton.h"
#include "shellevents.h"
#include "tfrfindvip.h"
#include "tfrviputils.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCheckBox>
#include <QImage>
#include <QLineEdit>
#include <QPieSeries>
#include <QPieSlice>
#include <QTemporaryDir>

namespace tallyon::test {

namespace {

// Uses the member-screen fixture unchanged. addCard takes a name, a wxid, a class and a balance.
class StatisticsTest : public MemberScreensTest {};

// 未指定 gathers three kinds of card: w3 (added with ""), w4 (class set to '') and w5 (class NULL).
// That gives 10 + 20 + 5 = 35.
TEST_F(StatisticsTest, ClassPieWithUnspecifiedSliceAndTheTopBalances)
{
    addCard("甲", "w1", "金卡", 100);
    addCard("乙", "w2", "银卡", 50);
    addCard("丙", "w3", "", 10);
    addCard("丁", "w4", "", 20);
    service->execute("UPDATE wxVIPcard SET class_name='' WHERE wxid='w4'");
    addCard("戊", "w5", "", 5); // class NULL
    // PNGButton2 opens the statistics, which start on the class pie with Check1 ticked.
    QTest::mouseClick(child<ImageButton>(page, "PNGButton2"), Qt::LeftButton);
    TfrVipUtils *utils = page->vipUtils();
    ASSERT_TRUE(utils);
    EXPECT_TRUE(child<QCheckBox>(utils, "Check1")->isChecked());

    QStringList labels;
    for (const QPieSlice *slice : utils->pieSeries()->slices())
        labels << slice->label();
    EXPECT_EQ(labels, (QStringList{QStringLiteral("金卡 100"), QStringLiteral("银卡 50"), QStringLiteral("未指定 35")}));
    EXPECT_TRUE(utils->pieSeries()->isVisible());
    EXPECT_FALSE(utils->barSeries()->isVisible());
    // Only the first slice, 金卡, is expected to be pulled out of the pie.
    EXPECT_TRUE(utils->pieSeries()->slices().front()->isExploded());

    // 余额统计: the check boxes act as one choice.
    for (int i = 6; i <= 30; ++i)
        addCard("m" + std::to_string(i), "w" + std::to_string(i), "", i);
    auto *check2 = child<QCheckBox>(utils, "Check2");
    QTest::mouseClick(check2, Qt::LeftButton);
    EXPECT_TRUE(check2->isChecked());
    EXPECT_FALSE(child<QCheckBox>(utils, "Check1")->isChecked());
    EXPECT_TRUE(utils->barSeries()->isVisible());
    EXPECT_FALSE(utils->pieSeries()->isVisible());
    EXPECT_EQ(child<QLabel>(utils, "Label0")->text(), QStringLiteral("余额最多的20位会员"));
    ASSERT_EQ(utils->balanceBars().size(), 20u);
    EXPECT_EQ(utils->balanceBars().front().label, QStringLiteral("甲"));
    EXPECT_EQ(utils->barSeries()->barSets().front()->count(), 20);
    // Clicking the checked box again keeps it checked.
    QTest::mouseClick(check2, Qt::LeftButton);
    EXPECT_TRUE(check2->isChecked());

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("chart.png"));
    // The saved picture must have the pixel size of the Chart1 widget.
    ASSERT_TRUE(utils->saveChartPicture(path));
    QImage picture(path);
    EXPECT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size(), child(utils, "Chart1")->size());
}

// A class whose sum is not above 0 stays out of the pie and is named in Label2 with its sum. Only
// 金卡 is drawn.
TEST_F(StatisticsTest, ClassesWithoutAPositiveSumAreListedUnderThePie)
{
    addCard("甲", "w1", "金卡", 100);
    addCard("乙", "w2", "欠费卡", -30);
    QTest::mouseClick(child<ImageButton>(page, "PNGButton2"), Qt::LeftButton);
    TfrVipUtils *utils = page->vipUtils();
    ASSERT_TRUE(utils);
    // The test row (no class) is no customer: no 未指定 for it.
    EXPECT_EQ(utils->pieSeries()->count(), 1);
    EXPECT_EQ(child<QLabel>(utils, "Label0")->text(), QStringLiteral("各会员类别的余额合计"));
    EXPECT_EQ(child<QLabel>(utils, "Label2")->text(), QStringLiteral("余额合计不大于0，未画入饼图：欠费卡 -30"));
}

/// The bill editor's side of the picker.
class BillHost : public QObject {
public:
    // Counts WM_KILLFRAME events reaching the host. They are consumed by returning true, and every
    // other event goes on to QObject::event.
    int kills = 0;

protected:
    bool event(QEvent *e) override
    {
        if (e->type() == EventType::WM_KILLFRAME) {
            ++kills;
            return true;
        }
        return QObject::event(e);
    }
};

// Two cards share the name 张三 and differ only in wxid and class, so a pick has to carry the card
// key, not the name.
class PickerTest : public MemberScreensTest {
protected:
    void SetUp() override
    {
        MemberScreensTest::SetUp();
        a = addCard("张三", "wx_a", "金卡", 80);
        b = addCard("张三", "wx_b", "银卡", 30);
        c = addCard("李四", "wx_c", "", 5);
        // The panel is shown before the picker is made on it, which is why the picker's controls
        // start out visible.
        panel = std::make_unique<QWidget>();
        panel->resize(420, 480);
        panel->show();
        // Every pick is recorded in picked, so a test can count the picks and read their fields.
        picker = new TfrFindVip(*context, &host,
                                MemberPickHandler(&host, [this](const PickedMember &m) { picked.push_back(m); }),
                                panel.get());
    }
    // The panel is destroyed first, taking the picker with it, before the base fixture tears down
    // the context the picker was built on.
    void TearDown() override
    {
        panel.reset();
        MemberScreensTest::TearDown();
    }
    // Clears the box, types the text and presses Return, as a user would run a search.
    void searchFor(const QString &text)
    {
        auto *box = child<QLineEdit>(picker, "edSearch");
        box->clear();
        typeText(box, text);
        QTest::keyClick(box, Qt::Key_Return);
    }
    DataGrid *grid() const { return child<DataGrid>(picker, "DBGrid1"); }

    // Row ids returned by addCard for the three cards.
    long long a = 0, b = 0, c = 0;
    BillHost host;
    std::unique_ptr<QWidget> panel;
    TfrFindVip *picker = nullptr;
    std::vector<PickedMember> picked;
};

// Down, Up, Down, PageDown starts and ends on the second of the two rows, so Return picks b. One
// pick also sends one kill event to the host.
TEST_F(PickerTest, EnterPicksTheCurrentMemberArrowsOnlyMove)
{
    // Made on a panel that already shows: its controls show too.
    for (const char *name : {"Label1", "Label2", "edSearch", "btClose"})
        EXPECT_TRUE(child(picker, name)->isVisible()) << name;
    EXPECT_FALSE(grid()->isVisible());
    searchFor(QStringLiteral("张三"));
    ASSERT_TRUE(grid()->isVisible());
    EXPECT_EQ(picker->dataSet().recordCount(), 2);
    // The grid has the focus after a search; arrows move the selection.
    QTest::keyClick(grid(), Qt::Key_Down);
    QTest::keyClick(grid(), Qt::Key_Up);
    QTest::keyClick(grid(), Qt::Key_Down);
    QTest::keyClick(grid(), Qt::Key_PageDown);
    settle();
    EXPECT_TRUE(picked.empty());
    EXPECT_EQ(host.kills, 0);

    QTest::keyClick(grid(), Qt::Key_Return);
    settle();
    ASSERT_EQ(picked.size(), 1u);
    // The second 张三 is the card charged, not the first of that name.
    EXPECT_EQ(picked[0].rowId, b);
    EXPECT_EQ(picked[0].wxid, QStringLiteral("wx_b"));
    EXPECT_EQ(picked[0].cusName, QStringLiteral("张三"));
    EXPECT_EQ(picked[0].className, QStringLiteral("银卡"));
    EXPECT_EQ(picked[0].balances, 30);
    EXPECT_EQ(host.kills, 1);
}

// An empty search lists all three cards plus the fixture's test row, which makes 4.
TEST_F(PickerTest, DoubleClickOnARowPicksItAndEmptySpaceDoesNot)
{
    searchFor(QString());
    // Every card including the test row, at most 200.
    EXPECT_EQ(picker->dataSet().recordCount(), 4);
    QWidget *viewport = grid()->viewport();
    // The point 4 px above the viewport's bottom lies below the four rows, so this double-click
    // must not pick.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(30, viewport->height() - 4));
    EXPECT_TRUE(picked.empty());
    const ClientDataSet &cds = picker->dataSet();
    int row = -1;
    // The row is found by row_id, because the test does not rely on the row order of the result.
    for (int r = 0; r < cds.recordCount(); ++r)
        if (valueToInt(cds.valueAt(r, cds.fieldIndex("row_id"))) == c)
            row = r;
    ASSERT_GE(row, 0);
    const QRect cell = grid()->visualRect(grid()->model()->index(row, 0));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].rowId, c);
    EXPECT_EQ(picked[0].className, QString());
}

TEST_F(PickerTest, BadSearchTextsFindNothingAndChangeNothing)
{
    // Quotes, SQL keywords and a 10,000-character text must all find nothing. The unchanged count
    // of 4 afterwards shows the table was not altered, and pickCurrent with an empty list returns
    // false.
    for (const QString &text : {QStringLiteral("x' OR '1'='1"), QStringLiteral("'; DROP TABLE wxVIPcard; --"),
                                QString(10000, QLatin1Char('z'))}) {
        auto *box = child<QLineEdit>(picker, "edSearch");
        box->setText(text);
        QTest::keyClick(box, Qt::Key_Return);
        EXPECT_FALSE(grid()->isVisible());
        EXPECT_TRUE(picker->dataSet().isEmpty());
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard"), 4);
    EXPECT_FALSE(picker->pickCurrent());
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(PickerTest, APickFillsTheBill)
{
    ClientDataSet bill;
    // The 1<>1 query returns no rows but gives the bill its wxconsumer columns. One row is
    // appended so copyPickedMember has a row to fill.
    bill.loadPacket(service->query(" SELECT * FROM wxconsumer where 1<>1  "));
    bill.append();
    PickedMember m;
    m.rowId = b;
    m.wxid = QStringLiteral("wx_b");
    m.cusName = QStringLiteral("张三");
    m.nickname = QStringLiteral("三");
    m.className = QStringLiteral("银卡");
    m.balances = 30;
    copyPickedMember(bill, m);
    EXPECT_EQ(bill.asText("wxid"), "wx_b");
    EXPECT_EQ(bill.asText("cus_name"), "张三");
    EXPECT_EQ(bill.asText("nickname"), "三");
    EXPECT_EQ(bill.asText("class_name"), "银卡");
    // The member's balance is copied into presum.
    EXPECT_EQ(bill.asDouble("presum"), 30);
}

} // namespace
} // namespace tallyon::test
