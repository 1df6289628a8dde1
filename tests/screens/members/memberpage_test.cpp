// The member page driven as a user would: searching by text and by scan,
// bad search texts, the totals footer, shading, the row limit, opening the
// editor, printing and notices.
#include "memberfixture.h"

#include "datagrid.h"
#include "imagebutton.h"
#include "pgfixture.h"
#include "shellevents.h"
#include "tfrgetwxid.h"
#include "tfrregwxid.h"
#include "tfrvipedit.h"
#include "tfrviputils.h"

#include <QLineEdit>
#include <QScrollBar>

namespace tallyon::test {

namespace {

// Fixture for driving the member page's widgets. `page` and `main` come from `MemberScreensTest`.
class MemberPageTest : public MemberScreensTest {
protected:
    DataGrid *grid() const { return page->grid(); }
    /// The footer text of the column showing field.
    QString footer(const char *field) const
    {
        const int c = grid()->columnOfField(QString::fromLatin1(field));
        // A field with no column gives a readable marker in place of a footer text, so the
        // comparison fails instead of using column −1.
        return c < 0 ? QStringLiteral("<no column>") : grid()->footerCell(c).text;
    }
    std::vector<std::string> shownNames() const
    {
        std::vector<std::string> names;
        const ClientDataSet &cds = page->dataSet();
        // Names are read from the page's data set by field index, not from the grid's display.
        for (int row = 0; row < cds.recordCount(); ++row)
            names.push_back(valueToText(cds.valueAt(row, cds.fieldIndex("cus_name"))));
        return names;
    }
};

TEST_F(MemberPageTest, SearchByTextShowsTheRowsWithTheirTotals)
{
    // The fifth argument is the score. The footers below add 120.5 + 0.1 and 10 + 0.2.
    addCard("张三", "wx_1", "金卡会员", 120.5, 10);
    addCard("张三丰", "wx_2", "银卡会员", 0.1, 0.2);
    addCard("李四", "wx_3", "", 0.2, 0);
    // No search has run yet, so the grid is still hidden.
    EXPECT_FALSE(grid()->isVisible());

    auto *box = child<QLineEdit>(page, "EditBox");
    typeText(box, QStringLiteral("张三"));
    QTest::keyClick(box, Qt::Key_Return);
    EXPECT_TRUE(grid()->isVisible());
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"张三", "张三丰"}));
    // The `row_id` column's footer shows the number of rows, not a sum.
    EXPECT_EQ(footer("row_id"), QStringLiteral("合计2行"));
    EXPECT_EQ(footer("balances"), QStringLiteral("120.6"));
    EXPECT_EQ(footer("score"), QStringLiteral("10.2"));

    // The search box's own button runs the same search; an empty box lists
    // every member but the test row, in row_id order.
    box->clear();
    // The box's `QAction` is triggered directly rather than clicked.
    child<QAction>(page, "EditBoxButton")->trigger();
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"张三", "张三丰", "李四"}));
    EXPECT_EQ(footer("balances"), QStringLiteral("120.8"));

    // The state column reads 生效 / 失效, not 0 / 1.
    const int invalid = grid()->columnOfField(QStringLiteral("invalid"));
    ASSERT_GE(invalid, 0);
    // Row 0 is 张三, whose state shows as 生效.
    EXPECT_EQ(grid()->dataModel()->displayText(0, invalid), QStringLiteral("生效"));

    // A double-click in the box hides the grid and empties the box.
    QTest::mouseDClick(box, Qt::LeftButton);
    // The double-click empties the box and hides the grid.
    EXPECT_FALSE(grid()->isVisible());
    EXPECT_EQ(box->text(), QString());
    // The fixture's collected errors must stay empty for the whole sequence.
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

