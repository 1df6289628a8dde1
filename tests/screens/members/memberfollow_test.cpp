// The member screens follow what the user did: a saved new member shows in
// the list, selected; picking a class changes only the class; the editor and
// the main window ask before typed edits would be lost; the balance chart
// draws every card's balance, debts included, and leaves the test member out.
#include "memberfixture.h"

#include "datagrid.h"
#include "imagebutton.h"
#include "savequestion.h"
#include "tfrvipedit.h"
#include "tfrviputils.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCheckBox>
#include <QHeaderView>
#include <QValueAxis>

#include <algorithm>

namespace tallyon::test {

namespace {

// Fixture for following the member screens through their widgets. Each helper finds a widget by
// its object name under a parent. `page` and `main` come from `MemberScreensTest`.
class MemberFollowTest : public MemberScreensTest {
protected:
    // `QTest::mouseClick` with no position clicks the centre of the widget found by name.
    void click(QObject *parent, const char *name) { QTest::mouseClick(child<QWidget>(parent, name), Qt::LeftButton); }
    // Selecting everything first makes the typed text replace what the field held, instead of
    // being inserted at the cursor.
    void type(QObject *parent, const char *name, const QString &text)
    {
        auto *edit = child<QLineEdit>(parent, name);
        edit->selectAll();
        typeText(edit, text);
    }
    // Opening a new member goes through the `btnAdd` button. The editor is read back from the
    // page, so callers check it for null.
    TfrVipEdit *openNewMember()
    {
        click(page, "btnAdd");
        return page->vipEdit();
    }
    // The search text must put the wanted member in row 0, because only the first row is opened.
    TfrVipEdit *openFirstMember(const QString &text)
    {
        search(text);
        page->openMember(0);
        return page->vipEdit();
    }
    /// The save question on the main window's overlay, if it shows.
    TfrSaveQuestion *question() const
    {
        // If the current overlay is not a `TfrSaveQuestion`, the cast gives null and so does this
        // helper.
        auto *q = qobject_cast<TfrSaveQuestion *>(main->CurrentOverlay());
        // A question object counts only while both it and the main window's `Panel1` are visible.
        // A question that is hidden or left behind therefore reads as none.
        return q && q->isVisible() && child(main.get(), "Panel1")->isVisible() ? q : nullptr;
    }
    void answer(const char *button)
    {
        TfrSaveQuestion *q = question();
        // `ASSERT_TRUE` here ends only this helper, not the calling test. The failure is still
        // recorded.
        ASSERT_TRUE(q);
        click(q, button);
        // Settling after the click lets the answer's effects run before the test checks them.
        settle();
    }
    std::vector<QString> shownNames() const
    {
        std::vector<QString> names;
        // Names are read as the grid displays them in its `cus_name` column, row by row, not from
        // the data set.
        const int c = page->grid()->columnOfField(QStringLiteral("cus_name"));
        for (int r = 0; r < page->grid()->model()->rowCount(); ++r)
            names.push_back(page->grid()->dataModel()->displayText(r, c));
        return names;
    }
};

TEST_F(MemberFollowTest, ASavedNewMemberIsInTheListAndSelected)
{
    struct Case {
        const char *searchFirst; ///< nullptr: no search before adding
        std::vector<QString> listed;
    };
    // This existing card gives the listing after a search a row ahead of the new members.
    addCard("张三", "w1", "", 10);
    // With no prior search, only the one new member is listed. After an empty search, the list
    // holds 张三 and then both 新会员 rows: the one from the first case and the one just added.
    const Case cases[] = {{nullptr, {QStringLiteral("新会员")}},
                          {"", {QStringLiteral("张三"), QStringLiteral("新会员"), QStringLiteral("新会员")}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.searchFirst ? "after a search" : "before any search");
        if (c.searchFirst)
            search(QString::fromUtf8(c.searchFirst));
        TfrVipEdit *editor = openNewMember();
        ASSERT_TRUE(editor);
        type(editor, "DBEdit2", QStringLiteral("新会员"));
        type(editor, "DBEdit4", QStringLiteral("13800138000"));
        click(editor, "btnSave");
        // The editor was saved just before, so `btClose` has no typed edit to ask about.
        click(editor, "btClose"); // saved: closes without a question
        settle();
        EXPECT_EQ(page->vipEdit(), nullptr);
        DataGrid *grid = page->grid();
        ASSERT_TRUE(grid->isVisible());
        EXPECT_EQ(shownNames(), c.listed);
        // The data set's current row must be the new member, and the grid must have exactly that
        // row selected.
        const int row = page->dataSet().currentRow();
        EXPECT_EQ(page->dataSet().asText("cus_name"), "新会员");
        EXPECT_EQ(page->dataSet().asText("cus_tel"), "13800138000");
        EXPECT_TRUE(grid->selectionModel()->isRowSelected(row, {}));
        EXPECT_EQ(grid->selectionModel()->selectedRows().size(), 1);
    }
    // Each case saved one member with the same name and telephone. Both rows are expected, so such
    // duplicates are stored.
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard WHERE cus_name='新会员' AND cus_tel='13800138000'"), 2);
}

TEST_F(MemberFollowTest, PickingAClassChangesOnlyTheClass)
{
    // A stored class and a nonzero balance make any change to them by the pick visible.
    addCard("张三", "w1", "银卡会员", 120.5);
    struct Case {
        bool stored;
        const char *balance;
    };
    // The stored member must keep its balance of 120.5; a new member shows 0.
    for (const Case &c : {Case{true, "120.5"}, Case{false, "0"}}) {
        SCOPED_TRACE(c.stored ? "stored member" : "new member");
        TfrVipEdit *editor = c.stored ? openFirstMember(QStringLiteral("张三")) : openNewMember();
        ASSERT_TRUE(editor);
        // The name is taken before the pick, so the check afterwards compares against whatever the
        // editor loaded, which is empty for a new member.
        const QString name = child<QLineEdit>(editor, "DBEdit2")->text();
        // `pickClass` is called directly rather than through the class picker's widgets.
        editor->pickClass(QStringLiteral("金卡会员"));
        EXPECT_EQ(child<QLineEdit>(editor, "DBEdit6")->text(), QStringLiteral("金卡会员"));
        EXPECT_EQ(child<QLineEdit>(editor, "DBEdit7")->text(), QString::fromUtf8(c.balance));
        EXPECT_EQ(child<QLineEdit>(editor, "DBEdit2")->text(), name);
        editor->btCloseClick();
        settle();
    }
    // The picked class is never stored: the stored card still has 银卡会员 after both editors are
    // closed.
    EXPECT_EQ(scalar("SELECT class_name FROM wxVIPcard WHERE wxid='w1'"), "银卡会员");
}

TEST_F(MemberFollowTest, ClosingTheCardEditorAsksBeforeTypedEditsAreLost)
{
    // The card's row id is kept so that the later queries read exactly this card.
    const long long card = addCard("张三", "w1", "", 40);
    // Nothing typed: the editor closes at once.
    ASSERT_TRUE(openNewMember());
    click(page->vipEdit(), "btClose");
    settle();
    EXPECT_EQ(question(), nullptr);
    EXPECT_EQ(page->vipEdit(), nullptr);

    TfrVipEdit *editor = openFirstMember(QStringLiteral("张三"));
    ASSERT_TRUE(editor);
    // A changed name on a stored member is a typed edit, so closing asks.
    type(editor, "DBEdit2", QStringLiteral("张三丰"));
    click(editor, "btClose");
    TfrSaveQuestion *q = question();
    ASSERT_TRUE(q);
    EXPECT_EQ(q->question(), QStringLiteral("会员资料已修改，要保存吗?"));
    EXPECT_EQ(child<ImageButton>(q, "btnSaveChanges")->text(), QStringLiteral("保存"));
    EXPECT_EQ(child<ImageButton>(q, "btnDiscardChanges")->text(), QStringLiteral("不保存"));
    EXPECT_EQ(child<ImageButton>(q, "btnCancelClose")->text(), QStringLiteral("取消"));

    // 取消: the editor and its edit stay.
    answer("btnCancelClose");
    // Cancelling keeps the same editor object, its typed name, and the old name in the database.
    EXPECT_EQ(page->vipEdit(), editor);
    EXPECT_EQ(child<QLineEdit>(editor, "DBEdit2")->text(), QStringLiteral("张三丰"));
    EXPECT_EQ(scalar("SELECT cus_name FROM wxVIPcard WHERE row_id=" + std::to_string(card)), "张三");

    // 保存: stored, then closed.
    click(editor, "btnBack");
    // `btnBack` raises the same question as `btClose`. Saving then stores the name and closes the
    // editor.
    answer("btnSaveChanges");
    EXPECT_EQ(page->vipEdit(), nullptr);
    EXPECT_EQ(scalar("SELECT cus_name FROM wxVIPcard WHERE row_id=" + std::to_string(card)), "张三丰");

    // 不保存: closed, nothing stored, the list shows the stored value again.
    editor = openFirstMember(QStringLiteral("张三丰"));
    ASSERT_TRUE(editor);
    // Only the telephone is changed, and that change is then discarded.
    type(editor, "DBEdit4", QStringLiteral("13900139000"));
    click(editor, "btClose");
    answer("btnDiscardChanges");
    EXPECT_EQ(page->vipEdit(), nullptr);
    // Discarding clears the telephone in the page's data set as well as leaving the database row
    // as it was.
    EXPECT_EQ(page->dataSet().asText("cus_tel"), "");
    EXPECT_EQ(scalar("SELECT cus_tel FROM wxVIPcard WHERE row_id=" + std::to_string(card)), "");

    // A save that is refused (no name) keeps the editor open.
    editor = openNewMember();
    // On a new member, a telephone alone counts as typed, so the question shows. Saving is then
    // refused because no name was given.
    type(editor, "DBEdit4", QStringLiteral("13700137000"));
    click(editor, "btClose");
    answer("btnSaveChanges");
    // After the refusal, the same editor stays open and no card with that telephone exists.
    EXPECT_EQ(page->vipEdit(), editor);
    EXPECT_EQ(count("SELECT COUNT(*) FROM wxVIPcard WHERE cus_tel='13700137000'"), 0);
    EXPECT_TRUE(tips().contains(QStringLiteral("必须填写实名")));
}

TEST_F(MemberFollowTest, ClosingTheMainWindowAsksForTheOpenEditor)
{
    const long long card = addCard("张三", "w1", "", 40);
    TfrVipEdit *editor = openFirstMember(QStringLiteral("张三"));
    ASSERT_TRUE(editor);
    // The address edit is the unsaved change that the main window must ask about.
    type(editor, "DBEdit5", QStringLiteral("新地址"));

    // `close()` returns false when the close is refused: the window stays visible and shows its
    // own question instead.
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    ASSERT_TRUE(question());
    EXPECT_EQ(question()->question(), QStringLiteral("还有未保存的修改，关闭程序前要保存吗?"));
    // After a cancel, the window stays open and a second `close()` asks again.
    answer("btnCancelClose");
    EXPECT_TRUE(main->isVisible());

    EXPECT_FALSE(main->close());
    answer("btnSaveChanges");
    // The window closes after the answer is handled, so the check polls until it is hidden.
    QTRY_VERIFY(!main->isVisible());
    EXPECT_EQ(scalar("SELECT cus_addr FROM wxVIPcard WHERE row_id=" + std::to_string(card)), "新地址");
}

TEST_F(MemberFollowTest, ClosingTheMainWindowWithoutSavingDropsTheEdit)
{
    const long long card = addCard("张三", "w1", "", 40);
    TfrVipEdit *editor = openFirstMember(QStringLiteral("张三"));
    ASSERT_TRUE(editor);
    type(editor, "DBEdit5", QStringLiteral("新地址"));
    EXPECT_FALSE(main->close());
    // Discarding closes the program with the stored address still empty.
    answer("btnDiscardChanges");
    QTRY_VERIFY(!main->isVisible());
    EXPECT_EQ(scalar("SELECT cus_addr FROM wxVIPcard WHERE row_id=" + std::to_string(card)), "");
}

TEST_F(MemberFollowTest, WithoutTypedEditsTheMainWindowClosesAtOnce)
{
    addCard("张三", "w1", "", 40);
    ASSERT_TRUE(openFirstMember(QStringLiteral("张三"))); // opened, nothing typed
    // An editor that was only opened does not hold up closing: `close()` succeeds and no question
    // appears.
    EXPECT_TRUE(main->close());
    EXPECT_EQ(question(), nullptr);
}

TEST_F(MemberFollowTest, TheListAtTheSmallestWindowAndAtFourK)
{
    // A long balance, a full telephone number and a full timestamp are the widest texts the
    // checked columns must fit.
    addCard("张三", "w1", "金卡会员", 25272345.67);
    service->execute("UPDATE wxVIPcard SET cus_tel='13800138000', regdate='2026-12-31 23:59:59' WHERE wxid='w1'");
    search(QString());
    DataGrid *grid = page->grid();
    ASSERT_TRUE(grid->isVisible());
    // Text is measured with the grid's own font, so the widths compare with what the grid draws.
    const QFontMetrics cell(grid->font());
    // The list is checked at the window's minimum size and at 3840×2160.
    for (const QSize size : {main->minimumSize(), QSize(3840, 2160)}) {
        SCOPED_TRACE(size.width());
        main->resize(size);
        settle();
        // Each checked column must be at least as wide as its text's advance plus 6 pixels, at
        // both sizes.
        for (const auto &[field, text] : {std::pair{"cus_tel", "13800138000"}, std::pair{"regdate", "2026-12-31 23:59:59"},
                                          std::pair{"balances", "25272345.67"}})
            EXPECT_GE(grid->columnWidth(grid->columnOfField(QString::fromLatin1(field))),
                      cell.horizontalAdvance(QString::fromLatin1(text)) + 6)
                << field;
        // Only visible sections count towards the total column width.
        int total = 0;
        for (int c = 0; c < grid->gridColumnCount(); ++c)
            if (!grid->horizontalHeader()->isSectionHidden(c))
                total += grid->columnWidth(c);
        // Only at the wide size must the columns exactly fill the viewport; at the smallest size
        // no fill is checked.
        if (size.width() > 2000) {
            EXPECT_EQ(total, grid->viewport()->width()); // the columns fill the page
        }
    }
}

TEST_F(MemberFollowTest, BalanceBarsAreTheCardsBalancesDebtsIncluded)
{
    // The test member gets a balance of 999 so that a bar for it would show in the count of 999
    // values below.
    service->execute("UPDATE wxVIPcard SET balances=999 WHERE wxid='0000'"); // the test member: no customer
    struct Case {
        int positives; ///< cards with balances 10, 20, …
        std::vector<double> debts;
    };
    // With 3 positive cards, the top 20 already holds every card, debts included. With 25, the top
    // 20 are 250 down to 60, and the debts are added after them.
    const Case cases[] = {{3, {-30, -5.5}}, {25, {-30, -5.5, -0.01}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.positives);
        // Every card except the test member is removed, so each case starts from its own cards.
        service->execute("DELETE FROM wxVIPcard WHERE wxid<>'0000'");
        for (int i = 1; i <= c.positives; ++i)
            addCard("会员" + std::to_string(i), "p" + std::to_string(i), "", i * 10);
        for (std::size_t i = 0; i < c.debts.size(); ++i)
            addCard("欠款" + std::to_string(i), "d" + std::to_string(i), "", c.debts[i]);
        page->btnMenuClick();
        TfrVipUtils *utils = page->vipUtils();
        ASSERT_TRUE(utils);
        // `Check2` is clicked before the bars are read. The caption checked below is the title for
        // balances with debts.
        QTest::mouseClick(child<QCheckBox>(utils, "Check2"), Qt::LeftButton);

        // What the cards hold: the 20 largest balances, then every debt.
        std::vector<double> expected;
        // Expected values are built from the database, independently of the chart: the 20 largest
        // balances first.
        const DataPacket top = service->query(
            "SELECT balances FROM wxVIPcard WHERE wxid<>'0000' ORDER BY balances DESC LIMIT 20");
        for (const Row &r : top.rows)
            expected.push_back(valueToDouble(r.at(0)));
        const DataPacket debts =
            service->query("SELECT balances FROM wxVIPcard WHERE wxid<>'0000' AND balances<0 ORDER BY balances");
        // Debts already among the top 20 are not added twice. With 3 positives the top holds 30,
        // 20, 10, −5.5, −30, so no debt is appended.
        for (const Row &r : debts.rows)
            if (std::find(expected.begin(), expected.end(), valueToDouble(r.at(0))) == expected.end())
                expected.push_back(valueToDouble(r.at(0)));

        // All bars are in a single bar set, read in order.
        ASSERT_EQ(utils->barSeries()->barSets().size(), 1);
        const QBarSet *set = utils->barSeries()->barSets().front();
        std::vector<double> drawn;
        for (int i = 0; i < set->count(); ++i)
            drawn.push_back(set->at(i));
        EXPECT_EQ(drawn, expected);
        EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 999.0), 0);
        // The value axis reaches below the deepest debt, so its bar is drawn.
        const auto axes = utils->barSeries()->attachedAxes();
        // The dereference needs a `QValueAxis` to be attached to the series.
        const auto *values = qobject_cast<const QValueAxis *>(
            *std::find_if(axes.begin(), axes.end(), [](QAbstractAxis *a) { return qobject_cast<QValueAxis *>(a); }));
        // Both cases have −30 as their deepest debt. The maximum must pass the largest positive
        // balance, for example 250 when there are 25 cards.
        EXPECT_LT(values->min(), -30);
        EXPECT_GT(values->max(), c.positives * 10.0);
        EXPECT_EQ(child<QLabel>(utils, "Label0")->text(), QStringLiteral("余额最多的20位会员及欠款会员"));
        // The statistics view is closed so that the next case reopens it with its new cards.
        utils->btCloseClick();
        settle();
    }
}

} // namespace

} // namespace tallyon::test