TEST_F(MemberPageTest, CaptionsAndHintsOfThePage)
{
    EXPECT_EQ(child<QLabel>(page, "Label1")->text(), QStringLiteral("会员管理"));
    // Each of the four buttons must exist, carry its caption and be visible.
    const std::vector<std::pair<const char *, const char *>> buttons = {
        {"btnAdd", "增加会员"}, {"PNGButton2", "会员统计"}, {"btnMenu", "自助注册"}, {"btPrint", "打印输出"}};
    for (const auto &[name, caption] : buttons) {
        auto *button = child<ImageButton>(page, name);
        ASSERT_TRUE(button) << name;
        EXPECT_EQ(button->text(), QString::fromUtf8(caption));
        EXPECT_TRUE(button->isVisible()) << name;
    }
    EXPECT_EQ(child(page, "btView")->toolTip(), QStringLiteral("微信扫码搜索"));
    EXPECT_EQ(child(page, "EditBox")->toolTip(), QStringLiteral("会员、手机"));
    EXPECT_EQ(grid()->toolTip(), QStringLiteral("双击进入会员详情"));
    // The row and title heights and the single footer row are fixed grid settings.
    EXPECT_EQ(grid()->dataRowHeight(), 26);
    EXPECT_EQ(grid()->titleHeight(), 24);
    EXPECT_EQ(grid()->footerRowCount(), 1);
}

TEST_F(MemberPageTest, SearchByScanNoticeFindsTheMemberOfTheWxid)
{
    addCard("王五", "o_wang", "", 5);
    addCard("赵六", "o_zhao", "", 6);
    // `btView` puts the scan prompt on the main window's overlay.
    QTest::mouseClick(child<ImageButton>(page, "btView"), Qt::LeftButton);
    auto *prompt = qobject_cast<TfrGetWxid *>(main->CurrentOverlay());
    ASSERT_TRUE(prompt);
    EXPECT_EQ(child<QLabel>(prompt, "Label0")->text(), QStringLiteral("请用微信扫码"));

    // The scan reaches the program as a notice; the prompt hands it on.
    postNotice(NoticeKind::Identify, QStringLiteral("o_zhao"));
    // The notice is handled later, so the test waits up to 2000 ms. `qWaitFor` returns false on
    // timeout, which ends the test.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->dataSet().isActive(); }, 2000));
    // The scanned wxid lands in the search box, and only its card is listed.
    EXPECT_EQ(child<QLineEdit>(page, "EditBox")->text(), QStringLiteral("o_zhao"));
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"赵六"}));
    EXPECT_TRUE(grid()->isVisible());

    // A scan of somebody without a card: the grid goes, the box keeps the id.
    QTest::mouseClick(child<ImageButton>(page, "btView"), Qt::LeftButton);
    // The prompt is opened again, and this scan carries a wxid that no card has.
    postNotice(NoticeKind::Identify, QStringLiteral("o_nobody"));
    // The test waits for the data set to turn empty before checking the hidden grid.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->dataSet().isEmpty(); }, 2000));
    EXPECT_FALSE(grid()->isVisible());
    EXPECT_EQ(child<QLineEdit>(page, "EditBox")->text(), QStringLiteral("o_nobody"));
    EXPECT_EQ(tips(), QStringList{QStringLiteral("未查询到数据")});
}

TEST_F(MemberPageTest, BadSearchTextsNeitherFailNorChangeAnything)
{
    // The name is written here with a doubled quote, and the expected names show it as O'Neil.
    addCard("O''Neil", "wx_o");
    addCard("50%off", "wx_p");
    addCard("a_b", "wx_q");
    struct Case {
        QString text;
        std::vector<std::string> names;
    };
    // A quote finds its own row, `%` and `_` match every card, and quote tricks, statements and a
    // 10000-character text find nothing.
    const std::vector<Case> cases = {
        {QStringLiteral("O'Neil"), {"O'Neil"}},
        {QStringLiteral("%"), {"O'Neil", "50%off", "a_b"}},
        {QStringLiteral("_"), {"O'Neil", "50%off", "a_b"}},
        {QStringLiteral("x' OR '1'='1"), {}},
        {QStringLiteral("'); DELETE FROM wxVIPcard; --"), {}},
        {QString(10000, QLatin1Char('y')), {}},
    };
    for (const Case &c : cases) {
        // Only the first 40 characters are traced, so the long text does not flood the output.
        SCOPED_TRACE(c.text.left(40).toStdString());
        // Tips are closed first, so `tips()` holds only the tip of this search.
        closeTips();
        search(c.text);
        EXPECT_EQ(shownNames(), c.names);
        // The grid is visible exactly when something was found, and the tip appears exactly when
        // nothing was.
        EXPECT_EQ(grid()->isVisible(), !c.names.empty());
        EXPECT_EQ(tips(), c.names.empty() ? QStringList{QStringLiteral("未查询到数据")} : QStringList{});
    }
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
    // The three cards plus one row that was already there give 4, so no typed statement removed
    // anything.
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard"), 4);
}

TEST_F(MemberPageTest, ScrollBarAndShadingFollowTheRecords)
{
    // The cards are named m1 to m14.
    for (int i = 1; i <= 14; ++i)
        addCard("m" + std::to_string(i), "w" + std::to_string(i));
    search(QStringLiteral("m1"));
    // m1, m10 .. m14: 6 rows.
    EXPECT_FALSE(grid()->verticalScrollBarShown());
    // The empty search lists all 14 cards, which shows the scroll bar.
    search(QString());
    EXPECT_TRUE(grid()->verticalScrollBarShown());
    // With m14 gone, 13 rows fit without a scroll bar.
    service->execute("DELETE FROM wxVIPcard WHERE cus_name='m14'");
    search(QString());
    EXPECT_FALSE(grid()->verticalScrollBarShown());
    std::vector<int> shaded;
    // Row numbers are stored 1-based, so the shading falls on every fifth record, 5 and 10.
    for (int row = 0; row < 13; ++row)
        if (grid()->dataModel()->cellParams(row, 0).background == QColor(237, 238, 241))
            shaded.push_back(row + 1);
    EXPECT_EQ(shaded, (std::vector<int>{5, 10}));
    // Unshaded rows are white.
    EXPECT_EQ(grid()->dataModel()->cellParams(0, 0).background, QColor(Qt::white));
}

TEST_F(MemberPageTest, AFullResultSaysThatOnlyTheFirstRowsAreShown)
{
    // The recursive CTE inserts 501 cards named m1 to m501, each with balance 1, which is one more
    // than the list shows.
    service->execute("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 501) "
                     "INSERT INTO wxVIPcard(wxid,cus_name,balances) SELECT 'w' || i, 'm' || i, 1 FROM n");
    search(QString());
    // Only 500 records are loaded, and the footer counts those 500, not 501.
    EXPECT_EQ(page->dataSet().recordCount(), 500);
    EXPECT_EQ(tips(), QStringList{QStringLiteral("只显示了前500行，合计也只含这些行。请输入更多内容缩小范围。")});
    EXPECT_EQ(footer("row_id"), QStringLiteral("合计500行"));
    // m49 matches m49 and m490 to m499, 11 rows, so the limit tip goes away.
    search(QStringLiteral("m49"));
    EXPECT_TRUE(tips().isEmpty());
}

TEST_F(MemberPageTest, DoubleClickOnADataRowOpensTheEditorOnThatMember)
{
    addCard("甲", "w1");
    addCard("乙", "w2");
    search(QString());
    QWidget *viewport = grid()->viewport();
    // Below the last row: nothing.
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, QPoint(20, viewport->height() - 5));
    // The double-click lands 5 pixels above the viewport's bottom, below the two rows, and opens
    // nothing.
    EXPECT_EQ(page->vipEdit(), nullptr);

    // The target is the centre of the cell in row 1, column 1.
    const QRect second = grid()->visualRect(grid()->model()->index(1, 1));
    // A single click first makes the row current, then the double-click opens it.
    QTest::mouseClick(viewport, Qt::LeftButton, {}, second.center());
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, second.center());
    TfrVipEdit *editor = page->vipEdit();
    ASSERT_TRUE(editor);
    // The editor opens in edit mode on 乙, inside `Panel0`, with `btnApp` hidden.
    EXPECT_EQ(editor->mode(), VipEditMode::EditMember);
    EXPECT_EQ(child<QLineEdit>(editor, "DBEdit2")->text(), QStringLiteral("乙"));
    EXPECT_TRUE(child(page, "Panel0")->isVisible());
    EXPECT_FALSE(child(editor, "btnApp")->isVisible());

    // Its close button asks the page, which frees it.
    QTest::mouseClick(child<ImageButton>(editor, "btClose"), Qt::LeftButton);
    // The page frees the editor only after events are processed, hence the settle before the
    // check.
    settle();
    EXPECT_EQ(page->vipEdit(), nullptr);
    // `Panel0` hides again once the editor is gone.
    EXPECT_FALSE(child(page, "Panel0")->isVisible());
}

TEST_F(MemberPageTest, PrintHandsTheWholeResultToThePrintScreen)
{
    addCard("甲", "w1");
    addCard("乙", "w2");
    // Without rows nothing happens.
    QTest::mouseClick(child<ImageButton>(page, "btPrint"), Qt::LeftButton);
    // With no rows, the print click shows no tip at all.
    EXPECT_TRUE(tips().isEmpty());

    search(QString());
    // The print screen is not wired: the user is told.
    QTest::mouseClick(child<ImageButton>(page, "btPrint"), Qt::LeftButton);
    EXPECT_EQ(tips(), QStringList{QStringLiteral("打印功能未安装")});

    // These values are filled in by the handler; −1 means it was never called or was given no
    // data.
    QString templateName;
    int rows = -1;
    int variables = -1;
    // The handler records the request instead of printing.
    context->setPrintHandler([&](const PrintRequest &r) {
        templateName = r.templateName;
        rows = r.data ? r.data->recordCount() : -1;
        variables = static_cast<int>(r.variables.size());
    });
    QTest::mouseClick(child<ImageButton>(page, "btPrint"), Qt::LeftButton);
    // The request names the summary template and carries both rows with no variables.
    EXPECT_EQ(templateName, QStringLiteral("会员汇总表.frf"));
    EXPECT_EQ(rows, 2);
    EXPECT_EQ(variables, 0);
}

TEST_F(MemberPageTest, StatisticsAndSelfRegistrationOpenWhereTheyBelong)
{
    // `PNGButton2` opens the statistics view inside the page's `Panel0`.
    QTest::mouseClick(child<ImageButton>(page, "PNGButton2"), Qt::LeftButton);
    ASSERT_TRUE(page->vipUtils());
    EXPECT_TRUE(child(page, "Panel0")->isVisible());

    QTest::mouseClick(child<ImageButton>(page, "btnMenu"), Qt::LeftButton);
    // `btnMenu` opens the registration overlay on the main window.
    auto *reg = qobject_cast<TfrRegWxid *>(main->CurrentOverlay());
    ASSERT_TRUE(reg);
    // A registration notice comes back to the page as a tip.
    postNotice(NoticeKind::Identify, QStringLiteral("o_new"));
    // The handling is posted, so the test waits for the wxid to appear as the only tip.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tips().isEmpty(); }, 2000));
    EXPECT_EQ(tips(), QStringList{QStringLiteral("o_new")});
}

TEST_F(MemberPageTest, NoticesWithoutAWaitingOverlayAreDropped)
{
    // No overlay: the main window hands the notice to the page in front;
    // the member page passes nothing on and keeps nothing.
    NoticeEvent notice(EventType::WM_RDMMSG, NoticeKind::Identify, QStringLiteral("o_x"));
    // `sendEvent` delivers the notice synchronously to the page itself.
    QCoreApplication::sendEvent(page, &notice);
    settle();
    EXPECT_TRUE(tips().isEmpty());
    // No search is started, so the data set stays inactive.
    EXPECT_FALSE(page->dataSet().isActive());
}

/// The member page of a PC whose database is the shop's PostgreSQL server.
class MemberPageOnServerTest : public MemberPageTest {
protected:
    // The fixture's data service is built from `server`, a PostgreSQL test database.
    DataServiceFactory targetFactory() const override { return server.factory(); }
    PgTestDb server;
};

TEST_F(MemberPageOnServerTest, ALostServerIsReportedAndThePageWorksAgainWhenItIsBack)
{
    // This test stops and restarts the server, which is possible only for a cluster the tests run
    // themselves.
    if (!PgCluster::instance().ownServer())
        GTEST_SKIP() << "the server named by TALLYON_PG_CONNINFO is not stopped by the tests";
    addCard("张三", "wx_1", "金卡会员", 120.5, 10);
    search(QStringLiteral("张三"));
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"张三"}));

    // After `halt()`, the search must report exactly one error that mentions the database server.
    PgCluster::instance().halt();
    search(QStringLiteral("张三"));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.front().contains(QStringLiteral("database server"))) << errors.front().toStdString();
    // What was listed stays listed; nothing half-loaded.
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"张三"}));

    // Errors are cleared after `resume()`, so the final check sees only errors from after the
    // restart.
    PgCluster::instance().resume();
    errors.clear();
    // A card added after the restart must show up, so the page is querying the server again.
    addCard("张三丰", "wx_2");
    search(QStringLiteral("张三"));
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"张三", "张三丰"}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join(QLatin1Char('\n')).toStdString();
}

} // namespace
} // namespace tallyon::test
